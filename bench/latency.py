#!/usr/bin/env python3
"""Key-to-sound latency of klavir and melodium through a desktop audio stack, without a sound card.

The bench's copy of the shared measuring tool: beside the onsets it finds where each tone ends (the
first silent sample of 30 ms of silence), so that --hold also measures klavir --hold from a key's
release to silence, the program's pty answering as a terminal with the kitty keyboard protocol.

Sets up, in a private temporary directory: a D-Bus session bus, PipeWire with a null sink
("latency-null", driven by PipeWire's own timer on CLOCK_MONOTONIC) and WirePlumber (which links
ALSA clients to the default sink), an ALSA configuration whose "default" PCM is PipeWire
(pipewire-alsa), and a capture client on the sink's monitor built from the C source below.

The capture client stamps every sample with the graph cycle's clock (pw_time.now, the time the
null sink's timer started that cycle, CLOCK_MONOTONIC) plus its index in the cycle / 48 kHz, and
prints the time of every onset (the first sample above the threshold after 30 ms of silence).
That is the moment the sample leaves the graph for the (null) device: what a sound card would
get at that cycle.

A press is: the key byte is written to the program's pty (the master side, which this script
owns) and its CLOCK_MONOTONIC time taken just before the write; latency = onset - that time.

Reference, in the same run and through the same path: a tiny C program (source below) that opens
the same ALSA "default" PCM with the program's settings (S16 mono 48 kHz, 5 ms periods, 20 ms
buffer), and for each line read from its stdin pipe prepares the PCM and writes a 100 ms square
at once (start threshold one period). latency = onset - the time just before the line was
written to its pipe. The ratio program/reference and the difference isolate the program's own share.

Order: the three subjects are interleaved round-robin (reference, klavir, melodium, reference,
...) so drift of the shared machine falls on all alike.

Usage: latency.py [--build DIR] [--presses N] [--gap SECONDS] [--warm] [--hold] [--quantum Q]
                  [--capture-latency N/48000] [--keep]
  --build    the project's build directory (default: ./build)
  --presses  presses per subject (default 20)
  --gap      seconds between presses (default 1.2: the program's output stops after 0.5 s of
             silence, so each press starts the stream cold)
  --warm     also measure klavir with 0.4 s between presses (its stream still running), against a
             reference that keeps its own stream running (silence, buffer kept full) and puts the
             tone after what is queued
  --hold     also measure klavir --hold: a key held 0.4 s (kitty's press and release reports),
             the press to sound and the release to silence, against a reference that streams
             silence with its buffer kept full and switches to a tone and back when told
  --capture-latency  node.latency the capture stream asks for. Default 128/48000: the graph runs
             at 128 frames throughout, the quantum the players' own 5 ms periods give (the program
             alone on the desktop). 1024/48000: the graph idles at PipeWire's default quantum, as
             with another stream playing at default latency, and switches when a player starts.
  --quantum  force the graph's quantum (PipeWire clock.force-quantum), e.g. 1024; default: none,
             the graph follows what the clients ask for
Needs (Debian): pipewire wireplumber pipewire-alsa dbus gcc libpipewire-0.3-dev libasound2-dev.
Run as any user; nothing outside the temporary directory is touched.
"""
import random
import argparse
import fcntl
import os
import pty  # noqa: F401  (documents that a pty is used; openpty from os)
import queue
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

CAPTURE_C = r"""
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <time.h>
struct data { struct pw_main_loop *loop; struct pw_stream *stream; double thresh;
              int64_t minsil, silent, silence_start; int insound; uint64_t frames, cycles; };
static int64_t mono_ns(void) { struct timespec ts; clock_gettime(CLOCK_MONOTONIC, &ts);
                               return ts.tv_sec * 1000000000LL + ts.tv_nsec; }
static void on_process(void *userdata) {
    struct data *d = userdata;
    struct pw_buffer *b = pw_stream_dequeue_buffer(d->stream);
    if (!b) return;
    struct spa_buffer *buf = b->buffer;
    float *s = buf->datas[0].data;
    if (s) {
        uint32_t n = buf->datas[0].chunk->size / sizeof(float);
        struct pw_time t;
        pw_stream_get_time_n(d->stream, &t, sizeof(t));
        int64_t wake = mono_ns();
        if (d->cycles == 0) printf("START %lld %lld %u\n", (long long)t.now, (long long)wake, n);
        for (uint32_t i = 0; i < n; i++) {
            if (fabsf(s[i]) > d->thresh) {
                if (!d->insound)
                    printf("ONSET %lld %lld %lld %u %u %lld\n", (long long)(t.now + (int64_t)(i * 1e9 / 48000.0)),
                           (long long)t.now, (long long)wake, i, n, (long long)t.delay);
                d->insound = 1; d->silent = 0;
            } else {
                /* A tone ends on its first silent sample; it has ended once the silence lasts. */
                if (d->silent == 0) d->silence_start = t.now + (int64_t)(i * 1e9 / 48000.0);
                if (++d->silent >= d->minsil && d->insound) {
                    d->insound = 0;
                    printf("OFFSET %lld\n", (long long)d->silence_start);
                }
            }
        }
        d->frames += n; d->cycles++;
        if (d->cycles % 4096 == 0) printf("CYCLES %llu %u\n", (unsigned long long)d->cycles, n);
        fflush(stdout);
    }
    pw_stream_queue_buffer(d->stream, b);
}
static void on_state(void *u, enum pw_stream_state o, enum pw_stream_state s, const char *e) {
    (void)u; (void)o; printf("STATE %s %s\n", pw_stream_state_as_string(s), e ? e : ""); fflush(stdout); }
static const struct pw_stream_events events = { PW_VERSION_STREAM_EVENTS, .process = on_process,
                                                .state_changed = on_state };
static void do_quit(void *u, int sig) { (void)sig; pw_main_loop_quit(((struct data *)u)->loop); }
int main(int argc, char *argv[]) {
    struct data d = {0};
    const char *target = argv[1], *latency = argv[2];
    d.thresh = atof(argv[3]); d.minsil = atoi(argv[4]) * 48; d.silent = d.minsil;
    uint8_t buffer[1024];
    struct spa_pod_builder bld = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    pw_init(&argc, &argv);
    d.loop = pw_main_loop_new(NULL);
    pw_loop_add_signal(pw_main_loop_get_loop(d.loop), SIGINT, do_quit, &d);
    pw_loop_add_signal(pw_main_loop_get_loop(d.loop), SIGTERM, do_quit, &d);
    struct pw_properties *props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio",
        PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
        PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT, target,
        PW_KEY_NODE_LATENCY, latency, PW_KEY_NODE_NAME, "latency-capture", NULL);
    d.stream = pw_stream_new_simple(pw_main_loop_get_loop(d.loop), "latency-capture", props, &events, &d);
    const struct spa_pod *params[1];
    params[0] = spa_format_audio_raw_build(&bld, SPA_PARAM_EnumFormat,
        &SPA_AUDIO_INFO_RAW_INIT(.format = SPA_AUDIO_FORMAT_F32, .channels = 1, .rate = 48000));
    pw_stream_connect(d.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS, params, 1);
    pw_main_loop_run(d.loop);
    pw_stream_destroy(d.stream); pw_main_loop_destroy(d.loop); pw_deinit();
    return 0;
}
"""

REFERENCE_C = r"""
#include <alsa/asoundlib.h>
#include <stdio.h>
int main(int argc, char **argv) {
    snd_pcm_t *pcm;
    int e = snd_pcm_open(&pcm, argv[1], SND_PCM_STREAM_PLAYBACK, 0);
    if (e < 0) { fprintf(stderr, "open %s: %s\n", argv[1], snd_strerror(e)); return 1; }
    snd_pcm_hw_params_t *hw; snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16);
    snd_pcm_hw_params_set_channels(pcm, hw, 1);
    unsigned rate = 48000, per = 5000, buf = 20000;
    snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, 0);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &per, 0);
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buf, 0);
    if ((e = snd_pcm_hw_params(pcm, hw)) < 0) { fprintf(stderr, "hw: %s\n", snd_strerror(e)); return 1; }
    snd_pcm_uframes_t psize; snd_pcm_hw_params_get_period_size(hw, &psize, 0);
    snd_pcm_sw_params_t *sw; snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    snd_pcm_sw_params_set_start_threshold(pcm, sw, psize);
    snd_pcm_sw_params(pcm, sw);
    enum { N = 4800 };
    static short tone[N];
    for (int i = 0; i < N; i++) tone[i] = ((i / 24) % 2) ? 8000 : -8000;
    static short zero[N];
    char line[64];
    printf("READY\n"); fflush(stdout);
    if (argc > 2 && argv[2][0] == 'h') {  /* hold: stream, a line "d" sounds the tone, "u" silence; the buffer kept full */
        snd_pcm_prepare(pcm);
        int sounding = 0;
        long phase = 0;
        static short chunk[N];
        for (;;) {
            fd_set fds; struct timeval tv = {0, 1000}; FD_ZERO(&fds); FD_SET(0, &fds);
            if (select(1, &fds, 0, 0, &tv) > 0) {
                if (!fgets(line, sizeof line, stdin)) break;
                sounding = line[0] == 'd';
            }
            snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
            if (avail < 0) { snd_pcm_recover(pcm, (int)avail, 1); continue; }
            while (avail >= (snd_pcm_sframes_t)psize) {
                for (snd_pcm_uframes_t i = 0; i < psize; i++, phase++) chunk[i] = sounding ? tone[phase % 48] : 0;
                long w = snd_pcm_writei(pcm, chunk, psize);
                if (w < 0) { snd_pcm_recover(pcm, w, 1); break; }
                avail -= w;
            }
        }
    }
    if (argc > 2 && argv[2][0] == 'w') {  /* warm: stream silence, the buffer kept full, a line puts the tone next */
        snd_pcm_prepare(pcm);
        for (;;) {
            fd_set fds; struct timeval tv = {0, 0}; FD_ZERO(&fds); FD_SET(0, &fds);
            if (select(1, &fds, 0, 0, &tv) > 0) {
                if (!fgets(line, sizeof line, stdin)) break;
                for (long done = 0; done < N;) {
                    long w = snd_pcm_writei(pcm, tone + done, N - done);
                    if (w < 0) { snd_pcm_recover(pcm, w, 1); continue; }
                    done += w;
                }
                printf("DONE\n"); fflush(stdout);
            } else {
                long w = snd_pcm_writei(pcm, zero, psize);
                if (w < 0) snd_pcm_recover(pcm, w, 1);
            }
        }
    }
    while (fgets(line, sizeof line, stdin)) {
        snd_pcm_prepare(pcm);
        long w = snd_pcm_writei(pcm, tone, N);
        if (w < 0) snd_pcm_recover(pcm, w, 1);
        snd_pcm_drain(pcm);
        printf("DONE\n"); fflush(stdout);
    }
    snd_pcm_close(pcm);
    return 0;
}
"""

SINK = "latency-null"


def now_ns():
    return time.monotonic_ns()  # CLOCK_MONOTONIC on Linux, the clock PipeWire's timer runs on


class Stack:
    """The private audio stack: D-Bus session bus, PipeWire (null sink), WirePlumber, capture."""

    def __init__(self, root, quantum=None, capture_latency="128/48000"):
        self.root = root
        self.capture_latency = capture_latency
        self.procs = []
        self.run = os.path.join(root, "run")
        os.makedirs(self.run, mode=0o700)
        conf_d = os.path.join(root, "config", "pipewire", "pipewire.conf.d")
        os.makedirs(conf_d)
        force = f"context.properties = {{ default.clock.force-quantum = {quantum} }}\n" if quantum else ""
        with open(os.path.join(conf_d, "latency-null.conf"), "w") as f:
            f.write(force + f"""context.objects = [
  {{ factory = adapter
    args = {{ factory.name = support.null-audio-sink  node.name = "{SINK}"
             node.description = "latency null sink"  media.class = "Audio/Sink"
             audio.position = [ FL FR ]  audio.rate = 48000  object.linger = true
             priority.driver = 2000  priority.session = 2000 }} }}
]
""")
        self.alsa_conf = os.path.join(root, "asound.conf")
        with open(self.alsa_conf, "w") as f:
            f.write("</usr/share/alsa/alsa.conf>\n"
                    'pcm.!default { type pipewire playback_node "-1" capture_node "-1" }\n'
                    "ctl.!default { type pipewire }\n")
        self.env = dict(os.environ)
        for k in ("PIPEWIRE_REMOTE", "PULSE_SERVER", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"):
            self.env.pop(k, None)
        self.env.update(XDG_RUNTIME_DIR=self.run, XDG_CONFIG_HOME=os.path.join(root, "config"),
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.run, "bus"),
                        ALSA_CONFIG_PATH=self.alsa_conf, PIPEWIRE_LOG_SYSTEMD="false")
        self.onsets = queue.Queue()
        self.offsets = queue.Queue()
        self.capture = None

    def start_proc(self, argv, log, **kw):
        p = subprocess.Popen(argv, env=self.env, stdout=kw.pop("stdout", open(log, "w")),
                             stderr=subprocess.STDOUT if "stderr" not in kw else kw.pop("stderr"),
                             stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def build(self):
        cap_c = os.path.join(self.root, "capture.c")
        ref_c = os.path.join(self.root, "reference.c")
        open(cap_c, "w").write(CAPTURE_C)
        open(ref_c, "w").write(REFERENCE_C)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libpipewire-0.3"], check=True,
                               capture_output=True, text=True).stdout.split()
        self.capture_bin = os.path.join(self.root, "capture")
        self.reference_bin = os.path.join(self.root, "reference")
        subprocess.run(["gcc", "-O2", "-o", self.capture_bin, cap_c] + flags + ["-lm"], check=True)
        subprocess.run(["gcc", "-O2", "-o", self.reference_bin, ref_c, "-lasound"], check=True)

    def up(self):
        self.start_proc(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]],
                        os.path.join(self.root, "dbus.log"))
        wait_for(lambda: os.path.exists(os.path.join(self.run, "bus")), 5, "the D-Bus session bus")
        self.start_proc(["pipewire"], os.path.join(self.root, "pipewire.log"))
        wait_for(lambda: os.path.exists(os.path.join(self.run, "pipewire-0")), 5, "PipeWire's socket")
        self.start_proc(["wireplumber"], os.path.join(self.root, "wireplumber.log"))

        def sink_is_default():
            r = subprocess.run(["wpctl", "inspect", "@DEFAULT_AUDIO_SINK@"], env=self.env,
                               capture_output=True, text=True)
            return SINK in r.stdout
        wait_for(sink_is_default, 10, "WirePlumber choosing the null sink as default")
        self.capture = self.start_proc([self.capture_bin, SINK, self.capture_latency, "0.01", "30"],
                                       os.path.join(self.root, "capture.log"),
                                       stdout=subprocess.PIPE, stderr=open(os.path.join(self.root, "capture.err"), "w"))
        started = threading.Event()

        def reader():
            for line in self.capture.stdout:
                w = line.decode().split()
                if not w:
                    continue
                if w[0] == "START":
                    started.set()
                elif w[0] == "ONSET":
                    self.onsets.put((int(w[1]), int(w[2]), int(w[3]), int(w[4]), int(w[5])))
                elif w[0] == "OFFSET":
                    self.offsets.put(int(w[1]))
        threading.Thread(target=reader, daemon=True).start()
        if not started.wait(10):
            raise SystemExit("latency: the capture on the null sink's monitor never streamed")

    def onset_after(self, t0, timeout=2.0):
        """The first onset whose time is after t0 (ns), or None."""
        return first_after(self.onsets, t0, timeout, lambda o: o[0])

    def offset_after(self, t0, timeout=2.0):
        """The first end of a tone after t0 (ns), or None."""
        return first_after(self.offsets, t0, timeout, lambda o: o)

    def drain_onsets(self):
        for found in (self.onsets, self.offsets):
            while True:
                try:
                    found.get_nowait()
                except queue.Empty:
                    break

    def down(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.kill(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(3)
            except subprocess.TimeoutExpired:
                os.kill(p.pid, signal.SIGKILL)
                p.wait()


def first_after(found, t0, timeout, time_of):
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        try:
            o = found.get(timeout=left)
        except queue.Empty:
            return None
        if time_of(o) >= t0:
            return o


def wait_for(cond, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return
        time.sleep(0.05)
    raise SystemExit(f"latency: timed out waiting for {what}")


class PtyProgram:
    """A program on a pty of 80x25 that this script owns; a thread drains its output."""

    def __init__(self, argv, cwd, env, stderr_path, kitty=False):
        self.kitty = kitty  # answers the kitty keyboard protocol's question, as kitty does
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(env, TERM="xterm-256color", MELODIUM_SOUND="alsa")
        env.pop("COLORTERM", None)

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                     stderr=open(stderr_path, "w"), preexec_fn=child_setup, close_fds=True)
        os.close(slave)
        self.lock = threading.Lock()
        self.data = bytearray()
        self.last = time.monotonic()
        threading.Thread(target=self._reader, daemon=True).start()

    def _reader(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                asked = self.kitty and b"\x1b[?u" in self.data[-8:] + chunk
                self.data += chunk
                self.last = time.monotonic()
            if asked:
                os.write(self.master, b"\x1b[?0u\x1b[?62;c")

    def wait_text(self, text, seconds=10):
        wait_for(lambda: text in bytes(self.data), seconds, f"{text!r} on the screen")

    def wait_quiet(self, quiet=0.15, seconds=10):
        wait_for(lambda: time.monotonic() - self.last >= quiet, seconds, "the screen to settle")

    def key(self, b):
        t = now_ns()
        os.write(self.master, b)
        return t

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        os.close(self.master)


def summary(name, values):
    if not values:
        return f"{name:<22} no onsets"
    q = statistics.quantiles(values, n=4) if len(values) >= 2 else [values[0]] * 3
    return (f"{name:<22} n={len(values):<3} median {statistics.median(values):6.2f} ms   "
            f"min {min(values):6.2f}   max {max(values):6.2f}   IQR {q[0]:6.2f}..{q[2]:6.2f}")


def find_build(arg):
    cands = [arg] if arg else ["build"]
    for c in cands:
        if c and os.path.exists(os.path.join(c, "klavir")) and os.path.exists(os.path.join(c, "melodium")):
            return os.path.abspath(c)
    raise SystemExit("latency: no build directory with klavir and melodium; give --build DIR")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build")
    ap.add_argument("--presses", type=int, default=20)
    ap.add_argument("--gap", type=float, default=1.2)
    ap.add_argument("--warm", action="store_true")
    ap.add_argument("--hold", action="store_true")
    ap.add_argument("--quantum", type=int)
    ap.add_argument("--capture-latency", default="128/48000",
                    help="node.latency of the capture stream (default 128/48000: the graph runs at the "
                         "quantum the players ask for, throughout; 1024/48000: it idles at PipeWire's "
                         "default quantum, as with another stream playing, and switches when a player starts)")
    ap.add_argument("--keep", action="store_true", help="keep the temporary directory (logs)")
    a = ap.parse_args()
    build = find_build(a.build)
    for tool in ("pipewire", "wireplumber", "wpctl", "dbus-daemon", "gcc", "pkg-config"):
        if not shutil.which(tool):
            raise SystemExit(f"latency: {tool} is missing; apt-get install pipewire wireplumber "
                             "pipewire-alsa dbus gcc pkg-config libpipewire-0.3-dev libasound2-dev")
    root = tempfile.mkdtemp(prefix="latency-")
    stack = Stack(root, a.quantum, a.capture_latency)
    progs = []
    results = {}
    try:
        stack.build()
        stack.up()
        # The subjects.
        ref = subprocess.Popen([stack.reference_bin, "default"], env=stack.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=open(os.path.join(root, "reference.err"), "w"))
        stack.procs.append(ref)
        if ref.stdout.readline().strip() != b"READY":
            raise SystemExit("latency: the reference could not open ALSA default (see reference.err)")
        kl_dir = os.path.join(root, "klavir")
        os.makedirs(kl_dir)
        kl = PtyProgram([os.path.join(build, "klavir")], kl_dir, stack.env, os.path.join(root, "klavir.err"))
        progs.append(kl)
        kl.wait_text(b"Press the space bar")
        kl.wait_quiet()
        me_dir = os.path.join(root, "melodium")
        os.makedirs(me_dir)
        src = os.path.join(build, "..", "examples", "CHAT.DAT")
        shutil.copy(src if os.path.exists(src) else os.path.join(build, "songs", "CHAT.DAT"), me_dir)
        me = PtyProgram([os.path.join(build, "melodium")], me_dir, stack.env, os.path.join(root, "melodium.err"))
        progs.append(me)
        me.wait_quiet(0.3)

        def press_reference():
            t = now_ns()
            ref.stdin.write(b"go\n")
            ref.stdin.flush()
            o = stack.onset_after(t)
            ref.stdout.readline()  # DONE: played out and drained
            return o, t

        def press_klavir():
            t = kl.key(b"a")  # 804 Hz, 250 ms
            o = stack.onset_after(t)
            time.sleep(0.3)
            return o, t

        def press_melodium():
            t = me.key(b"D")  # plays CHAT.DAT, back to the menu when it ends
            o = stack.onset_after(t)
            time.sleep(2.0)
            me.wait_quiet(0.3)
            return o, t

        subjects = [("reference (C, ALSA)", press_reference), ("klavir key", press_klavir),
                    ("melodium D", press_melodium)]
        cycles = {}
        for i in range(a.presses):
            for name, press in subjects:
                stack.drain_onsets()
                # A random part of one graph cycle (21.33 ms at 1024 frames) in each gap: without it the
                # fixed sleeps line a subject's presses up with the same point of the cycle every time.
                time.sleep(a.gap + random.uniform(0.0, 0.0214))
                o, t = press()
                if o is None:
                    results.setdefault(name, []).append(None)
                    continue
                results.setdefault(name, []).append((o[0] - t) / 1e6)
                cycles.setdefault(name, set()).add(o[4])
        if a.warm:
            # The warm phase: a second reference keeps its stream going (silence, buffer full);
            # klavir's presses come 0.4 s apart, so its output never stops between notes.
            wref = subprocess.Popen([stack.reference_bin, "default", "warm"], env=stack.env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=open(os.path.join(root, "reference-warm.err"), "w"))
            stack.procs.append(wref)
            wref.stdout.readline()
            time.sleep(0.5)

            def press_warm_reference():
                t = now_ns()
                wref.stdin.write(b"go\n")
                wref.stdin.flush()
                o = stack.onset_after(t)
                wref.stdout.readline()
                time.sleep(0.2)
                return o, t
            def block(name, press, n, pause):
                for i in range(n):
                    stack.drain_onsets()
                    time.sleep(pause)
                    o, t = press()
                    results.setdefault(name, []).append(None if o is None else (o[0] - t) / 1e6)
                    if o is not None:
                        cycles.setdefault(name, set()).add(o[4])
            # Warm reference presses before and after klavir's, so drift falls on both alike; klavir's
            # presses come every 0.4 s (0.15 s of silence after each 0.25 s note), so its output
            # never stops (it stops after 0.5 s of silence).
            block("reference, warm", press_warm_reference, a.presses // 2, 0.1)
            kl.key(b"a")
            time.sleep(0.4)
            block("klavir key, warm", press_klavir, a.presses, 0.1)
            block("reference, warm", press_warm_reference, a.presses - a.presses // 2, 0.1)
            wref.stdin.close()
        if a.hold:
            # The hold phase: klavir --hold holds "a" for 0.4 s as kitty reports it; its output
            # starts cold at the press and streams at the release. The reference streams all along.
            hold_dir = os.path.join(root, "klavir-hold")
            os.makedirs(hold_dir)
            kh = PtyProgram([os.path.join(build, "klavir"), "--hold"], hold_dir, stack.env,
                            os.path.join(root, "klavir-hold.err"), kitty=True)
            progs.append(kh)
            kh.wait_text(b"Press the space bar")
            kh.wait_quiet()
            href = subprocess.Popen([stack.reference_bin, "default", "hold"], env=stack.env, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=open(os.path.join(root, "reference-hold.err"), "w"))
            stack.procs.append(href)
            href.stdout.readline()
            time.sleep(0.5)

            def hold(press, release):
                stack.drain_onsets()
                t = press()
                o = stack.onset_after(t)
                time.sleep(0.4)
                u = release()
                e = stack.offset_after(u)
                return (None if o is None else (o[0] - t) / 1e6), (None if e is None else (e - u) / 1e6)

            def line(text):
                def send():
                    t = now_ns()
                    href.stdin.write(text)
                    href.stdin.flush()
                    return t
                return send
            holders = [("reference, hold", line(b"d\n"), line(b"u\n")),
                       ("klavir --hold", lambda: kh.key(b"\x1b[97;;97u"), lambda: kh.key(b"\x1b[97;1:3u"))]
            for i in range(a.presses):
                for name, press, release in holders:
                    time.sleep(a.gap + random.uniform(0.0, 0.0214))
                    onset, offset = hold(press, release)
                    results.setdefault(name + " press", []).append(onset)
                    results.setdefault(name + " release", []).append(offset)
            href.stdin.close()
            kh.key(b"\x1b[32;;32u")
        kl.key(b" ")
        me.key(b"Q")
        time.sleep(0.5)
    finally:
        for p in progs:
            p.stop()
        stack.down()
        errs = {n: open(os.path.join(root, n + ".err")).read().strip() for n in ("klavir", "melodium", "klavir-hold")
                if os.path.exists(os.path.join(root, n + ".err"))}
        if a.keep:
            print(f"logs kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    print(f"key-to-sound latency, {a.presses} presses each, {a.gap:.1f} s apart, interleaved; "
          f"quantum {'forced ' + str(a.quantum) if a.quantum else 'as the clients ask'}, "
          f"capture node.latency {a.capture_latency}")
    for name, vals in results.items():
        refname = ("reference, warm" if name.endswith("warm") else
                   name.replace("klavir --hold", "reference, hold") if name.startswith("klavir --hold") else
                   "reference (C, ALSA)")
        refv = [v for v in results.get(refname, []) if v is not None]
        got = [v for v in vals if v is not None]
        line = summary(name, got)
        if len(got) < len(vals):
            line += f"   ({len(vals) - len(got)} presses without an onset or end within 2 s)"
        print(line)
        if refv and got and not name.startswith("reference"):
            r = statistics.median(got) / statistics.median(refv)
            seen = f"   (graph quantum seen: {sorted(cycles[name])})" if name in cycles else ""
            print(f"{'':<22} ratio to reference {r:.2f}, difference {statistics.median(got) - statistics.median(refv):+.2f} ms"
                  + seen)
    for n, e in errs.items():
        if e:
            print(f"{n} stderr: {e}")


if __name__ == "__main__":
    main()
