// The service under an account without administrator rights, in the
// package's default operation (watched, with a server log): each step that
// such an account may be refused gives its event, and the service goes on
// as that failure always has it go, to a stopped report at the end: no
// crash, no hang.  (A pw.fil the account may not read fails to open as a
// missing one does, and VYX32.dll that cannot be loaded keeps the program
// from starting at all, which the service manager reports.)
#include "service/entry.h"
#include "service/parameters.h"

#include "fake_dispatcher.h"
#include "fake_eventlog.h"
#include "fake_kernel.h"
#include "fake_process.h"
#include "fake_registry.h"
#include "fake_service.h"
#include "fake_system.h"
#include "service_fixture.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::EndsWith;

namespace
{
const char LOG[] = "C:\\ProgramData\\TavrinSvc\\server.log";

// The order of the registry opens of a service life: the settings, the
// service's parameters, then the settings again at each later start.
const int PARAMETERS_OPEN = 1;
const int SETTINGS_AT_RESTART_OPEN = 2;

void SetParameter(const char *name, DWORD value)
{
    FakeRegSetValue(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, name, REG_DWORD, &value, sizeof value);
}

struct Refusal
{
    const char *label;
    void (*refuse)();
    bool passwordFileRefused; // the fixture's pw.fil cannot be opened
    const char *event;        // how the event ends; empty: none can be written
};

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.label;
}

class RefusedAccess : public InstalledServer, public ::testing::WithParamInterface<Refusal>
{
  protected:
    void SetUp() override
    {
        InstalledServer::SetUp();
        FakeSetWindowsVersion(6, 1);
        FakeFsAddDirectory("C:\\ProgramData");
        FakeSetTokenUser("S-1-5-80-1-2-3-4-5");
        SetParameter("WatchServer", 1);
        SetParameter("RestartDelay", 5000);
        SetParameter("StopTimeout", 30000);
        SetParameter("StopAtShutdown", 1);
        FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", LOG);
        FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);
    }
};

TEST_P(RefusedAccess, GivesItsEventAndTheServiceStillEndsStopped)
{
    GetParam().refuse();
    if (GetParam().passwordFileRefused)
    {
        RemovePasswordFile();
    }

    char name[] = "TavrinSvc.exe";
    char *argv[] = {name, NULL};
    EXPECT_EQ(TRUE, RunEntry(1, argv));

    if (GetParam().event[0] != '\0')
    {
        EXPECT_THAT(FakeEventLines(), Contains(EndsWith(GetParam().event)));
    }
    ASSERT_FALSE(FakeStatusReports().empty());
    EXPECT_EQ(SERVICE_STOPPED, FakeStatusReports().back().status.dwCurrentState);
    EXPECT_EQ(0, FakeRegOpenKeys());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedAccess,
    ::testing::Values(
        Refusal{"ParametersKey",
                [] { FakeRegFailNth(FAKE_REG_OPEN, PARAMETERS_OPEN, ERROR_ACCESS_DENIED); }, false,
                "5/2 | The service parameter key Parameters cannot be read (status 5); every "
                "default is used instead."},
        Refusal{"AParameter", [] { FakeRegFailQuery("StopTimeout", ERROR_ACCESS_DENIED); }, false,
                "5/2 | The service parameter StopTimeout cannot be read (status 5); 0 is used "
                "instead."},
        Refusal{"ServerLog", [] { FakeFsFailCreateFile(ERROR_ACCESS_DENIED); }, false,
                "6/2 | The server log C:\\ProgramData\\TavrinSvc\\server.log cannot be used "
                "(status 5); the server starts without it."},
        Refusal{"LogRotation",
                []
                {
                    FakeFsAddDirectory("C:\\ProgramData\\TavrinSvc");
                    FakeFsAddFile(LOG, 11u * 1024u * 1024u);
                    FakeFsFailMove(ERROR_ACCESS_DENIED);
                },
                false,
                "7/2 | The server log C:\\ProgramData\\TavrinSvc\\server.log is over 10 MB and "
                "could not be moved to C:\\ProgramData\\TavrinSvc\\server.log.1 (status 5); the "
                "server's output is added to it."},
        Refusal{"ServerStart", [] { FakeSetCreateProcessResult(FALSE, ERROR_ACCESS_DENIED); },
                false, "0/1 | LMRAPISVC: status 5 | CreateProcess() failed."},
        Refusal{"SettingsAtARestart",
                []
                {
                    FakeQueueServerScript({1000, 0, 0});
                    FakeRegFailNth(FAKE_REG_OPEN, SETTINGS_AT_RESTART_OPEN, ERROR_ACCESS_DENIED);
                },
                false,
                "8/1 | The settings could not be read (status 5); the server is not started."},
        Refusal{"PasswordFile", [] {}, true, " | fopen(...pw.fil...) failed."},
        Refusal{"EventSource",
                []
                {
                    FakeFailRegisterEventSource(ERROR_ACCESS_DENIED);
                    FakeFsFailCreateFile(ERROR_ACCESS_DENIED);
                },
                false, ""}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });
} // namespace
