"""Runs a program in a tmux server of its own and reads its screen back as cells with colours.

The end-to-end tests use it to drive the real binaries as a user's terminal would: keys go in
through send-keys, the screen comes out of capture-pane with its attributes, and the exit code and
the terminal's modes before and after the program are kept by the shell that ran it.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.environ.get("MELODIUM_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("MELODIUM_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))

WIDTH, HEIGHT = 80, 25

# Puts itself in a process group of its own, makes it the terminal's foreground group and becomes
# the program, with the signal dispositions Python changed set back.
JOB_CONTROL_WRAPPER = (
    "import os, signal, sys\n"
    "os.setpgid(0, 0)\n"
    "signal.signal(signal.SIGTTOU, signal.SIG_IGN)\n"
    "os.tcsetpgrp(0, os.getpgrp())\n"
    "for number in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):\n"
    "    signal.signal(number, signal.SIG_DFL)\n"
    "os.execvp(sys.argv[1], sys.argv[1:])\n")

# What a sanitized binary (the asan preset) prints when it finds a fault.
SANITIZER_REPORT = re.compile(r"(Address|Leak|Thread|Memory|UndefinedBehavior)Sanitizer|runtime error:")

# ANSI numbers red 1 and blue 4, the PC the other way round; the same swap goes both ways.
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def binary(name):
    return os.path.join(BUILD, name)


def require_binary(test, name):
    path = binary(name)
    if not os.access(path, os.X_OK):
        test.skipTest(f"{path} is not built")
    return path


def write_run_script(directory, workdir, argv, env, after=""):
    """The shell script a terminal runs: it keeps the terminal's modes before and after argv (in
    directory's stty.before and stty.after), its pid, stderr and exit code, starts argv once the file
    go appears, runs the shell lines of after once it has ended and then sleeps, so the screen stays."""
    # Copies that find no room beside a song stay in the test's own state directory.
    variables = {"MELODIUM_SOUND": "none", "XDG_STATE_HOME": os.path.join(directory, "state")}
    variables.update(env or {})
    exports = "".join(f"export {k}={shlex.quote(v)}\n" for k, v in variables.items())
    d = shlex.quote(directory)
    script = os.path.join(directory, "run.sh")
    with open(script, "w") as f:
        f.write(
            "#!/bin/sh\n"
            f"cd {shlex.quote(workdir)}\n"
            f"{exports}"
            f"stty -a > {d}/stty.before\n"
            f"while [ ! -e {d}/go ]; do sleep 0.01; done\n"
            f"sh -c 'echo $$ > \"$0/pid\"; exec \"$@\"' {d} {' '.join(shlex.quote(a) for a in argv)}"
            f" 2> {d}/stderr\n"
            "code=$?\n"
            f"{after}"
            f"stty -a > {d}/stty.after\n"
            f"echo $code > {d}/exit.part && mv {d}/exit.part {d}/exit\n"
            "exec sleep 100000\n")
    os.chmod(script, 0o755)
    return script


def wait_until(condition, timeout, what):
    """Waits for condition() to hold, polling; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "blink", "reverse", "underline")

    def __init__(self, char=" ", fg=None, bg=None, bold=False, blink=False, reverse=False, underline=False):
        self.char, self.fg, self.bg = char, fg, bg
        self.bold, self.blink, self.reverse, self.underline = bold, blink, reverse, underline

    def pc_foreground(self):
        """The PC colour 0..15 the cell's foreground stands for: bright by 16 colours or by bold."""
        if self.fg is None:
            return None
        base = PC_OF_ANSI[self.fg & 7]
        return base + 8 if self.fg >= 8 or self.bold else base

    def pc_background(self):
        return None if self.bg is None else PC_OF_ANSI[self.bg & 7]

    def __repr__(self):
        return f"Cell({self.char!r} fg={self.fg} bg={self.bg} bold={self.bold} blink={self.blink})"


class Screen:
    def __init__(self, rows, cursor):
        self.rows = rows  # rows[r][c], from 0
        self.cursor = cursor  # (column, row), from 1

    def cell(self, column, row):
        return self.rows[row - 1][column - 1]

    def row_text(self, row):
        return "".join(c.char for c in self.rows[row - 1]).rstrip()

    def contains(self, text):
        return any(text in self.row_text(r) for r in range(1, len(self.rows) + 1))

    def dump(self):
        lines = [f"{r:2}|{self.row_text(r)}" for r in range(1, len(self.rows) + 1)]
        return "\n".join(lines) + f"\ncursor at column {self.cursor[0]}, row {self.cursor[1]}"


def parse_capture(text, width=WIDTH, height=HEIGHT):
    """Cells of `capture-pane -e -p -N` output. The attributes carry over from line to line."""
    state = Cell()
    rows = []
    for line in text.split("\n")[:height]:
        row = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b" and i + 1 < len(line) and line[i + 1] == "[":
                end = i + 2
                while end < len(line) and not ("@" <= line[end] <= "~"):
                    end += 1
                if end < len(line) and line[end] == "m":
                    apply_sgr(state, line[i + 2:end])
                i = end + 1
                continue
            if line[i] == "\x1b":
                i += 2  # a charset selection or the like
                continue
            row.append(Cell(line[i], state.fg, state.bg, state.bold, state.blink, state.reverse, state.underline))
            i += 1
        row = row[:width] + [Cell() for _ in range(width - len(row))]
        rows.append(row)
    while len(rows) < height:
        rows.append([Cell() for _ in range(width)])
    return rows


def apply_sgr(state, parameters):
    values = [int(p) if p.isdigit() else 0 for p in parameters.replace(":", ";").split(";")] if parameters else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            state.fg = state.bg = None
            state.bold = state.blink = state.reverse = state.underline = False
        elif v == 1:
            state.bold = True
        elif v == 4:
            state.underline = True
        elif v == 5:
            state.blink = True
        elif v == 7:
            state.reverse = True
        elif v == 22:
            state.bold = False
        elif v == 24:
            state.underline = False
        elif v == 25:
            state.blink = False
        elif v == 27:
            state.reverse = False
        elif 30 <= v <= 37:
            state.fg = v - 30
        elif 40 <= v <= 47:
            state.bg = v - 40
        elif 90 <= v <= 97:
            state.fg = v - 90 + 8
        elif 100 <= v <= 107:
            state.bg = v - 100 + 8
        elif v == 39:
            state.fg = None
        elif v == 49:
            state.bg = None
        elif v in (38, 48) and i + 1 < len(values):
            if values[i + 1] == 5 and i + 2 < len(values):
                if v == 38:
                    state.fg = values[i + 2]
                else:
                    state.bg = values[i + 2]
                i += 2
            elif values[i + 1] == 2:
                i += 4
        i += 1


class TmuxTerminal:
    """One program in a private tmux server: `-L` socket, no configuration file, 80x25, no status."""

    def __init__(self, term="tmux-256color", width=WIDTH, height=HEIGHT):
        self.term, self.width, self.height = term, width, height
        self.dir = tempfile.mkdtemp(prefix="melodium-e2e-")
        self.socket = "melodium-" + os.path.basename(self.dir)
        self.workdir = os.path.join(self.dir, "run")
        os.mkdir(self.workdir)
        self.env = dict(os.environ)
        self.env.pop("TMUX", None)
        self.env["LANG"] = "C.UTF-8"
        self.env.pop("LC_ALL", None)
        self.started = False

    # --- running -------------------------------------------------------------------------------

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, *args], env=self.env, capture_output=True,
                                text=True, timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def start(self, argv, env=None, job_control=False):
        """Starts argv in the temp directory's run/ folder. The shell around it records the
        terminal's modes before and after, and the exit code; then it sleeps so the screen stays.
        The program's stderr is kept (see stderr()) and shown on the terminal once it has ended,
        where it would have appeared. job_control: the program runs in a foreground process group
        of its own, as a job-control shell starts it, so that SIGTSTP really stops it."""
        if job_control:
            argv = [sys.executable, "-c", JOB_CONTROL_WRAPPER, *argv]
        d = shlex.quote(self.dir)
        script = write_run_script(self.dir, self.workdir, argv, env, f"cat {d}/stderr >&2\n")
        self.tmux("-f", "/dev/null", "start-server", ";",
                  "set", "-g", "status", "off", ";",
                  "set", "-g", "default-terminal", self.term, ";",
                  "new-session", "-d", "-x", str(self.width), "-y", str(self.height), "-s", "main", script)
        self.started = True
        # Everything the program writes is kept, for what shows only for a moment.
        self.tmux("pipe-pane", "-o", "-t", "main", f"cat >> {d}/output")
        self._wait_file("stty.before", 10)
        open(os.path.join(self.dir, "go"), "w").close()

    def _wait_file(self, name, timeout):
        path = os.path.join(self.dir, name)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError(f"{name} did not appear within {timeout} s\n{self.capture().dump()}")
            time.sleep(0.02)
        return path

    def pid(self):
        path = self._wait_file("pid", 10)
        with open(path) as f:
            return int(f.read().strip() or "0")

    def send_signal(self, number):
        os.kill(self.pid(), number)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # --- input ---------------------------------------------------------------------------------

    def send_keys(self, *keys):
        """Keys by tmux's names: "Enter", "C-c", "F1", "Up", or single characters."""
        self.tmux("send-keys", "-t", "main", *keys)

    def type(self, text):
        # tmux reads an argument that ends in ";" as the end of its command and drops the ";".
        if text.endswith(";"):
            if len(text) > 1:
                self.tmux("send-keys", "-t", "main", "-l", text[:-1])
            self.send_bytes(b";")
            return
        self.tmux("send-keys", "-t", "main", "-l", text)

    def send_bytes(self, data):
        """Raw bytes as the terminal would send them: escape sequences, mouse reports."""
        self.tmux("send-keys", "-t", "main", "-H", *(f"{b:02x}" for b in data))

    # --- output --------------------------------------------------------------------------------

    def capture(self):
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "main")
        x, y = self.tmux("display", "-p", "-t", "main", "#{cursor_x} #{cursor_y}").split()
        return Screen(parse_capture(text, self.width, self.height), (int(x) + 1, int(y) + 1))

    def pane_flag(self, name):
        """A pane format value of tmux, such as alternate_on or mouse_any_flag."""
        return self.tmux("display", "-p", "-t", "main", "#{" + name + "}").strip()

    def wait_for(self, condition, timeout=10, what="the screen to match"):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout} s waiting for {what}\n{screen.dump()}")
            time.sleep(0.05)

    def wait_for_text(self, text, timeout=10):
        return self.wait_for(lambda s: s.contains(text), timeout, repr(text))

    def output(self):
        path = os.path.join(self.dir, "output")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def exited(self):
        return os.path.exists(os.path.join(self.dir, "exit"))

    def wait_exit(self, timeout=10):
        """The program's exit code, as the shell gives it: 128 + n after a signal n. Fails when a
        sanitizer reported a fault on stderr."""
        path = self._wait_file("exit", timeout)
        with open(path) as f:
            code = int(f.read().strip())
        report = self.stderr()
        if SANITIZER_REPORT.search(report):
            raise AssertionError(f"a sanitizer reported a fault:\n{report}")
        return code

    def stderr(self):
        """What the program wrote on stderr, as text."""
        path = os.path.join(self.dir, "stderr")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stty(self, when):
        """The terminal's modes as `stty -a` printed them "before" or "after" the program."""
        with open(os.path.join(self.dir, "stty." + when)) as f:
            return f.read()

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class TerminalTestCase(unittest.TestCase):
    """Opens a terminal per test and closes it afterwards."""

    def open_terminal(self, term="tmux-256color", width=WIDTH, height=HEIGHT):
        terminal = TmuxTerminal(term, width, height)
        self.addCleanup(terminal.close)
        return terminal

    def assert_terminal_restored(self, terminal):
        # The size may have changed meanwhile; every mode must be as it was.
        size = re.compile(r"rows \d+; columns \d+;")
        before, after = (size.sub("", terminal.stty(when)) for when in ("before", "after"))
        self.assertEqual(before, after, "stty -a differs after the program")
        self.assertEqual(terminal.pane_flag("alternate_on"), "0")
        self.assertEqual(terminal.pane_flag("mouse_any_flag"), "0", "mouse reports left on")
        self.assertEqual(terminal.pane_flag("mouse_sgr_flag"), "0", "SGR mouse reports left on")
        self.assertEqual(terminal.pane_flag("keypad_cursor_flag"), "0", "cursor keys left in keypad mode")
        self.assertEqual(terminal.pane_flag("cursor_flag"), "1", "cursor left hidden")


def main():
    unittest.main(verbosity=2)

