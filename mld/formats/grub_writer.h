// A tune as the boot loader's setting: GRUB_INIT_TUNE="TEMPO PITCH BEATS ...", at the smallest
// tempo whose beat measures every length of the tune in whole beats.
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

MldResult<std::string> WriteGrubTune(const Tune& tune);
