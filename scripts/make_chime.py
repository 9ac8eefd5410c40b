#!/usr/bin/env python3
"""Writes the About box's chime, data/GEMELLIX.WAV: two struck bell notes, 0.8 s, 16 kHz mono.

Run it again to remake the file; the result is the same byte for byte.
"""
import math
import struct
import sys
import wave

RATE = 16000
LENGTH = 0.8  # seconds
# (start in seconds, fundamental in Hz): G5, then C6 a fourth above.
NOTES = [(0.0, 783.99), (0.16, 1046.50)]
# Partials of a small bell: (ratio to the fundamental, loudness, decay per second).
PARTIALS = [(1.0, 1.0, 5.0), (2.0, 0.35, 8.0), (3.01, 0.15, 12.0), (4.2, 0.06, 16.0)]
ATTACK = 0.004  # seconds of fade-in, so a note starts without a click
RELEASE = 0.05  # seconds of fade-out at the end of the file
PEAK = 0.45 * 32767


def sample(t):
    value = 0.0
    for start, freq in NOTES:
        age = t - start
        if age < 0:
            continue
        onset = min(1.0, age / ATTACK)
        for ratio, loudness, decay in PARTIALS:
            value += onset * loudness * math.exp(-decay * age) * math.sin(2 * math.pi * freq * ratio * age)
    left = LENGTH - t
    return value * min(1.0, left / RELEASE)


def main(path):
    frames = int(RATE * LENGTH)
    values = [sample(i / RATE) for i in range(frames)]
    scale = PEAK / max(abs(v) for v in values)
    data = b"".join(struct.pack("<h", int(round(v * scale))) for v in values)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "data/GEMELLIX.WAV")
