// The "E" service: which song to edit, asked in the input field or in the picker; the editor run on
// it; and on leaving, the questions whether to save the song and to install it as CHAT.DAT.
#pragma once

#include <bitset>
#include <string_view>

#include "platform/hardware/console.h"
#include "toolkit/input_field.h"
#include "toolkit/key_reader.h"

// The field that asks for the song: white on blue after a yellow prompt, inserting from the first
// character, which replaces the answer; Enter and Esc end it.
constexpr InputSettingsRecord EditorFieldPreset = {
    .PadChar = 250,
    .EscAllowed = true,
    .BeepOnError = true,
    .StartInsert = true,
    .CursorAtStart = true,
    .FirstKeyClears = true,
    .FieldFore = Colour::White,
    .FieldBack = Colour::Blue,
    .PromptFore = Colour::Yellow,
    .PromptBack = Colour::Black,
    .FinishKeys = std::bitset<256>((1ull << KeyCode::Enter) | (1ull << KeyCode::Esc)),
};

void EditSong();
// Waits for a key whose upper-case form is one of the letters allowed, other keys and the mouse
// ignored, and echoes it in yellow at the console cursor.
char AskLetter(std::string_view allowed);
