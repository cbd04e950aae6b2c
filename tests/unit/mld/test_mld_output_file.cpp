/*
 * Renders and exports short songs onto OUT paths in a temporary directory that are empty, already
 * a WAV, another kind of file, linked, too large to recognise or not there yet, and checks exit
 * code, standard error and the bytes on disk. Three outcomes are told apart: OUT is replaced by a
 * new file, written in place with a backup, or refused with its old content intact. The tests
 * rewrite SONG.MLD between runs when old and new output must differ, so the order of writes and
 * renders matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// Directory must stay declared before Song, whose initializer asks it for a path; the constructor
// body then puts the song there. The tone lasts 10 hundredths of a second.
struct OutFixture {
    TempDirectory Directory;
    std::string Song = Directory.File("SONG.MLD").string();
    OutFixture() { Directory.Write("SONG.MLD", "TONE 440 10\r\n"); }

    // The low rate keeps results small and their size easy to work out: 0.1 s at 8000 samples a
    // second is 800 samples.
    MldRun Render(const std::string& out, bool force = false) {
        if (force) return RunMldCommand({"render", "--rate", "8000", "--force", Song, out});
        return RunMldCommand({"render", "--rate", "8000", Song, out});
    }
};

// Looks at bytes 0 to 3 and 8 to 11 and skips the size between them. An empty string fails the
// first half, so substr, which throws when its start is past the end, is not reached.
bool IsWav(const std::string& bytes) { return bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE"; }

TEST(MldOutputFile, AnOutThatIsNotAWavIsKeptUnlessForced) {
    OutFixture f;
    const std::string out = f.Directory.File("CHAT.DAT").string();
    f.Directory.Write("CHAT.DAT", "TONE 300 10\r\n");
    MldRun run = f.Render(out);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "mld: " + out + ": exists and is not a file of this kind; it is left as it is (--force replaces it)\n");
    EXPECT_EQ(f.Directory.Read("CHAT.DAT"), "TONE 300 10\r\n");
    // The refused run must come first, while CHAT.DAT still holds text; this one turns it into a
    // WAV.
    EXPECT_EQ(f.Render(out, true).Code, 0);
    EXPECT_TRUE(IsWav(f.Directory.Read("CHAT.DAT")));
    // An empty file and a WAV are replaced without a word; nothing is left beside them.
    f.Directory.Write("EMPTY.WAV", "");
    EXPECT_EQ(f.Render(f.Directory.File("EMPTY.WAV").string()).Code, 0);
    // The run before has made EMPTY.WAV a WAV, so this second render covers the replacing of a
    // WAV.
    EXPECT_EQ(f.Render(f.Directory.File("EMPTY.WAV").string()).Err, "");
    EXPECT_TRUE(IsWav(f.Directory.Read("EMPTY.WAV")));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(f.Directory.Path)) ++entries;
    // SONG.MLD, CHAT.DAT and EMPTY.WAV; a temporary file or a backup left behind would make it 4.
    EXPECT_EQ(entries, 3);
}

TEST(MldOutputFile, ReplacedOutKeepsItsModeAndOwner) {
    OutFixture f;
    const std::string out = f.Directory.File("out.wav").string();
    ASSERT_EQ(f.Render(out).Code, 0);
    // Differs from the 0644 a new file gets under the common umask 022, so a mode that was not
    // carried over shows.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    // Giving a file to another user takes root's rights, so the owner is checked just when the
    // tests run as root.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(out.c_str(), 4321, 4321), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(out.c_str(), &before), 0);
    EXPECT_EQ(f.Render(out).Code, 0);
    struct stat after {};
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    // Old and new file exist side by side until the rename, so they cannot share an inode number.
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
    // The mask drops the file type bits of st_mode and keeps the permissions with setuid, setgid
    // and sticky.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 4321u);
    }
}

TEST(MldOutputFile, ASymlinkStaysALinkAndAHardLinkedOutIsWrittenInPlace) {
    OutFixture f;
    fs::create_directory(f.Directory.File("sounds"));
    const std::string target = f.Directory.File("sounds/real.wav").string();
    const std::string link = f.Directory.File("link.wav").string();
    // A relative target is resolved from the link's own directory. It does not exist yet, so the
    // first render has to create it through the link.
    fs::create_symlink("sounds/real.wav", link);
    EXPECT_EQ(f.Render(link).Code, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(IsWav(TempDirectory::ReadPath(target)));

    const std::string second = f.Directory.File("second.wav").string();
    // Both names now share one inode; renaming a new file onto one of them would leave the other
    // with the old sound.
    fs::create_hard_link(target, second);
    const std::string old = TempDirectory::ReadPath(target);
    // Twice the length, so the new WAV cannot be mistaken for the old one: 3244 bytes against
    // 1644.
    f.Directory.Write("SONG.MLD", "TONE 440 20\r\n");
    const MldRun run = f.Render(second);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "mld: " + second + ": has other names or properties a new file cannot keep: written in place, "
                       "its old content kept as " + second + ".BAK\n");
    EXPECT_TRUE(fs::equivalent(target, second));
    EXPECT_EQ(fs::hard_link_count(second), 2u);
    // A 44 byte header, then 0.2 s at 8000 samples a second, 2 bytes a sample.
    EXPECT_EQ(fs::file_size(second), 44u + 1600u * 2);
    EXPECT_EQ(TempDirectory::ReadPath(second + ".BAK"), old);
}

TEST(MldOutputFile, AnInPlaceWriteTakesTheFirstFreeBackupNameUpToBK9) {
    OutFixture f;
    const std::string out = f.Directory.File("out.wav").string();
    ASSERT_EQ(f.Render(out).Code, 0);
    // The second name is what forces the write in place, and so the search for a backup name.
    fs::create_hard_link(out, f.Directory.File("other.wav"));
    f.Directory.Write("out.wav.BAK", "kept");
    // With .BAK and .BK1 to .BK8 taken, .BK9 is the one name left.
    for (int number = 1; number <= 8; ++number) f.Directory.Write("out.wav.BK" + std::to_string(number), "kept");
    const std::string old = f.Directory.Read("out.wav");
    f.Directory.Write("SONG.MLD", "TONE 440 20\r\n");
    MldRun run = f.Render(out);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "mld: " + out + ": has other names or properties a new file cannot keep: written in place, "
                       "its old content kept as " + out + ".BK9\n");
    EXPECT_EQ(f.Directory.Read("out.wav.BK9"), old);
    EXPECT_EQ(f.Directory.Read("out.wav.BAK"), "kept");
    // With every name taken, nothing is written.
    const std::string rendered = f.Directory.Read("out.wav");
    // The run before used up .BK9 and the hard link is still there, so no backup can be made.
    run = f.Render(out);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "mld: " + out + ": cannot be written in place: every backup name up to " + out +
                       ".BK9 is taken\n");
    EXPECT_EQ(f.Directory.Read("out.wav"), rendered);
}

TEST(MldOutputFile, AnOutLargerThanTheInputBoundIsNotTakenForOneOfTheExportsKind) {
    // Ring-tone text in its first 8 MiB, and more after it: what the export's format would read of
    // it is not all of it, so it is not known to be a file of that kind.
    OutFixture f;
    std::string big = "Old:d=4,o=5,b=100:c\n";
    big.resize(8 * 1024 * 1024, '\n');
    for (const std::size_t size : {big.size(), big.size() + 1}) {
        SCOPED_TRACE(size);
        // Written anew in both passes, as the export of the first replaces it. That pass has
        // exactly 8388608 bytes and is accepted; the second has one byte more and is refused.
        f.Directory.Write("OUT.TXT", big + std::string(size - big.size(), '\n'));
        const std::string out = f.Directory.File("OUT.TXT").string();
        const MldRun run = RunMldCommand({"export", "--to", "rtttl", f.Song, out});
        if (size == big.size()) {
            EXPECT_EQ(run.Code, 0) << run.Err;
            continue;
        }
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, "mld: " + out + ": exists and is not a file of this kind; it is left as it is (--force "
                           "replaces it)\n");
        EXPECT_EQ(fs::file_size(out), size);
    }
}

TEST(MldOutputFile, ARenderLongerThanAWavHoldsIsRefusedBeforeWriting) {
    OutFixture f;
    // 36 waits of 320 s at 192000 samples a second: 4.4 GB of samples.
    std::string song;
    // 36 times 320 s is 11520 s, the 3.2 hours of the message; at 192000 samples of 2 bytes that
    // is 4423680000 bytes, above the 4294967296 of 4 GiB.
    for (int i = 0; i < 36; ++i) song += "WAIT 32000\r\n";
    f.Directory.Write("LONG.MLD", song);
    const std::string out = f.Directory.File("long.wav").string();
    const MldRun run = RunMldCommand({"render", "--rate", "192000", f.Directory.File("LONG.MLD").string(), out});
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, "mld: " + out + ": the song plays 3.2 hours, more than a WAV file holds (4 GiB) at 192000 "
                       "samples a second; it is not written\n");
    EXPECT_FALSE(fs::exists(out));
    // One wait fewer fits.
    song.resize(song.size() - 12 * 2);
    f.Directory.Write("LONG.MLD", song);
    EXPECT_EQ(RunMldCommand({"render", "--rate", "8000", f.Directory.File("LONG.MLD").string(), out}).Code, 0);
}

}  // namespace
