// The server's log while the server runs: a new file at a line end by size
// and by local day, the older files kept, what a full disk does, a move
// refused while another program holds the log, and the server's last words
// in the log before its end is told.  The server's output is the fake
// process's scripted writes into its pipe, on the virtual clock.
#include "service/entry.h"
#include "service/parameters.h"

#include "fake_dispatcher.h"
#include "fake_eventlog.h"
#include "fake_kernel.h"
#include "fake_process.h"
#include "fake_registry.h"
#include "fake_system.h"
#include "service_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>
#include <string>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace
{
const char LOG[] = "C:\\logs\\server.log";
const DWORD LIMIT = 65536;

std::string Older(int number)
{
    return std::string(LOG) + "." + std::to_string(number);
}

// Numbered lines of varying length, exactly size bytes in all; *next is
// the number of the first and, on return, of the one after the last.
std::string Lines(size_t size, int *next)
{
    std::string text;
    while (text.size() < size)
    {
        std::string line = "line " + std::to_string(*next) + " ";
        size_t fill = 20 + (size_t)(*next * 37) % 60;
        const size_t rest = size - text.size();
        if (rest < line.size() + fill + 2 + line.size() + 22)
        {
            fill = rest - line.size() - 2;
        }
        ++*next;
        text += line + std::string(fill, 'x') + "\r\n";
    }
    return text;
}

class ServerLogFile : public InstalledServer
{
  protected:
    void SetUp() override
    {
        InstalledServer::SetUp();
        FakeSetWindowsVersion(6, 1);
        FakeRegSetString(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, "ServerLog", LOG);
        FakeFsAddDirectory("C:\\logs");
        FakeDispatcherQueueControl(SERVICE_CONTROL_STOP);
    }

    static void Set(const char *name, DWORD value)
    {
        FakeRegSetValue(HKEY_LOCAL_MACHINE, PARAMETERS_KEY, name, REG_DWORD, &value, sizeof value);
    }

    static int RunService()
    {
        char name[] = "TavrinSvc.exe";
        char *argv[] = {name, NULL};
        return RunEntry(1, argv);
    }
};

// Every file but the newest ends at the last line end that fits its size
// (the next line would not have), the three newest older files are kept
// and the oldest deleted, and together they hold the newest output whole,
// in order, with no gap, the newest line in the log itself.  The pieces the
// server writes cut lines anywhere, some larger than the copy buffer.
TEST_F(ServerLogFile, StartsNewFilesAtLineEndsAndKeepsTheNewestOlderOnes)
{
    Set("ServerLogMaxBytes", LIMIT);
    Set("ServerLogKeep", 3);
    int next = 1;
    const std::string all = Lines(420000, &next);
    const size_t pieces[] = {1000, 70000, 3, 65536, 4097, 12345};
    FakeServerScript server = {FAKE_NEVER, 0, 0};
    for (size_t at = 0, i = 0; at < all.size(); ++i)
    {
        const size_t size = std::min(pieces[i % 6], all.size() - at);
        server.output.push_back({(DWORD)i, all.substr(at, size)});
        at += size;
    }
    FakeQueueServerScript(server);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeFsFiles(), UnorderedElementsAre(LOG, Older(1), Older(2), Older(3)));
    std::vector<std::string> files; // oldest first
    std::string kept;
    for (int number = 3; number >= 0; --number)
    {
        files.push_back(FakeFsWritten(number > 0 ? Older(number).c_str() : LOG));
        kept += files.back();
    }
    ASSERT_LE(kept.size(), all.size());
    const size_t first = all.size() - kept.size();
    EXPECT_EQ(all.substr(first), kept) << "not the newest output, whole and in order";
    EXPECT_EQ('\n', all[first - 1]) << "the oldest kept file does not begin with a line";
    size_t end = first;
    for (size_t i = 0; i < files.size(); ++i)
    {
        ASSERT_FALSE(files[i].empty()) << i;
        EXPECT_LE(files[i].size(), LIMIT) << i;
        EXPECT_EQ('\n', files[i].back()) << i;
        end += files[i].size();
        if (i + 1 < files.size())
        {
            const size_t nextLine = all.find('\n', end) + 1 - end;
            EXPECT_GT(files[i].size() + nextLine, LIMIT) << "file " << i << " ended early";
        }
    }
    EXPECT_THAT(FakeEventLines(), IsEmpty());
}

struct EdgeCase
{
    const char *label;
    std::vector<FakeOutput> output;
    std::vector<std::string> files; // oldest first, the log itself last
};

void PrintTo(const EdgeCase &c, std::ostream *os)
{
    *os << c.label;
}

class LineEnds : public ServerLogFile, public ::testing::WithParamInterface<EdgeCase>
{
};

// The line-end rule at the copy buffer's edges, the log's size 64 KiB as
// the buffer's: a line that ends with the buffer's last byte fills a file
// exactly; a line longer than the buffer is the one thing split; a line
// whose rest comes at once moves to the new file whole; one left
// unfinished longer is written as it is, and may then be split.
TEST_P(LineEnds, DecideWhereANewFileStarts)
{
    Set("ServerLogMaxBytes", LIMIT);
    FakeQueueServerScript({FAKE_NEVER, 0, 0, GetParam().output});

    EXPECT_EQ(TRUE, RunService());

    std::vector<std::string> files;
    for (size_t i = GetParam().files.size() - 1; i > 0; --i)
    {
        files.push_back(FakeFsWritten(Older((int)i).c_str()));
    }
    files.push_back(FakeFsWritten(LOG));
    EXPECT_EQ(GetParam().files, files);
    EXPECT_FALSE(FakeFsIsFile(Older((int)GetParam().files.size()).c_str(), nullptr));
    EXPECT_THAT(FakeEventLines(), IsEmpty());
}

int g_next = 1;
const std::string FULL = Lines(LIMIT, &g_next);
const std::string NEARLY_FULL = Lines(LIMIT - 11, &g_next);
const std::string LONG_LINE(70000, 'L');

INSTANTIATE_TEST_SUITE_P(
    Buffer, LineEnds,
    ::testing::Values(
        EdgeCase{"LineBreakAsItsLastByte", {{0, FULL}, {10, "next\r\n"}}, {FULL, "next\r\n"}},
        EdgeCase{"LineLongerThanTheBuffer",
                 {{0, "a\r\n"}, {10, LONG_LINE + "\r\n"}},
                 {"a\r\n", LONG_LINE.substr(0, LIMIT), LONG_LINE.substr(LIMIT) + "\r\n"}},
        EdgeCase{"UnfinishedLineCompletedAtOnce",
                 {{0, NEARLY_FULL}, {10, "partial "}, {60, "line\r\n"}},
                 {NEARLY_FULL, "partial line\r\n"}},
        EdgeCase{"UnfinishedLineLeftLonger",
                 {{0, NEARLY_FULL}, {10, "partial "}, {500, "line\r\n"}},
                 {NEARLY_FULL + "partial ", "line\r\n"}}),
    [](const ::testing::TestParamInfo<EdgeCase> &info) { return info.param.label; });

struct FullDisk
{
    const char *label;
    uint64_t fullUntil; // virtual ms; full from 100 ms on
    std::string log;
    std::vector<std::string> events;
};

void PrintTo(const FullDisk &c, std::ostream *os)
{
    *os << c.label;
}

class WhenTheDiskIsFull : public ServerLogFile, public ::testing::WithParamInterface<FullDisk>
{
};

// Writes refused: the service goes on reading (nothing the server writes is
// refused it), counts what it drops, warns once; once it can write again, a
// line in the log where the output is missing and an event with the count;
// still full at the end, the event alone.
TEST_P(WhenTheDiskIsFull, TheOutputIsDroppedCountedAndToldOf)
{
    FakeFsFailWrites(100, GetParam().fullUntil, ERROR_DISK_FULL);
    FakeQueueServerScript(
        {FAKE_NEVER,
         0,
         0,
         {{0, "before\r\n"}, {150, "lost one\r\n"}, {200, "lost two\r\n"}, {400, "after\r\n"}}});

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ(GetParam().log, FakeFsWritten(LOG));
    EXPECT_EQ(GetParam().events, FakeEventLines());
    EXPECT_EQ(0u, FakeRefusedPipeBytes());
}

const std::string DROPPING = "10/2 | The server log C:\\logs\\server.log cannot be written (status "
                             "112); the server's output is dropped until it can.";

INSTANTIATE_TEST_SUITE_P(
    Writes, WhenTheDiskIsFull,
    ::testing::Values(
        FullDisk{"ForAWhile",
                 300,
                 "before\r\nTavrinSvc: 20 bytes of the server's output are missing here (status "
                 "112).\r\nafter\r\n",
                 {DROPPING, "11/2 | 20 bytes of the server's output could not be written to the "
                            "server log C:\\logs\\server.log (status 112)."}},
        FullDisk{"ToTheEnd",
                 UINT64_MAX,
                 "before\r\n",
                 {DROPPING, "11/2 | 27 bytes of the server's output could not be written to the "
                            "server log C:\\logs\\server.log (status 112)."}}),
    [](const ::testing::TestParamInfo<FullDisk> &info) { return info.param.label; });

struct LastWords
{
    const char *label;
    FakeServerScript server;
    std::string words; // what the log holds
    uint64_t toldAt;   // virtual ms of event 1
    uint64_t refused;  // bytes written after the service stopped reading
};

void PrintTo(const LastWords &c, std::ostream *os)
{
    *os << c.label;
}

class TheServersEnd : public ServerLogFile, public ::testing::WithParamInterface<LastWords>
{
};

std::string g_logAtEnd;
uint64_t g_endToldAt;

// The server's last words are in the log when its end is told, an
// unfinished last line too.  A process it started that keeps the pipe open
// holds the service up for a second at most; what it writes after that goes
// nowhere.
TEST_P(TheServersEnd, IsToldOnceItsLastWordsAreInTheLog)
{
    g_logAtEnd = "(no event 1)";
    FakeSetReportHook(
        [](DWORD eventId)
        {
            if (eventId == 1)
            {
                g_logAtEnd = FakeFsWritten(LOG);
                g_endToldAt = FakeNow();
            }
        });
    FakeQueueServerScript(GetParam().server);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_EQ(GetParam().words, g_logAtEnd);
    EXPECT_EQ(GetParam().toldAt, g_endToldAt);
    EXPECT_EQ(GetParam().refused, FakeRefusedPipeBytes());
    EXPECT_EQ(GetParam().words, FakeFsWritten(LOG));
    EXPECT_EQ(1, FakeOpenKernelHandles()) << "only the stop event stays open";
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, TheServersEnd,
    ::testing::Values(
        LastWords{"WritesAndDiesAtOnce", {0, 3, 0, {{0, "goodbye\r\n"}}}, "goodbye\r\n", 0, 0},
        LastWords{
            "LeavesItsLastLineUnfinished", {0, 3, 0, {{0, "good"}, {0, "bye"}}}, "goodbye", 0, 0},
        LastWords{"ItsChildKeepsThePipe",
                  {1000, 3, 0, {{1000, "goodbye\r\n"}, {5000, "child\r\n"}}, FAKE_NEVER},
                  "goodbye\r\n",
                  2000,
                  7}),
    [](const ::testing::TestParamInfo<LastWords> &info) { return info.param.label; });

// With ServerLogDaily the first output after local midnight starts a new
// file (local time here two hours ahead of UTC, whose day does not change),
// as does the first output into a log last written on an earlier day.
TEST_F(ServerLogFile, StartsANewFileWithTheFirstOutputAfterLocalMidnight)
{
    Set("ServerLogDaily", 1);
    FakeSetSystemTime(FakeFileTime(2024, 3, 9, 21, 59, 0), 120);
    FakeFsAddFile(LOG, 100);
    FakeFsSetLastWrite(LOG, FakeFileTime(2024, 3, 8, 12, 0, 0));
    FakeQueueServerScript({FAKE_NEVER,
                           0,
                           0,
                           {{0, "23:59:00\r\n"},
                            {20000, "23:59:20\r\n"},
                            {40000, "23:59:40\r\n"},
                            {60000, "00:00:00\r\n"},
                            {80000, "00:00:20\r\n"}}});

    EXPECT_EQ(TRUE, RunService());

    uint64_t size = 0;
    ASSERT_TRUE(FakeFsIsFile(Older(2).c_str(), &size));
    EXPECT_EQ(100u, size);
    EXPECT_EQ("23:59:00\r\n23:59:20\r\n23:59:40\r\n", FakeFsWritten(Older(1).c_str()));
    EXPECT_EQ("00:00:00\r\n00:00:20\r\n", FakeFsWritten(LOG));
    EXPECT_THAT(FakeEventLines(), IsEmpty());
}

// While another program holds the log without sharing delete, it keeps
// growing past its size, with one event, and no older file is moved (the
// one there is neither pushed out nor lost); once it is let go, the next
// output starts a new file.
TEST_F(ServerLogFile, AMoveRefusedKeepsTheLogGrowingUntilItIsLetGo)
{
    Set("ServerLogMaxBytes", LIMIT);
    Set("ServerLogKeep", 2);
    FakeFsAddFile(LOG, 0);
    FakeFsAddFile(Older(1).c_str(), 9);
    FakeFsHoldFile(LOG, 750);
    int next = 1;
    std::vector<std::string> chunks;
    FakeServerScript server = {FAKE_NEVER, 0, 0};
    for (DWORD at = 0; at <= 900; at += 100)
    {
        chunks.push_back(Lines(10240, &next));
        server.output.push_back({at, chunks.back()});
    }
    FakeQueueServerScript(server);

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeEventLines(),
                ElementsAre("7/2 | The server log C:\\logs\\server.log is over 65536 bytes "
                            "and could not be moved to C:\\logs\\server.log.1 (status "
                            "32); the server's output is added to it."));
    std::string held;
    for (size_t i = 0; i < 8; ++i)
    {
        held += chunks[i];
    }
    EXPECT_EQ(held, FakeFsWritten(Older(1).c_str()));
    EXPECT_EQ(chunks[8] + chunks[9], FakeFsWritten(LOG));
    uint64_t size = 0;
    ASSERT_TRUE(FakeFsIsFile(Older(2).c_str(), &size));
    EXPECT_EQ(9u, size);
}

// A pipe name another program made first is not used: the server starts
// without a log rather than write into that program's pipe.
TEST_F(ServerLogFile, APipeNameTakenBeforeIsNotUsed)
{
    FakeSquatNextPipe();
    FakeQueueServerScript({FAKE_NEVER, 0, 0, {{0, "secret\r\n"}}});

    EXPECT_EQ(TRUE, RunService());

    EXPECT_THAT(FakeEventLines(),
                ElementsAre("6/2 | The server log C:\\logs\\server.log cannot be used "
                            "(status 5); the server starts without it."));
    EXPECT_EQ(FALSE, FakeCreateProcessCalls().at(0).inheritHandles);
    EXPECT_EQ(0u, FakeSquattedBytes());
    EXPECT_EQ(1, FakeOpenKernelHandles()) << "only the stop event stays open";
}
} // namespace
