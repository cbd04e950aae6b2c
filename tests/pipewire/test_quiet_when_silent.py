"""melodium and klavir through a sound server: while nothing sounds, no stream of theirs runs in
the server's graph (a running stream wakes the program and the server hundreds of times a second
and holds the whole graph at the program's short cycle). The tests' own PipeWire stands in for the
desktop's; the program plays on its ALSA default device, as on a desktop."""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import BUILD, SOURCE, TerminalTestCase, main, require_binary  # noqa: E402
from private_pipewire import MonitorCapture, PrivatePipeWire, Unavailable  # noqa: E402

# What a client of the server needs from its environment.
CLIENT_VARIABLES = ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS", "ALSA_CONFIG_PATH",
                    "PIPEWIRE_LOG_SYSTEMD")
QUIET_SECONDS = 2.0
CAPTURE_TOOL = os.path.join(BUILD, "pipewire_monitor_capture")


class QuietWhenSilentTest(TerminalTestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(CAPTURE_TOOL, os.X_OK):
            raise unittest.SkipTest(f"{CAPTURE_TOOL} is not built (libpipewire-0.3-dev missing)")
        cls.server = PrivatePipeWire()
        try:
            cls.server.start()
            cls.capture = MonitorCapture(cls.server, CAPTURE_TOOL)
        except Unavailable as reason:
            cls.server.close()
            raise unittest.SkipTest(f"no PipeWire of the tests' own: {reason}")

    @classmethod
    def tearDownClass(cls):
        cls.capture.close()
        cls.server.close()

    def start(self, program, ready_text, songs=()):
        terminal = self.open_terminal()
        for song in songs:
            shutil.copy(os.path.join(SOURCE, "examples", song), terminal.workdir)
        env = {name: self.server.env[name] for name in CLIENT_VARIABLES}
        env["MELODIUM_SOUND"] = "alsa"
        terminal.start([require_binary(self, program)], env)
        terminal.wait_for_text(ready_text)
        return terminal, terminal.pid()

    def assert_quiet(self, pid, when):
        """No stream of pid runs at any look over QUIET_SECONDS (each look reads the whole graph)."""
        deadline = time.monotonic() + QUIET_SECONDS
        looks = 0
        while time.monotonic() < deadline or looks < 2:
            states = self.server.streams_of(pid)
            self.assertNotIn("running", states, f"a stream of the program runs {when}")
            looks += 1

    def play_and_hear(self, pid, press):
        """Presses, hears the sound leave the graph, and waits for the program's stream to stop
        (half a second after the sound, as the output is meant to)."""
        while self.capture.next_event(0) is not None:
            pass
        press()
        onset = self.capture.next_event(10)
        self.assertIsNotNone(onset, "no sound came out of the graph")
        self.assertEqual(onset[0], "ONSET")
        deadline = time.monotonic() + 20
        while "running" in self.server.streams_of(pid):
            if time.monotonic() > deadline:
                self.fail("the program's stream still runs 20 s after its sound")
            time.sleep(0.1)

    def test_melodium_at_the_menu_before_and_after_a_song(self):
        terminal, pid = self.start("melodium", "Play default CHAT.DAT file", songs=("CHAT.DAT",))
        self.assert_quiet(pid, "at the menu before any key")
        self.play_and_hear(pid, lambda: terminal.type("D"))
        terminal.wait_for_text("Play default CHAT.DAT file", timeout=20)
        self.assert_quiet(pid, "at the menu after the song")
        terminal.type("Q")
        terminal.wait_exit()

    def test_klavir_before_the_first_key_and_after_a_note(self):
        terminal, pid = self.start("klavir", "Press the space bar to quit")
        self.assert_quiet(pid, "before the first key")
        self.play_and_hear(pid, lambda: terminal.type("a"))
        self.assert_quiet(pid, "after the note")
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)


if __name__ == "__main__":
    main()
