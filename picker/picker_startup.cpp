#include "picker_startup.h"

#include "key_reader.h"

void InitPicker() {
    // Columns are narrow: the pointer must travel three of them before the bar moves sideways.
    KeyReader.MouseColumnThreshold = 3;
}
