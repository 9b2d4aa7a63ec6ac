// What the package decides about the service's account: which account a
// value of SERVICEACCOUNT (or the installed service's own) names and what it
// refuses; the virtual account's SID from the digest of the service's name;
// which grants an account is given, and how each is written down, so that
// a removal takes back exactly those; and where a grant's entry stands in
// an access control list.  No system calls here: the setup actions ask
// Windows for the digest, the SIDs and the lists, and carry the grants out.
#ifndef TAVRIN_PACKAGING_MSI_ACCOUNT_RULES_H
#define TAVRIN_PACKAGING_MSI_ACCOUNT_RULES_H

#include "packaging/msi/setup_rules.h"

#include <stddef.h>

enum AccountKind
{
    ACCOUNT_LOCAL_SYSTEM,
    ACCOUNT_VIRTUAL,         // NT SERVICE\LMRAPISVC
    ACCOUNT_LOCAL_SERVICE,   // NT AUTHORITY\LocalService
    ACCOUNT_NETWORK_SERVICE, // NT AUTHORITY\NetworkService
    ACCOUNT_MANAGED,         // a (group) managed service account, DOMAIN\name$
    ACCOUNT_USER,            // DOMAIN\user or .\user, with a password
};

// The longest account name taken, DOMAIN\user.
const size_t ACCOUNT_CHARS = 256;

struct AccountChoice
{
    AccountKind kind;
    // The name as the service manager keeps it (the service's ObjectName).
    wchar_t startName[ACCOUNT_CHARS + 1];
};

// Which account given names: a word of the package (LocalSystem, Virtual,
// LocalService, NetworkService, in any case), an installed service's
// ObjectName ("LocalSystem", "NT AUTHORITY\LocalService", "NT
// SERVICE\LMRAPISVC" ...), DOMAIN\name$ or DOMAIN\user; nothing is
// LocalSystem.  Returns true with
// the choice; otherwise false, with the reason naming shown (the value as
// the log shows it; cut to size, always terminated).
bool ChooseAccount(const wchar_t *given, const char *shown, AccountChoice *choice, char *reason,
                   size_t size);

// The account page of the setup dialog offers the four built-in choices
// by the words SERVICEACCOUNT takes, and "Managed" and "User", each with a
// name typed into one field.  The page's choice for an account's kind:
const wchar_t *AccountPageChoice(AccountKind kind);

// The SERVICEACCOUNT the page's choice and name make, into account (size
// characters, always terminated): the choice's word, or the name for a
// managed service or user account.  False, with the reason (naming shown,
// the name as the log shows it; cut to reasonSize, always terminated),
// when no choice is made, the name is missing, too long, or of the other
// of the two kinds (a managed service account's name ends with '$', a
// user's does not).
bool AccountFromPage(const wchar_t *choice, const wchar_t *name, const char *shown,
                     wchar_t *account, size_t size, char *reason, size_t reasonSize);

// Whether the page's choice takes a password (a user account).
bool PageChoiceTakesPassword(const wchar_t *choice);

// Whether two choices name the same account (start names compared without
// regard to the case of their ASCII letters, as Windows compares names).
bool SameAccount(const AccountChoice &first, const AccountChoice &second);

// Whether a password goes with the account: one for a user account, none
// for any other.  kept: the account is the installed service's, not given,
// so that the refusal says why a user account's password is needed again.
bool AcceptPassword(AccountKind kind, const char *shown, bool passwordGiven, bool kept,
                    char *reason, size_t size);

// Whether Windows of this VersionNT (major * 100 + minor) has the account:
// a virtual or a managed service account needs Windows 7 or Windows Server
// 2008 R2 (601).
bool AcceptAccountOnVersion(AccountKind kind, const char *shown, unsigned long versionNT,
                            char *reason, size_t size);

// What LookupAccountName is to be given for a user or managed service
// account's start name: the name itself, or, for ".\user", the computer's
// name in place of the dot, which the lookup does not take.  False when it
// and its terminator do not fit in size.
bool AccountLookupName(const wchar_t *startName, const wchar_t *computer, wchar_t *name,
                       size_t size);

// Whether what the lookup found (its SID_NAME_USE) is an account a service
// can run as: a user, or a computer-like managed service account; a group,
// a domain, an alias or a deleted account is refused.
bool AcceptAccountUse(int use, const char *shown, char *reason, size_t size);

// The service's SID (and so its virtual account's): S-1-5-80 and five
// sub-authorities made of the SHA-1 digest of the service's name upper-cased,
// in UTF-16LE.
const unsigned long SERVICE_SID_AUTHORITY = 5;
const unsigned long SERVICE_SID_BASE_RID = 80;
const size_t SERVICE_SID_DIGEST_BYTES = 20;
const size_t SERVICE_SID_RIDS = 5;

// The bytes to digest for the service name (ASCII, as service names are):
// returns their count, 0 when they do not fit in size.
size_t ServiceSidInput(const char *service, unsigned char *bytes, size_t size);

// The five sub-authorities after S-1-5-80: the digest as little-endian
// 32-bit numbers.
void ServiceSidRids(const unsigned char *digest, unsigned long *rids);

// What SERVERDIRACCESS asks for on the server's folder.
enum ServerDirAccess
{
    SERVERDIR_MODIFY,
    SERVERDIR_READ,
    SERVERDIR_NONE,
};

// "modify", "read" or "none", in any case.  Returns true with the choice;
// otherwise false, with the reason.
bool ChooseServerDirAccess(const wchar_t *given, ServerDirAccess *access, char *reason,
                           size_t size);

// The word for the choice, as the package keeps it.
const wchar_t *ServerDirAccessWord(ServerDirAccess access);

// What one grant gives: an entry of a file's or folder's DACL, or the
// right to log on as a service.
enum GrantKind
{
    GRANT_MODIFY_FOLDER, // modify, inherited by the files and folders below
    GRANT_READ_FOLDER,   // read and execute, inherited likewise
    GRANT_MODIFY_FILE,
    GRANT_READ_FILE,
    GRANT_SERVICE_LOGON, // SeServiceLogonRight
};

struct GrantRule
{
    GrantKind kind;
    const wchar_t *word; // how the record names it
    bool onFile;         // an entry on a file or folder, not a right
    bool folder;         // on a folder
    unsigned long mask;  // the entry's access mask
    unsigned char flags; // the entry's inheritance flags
};

// The rule of a kind.
const GrantRule &GrantRuleOf(GrantKind kind);

// Access masks and inheritance flags as the system defines them.
const unsigned long MODIFY_MASK = 0x001301BF;       // read, write, execute, delete
const unsigned long READ_EXECUTE_MASK = 0x001200A9; // read and execute
const unsigned long READ_MASK = 0x00120089;         // read
const unsigned char INHERIT_TO_ALL = 0x03;          // objects and containers below
const unsigned char INHERITED_ACE_FLAG = 0x10;
const unsigned char ACCESS_ALLOWED_TYPE = 0;

// One grant as it is carried out and recorded: "<word> <SID>" for the
// right, "<word> <SID> <path>" for an entry.  The SID is in its S-1-... text
// form.
const size_t SID_TEXT_CHARS = 184; // S-1-, 15 sub-authorities of 10 digits and a 15-digit authority
struct Grant
{
    const GrantRule *rule;
    wchar_t sid[SID_TEXT_CHARS + 1];
    const wchar_t *path; // into the parsed line, to its end; empty for the right
};

// Whether text is a SID in its S-1-... form.
bool IsSidText(const wchar_t *text, size_t length);

// Reads one record line (terminated, no line break).  False when it is not
// one this package writes: such a line is never acted on.
bool ParseGrant(const wchar_t *line, Grant *grant);

// What the package grants an account that is not LocalSystem: on the
// server's folder what SERVERDIRACCESS asks for, and read on config.ini and
// pw.fil unless it asks for nothing; modify on the server log's folder and
// on the log and the file it is moved aside to; and the right to log on as
// a service to a user or managed service account.  LocalSystem gets nothing.
struct GrantPlan
{
    AccountKind kind;
    const wchar_t *sid;
    const wchar_t *serverDir;
    ServerDirAccess access;
    const wchar_t *serverLog; // empty: no log
};

// The grants, one record a line, each line ended by '\n', into text.
// False, text empty, with the reason (cut to reasonSize, always terminated)
// when they do not fit in size, or when a folder to be given an inherited
// grant is the root of a drive or a share, where it would reach everything
// on it.
bool PlanGrants(const GrantPlan &plan, wchar_t *text, size_t size, char *reason, size_t reasonSize);

// What an entry of an access control list is, as far as a grant cares.
struct AceView
{
    unsigned char type;
    unsigned char flags;
    unsigned long mask;
    bool sameSid; // it names the grant's account
};

// The entry a grant made: an explicit allow entry for the account with
// exactly the grant's mask and inheritance.  Its index, or -1 when there is
// none (an entry for the account with any other access or inheritance, or
// one inherited from above, is another's and left alone).
long FindGrantAce(const AceView *aces, size_t count, const GrantRule &rule);

// Where a grant's explicit allow entry goes so that the list keeps its
// canonical order: after the explicit entries, before the first inherited.
size_t GrantAceIndex(const AceView *aces, size_t count);

// Whether what stands where a grant goes may be given it: the file a file
// and the folder a folder (a missing one is not asked about), neither a
// link to another place, a file with no other name.  Anything else would
// grant the account access to another object: refused, with the reason
// (naming shown, cut to size, always terminated).
bool AcceptGrantTarget(const char *shown, bool folder, const FoundEntry &found, char *reason,
                       size_t size);

// Whether the plan (PlanGrants' lines) holds the record line (length
// characters), as written.
bool PlanHolds(const wchar_t *plan, const wchar_t *line, size_t length);

#endif
