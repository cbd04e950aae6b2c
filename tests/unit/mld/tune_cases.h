// Tables of tune inputs with the songs they import as or the refusals they get, and the notes of
// songs sent through an export and back, compared within 5 ms.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mld/commands/song_export.h"
#include "mld/commands/song_play.h"
#include "mld/formats/note_lengths.h"
#include "tests/unit/mld/mld_run.h"
#include "tests/unit/temp_directory.h"

struct TuneCase {
    std::string Input;
    std::vector<std::string> Song;  // the lines after the name's comment
};

// Each input on standard input, imported with options before the "-", is that song with nothing
// said on stderr.
inline void ExpectSongs(std::vector<std::string> options, std::span<const TuneCase> cases) {
    options.insert(options.begin(), "import");
    options.push_back("-");
    for (const TuneCase& c : cases) {
        const MldRun run = RunMldCommand(options, c.Input);
        EXPECT_EQ(run.Code, 0) << c.Input << "\n" << run.Err;
        EXPECT_EQ(run.Err, "") << c.Input;
        std::vector<std::string> song = {";standard input"};
        song.insert(song.end(), c.Song.begin(), c.Song.end());
        EXPECT_EQ(run.Out, CrLfLines(song)) << c.Input;
    }
}

// Each input (first) is refused, its message (second) after "mld: ", and nothing is written.
inline void ExpectRefusals(const std::string& format, std::span<const std::pair<std::string, std::string>> cases) {
    for (const auto& [input, message] : cases) {
        const MldRun run = RunMldCommand({"import", "--from", format, "-"}, input);
        EXPECT_EQ(run.Code, 1) << input;
        EXPECT_EQ(run.Err, "mld: " + message + "\n") << input;
        EXPECT_EQ(run.Out, "") << input;
    }
}

// The song written as name in directory, exported to the format on standard output.
inline MldRun ExportedSong(const TempDirectory& directory, const std::string& name, const std::string& song,
                           const std::string& format) {
    directory.Write(name, song);
    return RunMldCommand({"export", "--to", format, directory.File(name).string()});
}

// The song text mld play plays of the input on standard input, recognised as it recognises it.
inline std::string PlayedText(const std::string& input) {
    std::istringstream standardInput(input);
    const MldResult<std::vector<PlayableSong>> list = ReadPlayList({"-"}, std::nullopt, standardInput);
    EXPECT_EQ(list.Output.size(), 1u) << input;
    return list.Output.empty() ? "" : list.Output[0].Text;
}

struct PlayedNote {
    double Start, End;  // hundredths
    double Hz;          // the equal-tempered note the export writes
};

inline std::vector<PlayedNote> NotesOf(const std::string& songPath) {
    const MldResult<Tune> played = PlayedTune(songPath);
    EXPECT_FALSE(played.Failed) << songPath;
    std::vector<PlayedNote> notes;
    double at = 0;
    for (const TuneEvent& event : played.Output.Events) {
        if (event.Hz != 0) notes.push_back({at, at + event.Hundredths, event.Hz});
        at += event.Hundredths;
    }
    return notes;
}

// Each note starts and ends within 5 ms of the other's, at the same pitch.
inline void ExpectSameNotes(const std::vector<PlayedNote>& expected, const std::vector<PlayedNote>& got,
                            const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].Start, expected[i].Start, 0.5) << what << " note " << i;
        EXPECT_NEAR(got[i].End, expected[i].End, 0.5) << what << " note " << i;
        EXPECT_EQ(got[i].Hz, expected[i].Hz) << what << " note " << i;
    }
}

// Every song of examples/ exported to the format and imported again (the format recognised) plays
// the same notes within 5 ms.
inline void ExpectExampleSongsComeBack(const std::string& format) {
    TempDirectory directory;
    const std::string out = directory.File("out").string();
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MELODIUM_SOURCE_DIR) / "examples")) {
        const std::string song = entry.path().string();
        const MldRun exported = RunMldCommand({"export", "--to", format, "--force", song, out});
        ASSERT_EQ(exported.Code, 0) << song << exported.Err;
        const MldRun back = RunMldCommand({"import", out});
        ASSERT_EQ(back.Code, 0) << song << back.Err;
        directory.Write("BACK.MLD", back.Out);
        // The export writes each frequency as its nearest equal-tempered note.
        std::vector<PlayedNote> expected = NotesOf(song), got = NotesOf(directory.File("BACK.MLD").string());
        for (std::vector<PlayedNote>* notes : {&expected, &got})
            for (PlayedNote& note : *notes) note.Hz = KeyOfHz(note.Hz);
        ExpectSameNotes(expected, got, format + " of " + song);
    }
}
