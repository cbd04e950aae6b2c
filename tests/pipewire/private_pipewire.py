"""A sound server of the tests' own: PipeWire with a null sink, no sound card needed.

In a temporary directory: a D-Bus session bus, PipeWire with a null sink driven by its own timer
on CLOCK_MONOTONIC (a device with a clock), WirePlumber (which links ALSA clients to that sink) and
an ALSA configuration whose "default" device is PipeWire's. Nothing outside the directory is
touched, and close() ends every process it started.

Run as a program it wraps a command: `private_pipewire.py COMMAND...` runs COMMAND in the server's
environment (ALSA_CONFIG_PATH, XDG_RUNTIME_DIR ...), with MELODIUM_PIPEWIRE_SINK naming the sink;
when the server cannot start, COMMAND runs with MELODIUM_PIPEWIRE_UNAVAILABLE set to the reason,
so that its tests skip and say why.
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SINK = "melodium-null"
RATE = 48000
TOOLS = ("dbus-daemon", "pipewire", "wireplumber", "wpctl", "pw-dump")
PACKAGES = "pipewire wireplumber pipewire-alsa dbus"


class Unavailable(Exception):
    """The server could not be had here; the message says why."""


class PrivatePipeWire:
    def __init__(self, quantum=None):
        self.quantum = quantum
        self.root = None
        self.procs = []
        self.env = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing:
            raise Unavailable(f"{', '.join(missing)} not installed (apt-get install {PACKAGES})")
        if not os.path.exists("/usr/share/alsa/alsa.conf.d/50-pipewire.conf"):
            raise Unavailable(f"PipeWire's ALSA plugin is not installed (apt-get install {PACKAGES})")
        self.root = tempfile.mkdtemp(prefix="melodium-pipewire-")
        try:
            self._configure()
            self._launch()
        except BaseException:
            self.close()
            raise

    def _configure(self):
        run = os.path.join(self.root, "run")
        os.makedirs(run, mode=0o700)
        conf_d = os.path.join(self.root, "config", "pipewire", "pipewire.conf.d")
        os.makedirs(conf_d)
        force = f"context.properties = {{ default.clock.force-quantum = {self.quantum} }}\n" if self.quantum else ""
        with open(os.path.join(conf_d, "null-sink.conf"), "w") as f:
            f.write(force + f"""context.objects = [
  {{ factory = adapter
    args = {{ factory.name = support.null-audio-sink  node.name = "{SINK}"
             node.description = "tests' null sink"  media.class = "Audio/Sink"
             audio.position = [ FL FR ]  audio.rate = {RATE}  object.linger = true
             priority.driver = 2000  priority.session = 2000 }} }}
]
""")
        alsa_conf = os.path.join(self.root, "asound.conf")
        with open(alsa_conf, "w") as f:
            f.write("</usr/share/alsa/alsa.conf>\n"
                    'pcm.!default { type pipewire playback_node "-1" capture_node "-1" }\n'
                    "ctl.!default { type pipewire }\n")
        env = dict(os.environ)
        for name in ("PIPEWIRE_REMOTE", "PULSE_SERVER", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"):
            env.pop(name, None)
        env.update(XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(run, "bus"),
                   ALSA_CONFIG_PATH=alsa_conf, PIPEWIRE_LOG_SYSTEMD="false", MELODIUM_PIPEWIRE_SINK=SINK)
        env.pop("MELODIUM_PIPEWIRE_UNAVAILABLE", None)
        self.env = env

    def _launch(self):
        run = self.env["XDG_RUNTIME_DIR"]
        self._start_daemon(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]], "dbus")
        self._wait(lambda: os.path.exists(os.path.join(run, "bus")), 10, "the D-Bus session bus")
        self.daemon = self._start_daemon(["pipewire"], "pipewire")
        self._wait(lambda: os.path.exists(os.path.join(run, "pipewire-0")), 10, "PipeWire's socket")
        self._start_daemon(["wireplumber"], "wireplumber")

        def sink_is_default():
            result = subprocess.run(["wpctl", "inspect", "@DEFAULT_AUDIO_SINK@"], env=self.env,
                                    capture_output=True, text=True, timeout=10)
            return SINK in result.stdout
        self._wait(sink_is_default, 20, "WirePlumber choosing the null sink")

    def _start_daemon(self, argv, name):
        log = open(os.path.join(self.root, name + ".log"), "w")
        proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.procs.append(proc)
        return proc

    def _wait(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while not condition():
            dead = [p.args[0] for p in self.procs if p.poll() is not None]
            if dead:
                raise Unavailable(f"{dead[0]} ended at start-up; see {self.log_tail(dead[0])}")
            if time.monotonic() > deadline:
                raise Unavailable(f"timed out after {seconds} s waiting for {what}")
            time.sleep(0.05)

    def log_tail(self, name):
        path = os.path.join(self.root, os.path.basename(name).split("-")[0] + ".log")
        try:
            with open(path) as f:
                return f.read()[-400:].strip() or "an empty log"
        except OSError:
            return "no log"

    def objects(self):
        result = subprocess.run(["pw-dump"], env=self.env, capture_output=True, text=True, timeout=20)
        return json.loads(result.stdout or "[]")

    def streams_of(self, pid):
        """The state of every node the process pid made ("running", "idle", "suspended" ...)."""
        objects = self.objects()

        def props(item):
            return (item.get("info") or {}).get("props") or {}
        clients = {item["id"] for item in objects if item.get("type", "").endswith(":Client")
                   and str(props(item).get("application.process.id")) == str(pid)}
        return [(item.get("info") or {}).get("state") for item in objects
                if item.get("type", "").endswith(":Node") and props(item).get("client.id") in clients]

    def daemon_pid(self):
        return self.daemon.pid

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
        for proc in reversed(self.procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.procs = []
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None


class MonitorCapture:
    """The null sink's monitor, recorded by the capture tool (tests/pipewire/monitor_capture.c):
    the CLOCK_MONOTONIC time, in microseconds, of every onset (the first sample above the
    threshold after 30 ms of silence) and offset, as the sample leaves the graph."""

    def __init__(self, server, tool, latency="128/48000"):
        self.events = queue.Queue()
        self.started = threading.Event()
        self.proc = subprocess.Popen([tool, SINK, latency], env=server.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        if not self.started.wait(20):
            self.close()
            raise Unavailable("the capture on the null sink's monitor never streamed")

    def _read(self):
        for line in self.proc.stdout:
            words = line.split()
            if words and words[0] == "START":
                self.started.set()
            elif len(words) == 2 and words[0] in ("ONSET", "OFFSET"):
                self.events.put((words[0], int(words[1])))

    def next_event(self, timeout):
        """("ONSET" or "OFFSET", microseconds), or None after timeout seconds."""
        try:
            return self.events.get(timeout=timeout)
        except queue.Empty:
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def main(argv):
    if not argv:
        print("usage: private_pipewire.py COMMAND [ARGUMENT...]", file=sys.stderr)
        return 2
    try:
        with PrivatePipeWire() as server:
            return subprocess.run(argv, env=server.env).returncode
    except Unavailable as reason:
        env = dict(os.environ, MELODIUM_PIPEWIRE_UNAVAILABLE=str(reason))
        return subprocess.run(argv, env=env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
