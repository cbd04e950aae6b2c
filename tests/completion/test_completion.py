"""The bash completion scripts, run as bash-completion runs them: each case sets COMP_WORDS,
COMP_CWORD, COMP_LINE and COMP_POINT as bash would for the line, calls the script's function and
reads COMPREPLY."""

import os
import re
import shlex
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("MELODIUM_BUILD", "build")
SOURCE = os.environ.get("MELODIUM_SOURCE", ".")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def bash_words(line):
    """The line's words as bash splits them for completion: at blanks, and around "=" (one of
    COMP_WORDBREAKS), so "--to=mi" is "--to", "=", "mi"."""
    words = []
    for blank_separated in line.split(" "):
        words += [part for part in re.split(r"(=)", blank_separated) if part] or [""]
    if line.endswith("="):
        words.append("")
    return words


def complete(line, directory):
    """COMPREPLY for the line, its last word being completed."""
    program, rest = line.split(" ", 1)
    # The program as built: the script runs the mld the line names.
    command = os.path.abspath(os.path.join(BUILD, program))
    line = command + " " + rest
    words = bash_words(line)
    script = "\n".join([
        f"source {BASH_COMPLETION}",
        f"source {shlex.quote(os.path.join(SOURCE, 'completion', program))}",
        f"COMP_WORDS=({' '.join(shlex.quote(word) for word in words)})",
        f"COMP_CWORD={len(words) - 1}",
        f"COMP_LINE={shlex.quote(line)}",
        f"COMP_POINT={len(line)}",
        f"_{program} {shlex.quote(program)} {shlex.quote(words[-1])} {shlex.quote(words[-2])}",
        'printf "%s\\n" "${COMPREPLY[@]}"',
    ])
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=directory, capture_output=True,
                         text=True, timeout=30)
    if run.returncode != 0:
        raise AssertionError(f"bash failed for {line!r}: {run.stderr}")
    return sorted(reply for reply in run.stdout.split("\n") if reply)


class CompletionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(BASH_COMPLETION):
            raise unittest.SkipTest("bash-completion is not installed")
        cls.scratch = tempfile.TemporaryDirectory()
        os.mkdir(os.path.join(cls.scratch.name, "tunes"))
        for name in ("SONG.MLD", "song.wav", "tunes.txt"):
            open(os.path.join(cls.scratch.name, name), "w").close()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def check(self, line, expected):
        with self.subTest(line=line):
            self.assertEqual(complete(line, self.scratch.name), sorted(expected))

    def test_mld_commands_options_and_values(self):
        cases = [
            ("mld ex", ["export"]),
            ("mld ", ["render", "import", "export", "check", "play", "sound", "listen"]),
            ("mld --", ["--help", "--version"]),
            ("mld export --to ", ["midi", "ansi", "rtttl", "grub", "beep", "ton", "play"]),
            ("mld export --to=r", ["rtttl"]),
            ("mld render --format=", ["wav", "flac", "ogg", "opus", "mp3"]),
            ("mld play --", ["--loop", "--quiet", "--from", "--for", "--until-key", "--while-exists", "--help"]),
            ("mld play --from ", ["song", "midi", "ansi", "rtttl", "grub", "beep", "ton", "play"]),
            ("mld render --format ", ["wav", "flac", "ogg", "opus", "mp3"]),
            ("mld render --rate ", []),
            ("mld sound ", []),
            ("mld sound --", ["--test", "--help"]),
            ("mld sing ", []),
        ]
        for line, expected in cases:
            self.check(line, expected)

    def test_files_where_a_command_takes_files(self):
        cases = [
            ("mld play ", ["SONG.MLD", "song.wav", "tunes.txt", "tunes"]),
            ("mld render SONG.MLD so", ["song.wav"]),
            ("mld play -- --", []),
            ("mld import --split t", ["tunes"]),
            ("mld export --to midi S", ["SONG.MLD"]),
            ("mld listen t", ["tunes", "tunes.txt"]),  # the socket's path
        ]
        for line, expected in cases:
            self.check(line, expected)

    def test_melodium_and_klavir(self):
        cases = [
            ("melodium --", ["--help", "--version"]),
            ("melodium ", []),
            ("klavir --", ["--hold", "--record", "--help", "--version"]),
            ("klavir --record S", ["SONG.MLD"]),
            ("klavir -r t", ["tunes", "tunes.txt"]),
        ]
        for line, expected in cases:
            self.check(line, expected)

    def test_the_scripts_offer_the_options_the_programs_take(self):
        # melodium's and klavir's options are written in their scripts: they must be those --help lists.
        for program in ("melodium", "klavir"):
            with self.subTest(program=program):
                help_text = subprocess.run([os.path.join(BUILD, program), "--help"], capture_output=True,
                                           text=True, timeout=10, check=True).stdout
                self.assertEqual(complete(program + " --", self.scratch.name),
                                 sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))))


if __name__ == "__main__":
    unittest.main(verbosity=2)
