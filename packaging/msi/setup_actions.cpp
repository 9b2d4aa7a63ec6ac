// TavrinSetup.dll: the package's own setup actions.  Windows Installer runs
// them from the package's Binary table; the library is never installed.
//
//   CheckSettings     before anything is changed: refuses a downgrade,
//                     takes the installed values for the properties not
//                     given (upgrade, repair), then refuses, with a message
//                     that says what to do, whatever the service could not
//                     run with
//   StoreValues       once the folders are resolved: sets what the Registry
//                     rows write, so that every text is stored as given
//   QuoteServicePath  deferred, after the service is created: sets its
//                     path in double quotes, so that a path with blanks
//                     cannot start C:\Program.exe in its place
//   ConfigurePreshutdown
//                     deferred, after the service is created: gives the
//                     service's stop at Windows shutdown the time it needs
//   SecureLogFolder   deferred, once the server log's folder is created:
//                     gives it, and the log files already in it, owner
//                     Administrators and full control to SYSTEM and
//                     Administrators only, so that no other account can
//                     read the server's output or plant a file that a
//                     LocalSystem service writes through
#include "packaging/msi/setup_rules.h"

#include <windows.h>

#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>

#include <stdio.h>
#include <string.h>

namespace
{
const wchar_t SERVICE_NAME[] = L"LMRAPISVC";
// As the package's DowngradeErrorMessage says it.
const char DOWNGRADE_REFUSED[] =
    "A newer version of TavrinSvc is already installed: remove it first to install this one.";

// Property values are read into buffers of this many characters; a longer
// value is refused by its length alone.
const DWORD PROPERTY_CHARS = 1024;
// The same text in the ANSI code page: at most four bytes a character.
const size_t ANSI_SIZE = 4 * PROPERTY_CHARS;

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

// Writes text to the installation's log.
void Log(MSIHANDLE install, const char *text)
{
    PMSIHANDLE record = MsiCreateRecord(1);
    // The text goes in a field of its own: a template would expand any
    // [...] it holds.
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, text);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

// Shows the reason as an error (a message box with a user interface, a
// line of the log in any case) and fails the installation.
UINT Refuse(MSIHANDLE install, const char *reason)
{
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, reason);
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    return ERROR_INSTALL_FAILURE;
}

// Reads a property.  Returns false when it does not fit, with its length
// in *length; otherwise *length is the length read.
bool GetProperty(MSIHANDLE install, const wchar_t *name, wchar_t *value, DWORD *length)
{
    DWORD chars = PROPERTY_CHARS;
    const UINT result = MsiGetPropertyW(install, name, value, &chars);
    *length = chars;
    if (result != ERROR_SUCCESS)
    {
        value[0] = L'\0';
        return false;
    }
    return true;
}

bool HasProperty(MSIHANDLE install, const wchar_t *name)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    return !GetProperty(install, name, value, &length) || length > 0;
}

// The value in the ANSI code page, as the service reads it, and whether
// every character has a place there.  False when it does not fit.
bool ToAnsi(const wchar_t *value, char *text, size_t size, bool *representable)
{
    BOOL defaulted = FALSE;
    // A UTF-8 code page represents every character and takes neither the
    // flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, value, -1, text,
                                          static_cast<int>(size), NULL, utf8 ? NULL : &defaulted);
    *representable = defaulted == FALSE;
    return bytes > 0;
}

// An ASCII name as the wide text the installer's W functions take.
void Widen(const char *ascii, wchar_t *wide, size_t size)
{
    size_t at = 0;
    for (; ascii[at] != '\0' && at + 1 < size; ++at)
    {
        wide[at] = static_cast<wchar_t>(static_cast<unsigned char>(ascii[at]));
    }
    wide[at] = L'\0';
}

// The value with every character outside ASCII as '?', for the rules that
// accept ASCII digits only.
void Narrow(const wchar_t *wide, char *ascii, size_t size)
{
    size_t at = 0;
    for (; wide[at] != L'\0' && at + 1 < size; ++at)
    {
        ascii[at] = wide[at] < 0x80 ? static_cast<char>(wide[at]) : '?';
    }
    ascii[at] = '\0';
}

// Where a property is not given and the product is being upgraded or
// repaired, the value the package's search found of the installed one.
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
    bool representable = true;
    if (!ToAnsi(folder, shown, sizeof shown, &representable))
    {
        shown[0] = '\0';
    }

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

// The digits of an installed REG_DWORD that the package's search found
// under the name, or NULL.  found is the buffer they are read into.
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

// A switch, a delay or a timeout: left out, the installed value on an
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

// The server log's path: left out, the installed one on an upgrade or a
// repair (none when the installed product has the log turned off), else
// the package's default; given empty or 0, none.  The property is set to
// the path, or to 0 for none.
UINT CheckServerLog(MSIHANDLE install, bool takeInstalled)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    const bool fits = GetProperty(install, L"SERVERLOG", value, &length);
    if (fits && lstrcmpW(value, LEFT_OUT) == 0)
    {
        length = 0;
        value[0] = L'\0';
        if (takeInstalled)
        {
            TakeInstalledValue(install, L"SERVERLOG", L"FOUND_SERVERLOG", value, &length);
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
    return ERROR_SUCCESS;
}

// The server log's files in its folder that the action secures: the log
// and the one the service moves aside.
const wchar_t *const LOG_FILES[] = {L"server.log", L"server.log.1"};

// What the action sets, as SDDL, for the log: the folder's ACEs are
// inherited by what the service creates in it; a file's are its own.
const char FOLDER_SDDL[] = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
const char FILE_SDDL[] = "O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)";

// Room for the two well-known SIDs and an ACL of two ACEs, each made here
// rather than by the SDDL parser, which allocates.
const DWORD SID_BYTES = SECURITY_MAX_SID_SIZE;
const DWORD ACL_BYTES = 256;

// The log's permissions in fixed buffers (a SID and an ACL must be
// DWORD-aligned).
struct LogPermissions
{
    SECURITY_DESCRIPTOR descriptor;
    DWORD system[SID_BYTES / sizeof(DWORD) + 1];
    DWORD administrators[SID_BYTES / sizeof(DWORD) + 1];
    DWORD acl[ACL_BYTES / sizeof(DWORD)];
};

// Builds the descriptor: owner Administrators, a protected DACL granting
// full control to SYSTEM and Administrators, each ACE inherited by files
// and folders created below when inherit is set.  False when a call fails.
bool MakeLogPermissions(LogPermissions *permissions, bool inherit)
{
    DWORD size = SID_BYTES;
    if (!CreateWellKnownSid(WinLocalSystemSid, NULL, permissions->system, &size))
    {
        return false;
    }
    size = SID_BYTES;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, NULL, permissions->administrators, &size))
    {
        return false;
    }
    PACL acl = reinterpret_cast<PACL>(permissions->acl);
    const DWORD flags = inherit ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    return InitializeAcl(acl, sizeof permissions->acl, ACL_REVISION) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, flags, FILE_ALL_ACCESS, permissions->system) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, flags, FILE_ALL_ACCESS,
                                 permissions->administrators) &&
           InitializeSecurityDescriptor(&permissions->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorOwner(&permissions->descriptor, permissions->administrators,
                                      FALSE) &&
           SetSecurityDescriptorDacl(&permissions->descriptor, TRUE, acl, FALSE) &&
           SetSecurityDescriptorControl(&permissions->descriptor,
                                        SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED,
                                        SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
}

// How securing one entry ended.
enum SecureResult
{
    SECURED,
    NOT_THERE,
    REFUSED, // something other than what the log needs stands there
    FAILED,  // a call failed, its error in *error
};

// Opens path without following a link, checks it is what the log needs
// (AcceptLogEntry) and sets the permissions on what was opened, so that
// nothing can be swapped in between.  The owner and the DACL are set on
// this object alone: nothing below a folder is walked.
SecureResult SecureEntry(const wchar_t *path, const char *shown, bool folder,
                         LogPermissions *permissions, char *reason, size_t size, DWORD *error)
{
    reason[0] = '\0';
    *error = ERROR_SUCCESS;
    const HANDLE handle =
        CreateFileW(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
    {
        *error = GetLastError();
        return !folder && (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND)
                   ? NOT_THERE
                   : FAILED;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
    {
        *error = GetLastError();
        CloseHandle(handle);
        return FAILED;
    }
    FoundEntry found;
    found.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    found.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    found.links = information.nNumberOfLinks;
    if (!AcceptLogEntry(shown, folder, found, reason, size))
    {
        CloseHandle(handle);
        return REFUSED;
    }
    const BOOL set = SetKernelObjectSecurity(
        handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &permissions->descriptor);
    *error = GetLastError();
    CloseHandle(handle);
    return set ? SECURED : FAILED;
}

// Secures the folder or one of the log's files and says so in the log; an
// install with an entry that cannot be secured fails, saying why.
UINT SecureLogEntry(MSIHANDLE install, const wchar_t *path, bool folder,
                    LogPermissions *permissions)
{
    char shown[ANSI_SIZE];
    bool representable = true;
    if (!ToAnsi(path, shown, sizeof shown, &representable))
    {
        shown[0] = '\0';
    }
    char reason[REASON_SIZE];
    char text[ANSI_SIZE + REASON_SIZE];
    DWORD error = ERROR_SUCCESS;
    switch (SecureEntry(path, shown, folder, permissions, reason, sizeof reason, &error))
    {
    case SECURED:
        snprintf(text, sizeof text,
                 "SecureLogFolder: %s%s is owned by Administrators, full control to SYSTEM and "
                 "Administrators only (%s)",
                 shown, folder ? "" : ", found there,", folder ? FOLDER_SDDL : FILE_SDDL);
        Log(install, text);
        return ERROR_SUCCESS;
    case NOT_THERE:
        return ERROR_SUCCESS;
    case REFUSED:
        return Refuse(install, reason);
    case FAILED:
    default:
        snprintf(text, sizeof text,
                 "The permissions of %s could not be set (%lu): an administrator removes it, then "
                 "installs again",
                 shown, static_cast<unsigned long>(error));
        return Refuse(install, text);
    }
}

// Opens the service with the access given; NULL (with *manager NULL too)
// when it cannot, GetLastError saying why.
SC_HANDLE OpenTheService(SC_HANDLE *manager, DWORD access)
{
    *manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (*manager == NULL)
    {
        return NULL;
    }
    const SC_HANDLE service = OpenServiceW(*manager, SERVICE_NAME, access);
    if (service == NULL)
    {
        const DWORD error = GetLastError();
        CloseServiceHandle(*manager);
        *manager = NULL;
        SetLastError(error);
    }
    return service;
}
} // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckSettings(MSIHANDLE install)
{
    // The package's launch condition refuses this too, a step later; said
    // here first, the reason is in the log on every installer (Wine's does
    // not log a launch condition's message), and no setting is reported
    // missing from an install that was never to happen.
    if (HasProperty(install, L"WIX_DOWNGRADE_DETECTED"))
    {
        return Refuse(install, DOWNGRADE_REFUSED);
    }
    // An upgrade or a repair keeps what is installed unless told otherwise.
    const bool takeInstalled =
        HasProperty(install, L"Installed") || HasProperty(install, L"WIX_UPGRADE_DETECTED");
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
    UINT result = CheckVyxDir(install, takeInstalled);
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
    if (result == ERROR_SUCCESS && !takeInstalled)
    {
        result = CheckNoOtherService(install);
    }
    if (result == ERROR_SUCCESS)
    {
        Log(install, "CheckSettings: the settings and VYX32.dll can be installed");
    }
    return result;
}

extern "C" __declspec(dllexport) UINT __stdcall QuoteServicePath(MSIHANDLE install)
{
    // The path of the installed TavrinSvc.exe, handed over by the action
    // that schedules this one.
    wchar_t path[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetProperty(install, L"CustomActionData", path, &length) || length == 0)
    {
        Log(install, "QuoteServicePath: no path given");
        return ERROR_INSTALL_FAILURE;
    }
    wchar_t quoted[PROPERTY_CHARS + 2];
    quoted[0] = L'"';
    lstrcpynW(quoted + 1, path, PROPERTY_CHARS);
    lstrcatW(quoted, L"\"");

    char shown[ANSI_SIZE];
    bool representable = true;
    if (!ToAnsi(quoted, shown, sizeof shown, &representable))
    {
        shown[0] = '\0';
    }
    char text[ANSI_SIZE + 128];
    const SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    const SC_HANDLE service =
        manager == NULL ? NULL : OpenServiceW(manager, SERVICE_NAME, SERVICE_CHANGE_CONFIG);
    const BOOL changed =
        service != NULL &&
        ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                             quoted, NULL, NULL, NULL, NULL, NULL, NULL);
    const DWORD error = GetLastError();
    if (service != NULL)
    {
        CloseServiceHandle(service);
    }
    if (manager != NULL)
    {
        CloseServiceHandle(manager);
    }
    if (!changed)
    {
        snprintf(text, sizeof text,
                 "QuoteServicePath: setting the path of LMRAPISVC to %s failed (%lu)", shown,
                 static_cast<unsigned long>(error));
        Log(install, text);
        return ERROR_INSTALL_FAILURE;
    }
    snprintf(text, sizeof text, "QuoteServicePath: the path of LMRAPISVC is %s", shown);
    Log(install, text);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall StoreValues(MSIHANDLE install)
{
    // An installed server log of the expandable type keeps its type while
    // its text stays the same (an upgrade given no SERVERLOG).
    wchar_t found[PROPERTY_CHARS];
    DWORD foundLength = 0;
    if (!GetProperty(install, L"FOUND_SERVERLOG", found, &foundLength) ||
        FoundValuePrefix(found[0], found[0] == L'\0' ? 0 : found[1]) != 2)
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

extern "C" __declspec(dllexport) UINT __stdcall ConfigurePreshutdown(MSIHANDLE install)
{
    // STOPTIMEOUT as CheckSettings left it, handed over by the action that
    // schedules this one.
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    char text[PROPERTY_CHARS];
    unsigned long stopTimeout = 0;
    char reason[REASON_SIZE];
    if (!GetProperty(install, L"CustomActionData", value, &length))
    {
        value[0] = L'\0';
    }
    Narrow(value, text, sizeof text);
    const NumberSetting *setting = NULL;
    for (const NumberSetting &each : NUMBER_SETTING)
    {
        if (strcmp(each.property, "STOPTIMEOUT") == 0)
        {
            setting = &each;
        }
    }
    if (setting == NULL || length == 0 ||
        !AcceptNumber(*setting, text, &stopTimeout, reason, sizeof reason))
    {
        Log(install, "ConfigurePreshutdown: no stop timeout given");
        return ERROR_INSTALL_FAILURE;
    }
    SERVICE_PRESHUTDOWN_INFO info;
    info.dwPreshutdownTimeout = PreshutdownTimeout(stopTimeout);

    SC_HANDLE manager = NULL;
    const SC_HANDLE service = OpenTheService(&manager, SERVICE_CHANGE_CONFIG);
    const BOOL changed =
        service != NULL && ChangeServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &info);
    const DWORD error = GetLastError();
    if (service != NULL)
    {
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    if (!changed && error == ERROR_INVALID_LEVEL)
    {
        // Windows before Vista has no preshutdown notification: the service
        // stops at the shutdown control there, within the system's own wait.
        Log(install, "ConfigurePreshutdown: this Windows has no preshutdown timeout to set");
        return ERROR_SUCCESS;
    }
    if (!changed)
    {
        snprintf(text, sizeof text,
                 "ConfigurePreshutdown: setting the preshutdown timeout of LMRAPISVC failed (%lu)",
                 static_cast<unsigned long>(error));
        Log(install, text);
        return ERROR_INSTALL_FAILURE;
    }
    snprintf(text, sizeof text,
             "ConfigurePreshutdown: the preshutdown timeout of LMRAPISVC is %lu ms",
             static_cast<unsigned long>(info.dwPreshutdownTimeout));
    Log(install, text);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall SecureLogFolder(MSIHANDLE install)
{
    // The server log's folder as the installer resolved it, handed over by
    // the action that schedules this one.
    wchar_t folder[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetProperty(install, L"CustomActionData", folder, &length) || length == 0)
    {
        Log(install, "SecureLogFolder: no folder given");
        return ERROR_INSTALL_FAILURE;
    }
    LogPermissions folderPermissions;
    LogPermissions filePermissions;
    if (!MakeLogPermissions(&folderPermissions, true) ||
        !MakeLogPermissions(&filePermissions, false))
    {
        char text[128];
        snprintf(text, sizeof text,
                 "SecureLogFolder: the server log's permissions could not be made (%lu)",
                 static_cast<unsigned long>(GetLastError()));
        return Refuse(install, text);
    }
    // The folder first: once it is secured, no other account can add or
    // rename anything in it, so the files looked at next stay what they
    // are.
    UINT result = SecureLogEntry(install, folder, true, &folderPermissions);
    for (size_t i = 0; i < sizeof LOG_FILES / sizeof LOG_FILES[0] && result == ERROR_SUCCESS; ++i)
    {
        wchar_t path[PROPERTY_CHARS + 16];
        if (!JoinPath(folder, LOG_FILES[i], path, sizeof path / sizeof path[0]))
        {
            return Refuse(install, "SecureLogFolder: the server log's folder has too long a path");
        }
        result = SecureLogEntry(install, path, false, &filePermissions);
    }
    return result;
}
