// The file picker's start-up: its settings and the key reader's column threshold for it.
#pragma once

void InitPicker();
