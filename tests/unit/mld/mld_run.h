// Runs the mld command in-process with its streams caught.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "mld/mld_program.h"

struct MldRun {
    int Code;
    std::string Out;
    std::string Err;
};

// A song's text: each line ended with CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

inline MldRun RunMldCommand(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = RunMld(arguments, in, out, err);
    return {code, out.str(), err.str()};
}
