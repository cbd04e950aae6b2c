// Files written safely below the emulated PC: the order of the calls that make a file whole, the
// locks that keep a writer's temporary from another's sweep, and what copies take from a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/safe_files/crash_copy.h"
#include "platform/safe_files/safe_write.h"
#include "tests/unit/file_call_log.h"
#include "tests/unit/temp_directory.h"

namespace {

constexpr uid_t Nobody = 65534;

class SafeWrite : public ::testing::Test {
protected:
    std::string PathOf(std::string_view name) const { return directory.File(name).string(); }
    // The names in the directory, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A new file with bytes, put into place as replace says: 0, or the errno.
    int WriteNew(std::string_view name, std::string_view bytes, bool replace) {
        NewFile file;
        if (const int error = OpenNewFile(PathOf(name), file); error != 0) return error;
        if (const int error = WriteAll(file.Descriptor, bytes.data(), bytes.size()); error != 0) return error;
        return FinishNewFile(file, replace);
    }
    // body in a child process as nobody; true when it returned true.
    static bool AsNobody(const std::function<bool()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            const bool done = setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0 && body();
            _exit(done ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    TempDirectory directory;
};

bool WriteCopyText(int fd) { return WriteAll(fd, "copy", 4) == 0; }

// Every way a file gets its name: its last write, then its sync, then the rename or link.
TEST_F(SafeWrite, EveryFileIsSyncedBeforeItTakesItsName) {
    directory.Write("OLD", "old");
    struct Case {
        const char* What;
        const char* Placed;  // the call that names it
        std::function<void()> Write;
    };
    const Case cases[] = {
        {"a replacement", "rename", [&] { EXPECT_EQ(WriteNew("OLD", "new", true), 0); }},
        {"a new file", "link", [&] { EXPECT_EQ(WriteNew("NEW", "new", false), 0); }},
        {"a copy", "link",
         [&] {
             const int from = open(PathOf("OLD").c_str(), O_RDONLY);
             struct stat model {};
             fstat(from, &model);
             EXPECT_EQ(CopyToNewFile(from, model, PathOf("COPY")), 0);
             close(from);
         }},
        {"a crash copy", "link",
         [&] {
             CrashCopyPlace place;
             PrepareCrashCopyPlace(place, "", PathOf("CRASH.~CRASH_"), {PathOf("CRASH")});
             EXPECT_NE(WriteCrashCopy(&place, 1, CopyProperties{}, WriteCopyText), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FileCallLog log;
        c.Write();
        // The temporary is the file written: the one that is then named.
        std::string temporary;
        for (const std::string& call : log.Calls)
            if (call.rfind(std::string(c.Placed) + " ", 0) == 0) temporary = call.substr(call.find(' ') + 1, call.rfind(' ') - call.find(' ') - 1);
        ASSERT_FALSE(temporary.empty()) << testing::PrintToString(log.Calls);
        const auto writes = log.IndexesOf("write", temporary);
        const auto syncs = log.IndexesOf("fsync", temporary);
        const auto placed = log.IndexesOf(c.Placed, temporary);
        ASSERT_FALSE(writes.empty());
        ASSERT_EQ(syncs.size(), 1u) << testing::PrintToString(log.Calls);
        EXPECT_LT(writes.back(), syncs[0]) << testing::PrintToString(log.Calls);
        EXPECT_LT(syncs[0], placed[0]) << testing::PrintToString(log.Calls);
    }
}

// Another writer's sweep at each moment of a write: while the temporary is made, and when it is
// named. It finds the temporary locked every time.
TEST_F(SafeWrite, ASweepAtAnyMomentOfAWriteLeavesItsTemporary) {
    for (const bool replace : {true, false}) {
        for (const char* moment : {"flock", "close", "rename", "link"}) {
            SCOPED_TRACE(std::string(moment) + (replace ? ", replacing" : ", new"));
            std::filesystem::remove(directory.File("OUT"));
            FileCallLog log;
            log.At(moment, 1, "OUT.~*", 0, [&] { RemoveStaleTemporaries(PathOf("OUT")); });
            EXPECT_EQ(WriteNew("OUT", "whole", replace), 0);
            EXPECT_EQ(directory.Read("OUT"), "whole");
            EXPECT_EQ(Names(), std::vector<std::string>{"OUT"});
        }
    }
}

TEST_F(SafeWrite, TheSweepTakesOnlyTemporariesThatNoWriterHolds) {
    directory.Write("SONG.MLD", "song");
    directory.Write("SONG.MLD.~stale1", "killed");     // a killed writer's
    directory.Write("SONG.MLD.~longer1", "not one");    // no temporary's name
    directory.Write("OTHER.MLD.~stale2", "another file's");
    std::filesystem::create_directory(directory.File("SONG.MLD.~dir123"));
    NewFile writing;
    ASSERT_EQ(OpenNewFile(PathOf("SONG.MLD"), writing), 0);
    NewFile recording;
    ASSERT_EQ(OpenNewFile(PathOf("SONG.MLD"), recording, ".~rec~"), 0);
    const std::string writingName = FileCallLog::NameOf(writing.TemporaryPath.c_str());
    const std::string recordingName = FileCallLog::NameOf(recording.TemporaryPath.c_str());
    // A recording's temporary that a kill left: no sweep takes it; the recorder finds it.
    directory.Write("SONG.MLD.~rec~killed", "a song");
    EXPECT_EQ(AbandonedTemporaries(directory.Path.string(), ".~rec~"),
              std::vector<std::string>{PathOf("SONG.MLD.~rec~killed")});
    RemoveStaleTemporaries(PathOf("SONG.MLD"));
    std::vector<std::string> left{"OTHER.MLD.~stale2", "SONG.MLD", "SONG.MLD.~dir123", "SONG.MLD.~longer1",
                                  "SONG.MLD.~rec~killed", writingName, recordingName};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(), left);
    AbandonNewFile(writing);
    AbandonNewFile(recording);
}

// A song of mode 0600 that one other user may read through its ACL: `ls` shows 0640, but its
// group may not read it. The copy takes the ACL, not just the bits.
TEST_F(SafeWrite, ACopyTakesTheFilesAcl) {
    directory.Write("SONG.MLD", "song");
    const std::string song = PathOf("SONG.MLD");
    chmod(song.c_str(), 0600);
    if (std::system(("setfacl -m u:nobody:r,g::--- " + song + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no ACLs here";
    char acl[256];
    const ssize_t size = getxattr(song.c_str(), "system.posix_acl_access", acl, sizeof acl);
    ASSERT_GT(size, 0);
    const int from = open(song.c_str(), O_RDONLY);
    struct stat model {};
    fstat(from, &model);
    ASSERT_EQ(CopyToNewFile(from, model, PathOf("SONG.BAK")), 0);
    close(from);
    char copied[256];
    const ssize_t copiedSize = getxattr(PathOf("SONG.BAK").c_str(), "system.posix_acl_access", copied, sizeof copied);
    EXPECT_EQ(std::string(copied, static_cast<std::size_t>(std::max<ssize_t>(copiedSize, 0))),
              std::string(acl, static_cast<std::size_t>(size)));
    struct stat copy {};
    stat(PathOf("SONG.BAK").c_str(), &copy);
    EXPECT_EQ(copy.st_mode & 0777, 0640u);
}

// A copy made by a user who is not in the file's group: no group may read it.
TEST_F(SafeWrite, ACopyWhoseGroupCannotBeGivenIsOpenToNoGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "a user of its own needs root";
    ASSERT_EQ(chown(directory.Path.c_str(), Nobody, Nobody), 0);
    EXPECT_TRUE(AsNobody([&] {
        NewFile file;
        if (OpenNewFile(PathOf("COPY"), file) != 0) return false;
        CopyProperties song;
        song.Mode = 0640;
        song.Group = 0;  // root's group, which nobody is not in
        GiveCopyProperties(song, file.Descriptor);
        struct stat copy {};
        fstat(file.Descriptor, &copy);
        AbandonNewFile(file);
        return (copy.st_mode & 0777) == 0600;
    }));
}

}  // namespace
