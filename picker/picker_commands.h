// The picker's public face: PickFile opens the picker over the screen, lists a directory, acts on
// the commands and returns a full path with a result code (picker_settings.h).
#pragma once

#include <cstdint>

#include "picker/picker_state.h"

// mask: a pattern with an optional drive and directory; its first 80 characters count. The name
// is empty unless result is PickChosen. The DOS current directory never changes.
PickerPath PickFile(const String255& mask, int16_t& result);

// The listing of Directory with Pattern, drawn; the list has been released before.
void LoadDirectory();
