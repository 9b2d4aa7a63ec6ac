// The setup actions that set permissions.
//
//   SecureLogFolder   once the server log's folder is created: gives it,
//                     and the log files already in it, owner Administrators
//                     and full control to SYSTEM and Administrators only, so
//                     that no other account can read the server's output or
//                     plant a file that a LocalSystem service writes through
#include "packaging/msi/setup_msi.h"
#include "packaging/msi/setup_rules.h"

#include <aclapi.h>

#include <stdio.h>
#include <string.h>

namespace
{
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
    ShowText(path, shown);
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
} // namespace

SETUP_ACTION SecureLogFolder(MSIHANDLE install)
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
