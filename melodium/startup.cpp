#include "melodium/startup.h"

#include "toolkit/input_field.h"
#include "toolkit/key_reader.h"
#include "picker/picker_startup.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"
#include "text/string_helpers.h"

void StartModules() {
    // The console comes up with its break check on.
    InitKeyReader();
    InitStringHelpers();
    InitScreenWriter();  // the adapter, where video memory lies, whether to wait for the retrace
    InitScreenState();
    InitInputField();
    InitPicker();  // after the key reader: its mouse column threshold is the one in force
}
