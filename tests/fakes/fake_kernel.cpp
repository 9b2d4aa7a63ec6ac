#include "fake_kernel.h"

#include "fake_kernel_state.h"
#include "fake_platform.h"
#include "fake_security.h"
#include "fake_service.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <chrono>

namespace fake_kernel
{
std::mutex g_mutex;
std::condition_variable g_changed;
State g_state;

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

// Every waiter looks again; nobody is stalled from this moment, before any
// of them even wakes, so that the dispatcher never takes the service for
// quiet meanwhile.
void Wake()
{
    g_state.stalled = false;
    ++g_state.generation;
    g_changed.notify_all();
}

void SetSignaled(Object *object)
{
    object->signaled = true;
    Wake();
}
} // namespace fake_kernel

using namespace fake_kernel;

namespace
{
const DWORD FAKE_ERROR_INSUFFICIENT_BUFFER = 122;
// How long the dispatcher waits for a busy service thread before it looks
// anyway: far more than any test needs.
const auto QUIET_LIMIT = std::chrono::seconds(30);
// What the fake says one attribute list needs.
const SIZE_T ATTRIBUTE_LIST_SIZE = 48;

// Whether this thread counts among those the clock waits for.
thread_local bool t_tracked = false;

// The threads CreateThread made, joined at every reset and at the end of
// the test program (before the state they use goes: it is made first).
struct Threads
{
    std::vector<std::thread> running;

    void JoinAll()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            threads.swap(running);
            // A thread a test left waiting is made to return.
            g_state.aborted = true;
            Wake();
        }
        for (std::thread &thread : threads)
        {
            thread.join();
        }
    }

    ~Threads()
    {
        JoinAll();
    }
};
Threads g_threads;

void Reset()
{
    g_threads.JoinAll();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State();
}
FAKE_REGISTER_RESET(Reset);

// The process's hold on its pipe ends, and with it whatever it had yet to
// write.
void Release(Object *process)
{
    if (process->output != nullptr)
    {
        ReleaseWriter(*process->output);
        process->output.reset();
    }
    process->outputs.clear();
    process->releaseAt = NEVER;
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
    if (process->output != nullptr)
    {
        process->releaseAt =
            process->holdsOutputMs == FAKE_NEVER ? NEVER : g_state.now + process->holdsOutputMs;
        if (process->releaseAt <= g_state.now)
        {
            Release(process);
        }
    }
    Wake();
}

// When the process's next write is due; NEVER when none is, or none can
// reach its pipe.
uint64_t NextWrite(const Object *process)
{
    if (process->output == nullptr || process->outputs.empty())
    {
        return NEVER;
    }
    return g_state.processes[process->record].startedAt + (uint64_t)process->outputs.front().atMs;
}

// Everything scripted up to now happens now: writes first, then ends, then
// the ends of holds on pipes.
void Materialize()
{
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        if (object->kind != PROCESS)
        {
            continue;
        }
        while (NextWrite(object.get()) <= g_state.now)
        {
            PipeWrite(*object->output, object->outputs.front().bytes);
            object->outputs.erase(object->outputs.begin());
        }
        if (!object->signaled && object->endAt <= g_state.now)
        {
            EndProcess(object.get(), object->scriptedExit, false);
        }
        if (object->releaseAt <= g_state.now)
        {
            Release(object.get());
        }
    }
}

bool Signaled(Object *object)
{
    return object->kind == EVENT || object->kind == PROCESS || object->kind == THREAD
               ? object->signaled
               : false;
}

// Whether another wait has what it waits for, or has timed out, and its
// thread has yet to see it: the clock waits for that thread.
bool AnotherWaitIsDone(const WaitInProgress *self)
{
    for (const WaitInProgress *wait : g_state.waiting)
    {
        if (wait == self)
        {
            continue;
        }
        if (wait->deadline <= g_state.now)
        {
            return true;
        }
        for (Object *object : wait->objects)
        {
            if (Signaled(object))
            {
                return true;
            }
        }
    }
    return false;
}

// The first moment after now at which something scripted happens, or a
// wait times out; NEVER for none.
uint64_t NextEvent()
{
    uint64_t next = NEVER;
    for (const WaitInProgress *wait : g_state.waiting)
    {
        if (!g_state.parkTimedWaits && wait->deadline < next)
        {
            next = wait->deadline;
        }
    }
    for (const std::unique_ptr<Object> &object : g_state.objects)
    {
        if (object->kind != PROCESS)
        {
            continue;
        }
        const uint64_t moments[] = {object->signaled ? NEVER : object->endAt, object->releaseAt,
                                    NextWrite(object.get())};
        for (uint64_t moment : moments)
        {
            next = moment < next ? moment : next;
        }
    }
    return next;
}

DWORD Wait(DWORD count, const HANDLE *handles, DWORD timeout, bool record)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    WaitInProgress self;
    for (DWORD i = 0; i < count; ++i)
    {
        Object *object = Find(handles[i]);
        if (object == nullptr)
        {
            SetLastError(FAKE_ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        self.objects.push_back(object);
    }
    self.deadline = timeout == INFINITE ? NEVER : g_state.now + timeout;
    g_state.waiting.push_back(&self);
    if (t_tracked)
    {
        --g_state.busy;
    }
    DWORD result = WAIT_TIMEOUT;
    for (;;)
    {
        if (g_state.aborted)
        {
            result = WAIT_FAILED;
            break;
        }
        Materialize();
        bool done = false;
        for (DWORD i = 0; i < count && !done; ++i)
        {
            if (Signaled(self.objects[i]))
            {
                if (self.objects[i]->kind == EVENT && !self.objects[i]->manualReset)
                {
                    self.objects[i]->signaled = false;
                }
                result = WAIT_OBJECT_0 + i;
                done = true;
            }
        }
        if (done || g_state.now >= self.deadline)
        {
            break;
        }
        if (g_state.busy == 0 && !AnotherWaitIsDone(&self))
        {
            const uint64_t next = NextEvent();
            if (next != NEVER)
            {
                g_state.now = next;
                Materialize();
                Wake();
                continue;
            }
            // Nothing scripted ends this wait: only another thread can.
            g_state.stalled = true;
            g_changed.notify_all();
        }
        const uint64_t generation = g_state.generation;
        g_changed.wait(lock, [generation] { return g_state.generation != generation; });
    }
    g_state.waiting.erase(std::find(g_state.waiting.begin(), g_state.waiting.end(), &self));
    if (t_tracked)
    {
        ++g_state.busy;
    }
    // Others may have waited for this one to see its end.
    Wake();
    if (record)
    {
        g_state.waits.push_back(
            FakeWaitCall{std::this_thread::get_id(), count, timeout, result, g_state.now});
    }
    return result;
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

struct ThreadStart
{
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    Object *object;
};

void RunThread(ThreadStart start)
{
    t_tracked = true;
    start.start(start.parameter);
    std::lock_guard<std::mutex> lock(g_mutex);
    --g_state.busy;
    start.object->signaled = true;
    Wake();
}
} // namespace

void FakeSetTokenUser(const char *sid)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.tokenReadable = sid != nullptr;
    g_state.tokenUser = sid != nullptr ? sid : "";
}

DWORD fake_kernel::WaitUnrecorded(DWORD count, const HANDLE *handles, DWORD timeout)
{
    return Wait(count, handles, timeout, false);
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
    g_state.busy += running ? 1 : -1;
    Wake();
}

void FakeTrackThisThread()
{
    t_tracked = true;
}

bool FakeAwaitServiceQuiet()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait_for(lock, QUIET_LIMIT,
                       [] { return !g_state.serviceRunning || g_state.stalled; });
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
    if (object == nullptr || (object->kind != FILE_HANDLE && object->kind != PIPE_WRITE))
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

void FakeKernelNewProcess(HANDLE *process, HANDLE *thread, DWORD *processId,
                          const STARTUPINFOA *startup, BOOL inheritHandles, DWORD creationFlags)
{
    // The handles the attribute list names, when there is one: only those
    // are inherited.
    std::vector<HANDLE> named =
        FakeHandleListOf(const_cast<LPSTARTUPINFOA>(startup), creationFlags);
    const bool listed = startup != nullptr && (creationFlags & EXTENDED_STARTUPINFO_PRESENT) != 0;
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
    object->outputs = script.output;
    object->holdsOutputMs = script.holdsOutputMs;
    *thread = Add(THREAD);
    static_cast<Object *>(*thread)->record = object->record;
    *processId = g_state.nextProcessId++;
    FakeProcessRecord record = FakeProcessRecord();
    record.process = *process;
    record.startedAt = (DWORD)g_state.now;

    Object *output =
        startup != nullptr && (startup->dwFlags & STARTF_USESTDHANDLES) != 0 && inheritHandles
            ? Find(startup->hStdOutput)
            : nullptr;
    if (output != nullptr && output->kind == PIPE_WRITE && output->inheritable &&
        (!listed || std::find(named.begin(), named.end(), startup->hStdOutput) != named.end()))
    {
        object->output = output->pipe;
        ++object->output->writers;
        record.outputInherited = true;
    }
    g_state.processes.push_back(record);
}

void FakeKernelSleep(DWORD milliseconds)
{
    Wait(0, nullptr, milliseconds, false);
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
    SetSignaled(object);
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
    if (object->kind == THREAD && object->record < g_state.processes.size() &&
        g_state.processes[object->record].process != nullptr)
    {
        g_state.processes[object->record].threadClosed = true;
    }
    if (object->kind == PIPE_WRITE)
    {
        ReleaseWriter(*object->pipe);
    }
    if (object->kind == PIPE_READ)
    {
        CloseReadEnd(*object->pipe);
    }
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return Wait(1, &object, milliseconds, true);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll,
                                    DWORD milliseconds)
{
    if (waitAll || count == 0 || objects == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return Wait(count, objects, milliseconds, true);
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

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId)
{
    (void)attributes;
    (void)stackSize;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (start == nullptr || flags != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    HANDLE thread = Add(THREAD);
    Object *object = static_cast<Object *>(thread);
    object->record = SIZE_MAX;
    if (threadId != nullptr)
    {
        *threadId = g_state.nextProcessId++;
    }
    ++g_state.busy;
    g_threads.running.emplace_back(RunThread, ThreadStart{start, parameter, object});
    return thread;
}

DWORD WINAPI GetCurrentProcessId(void)
{
    return 4000;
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
