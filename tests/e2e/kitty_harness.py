"""Runs a program in kitty, a terminal with the kitty keyboard protocol, on a virtual X display
(Xvfb), with keys pressed and released by xdotool as a keyboard would. The screen comes back
through kitty's remote control as text; the shell around the program keeps its exit code, its
stderr, the terminal's modes before and after it and the keyboard protocol's flags after it.
Needs the Debian packages kitty, xvfb and xdotool: a test skips without them. What any terminal
window on the display needs (the focus, xdotool, the script's exit and stderr) is WindowTerminal's.
"""

import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from tmux_harness import SANITIZER_REPORT, wait_until, write_run_script


# Asks the terminal for the keyboard protocol's flags, as the program left them.
FLAGS_QUERY = (
    "import os, re, select, sys, termios, tty\n"
    "fd = os.open('/dev/tty', os.O_RDWR)\n"
    "saved = termios.tcgetattr(fd)\n"
    "tty.setraw(fd)\n"
    "os.write(fd, b'\\x1b[?u\\x1b[c')\n"
    "got = b''\n"
    "while not re.search(rb'\\x1b\\[\\?[0-9;]*c', got) and select.select([fd], [], [], 5)[0]:\n"
    "    got += os.read(fd, 100)\n"
    "termios.tcsetattr(fd, termios.TCSANOW, saved)\n"
    "m = re.search(rb'\\x1b\\[\\?(\\d+)u', got)\n"
    "print(m.group(1).decode() if m else 'none')\n")


class Display:
    """A virtual X display of its own."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb started no display")
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class WindowTerminal:
    """A terminal window of its own on the display, running write_run_script's script: the program
    starts once the window has the keyboard's focus. A subclass starts the terminal as process."""

    def __init__(self, display, prefix):
        self.display = display
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.workdir = os.path.join(self.dir, "run")
        os.mkdir(self.workdir)
        self.env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "KITTY_WINDOW_ID", "TERM")}
        self.env.update(DISPLAY=display.name, HOME=self.dir, LANG="C.UTF-8")
        self.process = None
        self.window = None

    def go(self, *search):
        """Once the script runs: the window xdotool's search finds gets the focus, the program starts."""
        self._wait_file("stty.before", 30)
        self.window = self.xdotool("search", "--sync", *search).split()[0]
        # No window manager: the keyboard follows the focus, and the pointer over the window.
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("mousemove", "--window", self.window, "100", "100")
        open(os.path.join(self.dir, "go"), "w").close()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def keys(self, *actions):
        """xdotool's own chain, timed by xdotool: "keydown", "z", "sleep", "1.2", "keyup", "z"."""
        self.xdotool(*actions)

    def _wait_file(self, name, timeout):
        path = os.path.join(self.dir, name)
        wait_until(lambda: os.path.exists(path), timeout, name)
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read()

    def pid(self):
        return int(self.read(os.path.basename(self._wait_file("pid", 10))).strip())

    def send_signal(self, number):
        os.kill(self.pid(), number)

    def wait_exit(self, timeout=20):
        """The exit code as the shell gives it; fails when a sanitizer reported a fault."""
        code = int(self.read(os.path.basename(self._wait_file("exit", timeout))).strip())
        if SANITIZER_REPORT.search(self.stderr()):
            raise AssertionError(f"a sanitizer reported a fault:\n{self.stderr()}")
        return code

    def stderr(self):
        path = os.path.join(self.dir, "stderr")
        if not os.path.exists(path):
            return ""
        with open(path, errors="replace") as f:
            return f.read()

    def close(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class KittyTerminal(WindowTerminal):
    """One program in a kitty window of 90x28 cells on the display."""

    def __init__(self, display):
        super().__init__(display, "melodium-kitty-")
        self.socket = os.path.join(self.dir, "kitty.sock")
        self.env.update(LIBGL_ALWAYS_SOFTWARE="1")
        self.log = None

    def start(self, argv, env=None):
        with open(os.path.join(self.dir, "flags.py"), "w") as f:
            f.write(FLAGS_QUERY)
        flags = f"{shlex.quote(sys.executable)} {shlex.quote(self.dir)}/flags.py > {shlex.quote(self.dir)}/flags\n"
        script = write_run_script(self.dir, self.workdir, argv, env, flags)
        self.log = open(os.path.join(self.dir, "kitty.log"), "w")
        name = "melodium-" + os.path.basename(self.dir)
        self.process = subprocess.Popen(
            ["kitty", "--config", "NONE", "-o", "allow_remote_control=yes", "--listen-on", "unix:" + self.socket,
             "-o", "font_size=8", "-o", "initial_window_width=90c", "-o", "initial_window_height=28c",
             "-o", "remember_window_size=no", "--class", name, script],
            env=self.env, stdout=subprocess.DEVNULL, stderr=self.log, start_new_session=True)
        self.go("--class", name)

    def text(self):
        result = subprocess.run(["kitty", "@", "--to", "unix:" + self.socket, "get-text"], env=self.env,
                                capture_output=True, text=True, timeout=20)
        return result.stdout

    def wait_for_text(self, text, timeout=20):
        wait_until(lambda: text in self.text(), timeout, repr(text))

    def size(self):
        result = subprocess.run(["kitty", "@", "--to", "unix:" + self.socket, "ls"], env=self.env,
                                capture_output=True, text=True, timeout=20)
        window = json.loads(result.stdout)[0]["tabs"][0]["windows"][0]
        return window["columns"], window["lines"]

    def keyboard_flags(self):
        """The keyboard protocol's flags after the program: "0" as a shell has them."""
        self._wait_file("exit", 20)
        return self.read("flags").strip()

    def close(self):
        super().close()
        if self.log is not None:
            self.log.close()


class DisplayTestCase(unittest.TestCase):
    """One display for the class; skipped, saying which, without one of tools (the terminal first)."""

    tools = ("Xvfb", "xdotool")

    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in cls.tools if shutil.which(tool) is None]
        if missing:
            packages = " ".join(tool.lower() for tool in cls.tools)
            raise unittest.SkipTest(", ".join(missing) + f" not installed (apt-get install {packages})")
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()


class KittyTestCase(DisplayTestCase):
    """A kitty window per test."""

    tools = ("kitty", "Xvfb", "xdotool")

    def open_kitty(self):
        terminal = KittyTerminal(self.display)
        self.addCleanup(terminal.close)
        return terminal

    def assert_terminal_restored(self, terminal):
        before, after = terminal.read("stty.before"), terminal.read("stty.after")
        self.assertEqual(before, after, "stty -a differs after the program")
        self.assertEqual(terminal.keyboard_flags(), "0", "the keyboard protocol's flags left set")
