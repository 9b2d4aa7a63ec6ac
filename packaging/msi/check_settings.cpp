// The setup actions that run before anything changes.
//
//   CheckSettings     refuses a downgrade, takes the installed values for
//                     the properties not given (upgrade, repair), then
//                     refuses, with a message that says what to do,
//                     whatever the service could not run with, its
//                     account included (account.cpp)
//   StoreValues       once the folders are resolved: sets what the Registry
//                     rows write, so that every text is stored as given
#include "packaging/msi/check_settings.h"

#include "packaging/msi/account.h"
#include "packaging/msi/account_rules.h"

#include <stdio.h>
#include <string.h>

namespace
{
// As the package's DowngradeErrorMessage says it.
const char DOWNGRADE_REFUSED[] =
    "A newer version of TavrinSvc is already installed: remove it first to install this one.";

#ifdef _WIN64
const unsigned SERVICE_MACHINE = 0x8664;
const char SERVICE_BITS[] = "64-bit";
#else
const unsigned SERVICE_MACHINE = 0x14c;
const char SERVICE_BITS[] = "32-bit";
#endif
// Enough of a library's first bytes for its PE header.
const DWORD HEADER_BYTES = 4096;

// What the package's Property table gives the operations settings: the
// value of a property not given on the command line.  A property given
// empty is unset instead, which turns the setting off.
const wchar_t LEFT_OUT[] = L"default";
// The server log where the package's default puts it, under the common
// application data folder, which the package creates.
const wchar_t DEFAULT_LOG[] = L"TavrinSvc\\server.log";
// The server log turned off.
const wchar_t NO_LOG[] = L"0";

struct Setting
{
    const wchar_t *property;
    const wchar_t *found; // what the package's search read of the installed value
    const char *name;
    bool required;
};

// Each text a Registry row writes, and the private property the row is
// formatted from (StoreValues).
struct StoredText
{
    const wchar_t *property;
    const wchar_t *stored;
};

const StoredText STORED_TEXTS[] = {
    {L"SERVERDIR", L"StoredServerDir"},         {L"JAVADIR", L"StoredJavaDir"},
    {L"JAVANAME", L"StoredJavaName"},           {L"JAVAOPTIONS", L"StoredJavaOptions"},
    {L"INSTALLFOLDER", L"StoredInstallFolder"}, {L"VYXDIR", L"StoredVyxDir"},
    {L"SERVERLOG", L"StoredServerLog"},
};

const Setting SETTINGS[] = {
    {L"SERVERDIR", L"FOUND_SERVERDIR", "SERVERDIR", true},
    {L"JAVADIR", L"FOUND_JAVADIR", "JAVADIR", true},
    {L"JAVANAME", L"FOUND_JAVANAME", "JAVANAME", true},
    {L"JAVAOPTIONS", L"FOUND_JAVAOPTIONS", "JAVAOPTIONS", false},
};

} // namespace

void TakeInstalledValue(MSIHANDLE install, const wchar_t *property, const wchar_t *found,
                        wchar_t *value, DWORD *length)
{
    wchar_t installed[PROPERTY_CHARS];
    DWORD installedLength = 0;
    if (!GetProperty(install, found, installed, &installedLength) || installedLength == 0)
    {
        return;
    }
    const int prefix = FoundValuePrefix(installed[0], installed[0] == L'\0' ? 0 : installed[1]);
    if (prefix < 0)
    {
        return; // not a text value: as if none were installed
    }
    MsiSetPropertyW(install, property, installed + prefix);
    lstrcpynW(value, installed + prefix, PROPERTY_CHARS);
    *length = installedLength - static_cast<DWORD>(prefix);
}

namespace
{
// A value as the service would read it: converted to the ANSI code page into
// text (ANSI_SIZE bytes) when it fits.  A value that does not fit is judged
// by its length alone, and one that does not convert as unrepresentable:
// neither is looked into.
SettingValue AnsiSetting(const char *property, const wchar_t *value, size_t length, bool fits,
                         char *text)
{
    SettingValue checked = {property, "", length, fits};
    if (fits)
    {
        if (ToAnsi(value, text, ANSI_SIZE, &checked.representable))
        {
            checked.text = text;
            checked.length = strlen(text);
        }
        else
        {
            checked.representable = false;
        }
    }
    return checked;
}

UINT CheckSetting(MSIHANDLE install, const Setting &setting, bool takeInstalled)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    const bool fits = GetProperty(install, setting.property, value, &length);
    if (fits && length == 0 && takeInstalled)
    {
        TakeInstalledValue(install, setting.property, setting.found, value, &length);
    }

    char text[ANSI_SIZE];
    SettingValue checked = AnsiSetting(setting.name, value, length, fits, text);
    char reason[REASON_SIZE];
    if (!AcceptSetting(checked, setting.required, reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    return ERROR_SUCCESS;
}

// VYX32.dll, the maker's transport library, must be in VYXDIR, built for
// the service's machine: the package copies it from there next to
// TavrinSvc.exe, the folder the service loads it from.
UINT CheckVyxDir(MSIHANDLE install, bool takeInstalled)
{
    wchar_t folder[PROPERTY_CHARS];
    DWORD length = 0;
    char reason[REASON_SIZE];
    if (!GetProperty(install, L"VYXDIR", folder, &length))
    {
        return Refuse(install, "VYXDIR is too long to be a folder");
    }
    if (length == 0 && takeInstalled)
    {
        TakeInstalledValue(install, L"VYXDIR", L"FOUND_VYXDIR", folder, &length);
    }
    if (length == 0)
    {
        return Refuse(install, "VYXDIR is missing: give the folder that holds the maker's "
                               "VYX32.dll; it is copied next to TavrinSvc.exe, where the "
                               "service loads it from");
    }

    wchar_t path[PROPERTY_CHARS + 16];
    lstrcpynW(path, folder, PROPERTY_CHARS);
    if (path[length - 1] != L'\\')
    {
        lstrcatW(path, L"\\");
    }
    lstrcatW(path, L"VYX32.dll");
    char shown[ANSI_SIZE];
    ShowText(folder, shown);

    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
    {
        snprintf(
            reason, sizeof reason,
            "VYX32.dll is not in VYXDIR (%s): give the folder that holds the maker's VYX32.dll",
            shown);
        return Refuse(install, reason);
    }
    unsigned char header[HEADER_BYTES];
    DWORD read = 0;
    const BOOL readOk = ReadFile(file, header, sizeof header, &read, NULL);
    CloseHandle(file);
    if (!readOk || PeMachine(header, read) != SERVICE_MACHINE)
    {
        snprintf(reason, sizeof reason,
                 "VYX32.dll in VYXDIR (%s) is not a %s Windows library: the service is a %s "
                 "program and cannot load it",
                 shown, SERVICE_BITS, SERVICE_BITS);
        return Refuse(install, reason);
    }
    return ERROR_SUCCESS;
}

} // namespace

// A service of the same name that this product did not install (one
// registered with install-service.cmd, say) would be taken over and then
// removed with the product.
UINT CheckNoOtherService(MSIHANDLE install)
{
    const SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (manager == NULL)
    {
        return ERROR_SUCCESS; // nothing to tell; the install itself will say
    }
    const SC_HANDLE service = OpenServiceW(manager, SERVICE_NAME, SERVICE_QUERY_STATUS);
    // A service the account may not look at is there all the same.
    const bool exists = service != NULL || GetLastError() == ERROR_ACCESS_DENIED;
    if (service != NULL)
    {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    if (exists)
    {
        return Refuse(install, "The service LMRAPISVC is already installed, not by this package: "
                               "remove it first (uninstall-service.cmd)");
    }
    return ERROR_SUCCESS;
}

namespace
{
UINT CheckStartService(MSIHANDLE install)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    const bool fits = GetProperty(install, L"STARTSERVICE", value, &length);
    if (fits && (length == 0 || lstrcmpW(value, L"0") == 0 || lstrcmpW(value, L"1") == 0))
    {
        return ERROR_SUCCESS;
    }
    return Refuse(install, "STARTSERVICE may be 1 (start the service after the install) or 0; "
                           "leave it out not to start it");
}

} // namespace

const char *FoundNumberOf(MSIHANDLE install, const char *property, char *found, size_t size)
{
    char name[64];
    snprintf(name, sizeof name, "FOUND_%s", property);
    wchar_t wideName[64];
    Widen(name, wideName, 64);
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetProperty(install, wideName, value, &length))
    {
        return NULL;
    }
    Narrow(value, found, size);
    return FoundNumber(found);
}

namespace
{
// Whether the installed product wrote the operations settings: any of the
// REG_DWORDs is there.  An upgrade from a version before them takes the
// package's defaults; one from a version with them keeps a server log
// turned off.
bool OperationsInstalled(MSIHANDLE install)
{
    for (const NumberSetting &setting : NUMBER_SETTING)
    {
        char found[PROPERTY_CHARS];
        if (FoundNumberOf(install, setting.property, found, sizeof found) != NULL)
        {
            return true;
        }
    }
    return false;
}

} // namespace

// A switch, a delay, a timeout or a period: left out, the installed value on an
// upgrade or a repair, else the package's default; given empty, 0.  The
// property is set to the number the Registry row writes.
UINT CheckNumber(MSIHANDLE install, const NumberSetting &setting, bool takeInstalled)
{
    wchar_t property[64];
    Widen(setting.property, property, 64);
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    char text[PROPERTY_CHARS];
    char found[PROPERTY_CHARS];
    const char *installed = NULL;
    if (!GetProperty(install, property, value, &length))
    {
        snprintf(text, sizeof text, "-"); // refused by its length alone
    }
    else if (lstrcmpW(value, LEFT_OUT) != 0)
    {
        Narrow(value, text, sizeof text);
    }
    else if (takeInstalled &&
             (installed = FoundNumberOf(install, setting.property, found, sizeof found)) != NULL)
    {
        snprintf(text, sizeof text, "%s", installed);
    }
    else
    {
        snprintf(text, sizeof text, "%lu", setting.byDefault);
    }
    unsigned long number = 0;
    char reason[REASON_SIZE];
    if (!AcceptNumber(setting, text, &number, reason, sizeof reason))
    {
        if (installed == NULL)
        {
            return Refuse(install, reason);
        }
        // Not given, and what is installed (set by hand) is out of range.
        char told[REASON_SIZE];
        snprintf(told, sizeof told, "The installed %s is %.12s: %s", setting.name, installed,
                 reason);
        return Refuse(install, told);
    }
    wchar_t digits[16];
    snprintf(text, sizeof text, "%lu", number);
    Widen(text, digits, 16);
    MsiSetPropertyW(install, property, digits);
    return ERROR_SUCCESS;
}

// The installed server log when it is a REG_EXPAND_SZ, as the package's
// search found it ("#%" and the text), or false.
bool FoundExpandableLog(MSIHANDLE install, wchar_t *found)
{
    DWORD length = 0;
    return GetProperty(install, L"FOUND_SERVERLOG", found, &length) &&
           FoundValuePrefix(found[0], found[0] == L'\0' ? 0 : found[1]) == 2;
}

// Whether the path names a file the service can use: a full path, no
// device, no folder that is there.  An installed path of the expandable
// type is judged as the service reads it, expanded; one an older package
// took refuses an upgrade or a repair that does not replace it.
UINT CheckLogPath(MSIHANDLE install, const wchar_t *value, const char *text, bool installed)
{
    wchar_t found[PROPERTY_CHARS];
    wchar_t expanded[PROPERTY_CHARS];
    char judged[ANSI_SIZE];
    bool representable = true;
    const wchar_t *path = value;
    if (FoundExpandableLog(install, found) && lstrcmpW(value, found + 2) == 0)
    {
        // The size returned counts the terminator; zero is a failure.
        const DWORD needed = ExpandEnvironmentStringsW(value, expanded, PROPERTY_CHARS);
        path = needed != 0 && needed <= PROPERTY_CHARS ? expanded : value;
    }
    if (!ToAnsi(path, judged, sizeof judged, &representable))
    {
        snprintf(judged, sizeof judged, "%s", text);
    }
    const DWORD attributes = GetFileAttributesW(path);
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    char reason[REASON_SIZE];
    if (AcceptLogPath(text, JudgeLogPath(judged), folder, reason, sizeof reason))
    {
        return ERROR_SUCCESS;
    }
    char told[REASON_SIZE];
    snprintf(told, sizeof told, "%s%.400s",
             installed ? "The installed ServerLog cannot be kept: " : "", reason);
    return Refuse(install, told);
}

// The server log's path: left out, the installed one on an upgrade or a
// repair (none when the installed product has the log turned off), else
// the package's default; given empty or 0, none.  The property is set to
// the path, or to 0 for none.  A path the service would not take as a
// file's full path is refused, given or installed.
UINT CheckServerLog(MSIHANDLE install, bool takeInstalled)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    const bool fits = GetProperty(install, L"SERVERLOG", value, &length);
    bool installed = false;
    if (fits && lstrcmpW(value, LEFT_OUT) == 0)
    {
        length = 0;
        value[0] = L'\0';
        if (takeInstalled)
        {
            TakeInstalledValue(install, L"SERVERLOG", L"FOUND_SERVERLOG", value, &length);
            installed = length != 0;
        }
        if (length == 0 && takeInstalled && OperationsInstalled(install))
        {
            lstrcpyW(value, NO_LOG);
        }
        else if (length == 0)
        {
            DWORD folderLength = 0;
            if (!GetProperty(install, L"CommonAppDataFolder", value, &folderLength) ||
                folderLength == 0 || folderLength + lstrlenW(DEFAULT_LOG) + 2 > PROPERTY_CHARS)
            {
                return Refuse(install, "SERVERLOG has no default here: the common application "
                                       "data folder is not known; give the server log's path, "
                                       "or 0 for none");
            }
            if (value[folderLength - 1] != L'\\')
            {
                lstrcatW(value, L"\\");
            }
            lstrcatW(value, DEFAULT_LOG);
        }
        length = static_cast<DWORD>(lstrlenW(value));
        MsiSetPropertyW(install, L"SERVERLOG", value);
    }
    if (fits && (length == 0 || lstrcmpW(value, NO_LOG) == 0))
    {
        MsiSetPropertyW(install, L"SERVERLOG", NO_LOG);
        return ERROR_SUCCESS;
    }

    char text[ANSI_SIZE];
    SettingValue checked = AnsiSetting("SERVERLOG", value, length, fits, text);
    char reason[REASON_SIZE];
    if (!AcceptText(checked, false, SERVER_LOG_MAX, reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    return CheckLogPath(install, value, text, installed);
}
UINT CheckServerDirAccess(MSIHANDLE install, bool takeInstalled)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetProperty(install, L"SERVERDIRACCESS", value, &length))
    {
        lstrcpyW(value, L"-"); // refused by the rule, whatever it was
    }
    else if (length == 0 && takeInstalled)
    {
        TakeInstalledValue(install, L"SERVERDIRACCESS", L"FOUND_SERVERDIRACCESS", value, &length);
    }
    if (length == 0)
    {
        lstrcpyW(value, ServerDirAccessWord(SERVERDIR_MODIFY));
    }
    ServerDirAccess access = SERVERDIR_MODIFY;
    char reason[REASON_SIZE];
    if (!ChooseServerDirAccess(value, &access, reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    MsiSetPropertyW(install, L"SERVERDIRACCESS", ServerDirAccessWord(access));
    return ERROR_SUCCESS;
}

bool TakesInstalledValues(MSIHANDLE install)
{
    return HasProperty(install, L"Installed") || HasProperty(install, L"WIX_UPGRADE_DETECTED");
}

UINT CheckNotNewer(MSIHANDLE install)
{
    // The package's launch condition refuses this too, a step later; said
    // here first, the reason is in the log on every installer (Wine's does
    // not log a launch condition's message), and no setting is reported
    // missing from an install that was never to happen.
    if (HasProperty(install, L"WIX_DOWNGRADE_DETECTED"))
    {
        return Refuse(install, DOWNGRADE_REFUSED);
    }
    return ERROR_SUCCESS;
}

UINT CheckServerSettings(MSIHANDLE install, bool takeInstalled)
{
    for (const Setting &setting : SETTINGS)
    {
        const UINT result = CheckSetting(install, setting, takeInstalled);
        if (result != ERROR_SUCCESS)
        {
            return result;
        }
    }
    if (takeInstalled)
    {
        // The program stays in the folder it was installed into.
        wchar_t folder[PROPERTY_CHARS];
        DWORD length = 0;
        if (GetProperty(install, L"INSTALLFOLDER", folder, &length) && length == 0)
        {
            TakeInstalledValue(install, L"INSTALLFOLDER", L"FOUND_INSTALLFOLDER", folder, &length);
        }
    }
    return CheckVyxDir(install, takeInstalled);
}

SETUP_ACTION CheckSettings(MSIHANDLE install)
{
    // An upgrade or a repair keeps what is installed unless told otherwise.
    const bool takeInstalled = TakesInstalledValues(install);
    UINT result = CheckNotNewer(install);
    if (result == ERROR_SUCCESS)
    {
        result = CheckServerSettings(install, takeInstalled);
    }
    if (result == ERROR_SUCCESS)
    {
        result = CheckStartService(install);
    }
    if (result == ERROR_SUCCESS)
    {
        result = CheckServerLog(install, takeInstalled);
    }
    for (size_t i = 0; i < NUMBER_SETTINGS && result == ERROR_SUCCESS; ++i)
    {
        result = CheckNumber(install, NUMBER_SETTING[i], takeInstalled);
    }
    for (size_t i = 0; i < RECOVERY_SETTINGS && result == ERROR_SUCCESS; ++i)
    {
        result = CheckNumber(install, RECOVERY_SETTING[i], takeInstalled);
    }
    if (result == ERROR_SUCCESS)
    {
        result = CheckServerDirAccess(install, takeInstalled);
    }
    if (result == ERROR_SUCCESS)
    {
        result = CheckServiceAccount(install, takeInstalled, HasProperty(install, L"Installed"));
    }
    if (result == ERROR_SUCCESS && !takeInstalled)
    {
        result = CheckNoOtherService(install);
    }
    if (result == ERROR_SUCCESS)
    {
        Log(install, "CheckSettings: the settings and VYX32.dll can be installed");
    }
    else
    {
        // Nothing is installed, so nothing needs the password any more.
        // Wine's installer writes every property into the /l*v log once a
        // failed install ends, hidden ones included, before any action
        // sequenced for the failure could empty it.
        MsiSetPropertyW(install, L"SERVICEPASSWORD", L"");
    }
    return result;
}

SETUP_ACTION StoreValues(MSIHANDLE install)
{
    // An installed server log of the expandable type keeps its type while
    // its text stays the same (an upgrade given no SERVERLOG).
    wchar_t found[PROPERTY_CHARS];
    if (!FoundExpandableLog(install, found))
    {
        found[0] = L'\0';
    }
    for (const StoredText &stored : STORED_TEXTS)
    {
        wchar_t value[PROPERTY_CHARS];
        DWORD length = 0;
        wchar_t text[PROPERTY_CHARS + 2];
        const bool serverLog = lstrcmpW(stored.property, L"SERVERLOG") == 0;
        if (!GetProperty(install, stored.property, value, &length))
        {
            Log(install, "StoreValues: a value is longer than the setup action reads");
            return ERROR_INSTALL_FAILURE;
        }
        if (serverLog && lstrcmpW(value, NO_LOG) == 0)
        {
            text[0] = L'\0';
        }
        else if (serverLog && found[0] != L'\0' && lstrcmpW(value, found + 2) == 0)
        {
            lstrcpynW(text, found, PROPERTY_CHARS + 2);
        }
        else if (!RegistryText(value, text, sizeof text / sizeof text[0]))
        {
            Log(install, "StoreValues: a value is longer than the setup action stores");
            return ERROR_INSTALL_FAILURE;
        }
        MsiSetPropertyW(install, stored.stored, text);
    }
    return ERROR_SUCCESS;
}
