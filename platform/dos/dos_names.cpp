#include "platform/dos/dos_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unordered_map>

#include "platform/dos/dos_errors.h"
#include "platform/hardware/machine.h"
#include "text/string_helpers.h"

namespace {

constexpr int DriveCount = 26;
constexpr uint8_t DriveC = 3;
constexpr std::size_t CachedDirectoriesLimit = 32;
// File systems that keep coarse times (2 s on FAT) can change a directory without changing its
// mtime within that span; a table read so soon after a change is not trusted later.
constexpr time_t SettleSeconds = 2;

struct CachedNames {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    std::shared_ptr<const DirectoryNames> Names;
};

struct DosNamesState {
    std::array<DosDrive, DriveCount> Drives;
    uint8_t CurrentDrive = DriveC;
    std::unordered_map<std::string, CachedNames> Cache;  // host directory -> its names
    // Host directory -> the names given out in this run that are not the host names themselves
    // (aliases, case twins), each found by its DOS name and by its host name (the latest it was
    // given): each keeps naming its file, whatever appears beside it later.
    std::unordered_map<std::string, NameTable> Given;
};

DosNamesState Names;

char Upper(char c) { return static_cast<char>(UpperCharacter(static_cast<uint8_t>(c))); }

// Characters that DOS allows in a name besides letters and digits.

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string FieldsKey(const DosFields& fields) { return std::string(fields.data(), fields.size()); }

// MELODIUM_DRIVES: "D=/path;E=/other". Entries that do not fit are left out; C: stays the start
// directory.
void MapDrives(const char* map) {
    std::string_view rest = map ? map : "";
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.size() < 3 || entry[1] != '=') continue;
        const char letter = Upper(entry[0]);
        if (letter < 'A' || letter > 'Z' || letter == 'C') continue;
        std::string root(entry.substr(2));
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        Names.Drives[letter - 'A'].HostRoot = root;
    }
}

// The alias basis of a host name, the way VFAT makes it: upper case, one "_" for every character
// DOS cannot have, leading dots and all blanks dropped, the name before the last dot cut to 8 and
// the extension after it to 3.
DosFields AliasBasis(std::string_view hostName) {
    std::string converted;
    for (const char c : hostName) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
        const char upper = Upper(c);
        if (upper == ' ') continue;
        if (upper == '.' && converted.empty()) continue;
        converted += upper == '.' || DosNameCharacter(upper) ? upper : '_';
    }
    const auto lastDot = converted.rfind('.');
    const std::string_view base = std::string_view(converted).substr(0, lastDot);
    DosFields fields;
    fields.fill(' ');
    int used = 0;
    for (const char c : base)
        if (c != '.' && used < 8) fields[used++] = c;
    if (used == 0) fields[0] = '_';
    if (lastDot != std::string::npos) {
        const std::string_view extension = std::string_view(converted).substr(lastDot + 1);
        for (std::size_t i = 0; i < extension.size() && i < 3; ++i) fields[8 + i] = extension[i];
    }
    return fields;
}

DosFields WithTail(DosFields basis, uint32_t number) {
    const std::string tail = "~" + std::to_string(number);
    int baseLength = 0;
    while (baseLength < 8 && basis[baseLength] != ' ') ++baseLength;
    const int kept = std::min(baseLength, 8 - static_cast<int>(tail.size()));
    for (int i = kept; i < 8; ++i) basis[i] = ' ';
    std::copy(tail.begin(), tail.end(), basis.begin() + kept);
    return basis;
}

bool FitsDos(std::string_view hostName, DosFields& fields) {
    if (!DosNameFields(hostName, false, fields)) return false;
    const ShortString<12> text = DosNameText(fields);
    if (static_cast<std::size_t>(text.Length()) != hostName.size()) return false;
    for (std::size_t i = 0; i < hostName.size(); ++i)
        if (Upper(hostName[i]) != static_cast<char>(text.At(static_cast<int>(i) + 1))) return false;
    return true;
}

// Names given out before keep their files. Then names that fit take themselves, in host-name
// order, so the first of case twins keeps the name; then every other name gets the lowest free
// number of its basis. Aliases whose bases cut to the same prefix share one count of numbers, so
// numbering stays linear in a large directory.
void AssignDosNames(DirectoryNames& names, NameTable& given) {
    const uint32_t count = names.Size();
    std::vector<bool> named(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const auto earlier = given.FindByHostName(names.HostName(i));
        if (!earlier) continue;
        names.SetFields(i, given.Fields(*earlier));
        named[i] = names.IndexByFields(i);
    }
    const auto give = [&given, &names](uint32_t i) {
        const std::string_view hostName = names.HostName(i);
        if (DosNameText(names.Fields(i)).View() == hostName) return;  // a name that is its own cannot move
        const auto earlier = given.FindByHostName(hostName);
        if (earlier && given.Fields(*earlier) == names.Fields(i)) return;
        const uint32_t record = given.Add(hostName, names.Fields(i));
        given.IndexByHostName(record);
        given.IndexByFields(record);
    };
    for (uint32_t i = 0; i < count; ++i) {
        DosFields fields;
        if (named[i] || !FitsDos(names.HostName(i), fields)) continue;
        // A name given to a file that is gone stays its own for a new file by that name.
        const auto earlier = given.FindByFields(fields);
        if (earlier && std::string_view(given.HostName(*earlier)) != names.HostName(i)) continue;
        names.SetFields(i, fields);
        named[i] = names.IndexByFields(i);
        if (named[i]) give(i);
    }
    DosFields blank;
    blank.fill(' ');
    std::unordered_map<std::string, uint32_t> nextNumber;  // first alias of a prefix -> next number
    for (uint32_t i = 0; i < count; ++i) {
        if (named[i]) continue;
        const DosFields basis = AliasBasis(names.HostName(i));
        bool found = false;
        for (uint32_t first = 1; first <= 1000000 && !found; first *= 10) {
            uint32_t& number = nextNumber.try_emplace(FieldsKey(WithTail(basis, first)), first).first->second;
            for (; number < first * 10 && !found; ++number) {
                const DosFields alias = WithTail(basis, number);
                if (given.FindByFields(alias)) continue;  // still another file's
                names.SetFields(i, alias);
                found = names.IndexByFields(i);
            }
        }
        if (found) {
            give(i);
        } else {
            names.SetFields(i, blank);  // no number left: the entry stays out of sight
        }
    }
}

std::shared_ptr<const DirectoryNames> ReadNames(const std::string& hostDirectory, uint8_t& error) {
    DIR* directory = opendir(hostDirectory.c_str());
    if (!directory) {
        error = DosErrorOfDirectory(errno);
        return nullptr;
    }
    auto names = std::make_shared<DirectoryNames>();
    DosFields blank;
    blank.fill(' ');
    for (;;) {
        errno = 0;
        const dirent* found = readdir(directory);
        if (!found) break;
        const std::string_view name = found->d_name;
        if (name != "." && name != "..") names->Add(name, blank);
    }
    const int readError = errno;
    closedir(directory);
    if (readError != 0) {
        error = DosErrorOfDirectory(readError);
        return nullptr;
    }
    names->SortByHostName();
    AssignDosNames(*names, Names.Given[hostDirectory]);
    return names;
}

// The names of a host directory, read again only when the directory changed.
std::shared_ptr<const DirectoryNames> NamesOf(const std::string& hostDirectory, uint8_t& error) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat info {};
    if (stat(hostDirectory.c_str(), &info) != 0) {
        error = DosErrorOfDirectory(errno);
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = DosError::PathNotFound;
        return nullptr;
    }
    const auto cached = Names.Cache.find(hostDirectory);
    if (cached != Names.Cache.end() && cached->second.Device == info.st_dev &&
        cached->second.Inode == info.st_ino && cached->second.Modified.tv_sec == info.st_mtim.tv_sec &&
        cached->second.Modified.tv_nsec == info.st_mtim.tv_nsec)
        return cached->second.Names;
    auto names = ReadNames(hostDirectory, error);
    if (!names) return nullptr;
    if (info.st_mtim.tv_sec + SettleSeconds < now.tv_sec) {
        if (Names.Cache.size() >= CachedDirectoriesLimit) Names.Cache.clear();
        Names.Cache[hostDirectory] = CachedNames{info.st_dev, info.st_ino, info.st_mtim, names};
    } else if (cached != Names.Cache.end()) {
        Names.Cache.erase(cached);
    }
    return names;
}

// The host name of the entry with that DOS name; nullptr when none has it.
const char* FindHostName(const DirectoryNames& names, const DosFields& fields) {
    const auto found = names.FindByFields(fields);
    return found ? names.HostName(*found) : nullptr;
}

// The drive of a path and what follows its letter and colon.
const DosDrive* DriveOfPath(std::string_view& path) {
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = Upper(path[0]);
        path.remove_prefix(2);
        if (letter < 'A' || letter > 'Z') return nullptr;
        return DriveByNumber(static_cast<uint8_t>(letter - 'A' + 1));
    }
    return DriveByNumber(0);
}

}  // namespace

bool DosNameCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

ShortString<255> DosPathAsStored(std::string_view path) {
    ShortString<255> stored;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view name = path.substr(start, end - start);
        DosFields fields;
        // A drive, "." and "..", and what DOS could not parse stay as they are.
        const bool asStored = name.find(':') == std::string_view::npos && name != "." && name != ".." &&
                              DosNameFields(name, false, fields);
        stored += asStored ? DosNameText(fields).View() : name;
        if (end == path.size()) return stored;
        stored.Append(path[end]);
        start = end + 1;
    }
}

void ResetDosNames() {
    Names = DosNamesState{};
    for (int i = 0; i < DriveCount; ++i) Names.Drives[i].Letter = static_cast<char>('A' + i);
    const std::string& start = CurrentConfig().StartDirectory;
    Names.Drives[DriveC - 1].HostRoot = start.empty() ? "." : start;
    MapDrives(std::getenv("MELODIUM_DRIVES"));
}

void ForgetDirectoryTables() {
    Names.Cache.clear();
    malloc_trim(0);
}

const DosDrive* DriveByNumber(uint8_t number) {
    if (number == 0) number = Names.CurrentDrive;
    if (number > DriveCount) return nullptr;
    const DosDrive& drive = Names.Drives[number - 1];
    return drive.HostRoot.empty() ? nullptr : &drive;
}

std::size_t DosNameStart(std::string_view path) {
    const auto separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos) return separator + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

bool DosNameFields(std::string_view name, bool wildcards, DosFields& fields) {
    fields.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), fields.begin());
        return true;
    }
    std::size_t at = 0;
    // One field, up to the next dot; what passes its width is dropped, as DOS does.
    auto take = [&](int start, int width) {
        int used = 0;
        for (; at < name.size() && name[at] != '.'; ++at) {
            const char c = Upper(name[at]);
            if (wildcards && c == '*') {
                for (; used < width; ++used) fields[start + used] = '?';
            } else if (!DosNameCharacter(c) && !(wildcards && c == '?')) {
                return false;
            } else if (used < width) {
                fields[start + used++] = c;
            }
        }
        return true;
    };
    if (!take(0, 8) || fields[0] == ' ') return false;
    if (at == name.size()) return true;
    ++at;
    return take(8, 3) && at == name.size();
}

ShortString<12> DosNameText(const DosFields& fields) {
    ShortString<12> text;
    for (int i = 0; i < 8 && fields[i] != ' '; ++i) text.Append(fields[i]);
    if (fields[8] != ' ') {
        text.Append('.');
        for (int i = 8; i < 11 && fields[i] != ' '; ++i) text.Append(fields[i]);
    }
    return text;
}

ResolvedDirectory ResolveDirectory(std::string_view dosDirectory) {
    ResolvedDirectory result;
    const DosDrive* drive = DriveOfPath(dosDirectory);
    if (!drive) {
        result.Error = DosError::InvalidDrive;
        return result;
    }
    // The directories below the root, ".." applied by name, so that no path leaves the drive.
    std::vector<DosFields> directories;
    auto enter = [&](std::string_view name) {
        if (name.empty() || name == ".") return true;
        if (name == "..") {
            if (!directories.empty()) directories.pop_back();
            return true;
        }
        DosFields fields;
        if (!DosNameFields(name, false, fields)) return false;
        directories.push_back(fields);
        return true;
    };
    if (dosDirectory.empty() || !IsSeparator(dosDirectory.front()))
        for (const std::string& name : drive->CurrentDirectory) enter(name);
    while (!dosDirectory.empty()) {
        std::size_t end = 0;
        while (end < dosDirectory.size() && !IsSeparator(dosDirectory[end])) ++end;
        if (!enter(dosDirectory.substr(0, end))) {
            result.Error = DosError::PathNotFound;
            return result;
        }
        dosDirectory.remove_prefix(std::min(end + 1, dosDirectory.size()));
    }
    result.HostPath = drive->HostRoot;
    result.Names = NamesOf(result.HostPath, result.Error);
    for (const DosFields& fields : directories) {
        if (!result.Names) return result;
        const char* hostName = FindHostName(*result.Names, fields);
        if (!hostName) {
            result.Error = DosError::PathNotFound;
            result.Names = nullptr;
            return result;
        }
        result.ParentHostPath = result.HostPath;
        result.HostPath = Join(result.HostPath, hostName);
        result.Names = NamesOf(result.HostPath, result.Error);
    }
    return result;
}

namespace {

const char* GivenHostName(const std::string& hostDirectory, const DosFields& fields) {
    const auto directory = Names.Given.find(hostDirectory);
    return directory == Names.Given.end() ? nullptr : FindHostName(directory->second, fields);
}

// Shared by opening and creating: the directory part, then the name in it. A path that ends in a
// directory stands for that directory, which the file operations refuse.
ResolvedName ResolveFile(std::string_view dosName, bool creating) {
    ResolvedName result;
    const std::size_t nameStart = DosNameStart(dosName);
    const std::string_view name = dosName.substr(nameStart);
    const bool namesDirectory = name.empty() || name == "." || name == "..";
    const ResolvedDirectory directory =
        ResolveDirectory(namesDirectory ? dosName : dosName.substr(0, nameStart));
    if (directory.Error != 0) {
        result.Error = directory.Error == DosError::InvalidDrive ? DosError::PathNotFound : directory.Error;
        return result;
    }
    if (namesDirectory) {
        result.HostPath = directory.HostPath;
        return result;
    }
    DosFields fields;
    if (!DosNameFields(name, false, fields)) {
        result.Error = creating ? DosError::AccessDenied : DosError::FileNotFound;
        return result;
    }
    if (const char* hostName = FindHostName(*directory.Names, fields)) {
        result.HostPath = Join(directory.HostPath, hostName);
    } else if (const char* gone = GivenHostName(directory.HostPath, fields); gone && creating) {
        // A file that was named so and is gone is made again under its own name.
        result.HostPath = Join(directory.HostPath, gone);
    } else if (creating) {
        result.HostPath = Join(directory.HostPath, DosNameText(fields).View());
    } else {
        result.Error = DosError::FileNotFound;
    }
    return result;
}

}  // namespace

ResolvedName ResolveExistingFile(std::string_view dosName) { return ResolveFile(dosName, false); }
ResolvedName ResolveNewFile(std::string_view dosName) { return ResolveFile(dosName, true); }
