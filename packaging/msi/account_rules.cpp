#include "packaging/msi/account_rules.h"

#include <stdio.h>
#include <string.h>

namespace
{
const wchar_t SERVICE_VIRTUAL_ACCOUNT[] = L"NT SERVICE\\LMRAPISVC";
const wchar_t LOCAL_SERVICE_NAME[] = L"NT AUTHORITY\\LocalService";
const wchar_t NETWORK_SERVICE_NAME[] = L"NT AUTHORITY\\NetworkService";

// The choices, as the package's words and as the service manager keeps
// them.
struct AccountWord
{
    const char *word;
    const char *objectName;
    AccountKind kind;
    const wchar_t *startName;
};

const AccountWord ACCOUNT_WORDS[] = {
    {"LocalSystem", ".\\LocalSystem", ACCOUNT_LOCAL_SYSTEM, L"LocalSystem"},
    {"Virtual", "NT SERVICE\\LMRAPISVC", ACCOUNT_VIRTUAL, SERVICE_VIRTUAL_ACCOUNT},
    {"LocalService", "NT AUTHORITY\\LocalService", ACCOUNT_LOCAL_SERVICE, LOCAL_SERVICE_NAME},
    {"NetworkService", "NT AUTHORITY\\NetworkService", ACCOUNT_NETWORK_SERVICE,
     NETWORK_SERVICE_NAME},
};

const GrantRule GRANT_RULES[] = {
    {GRANT_MODIFY_FOLDER, L"modify-folder", true, true, MODIFY_MASK, INHERIT_TO_ALL},
    {GRANT_READ_FOLDER, L"read-folder", true, true, READ_EXECUTE_MASK, INHERIT_TO_ALL},
    {GRANT_MODIFY_FILE, L"modify-file", true, false, MODIFY_MASK, 0},
    {GRANT_READ_FILE, L"read-file", true, false, READ_MASK, 0},
    {GRANT_SERVICE_LOGON, L"service-logon", false, false, 0, 0},
};

const char WHAT_TO_GIVE[] =
    "give LocalSystem, Virtual (NT SERVICE\\LMRAPISVC), LocalService, NetworkService, a managed "
    "service account as DOMAIN\\name$, or a user account as DOMAIN\\user or .\\user with "
    "SERVICEPASSWORD";

size_t Length(const wchar_t *text)
{
    size_t length = 0;
    while (text[length] != L'\0')
    {
        ++length;
    }
    return length;
}

wchar_t FoldAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Whether the length characters of text are word, whatever the case of its
// ASCII letters.
bool SameWord(const wchar_t *text, size_t length, const char *word)
{
    size_t at = 0;
    for (; at < length && word[at] != '\0'; ++at)
    {
        if (FoldAscii(text[at]) != FoldAscii(static_cast<wchar_t>(word[at])))
        {
            return false;
        }
    }
    return at == length && word[at] == '\0';
}

// Whether text begins with prefix, whatever the case.
bool StartsWith(const wchar_t *text, const char *prefix)
{
    const size_t length = strlen(prefix);
    size_t at = 0;
    for (; at < length && text[at] != L'\0'; ++at)
    {
        if (FoldAscii(text[at]) != FoldAscii(static_cast<wchar_t>(prefix[at])))
        {
            return false;
        }
    }
    return at == length;
}

// A character no account or domain name may hold.
bool NotInAName(wchar_t c)
{
    return c < 0x20 || (c < 0x80 && strchr("\"/\\[]:;|=,+*?<>", static_cast<int>(c)) != NULL);
}

bool ValidPart(const wchar_t *part, size_t length)
{
    if (length == 0)
    {
        return false;
    }
    for (size_t at = 0; at < length; ++at)
    {
        if (NotInAName(part[at]))
        {
            return false;
        }
    }
    return true;
}

// Appends text (of length characters) at *at, keeping room for the
// terminator.  False when it does not fit.
bool Append(wchar_t *out, size_t size, size_t *at, const wchar_t *text, size_t length)
{
    if (*at + length >= size)
    {
        return false;
    }
    memcpy(out + *at, text, length * sizeof(wchar_t));
    *at += length;
    out[*at] = L'\0';
    return true;
}

// A path with no trailing backslash (a drive's root keeps none either).
size_t TrimmedLength(const wchar_t *path)
{
    size_t length = Length(path);
    while (length > 0 && path[length - 1] == L'\\')
    {
        --length;
    }
    return length;
}

// Whether the path, without its trailing backslashes, is a drive ("C:") or
// a share ("\\server\share"): what a grant inherited from there reaches is
// everything on it.
bool IsRootOfAVolume(const wchar_t *path, size_t length)
{
    if (length == 2 && path[1] == L':')
    {
        return true;
    }
    if (length > 2 && path[0] == L'\\' && path[1] == L'\\')
    {
        size_t separators = 0;
        for (size_t at = 2; at < length; ++at)
        {
            separators += path[at] == L'\\' ? 1 : 0;
        }
        return separators <= 1;
    }
    return length == 0;
}

bool SameText(const wchar_t *a, size_t aLength, const wchar_t *b, size_t bLength)
{
    if (aLength != bLength)
    {
        return false;
    }
    for (size_t at = 0; at < aLength; ++at)
    {
        if (FoldAscii(a[at]) != FoldAscii(b[at]))
        {
            return false;
        }
    }
    return true;
}

// One record line: "<word> <SID>[ <path><suffix>]\n".
bool AppendGrant(wchar_t *out, size_t size, size_t *at, GrantKind kind, const wchar_t *sid,
                 const wchar_t *path, size_t pathLength, const wchar_t *suffix)
{
    const wchar_t space = L' ';
    const wchar_t end = L'\n';
    const GrantRule &rule = GrantRuleOf(kind);
    if (!Append(out, size, at, rule.word, Length(rule.word)) || !Append(out, size, at, &space, 1) ||
        !Append(out, size, at, sid, Length(sid)))
    {
        return false;
    }
    if (rule.onFile &&
        (!Append(out, size, at, &space, 1) || !Append(out, size, at, path, pathLength) ||
         !Append(out, size, at, suffix, Length(suffix))))
    {
        return false;
    }
    return Append(out, size, at, &end, 1);
}

// Digits only, at least one, at most maxDigits, their value at most max.
bool Number(const wchar_t *text, size_t length, size_t maxDigits, unsigned long long max)
{
    if (length == 0 || length > maxDigits)
    {
        return false;
    }
    unsigned long long value = 0;
    for (size_t at = 0; at < length; ++at)
    {
        if (text[at] < L'0' || text[at] > L'9')
        {
            return false;
        }
        value = value * 10 + static_cast<unsigned long long>(text[at] - L'0');
    }
    return value <= max;
}
} // namespace

bool ChooseAccount(const wchar_t *given, const char *shown, AccountChoice *choice, char *reason,
                   size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    choice->kind = ACCOUNT_LOCAL_SYSTEM;
    choice->startName[0] = L'\0';
    const size_t length = Length(given);
    for (const AccountWord &word : ACCOUNT_WORDS)
    {
        if ((length == 0 && word.kind == ACCOUNT_LOCAL_SYSTEM) ||
            SameWord(given, length, word.word) || SameWord(given, length, word.objectName))
        {
            choice->kind = word.kind;
            memcpy(choice->startName, word.startName,
                   (Length(word.startName) + 1) * sizeof(wchar_t));
            return true;
        }
    }
    if (length > ACCOUNT_CHARS)
    {
        snprintf(reason, size,
                 "SERVICEACCOUNT has %lu characters, more than %lu: an account name is shorter",
                 static_cast<unsigned long>(length), static_cast<unsigned long>(ACCOUNT_CHARS));
        return false;
    }
    if (StartsWith(given, "NT SERVICE\\"))
    {
        snprintf(reason, size,
                 "SERVICEACCOUNT %s is another service's virtual account: give Virtual for this "
                 "service's own, NT SERVICE\\LMRAPISVC",
                 shown);
        return false;
    }
    if (StartsWith(given, "NT AUTHORITY\\"))
    {
        snprintf(reason, size,
                 "SERVICEACCOUNT %s is no account a service runs as: of the built-in accounts, "
                 "give LocalSystem, LocalService or NetworkService",
                 shown);
        return false;
    }
    const wchar_t *separator = NULL;
    size_t separators = 0;
    for (size_t at = 0; at < length; ++at)
    {
        if (given[at] == L'\\')
        {
            separator = separator == NULL ? given + at : separator;
            ++separators;
        }
    }
    if (separators == 0)
    {
        snprintf(reason, size, "SERVICEACCOUNT %s is not an account this package knows: %s", shown,
                 WHAT_TO_GIVE);
        return false;
    }
    const size_t domainLength = static_cast<size_t>(separator - given);
    const wchar_t *name = separator + 1;
    const size_t nameLength = length - domainLength - 1;
    const bool localDomain = domainLength == 1 && given[0] == L'.';
    if (separators != 1 || (!localDomain && !ValidPart(given, domainLength)) ||
        !ValidPart(name, nameLength) || (nameLength == 1 && name[0] == L'$'))
    {
        snprintf(reason, size,
                 "SERVICEACCOUNT %s is not an account name: give DOMAIN\\user, .\\user for an "
                 "account of this computer, or DOMAIN\\name$ for a managed service account (no "
                 "\" / [ ] : ; | = , + * ? < > in either part)",
                 shown);
        return false;
    }
    choice->kind = name[nameLength - 1] == L'$' ? ACCOUNT_MANAGED : ACCOUNT_USER;
    memcpy(choice->startName, given, (length + 1) * sizeof(wchar_t));
    return true;
}

namespace
{
// The account page's choices, as its radio buttons' values.
struct PageChoice
{
    const wchar_t *value;
    const char *word; // the same, for SameWord
    AccountKind kind;
};

const PageChoice PAGE_CHOICES[] = {
    {L"Virtual", "Virtual", ACCOUNT_VIRTUAL},
    {L"LocalSystem", "LocalSystem", ACCOUNT_LOCAL_SYSTEM},
    {L"LocalService", "LocalService", ACCOUNT_LOCAL_SERVICE},
    {L"NetworkService", "NetworkService", ACCOUNT_NETWORK_SERVICE},
    {L"Managed", "Managed", ACCOUNT_MANAGED},
    {L"User", "User", ACCOUNT_USER},
};

const PageChoice *PageChoiceOf(const wchar_t *choice)
{
    for (const PageChoice &candidate : PAGE_CHOICES)
    {
        if (SameWord(choice, Length(choice), candidate.word))
        {
            return &candidate;
        }
    }
    return NULL;
}
} // namespace

const wchar_t *AccountPageChoice(AccountKind kind)
{
    for (const PageChoice &choice : PAGE_CHOICES)
    {
        if (choice.kind == kind)
        {
            return choice.value;
        }
    }
    return PAGE_CHOICES[1].value;
}

bool PageChoiceTakesPassword(const wchar_t *choice)
{
    const PageChoice *found = PageChoiceOf(choice);
    return found != NULL && found->kind == ACCOUNT_USER;
}

bool AccountFromPage(const wchar_t *choice, const wchar_t *name, const char *shown,
                     wchar_t *account, size_t size, char *reason, size_t reasonSize)
{
    if (reasonSize == 0 || size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    account[0] = L'\0';
    const PageChoice *found = PageChoiceOf(choice);
    if (found == NULL)
    {
        snprintf(reason, reasonSize, "Choose the account the service runs as");
        return false;
    }
    const bool named = found->kind == ACCOUNT_MANAGED || found->kind == ACCOUNT_USER;
    const wchar_t *text = named ? name : found->value;
    const size_t length = Length(text);
    const bool managedName = length > 0 && text[length - 1] == L'$';
    if (named && length == 0)
    {
        snprintf(reason, reasonSize, "Give the account's name: %s",
                 found->kind == ACCOUNT_MANAGED
                     ? "DOMAIN\\name$ for a managed service account"
                     : "DOMAIN\\user, or .\\user for an account of this computer");
        return false;
    }
    if (found->kind == ACCOUNT_MANAGED && !managedName)
    {
        snprintf(reason, reasonSize,
                 "%s is not a managed service account's name, which ends with $: give "
                 "DOMAIN\\name$, or choose a user account",
                 shown);
        return false;
    }
    if (found->kind == ACCOUNT_USER && managedName)
    {
        snprintf(reason, reasonSize,
                 "%s ends with $, as a managed service account's name does: choose a managed "
                 "service account, which takes no password",
                 shown);
        return false;
    }
    if (length >= size)
    {
        snprintf(reason, reasonSize,
                 "The account's name has %lu characters, more than %lu: an account name is "
                 "shorter",
                 static_cast<unsigned long>(length), static_cast<unsigned long>(size - 1));
        return false;
    }
    memcpy(account, text, (length + 1) * sizeof(wchar_t));
    return true;
}

bool SameAccount(const AccountChoice &first, const AccountChoice &second)
{
    const size_t length = Length(first.startName);
    return first.kind == second.kind &&
           SameText(first.startName, length, second.startName, Length(second.startName));
}

bool AcceptPassword(AccountKind kind, const char *shown, bool passwordGiven, bool kept,
                    char *reason, size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    if (kind == ACCOUNT_USER && !passwordGiven && kept)
    {
        snprintf(reason, size,
                 "The installed service runs as %s, a user account whose password cannot be read "
                 "back: give it again in SERVICEPASSWORD, or choose another account with "
                 "SERVICEACCOUNT",
                 shown);
        return false;
    }
    if (kind == ACCOUNT_USER && !passwordGiven)
    {
        snprintf(reason, size,
                 "SERVICEACCOUNT %s is a user account: give its password in SERVICEPASSWORD",
                 shown);
        return false;
    }
    if (kind != ACCOUNT_USER && passwordGiven)
    {
        snprintf(reason, size,
                 "SERVICEPASSWORD is given, but the service's account %s takes no password: "
                 "leave SERVICEPASSWORD out",
                 shown);
        return false;
    }
    return true;
}

bool AcceptAccountOnVersion(AccountKind kind, const char *shown, unsigned long versionNT,
                            char *reason, size_t size)
{
    const unsigned long WINDOWS_7 = 601;
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    if ((kind == ACCOUNT_VIRTUAL || kind == ACCOUNT_MANAGED) && versionNT < WINDOWS_7)
    {
        snprintf(reason, size,
                 "SERVICEACCOUNT %s needs Windows 7 or Windows Server 2008 R2 or later, which have "
                 "%s: on this Windows, give LocalService, NetworkService or a user account",
                 shown, kind == ACCOUNT_VIRTUAL ? "virtual accounts" : "managed service accounts");
        return false;
    }
    return true;
}

bool AccountLookupName(const wchar_t *startName, const wchar_t *computer, wchar_t *name,
                       size_t size)
{
    size_t at = 0;
    if (size == 0)
    {
        return false;
    }
    name[0] = L'\0';
    if (startName[0] == L'.' && startName[1] == L'\\')
    {
        return Append(name, size, &at, computer, Length(computer)) &&
               Append(name, size, &at, startName + 1, Length(startName + 1));
    }
    return Append(name, size, &at, startName, Length(startName));
}

bool AcceptAccountUse(int use, const char *shown, char *reason, size_t size)
{
    const int USER = 1;
    const int COMPUTER = 9;
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    if (use == USER || use == COMPUTER)
    {
        return true;
    }
    snprintf(reason, size,
             "SERVICEACCOUNT %s is a group, a domain or a deleted account, not an account a "
             "service can run as: give a user or managed service account",
             shown);
    return false;
}

size_t ServiceSidInput(const char *service, unsigned char *bytes, size_t size)
{
    const size_t length = strlen(service);
    if (length == 0 || 2 * length > size)
    {
        return 0;
    }
    for (size_t at = 0; at < length; ++at)
    {
        const unsigned char c = static_cast<unsigned char>(service[at]);
        if (c >= 0x80)
        {
            return 0;
        }
        bytes[2 * at] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
        bytes[2 * at + 1] = 0;
    }
    return 2 * length;
}

void ServiceSidRids(const unsigned char *digest, unsigned long *rids)
{
    for (size_t i = 0; i < SERVICE_SID_RIDS; ++i)
    {
        const unsigned char *at = digest + 4 * i;
        rids[i] = static_cast<unsigned long>(at[0]) | static_cast<unsigned long>(at[1]) << 8 |
                  static_cast<unsigned long>(at[2]) << 16 | static_cast<unsigned long>(at[3]) << 24;
    }
}

bool ChooseServerDirAccess(const wchar_t *given, ServerDirAccess *access, char *reason, size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    const ServerDirAccess all[] = {SERVERDIR_MODIFY, SERVERDIR_READ, SERVERDIR_NONE};
    const char *const words[] = {"modify", "read", "none"};
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i)
    {
        if (SameWord(given, Length(given), words[i]))
        {
            *access = all[i];
            return true;
        }
    }
    snprintf(reason, size,
             "SERVERDIRACCESS may be modify (the default: the service's account may change the "
             "server's folder), read (read and execute only) or none (the folder is left as it "
             "is)");
    return false;
}

const wchar_t *ServerDirAccessWord(ServerDirAccess access)
{
    switch (access)
    {
    case SERVERDIR_READ:
        return L"read";
    case SERVERDIR_NONE:
        return L"none";
    case SERVERDIR_MODIFY:
    default:
        return L"modify";
    }
}

const GrantRule &GrantRuleOf(GrantKind kind)
{
    for (const GrantRule &rule : GRANT_RULES)
    {
        if (rule.kind == kind)
        {
            return rule;
        }
    }
    return GRANT_RULES[0];
}

bool IsSidText(const wchar_t *text, size_t length)
{
    const unsigned long long MAX_AUTHORITY = 0xFFFFFFFFFFFFull;
    const unsigned long long MAX_RID = 0xFFFFFFFFull;
    const size_t MAX_RIDS = 15;
    if (length < 4 || text[0] != L'S' || text[1] != L'-' || text[2] != L'1' || text[3] != L'-')
    {
        return false;
    }
    size_t at = 4;
    size_t parts = 0;
    while (at <= length)
    {
        size_t end = at;
        while (end < length && text[end] != L'-')
        {
            ++end;
        }
        const bool authority = parts == 0;
        if (!Number(text + at, end - at, authority ? 15 : 10, authority ? MAX_AUTHORITY : MAX_RID))
        {
            return false;
        }
        ++parts;
        at = end + 1;
    }
    return parts >= 2 && parts - 1 <= MAX_RIDS;
}

bool ParseGrant(const wchar_t *line, Grant *grant)
{
    grant->rule = NULL;
    grant->sid[0] = L'\0';
    grant->path = L"";
    size_t wordEnd = 0;
    while (line[wordEnd] != L'\0' && line[wordEnd] != L' ')
    {
        ++wordEnd;
    }
    const GrantRule *rule = NULL;
    for (const GrantRule &each : GRANT_RULES)
    {
        if (Length(each.word) == wordEnd && memcmp(each.word, line, wordEnd * sizeof(wchar_t)) == 0)
        {
            rule = &each;
        }
    }
    if (rule == NULL || line[wordEnd] != L' ')
    {
        return false;
    }
    const wchar_t *sid = line + wordEnd + 1;
    size_t sidLength = 0;
    while (sid[sidLength] != L'\0' && sid[sidLength] != L' ')
    {
        ++sidLength;
    }
    if (!IsSidText(sid, sidLength))
    {
        return false;
    }
    const wchar_t *rest = sid + sidLength;
    if (rule->onFile ? rest[0] != L' ' || rest[1] == L'\0' : rest[0] != L'\0')
    {
        return false;
    }
    grant->rule = rule;
    memcpy(grant->sid, sid, sidLength * sizeof(wchar_t));
    grant->sid[sidLength] = L'\0';
    grant->path = rule->onFile ? rest + 1 : L"";
    return true;
}

bool PlanGrants(const GrantPlan &plan, wchar_t *text, size_t size, char *reason, size_t reasonSize)
{
    const wchar_t noSuffix[] = L"";
    const wchar_t config[] = L"\\config.ini";
    const wchar_t password[] = L"\\pw.fil";
    const wchar_t movedAside[] = L".1";
    if (size == 0 || reasonSize == 0)
    {
        return false;
    }
    text[0] = L'\0';
    reason[0] = '\0';
    if (plan.kind == ACCOUNT_LOCAL_SYSTEM)
    {
        return true;
    }
    size_t at = 0;
    bool fits = true;
    const size_t dirLength = TrimmedLength(plan.serverDir);
    if (plan.access != SERVERDIR_NONE)
    {
        if (IsRootOfAVolume(plan.serverDir, dirLength))
        {
            snprintf(reason, reasonSize,
                     "SERVERDIR is the root of a drive or share: the package grants the "
                     "service's account nothing on a whole volume; give SERVERDIRACCESS=none and "
                     "grant what the server needs by hand");
            text[0] = L'\0';
            return false;
        }
        const GrantKind onFolder =
            plan.access == SERVERDIR_MODIFY ? GRANT_MODIFY_FOLDER : GRANT_READ_FOLDER;
        fits =
            AppendGrant(text, size, &at, onFolder, plan.sid, plan.serverDir, dirLength, noSuffix) &&
            AppendGrant(text, size, &at, GRANT_READ_FILE, plan.sid, plan.serverDir, dirLength,
                        config) &&
            AppendGrant(text, size, &at, GRANT_READ_FILE, plan.sid, plan.serverDir, dirLength,
                        password);
    }
    const size_t logLength = Length(plan.serverLog);
    size_t folderLength = logLength;
    while (folderLength > 0 && plan.serverLog[folderLength - 1] != L'\\')
    {
        --folderLength;
    }
    if (fits && folderLength > 0)
    {
        // The folder without the backslash before the file's name.
        const size_t trimmed = folderLength - 1;
        if (IsRootOfAVolume(plan.serverLog, trimmed))
        {
            snprintf(reason, reasonSize,
                     "SERVERLOG is in the root of a drive or share: the package grants the "
                     "service's account nothing on a whole volume; give the server log a "
                     "folder of its own");
            text[0] = L'\0';
            return false;
        }
        const bool sameAsServerDir = plan.access == SERVERDIR_MODIFY &&
                                     SameText(plan.serverLog, trimmed, plan.serverDir, dirLength);
        fits = (sameAsServerDir || AppendGrant(text, size, &at, GRANT_MODIFY_FOLDER, plan.sid,
                                               plan.serverLog, trimmed, noSuffix)) &&
               AppendGrant(text, size, &at, GRANT_MODIFY_FILE, plan.sid, plan.serverLog, logLength,
                           noSuffix) &&
               AppendGrant(text, size, &at, GRANT_MODIFY_FILE, plan.sid, plan.serverLog, logLength,
                           movedAside);
    }
    if (fits && (plan.kind == ACCOUNT_USER || plan.kind == ACCOUNT_MANAGED))
    {
        fits = AppendGrant(text, size, &at, GRANT_SERVICE_LOGON, plan.sid, L"", 0, noSuffix);
    }
    if (!fits)
    {
        snprintf(reason, reasonSize,
                 "The grants for the service's account are longer than the setup action "
                 "hands on: give SERVERDIR and SERVERLOG shorter paths");
        text[0] = L'\0';
    }
    return fits;
}

long FindGrantAce(const AceView *aces, size_t count, const GrantRule &rule)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (aces[i].type == ACCESS_ALLOWED_TYPE && aces[i].sameSid && aces[i].flags == rule.flags &&
            aces[i].mask == rule.mask)
        {
            return static_cast<long>(i);
        }
    }
    return -1;
}

size_t GrantAceIndex(const AceView *aces, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if ((aces[i].flags & INHERITED_ACE_FLAG) != 0)
        {
            return i;
        }
    }
    return count;
}

bool AcceptGrantTarget(const char *shown, bool folder, const FoundEntry &found, char *reason,
                       size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    const char *const what = folder ? "folder" : "file";
    switch (FindEntryFault(folder, found))
    {
    case ENTRY_LINK:
        snprintf(reason, size,
                 "%s is a link to another place (a junction or a symbolic link): the package "
                 "grants the service's account nothing through a link; put the %s itself there, "
                 "then install again",
                 shown, what);
        return false;
    case ENTRY_NOT_A_FOLDER:
    case ENTRY_NOT_A_FILE:
        snprintf(reason, size,
                 "%s is a %s, not the %s the service's account is to be given: remove it, then "
                 "install again",
                 shown, folder ? "file" : "folder", what);
        return false;
    case ENTRY_OTHER_NAMES:
        snprintf(reason, size,
                 "%s has %lu names (hard links): a grant on it would reach the file under its "
                 "other names too; give it a file of its own, then install again",
                 shown, found.links);
        return false;
    case ENTRY_SOUND:
    default:
        return true;
    }
}

bool PlanHolds(const wchar_t *plan, const wchar_t *line, size_t length)
{
    const wchar_t *at = plan;
    while (*at != L'\0')
    {
        size_t lineLength = 0;
        while (at[lineLength] != L'\0' && at[lineLength] != L'\n')
        {
            ++lineLength;
        }
        if (lineLength == length && memcmp(at, line, length * sizeof(wchar_t)) == 0)
        {
            return true;
        }
        at += lineLength;
        if (*at == L'\n')
        {
            ++at;
        }
    }
    return false;
}
