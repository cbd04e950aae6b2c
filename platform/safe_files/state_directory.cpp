#include "state_directory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each missing directory of path made, the last one private. True when path is then a directory
// of the user's that only the user may enter.
bool MakePrivateDirectory(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    return (info.st_mode & 077) == 0 || chmod(path.c_str(), info.st_mode & 0700) == 0;
}

std::string Absolute(const char* value) { return value && value[0] == '/' ? value : ""; }

}  // namespace

std::string StateDirectory() {
    std::string state = Absolute(std::getenv("XDG_STATE_HOME"));
    if (state.empty() && !Absolute(std::getenv("HOME")).empty()) state = std::string(std::getenv("HOME")) + "/.local/state";
    if (!state.empty() && MakePrivateDirectory(state + "/melodium")) return state + "/melodium";
    std::string temporary = Absolute(std::getenv("TMPDIR"));
    if (temporary.empty()) temporary = "/tmp";
    const std::string own = temporary + "/melodium-" + std::to_string(geteuid());
    return MakePrivateDirectory(own) ? own : std::string();
}
