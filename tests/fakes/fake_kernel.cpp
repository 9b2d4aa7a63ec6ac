#include "fake_kernel.h"

#include "fake_platform.h"
#include "fake_security.h"
#include "fake_service.h"

#include <ctype.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace
{
const uint64_t NEVER = UINT64_MAX;
const DWORD FAKE_ERROR_INVALID_HANDLE = 6;
const DWORD FAKE_ERROR_INSUFFICIENT_BUFFER = 122;
// How long the dispatcher waits for a busy service thread before it looks
// anyway: far more than any test needs.
const auto QUIET_LIMIT = std::chrono::seconds(30);
// What the fake says one attribute list needs.
const SIZE_T ATTRIBUTE_LIST_SIZE = 48;

enum Kind
{
    EVENT,
    PROCESS,
    THREAD,
    FILE_HANDLE,
    TOKEN
};

struct Object
{
    Kind kind;
    bool signaled = false;
    bool manualReset = true;
    bool closed = false;
    // Processes.
    size_t record = 0;
    uint64_t endAt = NEVER;
    DWORD scriptedExit = 0;
    DWORD endsAfterStopMs = 0;
    // Files.
    std::string path;
    bool inheritable = false;
};

struct FileEntry
{
    std::string path;
    uint64_t size;
};

struct State
{
    uint64_t now = 0;
    std::vector<std::unique_ptr<Object>> objects;
    std::deque<FakeServerScript> scripts;
    std::vector<FakeProcessRecord> processes;
    std::vector<FakeWaitCall> waits;
    std::vector<DWORD> terminations;
    bool createEventFails = false;
    DWORD createEventError = 0;
    bool serviceRunning = false;
    int parked = 0;
    uint64_t generation = 0; // moves whenever something a waiter waits for changes
    bool aborted = false;
    bool parkTimedWaits = false;
    std::set<std::string> hidden;
    std::map<const void *, size_t> lists; // list memory -> index into listUses
    std::vector<FakeAttributeListUse> listUses;
    std::map<std::string, std::string> environment;
    std::set<std::string> directories;
    std::map<std::string, std::string> directorySecurity; // as FakeDescribeSecurity gives it
    std::map<std::string, FileEntry> files;
    bool createFileFails = false;
    DWORD createFileError = 0;
    bool moveFails = false;
    DWORD moveError = 0;
    std::vector<FakeCreateFileCall> createFileCalls;
    DWORD nextProcessId = 4242;
    bool tokenReadable = true;
    std::string tokenUser = "S-1-5-18"; // LocalSystem, as a service runs by default
};

std::mutex g_mutex;
std::condition_variable g_changed;
State g_state;

void Reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State();
}
FAKE_REGISTER_RESET(Reset);

std::string Lower(const std::string &text)
{
    std::string lower = text;
    for (char &c : lower)
    {
        c = (char)tolower((unsigned char)c);
    }
    return lower;
}

Object *Find(HANDLE handle)
{
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        if (object.get() == handle && !object->closed)
        {
            return object.get();
        }
    }
    return nullptr;
}

HANDLE Add(Kind kind)
{
    g_state.objects.push_back(std::unique_ptr<Object>(new Object()));
    g_state.objects.back()->kind = kind;
    return g_state.objects.back().get();
}

// Something a parked waiter may wait for has changed: every parked waiter is
// busy again from this moment, before it even wakes, so that the dispatcher
// never takes it for quiet.
void Wake()
{
    g_state.parked = 0;
    ++g_state.generation;
    g_changed.notify_all();
}

void EndProcess(Object *process, DWORD exitCode, bool terminated)
{
    if (process->signaled)
    {
        return;
    }
    process->signaled = true;
    process->endAt = g_state.now;
    FakeProcessRecord &record = g_state.processes[process->record];
    record.ended = true;
    record.endedAt = (DWORD)g_state.now;
    record.exitCode = exitCode;
    record.terminated = terminated;
    Wake();
}

// Every process whose scripted end has come ends now.
void Materialize()
{
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        if (object->kind == PROCESS && !object->signaled && object->endAt <= g_state.now)
        {
            EndProcess(object.get(), object->scriptedExit, false);
        }
    }
}

bool Signaled(Object *object)
{
    return object->kind == EVENT || object->kind == PROCESS ? object->signaled : false;
}

DWORD RecordWait(DWORD count, DWORD timeout, DWORD result)
{
    g_state.waits.push_back(
        FakeWaitCall{std::this_thread::get_id(), count, timeout, result, g_state.now});
    return result;
}

DWORD Wait(DWORD count, const HANDLE *handles, DWORD timeout)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    std::vector<Object *> objects;
    for (DWORD i = 0; i < count; ++i)
    {
        Object *object = Find(handles[i]);
        if (object == nullptr)
        {
            SetLastError(FAKE_ERROR_INVALID_HANDLE);
            return RecordWait(count, timeout, WAIT_FAILED);
        }
        objects.push_back(object);
    }
    const uint64_t deadline = timeout == INFINITE ? NEVER : g_state.now + timeout;
    for (;;)
    {
        if (g_state.aborted)
        {
            return RecordWait(count, timeout, WAIT_FAILED);
        }
        Materialize();
        for (DWORD i = 0; i < count; ++i)
        {
            if (Signaled(objects[i]))
            {
                if (objects[i]->kind == EVENT && !objects[i]->manualReset)
                {
                    objects[i]->signaled = false;
                }
                return RecordWait(count, timeout, WAIT_OBJECT_0 + i);
            }
        }
        if (g_state.now >= deadline)
        {
            return RecordWait(count, timeout, WAIT_TIMEOUT);
        }
        uint64_t next = deadline;
        for (Object *object : objects)
        {
            if (object->kind == PROCESS && object->endAt < next)
            {
                next = object->endAt;
            }
        }
        if (next != NEVER && (next != deadline || !g_state.parkTimedWaits))
        {
            g_state.now = next;
            continue;
        }
        // Nothing scripted ends this wait: only another thread can.
        ++g_state.parked;
        const uint64_t generation = g_state.generation;
        g_changed.notify_all();
        g_changed.wait(lock);
        if (g_state.generation == generation)
        {
            --g_state.parked;
        }
    }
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

// Fake versions of the calls the program resolves at run time.
BOOL WINAPI FakeInitializeProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count,
                                                  DWORD flags, PSIZE_T size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (count != 1 || flags != 0 || size == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (list == nullptr || *size < ATTRIBUTE_LIST_SIZE)
    {
        *size = ATTRIBUTE_LIST_SIZE;
        SetLastError(FAKE_ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The memory is the caller's: it must take the size said.
    memset(list, 0xA5, ATTRIBUTE_LIST_SIZE);
    g_state.lists[list] = g_state.listUses.size();
    g_state.listUses.push_back(FakeAttributeListUse{true, false, {}});
    return TRUE;
}

BOOL WINAPI FakeUpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags,
                                          ULONG_PTR attribute, LPVOID value, SIZE_T size,
                                          LPVOID previous, PSIZE_T returnSize)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_state.lists.find(list);
    if (found == g_state.lists.end() || flags != 0 ||
        attribute != PROC_THREAD_ATTRIBUTE_HANDLE_LIST || value == nullptr || size == 0 ||
        size % sizeof(HANDLE) != 0 || previous != nullptr || returnSize != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const HANDLE *handles = static_cast<const HANDLE *>(value);
    g_state.listUses[found->second].handles.assign(handles, handles + size / sizeof(HANDLE));
    return TRUE;
}

void WINAPI FakeDeleteProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_state.lists.find(list);
    if (found != g_state.lists.end())
    {
        g_state.listUses[found->second].deleted = true;
        g_state.lists.erase(found);
    }
}

// The pseudo-handle the system gives for the calling process.
const HANDLE CURRENT_PROCESS = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const DWORD FAKE_ERROR_NOACCESS = 998;

BOOL WINAPI FakeOpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (process != CURRENT_PROCESS || access != TOKEN_QUERY || token == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = Add(TOKEN);
    return TRUE;
}

// The account as the system hands it over: the record, then the SID it
// points to, in the caller's buffer, which must be aligned for the record.
BOOL WINAPI FakeGetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information,
                                    DWORD length, PDWORD returned)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(token);
    if (object == nullptr || object->kind != TOKEN)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (kind != TokenUser || returned == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!g_state.tokenReadable)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::vector<BYTE> sid = FakeSidBytes(g_state.tokenUser);
    const DWORD needed = (DWORD)(sizeof(TOKEN_USER) + sid.size());
    *returned = needed;
    if (information == nullptr || length < needed)
    {
        SetLastError(FAKE_ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (reinterpret_cast<uintptr_t>(information) % alignof(TOKEN_USER) != 0)
    {
        SetLastError(FAKE_ERROR_NOACCESS);
        return FALSE;
    }
    BYTE *bytes = static_cast<BYTE *>(information);
    memcpy(bytes + sizeof(TOKEN_USER), sid.data(), sid.size());
    TOKEN_USER user;
    user.User.Sid = bytes + sizeof(TOKEN_USER);
    user.User.Attributes = 0;
    memcpy(bytes, &user, sizeof user);
    return TRUE;
}

char g_kernelModule;
char g_advapiModule;
} // namespace

void FakeSetTokenUser(const char *sid)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.tokenReadable = sid != nullptr;
    g_state.tokenUser = sid != nullptr ? sid : "";
}

void FakeQueueServerScript(FakeServerScript script)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.scripts.push_back(script);
}

std::vector<FakeProcessRecord> FakeProcesses()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Materialize();
    return g_state.processes;
}

void FakeEndProcess(size_t index, DWORD exitCode)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        if (object->kind == PROCESS && object->record == index)
        {
            EndProcess(object.get(), exitCode, false);
        }
    }
}

uint64_t FakeNow()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.now;
}

std::vector<FakeWaitCall> FakeWaits()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.waits;
}

std::vector<DWORD> FakeTerminations()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.terminations;
}

int FakeOpenKernelHandles()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int open = 0;
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        open += object->closed ? 0 : 1;
    }
    return open;
}

void FakeFailCreateEvent(DWORD lastError)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.createEventFails = true;
    g_state.createEventError = lastError;
}

void FakeParkTimedWaits(bool park)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.parkTimedWaits = park;
}

void FakeServiceThreadRunning(bool running)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.serviceRunning = running;
    g_changed.notify_all();
}

bool FakeAwaitServiceQuiet()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait_for(lock, QUIET_LIMIT,
                       [] { return !g_state.serviceRunning || g_state.parked > 0; });
    return !g_state.serviceRunning;
}

void FakeAbortWaits()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.aborted = true;
    Wake();
}

void FakeStopRequestSent()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        if (object->kind == PROCESS && !object->signaled && object->endsAfterStopMs != FAKE_NEVER)
        {
            uint64_t end = g_state.now + object->endsAfterStopMs;
            if (end < object->endAt)
            {
                object->endAt = end;
                object->scriptedExit = 0;
            }
        }
    }
    Materialize();
    Wake();
}

void FakeHideSystemCall(const char *name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.hidden.insert(name);
}

std::vector<FakeAttributeListUse> FakeAttributeLists()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.listUses;
}

std::vector<HANDLE> FakeHandleListOf(LPSTARTUPINFOA startup, DWORD creationFlags)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (startup == nullptr || (creationFlags & EXTENDED_STARTUPINFO_PRESENT) == 0 ||
        startup->cb != sizeof(STARTUPINFOEXA))
    {
        return {};
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list =
        reinterpret_cast<LPSTARTUPINFOEXA>(startup)->lpAttributeList;
    auto found = g_state.lists.find(list);
    return found == g_state.lists.end() ? std::vector<HANDLE>()
                                        : g_state.listUses[found->second].handles;
}

bool FakeIsFileHandle(HANDLE handle, std::string *path, bool *inheritable)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(handle);
    if (object == nullptr || object->kind != FILE_HANDLE)
    {
        return false;
    }
    *path = object->path;
    *inheritable = object->inheritable;
    return true;
}

void FakeSetEnvironmentVariable(const char *name, const char *value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.environment[Lower(name)] = value;
}

void FakeFsAddDirectory(const char *path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.directories.insert(Lower(path));
}

void FakeFsAddFile(const char *path, uint64_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.files[Lower(path)] = FileEntry{path, size};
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
    auto found = g_state.files.find(Lower(path));
    if (found == g_state.files.end())
    {
        return false;
    }
    if (size != nullptr)
    {
        *size = found->second.size;
    }
    return true;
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

std::vector<FakeCreateFileCall> FakeCreateFileCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.createFileCalls;
}

void FakeKernelNewProcess(HANDLE *process, HANDLE *thread, DWORD *processId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FakeServerScript script = {FAKE_NEVER, 0, 0};
    if (!g_state.scripts.empty())
    {
        script = g_state.scripts.front();
        g_state.scripts.pop_front();
    }
    *process = Add(PROCESS);
    Object *object = static_cast<Object *>(*process);
    object->record = g_state.processes.size();
    object->endAt = script.endsAfterMs == FAKE_NEVER ? NEVER : g_state.now + script.endsAfterMs;
    object->scriptedExit = script.exitCode;
    object->endsAfterStopMs = script.endsAfterStopMs;
    *thread = Add(THREAD);
    static_cast<Object *>(*thread)->record = object->record;
    *processId = g_state.nextProcessId++;
    FakeProcessRecord record = FakeProcessRecord();
    record.process = *process;
    record.startedAt = (DWORD)g_state.now;
    g_state.processes.push_back(record);
}

void FakeKernelSleep(DWORD milliseconds)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.now += milliseconds;
    Materialize();
}

// ---------------------------------------------------------------------------
// The calls themselves.

DWORD WINAPI GetTickCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return (DWORD)g_state.now;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name)
{
    (void)attributes;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_state.createEventFails || name != nullptr)
    {
        SetLastError(g_state.createEventFails ? g_state.createEventError : ERROR_INVALID_PARAMETER);
        return NULL;
    }
    HANDLE event = Add(EVENT);
    Object *object = static_cast<Object *>(event);
    object->manualReset = manualReset != FALSE;
    object->signaled = initialState != FALSE;
    return event;
}

BOOL WINAPI SetEvent(HANDLE event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(event);
    if (object == nullptr || object->kind != EVENT)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->signaled = true;
    Wake();
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(handle);
    if (object == nullptr)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->closed = true;
    if (object->kind == PROCESS)
    {
        g_state.processes[object->record].processClosed = true;
    }
    if (object->kind == THREAD)
    {
        g_state.processes[object->record].threadClosed = true;
    }
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return Wait(1, &object, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll,
                                    DWORD milliseconds)
{
    if (waitAll || count == 0 || objects == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return Wait(count, objects, milliseconds);
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(process);
    if (object == nullptr || object->kind != PROCESS || exitCode == nullptr)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Materialize();
    *exitCode = object->signaled ? g_state.processes[object->record].exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Object *object = Find(process);
    if (object == nullptr || object->kind != PROCESS)
    {
        SetLastError(FAKE_ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_state.terminations.push_back(exitCode);
    Materialize();
    EndProcess(object, exitCode, true);
    return TRUE;
}

HANDLE WINAPI GetCurrentProcess(void)
{
    return CURRENT_PROCESS;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName == nullptr)
    {
        return nullptr;
    }
    std::string name = Lower(moduleName);
    if (name == "kernel32.dll")
    {
        return reinterpret_cast<HMODULE>(&g_kernelModule);
    }
    if (name == "advapi32.dll")
    {
        return reinterpret_cast<HMODULE>(&g_advapiModule);
    }
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (procName == nullptr)
    {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_state.hidden.count(procName) != 0)
        {
            return nullptr;
        }
    }
    std::string name = procName;
    void (*found)(void) = nullptr;
    if (module == reinterpret_cast<HMODULE>(&g_kernelModule))
    {
        if (name == "InitializeProcThreadAttributeList")
        {
            found = reinterpret_cast<void (*)(void)>(FakeInitializeProcThreadAttributeList);
        }
        else if (name == "UpdateProcThreadAttribute")
        {
            found = reinterpret_cast<void (*)(void)>(FakeUpdateProcThreadAttribute);
        }
        else if (name == "DeleteProcThreadAttributeList")
        {
            found = reinterpret_cast<void (*)(void)>(FakeDeleteProcThreadAttributeList);
        }
    }
    if (module == reinterpret_cast<HMODULE>(&g_advapiModule))
    {
        static const struct
        {
            const char *name;
            void (*call)(void);
        } ADVAPI[] = {
            {"RegisterServiceCtrlHandlerExA",
             reinterpret_cast<void (*)(void)>(FakeRegisterServiceCtrlHandlerExA)},
            {"InitializeSid", reinterpret_cast<void (*)(void)>(FakeInitializeSid)},
            {"GetSidSubAuthority", reinterpret_cast<void (*)(void)>(FakeGetSidSubAuthority)},
            {"InitializeAcl", reinterpret_cast<void (*)(void)>(FakeInitializeAcl)},
            {"AddAccessAllowedAceEx", reinterpret_cast<void (*)(void)>(FakeAddAccessAllowedAceEx)},
            {"InitializeSecurityDescriptor",
             reinterpret_cast<void (*)(void)>(FakeInitializeSecurityDescriptor)},
            {"SetSecurityDescriptorDacl",
             reinterpret_cast<void (*)(void)>(FakeSetSecurityDescriptorDacl)},
            {"SetSecurityDescriptorControl",
             reinterpret_cast<void (*)(void)>(FakeSetSecurityDescriptorControl)},
            {"OpenProcessToken", reinterpret_cast<void (*)(void)>(FakeOpenProcessToken)},
            {"GetTokenInformation", reinterpret_cast<void (*)(void)>(FakeGetTokenInformation)},
            {"EqualSid", reinterpret_cast<void (*)(void)>(FakeEqualSid)},
        };
        for (const auto &call : ADVAPI)
        {
            if (name == call.name)
            {
                found = call.call;
            }
        }
    }
    return reinterpret_cast<FARPROC>(found);
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size)
{
    std::string out;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const std::string text = source != nullptr ? source : "";
        size_t i = 0;
        while (i < text.size())
        {
            size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
            if (close != std::string::npos)
            {
                auto found = g_state.environment.find(Lower(text.substr(i + 1, close - i - 1)));
                if (found != g_state.environment.end())
                {
                    out += found->second;
                    i = close + 1;
                    continue;
                }
            }
            out += text[i];
            ++i;
        }
    }
    const DWORD needed = (DWORD)out.size() + 1;
    if (destination != nullptr && size >= needed)
    {
        memcpy(destination, out.c_str(), needed);
    }
    return needed;
}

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
    if (g_state.createFileFails)
    {
        error = g_state.createFileError;
    }
    else if (creation != OPEN_ALWAYS || call.path.empty())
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
    if (error != 0)
    {
        g_state.createFileCalls.push_back(call);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (g_state.files.count(Lower(call.path)) == 0)
    {
        g_state.files[Lower(call.path)] = FileEntry{call.path, 0};
    }
    HANDLE file = Add(FILE_HANDLE);
    static_cast<Object *>(file)->path = call.path;
    static_cast<Object *>(file)->inheritable = call.inheritable;
    call.result = file;
    g_state.createFileCalls.push_back(call);
    return file;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path = pathName != nullptr ? pathName : "";
    if (IsRoot(path) || g_state.directories.count(Lower(path)) != 0 ||
        g_state.files.count(Lower(path)) != 0)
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
    auto source = g_state.files.find(Lower(existingName));
    if (source == g_state.files.end())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (g_state.files.count(Lower(newName)) != 0 && (flags & MOVEFILE_REPLACE_EXISTING) == 0)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    FileEntry moved = FileEntry{newName, source->second.size};
    g_state.files.erase(source);
    g_state.files[Lower(newName)] = moved;
    return TRUE;
}

BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_state.files.find(Lower(fileName != nullptr ? fileName : ""));
    if (level != GetFileExInfoStandard || information == nullptr || found == g_state.files.end())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    WIN32_FILE_ATTRIBUTE_DATA *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(information);
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = (DWORD)(found->second.size >> 32);
    data->nFileSizeLow = (DWORD)(found->second.size & 0xFFFFFFFFu);
    return TRUE;
}
