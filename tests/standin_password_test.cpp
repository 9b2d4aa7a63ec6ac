// The stand-in server's own reader of pw.fil, against the rules the README
// gives administrators.  The product's reader has its own test; this one
// keeps the judge honest.
#include "password_reader.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace
{
std::string Repeat(char c, size_t times)
{
    return std::string(times, c);
}

std::string RepeatText(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
    {
        text += piece;
    }
    return text;
}

class StandInPassword : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.Create("tavrin-standin-pw"));
        path_ = dir_.Path() + "/pw.fil";
    }

    TempDir dir_;
    std::string path_;
};

struct Case
{
    const char *name;
    std::string file;
    std::string password;
};

TEST_F(StandInPassword, ReadsTheFileByTheReadmeRules)
{
    const Case cases[] = {
        {"empty file", "", ""},
        {"plain text", "secret", "secret"},
        {"CR LF becomes LF", "se\r\ncret\r\n", "se\ncret\n"},
        {"lone CR kept", "se\rcret", "se\rcret"},
        {"CR last in the file kept", "secret\r", "secret\r"},
        {"CR CR LF", "a\r\r\nb", "a\r\nb"},
        {"LF CR", "a\n\rb", "a\n\rb"},
        {"Ctrl-Z ends it", std::string("se\x1A") + "cret\r\n", "se"},
        {"NUL ends it", std::string("se\0cret", 7), "se"},
        {"NUL after a CR LF", std::string("a\r\n\0b", 5), "a\n"},
        {"quotes, blanks and high bytes as they are", " \"p w\"\t\xE9\xFF ", " \"p w\"\t\xE9\xFF "},
        {"256 characters", Repeat('p', 256), Repeat('p', 256)},
        {"257 characters: the first 256", Repeat('p', 257), Repeat('p', 256)},
        {"a long file: the first 256", Repeat('p', 5000), Repeat('p', 256)},
        {"counted after translation", Repeat('p', 255) + "\r\nq", Repeat('p', 255) + "\n"},
        {"256 line breaks from 512 bytes", RepeatText("\r\n", 300), Repeat('\n', 256)},
        {"a CR LF past the limit is not taken", Repeat('p', 256) + "\r\n", Repeat('p', 256)},
        {"a CR as the 256th character", Repeat('p', 255) + "\rq", Repeat('p', 255) + "\r"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(path_, c.file));
        char password[STANDIN_PASSWORD_BUFFER_SIZE + 1];
        memset(password, 'X', sizeof password);
        ASSERT_TRUE(ReadStandInPassword(path_.c_str(), password));
        EXPECT_EQ(c.password, std::string(password));
        EXPECT_EQ('X', password[STANDIN_PASSWORD_BUFFER_SIZE]) << "written past the buffer";
    }
}

TEST_F(StandInPassword, MissingFileLeavesTheBufferAsItWas)
{
    char password[STANDIN_PASSWORD_BUFFER_SIZE];
    memset(password, 'X', sizeof password);
    EXPECT_FALSE(ReadStandInPassword(path_.c_str(), password));
    EXPECT_EQ(std::string(sizeof password, 'X'), std::string(password, sizeof password));
}
} // namespace
