"""make install into a staging directory: a working set of programs, manual pages and songs."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import main  # noqa: E402

BUILD = os.environ.get("MELODIUM_BUILD", "build")
SOURCE = os.environ.get("MELODIUM_SOURCE", ".")
PROGRAMS = ("melodium", "klavir", "mld")


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stage = tempfile.TemporaryDirectory()
        env = dict(os.environ, DESTDIR=cls.stage.name)
        subprocess.run(["cmake", "--install", BUILD, "--prefix", "/opt/mld"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        cls.prefix = os.path.join(cls.stage.name, "opt/mld")

    @classmethod
    def tearDownClass(cls):
        cls.stage.cleanup()

    def test_programs_answer_help_and_version(self):
        for program in PROGRAMS:
            path = os.path.join(self.prefix, "bin", program)
            with self.subTest(program=program):
                help_run = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=10)
                self.assertEqual(help_run.returncode, 0)
                self.assertTrue(help_run.stdout.startswith(f"Usage: {program} "), help_run.stdout)
                version = subprocess.run([path, "--version"], capture_output=True, text=True, timeout=10)
                self.assertEqual(version.returncode, 0)
                self.assertEqual(version.stdout, f"{program} {changelog_version()}\n")
                if program == "mld":
                    continue  # mld takes subcommands; the others ignore what they do not know
                ignored = subprocess.run([path, "extra", "--version"], capture_output=True, text=True, timeout=10)
                self.assertEqual(ignored.stdout, version.stdout)

    def test_manual_pages_render_without_warnings(self):
        pages = os.path.join(self.prefix, "share/man/man1")
        for program in PROGRAMS:
            with self.subTest(page=program):
                page = os.path.join(pages, program + ".1")
                run = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                     env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING=""),
                                     timeout=30)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, "")
                self.assertIn("EXIT STATUS", run.stdout)

    def test_manual_pages_carry_the_changelogs_version(self):
        for program in PROGRAMS:
            with self.subTest(page=program), open(os.path.join(self.prefix, "share/man/man1", program + ".1")) as page:
                self.assertRegex(page.read(), rf'(?m)^\.TH .*"melodium {re.escape(changelog_version())}"')

    def test_bash_completion_is_where_bash_completion_looks(self):
        """bash-completion loads a command's file from PREFIX/share/bash-completion/completions."""
        for program in PROGRAMS:
            with self.subTest(program=program):
                installed = os.path.join(self.prefix, "share/bash-completion/completions", program)
                with open(installed) as script:
                    self.assertIn(f"complete -F _{program} {program}", script.read())

    def test_sample_songs_are_installed(self):
        songs = os.path.join(self.prefix, "share/melodium/songs")
        self.assertEqual(sorted(os.listdir(songs)), sorted(os.listdir(os.path.join(SOURCE, "examples"))))

    def test_the_samples_never_replace_a_song_of_the_users(self):
        """With PREFIX=~/.local the samples' directory is make run's songs directory."""
        with tempfile.TemporaryDirectory() as prefix:
            songs = os.path.join(prefix, "share/melodium/songs")
            os.makedirs(songs)
            with open(os.path.join(songs, "CHAT.DAT"), "wb") as f:
                f.write(b"TONE 440 10\r\n")
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(songs, "CHAT.DAT"), "rb") as f:
                self.assertEqual(f.read(), b"TONE 440 10\r\n")
            self.assertEqual(sorted(os.listdir(songs)), sorted(os.listdir(os.path.join(SOURCE, "examples"))))

    def test_help_and_manual_pages_list_the_sound_outputs_mld_takes(self):
        """Each program's --help and manual page name every MELODIUM_SOUND form the programs read, and
        no other."""
        mld = os.path.join(self.prefix, "bin", "mld")
        refused = subprocess.run([mld, "sound"], capture_output=True, text=True, timeout=10,
                                 env=dict(os.environ, MELODIUM_SOUND="bogus"))
        taken = re.search(r"is not one of (.*)\n", refused.stderr)
        self.assertIsNotNone(taken, refused.stderr)
        forms = re.split(r", | or ", taken.group(1))
        self.assertIn("pcspkr:DEVICE", forms)
        for program in PROGRAMS:
            with self.subTest(program=program):
                shown = subprocess.run([os.path.join(self.prefix, "bin", program), "--help"], capture_output=True,
                                       text=True, timeout=10).stdout
                self.assertEqual(sound_forms_in_help(shown), forms, shown)
                page = os.path.join(self.prefix, "share/man/man1", program + ".1")
                with open(page, encoding="utf-8") as source:
                    self.assertEqual(sorted(sound_forms_in_manual(source.read())), sorted(forms))


def changelog_version():
    """The version of debian/changelog's newest entry, the one source of the version."""
    with open(os.path.join(SOURCE, "debian", "changelog")) as changelog:
        return re.match(r"melodium \(([^)]+)\) ", changelog.readline()).group(1)


def sound_forms_in_help(text):
    """melodium's and klavir's "Environment: MELODIUM_SOUND (alsa, ...)", or mld's rows below its
    MELODIUM_SOUND line."""
    listed = re.search(r"Environment: MELODIUM_SOUND \(([^)]*)\)", text)
    if listed:
        return re.split(r",\s+", listed.group(1))
    rows = re.search(r"^MELODIUM_SOUND.*:\n((?: {8}.*\n)+)", text, re.MULTILINE)
    # A form too long for its column has its description on the next line, further in.
    forms = [row.split()[0] for row in rows.group(1).splitlines() if re.match(r" {8}\S", row)] if rows else []
    return [form for form in forms if form != "(unset)"]


def sound_forms_in_manual(page):
    """The bold values in the sentence of the ENVIRONMENT's MELODIUM_SOUND entry that begins with what
    unset gives: ".B none", ".BR alsa ,", ".BI alsa: PCM" (alsa:PCM); not a page as ".BR melodium (1)"."""
    entry = page.split("\n.SH ENVIRONMENT\n", 1)[1].split("\n.B MELODIUM_SOUND\n", 1)[1]
    lines = entry.splitlines()
    start = next(i for i, line in enumerate(lines) if line.lower().startswith("unset"))
    forms = []
    for line in lines[start:]:
        words = line.replace("\\c", "").split()
        if words[0] == ".BI":
            forms.append(words[1] + words[2])
        elif words[0] in (".B", ".BR") and not (len(words) > 2 and words[2].startswith("(")):
            forms.append(words[1])
        if line.endswith("."):
            return forms
    return forms


if __name__ == "__main__":
    main()
