"""Sounds (MP3, constant bitrate, 44.1 kHz mono): spoken names, animal calls, effects, music.

Spoken names come from espeak-ng reading each language's string table; animal calls are the
call spoken playfully and bent with sox; effects and music are synthesised here. Every tool
runs in a pipe (no temporary files) and sox runs with -R so its dither is repeatable.
"""

import array
import math
import random
import shlex
import subprocess

import common
import names
import strings

LAME = ["lame", "--quiet", "--cbr", "-m", "m", "--noreplaygain"]
RATE = 44100


def _run(cmds, out_path, data=None):
    """Run a pipeline of argument lists through bash with pipefail; raise on failure."""
    line = " | ".join(" ".join(shlex.quote(a) for a in c) for c in cmds)
    r = subprocess.run(["bash", "-o", "pipefail", "-c", line], input=data,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"{out_path}: {r.stderr.decode(errors='replace')[-400:]}")


def espeak_wav(text, voice, speed, pitch, gap=0):
    """espeak-ng's WAV with the header sizes filled in (its stdout header has none)."""
    import struct
    r = subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-g", str(gap),
                        "--stdout", text], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0 or len(r.stdout) < 44 or r.stdout[:4] != b"RIFF":
        raise RuntimeError(f"espeak-ng {voice} {text!r}: {r.stderr.decode(errors='replace')[-300:]}")
    return fix_wav(r.stdout)


def fix_wav(data):
    """Fill in the RIFF and data sizes of a WAV written to a pipe."""
    import struct
    wav = bytearray(data)
    i = 12
    while i + 8 <= len(wav):
        cid, size = wav[i:i + 4], struct.unpack("<I", wav[i + 4:i + 8])[0]
        if cid == b"data":
            struct.pack_into("<I", wav, i + 4, len(wav) - i - 8)
            break
        i += 8 + size
    struct.pack_into("<I", wav, 4, len(wav) - 8)
    return bytes(wav)


def sox_bytes(wav, effects):
    r = subprocess.run(["sox", "-R", "-t", "wav", "-", "-t", "wav", "-"] + effects, input=wav,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"sox {effects}: {r.stderr.decode(errors='replace')[-300:]}")
    return fix_wav(r.stdout)


def _mp3_from_wav_pipe(cmds, out, rel, kbps=64, data=None):
    import os
    path = common.out_path(out, rel)
    _run(cmds + [LAME + ["-b", str(kbps), "-", path + ".tmp"]], path, data)
    os.replace(path + ".tmp", path)


def _mp3_from_samples(samples, out, rel, kbps=96):
    """samples: floats in -1..1 at RATE; encoded as raw 16-bit mono."""
    import os
    pcm = array.array("h", (max(-32767, min(32767, int(s * 32767))) for s in samples))
    path = common.out_path(out, rel)
    p = subprocess.Popen(LAME + ["-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                                 "--little-endian", "-b", str(kbps), "-", path + ".tmp"],
                         stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    _, err = p.communicate(pcm.tobytes())
    if p.returncode != 0:
        raise RuntimeError(f"{rel}: lame: {err.decode(errors='replace')[-300:]}")
    os.replace(path + ".tmp", path)


# ------------------------------------------------------------------ spoken names

def speak(out, rel, text, voice):
    wav = espeak_wav(text, voice, 125, 58, 4)
    sox = ["sox", "-R", "-t", "wav", "-", "-t", "wav", "-", "rate", str(RATE), "channels", "1",
           "highpass", "80", "norm", "-1", "pad", "0.06", "0.15", "fade", "t", "0.005", "-0", "0.04"]
    _mp3_from_wav_pipe([sox], out, rel, 64, wav)


def build_speech(out, lang_index):
    code, stem, folder, voice, _ = names.LANGUAGES[lang_index]
    t = strings.table(stem)
    for n in names.ANIMALS:
        speak(out, f"Music/Speaker/{folder}/{n}.mp3", t[n], voice)


# ------------------------------------------------------------------ animal calls

# text, pitch shift in cents, tempo, extra sox effects
CALLS = {
    "ANT": ("chik chik chik", 700, 1.3, []),
    "ANTELOPE": ("meh eh eh", 300, 1.1, ["tremolo", "18", "40"]),
    "BAT": ("eek eek eek", 1000, 1.3, []),
    "BEAR": ("grrrr rawr", -500, 0.9, ["overdrive", "6"]),
    "BEE": ("buzzzzz buzzzzz", 600, 1.0, ["tremolo", "45", "70"]),
    "BIRD": ("tweet tweet tweet", 1100, 1.3, []),
    "BUFFALO": ("mmmmoooh", -600, 0.9, []),
    "BUTTERFLY": ("flitter flutter", 800, 1.2, ["chorus", "0.6", "0.8", "50", "0.4", "0.25", "2", "-t"]),
    "CAMEL": ("hrumph hrumph", -300, 1.0, []),
    "CAT": ("meeow", 500, 1.0, []),
    "COW": ("mooooo", -400, 0.8, []),
    "CRAB": ("click clack click", 600, 1.2, []),
    "DINOSAUR": ("rawwwr", -800, 0.85, ["overdrive", "8", "reverb", "40"]),
    "DOG": ("woof woof", 100, 1.1, []),
    "DOLPHIN": ("ee ee ee ee", 1200, 1.4, ["echo", "0.8", "0.7", "60", "0.4"]),
    "DRAGONFLY": ("zzzip zzzip", 900, 1.3, ["tremolo", "60", "60"]),
    "EAGLE": ("screeee", 800, 1.0, ["reverb", "30"]),
    "ELEPHANT": ("pawoooo", 300, 0.9, ["overdrive", "10", "reverb", "30"]),
    "FISH": ("blub blub blub", 400, 1.2, ["echo", "0.8", "0.6", "40", "0.3"]),
    "FOX": ("yip yip yip", 600, 1.3, []),
    "FROG": ("ribbit ribbit", -200, 1.1, []),
    "GIRAFFE": ("hmmmm hum", 100, 0.9, []),
    "GOAT": ("meh eh eh eh", 200, 1.1, ["tremolo", "14", "60"]),
    "HORSE": ("neighhhh", 400, 1.0, ["tremolo", "9", "40"]),
    "KANGAROO": ("boing boing boing", 300, 1.2, []),
    "LADYBUG": ("la la la", 900, 1.3, []),
    "LION": ("roarrrr", -600, 0.85, ["overdrive", "8", "reverb", "30"]),
    "MONKEY": ("ooh ooh ah ah", 500, 1.3, []),
    "OCTOPUS": ("bloop bloop", 300, 1.0, ["echo", "0.8", "0.6", "50", "0.4"]),
    "OWL": ("hoo hoo", -200, 0.8, ["reverb", "40"]),
    "PANDA": ("nom nom nom", 200, 1.1, []),
    "PARROT": ("hello hello", 700, 1.2, []),
    "PENGUINS": ("honk honk", 300, 1.1, []),
    "PIG": ("oink oink", 200, 1.1, []),
    "RABBIT": ("squeak squeak", 900, 1.3, []),
    "RHINO": ("hrrumph", -500, 0.9, ["overdrive", "6"]),
    "ROOSTER": ("cock a doodle doo", 500, 1.1, []),
    "SEATURTLE": ("splish splash", 200, 1.0, ["echo", "0.8", "0.6", "50", "0.3"]),
    "SHARK": ("chomp chomp", -400, 1.0, []),
    "SHEEP": ("baaaa", 400, 1.0, ["tremolo", "12", "50"]),
    "SPIDER": ("tippy tappy tip", 700, 1.4, []),
    "TIGER": ("grrrowl", -400, 0.9, ["overdrive", "8"]),
    "ZEBRA": ("hee haw hee haw", 200, 1.1, []),
}


def animal_call(out, name):
    text, cents, tempo, extra = CALLS[names.SOUND_ALIAS.get(name, name)]
    wav = espeak_wav(text, "en-us", 150, 75)
    wav = sox_bytes(wav, ["rate", str(RATE), "channels", "1", "pitch", str(cents), "tempo",
                          str(tempo)] + extra)
    sox = ["sox", "-R", "-t", "wav", "-", "-t", "wav", "-",
           "norm", "-2", "pad", "0.03", "0.2", "fade", "t", "0.005", "-0", "0.08"]
    _mp3_from_wav_pipe([sox], out, f"Music/CarSound/{name}.mp3", 64, wav)


def build_calls(out, group):
    for n in group:
        animal_call(out, n)


# ------------------------------------------------------------------ effects

EFFECTS = {
    "Music/click.mp3": ["synth", "0.07", "sine", "1400", "sine", "2100", "remix", "1,2",
                        "fade", "t", "0", "0.07", "0.06", "gain", "-4"],
    "Music/magic1.mp3": ["synth", "0.9", "pluck", "C6", "pluck", "E6", "pluck", "G6", "pluck", "C7",
                         "delay", "0", "0.07", "0.14", "0.21", "remix", "1-4", "reverb", "40",
                         "fade", "t", "0", "0.9", "0.4", "norm", "-2"],
    "Music/magic6.mp3": ["synth", "0.8", "sine", "1200-2600", "sine", "1800-3600", "remix", "1,2",
                         "tremolo", "24", "70", "reverb", "50", "fade", "t", "0.01", "0.8", "0.5",
                         "norm", "-4"],
    "Music/fail.mp3": ["synth", "0.45", "sine", "420-260", "tremolo", "7", "30",
                       "fade", "t", "0.01", "0.45", "0.25", "norm", "-6"],
    "Music/eggBrocken.mp3": ["synth", "0.25", "pinknoise", "pluck", "A5", "remix", "1,2",
                             "highpass", "900", "fade", "t", "0", "0.25", "0.2", "norm", "-3"],
    "Music/bom.mp3": ["synth", "0.7", "brownnoise", "sine", "90-35", "remix", "1,2",
                      "lowpass", "500", "fade", "t", "0", "0.7", "0.55", "norm", "-1"],
    "Music/baloonPop.mp3": ["synth", "0.12", "whitenoise", "sine", "600-150", "remix", "1,2",
                            "highpass", "300", "fade", "t", "0", "0.12", "0.1", "norm", "-2"],
}


def build_effects(out):
    for rel, fx in sorted(EFFECTS.items()):
        sox = ["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-t", "wav", "-"] + fx
        _mp3_from_wav_pipe([sox], out, rel, 96)


# ------------------------------------------------------------------ music

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
MAJOR = [0, 2, 4, 5, 7, 9, 11]

# name: (root midi, bpm, bars, progression in scale degrees, melody instrument, seed)
TRACKS = {
    "Music/easy.mp3": (60, 112, 16, [0, 4, 5, 3], "marimba", 1),
    "Music/normal.mp3": (67, 120, 16, [0, 5, 3, 4], "square", 2),
    "Music/hard.mp3": (62, 132, 16, [0, 3, 4, 4], "square", 3),
    "Music/hardest.mp3": (65, 140, 20, [0, 4, 5, 3], "bell", 4),
    "Music/BgMusic/musicHome.mp3": (60, 96, 12, [0, 3, 4, 0], "bell", 5),
}


def _freq(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


def _table(kind, n=2048):
    t = []
    for i in range(n):
        x = 2 * math.pi * i / n
        if kind == "square":
            v = math.sin(x) + math.sin(3 * x) / 3 + math.sin(5 * x) / 5 + math.sin(7 * x) / 7
            v *= 0.8
        elif kind == "marimba":
            v = math.sin(x) + 0.25 * math.sin(4 * x)
        elif kind == "bell":
            v = math.sin(x) + 0.4 * math.sin(2 * x) + 0.2 * math.sin(5 * x)
        elif kind == "tri":
            v = 2 * abs(2 * (i / n) - 1) - 1
        else:
            v = math.sin(x)
        t.append(v)
    return t


def _add_note(buf, start, dur, freq, table, amp, attack=0.005, decay=4.0):
    n = len(table)
    inc = freq * n / RATE
    length = int(dur * RATE)
    end = min(len(buf), start + length)
    ph = 0.0
    a_n = max(1, int(attack * RATE))
    rel = max(1, int(0.03 * RATE))
    for i in range(start, end):
        k = i - start
        env = (k / a_n if k < a_n else math.exp(-decay * (k - a_n) / RATE))
        if k > length - rel:
            env *= (length - k) / rel
        buf[i] += amp * env * table[int(ph) % n]
        ph += inc


def compose(root, bpm, bars, prog, inst, seed):
    rnd = random.Random(seed)
    beat = 60.0 / bpm
    total = int(round(bars * 4 * beat * RATE))
    buf = [0.0] * total
    mel_t, bass_t, pad_t = _table(inst), _table("tri"), _table("sine")

    def scale_note(deg, octave=0):
        o, d = divmod(deg, 7)
        return root + 12 * (o + octave) + MAJOR[d]

    motif = [rnd.choice([0, 2, 4, 2, 4, 7]) for _ in range(8)]
    rhythm = rnd.choice([[1, 0.5, 0.5, 1, 1], [0.5, 0.5, 1, 0.5, 0.5, 1], [1, 1, 0.5, 0.5, 1]])
    for bar in range(bars):
        chord = prog[bar % len(prog)]
        t0 = bar * 4 * beat
        s = int(t0 * RATE)
        # Bass: root and fifth on the beats.
        for b in range(4):
            deg = chord if b % 2 == 0 else chord + 4
            _add_note(buf, s + int(b * beat * RATE), beat * 0.9, _freq(scale_note(deg, -2)), bass_t,
                      0.22, decay=3.0)
        # Arpeggiated chord, soft.
        for e in range(8):
            deg = chord + [0, 2, 4, 2][e % 4]
            _add_note(buf, s + int(e * beat / 2 * RATE), beat / 2, _freq(scale_note(deg, 0)), pad_t,
                      0.07, decay=6.0)
        # Melody: a motif varied per bar, resting on chord tones; the last bar ends early.
        t = 0.0
        i = 0
        last_bar = bar == bars - 1
        while t < 4 - 1e-6:
            d = rhythm[i % len(rhythm)]
            if last_bar and t >= 2:
                break
            if rnd.random() < 0.85:
                deg = chord + motif[(i + bar) % len(motif)] + (7 if (bar // 4) % 2 and i % 3 == 0 else 0)
                _add_note(buf, s + int(t * beat * RATE), d * beat * 0.95, _freq(scale_note(deg, 1)),
                          mel_t, 0.2, decay=3.5 if inst != "bell" else 2.5)
            t += d
            i += 1
        # Soft drums: kick on 1 and 3, a tick on every half beat.
        for b in range(4):
            ks = s + int(b * beat * RATE)
            if b % 2 == 0:
                n = int(0.12 * RATE)
                for k in range(min(n, total - ks)):
                    f = 120 - 70 * k / n
                    buf[ks + k] += 0.3 * math.exp(-k / (0.04 * RATE)) * math.sin(2 * math.pi * f * k / RATE)
            for h in (0, 0.5):
                hs = ks + int(h * beat * RATE)
                for k in range(min(int(0.02 * RATE), total - hs)):
                    buf[hs + k] += 0.035 * math.exp(-k / (0.004 * RATE)) * (rnd.random() * 2 - 1)
    peak = max(1e-6, max(abs(v) for v in buf))
    g = 0.85 / peak
    return [v * g for v in buf]


def build_music(out, rel):
    _mp3_from_samples(compose(*TRACKS[rel]), out, rel, 96)


# ------------------------------------------------------------------ plan

def plan():
    T = common.Task
    tasks = []
    for i, (code, stem, folder, voice, _) in enumerate(names.LANGUAGES):
        tasks.append(T("speech", "sounds", "build_speech", (i,),
                       [f"Music/Speaker/{folder}/{n}.mp3" for n in names.ANIMALS]))
    calls = names.CAR_SOUNDS
    for g in range(4):
        part = tuple(calls[g::4])
        tasks.append(T("sounds", "sounds", "build_calls", (part,),
                       [f"Music/CarSound/{n}.mp3" for n in part]))
    tasks.append(T("sounds", "sounds", "build_effects", (), sorted(EFFECTS)))
    for rel in sorted(TRACKS):
        tasks.append(T("music", "sounds", "build_music", (rel,), [rel]))
    return tasks
