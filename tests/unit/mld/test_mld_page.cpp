/*
 * Drives the two things that can end a page, a key on standard input and the disappearance of a
 * file, with real pipes, files and directories. Both classes follow one order: Begin first, then a
 * poll on the descriptor they offer, whose result goes back in through Answered or Gone. The
 * helpers here stand in for the caller's wait loop. Time is passed in as a number, so the timed
 * case needs no sleeping.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mld/commands/page_file.h"
#include "mld/commands/page_key.h"
#include "tests/unit/temp_directory.h"

namespace {

// What a wait would find on the descriptor now.
short ReadyNow(pollfd watched) {
    // The pollfd is a copy, so the caller's is untouched; a timeout of 0 makes poll return at
    // once.
    watched.revents = 0;
    poll(&watched, 1, 0);
    return watched.revents;
}

// Returns as soon as the descriptor is ready, or 0 when the time runs out.
short ReadyWithin(int fd, int milliseconds) {
    pollfd watched{fd, POLLIN, 0};
    poll(&watched, 1, milliseconds);
    return watched.revents;
}

// Counts unread bytes without taking them. A failed ioctl leaves -1, which cannot pass for an
// empty pipe.
int BytesWaiting(int fd) {
    int waiting = -1;
    ioctl(fd, FIONREAD, &waiting);
    return waiting;
}

// Owns both ends and must not be copied, since both copies would close the same descriptors. A
// Write of -1 means the test has closed that end itself.
struct Pipe {
    int Read = -1, Write = -1;
    Pipe() {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe");
        Read = ends[0];
        Write = ends[1];
    }
    ~Pipe() {
        close(Read);
        if (Write >= 0) close(Write);
    }
    // ASSERT_EQ needs a function returning void, and on failure it leaves Send, not the test that
    // called it.
    void Send(const std::string& bytes) const { ASSERT_EQ(write(Write, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

TEST(MldPage, AKeyOnAPipeIsTakenWholeAndWhatCameBeforeThePageIsNoAnswer) {
    Pipe input;
    input.Send("\r\n");  // a line's end the board left unread
    std::vector<std::string> said;
    PageKey key(input.Read, [&said](const std::string& message) { said.push_back(message); });
    key.Begin();
    // Begin has drained the early line end; left there, it would count as an answer straight away.
    EXPECT_EQ(BytesWaiting(input.Read), 0);
    ASSERT_TRUE(key.Watching());
    EXPECT_FALSE(key.Answered(ReadyNow(key.Watch())));
    // An arrow key sends three bytes for one press. Bytes left unread would reach whoever reads
    // the input next.
    input.Send("\x1b[A");
    EXPECT_TRUE(key.Answered(ReadyNow(key.Watch())));
    EXPECT_EQ(BytesWaiting(input.Read), 0);
    // An end of file answers nothing, and is watched no more: a wait would wake for it at once, forever.
    close(input.Write);
    input.Write = -1;
    // With the writer gone and the pipe empty, poll reports a hang-up at once, so Answered must
    // tell readiness from a key.
    EXPECT_FALSE(key.Answered(ReadyNow(key.Watch())));
    EXPECT_FALSE(key.Watching());
    EXPECT_TRUE(said.empty());
}

TEST(MldPage, AFileOnStandardInputHoldsNoKeys) {
    TempDirectory directory;
    directory.Write("keys.txt", "abc");
    const int input = open(directory.File("keys.txt").c_str(), O_RDONLY);
    PageKey key(input, {});
    key.Begin();
    // A regular file polls as readable at all times, so watching it would end or spin the wait.
    EXPECT_FALSE(key.Watching());
    // Left where it was, for whoever reads the file next.
    EXPECT_EQ(lseek(input, 0, SEEK_CUR), 0);
    close(input);
}

TEST(MldPage, WithoutInotifyTheFileIsLookedAtTenTimesASecond) {
    TempDirectory directory;
    directory.Write("syspage.1", "");
    const std::string path = directory.File("syspage.1").string();
    // The second argument turns inotify off, which leaves no descriptor to wait on.
    PageFile file(path, false);
    file.Begin(1000000);
    EXPECT_EQ(file.Descriptor(), -1);
    // Times are in microseconds: 1000000 plus a tenth of a second.
    EXPECT_EQ(file.NextLook(), 1100000);
    EXPECT_FALSE(file.Gone(0, 1100000));
    EXPECT_EQ(file.NextLook(), 1200000);
    std::filesystem::remove(path);
    // One microsecond before the next look is due, so the removal is not seen yet.
    EXPECT_FALSE(file.Gone(0, 1199999));
    EXPECT_TRUE(file.Gone(0, 1200000));
}

TEST(MldPage, TheFilesDirectoryIsWatchedForItsRemoval) {
    struct Case {
        const char* What;
        std::function<void(const TempDirectory&)> Change;
        bool Gone;
    };
    // In the last case the file still exists inside the renamed directory, but its path no longer
    // leads to it, which counts as gone.
    const Case cases[] = {
        {"another file removed", [](const TempDirectory& d) { std::filesystem::remove(d.File("nodes/other")); },
         false},
        {"another file made", [](const TempDirectory& d) { d.Write("nodes/new", ""); }, false},
        {"removed", [](const TempDirectory& d) { std::filesystem::remove(d.File("nodes/syspage.1")); }, true},
        {"renamed", [](const TempDirectory& d) { std::filesystem::rename(d.File("nodes/syspage.1"), d.File("nodes/x")); },
         true},
        {"its directory renamed", [](const TempDirectory& d) { std::filesystem::rename(d.File("nodes"), d.File("gone")); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempDirectory directory;
        std::filesystem::create_directory(directory.File("nodes"));
        directory.Write("nodes/syspage.1", "");
        directory.Write("nodes/other", "");
        PageFile file(directory.File("nodes/syspage.1").string());
        file.Begin(0);
        // poll ignores a negative descriptor, so without this stop the quiet check below would
        // pass with nothing watched.
        ASSERT_GE(file.Descriptor(), 0);
        EXPECT_EQ(ReadyNow({file.Descriptor(), POLLIN, 0}), 0);
        c.Change(directory);
        // A removal wakes the wait (the events come with the change itself); other changes may
        // wake it too, and find the file there.
        const short ready = c.Gone ? ReadyWithin(file.Descriptor(), 10000) : ReadyNow({file.Descriptor(), POLLIN, 0});
        EXPECT_EQ(file.Gone(ready, 0), c.Gone);
    }
}

TEST(MldPage, AFileMissingAtTheStartIsGoneAtOnce) {
    TempDirectory directory;
    PageFile file(directory.File("syspage.1").string());
    file.Begin(0);
    // No event can come for a file that was never there, so Gone has to find out with nothing
    // ready.
    EXPECT_TRUE(file.Gone(0, 0));
    EXPECT_FALSE(PathExists(directory.File("syspage.1").string()));
    EXPECT_TRUE(PathExists(directory.Path.string()));
}

}  // namespace
