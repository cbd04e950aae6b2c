"""The README's mld examples, run as written in a copy of the sample songs: each command's output
is the one the README shows."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import BUILD, SOURCE, main, require_binary  # noqa: E402


def readme_session(section):
    """The first shell block after the heading: (command, expected output) pairs."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    block = re.search(r"^## " + re.escape(section) + r"\n.*?^```\n(.*?)^```", text, re.S | re.M).group(1)
    session = []
    for line in block.splitlines():
        if line.startswith("$ "):
            session.append((line[2:], []))
        else:
            session[-1][1].append(line)
    return session


class ReadmeExamplesTest(unittest.TestCase):
    def test_the_mld_examples_run_as_written_in_the_songs_directory(self):
        require_binary(self, "mld")
        songs = tempfile.mkdtemp(prefix="readme-")
        self.addCleanup(shutil.rmtree, songs, True)
        shutil.copytree(os.path.join(SOURCE, "examples"), songs, dirs_exist_ok=True)
        env = dict(os.environ, PATH=BUILD + os.pathsep + os.environ["PATH"])
        session = readme_session("mld: songs on the command line")
        self.assertTrue(session[0][0].startswith("cd "), "the examples start in the songs directory")
        for command, expected in session[1:]:
            with self.subTest(command=command):
                result = subprocess.run(["bash", "-c", command], cwd=songs, env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.stdout.splitlines(), expected, result.stderr)
                self.assertEqual(result.stderr, "")
        for made in ("sunrise.wav", "polka.wav", "SCALE.MLD", "FRERE.MLD"):
            self.assertGreater(os.path.getsize(os.path.join(songs, made)), 0, made)


if __name__ == "__main__":
    main()
