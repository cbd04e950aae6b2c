#include "startup.h"

#include "input_field.h"
#include "key_reader.h"
#include "picker_startup.h"
#include "screen_state.h"
#include "screen_writer.h"
#include "string_helpers.h"

void StartModules() {
    // The console comes up with its break check on.
    InitKeyReader();
    InitStringHelpers();
    InitScreenWriter();  // the adapter, where video memory lies, whether to wait for the retrace
    InitScreenState();
    InitInputField();
    InitPicker();  // after the key reader: its mouse column threshold is the one in force
}
