#include "picker/picker_startup.h"

#include "toolkit/key_reader.h"
#include "picker/picker_settings.h"
#include "toolkit/screen_writer.h"

void InitPicker() {
    PickerSettings = ScreenWriter.ColourScreen ? StartUpPickerSettings : MonochromeStartUpPickerSettings;
    // Columns are narrow: the pointer must travel three of them before the bar moves sideways.
    KeyReader.MouseColumnThreshold = 3;
}
