#!/usr/bin/env python3
"""Checks the stand-in server's numbered lines (-Dstandin.lines) in the files
given, oldest first: every line whole (its format and its own check), the
numbers consecutive across the files with no gap and no repeat, every file
ending with a line end (no line split across two files), none over
--max-bytes, and, with --written, the newest line the last one the server
writes for -Dstandin.lines=<written>.  With --ticks, the stand-in's timed
lines (-Dstandin.ticks) may stand among them and are passed over.  Prints
"<n> lines, <first> to <last>, in <k> files" and exits 0; otherwise prints
the first fault found and exits 1.

A line is "<n, ten digits> <o|e> <filler> <check, eight hex digits>\\r\\n",
the check the 32-bit FNV-1a hash of everything before its blank; the filler
is 16 to 128 characters, its length and letters taken from n.
"""
import argparse
import re
import sys

FILLER = b"abcdefghijklmnopqrstuvwxyz0123456789"
LINE = re.compile(rb"^(\d{10}) ([oe]) ([a-z0-9]{16,128}) ([0-9a-f]{8})\r\n$")
TICK = re.compile(rb"^tick \d+ \d+\r\n$")


def fnv1a(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def expected_filler(n):
    length = 16 + (n * 7919) % 113
    return bytes(FILLER[(n + i) % len(FILLER)] for i in range(length))


def last_of(written):
    """The number of the last line of -Dstandin.lines=written: lines are
    written, whole, until at least that many bytes are."""
    n = total = 0
    while total < written:
        n += 1
        total += 24 + 16 + (n * 7919) % 113
    return n


def check(paths, max_bytes, last, ticks):
    previous = None
    count = 0
    first = None
    for path in paths:
        with open(path, "rb") as file:
            data = file.read()
        if max_bytes is not None and len(data) > max_bytes:
            return f"{path}: {len(data)} bytes, over {max_bytes}"
        if not data:
            return f"{path}: empty"
        if not data.endswith(b"\n"):
            return f"{path}: does not end with a line end (a line split across files)"
        for number, line in enumerate(data.splitlines(keepends=True), 1):
            if ticks and TICK.match(line):
                continue
            match = LINE.match(line)
            if not match:
                return f"{path}:{number}: not a whole numbered line: {line[:60]!r}"
            n = int(match.group(1))
            head = line[: match.start(4) - 1]
            if match.group(3) != expected_filler(n) or int(match.group(4), 16) != fnv1a(head):
                return f"{path}:{number}: line {n} does not match its check"
            if previous is not None and n != previous + 1:
                return f"{path}:{number}: line {n} follows line {previous}"
            previous = n
            first = n if first is None else first
            count += 1
    if previous is None:
        return "no lines"
    if last is not None and previous != last:
        return f"the newest line is {previous}, not {last}"
    print(f"{count} lines, {first} to {previous}, in {len(paths)} files")
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max-bytes", type=int)
    parser.add_argument("--written", type=int)
    parser.add_argument("--ticks", action="store_true")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    last = last_of(arguments.written) if arguments.written is not None else None
    fault = check(arguments.files, arguments.max_bytes, last, arguments.ticks)
    if fault is not None:
        print(fault)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
