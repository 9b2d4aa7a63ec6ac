#include "launch/server_log.h"

#include "eventlog/eventlog.h"
#include "eventlog/messages.h"
#include "launch/log_folder.h"

#include <stdio.h>
#include <string.h>

namespace
{
// A Windows path and the ".1" of the file moved aside.
const size_t LOG_PATH_SIZE = 262;

// A log is never cut: an oversized one is moved aside whole, replacing the
// one moved aside before it.
void MoveAsideIfLarge(const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    memset(&data, 0, sizeof data);
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
    {
        return;
    }
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow <= SERVER_LOG_ROTATE_BYTES)
    {
        return;
    }
    char older[LOG_PATH_SIZE];
    snprintf(older, sizeof older, "%s.1", path);
    if (!MoveFileExA(path, older, MOVEFILE_REPLACE_EXISTING))
    {
        LogOperationEvent(EVENT_SERVER_LOG_KEPT, EVENTLOG_WARNING_TYPE, FMT_SERVER_LOG_KEPT, path,
                          path, (unsigned)GetLastError());
    }
}
} // namespace

HANDLE OpenServerLog(const char *path)
{
    CreateLogFolders(path);
    MoveAsideIfLarge(path);

    SECURITY_ATTRIBUTES inheritable;
    memset(&inheritable, 0, sizeof inheritable);
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    // Append-only access makes every write of either stream land at the end,
    // whoever else has written since.
    HANDLE log =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inheritable, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log == INVALID_HANDLE_VALUE)
    {
        LogOperationEvent(EVENT_SERVER_LOG_FAILED, EVENTLOG_WARNING_TYPE, FMT_SERVER_LOG_FAILED,
                          path, (unsigned)GetLastError());
        return NULL;
    }
    return log;
}
