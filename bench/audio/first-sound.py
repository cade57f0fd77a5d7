#!/usr/bin/env python3
"""Prints the wall time (seconds since 1970) of the first sound on a sound server's source.

    first-sound.py SOURCE TIMEOUT

Records SOURCE (a null sink's monitor) with parec and prints the time at which a sample first
rises above the noise floor, or "none" when nothing is heard within TIMEOUT seconds.
"""
import array
import subprocess
import sys
import time

RATE = 8000
CHUNK = 80  # 10 ms of 16-bit mono samples
FLOOR = 64


def main():
    source, timeout = sys.argv[1], float(sys.argv[2])
    recorder = subprocess.Popen(
        ["parec", "--raw", "--format=s16le", "--channels=1", f"--rate={RATE}", "--latency-msec=10", "-d", source],
        stdout=subprocess.PIPE)
    deadline = time.time() + timeout
    heard = "none"
    try:
        while time.time() < deadline:
            data = recorder.stdout.read(CHUNK * 2)
            if not data:
                break
            now = time.time()
            samples = array.array("h", data[: len(data) // 2 * 2])
            if samples and max(abs(s) for s in samples) > FLOOR:
                # The chunk ended now: its samples were played up to 10 ms before.
                heard = f"{now - len(samples) / RATE:.3f}"
                break
    finally:
        recorder.kill()
        recorder.wait()
    print(heard, flush=True)


if __name__ == "__main__":
    main()
