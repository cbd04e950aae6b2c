/*
 * Runs the menu loop: draw the screen, wait for one of four letters, run that service and draw
 * again, until Q ends the program. The modules are started once, before the first screen. CHAT.DAT
 * is played by code here, while picking and editing belong to other modules and come back to the
 * loop when they return.
 */
#include "melodium/main_menu.h"

#include "platform/hardware/console.h"
#include "platform/hardware/exit.h"
#include "platform/dos/files.h"
#include "toolkit/key_reader.h"
#include "platform/hardware/keyboard.h"
#include "melodium/pick_and_play.h"
#include "editor/song_editor.h"
#include "song/song_interpreter.h"
#include "platform/hardware/speaker.h"
#include "melodium/startup.h"

namespace {

struct MenuState {
    char Choice = 0;
};

MenuState Menu;

constexpr uint32_t MessagePauseMs = 2000;

void MenuRow(int row, std::string_view key, std::string_view text) {
    MoveCursor(1, row);
    Say(Colour::LightBlue, "(");
    Say(Colour::Yellow, key);
    Say(Colour::LightBlue, ")");
    Say(Colour::LightCyan, text);
}

void DrawMenu() {
    MoveCursor(1, 1);
    Say(Colour::Yellow, LongBanner);
    MoveCursor(1, 2);
    Say(Colour::LightCyan, CreditLine);
    MoveCursor(1, 4);
    Say(Colour::Yellow, "You have the following options:");
    MenuRow(6, "D", " Play default CHAT.DAT file");
    MenuRow(7, "P", " Pick and play Chat files");
    MenuRow(8, "E", " Edit/Compose a Chat song/sound");
    // The key is the word's first letter here, so the text has no leading blank and the row reads
    // "(Q)uit to operating system".
    MenuRow(9, "Q", "uit to operating system");
    MoveCursor(1, 11);
    Say(Colour::LightCyan, "What'll it be? ");
    Say(Colour::LightBlue, "(");
    Say(Colour::White, "DPEQ");
    Say(Colour::LightBlue, ")");
    Say(Colour::Cyan, ":");
    Say(Colour::Yellow, " ");
}

// Waits for a key whose upper-case form is in allowed; echoes it and ends the line.
char AskChoice(std::string_view allowed) {
    const char choice = AskLetter(allowed);
    WriteNewLine();
    return choice;
}

}  // namespace

void PlayDefaultSong() {
    ClearScreen();
    Say(Colour::Yellow, LongBanner);
    WriteNewLine();
    Say(Colour::LightCyan, CreditLine);
    WriteNewLine();
    WriteNewLine();
    TextFile song;
    FileOpenRead(song, "CHAT.DAT");
    if (FileIOResult() != 0) {
        Say(Colour::LightRed, "CHAT.DAT not found, nothing to do.");
        WriteNewLine();
        // The menu clears the screen as soon as this returns, so the message is held for two
        // seconds.
        DelayMs(MessagePauseMs);
        return;
    }
    Say(Colour::LightCyan, "Playing ");
    Say(Colour::Yellow, "CHAT.DAT");
    WriteNewLine();
    WriteNewLine();
    PlaySongLines(song);
    WriteNewLine();
    WriteNewLine();
    Say(Colour::LightCyan, "All Done.");
    WriteNewLine();
}

void MainMenu() {
    StartModules();
    // The loop tests Choice before the first drawing, so it must start as something other than
    // 'Q'.
    Menu = MenuState{};
    while (Menu.Choice != 'Q') {
        ClearScreen();
        // Repeated on each turn, so the menu has the break check off whatever a service left
        // behind.
        SetBreakCheck(false);
        DrawMenu();
        Menu.Choice = AskChoice("DPEQ");
        switch (Menu.Choice) {
        case 'D': PlayDefaultSong(); break;
        case 'P': PlayPickedSongs(); break;
        case 'E': EditSong(); break;
        // Q comes here and does nothing; the loop's test then ends it.
        default: break;
        }
    }
    ExitProgram(0);
}
