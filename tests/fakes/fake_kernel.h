// Fake kernel objects: events, processes, threads, the waits on them and a
// virtual clock; the module look-ups; a small in-memory file system for the
// server log, with pipes and the system time.
//
// Time is virtual.  GetTickCount reads the clock.  The clock moves only
// while every tracked thread waits (the service's own thread and every
// thread CreateThread made; a thread the test runs counts only while it
// waits): then it jumps to whatever comes first, the end of a wait's
// timeout, the scripted end of a process, or a scripted write of one, so a
// test of minutes of delays runs in no time, and a thread that copies what
// a process writes has done so before the clock moves on.  A wait that
// nothing scripted can end blocks for real until another thread sets an
// event or ends a process: that is how a control delivered by the
// dispatcher on the test's thread reaches a service thread that waits.
//
// Each process CreateProcessA starts takes the next queued script (or the
// default one): it ends by itself after a time with an exit code, or runs
// until it is stopped; a stop request (the fake transport's SendVYX) ends it
// after its own delay, or never.  A process given the write end of a pipe
// as its standard output (inherited, and named in the handle list when
// there is one) writes its script's output there, and holds that write end
// until its end, or longer, as a process it started would.
#ifndef TAVRIN_TESTS_FAKES_FAKE_KERNEL_H
#define TAVRIN_TESTS_FAKES_FAKE_KERNEL_H

#include "platform/win32.h"

#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

const DWORD FAKE_NEVER = 0xFFFFFFFFu;

// What a process writes to its standard output, this long after its start.
struct FakeOutput
{
    DWORD atMs;
    std::string bytes;
};

struct FakeServerScript
{
    DWORD endsAfterMs;                   // FAKE_NEVER: runs until stopped or ended
    DWORD exitCode;                      // of that end
    DWORD endsAfterStopMs;               // after a stop request; FAKE_NEVER: ignores it
    std::vector<FakeOutput> output = {}; // in time order
    // How long after its end a process it started still holds its standard
    // output open (and may write, as the output says); FAKE_NEVER: for
    // ever.
    DWORD holdsOutputMs = 0;
};

// The next CreateProcessA that succeeds takes the front script; with none
// queued, a process runs until stopped and ends at once on a stop request.
void FakeQueueServerScript(FakeServerScript script);

// What became of each process started, in order.
struct FakeProcessRecord
{
    HANDLE process;
    DWORD startedAt; // virtual ms
    bool ended;
    DWORD endedAt; // virtual ms
    DWORD exitCode;
    bool terminated;      // by TerminateProcess
    bool processClosed;   // its process handle was closed
    bool threadClosed;    // its thread handle was closed
    bool outputInherited; // it got a pipe's write end as its standard output
};
std::vector<FakeProcessRecord> FakeProcesses();

// Ends a running process now, from the test's thread (a server killed from
// outside).
void FakeEndProcess(size_t index, DWORD exitCode);

// The virtual clock in milliseconds.
uint64_t FakeNow();

// One wait as the fake saw it.
struct FakeWaitCall
{
    std::thread::id thread;
    DWORD count;
    DWORD timeout;
    DWORD result;
    uint64_t at; // virtual ms when it returned
};
std::vector<FakeWaitCall> FakeWaits();

// TerminateProcess calls: the exit code each was given.
std::vector<DWORD> FakeTerminations();

// Kernel handles created and not closed (events, processes, threads, files,
// pipes).
int FakeOpenKernelHandles();

// Makes CreateEventA fail with this last error.
void FakeFailCreateEvent(DWORD lastError);

// With true, a timed wait that no scripted process end can finish parks
// like an infinite one instead of running its time out at once: a test can
// then deliver a control in the middle of it.  It still ends by timing out
// if the dispatcher finds nothing left to deliver (FakeAbortWaits).
void FakeParkTimedWaits(bool park);

// For the fake dispatcher: the service's thread is running (called before
// it starts, FakeTrackThisThread first thing on it), has returned, or
// (FakeAwaitServiceQuiet) has either returned or waits, with every other
// tracked thread, for what only another thread can bring.  Returns whether
// it has returned.
void FakeServiceThreadRunning(bool running);
void FakeTrackThisThread();
bool FakeAwaitServiceQuiet();
// Makes every parked and every later wait fail (WAIT_FAILED), so that a
// service thread a test left waiting can still be joined.
void FakeAbortWaits();

// Called by the fake transport when a request is sent.
void FakeStopRequestSent();

// Module look-ups: GetProcAddress finds the calls the program resolves at
// run time (the handle-list calls, the extended handler registration, the
// security descriptor's calls of fake_security.h, the token's), unless
// hidden (an older Windows).
void FakeHideSystemCall(const char *name);
// The account the process's token names, as S-1-...; by default S-1-5-18
// (LocalSystem).  Null: reading it is refused (ERROR_ACCESS_DENIED).
void FakeSetTokenUser(const char *sid);
// The handle list of each CreateProcessA that had one (the handles it named).
struct FakeAttributeListUse
{
    bool initialized;
    bool deleted;
    std::vector<HANDLE> handles;
};
std::vector<FakeAttributeListUse> FakeAttributeLists();
// The handles a CreateProcessA call with EXTENDED_STARTUPINFO_PRESENT named
// in its list; empty without one.
std::vector<HANDLE> FakeHandleListOf(LPSTARTUPINFOA startup, DWORD creationFlags);
// Whether a handle is a file handle the fake opened, and its path and
// whether it was opened inheritable.
bool FakeIsFileHandle(HANDLE handle, std::string *path, bool *inheritable);

// Environment variables for ExpandEnvironmentStringsA.
void FakeSetEnvironmentVariable(const char *name, const char *value);

// The in-memory file system.  Paths compare without regard to case; a drive
// ("C:") always exists.  A file keeps its size and the bytes written to it
// through WriteFile; a file added by a test has a size and no bytes.
void FakeFsAddDirectory(const char *path);
void FakeFsAddFile(const char *path, uint64_t size);
bool FakeFsIsDirectory(const char *path);
bool FakeFsIsFile(const char *path, uint64_t *size);
// The bytes written to the file through WriteFile ("" for none or no file).
std::string FakeFsWritten(const char *path);
// Every file's path, as last named, in order.
std::vector<std::string> FakeFsFiles();
// The security a folder was created with, as FakeDescribeSecurity
// (fake_security.h) gives it: "" for the default one, which is also what a
// folder the test added has.  A creation with a descriptor the system could
// not use fails with its error.
std::string FakeFsDirectorySecurity(const char *path);
// Makes every following CreateFileA fail with this last error.
void FakeFsFailCreateFile(DWORD lastError);
// Makes every following MoveFileExA fail with this last error.
void FakeFsFailMove(DWORD lastError);
// Makes every WriteFile to a file fail with this last error from virtual
// time from (ms) until before until, as a full disk does.
void FakeFsFailWrites(uint64_t from, uint64_t until, DWORD lastError);
// Another program holds the file open, sharing read and write but not
// delete, until virtual time until (ms): it can be neither moved nor
// deleted, nor opened for deleting, nor replaced, until then.
void FakeFsHoldFile(const char *path, uint64_t until);
// The system time of the file's last write (FILETIME units).
void FakeFsSetLastWrite(const char *path, uint64_t fileTime);

// The system time: at virtual time 0 it is utcAtStart (FILETIME units, see
// FakeFileTime), and local time is localAheadMinutes ahead of it.  After a
// reset: 15 January 2024, 10:00 UTC, local time the same.
void FakeSetSystemTime(uint64_t utcAtStart, int64_t localAheadMinutes);
// A date and time as FILETIME units (100 ns since 1601).
uint64_t FakeFileTime(int year, int month, int day, int hour, int minute, int second);

// Pipes.  The next CreateNamedPipeA finds its name made already by another
// program, whose pipe takes any number of instances; clients connect to the
// first instance made.
void FakeSquatNextPipe();
// Bytes written into pipes another program made, and bytes written into
// pipes after their read end was closed.
uint64_t FakeSquattedBytes();
uint64_t FakeRefusedPipeBytes();

// One CreateFileA call.
struct FakeCreateFileCall
{
    std::string path;
    DWORD access;
    DWORD share;
    bool inheritable;
    DWORD creation;
    HANDLE result;
};
std::vector<FakeCreateFileCall> FakeCreateFileCalls();

// Internal: CreateProcessA's new process and thread handles; the process
// inherits its standard output as the arguments say.
void FakeKernelNewProcess(HANDLE *process, HANDLE *thread, DWORD *processId,
                          const STARTUPINFOA *startup, BOOL inheritHandles, DWORD creationFlags);
// Internal: Sleep moves the clock.
void FakeKernelSleep(DWORD milliseconds);

#endif
