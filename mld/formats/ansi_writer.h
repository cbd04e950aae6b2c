// A tune as ANSI music: PLAY strings of at most 250 characters, each introduced by ESC [ | (or
// ESC [ M, ESC [ N) and ended by SO then SI, the SI for terminals that took SO as a shift to another
// character set. Each string restates the tempo, so it reads the same after any introducer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mld/mld_result.h"
#include "mld/formats/tune.h"

// ESC [ |, which the board terminals play in every setting; ESC [ M, which one of them reads as
// Delete Line unless its music is switched on; ESC [ N.
enum class AnsiIntroducer { Bar, M, N };
// "bar", "M" or "N", as --intro takes them.
std::optional<AnsiIntroducer> AnsiIntroducerNamed(std::string_view name);
constexpr std::string_view AnsiIntroducerNames = "M, N or bar";

MldResult<std::string> WriteAnsiTune(const Tune& tune);
// The export's writer for an introducer: WriteAnsiTune for Bar.
MldResult<std::string> (*AnsiWriterWith(AnsiIntroducer introducer))(const Tune&);
