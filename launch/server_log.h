// The file that receives the server's standard output and standard error.
#ifndef TAVRIN_LAUNCH_SERVER_LOG_H
#define TAVRIN_LAUNCH_SERVER_LOG_H

#include "platform/win32.h"

// A log larger than this at a server start is moved to "<path>.1" first.
const DWORD SERVER_LOG_ROTATE_BYTES = 10u * 1024u * 1024u;

// Opens path for appending, creating the file and any missing folder on its
// way; an oversized file is moved aside first.  The handle is inheritable,
// for the server to write to; the caller closes it once the server has
// started.  Returns null, after an event that names the path and the
// status, when the file cannot be opened.
HANDLE OpenServerLog(const char *path);

#endif
