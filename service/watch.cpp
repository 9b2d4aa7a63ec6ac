#include "service/watch.h"

#include "admin/stop_server.h"
#include "eventlog/eventlog.h"
#include "eventlog/messages.h"
#include "launch/launch.h"
#include "launch/resolve.h"
#include "launch/server_log.h"
#include "service/status.h"

#include <string.h>

namespace
{
// A server that ends sooner than this after its start failed fast; this
// many fast failures in a row and the service gives up.
const DWORD FAST_FAILURE_MS = 60000;
const DWORD FAST_FAILURES_TO_GIVE_UP = 5;
const DWORD LONGEST_GROWN_DELAY_MS = 300000;

// The stop exchange may spend ten one-second connection attempts.
const DWORD STOP_WAIT_HINT = 11000;
// While the server winds down the checkpoint moves every second; each hint
// covers one such step with a second to spare.
const DWORD STOP_STEP_MS = 1000;
const DWORD STOP_STEP_WAIT_HINT = 2000;
// A process being ended is gone within moments; this bounds the wait.
const DWORD TERMINATE_WAIT_MS = 5000;
const UINT TERMINATED_EXIT_CODE = 1;

typedef SERVICE_STATUS_HANDLE(WINAPI *RegisterHandlerExFn)(LPCSTR name,
                                                           LPHANDLER_FUNCTION_EX handler,
                                                           LPVOID context);

// Set by the control handler when a stop (or the shutdown control) comes;
// never reset: a stop once asked is final.
HANDLE g_stopRequest;

struct Server
{
    HANDLE process;  // null while no server runs
    DWORD startedAt; // tick count at its start
    DWORD exitCode;  // of the latest end, or of the failed launch
    DWORD ranMs;     // how long the latest one ran
};

// Vista and later warn services of a shutdown with the preshutdown control,
// which allows time for a clean stop; older systems send the shutdown control
// alone.  A service may take only one of the two.
DWORD ShutdownControlAccepted()
{
    return g_osVersion.dwMajorVersion >= 6 ? SERVICE_ACCEPT_PRESHUTDOWN : SERVICE_ACCEPT_SHUTDOWN;
}

void TakeControl(DWORD control)
{
    bool shutdown =
        (control == SERVICE_CONTROL_PRESHUTDOWN &&
         (g_controlsAccepted & SERVICE_ACCEPT_PRESHUTDOWN)) ||
        (control == SERVICE_CONTROL_SHUTDOWN && (g_controlsAccepted & SERVICE_ACCEPT_SHUTDOWN));
    if (control == SERVICE_CONTROL_STOP || shutdown)
    {
        SetEvent(g_stopRequest);
        return;
    }
    if (control != SERVICE_CONTROL_INTERROGATE)
    {
        LogEvent(MSG_UNRECOGNIZED_OPCODE, EVENTLOG_ERROR_TYPE);
    }
    if (!SetServiceStatus(g_statusHandle, &g_serviceStatus))
    {
        LogEvent(MSG_HANDLER_STATUS_FAILED, EVENTLOG_ERROR_TYPE);
    }
}

// The handler that ServiceMain registered knows nothing of the watch; this
// one replaces it.  The extended form is the one the preshutdown control is
// documented for; systems without it (before Windows 2000) get the plain one.
bool TakeOverControls()
{
    RegisterHandlerExFn registerEx =
        ResolveSystemCall<RegisterHandlerExFn>("advapi32.dll", "RegisterServiceCtrlHandlerExA");
    SERVICE_STATUS_HANDLE handle =
        registerEx != NULL ? registerEx(SERVICE_NAME, WatchedCtrlHandlerEx, NULL)
                           : RegisterServiceCtrlHandlerA(SERVICE_NAME, WatchedCtrlHandler);
    if (handle == NULL)
    {
        return false;
    }
    g_statusHandle = handle;
    return true;
}

void StartServer(Server *server, char *commandLine, const char *workDir,
                 const ServiceParameters *parameters)
{
    HANDLE output = parameters->serverLog[0] != '\0'
                        ? OpenServerLog(parameters->serverLog, &parameters->logRotation)
                        : NULL;
    PROCESS_INFORMATION process;
    DWORD error = 0;
    BOOL started = LaunchWatchedServer(commandLine, workDir, output, &process, &error);
    // The server has its own copy now; ours would keep the pipe from ending
    // with the server.
    if (output != NULL)
    {
        CloseHandle(output);
    }
    if (!started)
    {
        DrainServerLog();
        // A launch that failed counts as a server that ended at once.
        server->process = NULL;
        server->exitCode = error;
        server->ranMs = 0;
        return;
    }
    CloseHandle(process.hThread);
    server->process = process.hProcess;
    server->startedAt = GetTickCount();
}

// The settings are read again for every restart, as for every start.
void RestartServer(Server *server, char *commandLine, char *workDir,
                   const ServiceParameters *parameters)
{
    LONG code = BuildLaunchCommand(commandLine, workDir);
    if (code != ERROR_SUCCESS)
    {
        LogOperationEvent(EVENT_SETTINGS_UNREADABLE, EVENTLOG_ERROR_TYPE, FMT_SETTINGS_UNREADABLE,
                          (unsigned)code);
        server->process = NULL;
        server->exitCode = (DWORD)code;
        server->ranMs = 0;
        return;
    }
    StartServer(server, commandLine, workDir, parameters);
}

void TakeEnd(Server *server)
{
    DWORD exitCode = 0;
    GetExitCodeProcess(server->process, &exitCode);
    server->exitCode = exitCode;
    server->ranMs = GetTickCount() - server->startedAt;
    CloseHandle(server->process);
    server->process = NULL;
    // The server's last words go into its log before its end is told.
    DrainServerLog();
    LogOperationEvent(EVENT_SERVER_ENDED, EVENTLOG_WARNING_TYPE, FMT_SERVER_ENDED,
                      (unsigned)server->exitCode, (unsigned)server->ranMs);
}

// Returns false when a stop was asked (or the wait itself failed, which
// leaves nothing to do but stop); true when the server ended by itself.
bool ServerEnded(Server *server)
{
    HANDLE objects[2] = {g_stopRequest, server->process};
    if (WaitForMultipleObjects(2, objects, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
    {
        return false;
    }
    TakeEnd(server);
    return true;
}

bool StopAskedWithin(DWORD milliseconds)
{
    return WaitForSingleObject(g_stopRequest, milliseconds) != WAIT_TIMEOUT;
}

// After the stop request: the server is given its time, the service telling
// the manager every second that it is still at work, and is ended only when
// the time has run out.
void AwaitServerEnd(HANDLE process, DWORD timeout)
{
    for (DWORD waited = 0; waited < timeout;)
    {
        DWORD step = timeout - waited < STOP_STEP_MS ? timeout - waited : STOP_STEP_MS;
        DWORD result = WaitForSingleObject(process, step);
        if (result == WAIT_OBJECT_0)
        {
            return;
        }
        if (result != WAIT_TIMEOUT)
        {
            break;
        }
        waited += step;
        ReportStatus(SERVICE_STOP_PENDING, 0, STOP_STEP_WAIT_HINT);
    }
    LogOperationEvent(EVENT_STOP_TIMED_OUT, EVENTLOG_WARNING_TYPE, FMT_STOP_TIMED_OUT,
                      (unsigned)timeout);
    ReportStatus(SERVICE_STOP_PENDING, 0, TERMINATE_WAIT_MS);
    TerminateProcess(process, TERMINATED_EXIT_CODE);
    WaitForSingleObject(process, TERMINATE_WAIT_MS);
}

void StopWatchedServer(Server *server, DWORD stopTimeout)
{
    ReportStatus(SERVICE_STOP_PENDING, 0, STOP_WAIT_HINT);
    if (server->process != NULL)
    {
        // A server that has already ended listens nowhere: no request.
        if (WaitForSingleObject(server->process, 0) == WAIT_TIMEOUT)
        {
            bool passwordFileOpened = false;
            StopServer(&passwordFileOpened);
            // Without pw.fil nothing asked the server to stop; the wait
            // still bounds the stop, and the server is ended after it.
            if (stopTimeout > 0)
            {
                AwaitServerEnd(server->process, stopTimeout);
            }
        }
        CloseHandle(server->process);
        server->process = NULL;
    }
    DrainServerLog();
    ReportStatus(SERVICE_STOPPED, 0, 0);
}

void GiveUp(const Server *server, DWORD failures)
{
    LogOperationEvent(EVENT_SERVER_GAVE_UP, EVENTLOG_ERROR_TYPE, FMT_SERVER_GAVE_UP,
                      (unsigned)failures, (unsigned)server->exitCode);
    // What the manager's recovery options and any monitoring read as a
    // failed service.
    g_serviceStatus.dwServiceSpecificExitCode = server->exitCode;
    ReportStatus(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, 0);
}
} // namespace

DWORD RestartDelayAfter(DWORD baseDelay, DWORD fastFailures)
{
    DWORD longest = baseDelay > LONGEST_GROWN_DELAY_MS ? baseDelay : LONGEST_GROWN_DELAY_MS;
    DWORD delay = baseDelay;
    for (DWORD i = 1; i < fastFailures && delay < longest; ++i)
    {
        delay = delay > longest / 2 ? longest : delay * 2;
    }
    return delay;
}

void WINAPI WatchedCtrlHandler(DWORD control)
{
    TakeControl(control);
}

DWORD WINAPI WatchedCtrlHandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    (void)eventType;
    (void)eventData;
    (void)context;
    TakeControl(control);
    return NO_ERROR;
}

void RunWatchedService(const ServiceParameters *parameters, char *commandLine, char *workDir)
{
    g_stopRequest = CreateEventA(NULL, TRUE, FALSE, NULL);
    const char *failed = NULL;
    if (g_stopRequest == NULL)
    {
        failed = "CreateEvent()";
    }
    else if (!TakeOverControls())
    {
        failed = "RegisterServiceCtrlHandlerEx()";
    }
    if (failed != NULL)
    {
        // The plain handler is still in place: run as without parameters.
        LogOperationEvent(EVENT_WATCH_UNAVAILABLE, EVENTLOG_ERROR_TYPE, FMT_WATCH_UNAVAILABLE,
                          failed, (unsigned)GetLastError());
        LaunchServer(commandLine, workDir);
        ReportStatus(SERVICE_RUNNING, 0, 0);
        return;
    }

    g_controlsAccepted =
        SERVICE_ACCEPT_STOP | (parameters->stopAtShutdown != 0 ? ShutdownControlAccepted() : 0);

    Server server;
    memset(&server, 0, sizeof server);
    StartServer(&server, commandLine, workDir, parameters);
    ReportStatus(SERVICE_RUNNING, 0, 0);

    DWORD fastFailures = 0;
    for (;;)
    {
        if (server.process != NULL && !ServerEnded(&server))
        {
            break;
        }
        if (parameters->watchServer == 0)
        {
            // Not asked to restart: the service waits for its stop.
            WaitForSingleObject(g_stopRequest, INFINITE);
            break;
        }
        fastFailures = server.ranMs < FAST_FAILURE_MS ? fastFailures + 1 : 0;
        if (fastFailures >= FAST_FAILURES_TO_GIVE_UP)
        {
            GiveUp(&server, fastFailures);
            return;
        }
        DWORD delay = RestartDelayAfter(parameters->restartDelay, fastFailures);
        LogOperationEvent(EVENT_SERVER_RESTART, EVENTLOG_INFORMATION_TYPE, FMT_SERVER_RESTART,
                          (unsigned)delay);
        if (StopAskedWithin(delay))
        {
            break;
        }
        RestartServer(&server, commandLine, workDir, parameters);
    }
    StopWatchedServer(&server, parameters->stopTimeout);
}
