/*
 * Checks how the PC speaker is found and which way of sounding it is chosen, from the text of a
 * devices list up to an opened output. Gathering facts about a device and choosing a route from
 * them are separate steps, so the choice is tested with facts filled in by hand and needs no
 * speaker or console. The later tests go through the file system instead: FIFOs and a plain file
 * in a temporary directory take the device's place, and one test gives up root in a child process
 * to be refused.
 */
#include "platform/sound/pcspkr_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sound/sound_output.h"

namespace {

// As a laptop lists its input devices, the speaker among them.
const char* const DevicesWithSpeaker =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab83\n"
    "N: Name=\"AT Translated Set 2 keyboard\"\n"
    "P: Phys=isa0060/serio0/input0\n"
    "S: Sysfs=/devices/platform/i8042/serio0/input/input0\n"
    "U: Uniq=\n"
    "H: Handlers=sysrq kbd event0 leds \n"
    "B: PROP=0\n"
    "B: EV=120013\n"
    "\n"
    "I: Bus=0010 Vendor=001f Product=0001 Version=0100\n"
    "N: Name=\"PC Speaker\"\n"
    "P: Phys=isa0061/input0\n"
    "S: Sysfs=/devices/platform/pcspkr/input/input12\n"
    "U: Uniq=\n"
    "H: Handlers=kbd event12 \n"
    "B: PROP=0\n"
    "B: EV=40001\n"
    "B: SND=6\n"
    "\n"
    "I: Bus=0003 Vendor=046d Product=c52b Version=0111\n"
    "N: Name=\"Logitech USB Receiver\"\n"
    "H: Handlers=sysrq kbd leds event13 \n"
    "\n";

// The name and the handler must come from the same block, blocks being parted by an empty line. In
// the list above the speaker's block has "kbd event12", which gives /dev/input/event12, while
// event0 and event13 belong to other devices.
TEST(PcSpeakerDevice, TheSpeakerIsFoundInTheDevicesList) {
    EXPECT_EQ(SpeakerEventDeviceIn(DevicesWithSpeaker), "/dev/input/event12");
    struct Case {
        const char* List;
    };
    // Each list breaks one condition and must give an empty path: the name has to match whole, so
    // "PC Speaker Dock" fails, and a handler has to be "event" followed by a number, so "events"
    // and "eventful" do not count.
    const Case without[] = {
        {""},
        {"I: Bus=0011\nN: Name=\"AT Translated Set 2 keyboard\"\nH: Handlers=sysrq kbd event0 leds\n\n"},
        // Named so, but without an event handler; then a block whose name is not the speaker's.
        {"N: Name=\"PC Speaker\"\nH: Handlers=kbd\n\nI: Bus=0011\nN: Name=\"keyboard\"\nH: Handlers=event3\n"},
        {"N: Name=\"PC Speaker Dock\"\nH: Handlers=event4\n"},
        {"N: Name=\"PC Speaker\"\nH: Handlers=kbd events eventful\n"},
    };
    for (const Case& c : without) EXPECT_EQ(SpeakerEventDeviceIn(c.List), "") << c.List;
}

// The common starting point: the device is found but opening it is refused with EACCES. The tests
// below change one field at a time from here.
PcSpeakerFacts Denied(bool virtualConsole, bool consoleTone) {
    PcSpeakerFacts facts;
    facts.Device = "/dev/input/event12";
    facts.LookupError = 0;
    facts.OpenError = EACCES;
    facts.Permissions = "owner root, group input, mode crw-rw----";
    facts.VirtualConsole = virtualConsole;
    facts.ConsoleToneAllowed = consoleTone;
    return facts;
}

// The console's tone stands in only for a device that exists and is refused for lack of
// permission. The missing, gone and broken facts all keep a usable console, so a route of None
// there shows that the console alone is not enough.
TEST(PcSpeakerDevice, TheConsolesToneServesOnlyOnAVirtualConsoleWhenTheDeviceIsNotOurs) {
    using Way = PcSpeakerRoute::Way;
    PcSpeakerFacts writable = Denied(true, true);
    writable.OpenError = 0;
    PcSpeakerFacts missing = Denied(true, true);
    missing.Device.clear();
    PcSpeakerFacts gone = Denied(true, true);  // named, but no such device
    gone.LookupError = ENOENT;
    PcSpeakerFacts broken = Denied(true, true);  // a FIFO that nobody reads
    broken.OpenError = ENXIO;
    struct Case {
        const char* What;
        PcSpeakerFacts Facts;
        Way How;
    };
    const Case cases[] = {
        {"writable", writable, Way::EventDevice},
        {"denied on a virtual console", Denied(true, true), Way::ConsoleTone},
        {"denied, not a virtual console", Denied(false, false), Way::None},
        {"denied, a console whose tone is not ours", Denied(true, false), Way::None},
        {"no device", missing, Way::None},
        {"no such device", gone, Way::None},
        {"another failure", broken, Way::None},
    };
    for (const Case& c : cases) {
        const PcSpeakerRoute route = ChoosePcSpeakerRoute(c.Facts);
        EXPECT_EQ(route.How, c.How) << c.What;
        // A route carries a problem exactly when no way was found; falling back to the console's
        // tone counts as success and gives no message.
        EXPECT_EQ(route.Problem.empty(), c.How != Way::None) << c.What << ": " << route.Problem;
    }
}

TEST(PcSpeakerDevice, TheReasonsSayWhatToDo) {
    PcSpeakerFacts missing;
    EXPECT_EQ(ChoosePcSpeakerRoute(missing).Problem,
              "no PC speaker: no input device \"PC Speaker\" (the pcspkr module is not loaded: modprobe pcspkr)");
    const std::string denied = ChoosePcSpeakerRoute(Denied(false, false)).Problem;
    // The parts are looked for one by one, so the wording between them may change without failing
    // this test.
    for (const char* part : {"\"/dev/input/event12\"", "owner root, group input, mode crw-rw----",
                             "not a virtual console", "udev rule", "(not the \"input\" group, which can read every keyboard)"}) {
        EXPECT_NE(denied.find(part), std::string::npos) << part << " in " << denied;
    }
}

// The process id in the directory's name keeps test programs running at the same time apart, and
// TearDown removes the directory with whatever a test left in it.
class PcSpeakerFiles : public testing::Test {
protected:
    void SetUp() override {
        Directory = std::filesystem::path(testing::TempDir()) / ("melodium-spkr-files-" + std::to_string(getpid()));
        std::filesystem::create_directories(Directory);
        // Others may pass through, as through /dev/input.
        std::filesystem::permissions(Directory, std::filesystem::perms::all);
    }
    void TearDown() override { std::filesystem::remove_all(Directory); }
    std::filesystem::path Directory;
};

TEST_F(PcSpeakerFiles, ADeviceGivenIsTriedAsItIs) {
    const std::filesystem::path fifo = Directory / "spkr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader comes first: a non-blocking open for writing fails with ENXIO on a FIFO that
    // nobody reads, which is the "another failure" case above. O_NONBLOCK lets this open return
    // without waiting for a writer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    PcSpeakerFacts facts = FindPcSpeakerFacts(fifo.string());
    EXPECT_EQ(facts.LookupError, 0);
    EXPECT_EQ(facts.OpenError, 0);
    EXPECT_GE(facts.Fd, 0);
    EXPECT_EQ(ChoosePcSpeakerRoute(facts).How, PcSpeakerRoute::Way::EventDevice);
    // The descriptor found is still open after the route is chosen, so the test closes it before
    // facts is assigned anew and the number is lost.
    close(facts.Fd);
    close(reader);

    const std::filesystem::path file = Directory / "song.txt";
    std::ofstream(file) << "TONE 440 10\n";
    facts = FindPcSpeakerFacts(file.string());
    EXPECT_LT(facts.Fd, 0) << "a file is never written over";
    EXPECT_EQ(ChoosePcSpeakerRoute(facts).Problem, "\"" + file.string() + "\" is not a device");
    // "TONE 440 10" and its newline are 12 bytes, so an unchanged size shows that the lookup
    // neither emptied the file nor added to it.
    EXPECT_EQ(std::filesystem::file_size(file), 12u);

    std::string problem;
    // Even with no device an output comes back, so Finish can be called on it directly; the reason
    // is left in problem.
    OpenSoundOutput(("pcspkr:" + (Directory / "none").string()).c_str(), problem)->Finish();
    EXPECT_EQ(problem, "sound: no PC speaker device \"" + (Directory / "none").string() +
                           "\": No such file or directory; no sound");
}

// As an ordinary user, whatever runs the tests.
void OpenAsNobody(const std::string& setting) {
    // The group goes first, because a process that has given up root may no longer change its
    // group ids freely. Exit code 2 tells a failed switch from the 0 that the test expects.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) std::exit(2);
    std::string problem;
    OpenSoundOutput(setting.c_str(), problem)->Finish();
    std::fprintf(stderr, "[%s]", problem.c_str());
    std::exit(0);
}

TEST_F(PcSpeakerFiles, ADeviceThisUserMayNotWriteSaysWhoseItIs) {
    // Root passes over the mode bits, so a refusal can only be seen after becoming another user,
    // and only root can do that.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
    const std::filesystem::path fifo = Directory / "spkr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    chmod(fifo.c_str(), 0);
    // EXPECT_EXIT runs the call in a child process, so this one stays root for TearDown. The
    // message is matched in the child's stderr, and the escaped brackets mark its two ends, so
    // nothing may be added before or after it.
    EXPECT_EXIT(OpenAsNobody("pcspkr:" + fifo.string()), testing::ExitedWithCode(0),
                "\\[sound: the PC speaker \".*/spkr\" \\(owner root, group root, mode p---------\\) may not be "
                "written by this user, and this is not a virtual console, whose tone would serve; let a udev "
                "rule give this one device to the user at the seat or to a group of its own \\(not the "
                "\"input\" group, which can read every keyboard\\); no sound\\]");
    close(reader);
}

}  // namespace
