#include "picker/picker_settings.h"

PickerSettingsRecord PickerSettings = StartUpPickerSettings;

void UseSongPickerPreset() {
    const PickerSettingsRecord kept = PickerSettings;
    PickerSettings = SongPickerPreset;
    PickerSettings.TallBottom = kept.TallBottom;
    PickerSettings.InitialSortKey = kept.InitialSortKey;
    PickerSettings.InitialOrder = kept.InitialOrder;
}
