#!/usr/bin/env python3
"""Measures how long each timed line of the stand-in server
(-Dstandin.ticks: "tick <n> <milliseconds since 1970>\\r\\n") takes to
appear in a log file: the file is read every millisecond, and each line's
arrival is compared with the moment it carries (one wall clock: Wine's is
the host's).  Waits for the file to exist.

    log_latency.py FILE COUNT TIMEOUT_SECONDS

Prints "latencies: <ms> ... ms; median <ms> ms" and exits 0 once COUNT
lines have come; exits 1 when they have not within the timeout.
"""
import os
import re
import sys
import time

TICK = re.compile(rb"^tick (\d+) (\d+)\r\n$")


def main():
    path, count, timeout = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    deadline = time.time() + timeout
    latencies = {}
    data = b""
    offset = 0
    while len(latencies) < count:
        if time.time() > deadline:
            print(f"only {len(latencies)} of {count} lines came within {timeout} s")
            return 1
        try:
            with open(path, "rb") as file:
                file.seek(offset)
                chunk = file.read()
        except FileNotFoundError:
            chunk = b""
        now = time.time() * 1000
        if chunk:
            offset += len(chunk)
            data += chunk
            *lines, data = data.split(b"\n")
            for line in lines:
                match = TICK.match(line + b"\n")
                if match:
                    latencies[int(match.group(1))] = now - int(match.group(2))
        time.sleep(0.001)
    values = sorted(latencies.values())
    shown = " ".join(f"{latencies[n]:.0f}" for n in sorted(latencies))
    print(f"latencies: {shown} ms; median {values[len(values) // 2]:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
