// The setup actions that give the service's account what it needs, and
// take it back.
//
//   GrantAccess   after the server log's folder is secured, on every
//                 install, upgrade and repair: carries out the grants
//                 CheckSettings planned (an entry in a file's or folder's
//                 DACL, or the right to log on as a service), each on what
//                 it opened without following a link, and records each
//                 under the package's own key; what is recorded and no
//                 longer planned (a repair that changed the account) is
//                 taken back first
//   RevokeGrants  at removal, and when a first install is rolled back:
//                 takes back exactly what is recorded
//
// An entry the account had already, not made by the package, is left
// alone and not recorded, so that a removal never takes away what an
// administrator gave.
#include "packaging/msi/account.h"
#include "packaging/msi/account_rules.h"
#include "packaging/msi/setup_rules.h"

#include <aclapi.h>
#include <sddl.h>

#include <stdio.h>
#include <string.h>

namespace
{
// The record: one value a grant, named by its record line.
const wchar_t GRANTS_KEY[] = L"Software\\Lumora\\TavrinSvc\\Grants";
const DWORD RECORD_CHARS = PROPERTY_CHARS + 256;

// An ACL is at most 64 KB; its smallest entry is 16 bytes.
const DWORD ACL_MAX_BYTES = 65532;
const size_t MAX_ACES = 4096;

// What is read of and written to one file or folder at a time.
struct Permissions
{
    DWORD descriptor[(ACL_MAX_BYTES + 64) / sizeof(DWORD)];
    DWORD acl[ACL_MAX_BYTES / sizeof(DWORD)];
    AceView aces[MAX_ACES];
};
Permissions g_permissions;

enum Outcome
{
    DONE,
    ABSENT,  // nothing there: nothing to grant or take back
    REFUSED, // something a grant must not go to stands there (reason set)
    FAILED,  // a call failed (error set)
};

void LogLine(MSIHANDLE install, const char *action, const char *what, const wchar_t *line)
{
    char shown[ANSI_SIZE];
    ShowText(line, shown);
    char text[ANSI_SIZE + 256];
    snprintf(text, sizeof text, "%s: %s: %s", action, what, shown);
    Log(install, text);
}

// The grant's file or folder, opened without following a link, to read and
// set its DACL.  When granting, what stands there must be what the grant
// is for (AcceptGrantTarget).
Outcome OpenTarget(const Grant &grant, bool granting, HANDLE *handle, char *reason, size_t size,
                   DWORD *error)
{
    *handle =
        CreateFileW(grant.path, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (*handle == INVALID_HANDLE_VALUE)
    {
        *error = GetLastError();
        return *error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND ? ABSENT : FAILED;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(*handle, &information))
    {
        *error = GetLastError();
        CloseHandle(*handle);
        return FAILED;
    }
    FoundEntry found;
    found.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    found.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    found.links = information.nNumberOfLinks;
    char shown[ANSI_SIZE];
    ShowText(grant.path, shown);
    if (granting && !AcceptGrantTarget(shown, grant.rule->folder, found, reason, size))
    {
        CloseHandle(*handle);
        return REFUSED;
    }
    return DONE;
}

// The DACL of what handle is open on, and a view of each entry as far as
// the grant cares.  *dacl is null for a null DACL (everyone may do
// everything there already).
bool ReadAces(HANDLE handle, PSID sid, PACL *dacl, size_t *count, bool *protectedDacl, DWORD *error)
{
    DWORD needed = 0;
    PSECURITY_DESCRIPTOR descriptor = g_permissions.descriptor;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor,
                                 sizeof g_permissions.descriptor, &needed) ||
        !GetSecurityDescriptorDacl(descriptor, &present, dacl, &defaulted) ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision))
    {
        *error = GetLastError();
        return false;
    }
    *protectedDacl = (control & SE_DACL_PROTECTED) != 0;
    *count = 0;
    if (!present || *dacl == NULL)
    {
        *dacl = NULL;
        return true;
    }
    ACL_SIZE_INFORMATION sizes;
    if (!GetAclInformation(*dacl, &sizes, sizeof sizes, AclSizeInformation) ||
        sizes.AceCount > MAX_ACES)
    {
        *error = GetLastError();
        return false;
    }
    for (DWORD i = 0; i < sizes.AceCount; ++i)
    {
        void *ace = NULL;
        if (!GetAce(*dacl, i, &ace))
        {
            *error = GetLastError();
            return false;
        }
        const ACE_HEADER *header = static_cast<const ACE_HEADER *>(ace);
        AceView &view = g_permissions.aces[i];
        view.type = header->AceType;
        view.flags = header->AceFlags;
        view.mask = 0;
        view.sameSid = false;
        // Allow and deny entries share their layout; other kinds of entry
        // are never a grant's.
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE)
        {
            const ACCESS_ALLOWED_ACE *simple = static_cast<const ACCESS_ALLOWED_ACE *>(ace);
            view.mask = simple->Mask;
            view.sameSid = EqualSid(const_cast<DWORD *>(&simple->SidStart), sid) != FALSE;
        }
    }
    *count = sizes.AceCount;
    return true;
}

// A grant's file or folder as read: its handle (open until the caller
// closes it), its DACL (null for a null DACL), a view of its entries, and
// the grant's own entry among them (-1: none).
struct Target
{
    HANDLE handle;
    PACL dacl;
    size_t count;
    bool protectedDacl;
    long index;
};

Outcome ReadTarget(const Grant &grant, PSID sid, bool granting, Target *target, char *reason,
                   size_t size, DWORD *error)
{
    const Outcome opened = OpenTarget(grant, granting, &target->handle, reason, size, error);
    if (opened != DONE)
    {
        return opened;
    }
    if (!ReadAces(target->handle, sid, &target->dacl, &target->count, &target->protectedDacl,
                  error))
    {
        CloseHandle(target->handle);
        return FAILED;
    }
    target->index =
        target->dacl == NULL ? -1 : FindGrantAce(g_permissions.aces, target->count, *grant.rule);
    return DONE;
}

// Sets the new DACL, keeping the old one's protection: Windows passes
// inheritable entries on to what is below a folder.
DWORD SetDacl(HANDLE handle, PACL acl, bool protectedDacl)
{
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (protectedDacl ? PROTECTED_DACL_SECURITY_INFORMATION
                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetSecurityInfo(handle, SE_FILE_OBJECT, what, NULL, NULL, acl, NULL);
}

// The DACL with the grant's entry in its place.
DWORD AddEntry(HANDLE handle, PACL dacl, size_t count, bool protectedDacl, const Grant &grant,
               PSID sid)
{
    const size_t index = GrantAceIndex(g_permissions.aces, count);
    const DWORD entry = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    if (dacl->AclSize + entry > ACL_MAX_BYTES)
    {
        return ERROR_ALLOTTED_SPACE_EXCEEDED;
    }
    PACL acl = reinterpret_cast<PACL>(g_permissions.acl);
    const DWORD revision = dacl->AclRevision;
    if (!InitializeAcl(acl, dacl->AclSize + entry, revision))
    {
        return GetLastError();
    }
    for (size_t i = 0; i <= count; ++i)
    {
        if (i == index &&
            !AddAccessAllowedAceEx(acl, revision, grant.rule->flags, grant.rule->mask, sid))
        {
            return GetLastError();
        }
        void *ace = NULL;
        if (i < count &&
            (!GetAce(dacl, static_cast<DWORD>(i), &ace) ||
             !AddAce(acl, revision, MAXDWORD, ace, static_cast<const ACE_HEADER *>(ace)->AceSize)))
        {
            return GetLastError();
        }
    }
    return SetDacl(handle, acl, protectedDacl);
}

// The DACL without the entry at index.
DWORD RemoveEntry(HANDLE handle, PACL dacl, long index, bool protectedDacl)
{
    PACL acl = reinterpret_cast<PACL>(g_permissions.acl);
    memcpy(acl, dacl, dacl->AclSize);
    if (!DeleteAce(acl, static_cast<DWORD>(index)))
    {
        return GetLastError();
    }
    return SetDacl(handle, acl, protectedDacl);
}

// The grant's SID in binary form (free it with LocalFree).
PSID BinarySid(const Grant &grant)
{
    PSID sid = NULL;
    return ConvertStringSidToSidW(grant.sid, &sid) ? sid : NULL;
}

bool Recorded(HKEY key, const wchar_t *line)
{
    return key != NULL && RegQueryValueExW(key, line, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

DWORD Record(HKEY *key, const wchar_t *line)
{
    if (*key == NULL)
    {
        const LONG created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, GRANTS_KEY, 0, NULL, 0,
                                             KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, key, NULL);
        if (created != ERROR_SUCCESS)
        {
            *key = NULL;
            return static_cast<DWORD>(created);
        }
    }
    const wchar_t empty[] = L"";
    return static_cast<DWORD>(
        RegSetValueExW(*key, line, 0, REG_SZ, reinterpret_cast<const BYTE *>(empty), sizeof empty));
}

// Takes back one recorded grant (line, as read into grant): its entry, if
// it is still there, or the right.  Logs what it did; false when it could
// not.
bool TakeBack(MSIHANDLE install, const char *action, const wchar_t *line, const Grant &grant)
{
    PSID sid = BinarySid(grant);
    DWORD error = sid == NULL ? GetLastError() : ERROR_SUCCESS;
    const char *what = "taken back";
    if (sid != NULL && !grant.rule->onFile)
    {
        error = RemoveServiceLogon(sid);
    }
    else if (sid != NULL)
    {
        Target target;
        char reason[REASON_SIZE];
        const Outcome read = ReadTarget(grant, sid, false, &target, reason, sizeof reason, &error);
        if (read == ABSENT)
        {
            what = "gone with what it was on";
            error = ERROR_SUCCESS;
        }
        else if (read == DONE)
        {
            if (target.index < 0)
            {
                what = "no longer there";
            }
            else
            {
                error = RemoveEntry(target.handle, target.dacl, target.index, target.protectedDacl);
            }
            CloseHandle(target.handle);
        }
    }
    if (sid != NULL)
    {
        LocalFree(sid);
    }
    if (error != ERROR_SUCCESS)
    {
        char told[128];
        snprintf(told, sizeof told, "could not be taken back (%lu); remove it by hand",
                 static_cast<unsigned long>(error));
        LogLine(install, action, told, line);
        return false;
    }
    LogLine(install, action, what, line);
    return true;
}

// Takes back every recorded grant that plan (when given) does not hold,
// and deletes its record.  A record that is not this package's is left as
// it is.  False when a grant could not be taken back.
bool TakeBackRecorded(MSIHANDLE install, const char *action, HKEY key, const wchar_t *plan)
{
    wchar_t line[RECORD_CHARS];
    DWORD index = 0;
    bool allTaken = true;
    for (;;)
    {
        DWORD chars = RECORD_CHARS;
        if (RegEnumValueW(key, index, line, &chars, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
        {
            return allTaken;
        }
        Grant grant;
        if ((plan != NULL && PlanHolds(plan, line, chars)) || !ParseGrant(line, &grant))
        {
            ++index;
            continue;
        }
        // A grant that could not be taken back stays recorded, for the
        // next attempt (a removal deletes the record with the package's
        // key all the same).
        const bool taken = TakeBack(install, action, line, grant);
        allTaken = allTaken && taken;
        if (!taken || RegDeleteValueW(key, line) != ERROR_SUCCESS)
        {
            ++index;
        }
    }
}

// Gives the account one planned grant and records it.
UINT CarryOut(MSIHANDLE install, HKEY *key, const wchar_t *line)
{
    Grant grant;
    if (!ParseGrant(line, &grant))
    {
        LogLine(install, "GrantAccess", "not a grant", line);
        return ERROR_INSTALL_FAILURE;
    }
    const bool recorded = Recorded(*key, line);
    PSID sid = BinarySid(grant);
    if (sid == NULL)
    {
        LogLine(install, "GrantAccess", "no SID", line);
        return ERROR_INSTALL_FAILURE;
    }
    DWORD error = ERROR_SUCCESS;
    char reason[REASON_SIZE];
    reason[0] = '\0';
    const char *what = "granted and recorded";
    bool record = true;  // the grant is made now and to be recorded
    bool forget = false; // the record is of an entry gone with its object
    if (!grant.rule->onFile)
    {
        bool holds = false;
        error = HoldsServiceLogon(sid, &holds);
        if (error == ERROR_SUCCESS && holds)
        {
            what = recorded ? "granted already"
                            : "held already, not given by this package: left "
                              "alone, not recorded";
            record = false;
        }
        else if (error == ERROR_SUCCESS)
        {
            error = AddServiceLogon(sid);
        }
    }
    else
    {
        Target target;
        const Outcome read = ReadTarget(grant, sid, true, &target, reason, sizeof reason, &error);
        if (read == ABSENT)
        {
            what = "not there, nothing granted";
            record = false;
            forget = recorded;
            error = ERROR_SUCCESS;
        }
        else if (read == DONE)
        {
            if (target.dacl == NULL)
            {
                what = "open to everyone already (no DACL): nothing granted";
                record = false;
                forget = recorded;
            }
            else if (target.index >= 0)
            {
                what = recorded ? "granted already"
                                : "granted already, not by this package: left alone, not recorded";
                record = false;
            }
            else
            {
                error = AddEntry(target.handle, target.dacl, target.count, target.protectedDacl,
                                 grant, sid);
            }
            CloseHandle(target.handle);
        }
    }
    LocalFree(sid);
    if (reason[0] != '\0')
    {
        return Refuse(install, reason);
    }
    if (error == ERROR_SUCCESS && record)
    {
        error = Record(key, line);
    }
    if (error != ERROR_SUCCESS)
    {
        char shown[ANSI_SIZE];
        ShowText(line, shown);
        char text[ANSI_SIZE + 256];
        snprintf(text, sizeof text,
                 "The service's account could not be given %s (%lu): an administrator checks "
                 "the permissions there, then installs again",
                 shown, static_cast<unsigned long>(error));
        return Refuse(install, text);
    }
    if (forget && RegDeleteValueW(*key, line) == ERROR_SUCCESS)
    {
        what = "not there any more: record deleted";
    }
    LogLine(install, "GrantAccess", what, line);
    return ERROR_SUCCESS;
}
} // namespace

SETUP_ACTION GrantAccess(MSIHANDLE install)
{
    // The grants CheckSettings planned, one a line; none for LocalSystem.
    static wchar_t plan[GRANT_DATA_CHARS];
    DWORD length = 0;
    if (!GetLongProperty(install, L"CustomActionData", plan, GRANT_DATA_CHARS, &length))
    {
        Log(install, "GrantAccess: the grants handed on are too long");
        return ERROR_INSTALL_FAILURE;
    }
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GRANTS_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
    {
        key = NULL;
    }
    // What an earlier install granted and this one does not (a repair that
    // changed the account or the folders) goes first, so that an entry
    // both name is never taken away after it is given.
    UINT result = ERROR_SUCCESS;
    if (key != NULL && !TakeBackRecorded(install, "GrantAccess", key, plan))
    {
        // The old account would keep what the repair was to take from it.
        result = Refuse(install, "A grant of an earlier install could not be taken back (the line "
                                 "above says which): an administrator removes it by hand, then "
                                 "repairs again");
    }
    wchar_t *line = plan;
    while (result == ERROR_SUCCESS && *line != L'\0')
    {
        wchar_t *end = line;
        while (*end != L'\0' && *end != L'\n')
        {
            ++end;
        }
        const bool last = *end == L'\0';
        *end = L'\0';
        result = CarryOut(install, &key, line);
        line = last ? end : end + 1;
    }
    if (key != NULL)
    {
        RegCloseKey(key);
    }
    return result;
}

SETUP_ACTION RevokeGrants(MSIHANDLE install)
{
    HKEY key = NULL;
    const LONG opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, GRANTS_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (opened != ERROR_SUCCESS)
    {
        char text[128];
        snprintf(text, sizeof text, "RevokeGrants: no grant is recorded (%ld)",
                 static_cast<long>(opened));
        Log(install, text);
        return ERROR_SUCCESS;
    }
    // A removal goes on whatever it could not take back: the log names it,
    // for an administrator to remove by hand.
    TakeBackRecorded(install, "RevokeGrants", key, NULL);
    RegCloseKey(key);
    // Gone when empty; a removal deletes the package's key whole anyway.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, GRANTS_KEY);
    return ERROR_SUCCESS;
}
