// The watched operation: the service's parameters, the restart with growing
// delays and the give-up, the stop that waits for the server, the shutdown
// controls, and the server's log.  Time is the fake kernel's virtual clock,
// so minutes of delays and timeouts run at once.
#include "service/entry.h"
#include "service/parameters.h"
#include "service/watch.h"

#include "eventlog/messages.h"
#include "launch/server_log.h"

#include "fake_dispatcher.h"
#include "fake_eventlog.h"
#include "fake_kernel.h"
#include "fake_process.h"
#include "fake_registry.h"
#include "fake_service.h"
#include "fake_system.h"
#include "fake_vyx.h"
#include "service_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>
#include <string>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
const DWORD ACCEPT_STOP_AND_PRESHUTDOWN = 0x101;

void SetParameter(const char *name, DWORD value)
{
    FakeRegSetValue(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, name, REG_DWORD, &value, sizeof value);
}

std::vector<DWORD> States()
{
    std::vector<DWORD> states;
    for (const FakeStatusReport &report : FakeStatusReports())
    {
        states.push_back(report.status.dwCurrentState);
    }
    return states;
}

// ---------------------------------------------------------------------------
// Reading the parameters.

class Parameters : public InstalledServer
{
  protected:
    void SetUp() override
    {
        InstalledServer::SetUp();
        SetNtFamily();
    }

    ServiceParameters Read()
    {
        ServiceParameters parameters;
        memset(&parameters, 0x5A, sizeof parameters);
        ReadServiceParameters(&parameters);
        EXPECT_EQ(0, FakeRegOpenKeys());
        return parameters;
    }
};

TEST_F(Parameters, NoKeyGivesThePlainServiceAndNoEvent)
{
    ServiceParameters parameters = Read();
    EXPECT_EQ(0u, parameters.watchServer);
    EXPECT_EQ(5000u, parameters.restartDelay);
    EXPECT_EQ(0u, parameters.stopTimeout);
    EXPECT_EQ(0u, parameters.stopAtShutdown);
    EXPECT_STREQ("", parameters.serverLog);
    EXPECT_EQ(10485760u, parameters.logRotation.maxBytes);
    EXPECT_EQ(5u, parameters.logRotation.keep);
    EXPECT_EQ(0u, parameters.logRotation.daily);
    EXPECT_FALSE(WantsWatchedOperation(&parameters));
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

TEST_F(Parameters, ValuesAtTheirLimitsAreTakenAsGiven)
{
    SetParameter("WatchServer", 1);
    SetParameter("RestartDelay", 600000);
    SetParameter("StopTimeout", 600000);
    SetParameter("StopAtShutdown", 1);
    const std::string longest = "C:\\" + std::string(197, 'L');
    FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", longest.c_str());

    ServiceParameters parameters = Read();
    EXPECT_EQ(1u, parameters.watchServer);
    EXPECT_EQ(600000u, parameters.restartDelay);
    EXPECT_EQ(600000u, parameters.stopTimeout);
    EXPECT_EQ(1u, parameters.stopAtShutdown);
    EXPECT_EQ(longest, parameters.serverLog);
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

// Every setting turns the watch on alone; zeros and a delay alone do not.
TEST_F(Parameters, AnySettingThatTurnsSomethingOnAsksForTheWatch)
{
    SetParameter("WatchServer", 0);
    SetParameter("StopTimeout", 0);
    SetParameter("StopAtShutdown", 0);
    SetParameter("RestartDelay", 100);
    FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", "");
    ServiceParameters parameters = Read();
    EXPECT_FALSE(WantsWatchedOperation(&parameters));

    const char *names[] = {"WatchServer", "StopTimeout", "StopAtShutdown"};
    for (const char *name : names)
    {
        ServiceParameters one = parameters;
        if (std::string(name) == "WatchServer")
        {
            one.watchServer = 1;
        }
        else if (std::string(name) == "StopTimeout")
        {
            one.stopTimeout = 1;
        }
        else
        {
            one.stopAtShutdown = 1;
        }
        EXPECT_TRUE(WantsWatchedOperation(&one)) << name;
    }
    ServiceParameters logged = parameters;
    logged.serverLog[0] = 'x';
    EXPECT_TRUE(WantsWatchedOperation(&logged));
}

struct BadValue
{
    const char *label;
    void (*store)();
    const char *event; // the sentence of the warning
};

void PrintTo(const BadValue &value, std::ostream *os)
{
    *os << value.label;
}

class BadParameters : public Parameters, public ::testing::WithParamInterface<BadValue>
{
};

TEST_P(BadParameters, GiveOneWarningThatNamesTheValueAndTheDefaultIsUsed)
{
    // A good value beside the bad one is still taken.
    SetParameter("StopAtShutdown", 1);
    FakeSetEnvironmentVariable("LOGS", std::string(190, 'e').c_str());
    GetParam().store();

    ServiceParameters parameters = Read();

    EXPECT_THAT(FakeEventLines(), ElementsAre(std::string("5/2 | ") + GetParam().event));
    EXPECT_EQ(1u, parameters.stopAtShutdown);
    EXPECT_EQ(0u, parameters.watchServer);
    EXPECT_EQ(5000u, parameters.restartDelay);
    EXPECT_EQ(0u, parameters.stopTimeout);
    EXPECT_STREQ("", parameters.serverLog);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadParameters,
    ::testing::Values(
        BadValue{"WatchServerAsText",
                 [] { FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "WatchServer", "1"); },
                 "The service parameter WatchServer is not a REG_DWORD; 0 is used instead."},
        BadValue{"WatchServerTwo", [] { SetParameter("WatchServer", 2); },
                 "The service parameter WatchServer is 2, over 1; 0 is used instead."},
        BadValue{"RestartDelayOverTenMinutes", [] { SetParameter("RestartDelay", 600001); },
                 "The service parameter RestartDelay is 600001, over 600000; 5000 is used "
                 "instead."},
        BadValue{"RestartDelayTooShort",
                 []
                 {
                     const char two[2] = {1, 0};
                     FakeRegSetValue(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "RestartDelay", REG_DWORD,
                                     two, sizeof two);
                 },
                 "The service parameter RestartDelay is not a REG_DWORD; 5000 is used instead."},
        BadValue{"StopTimeoutAsQword",
                 []
                 {
                     const char eight[8] = {0x10, 0x27, 0, 0, 0, 0, 0, 0};
                     FakeRegSetValue(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "StopTimeout", 11, eight,
                                     sizeof eight);
                 },
                 "The service parameter StopTimeout is not a REG_DWORD; 0 is used instead."},
        BadValue{"StopTimeoutUnreadable",
                 []
                 {
                     SetParameter("StopTimeout", 1000);
                     FakeRegFailQuery("StopTimeout", ERROR_ACCESS_DENIED);
                 },
                 "The service parameter StopTimeout cannot be read (status 5); 0 is used instead."},
        BadValue{"ServerLogAsNumber", [] { SetParameter("ServerLog", 1); },
                 "The service parameter ServerLog is not a REG_SZ or REG_EXPAND_SZ; no log is "
                 "used instead."},
        BadValue{"ServerLogTooLong",
                 []
                 {
                     FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog",
                                      std::string(201, 'L').c_str());
                 },
                 "The service parameter ServerLog is longer than 200 bytes; no log is used "
                 "instead."},
        BadValue{"ServerLogUnterminatedFullBuffer",
                 []
                 {
                     const std::string text(201, 'L');
                     FakeRegSetValue(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", REG_SZ,
                                     text.data(), text.size());
                 },
                 "The service parameter ServerLog is longer than 200 bytes; no log is used "
                 "instead."},
        BadValue{"ServerLogExpandsTooLong",
                 []
                 {
                     FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog",
                                      "%LOGS%\\server.log", REG_EXPAND_SZ);
                 },
                 "The service parameter ServerLog expands to more than 200 bytes; no log is used "
                 "instead."},
        // Never a path under the service's working folder, the system folder,
        // nor a folder or a device.
        BadValue{
            "ServerLogRelative",
            [] { FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", "server.log"); },
            "The service parameter ServerLog is not a full path; no log is used instead."},
        BadValue{"ServerLogExpandsRelative",
                 []
                 {
                     FakeSetEnvironmentVariable("LOGNAME", "logs");
                     FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog",
                                      "%LOGNAME%\\s.log", REG_EXPAND_SZ);
                 },
                 "The service parameter ServerLog is not a full path; no log is used instead."},
        BadValue{
            "ServerLogFolder",
            [] { FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", "C:\\srv\\"); },
            "The service parameter ServerLog names a folder; no log is used instead."},
        BadValue{"ServerLogDevice",
                 [] {
                     FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog",
                                      "C:\\logs\\NUL");
                 },
                 "The service parameter ServerLog names a device; no log is used instead."}),
    [](const ::testing::TestParamInfo<BadValue> &info) { return info.param.label; });

// With a log, how it is rotated: the size from 64 KiB up, or 0 for none;
// from 1 to 100 older files; daily or not.
TEST_F(Parameters, RotationValuesAtTheirLimitsAreTakenAsGiven)
{
    FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", "C:\\logs\\server.log");
    const DWORD cases[][3] = {{65536, 1, 0}, {0xFFFFFFFFu, 100, 1}, {0, 5, 1}};
    for (const auto &c : cases)
    {
        SetParameter("ServerLogMaxBytes", c[0]);
        SetParameter("ServerLogKeep", c[1]);
        SetParameter("ServerLogDaily", c[2]);
        ServerLogRotation rotation = Read().logRotation;
        EXPECT_EQ(c[0], rotation.maxBytes);
        EXPECT_EQ(c[1], rotation.keep);
        EXPECT_EQ(c[2], rotation.daily);
    }
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

struct BadRotation
{
    const char *name;
    DWORD value;
    const char *event;
};

void PrintTo(const BadRotation &value, std::ostream *os)
{
    *os << value.name << "=" << value.value;
}

class BadRotationValue : public Parameters, public ::testing::WithParamInterface<BadRotation>
{
};

// A bad value gives its warning and the default; the log and the other
// values are taken.  Without a log none of them is read.
TEST_P(BadRotationValue, GivesOneWarningAndTheDefault)
{
    SetParameter("ServerLogDaily", 1);
    SetParameter(GetParam().name, GetParam().value);
    EXPECT_THAT(FakeEventLines(), IsEmpty());
    EXPECT_EQ(0u, Read().logRotation.daily) << "read without a log";

    FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", "C:\\logs\\server.log");
    ServiceParameters parameters = Read();
    EXPECT_THAT(FakeEventLines(), ElementsAre(std::string("5/2 | ") + GetParam().event));
    EXPECT_STREQ("C:\\logs\\server.log", parameters.serverLog);
    EXPECT_EQ(10485760u, parameters.logRotation.maxBytes);
    EXPECT_EQ(5u, parameters.logRotation.keep);
    EXPECT_EQ(std::string(GetParam().name) == "ServerLogDaily" ? 0u : 1u,
              parameters.logRotation.daily);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadRotationValue,
    ::testing::Values(
        BadRotation{"ServerLogMaxBytes", 65535,
                    "The service parameter ServerLogMaxBytes is 65535, under 65536; 10485760 is "
                    "used instead."},
        BadRotation{"ServerLogKeep", 0,
                    "The service parameter ServerLogKeep is 0, under 1; 5 is used instead."},
        BadRotation{"ServerLogKeep", 101,
                    "The service parameter ServerLogKeep is 101, over 100; 5 is used instead."},
        BadRotation{"ServerLogDaily", 2,
                    "The service parameter ServerLogDaily is 2, over 1; 0 is used instead."}),
    [](const ::testing::TestParamInfo<BadRotation> &info)
    { return std::string(info.param.name) + std::to_string(info.param.value); });

TEST_F(Parameters, AnExpandableLogPathIsExpanded)
{
    FakeSetEnvironmentVariable("ProgramData", "C:\\ProgramData");
    FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog",
                     "%ProgramData%\\TavrinSvc\\server.log", REG_EXPAND_SZ);
    EXPECT_STREQ("C:\\ProgramData\\TavrinSvc\\server.log", Read().serverLog);
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

// The base delay, doubled for each fast failure after the first, capped at
// the larger of the base and five minutes.
TEST(RestartDelay, GrowsByDoublingUpToItsCap)
{
    struct Case
    {
        DWORD base, failures, expected;
    };
    const Case cases[] = {{5000, 0, 5000},     {5000, 1, 5000},     {5000, 2, 10000},
                          {5000, 4, 40000},    {100000, 3, 300000}, {250000, 2, 300000},
                          {600000, 4, 600000}, {0, 4, 0},           {1, 5, 16}};
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.expected, RestartDelayAfter(c.base, c.failures))
            << c.base << " ms after " << c.failures << " fast failures";
    }
}

// ---------------------------------------------------------------------------
// The watched life, from the entry as the service control manager starts it.

class WatchedService : public InstalledServer
{
  protected:
    void SetUp() override
    {
        InstalledServer::SetUp();
        FakeSetWindowsVersion(6, 1);
    }

    int RunService()
    {
        char name[] = "TavrinSvc.exe";
        char *argv[] = {name, NULL};
        return RunEntry(1, argv);
    }

    // Every stop request the server was sent.
    static int StopRequests()
    {
        return FakeVyxCount(FAKE_VYX_SEND);
    }

    static FakeStatusReport Last()
    {
        return FakeStatusReports().back();
    }

    static FakeDispatcherCall Dispatcher()
    {
        return FakeDispatcherCalls().at(0);
    }
};

// A server killed from outside is seen at once, started again from freshly
// read settings, and the next stop reaches the new one.
TEST_F(WatchedService, RestartsAServerThatEndedAndStopsTheNewOne)
{
    SetParameter("WatchServer", 1);
    SetParameter("RestartDelay", 0);
    FakeQueueServerScript({120000, 1, 0});
    FakeQueueServerScript({FAKE_NEVER, 0, 0});
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);
    // The settings are read again for the restart.
    FakeRegSetString(HKEY_LOCAL_MACHINE, SETTINGS_KEY, "JavaOptions", "-Xmx64m");

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeProcessRecord> processes = FakeProcesses();
    ASSERT_EQ(2u, processes.size());
    EXPECT_EQ(120000u, processes[0].endedAt);
    EXPECT_EQ(120000u, processes[1].startedAt);
    EXPECT_TRUE(processes[1].ended);
    EXPECT_FALSE(processes[1].terminated);
    EXPECT_EQ(1, StopRequests());
    EXPECT_THAT(FakeEventLines(),
                ElementsAre("1/2 | The server ended by itself with exit code 1 after 120000 ms.",
                            "2/4 | Starting the server again in 0 ms."));
    EXPECT_THAT(States(), ElementsAre(SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_STOP_PENDING,
                                      SERVICE_STOPPED));
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, 0, 0, 0, 0}), Fields(Last().status));
    // The plain handler, then the watch's own; the stop event alone is left
    // open, for a handler that may still run.
    EXPECT_THAT(FakeHandlerRegistrations(), ElementsAre("LMRAPISVC", "Ex:LMRAPISVC"));
    for (const FakeProcessRecord &process : processes)
    {
        EXPECT_TRUE(process.processClosed && process.threadClosed);
    }
    EXPECT_EQ(1, FakeOpenKernelHandles());
    std::vector<FakeCreateProcessCall> launches = FakeCreateProcessCalls();
    ASSERT_EQ(2u, launches.size());
    EXPECT_EQ(launches[0].commandLine, launches[1].commandLine);
}

// A server that cannot stay up is started five times with growing delays;
// then the service stops as failed, with the server's exit code.
TEST_F(WatchedService, GivesUpAfterFiveFastFailuresAsAFailedService)
{
    SetParameter("WatchServer", 1);
    SetParameter("RestartDelay", 1000);
    for (int i = 0; i < 7; ++i)
    {
        FakeQueueServerScript({10, 3, 0});
    }

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeProcessRecord> processes = FakeProcesses();
    ASSERT_EQ(5u, processes.size());
    const DWORD delays[] = {1000, 2000, 4000, 8000};
    for (size_t i = 1; i < processes.size(); ++i)
    {
        EXPECT_EQ(processes[i - 1].endedAt + delays[i - 1], processes[i].startedAt) << i;
    }
    std::vector<std::string> events = FakeEventLines();
    ASSERT_EQ(10u, events.size());
    EXPECT_EQ("2/4 | Starting the server again in 8000 ms.", events[7]);
    EXPECT_EQ("1/2 | The server ended by itself with exit code 3 after 10 ms.", events[8]);
    EXPECT_EQ("3/1 | The server ended within a minute of its start 5 times in a row; the service "
              "stops. Last exit code 3.",
              events[9]);
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, ERROR_SERVICE_SPECIFIC_ERROR, 3, 0, 0}),
              Fields(Last().status));
    EXPECT_EQ(0, StopRequests());
}

// A run of a minute or more is no fast failure: the count starts again and
// so does the delay.
TEST_F(WatchedService, ARunOfAMinuteStartsTheCountAgain)
{
    SetParameter("WatchServer", 1);
    SetParameter("RestartDelay", 1000);
    const FakeServerScript fast = {10, 3, 0};
    const FakeServerScript minute = {60000, 4, 0};
    for (FakeServerScript script : {fast, fast, fast, fast, minute, fast, fast, fast, fast, fast})
    {
        FakeQueueServerScript(script);
    }

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeProcessRecord> processes = FakeProcesses();
    ASSERT_EQ(10u, processes.size());
    EXPECT_EQ(processes[4].endedAt + 1000, processes[5].startedAt);
    EXPECT_EQ(ERROR_SERVICE_SPECIFIC_ERROR, Last().status.dwWin32ExitCode);
}

// A launch that fails counts as a server that ended at once, with the
// launch's error as its exit code.
TEST_F(WatchedService, ALaunchThatFailsCountsAsAnEnd)
{
    SetParameter("WatchServer", 1);
    FakeSetCreateProcessResult(FALSE, ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ(5u, FakeCreateProcessCalls().size());
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, ERROR_SERVICE_SPECIFIC_ERROR, 2, 0, 0}),
              Fields(Last().status));
    std::vector<std::string> messages = FakeEventMessages();
    EXPECT_EQ(5, static_cast<int>(std::count(messages.begin(), messages.end(),
                                             std::string(MSG_CREATE_PROCESS_FAILED))));
}

// Without WatchServer the end is told and the service waits for its stop,
// which then has no server to ask.
TEST_F(WatchedService, WithoutTheWatchAServerThatEndedIsNotStartedAgain)
{
    SetParameter("StopTimeout", 30000);
    FakeQueueServerScript({500, 7, 0});
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ(1u, FakeProcesses().size());
    EXPECT_EQ(0, StopRequests());
    EXPECT_THAT(FakeEventLines(),
                ElementsAre("1/2 | The server ended by itself with exit code 7 after 500 ms."));
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, 0, 0, 0, 0}), Fields(Last().status));
}

// A stop in the middle of a restart delay ends it at once.
TEST_F(WatchedService, AStopDuringTheRestartDelayIsPrompt)
{
    SetParameter("WatchServer", 1);
    SetParameter("RestartDelay", 600000);
    FakeQueueServerScript({10, 3, 0});
    FakeParkTimedWaits(true);
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ(1u, FakeProcesses().size());
    EXPECT_EQ(0, StopRequests());
    EXPECT_LT(FakeNow(), 600000u);
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, 0, 0, 0, 0}), Fields(Last().status));
}

// The stop waits for a server that takes its time, telling the manager every
// second, and reports stopped only once the server is gone; the handler
// only passes the request on.
TEST_F(WatchedService, AStopWaitsForASlowServerAndReportsStoppedOnlyOnceItIsGone)
{
    SetParameter("StopTimeout", 30000);
    FakeQueueServerScript({FAKE_NEVER, 0, 2500});
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeProcessRecord> processes = FakeProcesses();
    ASSERT_EQ(1u, processes.size());
    EXPECT_TRUE(processes[0].ended);
    EXPECT_FALSE(processes[0].terminated);
    EXPECT_EQ(2500u, processes[0].endedAt);
    EXPECT_GE(Last().at, processes[0].endedAt);
    EXPECT_EQ(SERVICE_STOPPED, Last().status.dwCurrentState);
    EXPECT_THAT(FakeEvents(), IsEmpty());

    // Stop-pending with a checkpoint that moves at least every second.
    std::vector<FakeStatusReport> reports = FakeStatusReports();
    DWORD lastCheckPoint = 0;
    uint64_t lastAt = 0;
    int pending = 0;
    for (const FakeStatusReport &report : reports)
    {
        if (report.status.dwCurrentState != SERVICE_STOP_PENDING)
        {
            continue;
        }
        ++pending;
        EXPECT_GT(report.status.dwCheckPoint, lastCheckPoint);
        if (pending > 1)
        {
            EXPECT_LE(report.at - lastAt, 1000u);
            EXPECT_GE(report.status.dwWaitHint, 1000u);
        }
        lastCheckPoint = report.status.dwCheckPoint;
        lastAt = report.at;
    }
    EXPECT_GE(pending, 3);

    // Every wait ran on the service's thread, none in the handler.
    FakeDispatcherCall call = Dispatcher();
    ASSERT_THAT(call.delivered, ElementsAre(SERVICE_CONTROL_STOP));
    for (const FakeWaitCall &wait : FakeWaits())
    {
        EXPECT_NE(call.handlerThread, wait.thread);
    }
}

struct Unending
{
    const char *label;
    bool passwordFile;
    std::vector<std::string> messages; // the plain events before the timeout's
};

void PrintTo(const Unending &c, std::ostream *os)
{
    *os << c.label;
}

class UnendingServer : public WatchedService, public ::testing::WithParamInterface<Unending>
{
};

// A server that does not end within StopTimeout of the stop request is
// ended, with its event, and only then is the service stopped.  Without
// pw.fil no request goes out, and the wait bounds the stop all the same.
TEST_P(UnendingServer, IsEndedOnceTheStopTimeoutHasPassed)
{
    if (!GetParam().passwordFile)
    {
        RemovePasswordFile();
    }
    SetParameter("StopTimeout", 5000);
    FakeQueueServerScript({FAKE_NEVER, 0, FAKE_NEVER});
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeProcessRecord> processes = FakeProcesses();
    ASSERT_EQ(1u, processes.size());
    EXPECT_TRUE(processes[0].terminated);
    EXPECT_EQ(5000u, processes[0].endedAt);
    EXPECT_THAT(FakeTerminations(), ElementsAre(1u));
    EXPECT_GE(Last().at, processes[0].endedAt);
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, 0, 0, 0, 0}), Fields(Last().status));
    EXPECT_EQ(GetParam().passwordFile ? 1 : 0, StopRequests());

    std::vector<FakeEvent> events = FakeEvents();
    ASSERT_EQ(GetParam().messages.size() + 1, events.size());
    for (size_t i = 0; i < GetParam().messages.size(); ++i)
    {
        EXPECT_EQ(GetParam().messages[i], events[i].strings.at(1));
    }
    EXPECT_EQ(EVENT_STOP_TIMED_OUT, events.back().eventId);
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, events.back().type);
    EXPECT_THAT(
        events.back().strings,
        ElementsAre("The server did not end within 5000 ms of the stop request; it is ended now."));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, UnendingServer,
    ::testing::Values(Unending{"Asked", true, {}},
                      Unending{"NoPasswordFile", false, {MSG_PASSWORD_FILE_FAILED}}),
    [](const ::testing::TestParamInfo<Unending> &info) { return info.param.label; });

struct ShutdownCase
{
    const char *label;
    DWORD major;
    DWORD control;
    DWORD accepted;
};

void PrintTo(const ShutdownCase &c, std::ostream *os)
{
    *os << c.label;
}

class ShutdownControl : public WatchedService, public ::testing::WithParamInterface<ShutdownCase>
{
};

// With StopAtShutdown the service takes the shutdown control of its system
// and runs the same stop for it, StopTimeout included.
TEST_P(ShutdownControl, RunsTheSameStopAsTheStopControl)
{
    FakeSetWindowsVersion(GetParam().major, 0);
    SetParameter("StopAtShutdown", 1);
    SetParameter("StopTimeout", 10000);
    FakeQueueServerScript({FAKE_NEVER, 0, 1500});
    FakeDispatcherQueueControl(GetParam().control);

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeStatusReport> reports = FakeStatusReports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(SERVICE_RUNNING, reports[1].status.dwCurrentState);
    EXPECT_EQ(GetParam().accepted, reports[1].status.dwControlsAccepted);
    EXPECT_EQ(1, StopRequests());
    std::vector<FakeProcessRecord> processes = FakeProcesses();
    ASSERT_EQ(1u, processes.size());
    EXPECT_EQ(1500u, processes[0].endedAt);
    EXPECT_FALSE(processes[0].terminated);
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, GetParam().accepted, 0, 0, 0, 0}),
              Fields(Last().status));
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ShutdownControl,
    ::testing::Values(ShutdownCase{"PreshutdownOnVista", 6, SERVICE_CONTROL_PRESHUTDOWN, 0x101},
                      ShutdownCase{"ShutdownBeforeVista", 5, SERVICE_CONTROL_SHUTDOWN, 0x5}),
    [](const ::testing::TestParamInfo<ShutdownCase> &info) { return info.param.label; });

// Without StopAtShutdown the shutdown control is not taken, and one that
// came all the same is told of and ignored, as any unknown control is.
TEST_F(WatchedService, WithoutStopAtShutdownTheShutdownControlIsNotTaken)
{
    SetParameter("StopTimeout", 10000);
    FakeDispatcherQueueControl(SERVICE_CONTROL_PRESHUTDOWN);
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ(SERVICE_ACCEPT_STOP, FakeStatusReports()[1].status.dwControlsAccepted);
    EXPECT_THAT(FakeEventMessages(), ElementsAre(MSG_UNRECOGNIZED_OPCODE));
    EXPECT_EQ(1, StopRequests());
    EXPECT_THAT(Dispatcher().delivered,
                ElementsAre(SERVICE_CONTROL_PRESHUTDOWN, SERVICE_CONTROL_STOP));
}

// Before Windows 2000 there is no extended handler: the plain one takes over.
TEST_F(WatchedService, WithoutTheExtendedHandlerThePlainOneTakesOver)
{
    FakeHideSystemCall("RegisterServiceCtrlHandlerExA");
    SetParameter("StopTimeout", 1000);
    FakeDispatcherQueueControl(SERVICE_CONTROL_INTERROGATE);
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeHandlerRegistrations(), ElementsAre("LMRAPISVC", "LMRAPISVC"));
    EXPECT_EQ(1, StopRequests());
    EXPECT_THAT(States(), ElementsAre(SERVICE_START_PENDING, SERVICE_RUNNING, SERVICE_RUNNING,
                                      SERVICE_STOP_PENDING, SERVICE_STOPPED));
}

// When the watch cannot be set up the service says so and runs the plain way.
TEST_F(WatchedService, WithoutAStopEventTheServiceRunsThePlainWay)
{
    const DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
    FakeFailCreateEvent(ERROR_NOT_ENOUGH_MEMORY);
    SetParameter("WatchServer", 1);
    FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeEventLines(),
                ElementsAre("9/1 | CreateEvent() failed (status 8); the server runs "
                            "unwatched, as without the service parameters."));
    EXPECT_THAT(FakeHandlerRegistrations(), ElementsAre("LMRAPISVC"));
    EXPECT_EQ(1u, FakeCreateProcessCalls().size());
    EXPECT_EQ(FALSE, FakeCreateProcessCalls()[0].inheritHandles);
    EXPECT_EQ(1, StopRequests());
    EXPECT_EQ(std::vector<DWORD>({0x10, 1, 1, 0, 0, 0, 0}), Fields(Last().status));
}

// ---------------------------------------------------------------------------
// The server's log.

class ServerLog : public WatchedService
{
  protected:
    void SetUp() override
    {
        WatchedService::SetUp();
        FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", LOG);
        FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);
    }

    static constexpr const char *LOG = "C:\\ProgramData\\TavrinSvc\\logs\\server.log";
    static constexpr const char *OLDER = "C:\\ProgramData\\TavrinSvc\\logs\\server.log.1";
};

// The server writes both streams into one pipe, whose write end is the one
// handle it inherits; the service keeps no copy of it, reads the other end
// and appends what comes to the file, created with its folders, which only
// the service has open.
TEST_F(ServerLog, TakesTheServersOutputThroughAPipeWhoseWriteEndIsTheOneHandleItInherits)
{
    FakeQueueServerScript({FAKE_NEVER, 0, 0, {{0, "hello-out\r\n"}, {5, "hello-err\r\n"}}});

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ("hello-out\r\nhello-err\r\n", FakeFsWritten(LOG));
    EXPECT_TRUE(FakeFsIsDirectory("C:\\ProgramData\\TavrinSvc\\logs"));
    std::vector<FakeCreateFileCall> logOpens, pipeOpens;
    for (const FakeCreateFileCall &call : FakeCreateFileCalls())
    {
        (call.path == LOG ? logOpens : pipeOpens).push_back(call);
    }
    ASSERT_EQ(1u, logOpens.size());
    EXPECT_EQ(FILE_APPEND_DATA, logOpens[0].access);
    EXPECT_EQ(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, logOpens[0].share);
    EXPECT_EQ(OPEN_ALWAYS, logOpens[0].creation);
    EXPECT_FALSE(logOpens[0].inheritable);
    ASSERT_EQ(1u, pipeOpens.size());
    EXPECT_EQ(0u, pipeOpens[0].path.find("\\\\.\\pipe\\")) << pipeOpens[0].path;
    EXPECT_EQ(GENERIC_WRITE, pipeOpens[0].access);
    EXPECT_TRUE(pipeOpens[0].inheritable);

    std::vector<FakeCreateProcessCall> launches = FakeCreateProcessCalls();
    ASSERT_EQ(1u, launches.size());
    const FakeCreateProcessCall &launch = launches[0];
    EXPECT_EQ(TRUE, launch.inheritHandles);
    EXPECT_EQ(DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, launch.creationFlags);
    EXPECT_EQ(sizeof(STARTUPINFOEXA), launch.startupInfo.cb);
    EXPECT_EQ(FakeStartupInfo().dwFlags | STARTF_USESTDHANDLES, launch.startupInfo.dwFlags);
    EXPECT_EQ(pipeOpens[0].result, launch.startupInfo.hStdOutput);
    EXPECT_EQ(pipeOpens[0].result, launch.startupInfo.hStdError);
    EXPECT_EQ(NULL, launch.startupInfo.hStdInput);
    EXPECT_THAT(launch.handleList, ElementsAre(pipeOpens[0].result));
    EXPECT_TRUE(FakeProcesses().at(0).outputInherited);
    std::vector<FakeAttributeListUse> lists = FakeAttributeLists();
    ASSERT_EQ(1u, lists.size());
    EXPECT_TRUE(lists[0].deleted);
    EXPECT_EQ(1, FakeOpenKernelHandles()) << "only the stop event stays open";
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

// Before Windows Vista there is no handle list: the inheritable handles are
// inherited, and the pipe's write end is the only one the service makes.
TEST_F(ServerLog, WithoutAHandleListThePipeIsStillInherited)
{
    FakeHideSystemCall("InitializeProcThreadAttributeList");
    FakeQueueServerScript({FAKE_NEVER, 0, 0, {{0, "hello\r\n"}}});

    EXPECT_EQ(TRUE, RunService());

    std::vector<FakeCreateProcessCall> launches = FakeCreateProcessCalls();
    ASSERT_EQ(1u, launches.size());
    EXPECT_EQ(TRUE, launches[0].inheritHandles);
    EXPECT_EQ(DETACHED_PROCESS, launches[0].creationFlags);
    EXPECT_EQ(sizeof(STARTUPINFOA), launches[0].startupInfo.cb);
    EXPECT_TRUE(FakeProcesses().at(0).outputInherited);
    EXPECT_THAT(FakeAttributeLists(), IsEmpty());
    EXPECT_EQ("hello\r\n", FakeFsWritten(LOG));
}

// An unusable path is told of, and the server starts as it would without a
// log: nothing inherited, the startup record as the service got it.
TEST_F(ServerLog, AnUnusablePathIsToldOfAndTheServerStartsWithoutIt)
{
    FakeFsFailCreateFile(ERROR_ACCESS_DENIED);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeEventLines(),
                ElementsAre(std::string("6/2 | The server log ") + LOG +
                            " cannot be used (status 5); the server starts without it."));
    std::vector<FakeCreateProcessCall> launches = FakeCreateProcessCalls();
    ASSERT_EQ(1u, launches.size());
    EXPECT_EQ(FALSE, launches[0].inheritHandles);
    EXPECT_EQ(DETACHED_PROCESS, launches[0].creationFlags);
    EXPECT_EQ(FakeStartupInfo().dwFlags, launches[0].startupInfo.dwFlags);
    EXPECT_EQ(FakeStartupInfo().hStdOutput, launches[0].startupInfo.hStdOutput);
}

// A folder the service makes for the log is closed to all but SYSTEM and
// Administrators, for the files and folders below it too, and inherits
// nothing from its parent (under C:\ProgramData any user could otherwise make
// the log first and read it); a folder that was there keeps its own.
TEST_F(ServerLog, TheFoldersItMakesAreForSystemAndAdministratorsOnly)
{
    FakeFsAddDirectory("C:\\ProgramData");

    EXPECT_EQ(TRUE, RunService());

    const std::string forSystemAndAdministrators =
        "D:P(A;OICI;0x1F01FF;S-1-5-18)(A;OICI;0x1F01FF;S-1-5-32-544)";
    EXPECT_EQ(forSystemAndAdministrators, FakeFsDirectorySecurity("C:\\ProgramData\\TavrinSvc"));
    EXPECT_EQ(forSystemAndAdministrators,
              FakeFsDirectorySecurity("C:\\ProgramData\\TavrinSvc\\logs"));
    EXPECT_EQ("", FakeFsDirectorySecurity("C:\\ProgramData"));
    EXPECT_TRUE(FakeFsIsFile(LOG, nullptr));
    EXPECT_EQ(TRUE, FakeCreateProcessCalls().at(0).inheritHandles);
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

class LogFolderWithoutACall : public ServerLog, public ::testing::WithParamInterface<const char *>
{
};

// A system that lacks any call the folders' security is built with (Windows
// 95, 98 and Me; NT 4.0) still gets the folders, with the default security.
TEST_P(LogFolderWithoutACall, IsMadeWithTheDefaultSecurity)
{
    FakeHideSystemCall(GetParam());

    EXPECT_EQ(TRUE, RunService());

    ASSERT_TRUE(FakeFsIsDirectory("C:\\ProgramData\\TavrinSvc\\logs"));
    EXPECT_EQ("", FakeFsDirectorySecurity("C:\\ProgramData\\TavrinSvc"));
    EXPECT_EQ("", FakeFsDirectorySecurity("C:\\ProgramData\\TavrinSvc\\logs"));
    EXPECT_TRUE(FakeFsIsFile(LOG, nullptr));
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Calls, LogFolderWithoutACall,
                         ::testing::Values("InitializeSid", "GetSidSubAuthority", "InitializeAcl",
                                           "AddAccessAllowedAceEx", "InitializeSecurityDescriptor",
                                           "SetSecurityDescriptorDacl",
                                           "SetSecurityDescriptorControl"),
                         [](const ::testing::TestParamInfo<const char *> &info)
                         { return std::string(info.param); });

struct LogSize
{
    const char *label;
    uint64_t size;
    bool movedAside;
};

void PrintTo(const LogSize &c, std::ostream *os)
{
    *os << c.label;
}

class LogRotation : public ServerLog, public ::testing::WithParamInterface<LogSize>
{
};

// A log over 10 MB at a server start is moved aside whole, replacing the
// older one, and a fresh one is begun.
TEST_P(LogRotation, MovesAnOversizedLogAsideAtTheStart)
{
    FakeFsAddDirectory("C:\\ProgramData");
    FakeFsAddDirectory("C:\\ProgramData\\TavrinSvc");
    FakeFsAddDirectory("C:\\ProgramData\\TavrinSvc\\logs");
    FakeFsAddFile(LOG, GetParam().size);
    FakeFsAddFile(OLDER, 77);

    EXPECT_EQ(TRUE, RunService());

    uint64_t size = 0;
    ASSERT_TRUE(FakeFsIsFile(OLDER, &size));
    EXPECT_EQ(GetParam().movedAside ? GetParam().size : 77u, size);
    ASSERT_TRUE(FakeFsIsFile(LOG, &size));
    EXPECT_EQ(GetParam().movedAside ? 0u : GetParam().size, size);
    EXPECT_THAT(FakeEvents(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogRotation,
                         ::testing::Values(LogSize{"TenMegabytes", 10485760u, false},
                                           LogSize{"OneByteMore", 10485761u, true},
                                           LogSize{"OverFourGigabytes", 0x100000000ull, true}),
                         [](const ::testing::TestParamInfo<LogSize> &info)
                         { return info.param.label; });

TEST_F(ServerLog, ALogThatCannotBeMovedAsideIsKeptAndToldOf)
{
    FakeFsAddDirectory("C:\\ProgramData");
    FakeFsAddDirectory("C:\\ProgramData\\TavrinSvc");
    FakeFsAddDirectory("C:\\ProgramData\\TavrinSvc\\logs");
    FakeFsAddFile(LOG, 20u * 1024u * 1024u);
    FakeFsFailMove(ERROR_SHARING_VIOLATION);
    FakeQueueServerScript({FAKE_NEVER, 0, 0, {{0, "added\r\n"}}});

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeEventLines(),
                ElementsAre(std::string("7/2 | The server log ") + LOG +
                            " is over 10 MB and could not be moved to " + LOG +
                            ".1 (status 32); the server's output is added to it."));
    EXPECT_EQ("added\r\n", FakeFsWritten(LOG));
    EXPECT_EQ(TRUE, FakeCreateProcessCalls().at(0).inheritHandles);
}
} // namespace
