// The folders the service makes on the way to the server's log: closed to
// all but SYSTEM, Administrators and the account the service runs as, read
// from the service's own token, so that a service under a low account can
// use the folder it has just made.
#include "launch/log_folder.h"

#include "fake_kernel.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
const char LOG[] = "C:\\ProgramData\\TavrinSvc\\logs\\server.log";
const char SYSTEM_AND_ADMINISTRATORS[] = "(A;OICI;0x1F01FF;S-1-5-18)(A;OICI;0x1F01FF;S-1-5-32-544)";

struct Account
{
    const char *label;
    const char *tokenUser; // null: the token cannot be read
    const char *hiddenCall;
    std::string dacl;
};

void PrintTo(const Account &c, std::ostream *os)
{
    *os << c.label;
}

class LogFolderAccount : public ::testing::TestWithParam<Account>
{
  protected:
    void SetUp() override
    {
        FakePlatformReset();
    }
};

TEST_P(LogFolderAccount, IsNamedBesideSystemAndAdministrators)
{
    const Account &account = GetParam();
    FakeSetTokenUser(account.tokenUser);
    if (account.hiddenCall != nullptr)
    {
        FakeHideSystemCall(account.hiddenCall);
    }

    CreateLogFolders(LOG);

    EXPECT_EQ(account.dacl, FakeFsDirectorySecurity("C:\\ProgramData"));
    EXPECT_EQ(account.dacl, FakeFsDirectorySecurity("C:\\ProgramData\\TavrinSvc"));
    EXPECT_EQ(account.dacl, FakeFsDirectorySecurity("C:\\ProgramData\\TavrinSvc\\logs"));
    EXPECT_EQ(0, FakeOpenKernelHandles()) << "the token is closed";
}

const std::string ONLY_TWO = std::string("D:P") + SYSTEM_AND_ADMINISTRATORS;

INSTANTIATE_TEST_SUITE_P(
    Tokens, LogFolderAccount,
    ::testing::Values(
        Account{"LocalSystem", "S-1-5-18", nullptr, ONLY_TWO},
        Account{"VirtualAccount", "S-1-5-80-1-2-3-4-5", nullptr,
                ONLY_TWO + "(A;OICI;0x1F01FF;S-1-5-80-1-2-3-4-5)"},
        Account{"LocalService", "S-1-5-19", nullptr, ONLY_TWO + "(A;OICI;0x1F01FF;S-1-5-19)"},
        Account{"DomainUser", "S-1-5-21-1004336348-1177238915-682003330-1106", nullptr,
                ONLY_TWO + "(A;OICI;0x1F01FF;S-1-5-21-1004336348-1177238915-682003330-1106)"},
        // The token unread, the folder stays closed rather than open to all:
        // a service that then cannot use it says so (the log's own event).
        Account{"TokenRefused", nullptr, nullptr, ONLY_TWO},
        Account{"NoOpenProcessToken", "S-1-5-19", "OpenProcessToken", ONLY_TWO},
        Account{"NoGetTokenInformation", "S-1-5-19", "GetTokenInformation", ONLY_TWO},
        Account{"NoEqualSid", "S-1-5-19", "EqualSid", ONLY_TWO}),
    [](const ::testing::TestParamInfo<Account> &info) { return std::string(info.param.label); });
} // namespace
