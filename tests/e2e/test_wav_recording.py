"""The WAV recording of the real program: a recording that cannot go on, and one that is killed."""

import os
import signal
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402

BANNER = 'MELODIUM - "CHAT.DAT" Chat file player for VORTEL 2.7b'


def menu_shown(screen):
    return screen.row_text(1) == BANNER and screen.cursor == (24, 11)


class WavRecordingTest(TerminalTestCase):
    def start_song(self, song, wrapper=(), before_playing=lambda wav: None):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        with open(os.path.join(terminal.workdir, "CHAT.DAT"), "wb") as f:
            f.write(song.replace("\n", "\r\n").encode("ascii"))
        wav = os.path.join(terminal.dir, "song.wav")
        terminal.start([*wrapper, path], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for(menu_shown, what="the menu")
        before_playing(wav)
        terminal.type("D")
        return terminal, wav

    def test_a_recording_past_the_file_size_limit_stops_and_says_why(self):
        # 64 blocks of 512 bytes: about a third of a second of sound.
        terminal, wav = self.start_song("TONE 440 100\n", wrapper=("sh", "-c", 'ulimit -f 64; exec "$0" "$@"'))
        terminal.wait_for(lambda s: menu_shown(s) and not s.contains("Playing"), timeout=10, what="the menu again")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)
        # 64 blocks of 512 bytes hold the header and 16362 samples, every one that was written.
        self.assertEqual(terminal.stderr(),
                         f'melodium: sound: the recording to "{wav}" stopped: File too large; it holds the first '
                         '0.341 s\n')
        # What is on the disk is a WAV file with what was recorded up to the limit.
        with wave.open(wav) as sound:
            self.assertEqual(sound.getnframes(), (64 * 512 - 44) // 2)

    def test_a_recording_killed_mid_song_opens_with_what_was_played(self):
        def opens_before_the_first_tone(wav):
            with wave.open(wav) as sound:
                self.assertEqual(sound.getnframes(), 0)

        terminal, wav = self.start_song("TONE 440 50\nWAIT 10\n" * 10, before_playing=opens_before_the_first_tone)
        time.sleep(2.5)
        terminal.send_signal(signal.SIGKILL)
        self.assertEqual(terminal.wait_exit(), 128 + signal.SIGKILL)
        played = tones(wav)
        # 600 ms a note and its wait: by 2.5 s, three whole notes lie a second or more behind.
        self.assertGreaterEqual(len(played), 3, played)
        for tone in played[:3]:
            self.assertAlmostEqual(tone.duration_ms, 500, delta=1.5, msg=played)

    def test_a_recording_never_replaces_a_file_that_is_not_a_wav(self):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        chat = os.path.join(terminal.workdir, "CHAT.DAT")
        with open(chat, "wb") as f:
            f.write(b"TONE 440 10\r\n")
        terminal.start([path], {"MELODIUM_SOUND": "wav:" + chat})
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual(terminal.stderr(),
                         f'melodium: sound: cannot write "{chat}": not a WAV file, left as it was; no sound\n')
        with open(chat, "rb") as f:
            self.assertEqual(f.read(), b"TONE 440 10\r\n")


if __name__ == "__main__":
    main()
