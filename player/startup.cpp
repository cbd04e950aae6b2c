#include "startup.h"

#include "key_reader.h"
#include "picker_startup.h"

void StartModules() {
    // The console comes up with its break check on.
    InitKeyReader();
    InitPicker();  // after the key reader: its mouse column threshold is the one in force
}
