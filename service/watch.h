// The watched operation: the service keeps its server's process, restarts it
// when it ends by itself, waits for it on a stop and stops it at shutdown,
// as its parameters ask.  The service's own thread does all the waiting; the
// control handler only records the request.
#ifndef TAVRIN_SERVICE_WATCH_H
#define TAVRIN_SERVICE_WATCH_H

#include "service/parameters.h"

// Runs on the thread that ran ServiceMain, after the start-pending report
// and a successful BuildLaunchCommand (commandLine and workDir hold its
// result and are reused for restarts).  Returns once the stopped record has
// been reported.
void RunWatchedService(const ServiceParameters *parameters, char *commandLine, char *workDir);

// The restart delay after this many fast failures in a row (0: the server
// had run long enough): the base delay, doubled for each fast failure after
// the first, never past the larger of the base and five minutes.
DWORD RestartDelayAfter(DWORD baseDelay, DWORD fastFailures);

// The handlers of the watched operation, with and without the extended
// arguments.
void WINAPI WatchedCtrlHandler(DWORD control);
DWORD WINAPI WatchedCtrlHandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

#endif
