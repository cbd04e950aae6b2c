// melodium's entry: the start-ups of every module, the main menu and the default player.
#pragma once

#include <string_view>

constexpr std::string_view LongBanner = "MELODIUM - \"CHAT.DAT\" Chat file player for VORTEL 2.7b";
constexpr std::string_view CreditLine = "Chat songs for your board: played, picked and composed here.";

// Never returns: "Q" ends the program with exit code 0.
[[noreturn]] void MainMenu();
void PlayDefaultSong();
