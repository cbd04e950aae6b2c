"""The keys the editor acts on, sent by tmux as a user's keyboard would, arrive as the PC's keys."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402

# tmux's key name, and what the BIOS read gives: the character, or 0 and the scan code.
EDITOR_KEYS = [
    ("M-p", "0,25"), ("M-P", "0,25"), ("M-s", "0,31"), ("M-S", "0,31"), ("M-h", "0,35"), ("M-H", "0,35"),
    ("M-j", "0,36"), ("M-J", "0,36"), ("M-r", "0,19"), ("M-R", "0,19"), ("M-x", "0,45"), ("M-X", "0,45"),
    ("C-y", "25"), ("C-q", "17"), ("C-Left", "0,115"), ("C-Right", "0,116"), ("IC", "0,82"), ("DC", "0,83"),
    ("Home", "0,71"), ("End", "0,79"), ("PPage", "0,73"), ("NPage", "0,81"), ("Escape", "27"),
]


class TerminalKeysTest(TerminalTestCase):
    def test_every_key_of_the_editor_arrives_as_its_pc_key(self):
        path = require_binary(self, "key_echo")
        for term in ("tmux-256color", "screen", "xterm-256color"):
            with self.subTest(term=term):
                terminal = self.open_terminal(term)
                terminal.start([path])
                terminal.wait_for(lambda s: s.row_text(1) == "0", what="the count")
                for count, (key, expected) in enumerate(EDITOR_KEYS, start=1):
                    terminal.send_keys(key)
                    screen = terminal.wait_for(lambda s, n=count: s.row_text(1).startswith(f"{n} "), timeout=5,
                                               what=f"{key} to arrive")
                    self.assertEqual(screen.row_text(1), f"{count} {expected}", f"{term}: {key}")
                terminal.type(".")
                self.assertEqual(terminal.wait_exit(), 0)
                self.assert_terminal_restored(terminal)
                terminal.close()

    def test_typed_text_ending_in_a_semicolon_arrives_whole(self):
        terminal = self.open_terminal()
        terminal.start([require_binary(self, "key_echo")])
        terminal.wait_for(lambda s: s.row_text(1) == "0", what="the count")
        terminal.type("a;")
        screen = terminal.wait_for(lambda s: s.row_text(1).startswith("2 "), timeout=5, what="both keys")
        self.assertEqual(screen.row_text(1), "2 59")
        terminal.type(".")
        self.assertEqual(terminal.wait_exit(), 0)


if __name__ == "__main__":
    main()
