"""mld's writers on a failing disk: mld render, mld export and a wav: recording of mld play, each run
again and again with the n-th call of one system call failing (fail_nth_call, preloaded), at every n
until the command makes no more such calls, over a plain, a symbolically linked and a hard-linked
OUT. After every run: each file that was there before is as it was, byte for byte with its mode,
owner, links and attributes, or stderr names the damage and where the old content is kept; no
temporary is left; a run that failed says so in its exit status and on stderr; a recording is a
valid WAV of what was played up to the failure, or there is none and stderr says so.

FAIL_SWEEP=quick (with every test) fails each call one way; FAIL_SWEEP=full (label
fault-injection) every way: EIO, ENOSPC, EDQUOT, EFBIG and short writes."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from tmux_harness import require_binary  # noqa: E402

LIBRARY = os.environ.get("FAIL_LIBRARY", "")
FULL = os.environ.get("FAIL_SWEEP", "quick") == "full"
CALLS = ("write", "pwrite", "fsync", "rename", "link", "fchown", "fchmod", "ftruncate", "close")
CALLS += ("fdatasync", "renameat", "linkat") if FULL else ()
ERRORS = ("EIO", "ENOSPC", "EDQUOT", "EFBIG", "short") if FULL else None
# Past this many calls of one kind a command is not what these tests expect of it.
MOST_CALLS = 400

OLD_SONG = b"TONE 660 10\r\nWAIT 5\r\nTONE 330 10\r\n"
NEW_SONG = b";new\r\nTONE 440 7\r\nTONE 880 5\r\nWAIT 3\r\nTONE 550 6\r\n"
OLD_TUNE = b"Old:d=4,o=5,b=120:e,g\n"


def errors_for(call):
    if ERRORS:
        return ERRORS
    return ("ENOSPC",) if call in ("write", "pwrite") else ("EIO",)


def snapshot(directory):
    """Every entry under directory: what it is, its bytes or link target, and its properties."""
    state = {}
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            entry = {"mode": info.st_mode, "uid": info.st_uid, "gid": info.st_gid, "links": info.st_nlink}
            if os.path.islink(path):
                entry["target"] = os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    entry["bytes"] = f.read()
                entry["xattrs"] = {key: os.getxattr(path, key) for key in os.listxattr(path)}
            state[os.path.relpath(path, directory)] = entry
    return state


def wav_problem(data):
    """Why data is not a 16-bit mono WAV whose header counts no more than it holds; None when it is."""
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:16] != b"WAVEfmt ":
        return "no WAV header"
    if data[20:24] != b"\x01\x00\x01\x00" or data[34:36] != b"\x10\x00" or data[36:40] != b"data":
        return "not the 16-bit mono PCM header"
    size = int.from_bytes(data[40:44], "little")
    if size % 2 or 44 + size > len(data):
        return f"the header counts {size} bytes of samples, the file holds {len(data) - 44}"
    return None


def samples_of(data):
    size = int.from_bytes(data[40:44], "little")
    body = data[44:44 + size]
    return [int.from_bytes(body[i:i + 2], "little", signed=True) for i in range(0, len(body), 2)]


def from_first_sound(samples):
    start = next((i for i, s in enumerate(samples) if s != 0), len(samples))
    return samples[start:]


class Output:
    """OUT as a plain file, through a symbolic link, or with a second name."""

    KINDS = ("plain", "symlink", "hardlink")

    def __init__(self, directory, kind, name, old):
        self.directory = directory
        self.kind = kind
        real = os.path.join(directory, name)
        if kind == "symlink":
            os.mkdir(os.path.join(directory, "real"))
            real = os.path.join(directory, "real", name)
        with open(real, "wb") as f:
            f.write(old)
        os.chmod(real, 0o640)
        self.real = real
        self.given = real
        if kind == "symlink":
            self.given = os.path.join(directory, "link-" + name)
            os.symlink(os.path.relpath(real, directory), self.given)
        if kind == "hardlink":
            os.link(real, os.path.join(directory, "other-" + name))
        self.old = old


class FailingDiskTest(unittest.TestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        if not LIBRARY or not os.path.exists(LIBRARY):
            self.skipTest("no fault library (FAIL_LIBRARY)")
        self.top = tempfile.mkdtemp(prefix="mld-fault-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.problems = []

    def run_failing(self, args, cwd, call, at, error, env=None):
        """The command with the at-th call of call failing; (exit code, stderr, whether it failed)."""
        log = os.path.join(self.top, "fault.log")
        if os.path.exists(log):
            os.remove(log)
        environment = dict(env or os.environ, LD_PRELOAD=LIBRARY, FAIL_CALL=call, FAIL_AT=str(at),
                           FAIL_ERROR=error, FAIL_LOG=log)
        result = subprocess.run([self.mld, *args], cwd=cwd, env=environment, capture_output=True, timeout=60,
                                stdin=subprocess.DEVNULL)
        return result.returncode, result.stderr.decode(errors="replace"), os.path.exists(log)

    def reference(self, args, name, song=NEW_SONG):
        """What the command writes of song when nothing fails."""
        directory = tempfile.mkdtemp(dir=self.top)
        with open(os.path.join(directory, "SONG.MLD"), "wb") as f:
            f.write(song)
        result = subprocess.run([self.mld, *args, "SONG.MLD", name], cwd=directory, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(directory, name), "rb") as f:
            return f.read()

    def note(self, what, call, at, error, kind, stderr):
        self.problems.append(f"{call} #{at} {error}, {kind} OUT: {what}; stderr: {stderr!r}")

    def sweep(self, check):
        """check(call, at, error, kind) at every n of every call; returns when a run made no fault."""
        for call in CALLS:
            for error in errors_for(call):
                for kind in Output.KINDS:
                    for at in range(1, MOST_CALLS + 1):
                        if not check(call, at, error, kind):
                            break
                    else:
                        self.note("more calls than expected", call, MOST_CALLS, error, kind, "")
        if self.problems:
            self.fail(f"{len(self.problems)} runs went wrong:\n" + "\n".join(self.problems[:20]))

    def start(self, kind, name, old):
        """A directory with the new song and OUT of the kind; the OUT, and what is there."""
        directory = tempfile.mkdtemp(dir=self.top)
        with open(os.path.join(directory, "NEW.MLD"), "wb") as f:
            f.write(NEW_SONG)
        out = Output(directory, kind, name, old)
        return directory, out, snapshot(directory)

    def check_left_behind(self, before, after, named, fault, stderr):
        for path in after:
            if path not in before and path not in named:
                self.note(f"{path} is left behind", *fault, stderr)

    def check_replacement(self, command, name, old, new):
        """For a command that writes OUT whole: OUT is the new content or, when the run failed, as
        it was (or stderr names the backup that holds it)."""
        def check(call, at, error, kind):
            fault = (call, at, error, kind)
            directory, out, before = self.start(kind, name, old)
            code, stderr, struck = self.run_failing([*command, "NEW.MLD", out.given], directory, call, at, error)
            after = snapshot(directory)
            # The names of OUT's content: its own and, hard-linked, the other.
            holders = [p for p in before if p == os.path.relpath(out.real, directory) or p.startswith("other-")]
            named = [os.path.relpath(path, directory) for path in re.findall(r"kept as (\S+)$", stderr, re.M)]
            self.check_left_behind(before, after, named, fault, stderr)
            for path in named:
                if after.get(path, {}).get("bytes") != old:
                    self.note(f"{path} is named but does not hold the old content", *fault, stderr)
            for path, entry in before.items():
                now = after.get(path)
                if path not in holders:
                    if now != entry:
                        self.note(f"{path} changed", *fault, stderr)
                elif now is None or {**now, "bytes": None} != {**entry, "bytes": None}:
                    self.note(f"{path} lost its properties", *fault, stderr)
                elif code == 0 and now["bytes"] != new:
                    self.note(f"exit 0 but {path} is not the new content", *fault, stderr)
                elif code != 0 and now["bytes"] != old and not named:
                    self.note(f"{path} is not as it was, and no backup of it is named", *fault, stderr)
            if code != 0 and (code != 1 or "mld: " not in stderr):
                self.note(f"exit {code} without a word", *fault, stderr)
            shutil.rmtree(directory)
            return struck
        self.sweep(check)

    def test_render_keeps_the_old_wav_or_writes_the_new_one_whole(self):
        new = self.reference(["render", "--rate", "8000"], "new.wav")
        old = self.reference(["render", "--rate", "8000"], "old.wav", OLD_SONG)
        self.check_replacement(["render", "--rate", "8000"], "OUT.wav", old, new)

    def test_export_keeps_the_old_tune_or_writes_the_new_one_whole(self):
        new = self.reference(["export", "--to", "rtttl"], "new.txt")
        self.check_replacement(["export", "--to", "rtttl"], "OUT.txt", OLD_TUNE, new)

    def test_a_recording_is_a_valid_wav_of_what_was_played_or_none(self):
        rendered = from_first_sound(samples_of(self.reference(["render"], "new.wav")))
        old = self.reference(["render"], "old.wav", OLD_SONG)

        def check(call, at, error, kind):
            fault = (call, at, error, kind)
            directory, out, before = self.start(kind, "REC.wav", old)
            env = dict(os.environ, MELODIUM_SOUND="wav:" + out.given)
            code, stderr, struck = self.run_failing(["play", "--quiet", "NEW.MLD"], directory, call, at, error, env)
            after = snapshot(directory)
            real = os.path.relpath(out.real, directory)
            self.check_left_behind(before, after, [], fault, stderr)
            for path, entry in before.items():
                if path != real and not path.startswith("other-") and after.get(path) != entry:
                    self.note(f"{path} changed", *fault, stderr)
            recording = after.get(real, {}).get("bytes")
            said = out.given in stderr
            if recording == old and said:
                pass  # refused at the start and left as it was
            elif recording:
                problem = wav_problem(recording)
                played = [] if problem else from_first_sound(samples_of(recording))
                if problem:
                    self.note(f"the recording is no WAV: {problem}", *fault, stderr)
                elif played[:len(rendered)] != rendered[:len(played)]:
                    self.note("the recording is not what was played", *fault, stderr)
                elif code == 0 and len(played) < len(rendered):
                    self.note("exit 0 but the recording is not the whole song", *fault, stderr)
                elif len(played) < len(rendered) and code != 1:
                    self.note("the recording stopped short without a failure", *fault, stderr)
            elif not said:
                self.note("no recording, and nothing says so", *fault, stderr)
            if code == 0 and stderr:
                self.note("exit 0 after a failure", *fault, stderr)
            if code != 0 and (code != 1 or not stderr.startswith("mld: ")):
                self.note(f"exit {code}", *fault, stderr)
            shutil.rmtree(directory)
            return struck
        self.sweep(check)


if __name__ == "__main__":
    unittest.main()
