// The setup actions of the service's account.
//
//   CheckServiceAccount  (from CheckSettings) the account, its password,
//                        its SID and the grants it is to be given
//   ForgetPassword       once the service is installed with it: the
//                        password property is emptied, so that nothing
//                        later (the installer's own record of the
//                        properties included) can show it
//   ConfigureServiceSid  the service's SID type set to unrestricted, so
//                        that permissions can name NT SERVICE\LMRAPISVC
//                        whichever account runs it
//
// and the right to log on as a service, which GrantAccess and RevokeGrants
// give and take back.  The password is never read into anything but a
// buffer that is wiped at once, never logged and never handed on: the
// ServiceInstall row takes it from its property.
#include "packaging/msi/account.h"

#include "packaging/msi/account_rules.h"
#include "packaging/msi/setup_rules.h"

#include <ntsecapi.h>
#include <sddl.h>
#include <wincrypt.h>

#include <stdio.h>
#include <string.h>

namespace
{
const char SERVICE_NAME_ANSI[] = "LMRAPISVC";
const wchar_t LOGON_RIGHT[] = L"SeServiceLogonRight";
// An account the local security policy has no entry for holds no right.
const NTSTATUS STATUS_NO_ENTRY = static_cast<NTSTATUS>(0xC0000034L);

// The SID's text into sid (SID_TEXT_CHARS + 1), from Windows.
bool SidToText(PSID binary, wchar_t *sid)
{
    wchar_t *text = NULL;
    if (!ConvertSidToStringSidW(binary, &text))
    {
        return false;
    }
    const bool fits = lstrlenW(text) <= static_cast<int>(SID_TEXT_CHARS);
    if (fits)
    {
        lstrcpynW(sid, text, SID_TEXT_CHARS + 1);
    }
    LocalFree(text);
    return fits;
}

// NT SERVICE\LMRAPISVC's SID: S-1-5-80 and the SHA-1 of the service's name,
// which Windows' own provider computes.  It holds before the account was
// ever used, and where looking the name up fails.
DWORD VirtualAccountSid(wchar_t *sid)
{
    unsigned char input[64];
    const size_t count = ServiceSidInput(SERVICE_NAME_ANSI, input, sizeof input);
    unsigned char digest[SERVICE_SID_DIGEST_BYTES];
    DWORD digestBytes = sizeof digest;
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    bool hashed = CryptAcquireContextW(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                  CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                  CryptHashData(hash, input, static_cast<DWORD>(count), 0) &&
                  CryptGetHashParam(hash, HP_HASHVAL, digest, &digestBytes, 0) &&
                  digestBytes == sizeof digest;
    DWORD error = hashed ? ERROR_SUCCESS : GetLastError();
    if (hash != 0)
    {
        CryptDestroyHash(hash);
    }
    if (provider != 0)
    {
        CryptReleaseContext(provider, 0);
    }
    if (!hashed)
    {
        return error;
    }
    unsigned long rids[SERVICE_SID_RIDS];
    ServiceSidRids(digest, rids);
    DWORD binary[SECURITY_MAX_SID_SIZE / sizeof(DWORD)];
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    if (!InitializeSid(binary, &nt, 1 + SERVICE_SID_RIDS))
    {
        return GetLastError();
    }
    *GetSidSubAuthority(binary, 0) = SERVICE_SID_BASE_RID;
    for (DWORD i = 0; i < SERVICE_SID_RIDS; ++i)
    {
        *GetSidSubAuthority(binary, i + 1) = rids[i];
    }
    return SidToText(binary, sid) ? ERROR_SUCCESS : ERROR_INVALID_SID;
}

DWORD WellKnownSid(WELL_KNOWN_SID_TYPE type, wchar_t *sid)
{
    DWORD binary[SECURITY_MAX_SID_SIZE / sizeof(DWORD)];
    DWORD size = sizeof binary;
    if (!CreateWellKnownSid(type, NULL, binary, &size))
    {
        return GetLastError();
    }
    return SidToText(binary, sid) ? ERROR_SUCCESS : ERROR_INVALID_SID;
}

// A user or managed service account's SID, looked up by its name.
UINT LookedUpSid(MSIHANDLE install, const AccountChoice &choice, const char *shown, wchar_t *sid)
{
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD computerChars = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(computer, &computerChars))
    {
        computer[0] = L'\0';
    }
    wchar_t name[ACCOUNT_CHARS + MAX_COMPUTERNAME_LENGTH + 2];
    DWORD binary[SECURITY_MAX_SID_SIZE / sizeof(DWORD)];
    DWORD binarySize = sizeof binary;
    wchar_t domain[ACCOUNT_CHARS + 1];
    DWORD domainChars = ACCOUNT_CHARS + 1;
    SID_NAME_USE use = SidTypeUnknown;
    char reason[REASON_SIZE];
    if (!AccountLookupName(choice.startName, computer, name, sizeof name / sizeof name[0]) ||
        !LookupAccountNameW(NULL, name, binary, &binarySize, domain, &domainChars, &use))
    {
        const DWORD error = GetLastError();
        snprintf(reason, sizeof reason,
                 "SERVICEACCOUNT %s cannot be found (%lu): check the name; a domain account needs "
                 "its domain reachable from this computer during the install",
                 shown, static_cast<unsigned long>(error));
        return Refuse(install, reason);
    }
    if (!AcceptAccountUse(use, shown, reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    if (!SidToText(binary, sid))
    {
        return Refuse(install, "The service account's SID could not be written as text");
    }
    return ERROR_SUCCESS;
}

UINT AccountSid(MSIHANDLE install, const AccountChoice &choice, const char *shown, wchar_t *sid)
{
    DWORD error = ERROR_SUCCESS;
    sid[0] = L'\0';
    switch (choice.kind)
    {
    case ACCOUNT_LOCAL_SYSTEM:
        return ERROR_SUCCESS;
    case ACCOUNT_VIRTUAL:
        error = VirtualAccountSid(sid);
        break;
    case ACCOUNT_LOCAL_SERVICE:
        error = WellKnownSid(WinLocalServiceSid, sid);
        break;
    case ACCOUNT_NETWORK_SERVICE:
        error = WellKnownSid(WinNetworkServiceSid, sid);
        break;
    case ACCOUNT_MANAGED:
    case ACCOUNT_USER:
    default:
        return LookedUpSid(install, choice, shown, sid);
    }
    if (error != ERROR_SUCCESS)
    {
        char reason[REASON_SIZE];
        snprintf(reason, sizeof reason, "The SID of %s could not be made (%lu)", shown,
                 static_cast<unsigned long>(error));
        return Refuse(install, reason);
    }
    return ERROR_SUCCESS;
}
} // namespace

bool InstalledAccount(wchar_t *account)
{
    static BYTE buffer[8192];
    SC_HANDLE manager = NULL;
    const SC_HANDLE service = OpenTheService(&manager, SERVICE_QUERY_CONFIG);
    if (service == NULL)
    {
        return false;
    }
    DWORD needed = 0;
    QUERY_SERVICE_CONFIGW *config = reinterpret_cast<QUERY_SERVICE_CONFIGW *>(buffer);
    const bool read = QueryServiceConfigW(service, config, sizeof buffer, &needed) &&
                      config->lpServiceStartName != NULL;
    if (read)
    {
        lstrcpynW(account, config->lpServiceStartName, PROPERTY_CHARS);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return read;
}

namespace
{
// Whether SERVICEPASSWORD is set, its value wiped as soon as it is looked at.
bool PasswordGiven(MSIHANDLE install)
{
    wchar_t password[PROPERTY_CHARS];
    DWORD length = 0;
    const bool fits = GetProperty(install, L"SERVICEPASSWORD", password, &length);
    SecureZeroMemory(password, sizeof password);
    return !fits || length > 0;
}

unsigned long VersionNT(MSIHANDLE install)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    unsigned long version = 0;
    if (GetProperty(install, L"VersionNT", value, &length))
    {
        for (const wchar_t *at = value; *at >= L'0' && *at <= L'9' && version < 100000; ++at)
        {
            version = version * 10 + static_cast<unsigned long>(*at - L'0');
        }
    }
    return version;
}

bool OpenPolicy(ACCESS_MASK access, LSA_HANDLE *policy, DWORD *error)
{
    LSA_OBJECT_ATTRIBUTES attributes;
    ZeroMemory(&attributes, sizeof attributes);
    const NTSTATUS status = LsaOpenPolicy(NULL, &attributes, access, policy);
    *error = LsaNtStatusToWinError(status);
    return status == 0;
}

LSA_UNICODE_STRING LogonRight()
{
    LSA_UNICODE_STRING right;
    right.Buffer = const_cast<PWSTR>(LOGON_RIGHT);
    right.Length = static_cast<USHORT>(lstrlenW(LOGON_RIGHT) * sizeof(wchar_t));
    right.MaximumLength = static_cast<USHORT>(right.Length + sizeof(wchar_t));
    return right;
}
} // namespace

DWORD HoldsServiceLogon(PSID sid, bool *holds)
{
    *holds = false;
    LSA_HANDLE policy = NULL;
    DWORD error = ERROR_SUCCESS;
    if (!OpenPolicy(POLICY_LOOKUP_NAMES, &policy, &error))
    {
        return error;
    }
    PLSA_UNICODE_STRING rights = NULL;
    ULONG count = 0;
    const NTSTATUS status = LsaEnumerateAccountRights(policy, sid, &rights, &count);
    LsaClose(policy);
    if (status == STATUS_NO_ENTRY)
    {
        return ERROR_SUCCESS;
    }
    if (status != 0)
    {
        return LsaNtStatusToWinError(status);
    }
    const LSA_UNICODE_STRING wanted = LogonRight();
    for (ULONG i = 0; i < count; ++i)
    {
        if (rights[i].Length == wanted.Length &&
            memcmp(rights[i].Buffer, wanted.Buffer, wanted.Length) == 0)
        {
            *holds = true;
        }
    }
    LsaFreeMemory(rights);
    return ERROR_SUCCESS;
}

DWORD AddServiceLogon(PSID sid)
{
    LSA_HANDLE policy = NULL;
    DWORD error = ERROR_SUCCESS;
    if (!OpenPolicy(POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT, &policy, &error))
    {
        return error;
    }
    LSA_UNICODE_STRING right = LogonRight();
    const NTSTATUS status = LsaAddAccountRights(policy, sid, &right, 1);
    LsaClose(policy);
    return LsaNtStatusToWinError(status);
}

DWORD RemoveServiceLogon(PSID sid)
{
    LSA_HANDLE policy = NULL;
    DWORD error = ERROR_SUCCESS;
    if (!OpenPolicy(POLICY_LOOKUP_NAMES, &policy, &error))
    {
        return error;
    }
    LSA_UNICODE_STRING right = LogonRight();
    const NTSTATUS status = LsaRemoveAccountRights(policy, sid, FALSE, &right, 1);
    LsaClose(policy);
    // An account the policy no longer lists holds the right no more.
    return status == STATUS_NO_ENTRY ? ERROR_SUCCESS : LsaNtStatusToWinError(status);
}

UINT CheckServiceAccount(MSIHANDLE install, bool takeInstalled, bool repairing)
{
    wchar_t given[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetProperty(install, L"SERVICEACCOUNT", given, &length))
    {
        return Refuse(install, "SERVICEACCOUNT is too long to be an account name");
    }
    wchar_t installed[PROPERTY_CHARS];
    installed[0] = L'\0';
    const bool isInstalled = takeInstalled && InstalledAccount(installed);
    const bool kept = length == 0 && isInstalled;
    if (kept)
    {
        lstrcpynW(given, installed, PROPERTY_CHARS);
    }
    char shown[ANSI_SIZE];
    ShowText(given, shown);

    AccountChoice choice;
    char reason[REASON_SIZE];
    if (!ChooseAccount(given, shown, &choice, reason, sizeof reason))
    {
        if (!kept)
        {
            return Refuse(install, reason);
        }
        char told[REASON_SIZE];
        snprintf(told, sizeof told,
                 "The installed service runs as %.200s, which this package cannot keep: give "
                 "SERVICEACCOUNT (%.240s)",
                 shown, reason);
        return Refuse(install, told);
    }
    // A repair installs no new service: Windows Installer may leave the
    // service as it is, so the account it runs as is changed by hand or by
    // an upgrade, never by a repair, lest the grants go to another account.
    AccountChoice current;
    char shownInstalled[ANSI_SIZE];
    ShowText(installed, shownInstalled);
    if (repairing && isInstalled && !kept &&
        (!ChooseAccount(installed, shownInstalled, &current, reason, sizeof reason) ||
         !SameAccount(current, choice)))
    {
        char told[REASON_SIZE];
        snprintf(told, sizeof told,
                 "A repair keeps the service's account, %.120s: to run it as %.120s, install a "
                 "newer version with SERVICEACCOUNT, or change the account with sc config and "
                 "repair without SERVICEACCOUNT",
                 shownInstalled, shown);
        return Refuse(install, told);
    }
    if (!AcceptPassword(choice.kind, shown, PasswordGiven(install), kept, reason, sizeof reason) ||
        !AcceptAccountOnVersion(choice.kind, shown, VersionNT(install), reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    wchar_t sid[SID_TEXT_CHARS + 1];
    UINT result = AccountSid(install, choice, shown, sid);
    if (result != ERROR_SUCCESS)
    {
        return result;
    }

    // The grants, from the values CheckSettings has settled.
    wchar_t serverDir[PROPERTY_CHARS];
    wchar_t access[PROPERTY_CHARS];
    wchar_t serverLog[PROPERTY_CHARS];
    ServerDirAccess serverDirAccess = SERVERDIR_MODIFY;
    if (!GetProperty(install, L"SERVERDIR", serverDir, &length) ||
        !GetProperty(install, L"SERVERDIRACCESS", access, &length) ||
        !ChooseServerDirAccess(access, &serverDirAccess, reason, sizeof reason) ||
        !GetProperty(install, L"SERVERLOG", serverLog, &length))
    {
        return Refuse(install, "CheckSettings: SERVERDIR, SERVERDIRACCESS or SERVERLOG was not "
                               "settled before the account");
    }
    if (lstrcmpW(serverLog, L"0") == 0)
    {
        serverLog[0] = L'\0';
    }
    static wchar_t plan[GRANT_DATA_CHARS];
    const GrantPlan grants = {choice.kind, sid, serverDir, serverDirAccess, serverLog};
    if (!PlanGrants(grants, plan, GRANT_DATA_CHARS, reason, sizeof reason))
    {
        return Refuse(install, reason);
    }
    MsiSetPropertyW(install, L"ServiceStartName", choice.startName);
    MsiSetPropertyW(install, L"GrantAccess", plan);

    char text[ANSI_SIZE + 256];
    if (choice.kind == ACCOUNT_LOCAL_SYSTEM)
    {
        snprintf(text, sizeof text, "CheckServiceAccount: the service runs as LocalSystem%s",
                 kept ? ", as installed" : "");
    }
    else
    {
        char startName[ANSI_SIZE];
        char sidText[SID_TEXT_CHARS + 1];
        ShowText(choice.startName, startName);
        Narrow(sid, sidText, sizeof sidText);
        snprintf(text, sizeof text, "CheckServiceAccount: the service runs as %s (%s)%s", startName,
                 sidText, kept ? ", as installed" : "");
    }
    Log(install, text);
    return ERROR_SUCCESS;
}

SETUP_ACTION ForgetPassword(MSIHANDLE install)
{
    MsiSetPropertyW(install, L"SERVICEPASSWORD", L"");
    return ERROR_SUCCESS;
}

SETUP_ACTION ConfigureServiceSid(MSIHANDLE install)
{
    SERVICE_SID_INFO info;
    info.dwServiceSidType = SERVICE_SID_TYPE_UNRESTRICTED;
    SC_HANDLE manager = NULL;
    const SC_HANDLE service =
        OpenTheService(&manager, SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
    const BOOL changed =
        service != NULL && ChangeServiceConfig2W(service, SERVICE_CONFIG_SERVICE_SID_INFO, &info);
    const DWORD error = GetLastError();
    const bool unknown = !changed && service != NULL &&
                         ServiceConfigLevelUnknown(service, SERVICE_CONFIG_SERVICE_SID_INFO, error);
    if (service != NULL)
    {
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    char text[256];
    if (unknown)
    {
        // Windows before Vista has no service SID: permissions there name
        // the account itself, as the package's grants do.
        snprintf(text, sizeof text,
                 "ConfigureServiceSid: this system has no service SID type to set (%lu)",
                 static_cast<unsigned long>(error));
        Log(install, text);
        return ERROR_SUCCESS;
    }
    if (!changed)
    {
        snprintf(text, sizeof text,
                 "ConfigureServiceSid: setting the SID type of LMRAPISVC failed (%lu)",
                 static_cast<unsigned long>(error));
        Log(install, text);
        return ERROR_INSTALL_FAILURE;
    }
    Log(install, "ConfigureServiceSid: the SID type of LMRAPISVC is unrestricted: permissions may "
                 "name NT SERVICE\\LMRAPISVC");
    return ERROR_SUCCESS;
}
