"""The tones in a WAV file the programs recorded: where each sounds, for how long, at what pitch."""

import wave
from array import array

RATE = 48000


class Tone:
    def __init__(self, start, end, hz):
        self.start, self.end, self.hz = start, end, hz  # samples, end exclusive

    @property
    def duration_ms(self):
        return (self.end - self.start) * 1000 / RATE

    def __repr__(self):
        return f"Tone({self.hz:.1f} Hz at {self.start / RATE * 1000:.1f} ms for {self.duration_ms:.1f} ms)"


def read_samples(path):
    with wave.open(path) as sound:
        assert sound.getnchannels() == 1 and sound.getsampwidth() == 2 and sound.getframerate() == RATE, \
            "16-bit mono at 48000 Hz"
        samples = array("h")
        samples.frombytes(sound.readframes(sound.getnframes()))
        return samples


def tones(path, gap_ms=20, level=3000):
    """Runs of sound separated by at least gap_ms of silence, with the mean pitch from the rising
    zero crossings. A square wave never rests near zero for long, so silence is plain to see. A tone
    starts on its first non-zero sample, where its first edge's step just leaves 0, and ends on its
    last, so a run reaches out from its loud samples over the non-zero ones beside them."""
    return tones_in(read_samples(path), gap_ms, level)


def notes(path, gap_ms=20, level=3000):
    """The tones, each split further where its pitch changes: a note that gives way to another
    without a silence between (a held key, then a newer one). A boundary lies on the rising zero
    crossing where the period changes by more than a tenth; the odd period of the change itself
    makes no note of its own."""
    samples = read_samples(path)
    found = []
    shortest = 5 * RATE // 1000
    for tone in tones_in(samples, gap_ms, level):
        crossings = [i for i in range(tone.start + 1, tone.end) if samples[i - 1] < 0 <= samples[i]]
        bounds = [tone.start]
        for k in range(2, len(crossings)):
            before, after = crossings[k - 1] - crossings[k - 2], crossings[k] - crossings[k - 1]
            if abs(after - before) > before / 10:
                if crossings[k - 1] - bounds[-1] < shortest and len(bounds) > 1:
                    bounds[-1] = crossings[k - 1]
                else:
                    bounds.append(crossings[k - 1])
        bounds.append(tone.end)
        for start, end in zip(bounds, bounds[1:]):
            if end - start >= shortest:
                found.append(Tone(start, end, pitch(samples, start, end)))
    return found


def tones_in(samples, gap_ms=20, level=3000):
    gap = gap_ms * RATE // 1000
    loud = [i for i, s in enumerate(samples) if abs(s) > level]
    found = []
    if not loud:
        return found
    start = previous = loud[0]
    for i in loud[1:] + [None]:
        if i is None or i - previous > gap:
            first, end = start, previous + 1
            while first > 0 and samples[first - 1] != 0:
                first -= 1
            while end < len(samples) and samples[end] != 0:
                end += 1
            found.append(Tone(first, end, pitch(samples, first, end)))
            start = i
        if i is not None:
            previous = i
    return found


def pitch(samples, start, end):
    crossings = [i for i in range(start + 1, end) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])
