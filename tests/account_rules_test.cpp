// The rules of the service's account: which account a value names and what
// is refused, the virtual account's SID (checked against a SHA-1 computed by
// Python's hashlib, not by the setup actions' own call), the grants each
// account is given and how they are recorded, and which entry of an access
// control list a grant made and may take back.
#include "packaging/msi/account_rules.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{
std::string Narrow(const wchar_t *text)
{
    std::string narrow;
    for (; *text != L'\0'; ++text)
    {
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return narrow;
}

std::string Hex(const unsigned char *bytes, size_t count)
{
    std::string hex;
    char two[3];
    for (size_t i = 0; i < count; ++i)
    {
        snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    return hex;
}

// What a Python one-liner prints for the hexadecimal argument.
std::string Python(const char *program, const std::string &argument)
{
    const std::string command = std::string("python3 -c '") + program + "' " + argument;
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe) << command;
    if (pipe == nullptr)
    {
        return "";
    }
    char line[256] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    EXPECT_EQ(0, pclose(pipe)) << command;
    EXPECT_TRUE(read) << command;
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    {
        text.pop_back();
    }
    return text;
}

// The SID the rules make of a service's name, the digest of their input
// taken by hashlib.
std::string ServiceSidThroughTheRules(const char *service)
{
    unsigned char input[256];
    const size_t count = ServiceSidInput(service, input, sizeof input);
    EXPECT_NE(0u, count) << service;
    const std::string digestHex =
        Python("import hashlib,sys; print(hashlib.sha1(bytes.fromhex(sys.argv[1])).hexdigest())",
               Hex(input, count));
    EXPECT_EQ(2 * SERVICE_SID_DIGEST_BYTES, digestHex.size());
    unsigned char digest[SERVICE_SID_DIGEST_BYTES] = {};
    for (size_t i = 0; i < SERVICE_SID_DIGEST_BYTES && 2 * i + 1 < digestHex.size(); ++i)
    {
        digest[i] = static_cast<unsigned char>(std::stoul(digestHex.substr(2 * i, 2), nullptr, 16));
    }
    unsigned long rids[SERVICE_SID_RIDS];
    ServiceSidRids(digest, rids);
    std::string sid = "S-1-5-80";
    for (unsigned long rid : rids)
    {
        sid += "-" + std::to_string(rid);
    }
    return sid;
}

TEST(ServiceSid, IsTheKnownOneForTrustedInstallerWhateverTheNamesCase)
{
    EXPECT_EQ("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
              ServiceSidThroughTheRules("TrustedInstaller"));
    EXPECT_EQ("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
              ServiceSidThroughTheRules("trustedinstaller"));
}

TEST(ServiceSid, ForThisServiceIsWhatHashlibMakesOfItsName)
{
    const std::string independent = Python(
        "import hashlib,struct,sys; d = hashlib.sha1(sys.argv[1].upper().encode(\"utf-16-le\"))"
        ".digest(); print(\"S-1-5-80-\" + \"-\".join(str(n) for n in struct.unpack(\"<5I\", d)))",
        "LMRAPISVC");
    EXPECT_EQ(independent, ServiceSidThroughTheRules("LMRAPISVC"));
}

TEST(ServiceSid, InputIsRefusedWhenItIsNotAsciiOrDoesNotFit)
{
    unsigned char input[8];
    EXPECT_EQ(8u, ServiceSidInput("LmRa", input, sizeof input));
    EXPECT_EQ(0, memcmp("L\0M\0R\0A\0", input, 8));
    EXPECT_EQ(0u, ServiceSidInput("LMRAP", input, sizeof input));
    EXPECT_EQ(0u, ServiceSidInput("\xc4sc", input, sizeof input));
    EXPECT_EQ(0u, ServiceSidInput("", input, sizeof input));
}

struct AccountCase
{
    const wchar_t *given;
    AccountKind kind;
    const wchar_t *startName;
    const char *reason; // empty when accepted
};

TEST(ChooseAccount, TakesTheWordsAndTheNamesTheServiceManagerKeepsAndRefusesTheRest)
{
    const std::wstring longest = L"CORP\\" + std::wstring(ACCOUNT_CHARS - 5, L'u');
    const std::wstring tooLong = longest + L"u";
    const AccountCase cases[] = {
        {L"", ACCOUNT_LOCAL_SYSTEM, L"LocalSystem", ""},
        {L"LocalSystem", ACCOUNT_LOCAL_SYSTEM, L"LocalSystem", ""},
        {L"localsystem", ACCOUNT_LOCAL_SYSTEM, L"LocalSystem", ""},
        {L".\\LocalSystem", ACCOUNT_LOCAL_SYSTEM, L"LocalSystem", ""},
        {L"Virtual", ACCOUNT_VIRTUAL, L"NT SERVICE\\LMRAPISVC", ""},
        {L"VIRTUAL", ACCOUNT_VIRTUAL, L"NT SERVICE\\LMRAPISVC", ""},
        {L"nt service\\lmrapisvc", ACCOUNT_VIRTUAL, L"NT SERVICE\\LMRAPISVC", ""},
        {L"LocalService", ACCOUNT_LOCAL_SERVICE, L"NT AUTHORITY\\LocalService", ""},
        {L"NT AUTHORITY\\LocalService", ACCOUNT_LOCAL_SERVICE, L"NT AUTHORITY\\LocalService", ""},
        {L"networkservice", ACCOUNT_NETWORK_SERVICE, L"NT AUTHORITY\\NetworkService", ""},
        {L"NT AUTHORITY\\NetworkService", ACCOUNT_NETWORK_SERVICE, L"NT AUTHORITY\\NetworkService",
         ""},
        {L"CORP\\tavrin$", ACCOUNT_MANAGED, L"CORP\\tavrin$", ""},
        {L"corp.example.com\\svc-tavrin$", ACCOUNT_MANAGED, L"corp.example.com\\svc-tavrin$", ""},
        {L"CORP\\Tavrin Server", ACCOUNT_USER, L"CORP\\Tavrin Server", ""},
        {L".\\tavrin", ACCOUNT_USER, L".\\tavrin", ""},
        {L"CORP\\j\u00fcrgen", ACCOUNT_USER, L"CORP\\j\u00fcrgen", ""},
        {longest.c_str(), ACCOUNT_USER, longest.c_str(), ""},
        {tooLong.c_str(), ACCOUNT_LOCAL_SYSTEM, L"",
         "SERVICEACCOUNT has 257 characters, more than 256: an account name is shorter"},
        {L"NT SERVICE\\Other", ACCOUNT_LOCAL_SYSTEM, L"",
         "SERVICEACCOUNT <shown> is another service's virtual account: give Virtual for this "
         "service's own, NT SERVICE\\LMRAPISVC"},
        {L"NT AUTHORITY\\SYSTEM", ACCOUNT_LOCAL_SYSTEM, L"",
         "SERVICEACCOUNT <shown> is no account a service runs as: of the built-in accounts, give "
         "LocalSystem, LocalService or NetworkService"},
        {L"tavrin", ACCOUNT_LOCAL_SYSTEM, L"",
         "SERVICEACCOUNT <shown> is not an account this package knows: give LocalSystem, Virtual "
         "(NT SERVICE\\LMRAPISVC), LocalService, NetworkService, a managed service account as "
         "DOMAIN\\name$, or a user account as DOMAIN\\user or .\\user with SERVICEPASSWORD"},
        {L"tavrin@corp.example.com", ACCOUNT_LOCAL_SYSTEM, L"", "not an account this package"},
        {L"CORP\\a\\b", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"\\tavrin", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"CORP\\", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"CORP\\$", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"CORP\\a\"b", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"CO:RP\\tavrin", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"CORP\\tav\trin", ACCOUNT_LOCAL_SYSTEM, L"", "is not an account name"},
        {L"..\\tavrin", ACCOUNT_USER, L"..\\tavrin", ""},
    };
    for (const AccountCase &c : cases)
    {
        AccountChoice choice;
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        const bool accepted = ChooseAccount(c.given, "<shown>", &choice, reason, sizeof reason);
        const std::string given = Narrow(c.given);
        const bool expected = c.reason[0] == '\0';
        EXPECT_EQ(expected, accepted) << given << ": " << reason;
        if (expected)
        {
            EXPECT_EQ(c.kind, choice.kind) << given;
            EXPECT_EQ(std::wstring(c.startName), std::wstring(choice.startName)) << given;
            EXPECT_STREQ("", reason) << given;
        }
        else
        {
            EXPECT_NE(nullptr, strstr(reason, c.reason)) << given << ": " << reason;
        }
    }
}

TEST(SameAccount, ComparesTheKindAndTheNameWithoutItsCase)
{
    const struct
    {
        const wchar_t *first;
        const wchar_t *second;
        bool same;
    } cases[] = {
        {L"Virtual", L"NT SERVICE\\LMRAPISVC", true}, {L"", L"LocalSystem", true},
        {L"CORP\\Tavrin", L"corp\\TAVRIN", true},     {L"CORP\\Tavrin", L"CORP\\Tavrin$", false},
        {L".\\tavrin", L"HOST\\tavrin", false}, // the names differ: told, not guessed
        {L"LocalService", L"NetworkService", false},
    };
    for (const auto &c : cases)
    {
        AccountChoice first;
        AccountChoice second;
        char reason[REASON_SIZE];
        ASSERT_TRUE(ChooseAccount(c.first, "first", &first, reason, sizeof reason));
        ASSERT_TRUE(ChooseAccount(c.second, "second", &second, reason, sizeof reason));
        EXPECT_EQ(c.same, SameAccount(first, second)) << Narrow(c.first) << " " << Narrow(c.second);
    }
}

TEST(ChooseAccount, CutsAReasonToItsBuffer)
{
    AccountChoice choice;
    char reason[16];
    EXPECT_FALSE(ChooseAccount(L"tavrin", "<shown>", &choice, reason, sizeof reason));
    EXPECT_STREQ("SERVICEACCOUNT ", reason);
}

// The account page's choice and name make the SERVICEACCOUNT the silent
// install takes; the page shows every account the way back, so that an
// installed account prefills a choice that makes it again.
TEST(AccountFromPage, MakesTheAccountOfTheChoiceAndNameAndRefusesTheOtherKindsName)
{
    const struct
    {
        const wchar_t *choice;
        const wchar_t *name;
        const wchar_t *account;
        const char *reason; // empty when accepted
    } cases[] = {
        {L"Virtual", L"CORP\\ignored", L"Virtual", ""},
        {L"LocalSystem", L"", L"LocalSystem", ""},
        {L"localservice", L"", L"LocalService", ""},
        {L"NetworkService", L"", L"NetworkService", ""},
        {L"Managed", L"CORP\\tavrin$", L"CORP\\tavrin$", ""},
        {L"User", L".\\tavrin", L".\\tavrin", ""},
        {L"User", L"CORP\\Tavrin Server", L"CORP\\Tavrin Server", ""},
        {L"", L"", L"", "Choose the account the service runs as"},
        {L"Domain", L"CORP\\tavrin", L"", "Choose the account the service runs as"},
        {L"User", L"", L"",
         "Give the account's name: DOMAIN\\user, or .\\user for an account of this computer"},
        {L"Managed", L"", L"",
         "Give the account's name: DOMAIN\\name$ for a managed service account"},
        {L"Managed", L"CORP\\tavrin", L"",
         "<shown> is not a managed service account's name, which ends with $: give DOMAIN\\name$, "
         "or choose a user account"},
        {L"User", L"CORP\\tavrin$", L"",
         "<shown> ends with $, as a managed service account's name does: choose a managed service "
         "account, which takes no password"},
        {L"User", L"CORP\\abcdefghijklmnop", L"",
         "The account's name has 21 characters, more than 19: an account name is shorter"},
    };
    for (const auto &c : cases)
    {
        wchar_t account[20];
        char reason[REASON_SIZE];
        memset(reason, 'x', sizeof reason);
        const bool accepted =
            AccountFromPage(c.choice, c.name, "<shown>", account,
                            sizeof account / sizeof account[0], reason, sizeof reason);
        const std::string what = Narrow(c.choice) + " " + Narrow(c.name);
        EXPECT_EQ(c.reason[0] == '\0', accepted) << what;
        EXPECT_STREQ(c.reason, reason) << what;
        EXPECT_EQ(std::wstring(c.account), std::wstring(account)) << what;
    }
    EXPECT_TRUE(PageChoiceTakesPassword(L"User"));
    for (const wchar_t *choice :
         {L"Virtual", L"LocalSystem", L"LocalService", L"NetworkService", L"Managed", L""})
    {
        EXPECT_FALSE(PageChoiceTakesPassword(choice)) << Narrow(choice);
    }

    for (const wchar_t *installed :
         {L"LocalSystem", L"NT SERVICE\\LMRAPISVC", L"NT AUTHORITY\\LocalService",
          L"NT AUTHORITY\\NetworkService", L"CORP\\tavrin$", L".\\tavrin"})
    {
        AccountChoice before;
        AccountChoice after;
        char reason[REASON_SIZE];
        wchar_t account[ACCOUNT_CHARS + 1];
        ASSERT_TRUE(ChooseAccount(installed, "installed", &before, reason, sizeof reason));
        const bool named = before.kind == ACCOUNT_MANAGED || before.kind == ACCOUNT_USER;
        ASSERT_TRUE(AccountFromPage(AccountPageChoice(before.kind), named ? before.startName : L"",
                                    "installed", account, ACCOUNT_CHARS + 1, reason, sizeof reason))
            << Narrow(installed) << ": " << reason;
        ASSERT_TRUE(ChooseAccount(account, "page", &after, reason, sizeof reason));
        EXPECT_TRUE(SameAccount(before, after)) << Narrow(installed);
        EXPECT_EQ(before.kind == ACCOUNT_USER,
                  PageChoiceTakesPassword(AccountPageChoice(before.kind)))
            << Narrow(installed);
    }
}

TEST(AcceptPassword, GoesWithAUserAccountAndWithNoOther)
{
    const struct
    {
        AccountKind kind;
        bool given;
        bool kept;
        const char *reason;
    } cases[] = {
        {ACCOUNT_USER, true, false, ""},
        {ACCOUNT_USER, true, true, ""},
        {ACCOUNT_USER, false, false,
         "SERVICEACCOUNT CORP\\u is a user account: give its password in SERVICEPASSWORD"},
        {ACCOUNT_USER, false, true,
         "The installed service runs as CORP\\u, a user account whose password cannot be read "
         "back: give it again in SERVICEPASSWORD, or choose another account with SERVICEACCOUNT"},
        {ACCOUNT_MANAGED, false, false, ""},
        {ACCOUNT_MANAGED, true, false,
         "SERVICEPASSWORD is given, but the service's account CORP\\u takes no password: leave "
         "SERVICEPASSWORD out"},
        {ACCOUNT_VIRTUAL, true, false, "takes no password"},
        {ACCOUNT_LOCAL_SERVICE, true, true, "takes no password"},
        {ACCOUNT_NETWORK_SERVICE, true, false, "takes no password"},
        {ACCOUNT_LOCAL_SYSTEM, true, false, "takes no password"},
        {ACCOUNT_LOCAL_SYSTEM, false, true, ""},
    };
    for (const auto &c : cases)
    {
        char reason[REASON_SIZE];
        const bool accepted =
            AcceptPassword(c.kind, "CORP\\u", c.given, c.kept, reason, sizeof reason);
        EXPECT_EQ(c.reason[0] == '\0', accepted) << c.kind << " " << c.given << " " << c.kept;
        EXPECT_NE(nullptr, strstr(reason, c.reason)) << reason;
        if (c.reason[0] != '\0')
        {
            EXPECT_EQ(nullptr, strstr(reason, "secret")) << "no password is ever shown";
        }
    }
}

TEST(AcceptAccountOnVersion, VirtualAndManagedAccountsNeedWindows7)
{
    const struct
    {
        AccountKind kind;
        unsigned long versionNT;
        bool accepted;
    } cases[] = {
        {ACCOUNT_VIRTUAL, 601, true},       {ACCOUNT_VIRTUAL, 600, false},
        {ACCOUNT_VIRTUAL, 1000, true},      {ACCOUNT_MANAGED, 601, true},
        {ACCOUNT_MANAGED, 502, false},      {ACCOUNT_USER, 500, true},
        {ACCOUNT_LOCAL_SERVICE, 501, true}, {ACCOUNT_NETWORK_SERVICE, 501, true},
        {ACCOUNT_LOCAL_SYSTEM, 400, true},
    };
    for (const auto &c : cases)
    {
        char reason[REASON_SIZE];
        EXPECT_EQ(c.accepted,
                  AcceptAccountOnVersion(c.kind, "Virtual", c.versionNT, reason, sizeof reason))
            << c.kind << " on " << c.versionNT;
    }
    char reason[REASON_SIZE];
    AcceptAccountOnVersion(ACCOUNT_VIRTUAL, "Virtual", 600, reason, sizeof reason);
    EXPECT_STREQ("SERVICEACCOUNT Virtual needs Windows 7 or Windows Server 2008 R2 or later, which "
                 "have virtual accounts: on this Windows, give LocalService, NetworkService or a "
                 "user account",
                 reason);
}

TEST(AccountLookupName, NamesTheComputerForALocalAccount)
{
    const struct
    {
        const wchar_t *startName;
        size_t size;
        const wchar_t *name; // null: does not fit
    } cases[] = {
        {L".\\tavrin", 64, L"HOST\\tavrin"}, {L"CORP\\tavrin$", 64, L"CORP\\tavrin$"},
        {L"..\\tavrin", 64, L"..\\tavrin"},  {L".\\tavrin", 12, L"HOST\\tavrin"},
        {L".\\tavrin", 11, nullptr},
    };
    for (const auto &c : cases)
    {
        wchar_t name[64];
        const bool fits = AccountLookupName(c.startName, L"HOST", name, c.size);
        EXPECT_EQ(c.name != nullptr, fits) << Narrow(c.startName) << " in " << c.size;
        if (c.name != nullptr)
        {
            EXPECT_EQ(std::wstring(c.name), std::wstring(name));
        }
    }
}

TEST(AcceptAccountUse, TakesUsersAndComputerLikeAccountsOnly)
{
    char reason[REASON_SIZE];
    for (int use = 1; use <= 11; ++use)
    {
        EXPECT_EQ(use == 1 || use == 9, AcceptAccountUse(use, "CORP\\x", reason, sizeof reason))
            << use;
    }
    AcceptAccountUse(2, "CORP\\Tavrin readers", reason, sizeof reason);
    EXPECT_STREQ("SERVICEACCOUNT CORP\\Tavrin readers is a group, a domain or a deleted account, "
                 "not an account a service can run as: give a user or managed service account",
                 reason);
}

TEST(ChooseServerDirAccess, TakesTheThreeWordsInAnyCase)
{
    const struct
    {
        const wchar_t *given;
        bool accepted;
        ServerDirAccess access;
        const wchar_t *word;
    } cases[] = {
        {L"modify", true, SERVERDIR_MODIFY, L"modify"}, {L"READ", true, SERVERDIR_READ, L"read"},
        {L"None", true, SERVERDIR_NONE, L"none"},       {L"", false, SERVERDIR_MODIFY, L""},
        {L"write", false, SERVERDIR_MODIFY, L""},       {L"read ", false, SERVERDIR_MODIFY, L""},
    };
    for (const auto &c : cases)
    {
        ServerDirAccess access = SERVERDIR_MODIFY;
        char reason[REASON_SIZE];
        EXPECT_EQ(c.accepted, ChooseServerDirAccess(c.given, &access, reason, sizeof reason))
            << Narrow(c.given);
        if (c.accepted)
        {
            EXPECT_EQ(c.access, access);
            EXPECT_EQ(std::wstring(c.word), std::wstring(ServerDirAccessWord(access)));
        }
        else
        {
            EXPECT_STREQ("SERVERDIRACCESS may be modify (the default: the service's account may "
                         "change the server's folder), read (read and execute only) or none (the "
                         "folder is left as it is)",
                         reason);
        }
    }
}

const wchar_t VIRTUAL_SID[] = L"S-1-5-80-1-2-3-4-5";
const wchar_t USER_SID[] = L"S-1-5-21-1004336348-1177238915-682003330-1106";

std::wstring Plan(AccountKind kind, const wchar_t *sid, const wchar_t *serverDir,
                  ServerDirAccess access, const wchar_t *serverLog, std::string *reason = nullptr)
{
    wchar_t text[4096];
    char told[REASON_SIZE];
    const GrantPlan plan = {kind, sid, serverDir, access, serverLog};
    const bool planned = PlanGrants(plan, text, sizeof text / sizeof text[0], told, sizeof told);
    if (reason != nullptr)
    {
        *reason = told;
    }
    EXPECT_EQ(planned, told[0] == '\0');
    return planned ? std::wstring(text) : std::wstring(L"(refused)");
}

TEST(PlanGrants, GivesEachAccountWhatItNeedsAndLocalSystemNothing)
{
    const std::wstring serverDir = L"modify-folder S-1-5-80-1-2-3-4-5 C:\\Tavrin\n"
                                   L"read-file S-1-5-80-1-2-3-4-5 C:\\Tavrin\\config.ini\n"
                                   L"read-file S-1-5-80-1-2-3-4-5 C:\\Tavrin\\pw.fil\n";
    const std::wstring log =
        L"modify-folder S-1-5-80-1-2-3-4-5 C:\\ProgramData\\TavrinSvc\n"
        L"modify-file S-1-5-80-1-2-3-4-5 C:\\ProgramData\\TavrinSvc\\server.log\n"
        L"modify-file S-1-5-80-1-2-3-4-5 C:\\ProgramData\\TavrinSvc\\server.log.1\n";
    const wchar_t *defaultLog = L"C:\\ProgramData\\TavrinSvc\\server.log";

    EXPECT_EQ(L"", Plan(ACCOUNT_LOCAL_SYSTEM, L"", L"C:\\Tavrin", SERVERDIR_MODIFY, defaultLog));
    EXPECT_EQ(serverDir + log,
              Plan(ACCOUNT_VIRTUAL, VIRTUAL_SID, L"C:\\Tavrin", SERVERDIR_MODIFY, defaultLog));
    EXPECT_EQ(serverDir + log, Plan(ACCOUNT_LOCAL_SERVICE, VIRTUAL_SID, L"C:\\Tavrin\\",
                                    SERVERDIR_MODIFY, defaultLog))
        << "a trailing backslash is not kept";
    EXPECT_EQ(
        L"read-folder S-1-5-80-1-2-3-4-5 C:\\Tavrin\n"
        L"read-file S-1-5-80-1-2-3-4-5 C:\\Tavrin\\config.ini\n"
        L"read-file S-1-5-80-1-2-3-4-5 C:\\Tavrin\\pw.fil\n" +
            log,
        Plan(ACCOUNT_NETWORK_SERVICE, VIRTUAL_SID, L"C:\\Tavrin", SERVERDIR_READ, defaultLog));
    EXPECT_EQ(log, Plan(ACCOUNT_VIRTUAL, VIRTUAL_SID, L"C:\\", SERVERDIR_NONE, defaultLog))
        << "none: nothing in the server's folder, wherever it is";
    EXPECT_EQ(serverDir, Plan(ACCOUNT_VIRTUAL, VIRTUAL_SID, L"C:\\Tavrin", SERVERDIR_MODIFY, L""))
        << "no log, no log grants";
    EXPECT_EQ(L"modify-folder S-1-5-21-1004336348-1177238915-682003330-1106 D:\\logs\n"
              L"modify-file S-1-5-21-1004336348-1177238915-682003330-1106 D:\\logs\\tavrin.log\n"
              L"modify-file S-1-5-21-1004336348-1177238915-682003330-1106 D:\\logs\\tavrin.log.1\n"
              L"service-logon S-1-5-21-1004336348-1177238915-682003330-1106\n",
              Plan(ACCOUNT_USER, USER_SID, L"C:\\Tavrin", SERVERDIR_NONE, L"D:\\logs\\tavrin.log"));
    EXPECT_EQ(L"service-logon S-1-5-21-1004336348-1177238915-682003330-1106\n",
              Plan(ACCOUNT_MANAGED, USER_SID, L"C:\\Tavrin", SERVERDIR_NONE, L""));
}

TEST(PlanGrants, AskNoSecondModifyOfTheServersFolderForALogInIt)
{
    EXPECT_EQ(L"modify-folder S-1-5-80-1-2-3-4-5 C:\\Tavrin\n"
              L"read-file S-1-5-80-1-2-3-4-5 C:\\Tavrin\\config.ini\n"
              L"read-file S-1-5-80-1-2-3-4-5 C:\\Tavrin\\pw.fil\n"
              L"modify-file S-1-5-80-1-2-3-4-5 C:\\tavrin\\server.log\n"
              L"modify-file S-1-5-80-1-2-3-4-5 C:\\tavrin\\server.log.1\n",
              Plan(ACCOUNT_VIRTUAL, VIRTUAL_SID, L"C:\\Tavrin", SERVERDIR_MODIFY,
                   L"C:\\tavrin\\server.log"));
    // Read on the folder does not let the service write its log there.
    EXPECT_NE(std::wstring::npos, Plan(ACCOUNT_VIRTUAL, VIRTUAL_SID, L"C:\\Tavrin", SERVERDIR_READ,
                                       L"C:\\Tavrin\\server.log")
                                      .find(L"modify-folder S-1-5-80-1-2-3-4-5 C:\\Tavrin\n"));
}

TEST(PlanGrants, GrantNothingInheritedOnAWholeVolume)
{
    const struct
    {
        const wchar_t *serverDir;
        ServerDirAccess access;
        const wchar_t *serverLog;
        const char *reason; // empty when planned
    } cases[] = {
        {L"C:\\", SERVERDIR_MODIFY, L"", "SERVERDIR is the root of a drive or share"},
        {L"C:", SERVERDIR_READ, L"", "SERVERDIR is the root of a drive or share"},
        {L"\\\\files\\tavrin", SERVERDIR_MODIFY, L"", "SERVERDIR is the root of a drive or share"},
        {L"\\\\files\\tavrin\\", SERVERDIR_MODIFY, L"",
         "SERVERDIR is the root of a drive or share"},
        {L"\\\\files\\tavrin\\server", SERVERDIR_MODIFY, L"", ""},
        {L"C:\\Tavrin", SERVERDIR_MODIFY, L"D:\\server.log", "SERVERLOG is in the root of a drive"},
        {L"C:\\Tavrin", SERVERDIR_MODIFY, L"\\\\files\\logs\\server.log",
         "SERVERLOG is in the root of a drive"},
        {L"C:\\", SERVERDIR_NONE, L"C:\\logs\\server.log", ""},
        {L"C:\\Tavrin", SERVERDIR_MODIFY, L"server.log", ""}, // no folder of its own: no grant
    };
    for (const auto &c : cases)
    {
        std::string reason;
        const std::wstring plan =
            Plan(ACCOUNT_VIRTUAL, VIRTUAL_SID, c.serverDir, c.access, c.serverLog, &reason);
        EXPECT_EQ(c.reason[0] == '\0', plan != L"(refused)")
            << Narrow(c.serverDir) << " " << Narrow(c.serverLog);
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << reason;
    }
}

TEST(PlanGrants, SaysWhenTheGrantsDoNotFit)
{
    wchar_t text[64];
    char reason[REASON_SIZE];
    const GrantPlan plan = {ACCOUNT_VIRTUAL, VIRTUAL_SID, L"C:\\Tavrin", SERVERDIR_MODIFY, L""};
    EXPECT_FALSE(PlanGrants(plan, text, sizeof text / sizeof text[0], reason, sizeof reason));
    EXPECT_EQ(L"", std::wstring(text));
    EXPECT_STREQ("The grants for the service's account are longer than the setup action hands on: "
                 "give SERVERDIR and SERVERLOG shorter paths",
                 reason);
}

TEST(Grants, EachPlannedLineReadsBackAsItsRule)
{
    const std::wstring plan = Plan(ACCOUNT_USER, USER_SID, L"C:\\Program Files\\Tavrin",
                                   SERVERDIR_READ, L"C:\\ProgramData\\TavrinSvc\\server.log");
    const struct
    {
        GrantKind kind;
        unsigned long mask;
        unsigned char flags;
        const wchar_t *path;
    } expected[] = {
        {GRANT_READ_FOLDER, 0x1200A9, 0x03, L"C:\\Program Files\\Tavrin"},
        {GRANT_READ_FILE, 0x120089, 0, L"C:\\Program Files\\Tavrin\\config.ini"},
        {GRANT_READ_FILE, 0x120089, 0, L"C:\\Program Files\\Tavrin\\pw.fil"},
        {GRANT_MODIFY_FOLDER, 0x1301BF, 0x03, L"C:\\ProgramData\\TavrinSvc"},
        {GRANT_MODIFY_FILE, 0x1301BF, 0, L"C:\\ProgramData\\TavrinSvc\\server.log"},
        {GRANT_MODIFY_FILE, 0x1301BF, 0, L"C:\\ProgramData\\TavrinSvc\\server.log.1"},
        {GRANT_SERVICE_LOGON, 0, 0, L""},
    };
    size_t at = 0;
    for (const auto &e : expected)
    {
        const size_t end = plan.find(L'\n', at);
        ASSERT_NE(std::wstring::npos, end);
        const std::wstring line = plan.substr(at, end - at);
        at = end + 1;
        Grant grant;
        ASSERT_TRUE(ParseGrant(line.c_str(), &grant)) << Narrow(line.c_str());
        EXPECT_EQ(e.kind, grant.rule->kind);
        EXPECT_EQ(e.mask, grant.rule->mask);
        EXPECT_EQ(e.flags, grant.rule->flags);
        EXPECT_EQ(e.kind != GRANT_SERVICE_LOGON, grant.rule->onFile);
        EXPECT_EQ(e.kind == GRANT_READ_FOLDER || e.kind == GRANT_MODIFY_FOLDER, grant.rule->folder);
        EXPECT_EQ(std::wstring(USER_SID), std::wstring(grant.sid));
        EXPECT_EQ(std::wstring(e.path), std::wstring(grant.path));
        EXPECT_TRUE(PlanHolds(plan.c_str(), line.c_str(), line.size()));
    }
    EXPECT_EQ(plan.size(), at);
}

TEST(Grants, ARecordThisPackageDidNotWriteIsNeverActedOn)
{
    const wchar_t *lines[] = {
        L"",
        L"modify-folder",
        L"modify-folder S-1-5-80-1-2-3-4-5",
        L"modify-folder S-1-5-80-1-2-3-4-5 ",
        L"Modify-folder S-1-5-80-1-2-3-4-5 C:\\Tavrin",
        L"full-folder S-1-5-80-1-2-3-4-5 C:\\Tavrin",
        L"modify-folder NT SERVICE\\LMRAPISVC C:\\Tavrin",
        L"modify-folder S-1-5 C:\\Tavrin",
        L"modify-folder S-1-5-80-4294967296 C:\\Tavrin",
        L"modify-folder S-1-281474976710656-1 C:\\Tavrin",
        L"modify-folder S-1-5--1 C:\\Tavrin",
        L"modify-folder S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16 C:\\Tavrin",
        L"service-logon S-1-5-80-1-2-3-4-5 C:\\Tavrin",
        L"service-logon  S-1-5-80-1-2-3-4-5",
    };
    for (const wchar_t *line : lines)
    {
        Grant grant;
        EXPECT_FALSE(ParseGrant(line, &grant)) << Narrow(line);
    }
    Grant grant;
    EXPECT_TRUE(
        ParseGrant(L"modify-folder S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15 C:\\T", &grant));
    EXPECT_TRUE(ParseGrant(L"read-file S-1-281474976710655-4294967295 C:\\a b\\pw.fil", &grant));
    EXPECT_EQ(std::wstring(L"C:\\a b\\pw.fil"), std::wstring(grant.path));
}

TEST(PlanHolds, FindsWholeLinesOnly)
{
    const wchar_t *plan = L"read-file S-1-5-19 C:\\a\nservice-logon S-1-5-19\n";
    const std::wstring lines[] = {L"read-file S-1-5-19 C:\\a", L"service-logon S-1-5-19"};
    for (const std::wstring &line : lines)
    {
        EXPECT_TRUE(PlanHolds(plan, line.c_str(), line.size()));
    }
    const std::wstring others[] = {L"read-file S-1-5-19 C:\\", L"read-file S-1-5-19 C:\\A",
                                   L"service-logon S-1-5-1", L""};
    for (const std::wstring &line : others)
    {
        EXPECT_FALSE(PlanHolds(plan, line.c_str(), line.size())) << Narrow(line.c_str());
    }
    EXPECT_FALSE(PlanHolds(L"", L"service-logon S-1-5-19", 22));
}

AceView Ace(unsigned char type, unsigned char flags, unsigned long mask, bool sameSid)
{
    return AceView{type, flags, mask, sameSid};
}

TEST(FindGrantAce, FindsTheGrantsOwnEntryAndLeavesOthersAlone)
{
    const GrantRule &modify = GrantRuleOf(GRANT_MODIFY_FOLDER);
    const unsigned char DENY = 1;
    const struct
    {
        const char *name;
        std::vector<AceView> aces;
        long found;
    } cases[] = {
        {"empty", {}, -1},
        {"the grant's", {Ace(0, 0x03, 0x1301BF, true)}, 0},
        {"after others",
         {Ace(0, 0x03, 0x1F01FF, false), Ace(0, 0x03, 0x1301BF, false),
          Ace(0, 0x03, 0x1301BF, true)},
         2},
        {"another account's", {Ace(0, 0x03, 0x1301BF, false)}, -1},
        {"full control by the administrator", {Ace(0, 0x03, 0x1F01FF, true)}, -1},
        {"on this folder only", {Ace(0, 0x00, 0x1301BF, true)}, -1},
        {"inherited from above", {Ace(0, 0x13, 0x1301BF, true)}, -1},
        {"a deny", {Ace(DENY, 0x03, 0x1301BF, true)}, -1},
        {"the first of two", {Ace(0, 0x03, 0x1301BF, true), Ace(0, 0x03, 0x1301BF, true)}, 0},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.found, FindGrantAce(c.aces.data(), c.aces.size(), modify)) << c.name;
    }
    const AceView file[] = {Ace(0, 0x03, 0x1301BF, true), Ace(0, 0x00, 0x120089, true)};
    EXPECT_EQ(1, FindGrantAce(file, 2, GrantRuleOf(GRANT_READ_FILE)));
}

TEST(GrantAceIndex, PutsTheEntryAfterTheExplicitOnesAndBeforeTheInherited)
{
    const struct
    {
        const char *name;
        std::vector<AceView> aces;
        size_t index;
    } cases[] = {
        {"empty", {}, 0},
        {"explicit only", {Ace(1, 0, 1, false), Ace(0, 3, 1, false)}, 2},
        {"inherited only", {Ace(0, 0x13, 1, false), Ace(0, 0x10, 1, false)}, 0},
        {"both",
         {Ace(1, 0, 1, false), Ace(0, 3, 1, false), Ace(1, 0x10, 1, false), Ace(0, 0x13, 1, false)},
         2},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.index, GrantAceIndex(c.aces.data(), c.aces.size())) << c.name;
    }
}

TEST(AcceptGrantTarget, GrantsNothingThroughALinkOrToAnotherName)
{
    const struct
    {
        const char *name;
        bool folder;
        FoundEntry found;
        const char *reason; // empty when accepted
    } cases[] = {
        {"a folder", true, {true, false, 1}, ""},
        {"a folder with any link count", true, {true, false, 3}, ""},
        {"a file", false, {false, false, 1}, ""},
        {"a junction",
         true,
         {true, true, 1},
         "C:\\x is a link to another place (a junction or a symbolic link): the package grants "
         "the service's account nothing through a link; put the folder itself there, then "
         "install again"},
        {"a linked file", false, {false, true, 1}, "put the file itself there"},
        {"a file for the folder",
         true,
         {false, false, 1},
         "C:\\x is a file, not the folder the service's account is to be given: remove it, then "
         "install again"},
        {"a folder for the file",
         false,
         {true, false, 1},
         "C:\\x is a folder, not the file the service's account"},
        {"a hard link",
         false,
         {false, false, 2},
         "C:\\x has 2 names (hard links): a grant on it would reach the file under its other "
         "names too; give it a file of its own, then install again"},
    };
    for (const auto &c : cases)
    {
        char reason[REASON_SIZE];
        EXPECT_EQ(c.reason[0] == '\0',
                  AcceptGrantTarget("C:\\x", c.folder, c.found, reason, sizeof reason))
            << c.name;
        EXPECT_NE(nullptr, strstr(reason, c.reason)) << c.name << ": " << reason;
    }
}
} // namespace
