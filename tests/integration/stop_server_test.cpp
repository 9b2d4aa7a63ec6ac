// The stop exchange end to end on the host: StopServer through the real
// stand-in transport to the stand-in server on 127.0.0.1.  Registry and event
// log are the fake platform's; the files, sockets and server are real.
#include "admin/stop_server.h"

#include "eventlog/eventlog.h"
#include "launch/settings.h"

#include "fake_eventlog.h"
#include "fake_platform.h"
#include "fake_registry.h"
#include "tests/support/process_state.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#ifndef TAVRIN_SERVER_EXE
#error "the integration tests need the stand-in server (target tavrin_server)"
#endif

namespace
{
const int WAIT_STEP_MS = 20;
const int WAIT_LIMIT_MS = 15000;

void WriteFile(const std::string &path, const std::string &bytes)
{
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << path;
}

// A port nobody listens on right now.
int FreeLoopbackPort()
{
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(sock, (sockaddr *)&address, sizeof address) != 0 ||
        getsockname(sock, (sockaddr *)&address, &length) != 0)
    {
        close(sock);
        return -1;
    }
    close(sock);
    return ntohs(address.sin_port);
}

std::string Framed(const std::string &payload)
{
    std::string frame(4, '\0');
    uint32_t length = (uint32_t)payload.size();
    frame[0] = (char)(length >> 24);
    frame[1] = (char)(length >> 16);
    frame[2] = (char)(length >> 8);
    frame[3] = (char)length;
    return frame + payload;
}

std::string StopRequest(const std::string &password)
{
    return "0,\"77\"1040,\"" + password + "\"99,\"\"";
}

// A temporary installation directory with config.ini and pw.fil, and the
// stand-in server started in it.  On the host a backslash belongs to a file
// name, so the names the program composes ("<dir>/\pw.fil") are links to the
// files the server reads: both sides read the very same files.
class StopExchange : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        FakePlatformReset();
        SetNtFamily();

        ASSERT_TRUE(dir_.Create("tavrin-integ"));
        port_ = FreeLoopbackPort();
        ASSERT_GT(port_, 0);
        WriteFile(dir_.Path() + "/config.ini",
                  "[TAVRIN_ADMINISTRATION]\r\nTavrinAdminPort=" + std::to_string(port_) + "\r\n");
        ASSERT_EQ(0, symlink("config.ini", (dir_.Path() + "/\\config.ini").c_str()));
        ASSERT_EQ(0, symlink("pw.fil", (dir_.Path() + "/\\pw.fil").c_str()));
        std::string installDir = dir_.Path() + "/";
        FakeRegSetString(HKEY_LOCAL_MACHINE, SETTINGS_KEY, "InstallDir", installDir.c_str());
    }
    void TearDown() override
    {
        if (server_ > 0)
        {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        ASSERT_TRUE(dir_.Remove());
    }

    void StartServer(const std::string &passwordFile)
    {
        StartServerWith(&passwordFile, {"-Xmx64m"});
    }

    // Starts the server with these options before the main class, with
    // pw.fil holding passwordFile (none when null), and its standard output
    // and error both appended to log (when given).  Waits until it listens
    // unless waitListening is false.
    void StartServerWith(const std::string *passwordFile, const std::vector<std::string> &options,
                         const std::string &log = "", bool waitListening = true)
    {
        if (passwordFile != nullptr)
        {
            WriteFile(dir_.Path() + "/pw.fil", *passwordFile);
        }
        std::vector<const char *> arguments = {"tavrin_server"};
        for (const std::string &option : options)
        {
            arguments.push_back(option.c_str());
        }
        arguments.push_back("com.lumora.api.Tavrin");
        arguments.push_back(nullptr);
        started_ = std::chrono::steady_clock::now();
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0)
        {
            if (!log.empty())
            {
                int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (chdir(dir_.Path().c_str()) == 0)
            {
                execv(TAVRIN_SERVER_EXE, (char *const *)arguments.data());
            }
            _exit(127);
        }
        if (!waitListening)
        {
            return;
        }
        std::string pidFile = dir_.Path() + "/server.pid";
        for (int waited = 0; waited < WAIT_LIMIT_MS; waited += WAIT_STEP_MS)
        {
            struct stat info;
            if (stat(pidFile.c_str(), &info) == 0)
            {
                return;
            }
            ASSERT_EQ(0, waitpid(server_, nullptr, WNOHANG)) << "server ended before listening";
            usleep(WAIT_STEP_MS * 1000);
        }
        FAIL() << "server did not start listening";
    }

    long MsSinceStart() const
    {
        return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started_)
            .count();
    }

    bool Exists(const char *name) const
    {
        struct stat info;
        return stat((dir_.Path() + "/" + name).c_str(), &info) == 0;
    }

    // The server's exit code, or -1 when it is still running after the wait.
    int WaitForServer(int limitMs)
    {
        for (int waited = 0; waited <= limitMs; waited += WAIT_STEP_MS)
        {
            int status = 0;
            if (waitpid(server_, &status, WNOHANG) == server_)
            {
                server_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(WAIT_STEP_MS * 1000);
        }
        return -1;
    }

    std::string Requests() const
    {
        return ReadFileBytes(dir_.Path() + "/requests.bin");
    }

    TempDir dir_;
    int port_ = 0;
    pid_t server_ = 0;
    std::chrono::steady_clock::time_point started_;
};

TEST_F(StopExchange, ServerReceivesTheExactRequestAndStops)
{
    // Line break, quote and blank all travel as they are.
    StartServer("s3 \"cr\"t\r\n");
    bool opened = false;
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(FakeEventMessages().empty());
    EXPECT_EQ(0, WaitForServer(WAIT_LIMIT_MS));
    EXPECT_EQ(Framed(StopRequest("s3 \"cr\"t\n")), Requests());
}

// The server keeps serving a request it does not accept; the exchange counts
// any reply as heard.
TEST_F(StopExchange, WrongPasswordLeavesServerRunning)
{
    StartServer("right");
    WriteFile(dir_.Path() + "/pw.fil", "wrong"); // the service now reads another password
    bool opened = false;
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_TRUE(FakeEventMessages().empty());
    EXPECT_EQ(-1, WaitForServer(300));

    WriteFile(dir_.Path() + "/pw.fil", "right");
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_EQ(0, WaitForServer(WAIT_LIMIT_MS));
    EXPECT_EQ(Framed(StopRequest("wrong")) + Framed(StopRequest("right")), Requests());
}

TEST(StandInServer, RefusesToRunWithoutTheMainClass)
{
    const char *argumentLists[][3] = {
        {"tavrin_server", nullptr, nullptr},
        {"tavrin_server", "com.lumora.api.Other", nullptr},
        {"tavrin_server", "com.lumora.api.Tavrin", "-extra"},
    };
    for (const auto &arguments : argumentLists)
    {
        SCOPED_TRACE(arguments[1] == nullptr ? "no argument" : arguments[1]);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execv(TAVRIN_SERVER_EXE, (char *const *)arguments);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
}

// The stand-in server's own options, which the tests of a watching service
// rely on.

// A client that connects and says nothing, the way a hung peer does.
int ConnectSilently(int port)
{
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((unsigned short)port);
    if (connect(sock, (sockaddr *)&address, sizeof address) != 0)
    {
        close(sock);
        return -1;
    }
    return sock;
}

TEST_F(StopExchange, StandInEndsByItselfWhenTold)
{
    const std::string password = "pw";
    std::string log = dir_.Path() + "/server.log";

    // At once: its lines written, then gone before it reads or listens.
    StartServerWith(&password,
                    {"-Dstandin.err=cannot start", "-Dstandin.exit=0", "-Dstandin.code=3"}, log,
                    false);
    EXPECT_EQ(3, WaitForServer(WAIT_LIMIT_MS));
    EXPECT_FALSE(Exists("server.pid"));
    EXPECT_EQ("cannot start\n", ReadFileBytes(log));

    // Later, while a silent client holds a connection open: the end is not
    // put off by a peer that says nothing.
    StartServerWith(&password, {"-Xmx64m", "-Dstandin.exit=400", "-Dstandin.code=1066"});
    int client = ConnectSilently(port_);
    ASSERT_GE(client, 0);
    EXPECT_EQ(1066 & 0xFF, WaitForServer(5000)); // a Unix parent sees the low 8 bits
    EXPECT_GE(MsSinceStart(), 400);
    EXPECT_FALSE(Exists("server.pid"));
    close(client);

    // The code defaults to 0.
    StartServerWith(&password, {"-Dstandin.exit=200"});
    EXPECT_EQ(0, WaitForServer(5000));
    EXPECT_GE(MsSinceStart(), 200);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(StopExchange, StandInTakesItsStopDelayAndThenSaysItEndedCleanly)
{
    const std::string password = "pw";
    StartServerWith(&password, {"-Dstandin.stopDelay=600"});
    pid_t pid = server_;
    bool opened = false;
    auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_TRUE(FakeEventMessages().empty());
    EXPECT_EQ(-1, WaitForServer(300)) << "ended before its stop delay";
    EXPECT_FALSE(Exists("clean-exit"));
    EXPECT_EQ(0, WaitForServer(WAIT_LIMIT_MS));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - asked)
                  .count(),
              600);
    EXPECT_EQ(std::to_string(pid) + "\n", ReadFileBytes(dir_.Path() + "/clean-exit"));
    EXPECT_FALSE(Exists("server.pid"));

    // Without the option a stop leaves no such file.
    ASSERT_EQ(0, remove((dir_.Path() + "/clean-exit").c_str()));
    StartServerWith(&password, {"-Xmx64m"});
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_EQ(0, WaitForServer(WAIT_LIMIT_MS));
    EXPECT_FALSE(Exists("clean-exit"));
}

TEST_F(StopExchange, StandInIgnoringStopAnswersEveryRequestAndRuns)
{
    const std::string password = "pw";
    StartServerWith(&password, {"-Dstandin.ignoreStop", "-Dstandin.stopDelay=0"});
    bool opened = false;
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_TRUE(FakeEventMessages().empty());
    EXPECT_EQ(-1, WaitForServer(500));
    EXPECT_EQ(Framed(StopRequest("pw")) + Framed(StopRequest("pw")), Requests());
    EXPECT_FALSE(Exists("clean-exit"));
}

// Without pw.fil no request stops the server, but each is still answered
// and recorded.
TEST_F(StopExchange, StandInWithoutPasswordFileAnswersAndRecords)
{
    StartServerWith(nullptr, {"-Xmx64m"});
    WriteFile(dir_.Path() + "/pw.fil", "pw"); // what the service reads
    bool opened = false;
    EXPECT_EQ(0, StopServer(&opened));
    EXPECT_TRUE(FakeEventMessages().empty());
    EXPECT_EQ(-1, WaitForServer(300));
    EXPECT_EQ(Framed(StopRequest("pw")), Requests());
}

// Each line is out as soon as the server starts, in the order given, so a
// log holds them even when the server is killed.  Options of other names,
// of the same look or not, are ignored.
TEST_F(StopExchange, StandInWritesItsLinesAtOnceInOrder)
{
    const std::string password = "pw";
    std::string log = dir_.Path() + "/server.log";
    StartServerWith(&password,
                    {"-Dstandin.out=first line", "-Xmx64m", "-Dstandin.err=second",
                     "-Dother.exit=0", "-Dstandin.out=", "-Dstandin.err=fourth *"},
                    log);
    kill(server_, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, WaitForServer(WAIT_LIMIT_MS));
    EXPECT_EQ("first line\nsecond\n\nfourth *\n", ReadFileBytes(log));
}

TEST(StandInServer, RefusesAnOptionOfItsOwnItCannotRead)
{
    const char *options[] = {
        "-Dstandin.exitt=5",         "-Dstandin.exit=",
        "-Dstandin.exit=5s",         "-Dstandin.exit=-1",
        "-Dstandin.code=4294967296", "-Dstandin.stopDelay",
        "-Dstandin.ignoreStop=1",    "-Dstandin.out",
        "-Dstandin.lines=1M",        "-Dstandin.ticks=",
    };
    for (const char *option : options)
    {
        SCOPED_TRACE(option);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            // Were the option taken, the server would end at once with 0.
            execl(TAVRIN_SERVER_EXE, "tavrin_server", option, "-Dstandin.exit=0",
                  "com.lumora.api.Tavrin", (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
}
} // namespace
