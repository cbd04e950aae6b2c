// A tune as ring-tone text: "name:d=8,o=5,b=125:c,d#,p,...".
#pragma once

#include <string>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

MldResult<std::string> WriteRtttlTune(const Tune& tune);
