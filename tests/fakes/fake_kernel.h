// Fake kernel objects: events, processes, the waits on them and a virtual
// clock; the module look-ups; and a small in-memory file system for the
// server log.
//
// Time is virtual.  GetTickCount reads the clock; a wait with a timeout, and
// Sleep, move the clock forward at once to whichever comes first, the end of
// the timeout or the scripted end of a process waited for, so a test of
// minutes of delays runs in no time.  A wait that nothing scripted can end
// (INFINITE, nothing signalled) blocks for real until another thread sets an
// event or ends a process: that is how a control delivered by the
// dispatcher on the test's thread reaches a service thread that waits.
//
// Each process CreateProcessA starts takes the next queued script (or the
// default one): it ends by itself after a time with an exit code, or runs
// until it is stopped; a stop request (the fake transport's SendVYX) ends it
// after its own delay, or never.
#ifndef TAVRIN_TESTS_FAKES_FAKE_KERNEL_H
#define TAVRIN_TESTS_FAKES_FAKE_KERNEL_H

#include "platform/win32.h"

#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

const DWORD FAKE_NEVER = 0xFFFFFFFFu;

struct FakeServerScript
{
    DWORD endsAfterMs;     // FAKE_NEVER: runs until stopped or ended
    DWORD exitCode;        // of that end
    DWORD endsAfterStopMs; // after a stop request; FAKE_NEVER: ignores it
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
    bool terminated;    // by TerminateProcess
    bool processClosed; // its process handle was closed
    bool threadClosed;  // its thread handle was closed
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

// Kernel handles created and not closed (events, processes, threads, files).
int FakeOpenKernelHandles();

// Makes CreateEventA fail with this last error.
void FakeFailCreateEvent(DWORD lastError);

// With true, a timed wait that no scripted process end can finish parks
// like an infinite one instead of running its time out at once: a test can
// then deliver a control in the middle of it.  It still ends by timing out
// if the dispatcher finds nothing left to deliver (FakeAbortWaits).
void FakeParkTimedWaits(bool park);

// For the fake dispatcher: the service's thread is running, has returned,
// or (FakeAwaitServiceQuiet) has either returned or parked in a wait that
// only another thread can end.  Returns whether it has returned.
void FakeServiceThreadRunning(bool running);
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
// ("C:") always exists.
void FakeFsAddDirectory(const char *path);
void FakeFsAddFile(const char *path, uint64_t size);
bool FakeFsIsDirectory(const char *path);
bool FakeFsIsFile(const char *path, uint64_t *size);
// The security a folder was created with, as FakeDescribeSecurity
// (fake_security.h) gives it: "" for the default one, which is also what a
// folder the test added has.  A creation with a descriptor the system could
// not use fails with its error.
std::string FakeFsDirectorySecurity(const char *path);
// Makes every following CreateFileA fail with this last error.
void FakeFsFailCreateFile(DWORD lastError);
// Makes every following MoveFileExA fail with this last error.
void FakeFsFailMove(DWORD lastError);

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

// Internal: CreateProcessA's new process and thread handles.
void FakeKernelNewProcess(HANDLE *process, HANDLE *thread, DWORD *processId);
// Internal: Sleep moves the clock.
void FakeKernelSleep(DWORD milliseconds);

#endif
