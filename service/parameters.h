// The service's own operations settings, under its Parameters key.  Each one
// turns on something beyond the plain start and stop; with none of them set
// the service runs the plain way.
#ifndef TAVRIN_SERVICE_PARAMETERS_H
#define TAVRIN_SERVICE_PARAMETERS_H

#include "launch/server_log.h"
#include "platform/win32.h"

#include <stddef.h>

extern const char PARAMETERS_KEY[]; // "SYSTEM\\CurrentControlSet\\Services\\LMRAPISVC\\Parameters"

const DWORD DEFAULT_RESTART_DELAY_MS = 5000;
// Delays and timeouts beyond ten minutes are taken for mistakes.
const DWORD MAX_PARAMETER_MS = 600000;

// The longest server log path, counted after expansion; "<path>.100", the
// oldest file kept, must still fit a Windows path.
const size_t SERVER_LOG_MAX_CHARS = 200;
const size_t SERVER_LOG_PATH_SIZE = SERVER_LOG_MAX_CHARS + 1;

struct ServiceParameters
{
    DWORD watchServer;                    // 1: restart the server when it ends by itself
    DWORD restartDelay;                   // ms before the first restart
    DWORD stopTimeout;                    // ms to wait for the server after the stop request
    DWORD stopAtShutdown;                 // 1: stop the server at Windows shutdown
    char serverLog[SERVER_LOG_PATH_SIZE]; // empty: the output is discarded
    ServerLogRotation logRotation;        // when the log starts a new file, how many are kept
};

// Reads the values fresh.  A missing key or value gives its default
// silently; a value of the wrong type, out of range or unreadable gives its
// default and a warning event that names it.  Never fails.
void ReadServiceParameters(ServiceParameters *parameters);

// Whether anything beyond the plain start and stop is asked for.
bool WantsWatchedOperation(const ServiceParameters *parameters);

#endif
