"""The Debian package as make deb builds it: unpacked with dpkg -x, its programs answer with the
changelog's version, its manual pages, songs, completion and copyright are where Debian puts them,
its dependencies are computed, and lintian finds no error and no warning the notes do not explain."""

import gzip
import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("MELODIUM_SOURCE", ".")
PROGRAMS = ("melodium", "klavir", "mld")
NOTES = os.path.join(SOURCE, "debian", "README.source")


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        built = subprocess.run(["make", "-C", SOURCE, "--no-print-directory", "deb", f"DEB_DIR={cls.scratch.name}",
                                "JOBS=2"], capture_output=True, text=True, timeout=1200)
        if built.returncode != 0:
            cls.scratch.cleanup()
            raise AssertionError(f"make deb failed:\n{built.stdout[-4000:]}\n{built.stderr[-4000:]}")
        packages = [name for name in os.listdir(cls.scratch.name) if name.endswith(".deb")]
        assert len(packages) == 1, packages
        cls.deb = os.path.join(cls.scratch.name, packages[0])
        cls.root = os.path.join(cls.scratch.name, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True, timeout=60)
        cls.version = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian", "changelog"),
                                      "-S", "Version"], capture_output=True, text=True, check=True).stdout.strip()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def test_programs_carry_the_changelogs_version(self):
        self.assertEqual(os.path.basename(self.deb), f"melodium_{self.version}_"
                         f"{subprocess.run(['dpkg', '--print-architecture'], capture_output=True, text=True).stdout.strip()}.deb")
        self.assertEqual(sorted(os.listdir(self.path("usr/bin"))), sorted(PROGRAMS))
        for program in PROGRAMS:
            with self.subTest(program=program):
                run = subprocess.run([self.path("usr/bin", program), "--version"], capture_output=True, text=True,
                                     timeout=10)
                self.assertEqual((run.returncode, run.stdout), (0, f"{program} {self.version}\n"))

    def test_manual_pages_songs_completion_and_copyright(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                with gzip.open(self.path("usr/share/man/man1", program + ".1.gz"), "rt") as page:
                    self.assertRegex(page.read(), rf'(?m)^\.TH "?{program.upper()}"? 1 ')
                completion = self.path("usr/share/bash-completion/completions", program)
                with open(completion) as installed, open(os.path.join(SOURCE, "completion", program)) as kept:
                    self.assertEqual(installed.read(), kept.read())
        self.assertEqual(sorted(os.listdir(self.path("usr/share/melodium/songs"))),
                         sorted(os.listdir(os.path.join(SOURCE, "examples"))))
        self.assertTrue(os.path.isfile(self.path("usr/share/doc/melodium/copyright")))
        with gzip.open(self.path("usr/share/doc/melodium/changelog.gz"), "rt") as changelog:
            self.assertTrue(changelog.read().startswith(f"melodium ({self.version}) "))

    def test_dependencies_are_the_libraries_the_programs_link(self):
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True, text=True,
                                 check=True).stdout
        for library in ("libsndfile1", "libasound2", "libc6", "libstdc++6"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)} \(>= ", depends)

    def test_lintian_finds_no_error_and_every_warning_is_explained(self):
        run = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb], capture_output=True, text=True,
                             timeout=600)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotRegex(run.stdout, r"(?m)^E: ")
        with open(NOTES) as notes:
            explained = notes.read()
        for tag in sorted(set(re.findall(r"(?m)^W: melodium: (\S+)", run.stdout))):
            with self.subTest(warning=tag):
                self.assertIn(tag, explained, f"lintian warns of {tag}; {NOTES} does not say why it stays")


if __name__ == "__main__":
    unittest.main(verbosity=2)
