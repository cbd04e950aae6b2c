"""melodium in a real xterm on a virtual X display (Xvfb). xterm reads DECPS and plays nothing, so a
song played with MELODIUM_SOUND=terminal:decps must leave the screen as it is without sound: no
shift to another character set, no line deleted. The screen comes back through xterm's own
print-immediate (text with its attributes and colours), bound to a key that xdotool presses; the
bytes xterm was given are in its log. Needs the Debian packages xterm, xvfb and xdotool: the test
skips without them."""

import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kitty_harness import DisplayTestCase, WindowTerminal  # noqa: E402
from tmux_harness import main, require_binary, wait_until, write_run_script  # noqa: E402

TITLE = "Melodium - VORTEL BBS Chat Sound Composer"
PROMPT = "Edit which file (Hit enter for directory) :"
SONG = [";Under xterm", "TONE 440 30", "WAIT 10", "TONE 880 30", "TONE 660 20"]
SONG_UNITS = (30 + 30 + 20) * 32 // 100  # the song's tones in DECPS's 1/32 s, rounded down
DECPS = re.compile(rb"\x1b\[\d+;(\d+);\d+,~")
PRINT_KEY = "ctrl+shift+F12"


class XtermRun(WindowTerminal):
    """melodium in an xterm of 80x25 cells on the display, the songs' directory holding SONG."""

    def __init__(self, display, melodium, sound):
        super().__init__(display, "melodium-xterm-")
        with open(os.path.join(self.workdir, "SONG.MLD"), "wb") as song:
            song.write("".join(line + "\r\n" for line in SONG).encode("ascii"))
        self.log = os.path.join(self.dir, "xterm.log")
        self.shots = os.path.join(self.dir, "screen")
        name = "melodium-" + os.path.basename(self.dir)
        script = write_run_script(self.dir, self.workdir, [melodium], {"MELODIUM_SOUND": sound})
        resources = [
            "*VT100.translations: #override Ctrl Shift <Key>F12: print-immediate()",
            f"*printFileImmediate: {self.shots}",
            "*printModeImmediate: 2",  # the attributes and the colours as SGR
            "*metaSendsEscape: true",  # Alt-P as ESC p
        ]
        argv = ["xterm", "-name", name, "-geometry", "80x25", "-l", "-lf", self.log]
        for resource in resources:
            argv += ["-xrm", resource]
        self.process = subprocess.Popen(argv + ["-e", script], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.go("--classname", name)

    def screen(self):
        """The screen as xterm prints it: 25 lines, each with its SGR."""
        self.xdotool("key", PRINT_KEY)
        printed = []

        def whole():
            for path in glob.glob(self.shots + "*"):
                with open(path, "rb") as f:
                    data = f.read()
                if data.count(b"\r\n") >= 25:
                    os.unlink(path)
                    printed.append(data)
                    return True
            return False
        wait_until(whole, 20, "xterm's print of the screen")
        return printed[0].split(b"\r\n")[:25]

    def wait_for_screen(self, condition, what):
        """The printed screen once condition holds for its rows' text."""
        shown = []

        def holds():
            shown.append(self.screen())
            return condition(text_of(shown[-1]))
        wait_until(holds, 30, what)
        return shown[-1]

    def received(self):
        with open(self.log, "rb") as f:
            return f.read()


def text_of(lines):
    """The rows' characters without their SGR and xterm's mark of a single-width line."""
    return [re.sub(rb"\x1b(\[[0-9;]*m|#5)", b"", line).decode("utf-8") for line in lines]


class XtermScreenTest(DisplayTestCase):
    tools = ("xterm", "Xvfb", "xdotool")

    def played(self, sound):
        """The screen after the editor played SONG with sound, and all that xterm was sent."""
        run = XtermRun(self.display, require_binary(self, "melodium"), sound)
        self.addCleanup(run.close)
        run.wait_for_screen(lambda rows: rows[10].startswith("What'll it be?"), "the menu")
        run.xdotool("type", "e")
        run.wait_for_screen(lambda rows: PROMPT in "".join(rows), "the prompt")
        run.xdotool("type", "song")
        run.xdotool("key", "Return")
        run.wait_for_screen(lambda rows: rows[0].startswith(TITLE), "the editor")
        run.xdotool("key", "alt+p")
        if sound != "none":
            wait_until(lambda: sum(int(units) for units in DECPS.findall(run.received())) >= SONG_UNITS, 30,
                       "the song's tones")
        # A key ends the playing (here at once without sound, where nothing shows when it is over)
        # and is then typed at the end of the first line: the song has stopped once it shows.
        run.xdotool("type", "x")
        screen = run.wait_for_screen(lambda rows: any(row.startswith(SONG[0] + "x ") for row in rows), "the x typed")
        run.xdotool("key", "alt+x")
        run.wait_for_screen(lambda rows: rows[10].startswith("What'll it be?"), "the menu again")
        run.xdotool("type", "q")
        self.assertEqual(run.wait_exit(), 0)
        return screen, run.received()

    def test_a_song_in_decps_leaves_the_screen_as_without_sound(self):
        screen, received = self.played("terminal:decps")
        self.assertTrue(DECPS.search(received), "xterm was sent DECPS")
        rows = text_of(screen)
        self.assertTrue(rows[0].startswith(TITLE), rows)
        # The text window from row 6: the song's lines, unshifted and none deleted.
        self.assertEqual([row[:40].rstrip() for row in rows[5:11]], [SONG[0] + "x"] + SONG[1:] + [""], rows)
        silent, received = self.played("none")
        self.assertFalse(DECPS.search(received))
        self.assertEqual(screen, silent, "the screen with DECPS against the one without sound")


if __name__ == "__main__":
    main()
