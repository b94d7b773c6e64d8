#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the playback tests read from their sound server.

  sound.py inputs      the sink inputs of `pactl --format=json list sink-inputs`
                       (standard input), one a line: application name,
                       media role, corked (yes/no), tab-separated
  sound.py rms FILE    the RMS level of a recording of signed 16-bit
                       little-endian samples, on the 0-32767 scale
"""
import json
import math
import sys
from array import array


def inputs():
    for stream in json.load(sys.stdin):
        props = stream.get("properties", {})
        corked = "yes" if stream.get("corked") else "no"
        print("\t".join([props.get("application.name", "-"), props.get("media.role", "-"), corked]))


def rms(path):
    samples = array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder != "little":
        samples.byteswap()
    if not samples:
        sys.exit(f"{path}: no samples recorded")
    print(f"{math.sqrt(sum(s * s for s in samples) / len(samples)):.1f}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["inputs"]:
        inputs()
    elif sys.argv[1:2] == ["rms"] and len(sys.argv) == 3:
        rms(sys.argv[2])
    else:
        sys.exit(__doc__)
