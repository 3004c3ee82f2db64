"""Synthesises Halvane's five sounds: the bell chime, the three panel cues and the music-box
piece. Everything is computed here (additive partials, exponential decays, a seeded noise
source), so the files are the same bytes on every run.

Usage: sounds.py OUTDIR
"""
import sys
import wave

import numpy as np

RATE = 22050


def seconds(n):
    return int(round(n * RATE))


def write_wav(path, signal, peak):
    """Normalises to `peak` (fraction of full scale), pins both ends to silence, writes 16-bit."""
    signal = np.asarray(signal, dtype=np.float64)
    top = np.max(np.abs(signal))
    if top > 0:
        signal = signal * (peak / top)
    pcm = np.round(signal * 32767.0).astype(np.int16)
    pcm[0] = 0
    pcm[-1] = 0
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.astype("<i2").tobytes())


def fade(signal, fade_in, fade_out):
    """Raised-cosine edges so no file starts or stops on a step."""
    n = len(signal)
    a = min(seconds(fade_in), n)
    b = min(seconds(fade_out), n)
    if a > 0:
        signal[:a] *= 0.5 - 0.5 * np.cos(np.linspace(0.0, np.pi, a))
    if b > 0:
        signal[n - b:] *= 0.5 + 0.5 * np.cos(np.linspace(0.0, np.pi, b))
    return signal


def partials(t, freq, table, phase_seed=0):
    """Sum of decaying sines: table rows are (ratio, amplitude, decay time constant in s)."""
    out = np.zeros_like(t)
    for k, (ratio, amp, tau) in enumerate(table):
        if freq * ratio > 0.45 * RATE:
            continue  # above the band this rate can carry: it would fold back as a false tone
        phase = 0.37 * (k + 1) * (phase_seed + 1)
        out += amp * np.exp(-t / tau) * np.sin(2 * np.pi * freq * ratio * t + phase)
    return out


def strike_envelope(t, attack):
    return np.clip(t / attack, 0.0, 1.0)


# --- the chime -----------------------------------------------------------------------------

# A tuned church-bell spectrum (hum, prime, minor tierce, quint, nominal and the upper partials
# that make a bell sound like a bell rather than a chord). Each partial is a slightly detuned
# pair: their beating is the slow shimmer of a real bell.
BELL = [
    # ratio, amplitude, decay (s)
    (0.500, 0.55, 2.60),
    (1.000, 0.70, 1.90),
    (1.183, 0.45, 1.50),
    (1.506, 0.22, 1.10),
    (2.000, 0.50, 1.00),
    (2.514, 0.20, 0.60),
    (2.662, 0.16, 0.55),
    (3.011, 0.12, 0.40),
    (4.166, 0.07, 0.25),
    (5.433, 0.04, 0.16),
]


def bell(t, freq):
    out = np.zeros_like(t)
    for k, (ratio, amp, tau) in enumerate(BELL):
        if freq * ratio > 0.45 * RATE:
            continue
        for detune, share in ((1.0, 0.6), (1.0 + 0.0009 * (k + 1), 0.4)):
            out += share * amp * np.exp(-t / tau) * np.sin(2 * np.pi * freq * ratio * detune * t + k)
    # The clapper's touch: a very short bright tick on top of the tone.
    out += 0.25 * np.exp(-t / 0.004) * np.sin(2 * np.pi * freq * 7.1 * t)
    return out * strike_envelope(t, 0.003)


def chime():
    total = 4.2
    t = np.arange(seconds(total)) / RATE
    out = np.zeros_like(t)
    # Two strikes, high then low: E5 then A4 (nominals), like a small mantel clock.
    for start, nominal, level in ((0.0, 659.26, 1.0), (0.85, 440.0, 0.9)):
        i = seconds(start)
        tt = t[: len(t) - i]
        out[i:] += level * bell(tt, nominal / 2.0)
    return fade(out, 0.0, 0.6)


# --- the cues --------------------------------------------------------------------------------

def glass(t, freq, tau):
    """A small struck glass: a near-pure tone with two faint inharmonic overtones."""
    return partials(t, freq, [(1.0, 1.0, tau), (2.76, 0.18, tau / 3), (5.40, 0.05, tau / 6)]) * strike_envelope(t, 0.002)


def open_cue():
    """The panel opens: two soft rising glass notes."""
    t = np.arange(seconds(0.42)) / RATE
    out = np.zeros_like(t)
    for start, f in ((0.0, 1046.5), (0.07, 1568.0)):
        i = seconds(start)
        out[i:] += glass(t[: len(t) - i], f, 0.11)
    return fade(out, 0.0, 0.08)


def change_cue():
    """The dial dissolves: a short falling shimmer of three quiet notes."""
    t = np.arange(seconds(0.48)) / RATE
    out = np.zeros_like(t)
    for n, (start, f) in enumerate(((0.0, 1760.0), (0.05, 1318.5), (0.10, 1108.7))):
        i = seconds(start)
        out[i:] += (1.0 - 0.15 * n) * glass(t[: len(t) - i], f, 0.13)
    # A breath of filtered noise under it, like a page turning.
    rng = np.random.default_rng(20240611)
    noise = rng.standard_normal(len(t))
    kernel = np.hanning(31)
    noise = np.convolve(noise, kernel / kernel.sum(), mode="same")
    noise -= np.convolve(noise, np.ones(9) / 9.0, mode="same")
    swell = np.sin(np.pi * np.clip(t / 0.3, 0.0, 1.0)) ** 2
    out += 0.35 * noise * swell
    return fade(out, 0.003, 0.1)


def push_cue():
    """A button press: the tick of a watch crown, a short woody click with a tiny ring."""
    t = np.arange(seconds(0.13)) / RATE
    rng = np.random.default_rng(7)
    click = rng.standard_normal(len(t)) * np.exp(-t / 0.0025)
    click -= np.convolve(click, np.ones(5) / 5.0, mode="same")
    ring = partials(t, 2350.0, [(1.0, 0.6, 0.018), (1.57, 0.25, 0.012)])
    body = partials(t, 620.0, [(1.0, 0.5, 0.012)])
    out = (0.5 * click + ring + body) * strike_envelope(t, 0.0008)
    return fade(out, 0.0, 0.03)


# --- the music box -----------------------------------------------------------------------------

NOTE_INDEX = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def note_freq(name):
    """'F#5' -> Hz, equal temperament, A4 = 440."""
    letter, rest = name[0], name[1:]
    shift = 0
    while rest and rest[0] in "#b":
        shift += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    octave = int(rest)
    semis = NOTE_INDEX[letter] + shift + 12 * (octave - 4)
    return 440.0 * 2.0 ** (semis / 12.0)


def tine(t, freq, velocity):
    """A plucked comb tine: the fundamental, the cantilever's first bending mode (6.27x) that
    gives the metallic glint, a touch of second harmonic, and a tiny pluck."""
    tau = 2.4 * (523.25 / freq) ** 0.6
    table = [
        (1.0, 1.0, tau),
        (2.0, 0.10, tau / 3.0),
        (6.27, 0.16, tau / 14.0),
        (17.55, 0.03, tau / 40.0),
    ]
    out = partials(t, freq, table, phase_seed=int(freq) % 7)
    out += 0.06 * np.exp(-t / 0.0015) * np.sin(2 * np.pi * 3100.0 * t)
    return velocity * out * strike_envelope(t, 0.001)


# The piece: a small waltz in D major. One bar a line: melody as "NOTE:beats" words, then "|",
# then the chord (bass first) that the accompaniment plays as bass on beat 1, chord on 2 and 3.
SCORE_A = """
A5:2 F#5:1           | D4 F#4 A4
E5:1 F#5:1 G5:1      | A3 E4 G4
F#5:2 D5:1           | B3 D4 F#4
C#5:2 A4:1           | F#3 C#4 A4
B4:1 D5:1 G5:1       | G3 D4 B4
F#5:1 E5:1 D5:1      | D4 F#4 A4
E5:1 G5:1 B5:1       | E4 G4 B4
A5:3                 | A3 E4 C#5
"""
SCORE_B = """
B5:2 A5:1            | G3 D4 B4
A5:1 F#5:1 D5:1      | D4 F#4 A4
G5:2 E5:1            | E4 G4 B4
C#5:1 E5:1 A5:1      | A3 E4 G4
B5:1 A5:1 F#5:1      | B3 D4 F#4
G5:1 E5:1 D5:1       | G3 D4 B4
E5:2 C#5:1           | A3 E4 G4
D5:3                 | D4 F#4 A4
"""
# The second time round the melody is ornamented: a grace of eighths in every other bar.
SCORE_A2 = """
A5:1 B5:0.5 A5:0.5 F#5:1 | D4 F#4 A4
E5:1 F#5:1 G5:1          | A3 E4 G4
F#5:1 E5:0.5 F#5:0.5 D5:1 | B3 D4 F#4
C#5:2 A4:1               | F#3 C#4 A4
B4:1 D5:1 G5:1           | G3 D4 B4
F#5:1 G5:0.5 F#5:0.5 E5:0.5 D5:0.5 | D4 F#4 A4
E5:1 G5:1 B5:1           | E4 G4 B4
A5:2 C#6:1               | A3 E4 C#5
"""
SCORE_B2 = """
D6:2 A5:1                | G3 D4 B4
B5:1 A5:0.5 F#5:0.5 D5:1 | D4 F#4 A4
G5:2 E5:1                | E4 G4 B4
C#5:1 E5:1 A5:1          | A3 E4 G4
B5:1 A5:1 F#5:1          | B3 D4 F#4
G5:1 B5:0.5 A5:0.5 G5:0.5 E5:0.5 | G3 D4 B4
F#5:1 E5:1 C#5:1         | A3 E4 G4
D5:3                     | D4 F#4 A4
"""
BEAT = 0.64  # seconds: a calm waltz, about 94 beats a minute


def parse(score):
    bars = []
    for line in score.strip().splitlines():
        melody, chord = line.split("|")
        notes = []
        for word in melody.split():
            name, beats = word.split(":")
            notes.append((name, float(beats)))
        if abs(sum(b for _, b in notes) - 3.0) > 1e-9:
            raise ValueError("bar does not add up to three beats: " + line)
        bars.append((notes, chord.split()))
    return bars


def music_box():
    bars = parse(SCORE_A) + parse(SCORE_B) + parse(SCORE_A2) + parse(SCORE_B2)
    events = []  # (time, note, velocity)
    t0 = 0.25
    for b, (melody, chord) in enumerate(bars):
        start = t0 + b * 3 * BEAT
        pos = start
        for name, beats in melody:
            events.append((pos, name, 0.85))
            pos += beats * BEAT
        events.append((start, chord[0], 0.55))
        for beat in (1, 2):
            for name in chord[1:]:
                events.append((start + beat * BEAT + 0.008 * beat, name, 0.26))
    # Final bar: a rolled D major chord that rings out.
    end = t0 + len(bars) * 3 * BEAT
    for k, name in enumerate(("D4", "A4", "D5", "F#5", "A5", "D6")):
        events.append((end + 0.06 * k, name, 0.5 if k else 0.6))

    total = end + 4.5
    out = np.zeros(seconds(total))
    length = seconds(5.0)
    t = np.arange(length) / RATE
    cache = {}
    for when, name, vel in events:
        if name not in cache:
            cache[name] = tine(t, note_freq(name), 1.0)
        i = seconds(when)
        n = min(length, len(out) - i)
        out[i:i + n] += vel * cache[name][:n]
    # A little room: two quiet early reflections soften the dry tines.
    room = out.copy()
    for delay, gain in ((0.031, 0.22), (0.047, 0.15), (0.083, 0.08)):
        d = seconds(delay)
        room[d:] += gain * out[:-d]
    return fade(room, 0.0, 2.5)


def main(argv):
    if len(argv) != 2:
        print("usage: sounds.py OUTDIR", file=sys.stderr)
        return 2
    outdir = argv[1]
    write_wav(outdir + "/chime01.wav", chime(), 0.80)
    write_wav(outdir + "/open.wav", open_cue(), 0.45)
    write_wav(outdir + "/change.wav", change_cue(), 0.40)
    write_wav(outdir + "/push.wav", push_cue(), 0.45)
    write_wav(outdir + "/bgm.wav", music_box(), 0.70)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
