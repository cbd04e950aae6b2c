#include "picker/picker_settings.h"

#include "toolkit/screen_writer.h"

PickerSettingsRecord PickerSettings = StartUpPickerSettings;

void UseSongPickerPreset() {
    const PickerSettingsRecord kept = PickerSettings;
    PickerSettings = SongPickerPreset;
    PickerSettings.TallBottom = kept.TallBottom;
    PickerSettings.InitialSortKey = kept.InitialSortKey;
    PickerSettings.InitialOrder = kept.InitialOrder;
    // A monochrome screen shows the preset's bar and entries alike, bright: the bar keeps the
    // start-up colours there, shown in reverse.
    if (!ScreenWriter.ColourScreen) {
        PickerSettings.BarColor = MonochromeStartUpPickerSettings.BarColor;
        PickerSettings.BarBackground = MonochromeStartUpPickerSettings.BarBackground;
    }
}
