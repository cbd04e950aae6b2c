/*
 * Finds a private directory by trying candidate paths in order until one is made or proves to be
 * the user's own. StateDirectory hands each path from StateDirectoryChoices to MakeStateDirectory,
 * which cuts and mends the buffer in place.
 */
#include "platform/safe_files/state_directory.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Absolute(const char* value) { return value && value[0] == '/' ? value : ""; }

}  // namespace

std::vector<std::string> StateDirectoryChoices() {
    std::vector<std::string> choices;
    std::string state = Absolute(std::getenv("XDG_STATE_HOME"));
    if (state.empty() && !Absolute(std::getenv("HOME")).empty()) state = std::string(std::getenv("HOME")) + "/.local/state";
    if (!state.empty()) choices.push_back(state + "/melodium");
    std::string temporary = Absolute(std::getenv("TMPDIR"));
    if (temporary.empty()) temporary = "/tmp";
    // The user id keeps users apart in a shared directory.
    choices.push_back(temporary + "/melodium-" + std::to_string(geteuid()));
    return choices;
}

bool MakeStateDirectory(char* path) {
    for (char* at = path + 1; *at != '\0'; ++at) {
        if (*at != '/') continue;
        *at = '\0';
        mkdir(path, 0700);
        *at = '/';
    }
    mkdir(path, 0700);
    struct stat info {};
    // An existing directory makes mkdir fail, so this check decides instead; lstat refuses a
    // symbolic link.
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    return (info.st_mode & 077) == 0 || chmod(path, info.st_mode & 0700) == 0;
}

std::string StateDirectory() {
    for (std::string choice : StateDirectoryChoices())
        if (MakeStateDirectory(choice.data())) return choice;
    return std::string();
}
