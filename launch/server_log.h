// The server's log: the file that receives the server's standard output and
// standard error.  The server writes them into a pipe; the service reads
// the pipe on a thread of its own and writes the file, starting a new file
// by size and, when asked, by day.  This module owns the file, the pipe's
// read end and that thread: the watch opens the log for a start of the
// server and drains it after the server's end and at the stop.  Nothing
// else writes the file or knows its rotation.
#ifndef TAVRIN_LAUNCH_SERVER_LOG_H
#define TAVRIN_LAUNCH_SERVER_LOG_H

#include "platform/win32.h"

const DWORD SERVER_LOG_DEFAULT_MAX_BYTES = 10u * 1024u * 1024u;
// The copy buffer's size: a line that fits in it is never split, so no
// smaller limit is taken.
const DWORD SERVER_LOG_MIN_MAX_BYTES = 64u * 1024u;
const DWORD SERVER_LOG_DEFAULT_KEEP = 5;
const DWORD SERVER_LOG_MAX_KEEP = 100;

struct ServerLogRotation
{
    DWORD maxBytes; // a new file before the current one would pass this; 0: no limit
    DWORD keep;     // older files kept: <log>.1, the newest, to <log>.<keep>
    DWORD daily;    // 1: a new file too with the first output after local midnight
};

// For a start of the server: opens the log, creating it and any missing
// folder on its way (a log already over its size is moved aside first),
// and returns the write end of a new pipe, inheritable, for the server's
// standard output and standard error.  The caller closes that handle once
// the server has started, or has failed to.  Returns null, after an event
// that names the path and the status, when the log cannot be used.
HANDLE OpenServerLog(const char *path, const ServerLogRotation *rotation);

// After the server's end, and at the stop: reads the pipe to its end, so
// that the server's last words are in the log before anything is said of
// its end, but for at most a second: a process the server started may hold
// the pipe open.  Then writes what is left and closes the file.  Nothing to
// do while no log is open.
void DrainServerLog();

#endif
