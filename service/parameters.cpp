#include "service/parameters.h"

#include "eventlog/eventlog.h"
#include "eventlog/messages.h"
#include "launch/log_path.h"

#include <stdio.h>
#include <string.h>

const char PARAMETERS_KEY[] = "SYSTEM\\CurrentControlSet\\Services\\LMRAPISVC\\Parameters";

namespace
{
// Room for a number and the words around it.
const size_t REASON_SIZE = 64;
const size_t NUMBER_TEXT_SIZE = 16;
const char NO_LOG_TEXT[] = "no log";

void ReportIgnored(const char *name, const char *reason, const char *used)
{
    LogOperationEvent(EVENT_PARAMETER_IGNORED, EVENTLOG_WARNING_TYPE, FMT_PARAMETER_IGNORED, name,
                      reason, used);
}

void ReportIgnoredNumber(const char *name, const char *reason, DWORD used)
{
    char usedText[NUMBER_TEXT_SIZE];
    snprintf(usedText, sizeof usedText, "%u", (unsigned)used);
    ReportIgnored(name, reason, usedText);
}

// Tells of a value past one of its bounds; returns the default used.
DWORD OutOfRange(const char *name, DWORD value, const char *side, DWORD bound, DWORD fallback)
{
    char reason[REASON_SIZE];
    snprintf(reason, sizeof reason, "is %u, %s %u", (unsigned)value, side, (unsigned)bound);
    ReportIgnoredNumber(name, reason, fallback);
    return fallback;
}

// A REG_DWORD from minimum to maximum, else the default.
DWORD ReadNumber(HKEY key, const char *name, DWORD minimum, DWORD maximum, DWORD fallback)
{
    DWORD value = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof value;
    LONG result = RegQueryValueExA(key, name, NULL, &type, (LPBYTE)&value, &size);
    if (result == ERROR_FILE_NOT_FOUND)
    {
        return fallback;
    }

    char reason[REASON_SIZE];
    if (result == ERROR_MORE_DATA ||
        (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof value)))
    {
        snprintf(reason, sizeof reason, "is not a REG_DWORD");
    }
    else if (result != ERROR_SUCCESS)
    {
        snprintf(reason, sizeof reason, "cannot be read (status %d)", (int)result);
    }
    else if (value > maximum || value < minimum)
    {
        return OutOfRange(name, value, value > maximum ? "over" : "under",
                          value > maximum ? maximum : minimum, fallback);
    }
    else
    {
        return value;
    }
    ReportIgnoredNumber(name, reason, fallback);
    return fallback;
}

// ServerLog: text, expanded when stored as REG_EXPAND_SZ.  Anything wrong
// leaves the log off.
void ReadServerLog(HKEY key, char *path)
{
    const char name[] = "ServerLog";
    // One byte past what the read may fill stays zero, so a value stored
    // without a terminator still ends inside the buffer.
    char stored[SERVER_LOG_PATH_SIZE + 1];
    memset(stored, 0, sizeof stored);
    DWORD type = REG_NONE;
    DWORD size = SERVER_LOG_PATH_SIZE;
    LONG result = RegQueryValueExA(key, name, NULL, &type, (LPBYTE)stored, &size);
    if (result == ERROR_FILE_NOT_FOUND)
    {
        return;
    }

    char reason[REASON_SIZE];
    reason[0] = '\0';
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
    {
        snprintf(reason, sizeof reason, "cannot be read (status %d)", (int)result);
    }
    else if (result == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
    {
        snprintf(reason, sizeof reason, "is not a REG_SZ or REG_EXPAND_SZ");
    }
    else if (result == ERROR_MORE_DATA || strlen(stored) > SERVER_LOG_MAX_CHARS)
    {
        // Over the bytes offered, or all of them without a terminator.
        snprintf(reason, sizeof reason, "is longer than %u bytes", (unsigned)SERVER_LOG_MAX_CHARS);
    }
    else if (type == REG_SZ)
    {
        memcpy(path, stored, strlen(stored) + 1);
    }
    else
    {
        // The size returned counts the terminator; zero is a failure.
        char expanded[SERVER_LOG_PATH_SIZE];
        memset(expanded, 0, sizeof expanded);
        DWORD needed = ExpandEnvironmentStringsA(stored, expanded, (DWORD)sizeof expanded);
        if (needed != 0 && needed <= sizeof expanded)
        {
            memcpy(path, expanded, sizeof expanded);
            path[SERVER_LOG_MAX_CHARS] = '\0';
        }
        else
        {
            snprintf(reason, sizeof reason, "expands to more than %u bytes",
                     (unsigned)SERVER_LOG_MAX_CHARS);
        }
    }
    // A path that is not a file's full path would be taken from the
    // service's working folder, the system folder, or open a device.
    static const char *const NOT_A_FILE[] = {"", "is not a full path", "names a folder",
                                             "names a device"};
    const LogPathKind kind = path[0] != '\0' ? JudgeLogPath(path) : LOG_PATH_FILE;
    if (kind != LOG_PATH_FILE)
    {
        snprintf(reason, sizeof reason, "%s", NOT_A_FILE[kind]);
        path[0] = '\0';
    }
    if (reason[0] != '\0')
    {
        ReportIgnored(name, reason, NO_LOG_TEXT);
    }
}

// How the server log is rotated: read only with a log to rotate.  A size
// limit under the copy buffer would split lines that fit in a file.
void ReadLogRotation(HKEY key, ServerLogRotation *rotation)
{
    const char sizeName[] = "ServerLogMaxBytes";
    rotation->maxBytes = ReadNumber(key, sizeName, 0, 0xFFFFFFFFu, SERVER_LOG_DEFAULT_MAX_BYTES);
    if (rotation->maxBytes != 0 && rotation->maxBytes < SERVER_LOG_MIN_MAX_BYTES)
    {
        rotation->maxBytes = OutOfRange(sizeName, rotation->maxBytes, "under",
                                        SERVER_LOG_MIN_MAX_BYTES, SERVER_LOG_DEFAULT_MAX_BYTES);
    }
    rotation->keep =
        ReadNumber(key, "ServerLogKeep", 1, SERVER_LOG_MAX_KEEP, SERVER_LOG_DEFAULT_KEEP);
    rotation->daily = ReadNumber(key, "ServerLogDaily", 0, 1, 0);
}
} // namespace

void ReadServiceParameters(ServiceParameters *parameters)
{
    memset(parameters, 0, sizeof *parameters);
    parameters->restartDelay = DEFAULT_RESTART_DELAY_MS;
    parameters->logRotation.maxBytes = SERVER_LOG_DEFAULT_MAX_BYTES;
    parameters->logRotation.keep = SERVER_LOG_DEFAULT_KEEP;

    // No key is the usual case: the service runs the plain way.  So does a
    // key the service's account may not read, which is told of.
    HKEY key;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, 0, KEY_QUERY_VALUE, &key);
    if (opened != ERROR_SUCCESS)
    {
        if (opened != ERROR_FILE_NOT_FOUND)
        {
            char reason[REASON_SIZE];
            snprintf(reason, sizeof reason, "cannot be read (status %d)", (int)opened);
            ReportIgnored("key Parameters", reason, "every default");
        }
        return;
    }
    parameters->watchServer = ReadNumber(key, "WatchServer", 0, 1, 0);
    parameters->restartDelay =
        ReadNumber(key, "RestartDelay", 0, MAX_PARAMETER_MS, DEFAULT_RESTART_DELAY_MS);
    parameters->stopTimeout = ReadNumber(key, "StopTimeout", 0, MAX_PARAMETER_MS, 0);
    parameters->stopAtShutdown = ReadNumber(key, "StopAtShutdown", 0, 1, 0);
    ReadServerLog(key, parameters->serverLog);
    if (parameters->serverLog[0] != '\0')
    {
        ReadLogRotation(key, &parameters->logRotation);
    }
    RegCloseKey(key);
}

bool WantsWatchedOperation(const ServiceParameters *parameters)
{
    return parameters->watchServer != 0 || parameters->stopTimeout != 0 ||
           parameters->stopAtShutdown != 0 || parameters->serverLog[0] != '\0';
}
