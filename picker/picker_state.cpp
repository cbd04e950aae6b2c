/*
 * Defines the picker's shared globals, which start with an empty list.
 */
#include "picker/picker_state.h"

PickerStateRecord Picker;
bool OutOfMemory = false;
