// What the package's setup action decides about the values it is given:
// whether a setting can be stored so that the service reads it back as
// given, what a value found in the registry by the package's search was,
// and whether what stands where the server log goes may be secured.  No
// system calls here; the setup actions read the properties and report.
#ifndef TAVRIN_PACKAGING_MSI_SETUP_RULES_H
#define TAVRIN_PACKAGING_MSI_SETUP_RULES_H

#include "launch/log_path.h"

#include <stddef.h>

// The service reads each setting into 100 bytes, its terminator included.
const size_t SETTING_MAX = 99;

// The server log's path: the service reads it into 201 bytes, its
// terminator included.
const size_t SERVER_LOG_MAX = 200;

// Room for any refusal text, the longest property value quoted in it
// included (those are cut to fit).
const size_t REASON_SIZE = 512;

struct SettingValue
{
    const char *property; // the public property, e.g. "SERVERDIR"
    const char *text;     // the value in the system's ANSI code page
    size_t length;        // its length in bytes, as the service would read it
    bool representable;   // every character has a place in that code page
};

// Whether the setting may be stored: present when required, at most
// SETTING_MAX bytes, every character representable, no double quote.
// Returns true when it may; otherwise false, with the reason in reason
// (cut to size, always terminated).
bool AcceptSetting(const SettingValue &value, bool required, char *reason, size_t size);

// As AcceptSetting, for a text the service reads into maxLength bytes and
// its terminator.
bool AcceptText(const SettingValue &value, bool required, size_t maxLength, char *reason,
                size_t size);

// One of the service's operations settings that the package writes as a
// REG_DWORD to the service's Parameters key.
struct NumberSetting
{
    const char *property;    // the public property, e.g. "RESTARTDELAY"
    const char *name;        // the registry value, e.g. "RestartDelay"
    unsigned long max;       // 1 for a switch, else milliseconds, or as range says
    unsigned long byDefault; // what the package installs when not told
    // A setting other than a switch or a time: its least value (0 is taken
    // too when zeroTaken), and what its refusal says it must be.
    unsigned long least = 0;
    bool zeroTaken = true;
    const char *range = nullptr;
};

// The seven, in the order the package checks them.
const size_t NUMBER_SETTINGS = 7;
extern const NumberSetting NUMBER_SETTING[NUMBER_SETTINGS];

// Delays and timeouts go up to 10 minutes.
const unsigned long MS_MAX = 600000;

// Whether text (ASCII; anything else is no digit) may be stored as the
// setting: decimal digits only, from 0 (or setting.least) to setting.max;
// empty is 0.  Returns
// true with the number in *value; otherwise false, with the reason in
// reason (cut to size, always terminated).
bool AcceptNumber(const NumberSetting &setting, const char *text, unsigned long *value,
                  char *reason, size_t size);

// The package's settings of the service manager's recovery, which it keeps
// as REG_DWORDs under its own key (the manager's own cannot be read back on
// every system): the delay before the service is started again after a
// failure (0: the package leaves the service's recovery as it is), and the
// time without a failure after which the manager counts afresh.
const size_t RECOVERY_SETTINGS = 2;
extern const NumberSetting RECOVERY_SETTING[RECOVERY_SETTINGS];

// What the package asks of the service manager for the service's recovery:
// a restart after the delay for the first, the second and every later
// failure, and the failure-actions flag, without which a service that stops
// itself with an error (the watch giving up) is not counted as failed.
const size_t RECOVERY_ACTIONS = 3;
const unsigned long RECOVERY_RESTART = 1; // the manager's restart action
struct RecoveryPlan
{
    bool change; // false: nothing is asked, the recovery stays as it is
    unsigned long resetSeconds;
    unsigned long action[RECOVERY_ACTIONS];
    unsigned long delayMs[RECOVERY_ACTIONS];
    bool failureFlag;
};
RecoveryPlan PlanRecovery(unsigned long delayMs, unsigned long resetSeconds);

// The two recovery settings as the action that schedules ConfigureRecovery
// hands them over, "<delay>;<reset>", each as AcceptNumber takes it.
// Returns false when text is anything else.
bool ReadRecoveryData(const char *text, unsigned long *delayMs, unsigned long *resetSeconds);

// What the service manager answered the plan's two changes.
struct RecoveryAnswer
{
    bool actionsSet;
    unsigned long actionsError;
    bool flagSet;
    unsigned long flagError;
    bool flagUnknown; // the error says this system has no such flag
};

// The line ConfigureRecovery writes to the install log (cut to size, always
// terminated), and whether the install goes on: a system without the flag
// (Windows before Vista) keeps the restarts after a crash and goes on; any
// other failure fails the install.
bool RecoveryOutcome(const RecoveryPlan &plan, const RecoveryAnswer &answer, char *line,
                     size_t size);

// A page of the setup dialog shows a number in a unit a person reads
// (seconds for milliseconds, hours for seconds, MB for bytes) while its
// property keeps its own: perUnit of the property's make one of the
// page's.
struct PageUnit
{
    unsigned long perUnit;
    const char *name;    // "seconds"
    const char *example; // what a refusal offers, "5 or 2.5"
    size_t decimals;     // how many a person may type: 3, or 0 for a count
};
extern const PageUnit SECONDS_OF_MS;
extern const PageUnit HOURS_OF_SECONDS;
extern const PageUnit MB_OF_BYTES;
extern const PageUnit FILES;

// value as the page shows it: in units with the decimals it needs, up to
// three, the last rounded (5000 ms "5", 1500 "1.5", 250 "0.25"; 5400 s
// "1.5" hours, 100 s "0.028"; 10485760 bytes "10" MB).
void UnitText(unsigned long value, unsigned long perUnit, char *text, size_t size);

// A number as typed on a page, for the setting: digits, then a '.' and up
// to unit.decimals more, blanks around them ignored; once in the
// property's unit (rounded to the nearest), within the setting's range.
// Returns true with the value in *value; otherwise false, with the reason
// (naming the field by its label, in the page's unit; cut to size, always
// terminated).
bool AcceptInUnit(const PageUnit &unit, const char *label, const char *text,
                  const NumberSetting &setting, unsigned long *value, char *reason, size_t size);

// The digits of a REG_DWORD as the package's search hands it back ('#' and
// decimal digits), or NULL when the value found is anything else.
const char *FoundNumber(const char *found);

// What a Registry row's Value is to be formatted from so that Windows
// Installer stores value as the REG_SZ it is: it reads a leading '#' of the
// formatted text as a type ('#' a REG_DWORD, "#%" a REG_EXPAND_SZ, "#x"
// binary) and drops the first '#' of two, so a leading '#' is doubled.
// Returns false when the result and its terminator do not fit in size.
bool RegistryText(const wchar_t *value, wchar_t *text, size_t size);

// The service's preshutdown timeout in ms, for a stop that waits up to
// stopTimeout ms for the server: room for that wait and for the stop
// exchange, never less than the 3 minutes Windows gives by default.
unsigned long PreshutdownTimeout(unsigned long stopTimeout);

// How many characters of a value found by the package's search come before
// its text, given the value's first two characters: the search hands a
// REG_SZ beginning with '#' back with one more '#', a REG_EXPAND_SZ as "#%"
// and its text, and every other type as '#' and digits or hexadecimal.
// Returns 0 or 1 or 2, or -1 when the value is not text.
int FoundValuePrefix(unsigned first, unsigned second);

// The machine a Windows library is built for (0x14c i386, 0x8664 AMD64),
// from the first bytes of its file; 0 when they are not those of a PE
// image or the header lies beyond them.
unsigned PeMachine(const unsigned char *bytes, size_t count);

// What the server log's folder, or a file in it under a name the service
// writes, turned out to be when the setup action opened it (without
// following a link).
struct FoundEntry
{
    bool directory;
    bool reparsePoint;   // a junction, a symbolic link or another redirection
    unsigned long links; // the file's names (hard links); folders: not counted
};

// What, if anything, is wrong with an entry that was to be the folder (or
// a file), in the order it is looked for: a link to another place, the
// other kind of entry, a file with other names.
enum EntryFault
{
    ENTRY_SOUND,
    ENTRY_LINK,
    ENTRY_NOT_A_FOLDER,
    ENTRY_NOT_A_FILE,
    ENTRY_OTHER_NAMES,
};
EntryFault FindEntryFault(bool folder, const FoundEntry &found);

// Whether the entry may be given the server log's permissions: the folder
// a folder, the file a file, neither a link to another place, the file
// with no other name.  Anything else was put there to redirect what a
// LocalSystem service writes, or what the action secures: it is refused,
// with the reason (naming shown, cut to size, always terminated).
bool AcceptLogEntry(const char *shown, bool folder, const FoundEntry &found, char *reason,
                    size_t size);

// Whether the server log's path (shown as given, judged by JudgeLogPath
// from launch/log_path.h; folder: it names a folder that is there) is a
// file the service can use; otherwise false, with the reason (cut to size,
// always terminated).
bool AcceptLogPath(const char *shown, LogPathKind kind, bool folder, char *reason, size_t size);

// The path of the file name in folder (which may end with a backslash).
// Returns false when it and its terminator do not fit in size.
bool JoinPath(const wchar_t *folder, const wchar_t *name, wchar_t *path, size_t size);

#endif
