#include "launch/log_folder.h"

#include "launch/resolve.h"

#include <string.h>

namespace
{
// A Windows path.
const size_t FOLDER_PATH_SIZE = 262;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

typedef BOOL(WINAPI *InitializeSidFn)(PSID sid, PSID_IDENTIFIER_AUTHORITY authority,
                                      BYTE subAuthorityCount);
typedef PDWORD(WINAPI *GetSidSubAuthorityFn)(PSID sid, DWORD index);
typedef BOOL(WINAPI *InitializeAclFn)(PACL acl, DWORD length, DWORD revision);
typedef BOOL(WINAPI *AddAccessAllowedAceExFn)(PACL acl, DWORD revision, DWORD flags, DWORD mask,
                                              PSID sid);
typedef BOOL(WINAPI *InitializeSecurityDescriptorFn)(PSECURITY_DESCRIPTOR descriptor,
                                                     DWORD revision);
typedef BOOL(WINAPI *SetSecurityDescriptorDaclFn)(PSECURITY_DESCRIPTOR descriptor, BOOL present,
                                                  PACL acl, BOOL defaulted);
typedef BOOL(WINAPI *SetSecurityDescriptorControlFn)(PSECURITY_DESCRIPTOR descriptor,
                                                     SECURITY_DESCRIPTOR_CONTROL mask,
                                                     SECURITY_DESCRIPTOR_CONTROL bits);
typedef BOOL(WINAPI *OpenProcessTokenFn)(HANDLE process, DWORD access, PHANDLE token);
typedef BOOL(WINAPI *GetTokenInformationFn)(HANDLE token, TOKEN_INFORMATION_CLASS kind,
                                            LPVOID information, DWORD length, PDWORD returned);
typedef BOOL(WINAPI *EqualSidFn)(PSID first, PSID second);

// A SID of up to two sub-authorities (8 bytes of header, 4 for each); the
// token's account: its record and a SID of any length (at most 68 bytes),
// in words that align the record's pointer; and an ACL of three entries,
// each 8 bytes and its SID, after a header of 8.
const size_t SID_WORDS = 4;
const size_t TOKEN_USER_WORDS = 128 / sizeof(ULONG_PTR);
const size_t ACL_WORDS = 64;

// The security a folder made for the log is created with: full control to
// SYSTEM, Administrators and the account the service runs as only, passed
// on to the files and folders below, and nothing inherited from the parent.
// SIDs and ACL must be DWORD-aligned.
struct FolderSecurity
{
    SECURITY_ATTRIBUTES attributes;
    SECURITY_DESCRIPTOR descriptor;
    DWORD system[SID_WORDS];
    DWORD administrators[SID_WORDS];
    ULONG_PTR account[TOKEN_USER_WORDS];
    DWORD acl[ACL_WORDS];
};

bool MakeSid(InitializeSidFn initialize, GetSidSubAuthorityFn subAuthority, DWORD *sid, DWORD first,
             DWORD second)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const BYTE count = second != 0 ? 2 : 1;
    if (!initialize(sid, &nt, count))
    {
        return false;
    }
    const DWORD values[2] = {first, second};
    for (DWORD i = 0; i < count; ++i)
    {
        PDWORD slot = subAuthority(sid, i);
        if (slot == NULL)
        {
            return false;
        }
        *slot = values[i];
    }
    return true;
}

// The account the service runs as, from its own token, when it is not
// SYSTEM, which the folder names anyway; null otherwise, and when the token
// cannot be read: the folder is then for SYSTEM and Administrators only, as
// it always is for a service that runs as LocalSystem.
PSID ServiceAccount(ULONG_PTR *record, size_t words, PSID system)
{
    const char advapi[] = "advapi32.dll";
    OpenProcessTokenFn openToken =
        ResolveSystemCall<OpenProcessTokenFn>(advapi, "OpenProcessToken");
    GetTokenInformationFn tokenInformation =
        ResolveSystemCall<GetTokenInformationFn>(advapi, "GetTokenInformation");
    EqualSidFn equalSid = ResolveSystemCall<EqualSidFn>(advapi, "EqualSid");
    HANDLE token = NULL;
    if (openToken == NULL || tokenInformation == NULL || equalSid == NULL ||
        !openToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        return NULL;
    }
    DWORD returned = 0;
    const BOOL read =
        tokenInformation(token, TokenUser, record, (DWORD)(words * sizeof(ULONG_PTR)), &returned);
    CloseHandle(token);
    if (!read)
    {
        return NULL;
    }
    PSID account = reinterpret_cast<TOKEN_USER *>(record)->User.Sid;
    return account != NULL && !equalSid(account, system) ? account : NULL;
}

// The folder security, or null when this system lacks a call it takes (the
// calls are looked up, not imported, for the program to load on Windows 95
// and NT 4.0) or one of them fails: the folder is then made with the default
// security, as a log in a folder the administrator chose always was, rather
// than not at all.
LPSECURITY_ATTRIBUTES MakeFolderSecurity(FolderSecurity *security)
{
    memset(security, 0, sizeof *security);
    const char advapi[] = "advapi32.dll";
    InitializeSidFn initializeSid = ResolveSystemCall<InitializeSidFn>(advapi, "InitializeSid");
    GetSidSubAuthorityFn subAuthority =
        ResolveSystemCall<GetSidSubAuthorityFn>(advapi, "GetSidSubAuthority");
    InitializeAclFn initializeAcl = ResolveSystemCall<InitializeAclFn>(advapi, "InitializeAcl");
    AddAccessAllowedAceExFn addAce =
        ResolveSystemCall<AddAccessAllowedAceExFn>(advapi, "AddAccessAllowedAceEx");
    InitializeSecurityDescriptorFn initializeDescriptor =
        ResolveSystemCall<InitializeSecurityDescriptorFn>(advapi, "InitializeSecurityDescriptor");
    SetSecurityDescriptorDaclFn setDacl =
        ResolveSystemCall<SetSecurityDescriptorDaclFn>(advapi, "SetSecurityDescriptorDacl");
    SetSecurityDescriptorControlFn setControl =
        ResolveSystemCall<SetSecurityDescriptorControlFn>(advapi, "SetSecurityDescriptorControl");
    if (initializeSid == NULL || subAuthority == NULL || initializeAcl == NULL || addAce == NULL ||
        initializeDescriptor == NULL || setDacl == NULL || setControl == NULL)
    {
        return NULL;
    }

    PACL acl = reinterpret_cast<PACL>(security->acl);
    const DWORD inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    bool made =
        MakeSid(initializeSid, subAuthority, security->system, SECURITY_LOCAL_SYSTEM_RID, 0) &&
        MakeSid(initializeSid, subAuthority, security->administrators, SECURITY_BUILTIN_DOMAIN_RID,
                DOMAIN_ALIAS_RID_ADMINS) &&
        initializeAcl(acl, sizeof security->acl, ACL_REVISION) &&
        addAce(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, security->system) &&
        addAce(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, security->administrators);
    // A service that runs as another account must not lock itself out of
    // the folder it has just made.
    PSID account =
        made ? ServiceAccount(security->account, TOKEN_USER_WORDS, security->system) : NULL;
    made =
        made && (account == NULL || addAce(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, account));
    made = made && initializeDescriptor(&security->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           setDacl(&security->descriptor, TRUE, acl, FALSE) &&
           setControl(&security->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    if (!made)
    {
        return NULL;
    }
    security->attributes.nLength = sizeof security->attributes;
    security->attributes.lpSecurityDescriptor = &security->descriptor;
    security->attributes.bInheritHandle = FALSE;
    return &security->attributes;
}
} // namespace

// Every folder on the way to the file, from the top down.  Folders that
// exist already, and the drive or share the path starts at, fail harmlessly
// and keep their permissions, the administrator's choice: whatever is really
// missing shows as the open's own failure.  A folder made here is for the
// log alone, and so is closed to all but SYSTEM, Administrators and the
// service's own account: with its parent's permissions (under
// C:\ProgramData, any user may create files there) a user could make the log
// first and read the server's output, or plant something for the service to
// write through.
void CreateLogFolders(const char *path)
{
    char folder[FOLDER_PATH_SIZE];
    memset(folder, 0, sizeof folder);
    size_t length = strlen(path);
    if (length >= sizeof folder)
    {
        return;
    }
    FolderSecurity security;
    LPSECURITY_ATTRIBUTES attributes = MakeFolderSecurity(&security);
    for (size_t i = 1; i < length; ++i)
    {
        if (IsSeparator(path[i]) && !IsSeparator(path[i - 1]) && path[i - 1] != ':')
        {
            memcpy(folder, path, i);
            folder[i] = '\0';
            CreateDirectoryA(folder, attributes);
        }
    }
}
