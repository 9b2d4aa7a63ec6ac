// The setup actions of the setup dialog (dialogs.sql), each immediate and
// run at full UI only; the silent install runs none of them.
//
//   PrefillSettings     before the first page: each server setting not
//                       given on the command line from the installed one
//                       (an earlier install, or settings already in the
//                       registry), the Java launcher from an installed
//                       Java runtime, the operation and the server log in
//                       the pages' units, and the account as the silent
//                       install would take it
//   CheckServerPage     Next on the server's page: the same checks as
//                       CheckSettings, the refusal kept for the page
//   CheckOperationPage  Next on the operation page: the page's seconds,
//                       hours and ticks back into the properties, then
//                       their checks
//   CheckLogPage        Next on the server log's page: the log's path, its
//                       size in MB, the older files and the daily tick back
//                       into the properties, then their checks
//   CheckAccountPage    Next on the account page: the choice and the name
//                       typed back into SERVICEACCOUNT, then the checks of
//                       the account and of SERVERDIRACCESS
//   BrowseFolder        a Browse button: a folder for the property named
//                       by BrowseProperty
//   StartServiceNow     Finish with "Start the service now" ticked
#include "packaging/msi/check_settings.h"

#include "packaging/msi/account.h"
#include "packaging/msi/account_rules.h"

#include <shlobj.h>

#include <stdio.h>
#include <string.h>

namespace
{
// What a page shows under its fields when Next refused them; empty when not.
const wchar_t PAGE_REFUSAL[] = L"PageRefusal";

// The server's page: each property with the one the package's search read
// the installed value into.
struct ServerField
{
    const wchar_t *property;
    const wchar_t *found;
};

const ServerField SERVER_FIELDS[] = {
    {L"SERVERDIR", L"FOUND_SERVERDIR"}, {L"JAVADIR", L"FOUND_JAVADIR"},
    {L"JAVANAME", L"FOUND_JAVANAME"},   {L"JAVAOPTIONS", L"FOUND_JAVAOPTIONS"},
    {L"VYXDIR", L"FOUND_VYXDIR"},
};

// The pages of the service's numbers, switches and server log.
enum FieldPage
{
    OPERATION_PAGE,
    LOG_PAGE
};

// How a field of those pages shows its property: a tick for 1, a number
// in a unit a person reads (seconds for milliseconds, hours for seconds,
// MB for bytes, or the count itself), a path with empty for none.  A
// setting of NUMBER_SETTING or RECOVERY_SETTING added to a page is a row
// of PAGE_FIELDS and its Control rows in dialogs.sql: the prefill and the
// check behind Next follow the row; another kind of value is another
// FieldKind.
enum FieldKind
{
    TICK,
    NUMBER,
    PATH_OR_NONE
};

struct PageField
{
    FieldPage page;
    const wchar_t *field; // the page's own property
    const char *property; // the public property the Registry row writes
    FieldKind kind;
    const char *label;    // how a refusal names it
    const PageUnit *unit; // a number's
};

const PageField PAGE_FIELDS[] = {
    {OPERATION_PAGE, L"WatchBox", "WATCHSERVER", TICK, "The watch", NULL},
    {OPERATION_PAGE, L"RestartSeconds", "RESTARTDELAY", NUMBER,
     "The wait before the server is started again", &SECONDS_OF_MS},
    {OPERATION_PAGE, L"StopSeconds", "STOPTIMEOUT", NUMBER, "The time the server has to stop",
     &SECONDS_OF_MS},
    {OPERATION_PAGE, L"ShutdownBox", "STOPATSHUTDOWN", TICK, "The stop at shutdown", NULL},
    {OPERATION_PAGE, L"RecoverySeconds", "RECOVERYDELAY", NUMBER,
     "The wait before Windows starts the service again", &SECONDS_OF_MS},
    {OPERATION_PAGE, L"RecoveryResetHours", "RECOVERYRESET", NUMBER,
     "The time after which failures are counted afresh", &HOURS_OF_SECONDS},
    {LOG_PAGE, L"ServerLogPath", "SERVERLOG", PATH_OR_NONE, "The server log", NULL},
    {LOG_PAGE, L"ServerLogMB", "SERVERLOGMAXBYTES", NUMBER,
     "The size at which a new log file is begun", &MB_OF_BYTES},
    {LOG_PAGE, L"ServerLogFiles", "SERVERLOGKEEP", NUMBER, "The number of older log files kept",
     &FILES},
    {LOG_PAGE, L"DailyBox", "SERVERLOGDAILY", TICK, "The daily new file", NULL},
};

// The account page's own properties: the choice (the values of its radio
// buttons, AccountPageChoice's words) and the name typed for a managed
// service or user account.  The password field is SERVICEPASSWORD itself,
// hidden from the log, and the access to the server's folder is
// SERVERDIRACCESS.
const wchar_t ACCOUNT_CHOICE[] = L"AccountChoice";
const wchar_t ACCOUNT_NAME[] = L"AccountName";
// The longest choice word, with room to spare.
const DWORD CHOICE_CHARS = 32;

// The folders a Browse button may fill, with what the folder picker asks.
struct BrowseTarget
{
    const wchar_t *property;
    const wchar_t *question;
};

const BrowseTarget BROWSE_TARGETS[] = {
    {L"SERVERDIR", L"The server's folder, which holds config.ini and pw.fil:"},
    {L"JAVADIR", L"The folder of the Java launcher:"},
    {L"VYXDIR", L"The folder that holds VYX32.dll:"},
};

// How long Finish waits for the service to leave its start.
const DWORD START_WAIT_MS = 30000;
const DWORD START_POLL_MS = 250;

// The numbers the pages show: the service's and its recovery's.
struct NumberTable
{
    const NumberSetting *settings;
    size_t count;
};

const NumberTable PAGE_NUMBERS[] = {
    {NUMBER_SETTING, NUMBER_SETTINGS},
    {RECOVERY_SETTING, RECOVERY_SETTINGS},
};

const NumberSetting *NumberSettingOf(const char *property)
{
    for (const NumberTable &table : PAGE_NUMBERS)
    {
        for (size_t i = 0; i < table.count; ++i)
        {
            if (strcmp(table.settings[i].property, property) == 0)
            {
                return &table.settings[i];
            }
        }
    }
    return NULL;
}

// The number text holds when it is decimal digits only (up to ULONG's
// range); false otherwise.
bool DigitsValue(const char *text, unsigned long *value)
{
    unsigned long number = 0;
    const char *at = text;
    for (; *at >= '0' && *at <= '9'; ++at)
    {
        if (number > 0xffffffffUL / 10)
        {
            return false;
        }
        number = number * 10 + static_cast<unsigned long>(*at - '0');
    }
    *value = number;
    return at != text && *at == '\0';
}

void SetNarrowProperty(MSIHANDLE install, const char *property, const char *text)
{
    wchar_t wideName[64];
    wchar_t wideText[64];
    Widen(property, wideName, 64);
    Widen(text, wideText, 64);
    MsiSetPropertyW(install, wideName, wideText);
}

// The bin folder of a Java home, when java.exe is there (bin holds
// PROPERTY_CHARS characters).
bool JavaBin(const wchar_t *home, wchar_t *bin)
{
    wchar_t launcher[PROPERTY_CHARS];
    if (home[0] == L'\0' || !JoinPath(home, L"bin", bin, PROPERTY_CHARS) ||
        !JoinPath(bin, L"java.exe", launcher, PROPERTY_CHARS))
    {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(launcher);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A REG_SZ value into text (chars characters, always terminated); false
// when it is missing, of another type or longer.
bool ReadText(HKEY key, const wchar_t *name, wchar_t *text, DWORD chars)
{
    DWORD type = 0;
    DWORD bytes = (chars - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, NULL, &type, reinterpret_cast<BYTE *>(text), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
    {
        text[0] = L'\0';
        return false;
    }
    text[bytes / sizeof(wchar_t)] = L'\0';
    return text[0] != L'\0';
}

// The Java home that a Java runtime's installer registered under key: the
// JavaHome of its CurrentVersion.
bool RegisteredJavaHome(const wchar_t *key, REGSAM view, wchar_t *home)
{
    HKEY family = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | view, &family) != ERROR_SUCCESS)
    {
        return false;
    }
    wchar_t version[64];
    HKEY current = NULL;
    const bool found =
        ReadText(family, L"CurrentVersion", version, 64) &&
        RegOpenKeyExW(family, version, 0, KEY_READ | view, &current) == ERROR_SUCCESS;
    RegCloseKey(family);
    if (!found)
    {
        return false;
    }
    const bool read = ReadText(current, L"JavaHome", home, PROPERTY_CHARS);
    RegCloseKey(current);
    return read;
}

// The bin folder of an installed Java runtime: the one its installer
// registered (64-bit first, the common one), else JAVA_HOME's.
bool FindJavaRuntime(wchar_t *bin)
{
    static const wchar_t *const KEYS[] = {
        L"SOFTWARE\\JavaSoft\\JRE", L"SOFTWARE\\JavaSoft\\Java Runtime Environment",
        L"SOFTWARE\\JavaSoft\\JDK", L"SOFTWARE\\JavaSoft\\Java Development Kit"};
    static const REGSAM VIEWS[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    wchar_t home[PROPERTY_CHARS];
    for (const REGSAM view : VIEWS)
    {
        for (const wchar_t *key : KEYS)
        {
            if (RegisteredJavaHome(key, view, home) && JavaBin(home, bin))
            {
                return true;
            }
        }
    }
    const DWORD length = GetEnvironmentVariableW(L"JAVA_HOME", home, PROPERTY_CHARS);
    return length > 0 && length < PROPERTY_CHARS && JavaBin(home, bin);
}

void LogValue(MSIHANDLE install, const char *what, const wchar_t *value)
{
    char shown[ANSI_SIZE];
    ShowText(value, shown);
    char line[ANSI_SIZE + 128];
    snprintf(line, sizeof line, "PrefillSettings: %s %s", what, shown);
    Log(install, line);
}

void PrefillServerPage(MSIHANDLE install)
{
    for (const ServerField &field : SERVER_FIELDS)
    {
        wchar_t value[PROPERTY_CHARS];
        DWORD length = 0;
        if (GetProperty(install, field.property, value, &length) && length == 0)
        {
            TakeInstalledValue(install, field.property, field.found, value, &length);
        }
    }
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    wchar_t bin[PROPERTY_CHARS];
    if (GetProperty(install, L"JAVADIR", value, &length) && length == 0 && FindJavaRuntime(bin))
    {
        MsiSetPropertyW(install, L"JAVADIR", bin);
        LogValue(install, "JAVADIR from the Java runtime:", bin);
        if (GetProperty(install, L"JAVANAME", value, &length) && length == 0)
        {
            MsiSetPropertyW(install, L"JAVANAME", L"java.exe");
        }
    }
}

// The operation's and the server log's properties resolved as the silent
// install resolves them (what was given, else the installed value on an
// upgrade, else the package's default), then each shown in its field's
// units.  A value the
// checks refuse is shown as it stands, for Next to refuse on the page.
void PrefillFieldPages(MSIHANDLE install)
{
    const bool takeInstalled = TakesInstalledValues(install);
    CheckServerLog(install, takeInstalled);
    for (const NumberTable &table : PAGE_NUMBERS)
    {
        for (size_t i = 0; i < table.count; ++i)
        {
            CheckNumber(install, table.settings[i], takeInstalled);
        }
    }

    for (const PageField &field : PAGE_FIELDS)
    {
        wchar_t property[64];
        Widen(field.property, property, 64);
        wchar_t value[PROPERTY_CHARS];
        DWORD length = 0;
        GetProperty(install, property, value, &length);
        char text[PROPERTY_CHARS];
        Narrow(value, text, sizeof text);
        unsigned long number = 0;
        char found[PROPERTY_CHARS];
        const char *installed = NULL;
        if (field.kind == TICK)
        {
            MsiSetPropertyW(install, field.field, lstrcmpW(value, L"1") == 0 ? L"1" : L"");
        }
        else if (field.kind == PATH_OR_NONE)
        {
            MsiSetPropertyW(install, field.field, lstrcmpW(value, L"0") == 0 ? L"" : value);
        }
        else if (DigitsValue(text, &number) ||
                 ((installed = FoundNumberOf(install, field.property, found, sizeof found)) !=
                      NULL &&
                  DigitsValue(installed, &number)))
        {
            char shown[32];
            UnitText(number, field.unit->perUnit, shown, sizeof shown);
            wchar_t wide[32];
            Widen(shown, wide, 32);
            MsiSetPropertyW(install, field.field, wide);
        }
        else
        {
            MsiSetPropertyW(install, field.field, value);
        }
    }
}

// Whether text is what the page showed of the property's number: a field
// left as it was keeps the property's own value, which a display in a
// larger unit may have rounded.
bool ShownAsIs(MSIHANDLE install, const char *property, const PageUnit &unit, const char *text)
{
    wchar_t wideName[64];
    Widen(property, wideName, 64);
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    char digits[PROPERTY_CHARS];
    unsigned long number = 0;
    if (!GetProperty(install, wideName, value, &length))
    {
        return false;
    }
    Narrow(value, digits, sizeof digits);
    if (!DigitsValue(digits, &number))
    {
        return false;
    }
    char shown[32];
    UnitText(number, unit.perUnit, shown, sizeof shown);
    return strcmp(shown, text) == 0;
}

// A page's fields back into the public properties; refuses a number out
// of range.
UINT TakePage(MSIHANDLE install, FieldPage page)
{
    for (const PageField &field : PAGE_FIELDS)
    {
        if (field.page != page)
        {
            continue;
        }
        wchar_t property[64];
        Widen(field.property, property, 64);
        wchar_t value[PROPERTY_CHARS];
        DWORD length = 0;
        const bool fits = GetProperty(install, field.field, value, &length);
        if (field.kind == TICK)
        {
            MsiSetPropertyW(install, property, length > 0 ? L"1" : L"0");
            continue;
        }
        if (field.kind == PATH_OR_NONE)
        {
            if (!fits)
            {
                char reason[REASON_SIZE];
                snprintf(reason, sizeof reason, "%s is too long to be a path", field.label);
                return Refuse(install, reason);
            }
            MsiSetPropertyW(install, property, length == 0 ? L"0" : value);
            continue;
        }
        char text[PROPERTY_CHARS];
        Narrow(value, text, sizeof text);
        const NumberSetting *setting = NumberSettingOf(field.property);
        unsigned long number = 0;
        char reason[REASON_SIZE];
        if (fits && ShownAsIs(install, field.property, *field.unit, text))
        {
            continue;
        }
        if (setting == NULL || !fits ||
            !AcceptInUnit(*field.unit, field.label, text, *setting, &number, reason, sizeof reason))
        {
            return Refuse(install, reason);
        }
        char digits[16];
        snprintf(digits, sizeof digits, "%lu", number);
        SetNarrowProperty(install, field.property, digits);
    }
    return ERROR_SUCCESS;
}

// What Next checks on the server's page.  What is on the page is what is
// installed: a field left empty stays empty, and is refused when required.
UINT ServerPageChecks(MSIHANDLE install)
{
    UINT result = CheckNotNewer(install);
    if (result == ERROR_SUCCESS)
    {
        result = CheckServerSettings(install, false);
    }
    if (result == ERROR_SUCCESS && !TakesInstalledValues(install))
    {
        result = CheckNoOtherService(install);
    }
    return result;
}

// What Next checks on a page of PAGE_FIELDS, once its fields are back in
// the public properties: the silent install's check of each.
UINT PageChecks(MSIHANDLE install, FieldPage page)
{
    UINT result = TakePage(install, page);
    for (const PageField &field : PAGE_FIELDS)
    {
        if (result != ERROR_SUCCESS || field.page != page)
        {
            continue;
        }
        const NumberSetting *setting = NumberSettingOf(field.property);
        result = setting != NULL ? CheckNumber(install, *setting, false)
                                 : CheckServerLog(install, false);
    }
    return result;
}

UINT OperationPageChecks(MSIHANDLE install)
{
    return PageChecks(install, OPERATION_PAGE);
}

UINT LogPageChecks(MSIHANDLE install)
{
    return PageChecks(install, LOG_PAGE);
}

// The account as the silent install takes it (SERVICEACCOUNT as given,
// else the installed service's on an upgrade, else LocalSystem) shown as
// the page's choice and name, and SERVERDIRACCESS resolved likewise.  An
// account the checks would refuse is shown as a user account's name as it
// stands, for Next to refuse on the page.  The password is never read.
void PrefillAccountPage(MSIHANDLE install)
{
    const bool takeInstalled = TakesInstalledValues(install);
    CheckServerDirAccess(install, takeInstalled);

    wchar_t account[PROPERTY_CHARS];
    DWORD length = 0;
    const bool fits = GetProperty(install, L"SERVICEACCOUNT", account, &length);
    const char *from = "as given";
    if (fits && length == 0)
    {
        from = takeInstalled && InstalledAccount(account) ? "as installed" : "by default";
    }
    char shown[ANSI_SIZE];
    ShowText(account, shown);
    AccountChoice choice;
    char reason[REASON_SIZE];
    if (!fits || !ChooseAccount(account, shown, &choice, reason, sizeof reason))
    {
        MsiSetPropertyW(install, ACCOUNT_CHOICE, AccountPageChoice(ACCOUNT_USER));
        MsiSetPropertyW(install, ACCOUNT_NAME, account);
        return;
    }
    const bool named = choice.kind == ACCOUNT_MANAGED || choice.kind == ACCOUNT_USER;
    MsiSetPropertyW(install, ACCOUNT_CHOICE, AccountPageChoice(choice.kind));
    MsiSetPropertyW(install, ACCOUNT_NAME, named ? choice.startName : L"");
    char startName[ANSI_SIZE];
    ShowText(choice.startName, startName);
    char line[ANSI_SIZE + 64];
    snprintf(line, sizeof line, "PrefillSettings: the account %s, %s", startName, from);
    Log(install, line);
}

// The account page's choice and name back into SERVICEACCOUNT; refuses a
// name missing or of the other kind.  The password field goes with a user
// account only: for any other, SERVICEPASSWORD is emptied, as the page
// shows no password for it.
UINT TakeAccountPage(MSIHANDLE install)
{
    wchar_t choice[CHOICE_CHARS];
    wchar_t name[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetLongProperty(install, ACCOUNT_CHOICE, choice, CHOICE_CHARS, &length))
    {
        choice[0] = L'\0'; // no choice of the page's
    }
    if (!GetProperty(install, ACCOUNT_NAME, name, &length))
    {
        return Refuse(install, "The account's name is too long to be an account name");
    }
    char shown[ANSI_SIZE];
    ShowText(name, shown);
    wchar_t account[ACCOUNT_CHARS + 1];
    char reason[REASON_SIZE];
    if (!AccountFromPage(choice, name, shown, account, ACCOUNT_CHARS + 1, reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    if (!PageChoiceTakesPassword(choice))
    {
        MsiSetPropertyW(install, L"SERVICEPASSWORD", L"");
    }
    // The installed service's own account, chosen again, is taken as an
    // upgrade given none takes it: kept, and a user account's password
    // asked for again with the reason why.
    wchar_t installed[PROPERTY_CHARS];
    AccountChoice page;
    AccountChoice current;
    if (TakesInstalledValues(install) && InstalledAccount(installed) &&
        ChooseAccount(account, shown, &page, reason, sizeof reason) &&
        ChooseAccount(installed, shown, &current, reason, sizeof reason) &&
        SameAccount(page, current))
    {
        account[0] = L'\0';
    }
    MsiSetPropertyW(install, L"SERVICEACCOUNT", account);
    return ERROR_SUCCESS;
}

// What Next checks on the account page, once its choice is back in
// SERVICEACCOUNT: the silent install's checks of SERVERDIRACCESS and of
// the account, its password and the grants it is to be given.
UINT AccountPageChecks(MSIHANDLE install)
{
    UINT result = TakeAccountPage(install);
    if (result == ERROR_SUCCESS)
    {
        result = CheckServerDirAccess(install, false);
    }
    if (result == ERROR_SUCCESS)
    {
        result = CheckServiceAccount(install, TakesInstalledValues(install), false);
    }
    return result;
}

// Runs a page's checks with their refusal kept for the page (PAGE_REFUSAL,
// empty when they pass): Next then makes the page again, the reason under
// its fields.  The installation goes on either way.
UINT CheckOnPage(MSIHANDLE install, UINT (*checks)(MSIHANDLE))
{
    MsiSetPropertyW(install, PAGE_REFUSAL, L"");
    RefusalsOnPage(PAGE_REFUSAL);
    checks(install);
    RefusalsOnPage(NULL);
    return ERROR_SUCCESS;
}

int CALLBACK StartAt(HWND window, UINT message, LPARAM, LPARAM folder)
{
    if (message == BFFM_INITIALIZED && reinterpret_cast<const wchar_t *>(folder)[0] != L'\0')
    {
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, folder);
    }
    return 0;
}

// The service's state once it has left its start (at most START_WAIT_MS).
DWORD StateAfterStart(SC_HANDLE service)
{
    SERVICE_STATUS status;
    for (DWORD waited = 0;; waited += START_POLL_MS)
    {
        if (!QueryServiceStatus(service, &status))
        {
            return 0;
        }
        if (status.dwCurrentState != SERVICE_START_PENDING || waited >= START_WAIT_MS)
        {
            return status.dwCurrentState;
        }
        Sleep(START_POLL_MS);
    }
}

// Asks Windows to start the service with an administrator's rights (the
// consent prompt), for a setup whose own rights may not start it: sc.exe
// run elevated.  Returns whether sc.exe ran and said it started.
bool StartElevated()
{
    wchar_t sc[MAX_PATH];
    const UINT length = GetSystemDirectoryW(sc, MAX_PATH);
    if (length == 0 || length + 8 > MAX_PATH)
    {
        return false;
    }
    lstrcatW(sc, L"\\sc.exe");
    SHELLEXECUTEINFOW run;
    memset(&run, 0, sizeof run);
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = L"runas";
    run.lpFile = sc;
    run.lpParameters = L"start LMRAPISVC";
    run.nShow = SW_HIDE;
    if (!ShellExecuteExW(&run) || run.hProcess == NULL)
    {
        return false;
    }
    WaitForSingleObject(run.hProcess, START_WAIT_MS);
    DWORD code = 1;
    GetExitCodeProcess(run.hProcess, &code);
    CloseHandle(run.hProcess);
    return code == 0;
}
} // namespace

SETUP_ACTION PrefillSettings(MSIHANDLE install)
{
    PrefillServerPage(install);
    // What the pages' checks refuse is left for Next to refuse on the page.
    RefusalsOnPage(PAGE_REFUSAL);
    PrefillFieldPages(install);
    PrefillAccountPage(install);
    RefusalsOnPage(NULL);
    MsiSetPropertyW(install, PAGE_REFUSAL, L"");
    return ERROR_SUCCESS;
}

SETUP_ACTION CheckServerPage(MSIHANDLE install)
{
    return CheckOnPage(install, ServerPageChecks);
}

SETUP_ACTION CheckOperationPage(MSIHANDLE install)
{
    return CheckOnPage(install, OperationPageChecks);
}

SETUP_ACTION CheckLogPage(MSIHANDLE install)
{
    return CheckOnPage(install, LogPageChecks);
}

SETUP_ACTION CheckAccountPage(MSIHANDLE install)
{
    return CheckOnPage(install, AccountPageChecks);
}

SETUP_ACTION BrowseFolder(MSIHANDLE install)
{
    wchar_t name[64];
    DWORD length = 0;
    DWORD chars = 64;
    if (MsiGetPropertyW(install, L"BrowseProperty", name, &chars) != ERROR_SUCCESS)
    {
        return ERROR_SUCCESS;
    }
    const BrowseTarget *target = NULL;
    for (const BrowseTarget &candidate : BROWSE_TARGETS)
    {
        if (lstrcmpW(candidate.property, name) == 0)
        {
            target = &candidate;
        }
    }
    wchar_t folder[PROPERTY_CHARS];
    if (target == NULL || !GetProperty(install, target->property, folder, &length))
    {
        return ERROR_SUCCESS;
    }
    const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    BROWSEINFOW browse;
    memset(&browse, 0, sizeof browse);
    browse.hwndOwner = GetForegroundWindow();
    browse.lpszTitle = target->question;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = StartAt;
    browse.lParam = reinterpret_cast<LPARAM>(folder);
    LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
    wchar_t path[MAX_PATH];
    if (chosen != NULL && SHGetPathFromIDListW(chosen, path))
    {
        MsiSetPropertyW(install, target->property, path);
        char line[64 + 3 * MAX_PATH];
        char shown[ANSI_SIZE];
        ShowText(path, shown);
        snprintf(line, sizeof line, "BrowseFolder: %s", shown);
        Log(install, line);
    }
    else
    {
        Log(install, "BrowseFolder: no folder chosen");
    }
    if (chosen != NULL)
    {
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
    {
        CoUninitialize();
    }
    return ERROR_SUCCESS;
}

SETUP_ACTION StartServiceNow(MSIHANDLE install)
{
    SC_HANDLE manager = NULL;
    DWORD error = ERROR_SUCCESS;
    DWORD state = 0;
    SC_HANDLE service = OpenTheService(&manager, SERVICE_START | SERVICE_QUERY_STATUS);
    if (service == NULL && GetLastError() == ERROR_ACCESS_DENIED)
    {
        // Without an administrator's rights the service may still be
        // looked at: started elevated, then watched.
        service = OpenTheService(&manager, SERVICE_QUERY_STATUS);
        error = service != NULL && StartElevated() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    else if (service == NULL)
    {
        error = GetLastError();
    }
    else if (!StartServiceW(service, 0, NULL) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
    {
        error = GetLastError();
    }
    if (service != NULL)
    {
        state = error == ERROR_SUCCESS ? StateAfterStart(service) : 0;
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    char line[REASON_SIZE];
    if (error == ERROR_SUCCESS && state == SERVICE_RUNNING)
    {
        Log(install, "StartServiceNow: LMRAPISVC is running");
        return ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS)
    {
        char text[256];
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error,
                           0, text, sizeof text, NULL) == 0)
        {
            text[0] = '\0';
        }
        // The system's text ends its line; the message goes on.
        for (size_t end = strlen(text);
             end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.');
             --end)
        {
            text[end - 1] = '\0';
        }
        snprintf(line, sizeof line,
                 "The service LMRAPISVC was not started (error %lu: %s). Start it from Services, "
                 "or with \"net start LMRAPISVC\" as an administrator.",
                 error, text);
    }
    else
    {
        snprintf(line, sizeof line,
                 "The service LMRAPISVC started, then stopped (state %lu). The Application event "
                 "log says why, under the source LMRAPISVC.",
                 state);
    }
    Tell(install, line);
    return ERROR_SUCCESS;
}
