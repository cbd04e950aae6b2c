"""mld render's FLAC, Ogg Vorbis and MP3 files read back by another program, sox's soxi (its
Debian build reads no Opus; the unit tests read every format back through libsndfile)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import main, require_binary  # noqa: E402

# 0.21 s: lengths that fill no codec's frames evenly.
SONG = b"TONE 440 10\r\nWAIT 3\r\nTONE 1000 7\r\nTONE 300 1\r\n"
SONG_SECONDS = 0.21


def soxi(option, path):
    run = subprocess.run(["soxi", option, path], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        raise AssertionError(f"soxi {option} {path}: {run.stderr}")
    return int(run.stdout.strip())


def mp3_delay_and_padding(data):
    """The encoder's delay and padding, in samples, from the LAME tag in the first frame: the 12-bit
    pair 21 bytes after the tag's "LAME" version string."""
    tag = data.find(b"LAME", 0, 2048)
    if tag < 0 or (data.find(b"Xing", 0, tag) < 0 and data.find(b"Info", 0, tag) < 0):
        raise AssertionError("no LAME tag in the first frame")
    pair = data[tag + 21:tag + 24]
    return (pair[0] << 4) | (pair[1] >> 4), ((pair[1] & 0x0F) << 8) | pair[2]


class RenderFormatsReadBack(unittest.TestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        if shutil.which("soxi") is None:
            self.skipTest("soxi is not installed")
        self.directory = tempfile.TemporaryDirectory()
        self.song = os.path.join(self.directory.name, "SONG.MLD")
        with open(self.song, "wb") as f:
            f.write(SONG)

    def tearDown(self):
        self.directory.cleanup()

    def render(self, name, rate):
        out = os.path.join(self.directory.name, name)
        run = subprocess.run([self.mld, "render", "--rate", str(rate), self.song, out], capture_output=True,
                             text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        return out

    def test_soxi_reads_the_songs_length(self):
        for name, rate, lossless in (("song.flac", 44100, True), ("song.ogg", 22050, False),
                                     ("song.mp3", 48000, False), ("song.mp3", 16000, False)):
            with self.subTest(name=name, rate=rate):
                out = self.render(name, rate)
                self.assertEqual(soxi("-r", out), rate)
                self.assertEqual(soxi("-c", out), 1)
                samples = soxi("-s", out)
                if name.endswith(".mp3"):
                    # soxi counts whole frames: the encoder's delay and padding are in them.
                    with open(out, "rb") as f:
                        delay, padding = mp3_delay_and_padding(f.read())
                    samples -= delay + padding
                expected = round(SONG_SECONDS * rate)
                if lossless:
                    self.assertEqual(samples, expected)
                else:
                    self.assertLessEqual(abs(samples - expected), rate // 100, f"{samples} samples")


if __name__ == "__main__":
    main()
