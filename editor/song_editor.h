// The "E" service: which song to edit, asked in the input field or in the picker; the editor run on
// it; and on leaving, the questions whether to save the song and to install it as CHAT.DAT.
#pragma once

#include <string_view>

#include "short_string.h"

void EditSong();
// Loads the song (or starts a new one under that name), edits it and asks the leaving questions.
void EditFile(const String255& name);
// Whether a directory search with every attribute finds an entry for the name.
bool FileExists(const String255& name);
// Waits for a key whose upper-case form is one of the letters allowed, other keys and the mouse
// ignored, and echoes it in yellow at the console cursor.
char AskLetter(std::string_view allowed);
