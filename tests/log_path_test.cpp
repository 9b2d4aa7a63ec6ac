// What the text of a server log's path names: only a full path to a file is
// taken, by the service and the package alike.
#include "launch/log_path.h"

#include <gtest/gtest.h>

namespace
{
TEST(LogPath, OnlyAFullPathToAFileIsTaken)
{
    struct Case
    {
        const char *path;
        LogPathKind kind;
    };
    const Case cases[] = {
        {"C:\\logs\\server.log", LOG_PATH_FILE},
        {"c:/logs/server.log", LOG_PATH_FILE},
        {"\\\\fileserver\\logs\\server.log", LOG_PATH_FILE},
        {"C:\\logs\\console.log", LOG_PATH_FILE},
        {"C:\\logs\\COM10", LOG_PATH_FILE},
        {"C:\\logs\\server.log.", LOG_PATH_FILE},
        // Taken from the service's working folder, the system folder.
        {"server.log", LOG_PATH_NOT_FULL},
        {"logs\\s.log", LOG_PATH_NOT_FULL},
        {"C:server.log", LOG_PATH_NOT_FULL},
        {"\\logs\\server.log", LOG_PATH_NOT_FULL},
        {"", LOG_PATH_NOT_FULL},
        {"\\\\fileserver\\logs", LOG_PATH_NOT_FULL},
        {"\\\\fileserver", LOG_PATH_NOT_FULL},
        {"\\\\?\\C:\\logs\\server.log", LOG_PATH_NOT_FULL},
        {"C:\\", LOG_PATH_FOLDER},
        {"C:\\srv\\", LOG_PATH_FOLDER},
        {"C:\\srv\\.", LOG_PATH_FOLDER},
        {"C:\\srv\\..", LOG_PATH_FOLDER},
        {"\\\\fileserver\\logs\\", LOG_PATH_FOLDER},
        // A device in any folder, with any extension, in any case.
        {"NUL", LOG_PATH_DEVICE},
        {"nul", LOG_PATH_DEVICE},
        {"C:\\logs\\NUL", LOG_PATH_DEVICE},
        {"C:\\logs\\con.txt", LOG_PATH_DEVICE},
        {"C:\\logs\\nul .log", LOG_PATH_DEVICE},
        {"C:\\logs\\Com1", LOG_PATH_DEVICE},
        {"C:\\logs\\lpt9.log", LOG_PATH_DEVICE},
        {"C:\\logs\\aux.", LOG_PATH_DEVICE},
        {"C:\\CONOUT$", LOG_PATH_DEVICE},
        {"C:prn", LOG_PATH_DEVICE},
        {"\\\\.\\pipe\\server", LOG_PATH_DEVICE},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.kind, JudgeLogPath(c.path)) << c.path;
    }
}
} // namespace
