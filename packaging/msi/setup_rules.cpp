#include "packaging/msi/setup_rules.h"

#include "launch/server_log.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace
{
// What each required setting is, for the administrator told it is missing.
const char *RequiredMeaning(const char *property)
{
    if (strcmp(property, "SERVERDIR") == 0)
    {
        return "the server's installation folder, which holds config.ini and pw.fil";
    }
    if (strcmp(property, "JAVADIR") == 0)
    {
        return "the folder of the Java launcher";
    }
    if (strcmp(property, "JAVANAME") == 0)
    {
        return "the Java launcher's file name, e.g. java.exe";
    }
    return "its value";
}
} // namespace

const NumberSetting NUMBER_SETTING[NUMBER_SETTINGS] = {
    {"WATCHSERVER", "WatchServer", 1, 1},
    {"RESTARTDELAY", "RestartDelay", MS_MAX, 5000},
    {"STOPTIMEOUT", "StopTimeout", MS_MAX, 30000},
    {"STOPATSHUTDOWN", "StopAtShutdown", 1, 1},
    {"SERVERLOGMAXBYTES", "ServerLogMaxBytes", 4294967295UL, SERVER_LOG_DEFAULT_MAX_BYTES,
     SERVER_LOG_MIN_MAX_BYTES, true, "0 (no limit) or a number of bytes from 65536 to 4294967295"},
    {"SERVERLOGKEEP", "ServerLogKeep", SERVER_LOG_MAX_KEEP, SERVER_LOG_DEFAULT_KEEP, 1, false,
     "a number of older files from 1 to 100"},
    {"SERVERLOGDAILY", "ServerLogDaily", 1, 0},
};

const NumberSetting RECOVERY_SETTING[RECOVERY_SETTINGS] = {
    // Long enough for what a server waits on after a reboot (a share, a
    // database, a licence server), short of leaving it down past a day.
    {"RECOVERYDELAY", "RecoveryDelay", 86400000, 60000, 0, true,
     "a number of milliseconds from 0 to 86400000 (24 hours)"},
    {"RECOVERYRESET", "RecoveryReset", 2592000, 86400, 0, true,
     "a number of seconds from 0 to 2592000 (30 days)"},
};

bool AcceptSetting(const SettingValue &value, bool required, char *reason, size_t size)
{
    return AcceptText(value, required, SETTING_MAX, reason, size);
}

bool AcceptText(const SettingValue &value, bool required, size_t maxLength, char *reason,
                size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    if (value.length == 0)
    {
        if (!required)
        {
            return true;
        }
        snprintf(reason, size, "%s is missing: give %s", value.property,
                 RequiredMeaning(value.property));
        return false;
    }
    if (value.length > maxLength)
    {
        snprintf(reason, size,
                 "%s has %lu characters, more than %lu: the service reads at most %lu",
                 value.property, static_cast<unsigned long>(value.length),
                 static_cast<unsigned long>(maxLength), static_cast<unsigned long>(maxLength));
        return false;
    }
    if (!value.representable)
    {
        snprintf(reason, size,
                 "%s holds a character that the system's code page cannot represent: the service "
                 "reads its settings in that code page",
                 value.property);
        return false;
    }
    if (memchr(value.text, '"', value.length) != NULL)
    {
        snprintf(reason, size, "%s must not hold a double quote", value.property);
        return false;
    }
    return true;
}

bool AcceptNumber(const NumberSetting &setting, const char *text, unsigned long *value,
                  char *reason, size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    // Wider than the largest accepted: ten times it and a digit still fit.
    unsigned long long number = 0;
    const char *at = text;
    for (; *at >= '0' && *at <= '9'; ++at)
    {
        // Past the largest accepted, more digits only make it larger.
        if (number <= setting.max)
        {
            number = number * 10 + static_cast<unsigned long long>(*at - '0');
        }
    }
    if (*at == '\0' && number <= setting.max &&
        (number >= setting.least || (number == 0 && setting.zeroTaken)))
    {
        *value = static_cast<unsigned long>(number);
        return true;
    }
    if (setting.range != nullptr)
    {
        snprintf(reason, size, "%s must be %s, digits only", setting.property, setting.range);
    }
    else if (setting.max == 1)
    {
        snprintf(reason, size, "%s may be 1 (on) or 0 (off)", setting.property);
    }
    else
    {
        snprintf(reason, size,
                 "%s must be a number of milliseconds from 0 to %lu (10 minutes), digits only",
                 setting.property, setting.max);
    }
    return false;
}

RecoveryPlan PlanRecovery(unsigned long delayMs, unsigned long resetSeconds)
{
    RecoveryPlan plan;
    plan.change = delayMs != 0;
    plan.resetSeconds = resetSeconds;
    for (size_t i = 0; i < RECOVERY_ACTIONS; ++i)
    {
        plan.action[i] = RECOVERY_RESTART;
        plan.delayMs[i] = delayMs;
    }
    plan.failureFlag = plan.change;
    return plan;
}

bool ReadRecoveryData(const char *text, unsigned long *delayMs, unsigned long *resetSeconds)
{
    const char *separator = strchr(text, ';');
    // Either number has at most 10 digits where it is accepted.
    char delay[12];
    const size_t length = separator == NULL ? 0 : static_cast<size_t>(separator - text);
    if (length == 0 || length >= sizeof delay || separator[1] == '\0')
    {
        return false;
    }
    memcpy(delay, text, length);
    delay[length] = '\0';
    char reason[REASON_SIZE];
    unsigned long first = 0;
    unsigned long second = 0;
    if (!AcceptNumber(RECOVERY_SETTING[0], delay, &first, reason, sizeof reason) ||
        !AcceptNumber(RECOVERY_SETTING[1], separator + 1, &second, reason, sizeof reason))
    {
        return false;
    }
    *delayMs = first;
    *resetSeconds = second;
    return true;
}

bool RecoveryOutcome(const RecoveryPlan &plan, const RecoveryAnswer &answer, char *line,
                     size_t size)
{
    if (size == 0)
    {
        return false;
    }
    if (!plan.change)
    {
        snprintf(line, size,
                 "ConfigureRecovery: RECOVERYDELAY is 0: the recovery of LMRAPISVC is left as it "
                 "is");
        return true;
    }
    if (!answer.actionsSet)
    {
        snprintf(line, size,
                 "ConfigureRecovery: setting the failure actions of LMRAPISVC failed (%lu)",
                 answer.actionsError);
        return false;
    }
    if (!answer.flagSet && !answer.flagUnknown)
    {
        snprintf(line, size,
                 "ConfigureRecovery: setting the failure-actions flag of LMRAPISVC failed (%lu)",
                 answer.flagError);
        return false;
    }
    char flag[256];
    if (answer.flagSet)
    {
        snprintf(flag, sizeof flag, "a stop with an error counts as a failure");
    }
    else
    {
        snprintf(flag, sizeof flag,
                 "this system has no failure-actions flag (%lu): only an end of the service's "
                 "process without a stop counts as a failure",
                 answer.flagError);
    }
    snprintf(line, size,
             "ConfigureRecovery: LMRAPISVC is started again %lu ms after each failure, the count "
             "of failures reset after %lu s; %s",
             plan.delayMs[0], plan.resetSeconds, flag);
    return true;
}

const PageUnit SECONDS_OF_MS = {1000, "seconds", "5 or 2.5", 3};
const PageUnit HOURS_OF_SECONDS = {3600, "hours", "24 or 1.5", 3};
const PageUnit MB_OF_BYTES = {1048576, "MB", "10 or 0.5", 3};
const PageUnit FILES = {1, "files", "5", 0};

void UnitText(unsigned long value, unsigned long perUnit, char *text, size_t size)
{
    // In thousandths of the unit, rounded to the nearest.  The quotient
    // and the remainder are scaled apart, so that no value a REG_DWORD
    // holds overflows.
    const unsigned long long rest = value % perUnit;
    unsigned long long units = value / perUnit;
    unsigned long long thousandths = (rest * 1000 + perUnit / 2) / perUnit;
    if (thousandths == 1000)
    {
        ++units;
        thousandths = 0;
    }
    if (thousandths == 0)
    {
        snprintf(text, size, "%llu", units);
        return;
    }
    char decimals[4];
    snprintf(decimals, sizeof decimals, "%03llu", thousandths % 1000); // under 1000 already
    for (size_t last = 2; decimals[last] == '0'; --last)
    {
        decimals[last] = '\0';
    }
    snprintf(text, size, "%llu.%s", units, decimals);
}

bool AcceptInUnit(const PageUnit &unit, const char *label, const char *text,
                  const NumberSetting &setting, unsigned long *value, char *reason, size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    const unsigned long long max = setting.max;
    const unsigned long long maxUnits = max / unit.perUnit;
    const char *at = text;
    while (*at == ' ')
    {
        ++at;
    }
    unsigned long long whole = 0;
    size_t digits = 0;
    for (; *at >= '0' && *at <= '9'; ++at, ++digits)
    {
        // Past the largest accepted, more digits only make it larger.
        if (whole <= maxUnits)
        {
            whole = whole * 10 + static_cast<unsigned long long>(*at - '0');
        }
    }
    unsigned long long thousandths = 0;
    size_t decimals = 0;
    if (*at == '.' && unit.decimals > 0)
    {
        for (++at; *at >= '0' && *at <= '9' && decimals < unit.decimals; ++at, ++decimals)
        {
            thousandths = thousandths * 10 + static_cast<unsigned long long>(*at - '0');
        }
    }
    for (size_t i = decimals; i < 3; ++i)
    {
        thousandths *= 10;
    }
    while (*at == ' ')
    {
        ++at;
    }
    const unsigned long long number =
        whole * unit.perUnit + (thousandths * unit.perUnit + 500) / 1000;
    if (*at == '\0' && digits + decimals > 0 && whole <= maxUnits && number <= max &&
        (number >= setting.least || (number == 0 && setting.zeroTaken)))
    {
        *value = static_cast<unsigned long>(number);
        return true;
    }
    char least[32];
    UnitText(setting.least, unit.perUnit, least, sizeof least);
    snprintf(reason, size, "%s must be %sa number of %s from %s to %llu, such as %s", label,
             setting.least > 0 && setting.zeroTaken ? "0 or " : "", unit.name, least, maxUnits,
             unit.example);
    return false;
}

const char *FoundNumber(const char *found)
{
    if (found[0] != '#' || found[1] == '\0')
    {
        return NULL;
    }
    for (const char *at = found + 1; *at != '\0'; ++at)
    {
        if (*at < '0' || *at > '9')
        {
            return NULL;
        }
    }
    return found + 1;
}

bool RegistryText(const wchar_t *value, wchar_t *text, size_t size)
{
    const size_t prefix = value[0] == L'#' ? 1 : 0;
    size_t length = 0;
    while (value[length] != L'\0')
    {
        ++length;
    }
    if (size == 0 || length + prefix >= size)
    {
        return false;
    }
    text[0] = L'#';
    memcpy(text + prefix, value, (length + 1) * sizeof(wchar_t));
    return true;
}

unsigned long PreshutdownTimeout(unsigned long stopTimeout)
{
    // The stop exchange is bounded by the transport's own timeout; a minute
    // covers it and the service's reports around it.
    const unsigned long EXCHANGE_MS = 60000;
    const unsigned long WINDOWS_DEFAULT_MS = 180000;
    if (stopTimeout > ULONG_MAX - EXCHANGE_MS)
    {
        return ULONG_MAX;
    }
    const unsigned long wanted = stopTimeout + EXCHANGE_MS;
    return wanted < WINDOWS_DEFAULT_MS ? WINDOWS_DEFAULT_MS : wanted;
}

int FoundValuePrefix(unsigned first, unsigned second)
{
    if (first != '#')
    {
        return 0;
    }
    if (second == '#')
    {
        return 1; // the second '#' is the value's own
    }
    if (second == '%')
    {
        return 2;
    }
    return -1; // a number or binary data
}

unsigned PeMachine(const unsigned char *bytes, size_t count)
{
    // "MZ", the offset of the PE header at 0x3c, "PE\0\0", then the machine.
    if (count < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
    {
        return 0;
    }
    const unsigned long at = bytes[0x3c] | bytes[0x3d] << 8 |
                             static_cast<unsigned long>(bytes[0x3e]) << 16 |
                             static_cast<unsigned long>(bytes[0x3f]) << 24;
    if (at > count || count - at < 6)
    {
        return 0;
    }
    if (memcmp(bytes + at, "PE\0\0", 4) != 0)
    {
        return 0;
    }
    return bytes[at + 4] | bytes[at + 5] << 8;
}

EntryFault FindEntryFault(bool folder, const FoundEntry &found)
{
    if (found.reparsePoint)
    {
        return ENTRY_LINK;
    }
    if (folder && !found.directory)
    {
        return ENTRY_NOT_A_FOLDER;
    }
    if (!folder && found.directory)
    {
        return ENTRY_NOT_A_FILE;
    }
    return !folder && found.links != 1 ? ENTRY_OTHER_NAMES : ENTRY_SOUND;
}

bool AcceptLogEntry(const char *shown, bool folder, const FoundEntry &found, char *reason,
                    size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    switch (FindEntryFault(folder, found))
    {
    case ENTRY_LINK:
        snprintf(reason, size,
                 "%s is a link to another place (a junction or a symbolic link), where the "
                 "service would write as LocalSystem: remove the link, then install again",
                 shown);
        return false;
    case ENTRY_NOT_A_FOLDER:
        snprintf(reason, size,
                 "%s is a file, not the server log's folder: remove it, then install again", shown);
        return false;
    case ENTRY_NOT_A_FILE:
        snprintf(reason, size,
                 "%s is a folder, not the server's log: remove it, then install again", shown);
        return false;
    case ENTRY_OTHER_NAMES:
        snprintf(reason, size,
                 "%s has %lu names (hard links): the service would write to a file that has "
                 "other names; remove it, then install again",
                 shown, found.links);
        return false;
    case ENTRY_SOUND:
    default:
        return true;
    }
}

bool JoinPath(const wchar_t *folder, const wchar_t *name, wchar_t *path, size_t size)
{
    size_t folderLength = 0;
    while (folder[folderLength] != L'\0')
    {
        ++folderLength;
    }
    size_t nameLength = 0;
    while (name[nameLength] != L'\0')
    {
        ++nameLength;
    }
    const size_t separator = folderLength > 0 && folder[folderLength - 1] == L'\\' ? 0 : 1;
    if (size == 0 || folderLength + separator + nameLength >= size)
    {
        return false;
    }
    memcpy(path, folder, folderLength * sizeof(wchar_t));
    if (separator != 0)
    {
        path[folderLength] = L'\\';
    }
    memcpy(path + folderLength + separator, name, (nameLength + 1) * sizeof(wchar_t));
    return true;
}

bool AcceptLogPath(const char *shown, LogPathKind kind, bool folder, char *reason, size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    const size_t length = strlen(shown);
    const bool separator = length > 0 && (shown[length - 1] == '\\' || shown[length - 1] == '/');
    if (kind == LOG_PATH_NOT_FULL)
    {
        snprintf(reason, size,
                 "SERVERLOG (%.200s) is not a full path: give the log file's path from a drive "
                 "(C:\\...) or a share (\\\\server\\share\\...); the service would take "
                 "a relative path from its working folder, the system folder",
                 shown);
    }
    else if (kind == LOG_PATH_DEVICE)
    {
        snprintf(reason, size,
                 "SERVERLOG (%.200s) names a device: give the full path of a file, or 0 for no "
                 "log",
                 shown);
    }
    else if (kind == LOG_PATH_FOLDER || folder)
    {
        snprintf(reason, size,
                 "SERVERLOG (%.200s) is a folder: give the path of a file in it, e.g. "
                 "%.200s%sserver.log",
                 shown, shown, separator ? "" : "\\");
    }
    return reason[0] == '\0';
}
