"""mld's tunes in and out as a shell runs it: MIDI files made and read back by an independent
library (mido), a MIDI export refused to a terminal, and files mld writes kept whole when a write
fails."""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

import mido

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402


def song_notes(song):
    """(start, end, hz) in seconds of the TONE lines of a plain song of TONE and WAIT lines."""
    notes, at = [], 0.0
    for line in song.decode("ascii").split("\r\n"):
        words = line.split()
        if len(words) == 3 and words[0] == "TONE":
            notes.append((at, at + int(words[2]) / 100, int(words[1])))
            at += int(words[2]) / 100
        elif len(words) == 2 and words[0] == "WAIT":
            at += int(words[1]) / 100
    return notes


def midi_notes(path, channel=None, track=None):
    """(start, end, key) in seconds of every note of the file, as mido times them."""
    midi = mido.MidiFile(path)
    source = midi if track is None else mido.MidiFile(type=1, ticks_per_beat=midi.ticks_per_beat,
                                                      tracks=[midi.tracks[0], midi.tracks[track]])
    notes, sounding, at = [], {}, 0.0
    for message in source:
        at += message.time
        if message.type not in ("note_on", "note_off") or (channel is not None and message.channel != channel):
            continue
        if message.type == "note_on" and message.velocity > 0:
            sounding[message.note] = at
        elif message.note in sounding:
            notes.append((sounding.pop(message.note), at, message.note))
    return sorted(notes)


def hz_of_key(key):
    return 440 * 2 ** ((key - 69) / 12)


class MldFormatsTest(TerminalTestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        self.dir = tempfile.mkdtemp(prefix="mld-formats-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def run_mld(self, *args, stdin=b"", limit=None):
        limited = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))) if limit else None
        return subprocess.run([self.mld, *args], input=stdin, capture_output=True, timeout=60, cwd=self.dir,
                              preexec_fn=limited)

    def path(self, name):
        return os.path.join(self.dir, name)

    def make_midi(self):
        """Format 1: a tempo track that goes from 120 to 200 a minute after two bars; a melody with
        a rest whose note-offs are note-ons of velocity 0 (mido writes them in running status);
        a chord track of more notes than the melody."""
        midi = mido.MidiFile(type=1, ticks_per_beat=480)
        tempo = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=500000, time=0),
                                mido.MetaMessage("set_tempo", tempo=300000, time=8 * 480)])
        melody = mido.MidiTrack([mido.MetaMessage("track_name", name="Melody", time=0)])
        for key, rest in [(60, 0), (62, 0), (64, 240), (65, 0), (67, 0), (69, 720), (71, 0), (72, 0), (74, 0),
                          (76, 0)]:
            melody.append(mido.Message("note_on", note=key, velocity=90, time=rest))
            melody.append(mido.Message("note_on", note=key, velocity=0, time=480))
        chords = mido.MidiTrack([mido.MetaMessage("track_name", name="Chords", time=0)])
        for bar in range(6):
            for key in (48, 52, 55):
                chords.append(mido.Message("note_on", channel=1, note=key + bar, velocity=70, time=0))
            for i, key in enumerate((55, 52, 48)):
                chords.append(mido.Message("note_off", channel=1, note=key + bar, time=960 if i == 0 else 0))
        midi.tracks.extend([tempo, melody, chords])
        midi.save(self.path("tune.mid"))
        return self.path("tune.mid")

    def assert_same_times(self, got, expected, what):
        self.assertEqual(len(got), len(expected), what)
        for (start, end, _), (want_start, want_end, _) in zip(got, expected):
            self.assertAlmostEqual(start, want_start, delta=0.005, msg=what)
            self.assertAlmostEqual(end, want_end, delta=0.005, msg=what)

    def test_midi_made_by_mido_imports_by_its_tempo_map(self):
        path = self.make_midi()
        result = self.run_mld("import", path)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(b";Melody\r\n"))
        expected = midi_notes(path, channel=0)
        got = song_notes(result.stdout)
        self.assert_same_times(got, expected, "the melody")
        self.assertEqual([hz for _, _, hz in got], [round(hz_of_key(key)) for _, _, key in expected])
        # The chord track: its highest notes, each chord's top.
        result = self.run_mld("import", "--track", "3", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([hz for _, _, hz in song_notes(result.stdout)], [round(hz_of_key(55 + bar)) for bar in range(6)])
        # A cut file: its offset and what was wrong.
        with open(path, "rb") as f:
            whole = f.read()
        with open(self.path("cut.mid"), "wb") as f:
            f.write(whole[:60])
        result = self.run_mld("import", "cut.mid")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, rb"^mld: cut\.mid: byte \d+: the file is cut[^\n]*\n$")

    def test_exports_read_back_by_mido(self):
        path = self.make_midi()
        with open(self.path("MELODY.MLD"), "wb") as f:
            f.write(self.run_mld("import", path).stdout)
        result = self.run_mld("export", "--to", "midi", "MELODY.MLD", "back.mid")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        back = midi_notes(self.path("back.mid"))
        self.assert_same_times(back, midi_notes(path, channel=0), "the melody back")
        self.assertEqual(mido.MidiFile(self.path("back.mid")).type, 0)
        # A ring tone's song: every note where the song has it, the first comment the track's name.
        tune = b"Bells:d=8,o=5,b=112:e,e,4e,p,e,e,4e,p,e,g,c.,16d,2e\n"
        song = self.run_mld("import", "-", stdin=tune).stdout
        with open(self.path("BELLS.MLD"), "wb") as f:
            f.write(song)
        self.assertEqual(self.run_mld("export", "--to", "midi", "BELLS.MLD", "bells.mid").returncode, 0)
        back = midi_notes(self.path("bells.mid"))
        self.assert_same_times(back, song_notes(song), "the ring tone")
        self.assertEqual([round(hz_of_key(key)) for _, _, key in back], [hz for _, _, hz in song_notes(song)])
        names = [m.name for m in mido.MidiFile(self.path("bells.mid")).tracks[0] if m.type == "track_name"]
        self.assertEqual(names, ["Bells"])

    def test_midi_export_refused_to_a_terminal(self):
        with open(self.path("SONG.MLD"), "wb") as f:
            f.write(b"TONE 440 10\r\n")
        terminal = self.open_terminal()
        shutil.copy(self.path("SONG.MLD"), terminal.workdir)
        terminal.start([self.mld, "export", "--to", "midi", "SONG.MLD"])
        self.assertEqual(terminal.wait_exit(), 2)
        self.assertTrue(terminal.stderr().startswith("mld: a midi file is not for a terminal; name an OUT file\n"))
        self.assertNotIn(b"MThd", terminal.output())

    def test_a_failed_write_leaves_out_whole(self):
        long_song = b"TONE 440 100\r\n" * 5
        with open(self.path("LONG.MLD"), "wb") as f:
            f.write(long_song)
        with open(self.path("SHORT.MLD"), "wb") as f:
            f.write(b"TONE 440 10\r\n")
        os.mkdir(self.path("sounds"))
        self.assertEqual(self.run_mld("render", "--rate", "8000", "SHORT.MLD", "sounds/old.wav").returncode, 0)
        with open(self.path("sounds/old.wav"), "rb") as f:
            old = f.read()
        os.symlink("sounds/old.wav", self.path("link.wav"))
        os.link(self.path("sounds/old.wav"), self.path("second.wav"))
        shutil.copy(self.path("sounds/old.wav"), self.path("plain.wav"))
        # The long song's WAV is 80 kB; the file-size limit stops it at 4 kB.
        for out in ("plain.wav", "link.wav", "second.wav"):
            with self.subTest(out=out):
                result = self.run_mld("render", "--rate", "8000", "LONG.MLD", out, limit=4096)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"mld: {out}: File too large; ".encode(), result.stderr)
                with open(self.path(out), "rb") as f:
                    self.assertEqual(f.read(), old)
        self.assertTrue(os.path.islink(self.path("link.wav")))
        self.assertTrue(os.path.samefile(self.path("second.wav"), self.path("sounds/old.wav")))
        # What was written in place kept the old content whole in a backup beside it; no temporary is left.
        for backup in ("sounds/old.wav.BAK", "second.wav.BAK"):
            with open(self.path(backup), "rb") as f:
                self.assertEqual(f.read(), old)
        left = os.listdir(self.dir) + os.listdir(self.path("sounds"))
        self.assertEqual([name for name in left if ".~" in name], [])


if __name__ == "__main__":
    main()
