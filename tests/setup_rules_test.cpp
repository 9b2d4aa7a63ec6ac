// The package's setup rules: which settings may be stored, how a value the
// package's search found is read back, what a Registry row is to write for
// a text to be stored as it is, and the machine of a library.
#include "packaging/msi/setup_rules.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <wchar.h>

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

TEST(AcceptText, RefusesAServerLogOverItsOwnLength)
{
    const std::string longest = "C:\\" + std::string(SERVER_LOG_MAX - 3, 'a');
    char reason[REASON_SIZE];
    EXPECT_TRUE(AcceptText(SettingValue{"SERVERLOG", longest.c_str(), longest.size(), true}, false,
                           SERVER_LOG_MAX, reason, sizeof reason));
    const std::string over = longest + "b";
    EXPECT_FALSE(AcceptText(SettingValue{"SERVERLOG", over.c_str(), over.size(), true}, false,
                            SERVER_LOG_MAX, reason, sizeof reason));
    EXPECT_STREQ("SERVERLOG has 201 characters, more than 200: the service reads at most 200",
                 reason);
    EXPECT_FALSE(AcceptText(SettingValue{"SERVERLOG", "C:\\\"x\"", 5, true}, false, SERVER_LOG_MAX,
                            reason, sizeof reason));
    EXPECT_STREQ("SERVERLOG must not hold a double quote", reason);
}

const NumberSetting &Setting(const char *property)
{
    for (const NumberSetting &setting : NUMBER_SETTING)
    {
        if (strcmp(setting.property, property) == 0)
        {
            return setting;
        }
    }
    ADD_FAILURE() << "no setting " << property;
    return NUMBER_SETTING[0];
}

// The values the service's parameters have in the registry, and the
// package's defaults: the recommended operation.
TEST(NumberSetting, NamesTheServicesValuesWithThePackagesDefaults)
{
    const struct
    {
        const char *property;
        const char *name;
        unsigned long max;
        unsigned long byDefault;
    } expected[] = {
        {"WATCHSERVER", "WatchServer", 1, 1},
        {"RESTARTDELAY", "RestartDelay", 600000, 5000},
        {"STOPTIMEOUT", "StopTimeout", 600000, 30000},
        {"STOPATSHUTDOWN", "StopAtShutdown", 1, 1},
        {"SERVERLOGMAXBYTES", "ServerLogMaxBytes", 4294967295UL, 10485760},
        {"SERVERLOGKEEP", "ServerLogKeep", 100, 5},
        {"SERVERLOGDAILY", "ServerLogDaily", 1, 0},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], NUMBER_SETTINGS);
    for (size_t i = 0; i < NUMBER_SETTINGS; ++i)
    {
        EXPECT_STREQ(expected[i].property, NUMBER_SETTING[i].property);
        EXPECT_STREQ(expected[i].name, NUMBER_SETTING[i].name);
        EXPECT_EQ(expected[i].max, NUMBER_SETTING[i].max) << expected[i].property;
        EXPECT_EQ(expected[i].byDefault, NUMBER_SETTING[i].byDefault) << expected[i].property;
    }
}

TEST(AcceptNumber, TakesDigitsWithinTheRangeAndSaysWhyItRefusesTheRest)
{
    const char *const delay = "RESTARTDELAY must be a number of milliseconds from 0 to 600000 (10 "
                              "minutes), digits only";
    const char *const watch = "WATCHSERVER may be 1 (on) or 0 (off)";
    const char *const bytes = "SERVERLOGMAXBYTES must be 0 (no limit) or a number of bytes from "
                              "65536 to 4294967295, digits only";
    const char *const keep =
        "SERVERLOGKEEP must be a number of older files from 1 to 100, digits only";
    const struct
    {
        const char *property;
        const char *text;
        unsigned long value;
        const char *reason; // empty when accepted
    } cases[] = {
        {"RESTARTDELAY", "5000", 5000, ""},
        {"RESTARTDELAY", "0", 0, ""},
        {"RESTARTDELAY", "", 0, ""}, // empty turns it off
        {"RESTARTDELAY", "600000", 600000, ""},
        {"RESTARTDELAY", "000600000", 600000, ""},
        {"RESTARTDELAY", "600001", 0, delay},
        {"RESTARTDELAY", "4294967296", 0, delay},           // 2^32: no wrap to 0
        {"RESTARTDELAY", "18446744073709551616", 0, delay}, // 2^64
        {"RESTARTDELAY", "99999999999999999999999999999999", 0, delay},
        {"RESTARTDELAY", "-1", 0, delay},
        {"RESTARTDELAY", "+5", 0, delay},
        {"RESTARTDELAY", " 5", 0, delay},
        {"RESTARTDELAY", "5 ", 0, delay},
        {"RESTARTDELAY", "5s", 0, delay},
        {"RESTARTDELAY", "0x10", 0, delay},
        {"RESTARTDELAY", "#5", 0, delay},
        {"RESTARTDELAY", "?", 0, delay}, // a character outside ASCII
        {"WATCHSERVER", "1", 1, ""},
        {"WATCHSERVER", "0", 0, ""},
        {"WATCHSERVER", "", 0, ""},
        {"WATCHSERVER", "2", 0, watch},
        {"WATCHSERVER", "10", 0, watch},
        {"WATCHSERVER", "yes", 0, watch},
        {"STOPATSHUTDOWN", "true", 0, "STOPATSHUTDOWN may be 1 (on) or 0 (off)"},
        {"STOPTIMEOUT", "600001", 0,
         "STOPTIMEOUT must be a number of milliseconds from 0 to 600000 (10 minutes), digits "
         "only"},
        // The log's size: 0 for none, or from the copy buffer's size to the
        // largest REG_DWORD, without wrapping past it.
        {"SERVERLOGMAXBYTES", "0", 0, ""},
        {"SERVERLOGMAXBYTES", "65536", 65536, ""},
        {"SERVERLOGMAXBYTES", "4294967295", 4294967295UL, ""},
        {"SERVERLOGMAXBYTES", "65535", 0, bytes},
        {"SERVERLOGMAXBYTES", "4294967296", 0, bytes},
        {"SERVERLOGMAXBYTES", "42949672960", 0, bytes},
        {"SERVERLOGMAXBYTES", "10M", 0, bytes},
        {"SERVERLOGKEEP", "1", 1, ""},
        {"SERVERLOGKEEP", "100", 100, ""},
        {"SERVERLOGKEEP", "0", 0, keep},
        {"SERVERLOGKEEP", "", 0, keep},
        {"SERVERLOGKEEP", "101", 0, keep},
        {"SERVERLOGDAILY", "2", 0, "SERVERLOGDAILY may be 1 (on) or 0 (off)"},
    };
    for (const auto &c : cases)
    {
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        unsigned long value = 12345;
        const bool accepted =
            AcceptNumber(Setting(c.property), c.text, &value, reason, sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0', accepted) << c.property << "=" << c.text;
        EXPECT_STREQ(c.reason, reason) << c.property << "=" << c.text;
        EXPECT_EQ(accepted ? c.value : 12345ul, value) << c.property << "=" << c.text;
    }
}

// The recovery's settings: the delay in milliseconds up to a day, the
// reset in seconds up to 30 days, each refusal saying its unit and range.
TEST(RecoverySetting, NamesThePackagesValuesAndSaysEachRangeInItsUnit)
{
    EXPECT_STREQ("RECOVERYDELAY", RECOVERY_SETTING[0].property);
    EXPECT_STREQ("RecoveryDelay", RECOVERY_SETTING[0].name);
    EXPECT_EQ(60000ul, RECOVERY_SETTING[0].byDefault);
    EXPECT_STREQ("RECOVERYRESET", RECOVERY_SETTING[1].property);
    EXPECT_STREQ("RecoveryReset", RECOVERY_SETTING[1].name);
    EXPECT_EQ(86400ul, RECOVERY_SETTING[1].byDefault);

    const char *const delay =
        "RECOVERYDELAY must be a number of milliseconds from 0 to 86400000 (24 hours), digits only";
    const char *const reset =
        "RECOVERYRESET must be a number of seconds from 0 to 2592000 (30 days), digits only";
    const struct
    {
        const NumberSetting &setting;
        const char *text;
        unsigned long value;
        const char *reason; // empty when accepted
    } cases[] = {
        {RECOVERY_SETTING[0], "86400000", 86400000, ""},
        {RECOVERY_SETTING[0], "0", 0, ""},
        {RECOVERY_SETTING[0], "86400001", 0, delay},
        {RECOVERY_SETTING[0], "4294967296", 0, delay}, // 2^32: no wrap to 0
        {RECOVERY_SETTING[0], "1m", 0, delay},
        {RECOVERY_SETTING[1], "2592000", 2592000, ""},
        {RECOVERY_SETTING[1], "2592001", 0, reset},
        {RECOVERY_SETTING[1], "-1", 0, reset},
    };
    for (const auto &c : cases)
    {
        char reason[REASON_SIZE];
        unsigned long value = 12345;
        const bool accepted = AcceptNumber(c.setting, c.text, &value, reason, sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0', accepted) << c.setting.property << "=" << c.text;
        EXPECT_STREQ(c.reason, reason) << c.setting.property << "=" << c.text;
        EXPECT_EQ(accepted ? c.value : 12345ul, value) << c.setting.property << "=" << c.text;
    }
}

// What ChangeServiceConfig2 is given: a restart after the delay for the
// first, the second and every later failure, the reset, and the flag that
// makes a stop with an error count; nothing at all for a delay of 0.
TEST(PlanRecovery, RestartsAfterTheDelayAtEveryFailureWithTheFlagAndAsksNothingFor0)
{
    const struct
    {
        unsigned long delayMs;
        unsigned long resetSeconds;
    } cases[] = {{60000, 86400}, {1, 0}, {86400000, 2592000}};
    for (const auto &c : cases)
    {
        const RecoveryPlan plan = PlanRecovery(c.delayMs, c.resetSeconds);
        EXPECT_TRUE(plan.change) << c.delayMs;
        EXPECT_EQ(c.resetSeconds, plan.resetSeconds);
        for (size_t i = 0; i < RECOVERY_ACTIONS; ++i)
        {
            EXPECT_EQ(RECOVERY_RESTART, plan.action[i]) << c.delayMs << " action " << i;
            EXPECT_EQ(c.delayMs, plan.delayMs[i]) << c.delayMs << " action " << i;
        }
        EXPECT_TRUE(plan.failureFlag) << c.delayMs;
    }
    EXPECT_EQ(3u, RECOVERY_ACTIONS);
    const RecoveryPlan off = PlanRecovery(0, 86400);
    EXPECT_FALSE(off.change);
    EXPECT_FALSE(off.failureFlag);
}

TEST(ReadRecoveryData, TakesTheTwoCheckedNumbersAndNothingElse)
{
    const struct
    {
        const char *text;
        bool read;
        unsigned long delayMs;
        unsigned long resetSeconds;
    } cases[] = {
        {"60000;86400", true, 60000, 86400},
        {"0;3600", true, 0, 3600},
        {"086400000;0", true, 86400000, 0},
        {"", false, 0, 0},
        {"60000", false, 0, 0},
        {";86400", false, 0, 0},
        {"60000;", false, 0, 0},
        {"60000;86400;1", false, 0, 0},
        {"86400001;86400", false, 0, 0},
        {"60000;2592001", false, 0, 0},
        {"000000000060000;86400", false, 0, 0}, // longer than any accepted
        {"[RECOVERYDELAY];[RECOVERYRESET]", false, 0, 0},
    };
    for (const auto &c : cases)
    {
        unsigned long delayMs = 7;
        unsigned long resetSeconds = 7;
        EXPECT_EQ(c.read, ReadRecoveryData(c.text, &delayMs, &resetSeconds)) << c.text;
        EXPECT_EQ(c.read ? c.delayMs : 7ul, delayMs) << c.text;
        EXPECT_EQ(c.read ? c.resetSeconds : 7ul, resetSeconds) << c.text;
    }
}

// How each answer of the service manager ends the action: a system that
// does not know the flag (Windows before Vista: ERROR_INVALID_LEVEL) lets
// the install go on and says so; any other failure fails it.
TEST(RecoveryOutcome, GoesOnWithoutAnUnknownFlagAndFailsOnEveryOtherFailure)
{
    const char *const set = "ConfigureRecovery: LMRAPISVC is started again 60000 ms after each "
                            "failure, the count of failures reset after 86400 s; ";
    const std::string noFlag = std::string(set) +
                               "this system has no failure-actions flag (124): only an end of "
                               "the service's process without a stop counts as a failure";
    const struct
    {
        const char *name;
        RecoveryAnswer answer;
        bool goesOn;
        std::string line;
    } cases[] = {
        {"both set",
         {true, 0, true, 0, false},
         true,
         std::string(set) + "a stop with an error counts as a failure"},
        {"no flag before Vista", {true, 0, false, 124, true}, true, noFlag},
        {"the flag refused as a parameter of an unknown level",
         {true, 0, false, 87, true},
         true,
         std::string(set) + "this system has no failure-actions flag (87): only an end of the "
                            "service's process without a stop counts as a failure"},
        {"the flag refused as a parameter",
         {true, 0, false, 87, false},
         false,
         "ConfigureRecovery: setting the failure-actions flag of LMRAPISVC failed (87)"},
        {"the flag denied",
         {true, 0, false, 5, false},
         false,
         "ConfigureRecovery: setting the failure-actions flag of LMRAPISVC failed (5)"},
        {"the actions denied",
         {false, 5, false, 0, false},
         false,
         "ConfigureRecovery: setting the failure actions of LMRAPISVC failed (5)"},
        {"no service",
         {false, 1060, false, 0, false},
         false,
         "ConfigureRecovery: setting the failure actions of LMRAPISVC failed (1060)"},
    };
    const RecoveryPlan plan = PlanRecovery(60000, 86400);
    for (const auto &c : cases)
    {
        char line[REASON_SIZE];
        memset(line, 'x', sizeof line);
        EXPECT_EQ(c.goesOn, RecoveryOutcome(plan, c.answer, line, sizeof line)) << c.name;
        EXPECT_EQ(c.line, line) << c.name;
    }

    char line[REASON_SIZE];
    EXPECT_TRUE(RecoveryOutcome(PlanRecovery(0, 86400), RecoveryAnswer{false, 0, false, 0, false},
                                line, sizeof line));
    EXPECT_STREQ(
        "ConfigureRecovery: RECOVERYDELAY is 0: the recovery of LMRAPISVC is left as it is", line);

    char cut[20 + 1];
    cut[20] = '#';
    EXPECT_TRUE(RecoveryOutcome(plan, RecoveryAnswer{true, 0, false, 124, true}, cut, 20));
    EXPECT_EQ(noFlag.substr(0, 19), cut);
    EXPECT_EQ('#', cut[20]);
    EXPECT_FALSE(RecoveryOutcome(plan, RecoveryAnswer{true, 0, true, 0, false}, cut, 0));
}

// The setting of a property, from the package's own tables.
const NumberSetting &SettingOf(const char *property)
{
    for (const NumberSetting &setting : NUMBER_SETTING)
    {
        if (strcmp(setting.property, property) == 0)
        {
            return setting;
        }
    }
    for (const NumberSetting &setting : RECOVERY_SETTING)
    {
        if (strcmp(setting.property, property) == 0)
        {
            return setting;
        }
    }
    ADD_FAILURE() << "no setting " << property;
    return NUMBER_SETTING[0];
}

// A value as the page shows it, and what a person types there.
struct ShownCase
{
    unsigned long value;
    const char *shown;
};

struct TypedCase
{
    const char *text;
    unsigned long value;
    const char *reason; // empty when accepted
};

template <size_t S, size_t T>
void ExpectOnPage(const PageUnit &unit, const char *label, const NumberSetting &setting,
                  const ShownCase (&shown)[S], const TypedCase (&typed)[T])
{
    for (const ShownCase &c : shown)
    {
        char text[32];
        UnitText(c.value, unit.perUnit, text, sizeof text);
        EXPECT_STREQ(c.shown, text) << c.value;
    }
    for (const TypedCase &c : typed)
    {
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        unsigned long value = 12345;
        const bool accepted =
            AcceptInUnit(unit, label, c.text, setting, &value, reason, sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0', accepted) << "\"" << c.text << "\"";
        EXPECT_STREQ(c.reason, reason) << "\"" << c.text << "\"";
        EXPECT_EQ(accepted ? c.value : 12345ul, value) << "\"" << c.text << "\"";
    }
}

// The setup dialog shows delays in seconds and takes them back: every
// millisecond value goes there and back unchanged, and what a person types
// is read as seconds or refused with words the page can show.
TEST(PageUnits, ShowMillisecondsAsSecondsAndReadThemBackUnchanged)
{
    const ShownCase shown[] = {{5000, "5"}, {1500, "1.5"},    {250, "0.25"},   {1, "0.001"},
                               {0, "0"},    {30010, "30.01"}, {600000, "600"}, {599999, "599.999"}};
    const NumberSetting &wait = SettingOf("RESTARTDELAY");
    for (const ShownCase &c : shown)
    {
        unsigned long back = 12345;
        char reason[REASON_SIZE];
        EXPECT_TRUE(
            AcceptInUnit(SECONDS_OF_MS, "The wait", c.shown, wait, &back, reason, sizeof reason))
            << c.shown;
        EXPECT_EQ(c.value, back) << c.shown;
    }

    const char *const refused =
        "The wait must be a number of seconds from 0 to 600, such as 5 or 2.5";
    const TypedCase typed[] = {
        {"5", 5000, ""},
        {" 5 ", 5000, ""},
        {"05", 5000, ""},
        {"5.", 5000, ""},
        {".5", 500, ""},
        {"2.5000", 0, refused}, // a fourth decimal is no millisecond
        {"600.000", 600000, ""},
        {"600.001", 0, refused},
        {"601", 0, refused},
        {"4294967.296", 0, refused}, // 2^32 ms: no wrap
        {"99999999999999999999", 0, refused},
        {"", 0, refused},
        {".", 0, refused},
        {"-1", 0, refused},
        {"5s", 0, refused},
        {"5,5", 0, refused},
        {"1e3", 0, refused},
    };
    ExpectOnPage(SECONDS_OF_MS, "The wait", wait, shown, typed);
}

// The recovery's reset, kept in seconds, is shown in hours, and the log's
// size, kept in bytes, in MB: rounded to a thousandth where it is no whole
// number of them, read back to the nearest second or byte, within the
// setting's range (the size 0 or from 64 KiB, to the largest REG_DWORD:
// no overflow); the count of older files in whole files.
TEST(PageUnits, ShowLargerUnitsRoundedAndReadTypedOnesBackInRange)
{
    const char *const hours =
        "The reset must be a number of hours from 0 to 720, such as 24 or 1.5";
    const ShownCase hoursShown[] = {
        {86400, "24"},
        {5400, "1.5"},
        {0, "0"},
        {100, "0.028"},
        {3599, "1"},
        {2592000, "720"},
        {0xffffffffUL, "1193046.471"},
    };
    const TypedCase hoursTyped[] = {
        {"24", 86400, ""},    {"1.5", 5400, ""},     {"0.028", 101, ""}, // 100.8 s
        {"720", 2592000, ""}, {"720.001", 0, hours}, {"721", 0, hours},
        {"0.0001", 0, hours}, {"", 0, hours},        {"1h", 0, hours},
    };
    ExpectOnPage(HOURS_OF_SECONDS, "The reset", SettingOf("RECOVERYRESET"), hoursShown, hoursTyped);

    const char *const mb =
        "The size must be 0 or a number of MB from 0.063 to 4095, such as 10 or 0.5";
    const ShownCase mbShown[] = {
        {10485760, "10"}, {65536, "0.063"}, {0, "0"}, {1500000, "1.431"}, {0xffffffffUL, "4096"},
    };
    const TypedCase mbTyped[] = {
        {"10", 10485760, ""},
        {"0.5", 524288, ""},
        {"0", 0, ""},
        {"0.063", 66060, ""},
        {"0.062", 0, mb}, // 65012 bytes, under 64 KiB
        {"4095", 4293918720UL, ""},
        {"4095.999", 4294966247UL, ""},
        {"4096", 0, mb}, // 2^32 bytes: no wrap
        {"10 MB", 0, mb},
    };
    ExpectOnPage(MB_OF_BYTES, "The size", SettingOf("SERVERLOGMAXBYTES"), mbShown, mbTyped);

    const char *const files = "The count must be a number of files from 1 to 100, such as 5";
    const ShownCase filesShown[] = {{5, "5"}, {100, "100"}};
    const TypedCase filesTyped[] = {
        {"5", 5, ""},      {" 100 ", 100, ""}, {"0", 0, files}, {"101", 0, files},
        {"2.5", 0, files}, {"5.", 0, files},   {"", 0, files},
    };
    ExpectOnPage(FILES, "The count", SettingOf("SERVERLOGKEEP"), filesShown, filesTyped);
}

// A server log the service would take from the system folder, or not as a
// file, is refused with what to give instead.
TEST(AcceptLogPath, TakesAFileByItsFullPathAndSaysWhatToGiveInstead)
{
    const struct
    {
        const char *path;
        bool folder; // there, as a folder
        const char *reason;
    } cases[] = {
        {"C:\\logs\\server.log", false, ""},
        {"\\\\fileserver\\logs\\server.log", false, ""},
        {"server.log", false,
         "SERVERLOG (server.log) is not a full path: give the log file's path from a drive "
         "(C:\\...) or a share (\\\\server\\share\\...); the service would take a relative "
         "path from its working folder, the system folder"},
        {"logs\\s.log", false,
         "SERVERLOG (logs\\s.log) is not a full path: give the log file's path from a drive "
         "(C:\\...) or a share (\\\\server\\share\\...); the service would take a relative "
         "path from its working folder, the system folder"},
        {"C:\\srv", true,
         "SERVERLOG (C:\\srv) is a folder: give the path of a file in it, e.g. "
         "C:\\srv\\server.log"},
        {"C:\\srv\\", false,
         "SERVERLOG (C:\\srv\\) is a folder: give the path of a file in it, e.g. "
         "C:\\srv\\server.log"},
        {"NUL", false,
         "SERVERLOG (NUL) names a device: give the full path of a file, or 0 for no log"},
        {"C:\\logs\\con.log", false,
         "SERVERLOG (C:\\logs\\con.log) names a device: give the full path of a file, or 0 for "
         "no log"},
    };
    for (const auto &c : cases)
    {
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0',
                  AcceptLogPath(c.path, JudgeLogPath(c.path), c.folder, reason, sizeof reason))
            << c.path;
        EXPECT_STREQ(c.reason, reason) << c.path;
    }
}

TEST(FoundNumber, ReadsTheDigitsOfADwordAndNothingElse)
{
    const struct
    {
        const char *found;
        const char *digits; // NULL: not a REG_DWORD's number
    } cases[] = {
        {"#5000", "5000"}, {"#0", "0"},   {"#", NULL},    {"", NULL},    {"5000", NULL},
        {"##5", NULL},     {"#%5", NULL}, {"#x05", NULL}, {"#-1", NULL}, {"#5 ", NULL},
    };
    for (const auto &c : cases)
    {
        const char *digits = FoundNumber(c.found);
        if (c.digits == NULL)
        {
            EXPECT_EQ(NULL, digits) << c.found;
        }
        else
        {
            EXPECT_STREQ(c.digits, digits) << c.found;
        }
    }
}

// What Windows Installer stores from a Registry row's formatted Value, as
// its documentation states it: "#x" binary, "#%" an expandable text, '#'
// and anything else a number; two or more '#', text without the first.
std::wstring StoredFrom(const std::wstring &formatted)
{
    if (formatted.compare(0, 2, L"##") == 0)
    {
        return L"REG_SZ " + formatted.substr(1);
    }
    if (formatted.compare(0, 2, L"#x") == 0 || formatted.compare(0, 2, L"#X") == 0)
    {
        return L"REG_BINARY";
    }
    if (formatted.compare(0, 2, L"#%") == 0)
    {
        return L"REG_EXPAND_SZ " + formatted.substr(2);
    }
    if (formatted.compare(0, 1, L"#") == 0)
    {
        return L"REG_DWORD";
    }
    return L"REG_SZ " + formatted;
}

TEST(RegistryText, StoresEveryTextAsTheTextItIs)
{
    for (const wchar_t *value : {L"C:\\Tavrin", L"", L"#", L"#12", L"#%PATH%", L"#x41", L"#X41",
                                 L"##5", L"###", L"[~]", L"[~]#1", L"-Xmx64m #1", L"%TEMP%"})
    {
        wchar_t text[64];
        ASSERT_TRUE(RegistryText(value, text, 64));
        EXPECT_TRUE(L"REG_SZ " + std::wstring(value) == StoredFrom(text))
            << std::string(value, value + wcslen(value));
    }
}

// The result and its terminator fit the buffer given, or nothing is
// claimed; nothing is written past it.
TEST(RegistryText, FitsItsBufferOrSaysSo)
{
    wchar_t text[5 + 1];
    text[5] = L'!';
    EXPECT_TRUE(RegistryText(L"abcd", text, 5));
    EXPECT_TRUE(std::wstring(L"abcd") == text);
    EXPECT_FALSE(RegistryText(L"abcde", text, 5));
    EXPECT_TRUE(RegistryText(L"#ab", text, 5));
    EXPECT_TRUE(std::wstring(L"##ab") == text);
    EXPECT_FALSE(RegistryText(L"#abc", text, 5)) << "the doubled '#' counts";
    EXPECT_EQ(L'!', text[5]);
    EXPECT_FALSE(RegistryText(L"", text, 0));
}

TEST(PreshutdownTimeout, CoversTheStopTimeoutAndTheExchangeAndNeverLessThanWindowsDefault)
{
    EXPECT_EQ(180000ul, PreshutdownTimeout(0));
    EXPECT_EQ(180000ul, PreshutdownTimeout(30000));
    EXPECT_EQ(180000ul, PreshutdownTimeout(120000));
    EXPECT_EQ(180001ul, PreshutdownTimeout(120001));
    EXPECT_EQ(660000ul, PreshutdownTimeout(600000));
    EXPECT_EQ(ULONG_MAX, PreshutdownTimeout(ULONG_MAX - 1));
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

// What stands where the server log goes is secured only when it is what it
// should be; anything that would redirect the service's writes, or the
// permissions the action sets, is refused by name with what to do.
TEST(AcceptLogEntry, SecuresAPlainFolderAndAPlainFileAndRefusesEveryRedirection)
{
    struct Case
    {
        const char *name;
        bool folder;
        FoundEntry found;
        const char *reason; // empty when accepted
    };
    const Case cases[] = {
        {"the folder", true, {true, false, 2}, ""},
        {"the log", false, {false, false, 1}, ""},
        {"a junction for the folder",
         true,
         {true, true, 1},
         "X is a link to another place (a junction or a symbolic link), where the service would "
         "write as LocalSystem: remove the link, then install again"},
        {"a file for the folder",
         true,
         {false, false, 1},
         "X is a file, not the server log's folder: remove it, then install again"},
        {"a folder for the log",
         false,
         {true, false, 1},
         "X is a folder, not the server's log: remove it, then install again"},
        {"a symbolic link for the log",
         false,
         {false, true, 1},
         "X is a link to another place (a junction or a symbolic link), where the service would "
         "write as LocalSystem: remove the link, then install again"},
        {"a hard link for the log",
         false,
         {false, false, 2},
         "X has 2 names (hard links): the service would write to a file that has other names; "
         "remove it, then install again"},
        {"no name counted",
         false,
         {false, false, 0},
         "X has 0 names (hard links): the service would write to a file that has other names; "
         "remove it, then install again"},
    };
    for (const Case &c : cases)
    {
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0',
                  AcceptLogEntry("X", c.folder, c.found, reason, sizeof reason))
            << c.name;
        EXPECT_STREQ(c.reason, reason) << c.name;
    }
    char cut[8 + 1];
    cut[8] = '#';
    EXPECT_FALSE(AcceptLogEntry("X", false, FoundEntry{false, false, 3}, cut, 8));
    EXPECT_STREQ("X has 3", cut);
    EXPECT_EQ('#', cut[8]);
    EXPECT_FALSE(AcceptLogEntry("X", false, FoundEntry{false, false, 3}, cut, 0));
}

TEST(JoinPath, PutsOneBackslashBetweenAndFitsItsBufferOrSaysSo)
{
    // "C:\Data\a.log" is 13 characters.
    wchar_t path[14 + 1];
    path[14] = L'!';
    EXPECT_TRUE(JoinPath(L"C:\\Data\\", L"a.log", path, 14));
    EXPECT_TRUE(std::wstring(L"C:\\Data\\a.log") == path);
    EXPECT_TRUE(JoinPath(L"C:\\Data", L"a.log", path, 14));
    EXPECT_TRUE(std::wstring(L"C:\\Data\\a.log") == path);
    EXPECT_FALSE(JoinPath(L"C:\\Data", L"a.log", path, 13)) << "no room for the terminator";
    EXPECT_FALSE(JoinPath(L"C:\\Data\\", L"ab.log", path, 14));
    EXPECT_EQ(L'!', path[14]);
    EXPECT_FALSE(JoinPath(L"", L"", path, 0));
}
