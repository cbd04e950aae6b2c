/*
 * Puts tune files and songs through their loaders and holds both to one bound, LargestInputBytes:
 * an input of exactly that size is taken, and one byte more is refused with a message naming it.
 * Each test writes its inputs into a TempDirectory of its own before reading them, and a string
 * stream takes the place of standard input, read under the name "-". The song test then runs whole
 * commands, to see the same message reach the error output after "mld: ".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mld/mld_input.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

namespace {

using Messages = std::vector<std::string>;

std::string TooLarge(const std::string& name, const std::string& what) {
    return name + ": more than 8 MiB, too large for " + what;
}

// The stream is empty, so the bytes returned can only have come from the path. A failed read is
// noted without ending the test, and the caller's comparison still runs on Output.
std::string ReadFromFile(const std::string& path) {
    std::istringstream noInput;
    const MldResult<std::string> read = ReadTuneFile(path, noInput);
    EXPECT_FALSE(read.Failed) << path;
    return read.Output;
}

TEST(MldInput, TuneFilesAreReadByteForByteUpToTheBound) {
    TempDirectory directory;
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    // Doubled to 512 bytes, so that 0xFF, which as a signed char equals the usual EOF, also has
    // bytes after it.
    everyByte += everyByte;  // NUL, CR, LF and Ctrl-Z end nothing
    directory.Write("bytes", everyByte);
    EXPECT_EQ(ReadFromFile(directory.File("bytes").string()), everyByte);

    const std::string largest(LargestInputBytes, 'x');
    directory.Write("largest", largest);
    EXPECT_EQ(ReadFromFile(directory.File("largest").string()).size(), LargestInputBytes);
    std::istringstream largestInput(largest);
    EXPECT_EQ(ReadTuneFile("-", largestInput).Output.size(), LargestInputBytes);

    directory.Write("larger", largest + "x");
    const std::string larger = directory.File("larger").string();
    std::istringstream noInput;
    // /dev/zero has no end, so this read returns only if the bound is applied while reading.
    for (const std::string& name : {larger, std::string("/dev/zero")}) {
        const MldResult<std::string> read = ReadTuneFile(name, noInput);
        EXPECT_TRUE(read.Failed);
        EXPECT_EQ(read.Messages, Messages{TooLarge(name, "a tune file")});
        EXPECT_TRUE(read.Output.empty());
    }
    std::istringstream largerInput(largest + "x");
    EXPECT_EQ(ReadTuneFile("-", largerInput).Messages, Messages{TooLarge("-", "a tune file")});
}

TEST(MldInput, TuneFilesThatCannotBeReadSayWhy) {
    TempDirectory directory;
    std::istringstream noInput;
    const std::string missing = directory.File("missing").string();
    EXPECT_EQ(ReadTuneFile(missing, noInput).Messages, Messages{missing + ": no such file"});
    // A directory exists, so its message must differ from that of a missing file.
    const MldResult<std::string> folder = ReadTuneFile(directory.Path.string(), noInput);
    EXPECT_TRUE(folder.Failed);
    EXPECT_EQ(folder.Messages, Messages{directory.Path.string() + ": cannot be read (not a readable file)"});
}

TEST(MldInput, SongsOverTheBoundAreNotRead) {
    TempDirectory directory;
    directory.Write("LARGEST.MLD", "");
    // resize_file needs an existing file, hence the empty write before it. It fills with zero
    // bytes, which OpenSongFile accepts: opening does not judge the contents.
    std::filesystem::resize_file(directory.File("LARGEST.MLD"), LargestInputBytes);
    EXPECT_FALSE(OpenSongFile(directory.File("LARGEST.MLD").string()).Failed);

    directory.Write("LARGER.MLD", "");
    std::filesystem::resize_file(directory.File("LARGER.MLD"), LargestInputBytes + 1);
    const std::string larger = directory.File("LARGER.MLD").string();
    EXPECT_EQ(OpenSongFile(larger).Messages, Messages{TooLarge(larger, "a song")});
    // Both commands must stop at the song, so render may not leave an out.wav behind.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check", larger}, {"render", larger, directory.File("out.wav").string()}}) {
        const MldRun run = RunMldCommand(command);
        EXPECT_EQ(run.Code, ExitFailed) << command[0];
        EXPECT_EQ(run.Err, "mld: " + TooLarge(larger, "a song") + "\n") << command[0];
    }
    EXPECT_FALSE(std::filesystem::exists(directory.File("out.wav")));
    // Devices are not songs: an endless one is not read either.
    EXPECT_EQ(OpenSongFile("/dev/zero").Messages, Messages{"/dev/zero: cannot be read (not a readable file)"});
}

}  // namespace
