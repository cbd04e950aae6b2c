/*
 * Finds the PC speaker and decides how it can be sounded, in two steps kept apart.
 * FindPcSpeakerFacts asks the system: it takes the device's path as given or from the kernel's
 * list, examines it, opens it and, if permission is lacking, tries the console.
 * ChoosePcSpeakerRoute then decides from those facts alone, without touching the system. The open
 * descriptor stays in the facts and not in the route, so whoever holds the facts must use or close
 * it.
 */
#include "platform/sound/pcspkr_device.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/kd.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/printable_text.h"

namespace {

constexpr const char* DevicesList = "/proc/bus/input/devices";
constexpr const char* DevicesByPath = "/dev/input/by-path";

std::string Quoted(const std::string& path) { return "\"" + PrintableText(path) + "\""; }

// The handler token "eventN" of a Handlers line such as "H: Handlers=kbd event5 ".
std::string EventHandler(std::string_view line) {
    // Without a '=' find gives npos, and npos + 1 wraps to 0, so the whole line is split into
    // words.
    std::istringstream words{std::string(line.substr(line.find('=') + 1))};
    std::string word;
    while (words >> word) {
        // The min keeps substr from throwing on words shorter than five letters. "event5" leaves
        // "5" and is taken; "kbd" leaves nothing and is passed over.
        const std::string_view number = std::string_view(word).substr(std::min<std::size_t>(word.size(), 5));
        if (word.starts_with("event") && !number.empty() &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return word;
    }
    return {};
}

std::string SpeakerLinkIn(const char* directory) {
    std::error_code error;
    // With the error code a missing or unreadable directory gives an empty range, not an
    // exception, and so no link.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-event-spkr")) return entry.path().string();
    }
    return {};
}

// An id without an account is shown as its number, so the message still says whose the device is.
std::string NameOfUser(uid_t uid) {
    const passwd* user = getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string NameOfGroup(gid_t gid) {
    const group* found = getgrgid(gid);
    return found != nullptr ? found->gr_name : std::to_string(gid);
}

// "owner root, group input, mode crw-rw----", as ls shows the mode.
std::string PermissionsOf(const struct stat& status) {
    std::string mode = S_ISCHR(status.st_mode) ? "c" : S_ISFIFO(status.st_mode) ? "p" : "-";
    const char letters[] = "rwxrwxrwx";
    // The mask goes from the owner's read bit (0400) down to the others' execute bit (0001): mode
    // 0660 gives "rw-rw----".
    for (int bit = 0; bit < 9; ++bit) mode += (status.st_mode & (0400 >> bit)) != 0 ? letters[bit] : '-';
    return "owner " + NameOfUser(status.st_uid) + ", group " + NameOfGroup(status.st_gid) + ", mode " + mode;
}

void LookAtConsole(PcSpeakerFacts& facts) {
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Without a controlling terminal both console facts stay false.
    if (tty < 0) return;
    char keyboardType = 0;
    // Only a virtual console answers this request; a terminal emulator's pseudo-terminal refuses
    // it.
    facts.VirtualConsole = ioctl(tty, KDGKBTYPE, &keyboardType) == 0;
    // Silence is the harmless question whether the console's tone is ours.
    facts.ConsoleToneAllowed = facts.VirtualConsole && ioctl(tty, KIOCSOUND, 0) == 0;
    close(tty);
}

}  // namespace

std::string SpeakerEventDeviceIn(std::string_view devicesList) {
    // Blocks of "X: ..." lines, one per input device, separated by blank lines.
    bool speaker = false;
    std::istringstream lines{std::string(devicesList)};
    std::string line;
    while (std::getline(lines, line)) {
        // Forgotten at each new block, or the speaker's name would carry over to the next device's
        // handlers.
        if (line.empty() || line.starts_with("I:")) speaker = false;
        if (line.starts_with("N:")) speaker = line.find("Name=\"PC Speaker\"") != std::string::npos;
        if (speaker && line.starts_with("H:")) {
            const std::string handler = EventHandler(line);
            // A speaker block without an event handler does not end the search.
            if (!handler.empty()) return "/dev/input/" + handler;
        }
    }
    return {};
}

// The tests follow the order in which the facts are filled in. An empty Device must come first:
// LookupError is then still its initial ENOENT, and the user would read of a missing device ""
// instead of the missing module.
PcSpeakerRoute ChoosePcSpeakerRoute(const PcSpeakerFacts& facts) {
    PcSpeakerRoute route;
    route.Device = facts.Device;
    if (facts.Device.empty()) {
        route.Problem = "no PC speaker: no input device \"PC Speaker\" (the pcspkr module is not loaded: "
                        "modprobe pcspkr)";
        return route;
    }
    if (facts.LookupError != 0) {
        route.Problem = "no PC speaker device " + Quoted(facts.Device) + ": " + std::strerror(facts.LookupError);
        return route;
    }
    if (facts.NotADevice) {
        route.Problem = Quoted(facts.Device) + " is not a device";
        return route;
    }
    if (facts.OpenError == 0) {
        route.How = PcSpeakerRoute::Way::EventDevice;
        return route;
    }
    // The console is a way round missing permission only. Any other failure, such as ENXIO from a
    // FIFO nobody reads, is reported as it is.
    if (facts.OpenError != EACCES && facts.OpenError != EPERM) {
        route.Problem = "cannot use the PC speaker " + Quoted(facts.Device) + ": " + std::strerror(facts.OpenError);
        return route;
    }
    // The console's tone drives the same speaker, and the console's owner may sound it.
    if (facts.VirtualConsole && facts.ConsoleToneAllowed) {
        route.How = PcSpeakerRoute::Way::ConsoleTone;
        return route;
    }
    route.Problem = "the PC speaker " + Quoted(facts.Device) + " (" + facts.Permissions +
                    ") may not be written by this user, " +
                    (facts.VirtualConsole ? "nor the virtual console's tone sounded"
                                          : "and this is not a virtual console, whose tone would serve") +
                    "; let a udev rule give this one device to the user at the seat or to a group of its "
                    "own (not the \"input\" group, which can read every keyboard)";
    return route;
}

PcSpeakerFacts FindPcSpeakerFacts(const std::string& givenDevice) {
    PcSpeakerFacts facts;
    facts.Device = givenDevice;
    if (givenDevice.empty()) {
        std::ifstream list(DevicesList);
        std::stringstream text;
        text << list.rdbuf();
        facts.Device = SpeakerEventDeviceIn(text.str());
        // Also reached when the list cannot be read, as the text is then empty.
        if (facts.Device.empty()) facts.Device = SpeakerLinkIn(DevicesByPath);
    }
    if (facts.Device.empty()) return facts;
    struct stat status {};
    facts.LookupError = stat(facts.Device.c_str(), &status) == 0 ? 0 : errno;
    if (facts.LookupError != 0) return facts;
    facts.Permissions = PermissionsOf(status);
    facts.NotADevice = !S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode);
    if (facts.NotADevice) return facts;
    // Never blocking: a FIFO without a reader fails at once, and so does every write that would wait.
    facts.Fd = open(facts.Device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Kept at once, since the calls on the console below may change errno.
    facts.OpenError = facts.Fd < 0 ? errno : 0;
    // Asked only when permission is lacking, because the question itself silences a tone the
    // console may be sounding.
    if (facts.OpenError == EACCES || facts.OpenError == EPERM) LookAtConsole(facts);
    return facts;
}
