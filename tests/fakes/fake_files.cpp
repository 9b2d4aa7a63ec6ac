// The fake kernel's file system, pipes and system time (fake_kernel.h).
#include "fake_kernel.h"

#include "fake_kernel_state.h"
#include "fake_security.h"

#include <string.h>

#include <algorithm>

using namespace fake_kernel;

namespace
{
const char PIPE_PREFIX[] = "\\\\.\\pipe\\";
const uint64_t TICKS_PER_MS = 10000;
const uint64_t TICKS_PER_MINUTE = 60 * 1000 * TICKS_PER_MS;
const uint64_t TICKS_PER_DAY = 24 * 60 * TICKS_PER_MINUTE;
// Days from 1 January 1601 to 1 January 1970.
const int64_t DAYS_1601_TO_1970 = 134774;

// Days since 1 January 1970 of a date of the Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The folder a path lies in, "" for a path without one.
std::string Parent(const std::string &path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool IsRoot(const std::string &path)
{
    return path.empty() || (path.size() == 2 && path[1] == ':');
}

bool DirectoryExists(const std::string &path)
{
    return IsRoot(path) || g_state.directories.count(Lower(path)) != 0;
}

bool Held(const std::shared_ptr<FileNode> &node)
{
    return node->heldUntil > g_state.now;
}

// The error of a move or a delete of the file at path (node, null when
// there is none) that is missing or held; 0 when it is neither.
DWORD MissingOrHeld(const std::string &path, const std::shared_ptr<FileNode> &node)
{
    if (node == nullptr)
    {
        return DirectoryExists(Parent(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    return Held(node) ? ERROR_SHARING_VIOLATION : 0;
}

std::shared_ptr<FileNode> FileAt(const std::string &path)
{
    auto found = g_state.files.find(Lower(path));
    return found == g_state.files.end() ? nullptr : found->second;
}

void Unlink(const std::string &path)
{
    auto found = g_state.files.find(Lower(path));
    if (found != g_state.files.end())
    {
        found->second->removed = true;
        g_state.files.erase(found);
    }
}

bool IsPipePath(const std::string &path)
{
    return Lower(path).compare(0, sizeof PIPE_PREFIX - 1, PIPE_PREFIX) == 0;
}

void Complete(Pipe &pipe, DWORD error, DWORD count)
{
    pipe.overlapped->Internal = error;
    pipe.overlapped->InternalHigh = count;
    pipe.pending = false;
    Object *event = Find(pipe.overlapped->hEvent);
    if (event != nullptr)
    {
        SetSignaled(event);
    }
}

// The read in progress takes what is queued, or learns of the pipe's end.
void Serve(Pipe &pipe)
{
    if (!pipe.pending)
    {
        return;
    }
    if (!pipe.queued.empty())
    {
        const DWORD count = (DWORD)std::min<size_t>(pipe.size, pipe.queued.size());
        memcpy(pipe.buffer, pipe.queued.data(), count);
        pipe.queued.erase(0, count);
        Complete(pipe, 0, count);
    }
    else if (pipe.writers == 0)
    {
        Complete(pipe, ERROR_BROKEN_PIPE, 0);
    }
}

// A client's connection to the first instance of the name that has none.
HANDLE ConnectPipe(const FakeCreateFileCall &call, DWORD *error)
{
    auto found = g_state.pipes.find(Lower(call.path));
    if (found == g_state.pipes.end())
    {
        *error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    if (call.creation != OPEN_EXISTING || (call.access & GENERIC_WRITE) == 0)
    {
        *error = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    for (const std::shared_ptr<Pipe> &instance : found->second)
    {
        if (!instance->connected)
        {
            instance->connected = true;
            ++instance->writers;
            HANDLE handle = Add(PIPE_WRITE);
            Object *object = static_cast<Object *>(handle);
            object->pipe = instance;
            object->path = call.path;
            object->inheritable = call.inheritable;
            object->access = call.access;
            return handle;
        }
    }
    *error = FAKE_ERROR_PIPE_BUSY;
    return INVALID_HANDLE_VALUE;
}
} // namespace

namespace fake_kernel
{
void PipeWrite(Pipe &pipe, const std::string &bytes)
{
    pipe.received += bytes.size();
    if (!pipe.readerOpen)
    {
        pipe.refused += bytes.size();
        return;
    }
    pipe.queued += bytes;
    Serve(pipe);
}

void ReleaseWriter(Pipe &pipe)
{
    --pipe.writers;
    Serve(pipe);
}

void CloseReadEnd(Pipe &pipe)
{
    if (pipe.pending)
    {
        Complete(pipe, ERROR_OPERATION_ABORTED, 0);
    }
    pipe.readerOpen = false;
    pipe.refused += pipe.queued.size();
    pipe.queued.clear();
}

uint64_t SystemTime()
{
    return g_state.clockStart + g_state.now * TICKS_PER_MS;
}
} // namespace fake_kernel

uint64_t FakeFileTime(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t days = DaysFromCivil(year, month, day) + DAYS_1601_TO_1970;
    return (uint64_t)days * TICKS_PER_DAY +
           (uint64_t)((hour * 60 + minute) * 60 + second) * 1000 * TICKS_PER_MS;
}

void FakeSetSystemTime(uint64_t utcAtStart, int64_t localAheadMinutes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.clockStart = utcAtStart;
    g_state.localAheadMinutes = localAheadMinutes;
}

void FakeFsAddDirectory(const char *path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.directories.insert(Lower(path));
}

void FakeFsAddFile(const char *path, uint64_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Unlink(path);
    std::shared_ptr<FileNode> node = std::make_shared<FileNode>();
    node->path = path;
    node->size = size;
    node->lastWrite = SystemTime();
    g_state.files[Lower(path)] = node;
}

bool FakeFsIsDirectory(const char *path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.directories.count(Lower(path)) != 0;
}

std::string FakeFsDirectorySecurity(const char *path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_state.directorySecurity.find(Lower(path));
    return found == g_state.directorySecurity.end() ? std::string() : found->second;
}

bool FakeFsIsFile(const char *path, uint64_t *size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<FileNode> node = FileAt(path);
    if (node == nullptr)
    {
        return false;
    }
    if (size != nullptr)
    {
        *size = node->size;
    }
    return true;
}

std::string FakeFsWritten(const char *path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<FileNode> node = FileAt(path);
    return node == nullptr ? std::string() : node->written;
}

std::vector<std::string> FakeFsFiles()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> paths;
    for (const auto &file : g_state.files)
    {
        paths.push_back(file.second->path);
    }
    return paths;
}

void FakeFsFailCreateFile(DWORD lastError)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.createFileFails = true;
    g_state.createFileError = lastError;
}

void FakeFsFailMove(DWORD lastError)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.moveFails = true;
    g_state.moveError = lastError;
}

void FakeFsFailWrites(uint64_t from, uint64_t until, DWORD lastError)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.writesFailFrom = from;
    g_state.writesFailUntil = until;
    g_state.writeError = lastError;
}

void FakeFsHoldFile(const char *path, uint64_t until)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<FileNode> node = FileAt(path);
    if (node != nullptr)
    {
        node->heldUntil = until;
    }
}

void FakeFsSetLastWrite(const char *path, uint64_t fileTime)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<FileNode> node = FileAt(path);
    if (node != nullptr)
    {
        node->lastWrite = fileTime;
    }
}

std::vector<FakeCreateFileCall> FakeCreateFileCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.createFileCalls;
}

void FakeSquatNextPipe()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.squatNext = true;
}

uint64_t FakeSquattedBytes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    uint64_t bytes = 0;
    for (const auto &name : g_state.pipes)
    {
        for (const std::shared_ptr<Pipe> &instance : name.second)
        {
            bytes += instance->squatter ? instance->received : 0;
        }
    }
    return bytes;
}

uint64_t FakeRefusedPipeBytes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    uint64_t bytes = 0;
    for (const auto &name : g_state.pipes)
    {
        for (const std::shared_ptr<Pipe> &instance : name.second)
        {
            bytes += instance->refused;
        }
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// The calls themselves.

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES attributes, DWORD creation, DWORD flags,
                          HANDLE templateFile)
{
    (void)flags;
    (void)templateFile;
    std::lock_guard<std::mutex> lock(g_mutex);
    FakeCreateFileCall call;
    call.path = fileName != nullptr ? fileName : "";
    call.access = access;
    call.share = shareMode;
    call.inheritable = attributes != nullptr && attributes->bInheritHandle;
    call.creation = creation;
    call.result = INVALID_HANDLE_VALUE;

    DWORD error = 0;
    std::shared_ptr<FileNode> node = FileAt(call.path);
    if (g_state.createFileFails)
    {
        error = g_state.createFileError;
    }
    else if (IsPipePath(call.path))
    {
        call.result = ConnectPipe(call, &error);
    }
    else if ((creation != OPEN_ALWAYS && creation != OPEN_EXISTING) || call.path.empty())
    {
        error = ERROR_INVALID_PARAMETER;
    }
    else if (g_state.directories.count(Lower(call.path)) != 0)
    {
        error = ERROR_ACCESS_DENIED;
    }
    else if (!DirectoryExists(Parent(call.path)))
    {
        error = ERROR_PATH_NOT_FOUND;
    }
    else if (creation == OPEN_EXISTING && node == nullptr)
    {
        error = ERROR_FILE_NOT_FOUND;
    }
    else if (node != nullptr && (access & DELETE) != 0 && Held(node))
    {
        error = ERROR_SHARING_VIOLATION;
    }
    if (error == 0 && call.result == INVALID_HANDLE_VALUE)
    {
        if (node == nullptr)
        {
            node = std::make_shared<FileNode>();
            node->path = call.path;
            node->lastWrite = SystemTime();
            g_state.files[Lower(call.path)] = node;
        }
        call.result = Add(FILE_HANDLE);
        Object *object = static_cast<Object *>(call.result);
        object->path = call.path;
        object->inheritable = call.inheritable;
        object->access = access;
        object->node = node;
    }
    g_state.createFileCalls.push_back(call);
    if (error != 0)
    {
        SetLastError(error);
    }
    return call.result;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path = pathName != nullptr ? pathName : "";
    if (IsRoot(path) || g_state.directories.count(Lower(path)) != 0 || FileAt(path) != nullptr)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!DirectoryExists(Parent(path)))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string security;
    DWORD error = FakeDescribeSecurity(attributes, &security);
    if (error != 0)
    {
        SetLastError(error);
        return FALSE;
    }
    g_state.directories.insert(Lower(path));
    g_state.directorySecurity[Lower(path)] = security;
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_state.moveFails)
    {
        SetLastError(g_state.moveError);
        return FALSE;
    }
    std::shared_ptr<FileNode> source = FileAt(existingName);
    std::shared_ptr<FileNode> target = FileAt(newName);
    DWORD error = MissingOrHeld(existingName, source);
    if (error == 0 && target != nullptr)
    {
        // A name that another program holds cannot be replaced either.
        error = (flags & MOVEFILE_REPLACE_EXISTING) == 0 ? ERROR_ALREADY_EXISTS
                : Held(target)                           ? ERROR_ACCESS_DENIED
                                                         : 0;
    }
    if (error != 0)
    {
        SetLastError(error);
        return FALSE;
    }
    Unlink(newName);
    g_state.files.erase(Lower(existingName));
    source->path = newName;
    g_state.files[Lower(newName)] = source;
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = fileName != nullptr ? fileName : "";
    const DWORD error = MissingOrHeld(path, FileAt(path));
    if (error != 0)
    {
        SetLastError(error);
        return FALSE;
    }
    Unlink(path);
    return TRUE;
}

BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<FileNode> node = FileAt(fileName != nullptr ? fileName : "");
    if (level != GetFileExInfoStandard || information == nullptr || node == nullptr)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    WIN32_FILE_ATTRIBUTE_DATA *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(information);
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = (DWORD)(node->size >> 32);
    data->nFileSizeLow = (DWORD)(node->size & 0xFFFFFFFFu);
    data->ftLastWriteTime.dwHighDateTime = (DWORD)(node->lastWrite >> 32);
    data->ftLastWriteTime.dwLowDateTime = (DWORD)(node->lastWrite & 0xFFFFFFFFu);
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, const void *buffer, DWORD count, LPDWORD written,
                      LPOVERLAPPED overlapped)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(file);
    if (written != nullptr)
    {
        *written = 0;
    }
    if (object == nullptr || object->kind != FILE_HANDLE || overlapped != nullptr ||
        written == nullptr)
    {
        SetLastError(object == nullptr ? FAKE_ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((object->access & FILE_APPEND_DATA) == 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (g_state.writesFailFrom <= g_state.now && g_state.now < g_state.writesFailUntil)
    {
        SetLastError(g_state.writeError);
        return FALSE;
    }
    FileNode &node = *object->node;
    node.written.append(static_cast<const char *>(buffer), count);
    node.size += count;
    node.lastWrite = SystemTime();
    *written = count;
    return TRUE;
}

HANDLE WINAPI CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                               DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeout,
                               LPSECURITY_ATTRIBUTES attributes)
{
    (void)outBufferSize;
    (void)inBufferSize;
    (void)defaultTimeout;
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = name != nullptr ? name : "";
    // Only what the service asks for: a byte pipe it reads, asynchronously.
    if (!IsPipePath(path) ||
        (openMode & ~(FILE_FLAG_FIRST_PIPE_INSTANCE)) !=
            (PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED) ||
        pipeMode != (PIPE_TYPE_BYTE | PIPE_WAIT) || maxInstances == 0 || attributes != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::shared_ptr<Pipe>> &instances = g_state.pipes[Lower(path)];
    if (g_state.squatNext)
    {
        g_state.squatNext = false;
        std::shared_ptr<Pipe> squatter = std::make_shared<Pipe>();
        squatter->name = path;
        squatter->squatter = true;
        squatter->maxInstances = 255;
        instances.insert(instances.begin(), squatter);
    }
    if (!instances.empty() && (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!instances.empty() && instances.size() >= instances.front()->maxInstances)
    {
        SetLastError(FAKE_ERROR_PIPE_BUSY);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<Pipe> pipe = std::make_shared<Pipe>();
    pipe->name = path;
    pipe->maxInstances = instances.empty() ? maxInstances : instances.front()->maxInstances;
    instances.push_back(pipe);
    HANDLE handle = Add(PIPE_READ);
    static_cast<Object *>(handle)->pipe = pipe;
    static_cast<Object *>(handle)->path = path;
    return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(file);
    if (object == nullptr || object->kind != PIPE_READ)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Pipe &pipe = *object->pipe;
    Object *event = overlapped != nullptr ? Find(overlapped->hEvent) : nullptr;
    // Only asynchronous reads, one at a time, each with its event.
    if (event == nullptr || event->kind != EVENT || pipe.pending || count == 0 || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    event->signaled = false;
    if (pipe.queued.empty() && pipe.writers == 0)
    {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    pipe.pending = true;
    pipe.buffer = static_cast<char *>(buffer);
    pipe.size = count;
    pipe.overlapped = overlapped;
    pipe.reader = std::this_thread::get_id();
    overlapped->Internal = FAKE_PENDING;
    Serve(pipe);
    if (!pipe.pending)
    {
        if (read != nullptr)
        {
            *read = (DWORD)overlapped->InternalHigh;
        }
        return TRUE;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                BOOL wait)
{
    HANDLE event = NULL;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Object *object = Find(file);
        if (object == nullptr || overlapped == nullptr || transferred == nullptr)
        {
            SetLastError(FAKE_ERROR_INVALID_HANDLE);
            return FALSE;
        }
        event = overlapped->hEvent;
    }
    bool pending;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        pending = overlapped->Internal == FAKE_PENDING;
    }
    if (pending && wait)
    {
        WaitUnrecorded(1, &event, INFINITE);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (overlapped->Internal == FAKE_PENDING)
    {
        SetLastError(FAKE_ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    *transferred = (DWORD)overlapped->InternalHigh;
    if (overlapped->Internal != 0)
    {
        SetLastError((DWORD)overlapped->Internal);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CancelIo(HANDLE file)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(file);
    if (object == nullptr)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only what the calling thread started is cancelled.
    if (object->kind == PIPE_READ && object->pipe->pending &&
        object->pipe->reader == std::this_thread::get_id())
    {
        Complete(*object->pipe, ERROR_OPERATION_ABORTED, 0);
    }
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const uint64_t now = SystemTime();
    time->dwHighDateTime = (DWORD)(now >> 32);
    time->dwLowDateTime = (DWORD)(now & 0xFFFFFFFFu);
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *utc, LPFILETIME local)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const uint64_t ticks = (((uint64_t)utc->dwHighDateTime << 32) | utc->dwLowDateTime) +
                           (uint64_t)(g_state.localAheadMinutes * (int64_t)TICKS_PER_MINUTE);
    local->dwHighDateTime = (DWORD)(ticks >> 32);
    local->dwLowDateTime = (DWORD)(ticks & 0xFFFFFFFFu);
    return TRUE;
}
