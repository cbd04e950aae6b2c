// A song's text (code page 437) as mld writes it for a person: in the encoding of the user's locale
// (LC_ALL, LC_CTYPE, LANG), read afresh at each call without changing the program's own locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Each character as the locale writes it; a control character (it would act on a terminal), and one
// the locale's encoding has not, as unshown makes it of its byte.
std::string Cp437InLocale(std::string_view cp437, std::string (*unshown)(uint8_t byte));
