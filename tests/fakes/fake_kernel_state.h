// Internal to the fake kernel's two files: fake_kernel.cpp (kernel objects,
// the virtual clock and the waits, processes and threads, module look-ups)
// and fake_files.cpp (the file system, pipes and the system time).  The
// state they share, under one lock.
#ifndef TAVRIN_TESTS_FAKES_FAKE_KERNEL_STATE_H
#define TAVRIN_TESTS_FAKES_FAKE_KERNEL_STATE_H

#include "fake_kernel.h"

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fake_kernel
{
const uint64_t NEVER = UINT64_MAX;
const DWORD FAKE_ERROR_INVALID_HANDLE = 6;
const DWORD FAKE_ERROR_PIPE_BUSY = 231;
const DWORD FAKE_ERROR_IO_INCOMPLETE = 996;
// What an overlapped operation's Internal holds while it is in progress.
const ULONG_PTR FAKE_PENDING = 0x103;

enum Kind
{
    EVENT,
    PROCESS,
    THREAD,
    FILE_HANDLE,
    PIPE_READ,
    PIPE_WRITE,
    TOKEN
};

// One instance of a named pipe: bytes written and not yet read, and the
// one read in progress.
struct Pipe
{
    std::string name;
    bool squatter = false;  // made by another program (FakeSquatNextPipe)
    DWORD maxInstances = 1; // of its name, as its first instance said
    bool connected = false; // a client has opened it
    bool readerOpen = true; // the read end's handle
    int writers = 0;        // write ends: handles and processes holding one
    std::string queued;     // written, not read
    uint64_t received = 0;  // every byte written to it
    uint64_t refused = 0;   // bytes written after its read end was closed
    bool pending = false;   // a read in progress:
    char *buffer = nullptr; //   its buffer,
    DWORD size = 0;         //   its size,
    LPOVERLAPPED overlapped = nullptr;
    std::thread::id reader; //   and the thread that started it
};

struct FileNode
{
    std::string path; // as last named
    uint64_t size = 0;
    std::string written;    // the bytes written through WriteFile, the file's last ones
    uint64_t lastWrite = 0; // system time (FILETIME units)
    uint64_t heldUntil = 0; // virtual ms: held until then without sharing delete
    bool removed = false;   // deleted or replaced: its handles write nowhere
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
    std::shared_ptr<Pipe> output;    // the pipe whose write end it inherited
    std::vector<FakeOutput> outputs; // what it writes there, not yet written
    DWORD holdsOutputMs = 0;
    uint64_t releaseAt = NEVER; // when its hold on the pipe ends
    // Files and pipes.
    std::string path;
    bool inheritable = false;
    DWORD access = 0;
    std::shared_ptr<FileNode> node;
    std::shared_ptr<Pipe> pipe;
};

struct WaitInProgress
{
    std::vector<Object *> objects;
    uint64_t deadline;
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
    // The clock moves only while every tracked thread (the service's own,
    // and those CreateThread made) waits: busy counts those that do not.
    int busy = 0;
    std::vector<const struct WaitInProgress *> waiting;
    bool stalled = false;    // every thread waits for what only a control can bring
    uint64_t generation = 0; // moves whenever something a waiter waits for changes
    bool aborted = false;
    bool parkTimedWaits = false;
    std::set<std::string> hidden;
    std::map<const void *, size_t> lists; // list memory -> index into listUses
    std::vector<FakeAttributeListUse> listUses;
    std::map<std::string, std::string> environment;
    std::set<std::string> directories;
    std::map<std::string, std::string> directorySecurity; // as FakeDescribeSecurity gives it
    std::map<std::string, std::shared_ptr<FileNode>> files;
    bool createFileFails = false;
    DWORD createFileError = 0;
    bool moveFails = false;
    DWORD moveError = 0;
    uint64_t writesFailFrom = NEVER;
    uint64_t writesFailUntil = NEVER;
    DWORD writeError = 0;
    std::vector<FakeCreateFileCall> createFileCalls;
    std::map<std::string, std::vector<std::shared_ptr<Pipe>>> pipes;
    bool squatNext = false;
    DWORD nextProcessId = 4242;
    uint64_t clockStart = FakeFileTime(2024, 1, 15, 10, 0, 0); // system time at virtual 0
    int64_t localAheadMinutes = 0;                             // local time minus UTC
    bool tokenReadable = true;
    std::string tokenUser = "S-1-5-18"; // LocalSystem, as a service runs by default
};

extern std::mutex g_mutex;
extern std::condition_variable g_changed;
extern State g_state;

std::string Lower(const std::string &text);
Object *Find(HANDLE handle);
HANDLE Add(Kind kind);
// Something a waiter may wait for has changed.
void Wake();
void SetSignaled(Object *object);

// A wait as WaitForMultipleObjects makes it, not recorded among the
// program's waits; takes the lock itself.
DWORD WaitUnrecorded(DWORD count, const HANDLE *handles, DWORD timeout);

// Pipes (fake_files.cpp).
void PipeWrite(Pipe &pipe, const std::string &bytes);
void ReleaseWriter(Pipe &pipe);
void CloseReadEnd(Pipe &pipe);
uint64_t SystemTime();
} // namespace fake_kernel

#endif
