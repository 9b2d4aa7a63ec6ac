// The package's setup rules: which settings may be stored, how a value the
// package's search found is read back, and the machine of a library.
#include "dist/msi/setup_rules.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace
{
struct SettingCase
{
    const char *name;
    std::string value;
    bool representable;
    bool required;
    const char *reason; // empty when accepted
};

SettingValue ValueOf(const SettingCase &c)
{
    return SettingValue{"JAVADIR", c.value.c_str(), c.value.size(), c.representable};
}

TEST(AcceptSetting, AcceptsWhatTheServiceReadsBackAndSaysWhyItRefusesTheRest)
{
    const std::string longest = "C:\\" + std::string(SETTING_MAX - 3, 'a');
    const std::vector<SettingCase> cases = {
        {"plain path", "C:\\Program Files\\Java\\bin", true, true, ""},
        {"99 bytes", longest, true, true, ""},
        {"100 bytes", longest + "b", true, true,
         "JAVADIR has 100 characters, more than 99: the service reads at most 99"},
        {"empty, required", "", true, true,
         "JAVADIR is missing: give the folder of the Java launcher"},
        {"empty, optional", "", true, false, ""},
        {"double quote", "C:\\a\"b", true, true, "JAVADIR must not hold a double quote"},
        {"double quote last", "C:\\ab\"", true, false, "JAVADIR must not hold a double quote"},
        {"unrepresentable", "C:\\?", false, true,
         "JAVADIR holds a character that the system's code page cannot represent: the service "
         "reads its settings in that code page"},
        // The length counts first: a long value is told its length, not its
        // other faults.
        {"long and quoted", "\"" + longest, true, true,
         "JAVADIR has 100 characters, more than 99: the service reads at most 99"},
        {"blanks and percent signs kept", "-Xmx512m -Dhome=%HOME%", true, false, ""},
    };
    for (const SettingCase &c : cases)
    {
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        const bool accepted = AcceptSetting(ValueOf(c), c.required, reason, sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0', accepted) << c.name;
        EXPECT_STREQ(c.reason, reason) << c.name;
    }
}

TEST(AcceptSetting, NamesWhatEachRequiredPropertyIs)
{
    char reason[REASON_SIZE];
    const struct
    {
        const char *property;
        const char *reason;
    } cases[] = {
        {"SERVERDIR",
         "SERVERDIR is missing: give the server's installation folder, which holds config.ini and "
         "pw.fil"},
        {"JAVANAME", "JAVANAME is missing: give the Java launcher's file name, e.g. java.exe"},
    };
    for (const auto &c : cases)
    {
        EXPECT_FALSE(
            AcceptSetting(SettingValue{c.property, "", 0, true}, true, reason, sizeof reason));
        EXPECT_STREQ(c.reason, reason);
    }
}

// The reason is cut to the buffer it is given, never written past it.
TEST(AcceptSetting, CutsTheReasonToItsBuffer)
{
    char reason[16 + 1];
    reason[16] = '#';
    EXPECT_FALSE(AcceptSetting(SettingValue{"JAVADIR", "a\"", 2, true}, true, reason, 16));
    EXPECT_STREQ("JAVADIR must no", reason);
    EXPECT_EQ('#', reason[16]);
    EXPECT_FALSE(AcceptSetting(SettingValue{"JAVADIR", "a\"", 2, true}, true, reason, 0));
}

TEST(FoundValuePrefix, SkipsWhatTheSearchAddsToTextAndRejectsOtherTypes)
{
    const struct
    {
        const char *found;
        int prefix;
    } cases[] = {
        {"C:\\Tavrin", 0}, // REG_SZ
        {"", 0},           // an empty REG_SZ
        {"##x", 1},        // REG_SZ "#x"
        {"#%%JAVA%", 2},   // REG_EXPAND_SZ "%JAVA%"
        {"#%", 2},         // an empty REG_EXPAND_SZ
        {"#42", -1},       // REG_DWORD
        {"#x00ff", -1},    // REG_BINARY
        {"#", -1},         // nothing after the mark
    };
    for (const auto &c : cases)
    {
        const unsigned first = static_cast<unsigned char>(c.found[0]);
        const unsigned second = first == 0 ? 0 : static_cast<unsigned char>(c.found[1]);
        EXPECT_EQ(c.prefix, FoundValuePrefix(first, second)) << c.found;
    }
}

// A PE header at offset 0x40 with the given machine.
std::vector<unsigned char> Image(unsigned machine, size_t size = 0x100)
{
    std::vector<unsigned char> bytes(size, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = 0x40;
    memcpy(&bytes[0x40], "PE\0\0", 4);
    bytes[0x44] = static_cast<unsigned char>(machine & 0xff);
    bytes[0x45] = static_cast<unsigned char>(machine >> 8);
    return bytes;
}

TEST(PeMachine, ReadsTheMachineOfAnImageAndNothingOfOtherBytes)
{
    std::vector<unsigned char> i386 = Image(0x14c);
    EXPECT_EQ(0x14cu, PeMachine(i386.data(), i386.size()));
    std::vector<unsigned char> amd64 = Image(0x8664);
    EXPECT_EQ(0x8664u, PeMachine(amd64.data(), amd64.size()));

    // The header's last byte is the last one read.
    EXPECT_EQ(0x14cu, PeMachine(i386.data(), 0x46));
    EXPECT_EQ(0u, PeMachine(i386.data(), 0x45));

    std::vector<unsigned char> bytes = Image(0x14c);
    bytes[1] = 'X';
    EXPECT_EQ(0u, PeMachine(bytes.data(), bytes.size())) << "not MZ";
    bytes = Image(0x14c);
    bytes[0x42] = 'X';
    EXPECT_EQ(0u, PeMachine(bytes.data(), bytes.size())) << "not PE\\0\\0";
    bytes = Image(0x14c);
    bytes[0x3f] = 0x80; // the header 2 GiB away
    EXPECT_EQ(0u, PeMachine(bytes.data(), bytes.size()));
    bytes = Image(0x14c);
    bytes[0x3c] = 0xfe; // just past the end of what was read
    EXPECT_EQ(0u, PeMachine(bytes.data(), bytes.size()));
    EXPECT_EQ(0u, PeMachine(bytes.data(), 0x3f)) << "too short for the offset";
}
} // namespace
