"""mld sound: the outputs this machine has, the one MELODIUM_SOUND picks, and the test tone."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402


class MldSoundTest(unittest.TestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        self.dir = tempfile.mkdtemp(prefix="mld-sound-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def sound(self, setting, *args):
        env = dict(os.environ)
        env.pop("MELODIUM_SOUND", None)
        if setting is not None:
            env["MELODIUM_SOUND"] = setting
        return subprocess.run([self.mld, "sound", *args], env=env, capture_output=True, text=True, timeout=60)

    def test_each_output_is_listed_with_why_it_cannot_be_used(self):
        missing = os.path.join(self.dir, "no-such-event-device")
        cases = [
            # (setting, exit code, words on stdout)
            ("alsa:melodium_no_such_pcm", 1, ['ALSA: not usable: cannot play on ALSA device "melodium_no_such_pcm"',
                                              "MELODIUM_SOUND=alsa:melodium_no_such_pcm: ALSA, which cannot be used"]),
            ("pcspkr:" + missing, 1, ["PC speaker: not usable:", "the PC speaker, which cannot be used"]),
            ("wav:" + os.path.join(self.dir, "t.wav"), 0, ['WAV: usable, "', ": the WAV file\n"]),
            ("wav:/dev/null", 1, ['WAV: not usable: cannot write "/dev/null": not a file but a device; left as it is\n',
                                  "MELODIUM_SOUND=wav:/dev/null: the WAV file, which cannot be used"]),
            ("none", 0, ["MELODIUM_SOUND=none: silence\n"]),
        ]
        for setting, code, words in cases:
            with self.subTest(setting=setting):
                result = self.sound(setting)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertTrue(result.stdout.startswith("ALSA: "), result.stdout)
                self.assertIn("\nPC speaker: ", result.stdout)
                self.assertIn("\nWAV: ", result.stdout)
                for word in words:
                    self.assertIn(word, result.stdout)
        result = self.sound("bogus")
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not one of", result.stderr)

    def test_the_test_tone_goes_through_the_chosen_output(self):
        wav = os.path.join(self.dir, "tone.wav")
        result = self.sound("wav:" + wav, "--test")
        self.assertEqual(result.returncode, 0, result.stderr)
        played = tones(wav)
        self.assertEqual(len(played), 1, played)
        self.assertAlmostEqual(played[0].hz, 440, delta=1)
        self.assertAlmostEqual(played[0].duration_ms, 500, delta=1)
        # An output that cannot be had plays nothing and says why.
        result = self.sound("alsa:melodium_no_such_pcm", "--test")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot play on ALSA device", result.stderr)
        self.assertEqual(self.sound(None, "--test", "extra").returncode, 2)


if __name__ == "__main__":
    main()
