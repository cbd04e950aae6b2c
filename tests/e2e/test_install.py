"""make install into a staging directory: a working set of programs, manual pages and songs."""

import os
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
                self.assertRegex(version.stdout, rf"^{program} \d+\.\d+\.\d+\n$")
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

    def test_sample_songs_are_installed(self):
        songs = os.path.join(self.prefix, "share/melodium/songs")
        self.assertEqual(sorted(os.listdir(songs)), sorted(os.listdir(os.path.join(SOURCE, "examples"))))


if __name__ == "__main__":
    main()
