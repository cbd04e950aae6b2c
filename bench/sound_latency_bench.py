#!/usr/bin/env python3
"""Key-to-sound latency of klavir and melodium through a desktop sound server, against a bare client.

Runs the measuring tool (bench/latency.py, the bench's copy of the shared one, which also finds
where a tone ends: a private PipeWire with a null sink, the programs on a pseudo-terminal, a bare C
ALSA client as the reference, all interleaved; with --hold, klavir --hold's key release to silence
too, against the bare client streaming with its buffer full) in both graph settings:
the graph at the players' own quantum, and idling at PipeWire's default quantum of 1024. Prints each
run's report and then the table: the median of each subject and the program's share over the bare
client of the same run.

Usage: bench/sound_latency_bench.py [--build DIR] [--presses N] [--tool PATH]
  --tool  latency.py (default: bench/latency.py)
Needs (Debian): pipewire wireplumber pipewire-alsa dbus gcc pkg-config libpipewire-0.3-dev
libasound2-dev. The tool brings its own ALSA configuration; installing pipewire-alsa links
/etc/alsa/conf.d/99-pipewire-default.conf, which makes PipeWire every program's default: remove
that link if the machine should keep its own default.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SETTINGS = [("graph at the players' quantum", []),
            ("graph idling at 1024", ["--capture-latency", "1024/48000"])]
# Each subject of the tool's report, its row and the reference of the same run it is held to.
SUBJECTS = [("klavir key", "klavir note key, output cold", "reference (C, ALSA)"),
            ("melodium D", "melodium D, to the first tone", "reference (C, ALSA)"),
            ("klavir --hold release", "klavir --hold, key release to silence", "reference, hold release")]
NEEDED = ["pipewire", "wireplumber", "dbus-daemon", "gcc", "pkg-config"]


def medians(report):
    found = {}
    for line in report.splitlines():
        m = re.match(r"(.+?)\s+n=\d+\s+median\s+([\d.]+) ms", line)
        if m:
            found[m.group(1).strip()] = float(m.group(2))
    return found


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(repo, "build"))
    ap.add_argument("--presses", type=int, default=100)
    ap.add_argument("--tool", default=os.path.join(repo, "bench", "latency.py"))
    a = ap.parse_args()
    if not os.path.exists(a.tool):
        sys.exit(f"sound_latency_bench: {a.tool}: no such file; give --tool PATH")
    missing = [t for t in NEEDED if not shutil.which(t)]
    if missing:
        sys.exit("sound_latency_bench: " + ", ".join(missing) + " missing; apt-get install pipewire "
                 "wireplumber pipewire-alsa dbus gcc pkg-config libpipewire-0.3-dev libasound2-dev")
    rows = []
    for name, extra in SETTINGS:
        run = subprocess.run([sys.executable, a.tool, "--build", a.build, "--presses", str(a.presses), "--hold"] + extra,
                             capture_output=True, text=True)
        print(f"## {name}\n{run.stdout}{run.stderr}")
        if run.returncode != 0:
            sys.exit(f"sound_latency_bench: latency.py failed ({name})")
        found = medians(run.stdout)
        for subject, label, reference in SUBJECTS:
            if subject in found and reference in found:
                suffix = "" if not extra else ", graph idling at 1024"
                rows.append((label + suffix, found[subject], found[reference]))
    print("| key | program (median) | bare ALSA client | program's own share |")
    print("|---|---|---|---|")
    for label, got, bare in rows:
        print(f"| {label} | {got:.1f} ms | {bare:.1f} ms | {got - bare:+.1f} ms |")


if __name__ == "__main__":
    main()
