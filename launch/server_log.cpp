#include "launch/server_log.h"

#include "eventlog/eventlog.h"
#include "eventlog/messages.h"
#include "launch/log_folder.h"

#include <stdio.h>
#include <string.h>

namespace
{
// What one read takes from the pipe.  Lines are written whole; only a line
// longer than this may be split across two files.
const DWORD COPY_BUFFER_SIZE = SERVER_LOG_MIN_MAX_BYTES;
// What the pipe holds before the server's writes wait for the service: room
// for the server to go on writing while the service moves files aside.
const DWORD PIPE_BUFFER_SIZE = 1024u * 1024u;
// A line the server leaves unfinished this long is written as it is, so
// that a prompt or a stalled line is not kept from the file.
const DWORD UNFINISHED_LINE_MS = 100;
// How long the pipe is read after the server's end: a process it started
// may hold the pipe open for as long as it runs.
const DWORD DRAIN_MS = 1000;
// While the log cannot be opened, a new attempt at most this often.
const DWORD REOPEN_MS = 1000;
// A Windows path: an older file's name, the log's and a number; the log's
// own path has room for the number to spare.
const size_t LOG_PATH_SIZE = 262;
const size_t NUMBER_ROOM = 11;
const size_t PIPE_NAME_SIZE = 64;
const size_t TEXT_SIZE = 128;
const unsigned long long FILETIME_TICKS_PER_DAY = 864000000000ull;
const DWORD MEGABYTE = 1024u * 1024u;

// The output of one run of the server, while the service copies it.
struct Copy
{
    HANDLE pipe;     // the read end; null while no log is open
    HANDLE readDone; // the event of the read in progress
    HANDLE quit;     // set when the service stops reading
    HANDLE thread;
    OVERLAPPED read;
};

// The log file, its rotation and what could not be written to it.  Only
// the copying thread touches it while that thread runs.
struct Log
{
    char path[LOG_PATH_SIZE - NUMBER_ROOM];
    ServerLogRotation rotation;
    HANDLE file; // null while it cannot be opened
    DWORD openError;
    DWORD openTriedAt;
    unsigned long long size;
    unsigned long long day; // the local day of the file's first output
    bool midLine;           // the file ends inside a line
    bool moveTold;          // the refused move has had its event
    bool dropping;
    DWORD dropError;
    unsigned long long dropped;
};

Copy g_copy;
Log g_log;
DWORD g_pipeSerial;

unsigned long long LocalDay(const FILETIME *utc)
{
    FILETIME local = *utc;
    FileTimeToLocalFileTime(utc, &local);
    return (((unsigned long long)local.dwHighDateTime << 32) | local.dwLowDateTime) /
           FILETIME_TICKS_PER_DAY;
}

unsigned long long Today()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return LocalDay(&now);
}

void OlderName(char *name, DWORD number)
{
    snprintf(name, LOG_PATH_SIZE, "%s.%u", g_log.path, (unsigned)number);
}

bool Missing(DWORD status)
{
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// Each older file one place on, the oldest deleted, then the log itself to
// "<log>.1".  Returns 0, or the status of the step refused; a log that is
// refused is not moved, and neither is anything before it.
DWORD MoveAside()
{
    // A handle that may delete the log opens only while no other program
    // holds it without sharing delete, and while it is open none can
    // start to: the older files are not moved for a log that must stay.
    HANDLE probe =
        CreateFileA(g_log.path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (probe == INVALID_HANDLE_VALUE)
    {
        return GetLastError();
    }
    char from[LOG_PATH_SIZE];
    char to[LOG_PATH_SIZE];
    DWORD status = 0;
    OlderName(to, g_log.rotation.keep);
    if (!DeleteFileA(to) && !Missing(GetLastError()))
    {
        status = GetLastError();
    }
    for (DWORD number = g_log.rotation.keep - 1; number >= 1 && status == 0; --number)
    {
        OlderName(from, number);
        OlderName(to, number + 1);
        if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) && !Missing(GetLastError()))
        {
            status = GetLastError();
        }
    }
    CloseHandle(probe);
    OlderName(to, 1);
    if (status == 0 && !MoveFileExA(g_log.path, to, MOVEFILE_REPLACE_EXISTING))
    {
        status = GetLastError();
    }
    return status;
}

void TellKept(bool byDay, DWORD status)
{
    char reason[TEXT_SIZE];
    if (byDay)
    {
        snprintf(reason, sizeof reason, "began on an earlier day");
    }
    else if (g_log.rotation.maxBytes % MEGABYTE == 0)
    {
        snprintf(reason, sizeof reason, "is over %u MB",
                 (unsigned)(g_log.rotation.maxBytes / MEGABYTE));
    }
    else
    {
        snprintf(reason, sizeof reason, "is over %u bytes", (unsigned)g_log.rotation.maxBytes);
    }
    LogOperationEvent(EVENT_SERVER_LOG_KEPT, EVENTLOG_WARNING_TYPE, FMT_SERVER_LOG_KEPT, g_log.path,
                      reason, g_log.path, (unsigned)status);
}

// Opens the log for appending (only the service writes it: the handle is
// not inherited) and takes its size and the day of its last write.
bool OpenCurrent()
{
    g_log.openTriedAt = GetTickCount();
    WIN32_FILE_ATTRIBUTE_DATA data;
    memset(&data, 0, sizeof data);
    const bool found = GetFileAttributesExA(g_log.path, GetFileExInfoStandard, &data) != FALSE;
    HANDLE file = CreateFileA(g_log.path, FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
    {
        g_log.openError = GetLastError();
        return false;
    }
    g_log.file = file;
    g_log.size = found ? ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow : 0;
    g_log.day = g_log.size > 0 ? LocalDay(&data.ftLastWriteTime) : Today();
    g_log.midLine = false;
    return true;
}

void CloseCurrent()
{
    if (g_log.file != NULL)
    {
        CloseHandle(g_log.file);
        g_log.file = NULL;
    }
}

// Starts a new file.  When the log cannot be moved aside the service goes
// on writing to it, says so once, and tries again at the next chance.
bool Rotate(bool byDay)
{
    const DWORD status = MoveAside();
    if (status != 0 && !Missing(status))
    {
        if (!g_log.moveTold)
        {
            TellKept(byDay, status);
            g_log.moveTold = true;
        }
        return false;
    }
    g_log.moveTold = false;
    CloseCurrent();
    OpenCurrent();
    return true;
}

// Writes the bytes as they are; returns how many the file took.  A failure
// starts the dropping, which WriteOutput tells of.
DWORD Append(const char *data, DWORD length)
{
    DWORD written = 0;
    const BOOL ok = g_log.file != NULL && WriteFile(g_log.file, data, length, &written, NULL);
    if (written > 0)
    {
        if (g_log.size == 0)
        {
            g_log.day = Today();
        }
        g_log.size += written;
        g_log.midLine = data[written - 1] != '\n';
    }
    if (!ok || written < length)
    {
        if (!g_log.dropping)
        {
            g_log.dropError = g_log.file == NULL ? g_log.openError
                              : ok               ? ERROR_DISK_FULL
                                                 : GetLastError();
        }
        g_log.dropping = true;
    }
    return written;
}

DWORD FirstLineEnd(const char *data, DWORD length)
{
    const char *end = (const char *)memchr(data, '\n', length);
    return end != NULL ? (DWORD)(end - data) + 1 : 0;
}

DWORD LastLineEnd(const char *data, DWORD length)
{
    while (length > 0 && data[length - 1] != '\n')
    {
        --length;
    }
    return length;
}

// Writes the output (whole lines, but for a line longer than the buffer or
// one left unfinished), starting a new file at a line end where the size
// or the day asks for one.  Returns how many bytes could not be written.
DWORD Emit(const char *data, DWORD length)
{
    DWORD lost = 0;
    while (length > 0)
    {
        DWORD cut = length;
        bool rotateAfter = false;
        bool byDay = false;
        if (g_log.file != NULL && g_log.size > 0 && g_log.rotation.daily != 0 &&
            Today() != g_log.day)
        {
            if (!g_log.midLine && Rotate(true))
            {
                continue;
            }
            // The line the file ends in is finished there first.
            const DWORD end = g_log.midLine ? FirstLineEnd(data, length) : 0;
            rotateAfter = byDay = end != 0;
            cut = end != 0 ? end : length;
        }
        const unsigned long long limit = g_log.rotation.maxBytes;
        if (limit != 0 && g_log.file != NULL && g_log.size + cut > limit)
        {
            const DWORD room = g_log.size < limit ? (DWORD)(limit - g_log.size) : 0;
            const DWORD end = LastLineEnd(data, room < cut ? room : cut);
            if (end != 0 || g_log.size == 0)
            {
                // Up to the last line end that fits; a line longer than
                // the limit fills a file of its own.
                cut = end != 0 ? end : room;
                rotateAfter = true;
                byDay = false;
            }
            else if (Rotate(false))
            {
                continue;
            }
        }
        lost += cut - Append(data, cut);
        data += cut;
        length -= cut;
        if (rotateAfter && g_log.file != NULL)
        {
            Rotate(byDay);
        }
    }
    return lost;
}

void TellDropped()
{
    LogOperationEvent(EVENT_SERVER_LOG_DROPPED, EVENTLOG_WARNING_TYPE, FMT_SERVER_LOG_DROPPED,
                      g_log.dropped, g_log.path, (unsigned)g_log.dropError);
    g_log.dropped = 0;
}

// Once the log can be written again: a line in it where the output is
// missing, and the event that counts it.
bool Resume(bool now)
{
    if (g_log.file == NULL && (!now && GetTickCount() - g_log.openTriedAt < REOPEN_MS))
    {
        return false;
    }
    if (g_log.file == NULL)
    {
        CreateLogFolders(g_log.path);
        if (!OpenCurrent())
        {
            return false;
        }
    }
    char notice[TEXT_SIZE];
    const int length =
        snprintf(notice, sizeof notice,
                 "%sTavrinSvc: %llu bytes of the server's output are missing here "
                 "(status %u).\r\n",
                 g_log.midLine ? "\r\n" : "", g_log.dropped, (unsigned)g_log.dropError);
    g_log.dropping = false;
    if (Emit(notice, (DWORD)length) != 0)
    {
        return false;
    }
    TellDropped();
    return true;
}

// The copying thread's one way to the file.
void WriteOutput(const char *data, DWORD length)
{
    const bool wasDropping = g_log.dropping;
    if (length == 0)
    {
        return;
    }
    if (!wasDropping || Resume(false))
    {
        g_log.dropped += Emit(data, length);
    }
    else
    {
        g_log.dropped += length;
    }
    if (!wasDropping && g_log.dropping)
    {
        LogOperationEvent(EVENT_SERVER_LOG_DROPPING, EVENTLOG_WARNING_TYPE, FMT_SERVER_LOG_DROPPING,
                          g_log.path, (unsigned)g_log.dropError);
    }
}

// One read into the free end of the buffer.  While a line waits unfinished
// it is written as it is after a moment.  Returns false once every copy of
// the pipe's write end is closed or the service has stopped reading; *got
// then still counts the last bytes read.
bool Receive(char *buffer, DWORD *begin, DWORD end, DWORD *got)
{
    *got = 0;
    memset(&g_copy.read, 0, sizeof g_copy.read);
    g_copy.read.hEvent = g_copy.readDone;
    if (!ReadFile(g_copy.pipe, buffer + end, COPY_BUFFER_SIZE - end, NULL, &g_copy.read) &&
        GetLastError() != ERROR_IO_PENDING)
    {
        return false;
    }
    HANDLE objects[2] = {g_copy.readDone, g_copy.quit};
    DWORD waited;
    while ((waited = WaitForMultipleObjects(
                2, objects, FALSE, *begin < end ? UNFINISHED_LINE_MS : INFINITE)) == WAIT_TIMEOUT)
    {
        WriteOutput(buffer + *begin, end - *begin);
        *begin = end;
    }
    if (waited != WAIT_OBJECT_0)
    {
        CancelIo(g_copy.pipe);
    }
    if (!GetOverlappedResult(g_copy.pipe, &g_copy.read, got, TRUE))
    {
        *got = 0;
        return false;
    }
    return waited == WAIT_OBJECT_0;
}

DWORD WINAPI CopyOutput(LPVOID unused)
{
    (void)unused;
    // On this thread's own stack, which is there for as long as it copies.
    char buffer[COPY_BUFFER_SIZE];
    DWORD begin = 0;
    DWORD end = 0;
    bool more = true;
    while (more)
    {
        DWORD got = 0;
        more = Receive(buffer, &begin, end, &got);
        end += got;
        DWORD complete = LastLineEnd(buffer + begin, end - begin) + begin;
        // At the end, or with one line filling the buffer, what there is
        // goes out as it is.
        if (!more || (complete == begin && end == COPY_BUFFER_SIZE))
        {
            complete = end;
        }
        WriteOutput(buffer + begin, complete - begin);
        memmove(buffer, buffer + complete, end - complete);
        end -= complete;
        begin = 0;
    }
    if (g_log.dropping && !Resume(true) && g_log.dropped > 0)
    {
        TellDropped();
    }
    return 0;
}

void CloseHandleOf(HANDLE *handle)
{
    if (*handle != NULL)
    {
        CloseHandle(*handle);
        *handle = NULL;
    }
}

void CloseCopy()
{
    CloseHandleOf(&g_copy.thread);
    CloseHandleOf(&g_copy.pipe);
    CloseHandleOf(&g_copy.readDone);
    CloseHandleOf(&g_copy.quit);
    CloseCurrent();
}

// A pipe of the service's own: its first instance and its only one, so no
// other program can have made the name first and stand in the service's
// place, nor connect in the server's.  Returns the write end, or null.
HANDLE OpenPipe()
{
    char name[PIPE_NAME_SIZE];
    snprintf(name, sizeof name, "\\\\.\\pipe\\TavrinSvc.%u.%u", (unsigned)GetCurrentProcessId(),
             (unsigned)++g_pipeSerial);
    HANDLE pipe = CreateNamedPipeA(
        name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, PIPE_BUFFER_SIZE, PIPE_BUFFER_SIZE, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE)
    {
        return NULL;
    }
    g_copy.pipe = pipe;
    g_copy.readDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_copy.quit = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (g_copy.readDone == NULL || g_copy.quit == NULL)
    {
        return NULL;
    }
    SECURITY_ATTRIBUTES inheritable;
    memset(&inheritable, 0, sizeof inheritable);
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE output = CreateFileA(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    return output != INVALID_HANDLE_VALUE ? output : NULL;
}
} // namespace

HANDLE OpenServerLog(const char *path, const ServerLogRotation *rotation)
{
    DrainServerLog();
    memset(&g_log, 0, sizeof g_log);
    snprintf(g_log.path, sizeof g_log.path, "%s", path);
    g_log.rotation = *rotation;
    CreateLogFolders(path);

    // A log is never cut: one already over its size is moved aside whole.
    WIN32_FILE_ATTRIBUTE_DATA data;
    memset(&data, 0, sizeof data);
    if (rotation->maxBytes != 0 && GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
        (data.nFileSizeHigh != 0 || data.nFileSizeLow > rotation->maxBytes))
    {
        const DWORD status = MoveAside();
        if (status != 0)
        {
            TellKept(false, status);
            g_log.moveTold = true;
        }
    }

    HANDLE output = NULL;
    DWORD status = 0;
    if (!OpenCurrent())
    {
        status = g_log.openError;
    }
    else if ((output = OpenPipe()) == NULL ||
             (g_copy.thread = CreateThread(NULL, 0, CopyOutput, NULL, 0, NULL)) == NULL)
    {
        status = GetLastError();
    }
    if (status != 0)
    {
        if (output != NULL)
        {
            CloseHandle(output);
        }
        CloseCopy();
        LogOperationEvent(EVENT_SERVER_LOG_FAILED, EVENTLOG_WARNING_TYPE, FMT_SERVER_LOG_FAILED,
                          path, (unsigned)status);
        return NULL;
    }
    return output;
}

void DrainServerLog()
{
    if (g_copy.thread == NULL)
    {
        return;
    }
    if (WaitForSingleObject(g_copy.thread, DRAIN_MS) != WAIT_OBJECT_0)
    {
        SetEvent(g_copy.quit);
        WaitForSingleObject(g_copy.thread, INFINITE);
    }
    CloseCopy();
}
