// Names relative to the start directory, which is drive C:. A drive letter other than C: is not
// ready; "\" and "/" both separate; ".." never climbs above the start directory.
#include "dos_names.h"

#include <cctype>
#include <vector>

#include "machine.h"

namespace {

ResolvedName Resolve(std::string_view name) {
    ResolvedName result;
    if (name.size() >= 2 && name[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') {
            result.Error = 3;
            return result;
        }
        name.remove_prefix(2);
    }
    std::vector<std::string> parts;
    std::string part;
    auto finish = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (const char c : name) {
        if (c == '\\' || c == '/')
            finish();
        else
            part += c;
    }
    finish();
    if (parts.empty()) {
        result.Error = 2;
        return result;
    }
    result.HostPath = CurrentConfig().StartDirectory;
    for (const std::string& p : parts) result.HostPath += "/" + p;
    return result;
}

}  // namespace

void ResetDosNames() {}

ResolvedName ResolveExistingFile(std::string_view dosName) { return Resolve(dosName); }
ResolvedName ResolveNewFile(std::string_view dosName) { return Resolve(dosName); }
