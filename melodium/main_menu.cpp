#include "main_menu.h"

#include "console.h"
#include "exit.h"
#include "files.h"
#include "key_reader.h"
#include "keyboard.h"
#include "pick_and_play.h"
#include "song_editor.h"
#include "song_interpreter.h"
#include "speaker.h"
#include "startup.h"

namespace {

struct MenuState {
    char Choice = 0;
};

MenuState Menu;

constexpr uint32_t MessagePauseMs = 2000;

void Say(int colour, std::string_view text) {
    SetTextColor(colour);
    WriteText(text);
}

void MenuRow(int row, std::string_view key, std::string_view text) {
    MoveCursor(1, row);
    Say(9, "(");
    Say(14, key);
    Say(9, ")");
    Say(11, text);
}

void DrawMenu() {
    MoveCursor(1, 1);
    Say(14, LongBanner);
    MoveCursor(1, 2);
    Say(11, CreditLine);
    MoveCursor(1, 4);
    Say(14, "You have the following options:");
    MenuRow(6, "D", " Play default CHAT.DAT file");
    MenuRow(7, "P", " Pick and play Chat files");
    MenuRow(8, "E", " Edit/Compose a Chat song/sound");
    MenuRow(9, "Q", "uit to operating system");
    MoveCursor(1, 11);
    Say(11, "What'll it be? ");
    Say(9, "(");
    Say(15, "DPEQ");
    Say(9, ")");
    Say(3, ":");
    Say(14, " ");
}

}  // namespace

char AskChoice(std::string_view allowed) {
    const char choice = AskLetter(allowed);
    WriteNewLine();
    return choice;
}

void PlayDefaultSong() {
    ClearScreen();
    Say(14, LongBanner);
    WriteNewLine();
    Say(11, CreditLine);
    WriteNewLine();
    WriteNewLine();
    TextFile song;
    FileOpenRead(song, "CHAT.DAT");
    if (FileIOResult() != 0) {
        Say(12, "CHAT.DAT not found, nothing to do.");
        WriteNewLine();
        DelayMs(MessagePauseMs);
        return;
    }
    Say(11, "Playing ");
    Say(14, "CHAT.DAT");
    WriteNewLine();
    WriteNewLine();
    PlaySongLines(song);
    WriteNewLine();
    WriteNewLine();
    Say(11, "All Done.");
    WriteNewLine();
}

void MainMenu() {
    StartModules();
    Menu = MenuState{};
    while (Menu.Choice != 'Q') {
        ClearScreen();
        SetBreakCheck(false);
        DrawMenu();
        Menu.Choice = AskChoice("DPEQ");
        switch (Menu.Choice) {
        case 'D': PlayDefaultSong(); break;
        case 'P': PlayPickedSongs(); break;
        case 'E': EditSong(); break;
        default: break;
        }
    }
    ExitProgram(0);
}
