// Output a test can check line by line: numbered lines, each carrying a
// check of its own content, written as fast as the server can, alternating
// its two streams; and lines that carry the moment they were written.
#ifndef TAVRIN_TESTBED_SERVER_NUMBERED_LINES_H
#define TAVRIN_TESTBED_SERVER_NUMBERED_LINES_H

#include <stddef.h>

// Line n (from 1) as written to stream 'o' (standard output) or 'e'
// (standard error), into buffer (size bytes):
//
//     <n, ten digits> <stream> <filler> <check, eight hexadecimal digits>\r\n
//
// where the filler is 16 to 128 characters, its length and its letters
// taken from n, and the check is the 32-bit FNV-1a hash of everything
// before the blank that precedes it.  Returns the line's length, or 0 when
// it does not fit.
size_t FormatNumberedLine(unsigned long n, char stream, char *buffer, size_t size);

// Writes numbered lines from 1 on, whole, until at least bytes have been
// written: each run of lines of up to 64 KiB goes out in one write, to
// standard output and standard error in turn.  Then writes lines.time in
// the working directory: the wall-clock milliseconds since 1970 at the
// first write and after the last, and a line feed.
void WriteNumberedLines(unsigned long bytes);

// Writes count lines to standard output, one a second, the first at once:
// "tick <n> <milliseconds since 1970>\r\n", each flushed as it is written.
void WriteTicks(unsigned long count);

#endif
