// Checks over the Windows Installer packages as built, read back with
// msitools' msiinfo and msiextract: the service, the settings, the event
// source, the version (against the version resource of the TavrinSvc.exe
// that the package carries, read by our own PE reader), the setup actions
// in their places, and that nothing of the test bed is in the package.
#include "pe_image.h"

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
typedef std::map<std::string, std::string> Row;

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start))
    {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The one file in folder whose name matches pattern; empty when there is
// not exactly one.
std::string OnlyFile(const std::string &folder, const std::regex &pattern)
{
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    if (dir == NULL)
    {
        return "";
    }
    while (const dirent *entry = readdir(dir))
    {
        if (std::regex_match(entry->d_name, pattern))
        {
            found.push_back(folder + "/" + entry->d_name);
        }
    }
    closedir(dir);
    return found.size() == 1 ? found[0] : "";
}

std::string VersionText(uint32_t ms, uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." +
           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xffff);
}

class Package
{
  public:
    explicit Package(const std::string &path) : path_(path) {}

    // The rows of a table, each by column name.  msiinfo export prints the
    // column names, their types and the table's keys, then a row a line.
    std::vector<Row> Table(const std::string &table) const
    {
        std::vector<Row> rows;
        const std::vector<std::string> lines = Split(
            CommandOutput("msiinfo export '" + path_ + "' '" + table + "' 2>/dev/null"), '\n');
        if (lines.size() < 3)
        {
            ADD_FAILURE() << "no table " << table << " in " << path_;
            return rows;
        }
        const std::vector<std::string> columns = Split(Strip(lines[0]), '\t');
        for (size_t i = 3; i < lines.size(); ++i)
        {
            const std::string line = Strip(lines[i]);
            if (line.empty())
            {
                continue;
            }
            const std::vector<std::string> values = Split(line, '\t');
            Row row;
            for (size_t c = 0; c < columns.size(); ++c)
            {
                row[columns[c]] = c < values.size() ? values[c] : "";
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The rows of a table whose column has the value.
    std::vector<Row> Where(const std::string &table, const std::string &column,
                           const std::string &value) const
    {
        std::vector<Row> found;
        for (const Row &row : Table(table))
        {
            if (row.at(column) == value)
            {
                found.push_back(row);
            }
        }
        return found;
    }

    std::string Property(const std::string &name) const
    {
        const std::vector<Row> rows = Where("Property", "Property", name);
        return rows.size() == 1 ? rows[0].at("Value")
                                : "(" + std::to_string(rows.size()) + " rows)";
    }

    std::string SummaryItem(const std::string &item) const
    {
        for (const std::string &line :
             Split(CommandOutput("msiinfo suminfo '" + path_ + "' 2>/dev/null"), '\n'))
        {
            if (line.compare(0, item.size() + 2, item + ": ") == 0)
            {
                return line.substr(item.size() + 2);
            }
        }
        return "";
    }

    const std::string &Path() const
    {
        return path_;
    }

  private:
    static std::string Strip(const std::string &line)
    {
        return line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1);
    }

    std::string path_;
};

struct Build
{
    const char *folder;
    const char *suffix;       // of the package's name
    const char *productName;  // as Programs and Features shows it
    const char *platform;     // the summary's template
    const char *upgradeCode;  // fixed for good
    const char *programFiles; // the Directory table's root
    int componentAttributes;  // 256: a 64-bit component
    int locatorType;          // 2 raw value, + 16 in the 64-bit view
};

const Build RELEASE = {TAVRIN_WIN32_DIR,
                       "x86",
                       "TavrinSvc",
                       "Intel;1033",
                       "{F93EA8A3-B04C-4269-9E6C-B979D2926522}",
                       "ProgramFilesFolder",
                       0,
                       2};
const Build TESTBED = {TAVRIN_WIN64_DIR,
                       "x64-testbed",
                       "TavrinSvc (64-bit test bed)",
                       "x64;1033",
                       "{DB476A6B-9324-42EE-866A-C13AFA40813B}",
                       "ProgramFiles64Folder",
                       256,
                       18};

void PrintTo(const Build &build, std::ostream *out)
{
    *out << build.suffix;
}

class PackageOf : public ::testing::TestWithParam<Build>
{
  protected:
    void SetUp() override
    {
        const Build &build = GetParam();
        ASSERT_EQ("", ReadPeImage(std::string(build.folder) + "/TavrinSvc.exe", &program_))
            << "build the Windows program first";
        version_ = VersionText(program_.version.fileVersionMS, program_.version.fileVersionLS);
        const std::string path =
            OnlyFile(std::string(build.folder) + "/dist",
                     std::regex("TavrinSvc-[0-9.]+-" + std::string(build.suffix) + "\\.msi"));
        ASSERT_NE("", path) << "no package (or more than one) in " << build.folder << "/dist";
        package_.reset(new Package(path));
    }

    PeImage program_;
    std::string version_;
    std::unique_ptr<Package> package_;
};

TEST_P(PackageOf, CarriesTheVersionOfItsProgramAndTheFixedUpgradeCode)
{
    const Build &build = GetParam();
    EXPECT_EQ(version_,
              VersionText(program_.version.productVersionMS, program_.version.productVersionLS));
    EXPECT_EQ(version_, package_->Property("ProductVersion"));
    EXPECT_EQ(std::string(build.folder) + "/dist/TavrinSvc-" + version_ + "-" + build.suffix +
                  ".msi",
              package_->Path());
    EXPECT_EQ(build.productName, package_->Property("ProductName"));
    EXPECT_EQ("Lumora", package_->Property("Manufacturer"));
    EXPECT_EQ(build.upgradeCode, package_->Property("UpgradeCode"));
    EXPECT_EQ(build.platform, package_->SummaryItem("Template"));

    // The program is a versioned file, compared by version, not by hash.
    const std::vector<Row> files = package_->Table("File");
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ("TavrinSvc.exe", files[0].at("FileName"));
    EXPECT_EQ(version_, files[0].at("Version"));
    EXPECT_TRUE(package_->Table("MsiFileHash").empty());
}

TEST_P(PackageOf, InstallsTheServiceAsOwnProcessAutomaticStartUnderTheCheckedAccount)
{
    const std::vector<Row> services = package_->Table("ServiceInstall");
    ASSERT_EQ(1u, services.size());
    const Row &service = services[0];
    EXPECT_EQ("LMRAPISVC", service.at("Name"));
    EXPECT_EQ("TavrinSvc", service.at("DisplayName"));
    EXPECT_EQ("16", service.at("ServiceType"));
    EXPECT_EQ("2", service.at("StartType"));
    EXPECT_EQ("1", service.at("ErrorControl"));
    // The account as CheckSettings settled it (LocalSystem unless told
    // otherwise); the password straight from its hidden property, which
    // nothing else in the package names.
    EXPECT_EQ("[ServiceStartName]", service.at("StartName"));
    EXPECT_EQ("[SERVICEPASSWORD]", service.at("Password"));
    EXPECT_EQ("SERVICEPASSWORD", package_->Property("MsiHiddenProperties"));
    EXPECT_EQ("(0 rows)", package_->Property("SERVICEPASSWORD")) << "no default password";
    for (const Row &action : package_->Table("CustomAction"))
    {
        EXPECT_EQ(std::string::npos, action.at("Target").find("SERVICEPASSWORD"))
            << action.at("Action") << " hands the password on";
    }
    for (const Row &row : package_->Table("Registry"))
    {
        EXPECT_EQ(std::string::npos, row.at("Value").find("SERVICEPASSWORD")) << row.at("Name");
    }
    EXPECT_EQ("Service", service.at("Component_"));

    // Stopped at install (upgrade) and uninstall, removed at uninstall,
    // waiting for each; started only by the component that STARTSERVICE=1
    // installs.
    std::map<std::string, std::string> events;
    for (const Row &control : package_->Table("ServiceControl"))
    {
        EXPECT_EQ("LMRAPISVC", control.at("Name"));
        EXPECT_EQ("1", control.at("Wait"));
        events[control.at("Component_")] = control.at("Event");
    }
    EXPECT_EQ((std::map<std::string, std::string>{{"Service", "162"}, {"ServiceStart", "1"}}),
              events);
    ASSERT_EQ(1u, package_->Where("Component", "Component", "ServiceStart").size());
    EXPECT_EQ("STARTSERVICE=\"1\"",
              package_->Where("Component", "Component", "ServiceStart")[0].at("Condition"));
}

TEST_P(PackageOf, WritesTheSettingsAndTheEventSourceInTheProgramsViewAndRemovesThemWhole)
{
    const Build &build = GetParam();
    std::set<std::string> rows;
    for (const Row &row : package_->Table("Registry"))
    {
        EXPECT_EQ("2", row.at("Root")) << "HKLM";
        EXPECT_EQ("Service", row.at("Component_"));
        rows.insert(row.at("Key") + " | " + row.at("Name") + " | " + row.at("Value"));
    }
    const std::string settings = "Software\\Lumora\\Tavrin";
    const std::string memory = "Software\\Lumora\\TavrinSvc";
    const std::string events =
        "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\LMRAPISVC";
    const std::string parameters = "SYSTEM\\CurrentControlSet\\Services\\LMRAPISVC\\Parameters";
    // Every text from what the setup action made of its property (a
    // leading '#' doubled), never from the property itself; the numbers
    // from their properties, which the setup action leaves as digits.
    EXPECT_EQ((std::set<std::string>{
                  settings + " | InstallDir | [StoredServerDir]",
                  settings + " | JavaDir | [StoredJavaDir]",
                  settings + " | JavaName | [StoredJavaName]",
                  settings + " | JavaOptions | [StoredJavaOptions]",
                  settings + " | - | ",
                  memory + " | InstallFolder | [StoredInstallFolder]",
                  memory + " | VyxDir | [StoredVyxDir]",
                  memory + " | RecoveryDelay | #[RECOVERYDELAY]",
                  memory + " | RecoveryReset | #[RECOVERYRESET]",
                  memory + " | ServerDirAccess | [SERVERDIRACCESS]",
                  memory + " | - | ",
                  parameters + " | WatchServer | #[WATCHSERVER]",
                  parameters + " | RestartDelay | #[RESTARTDELAY]",
                  parameters + " | StopTimeout | #[STOPTIMEOUT]",
                  parameters + " | StopAtShutdown | #[STOPATSHUTDOWN]",
                  parameters + " | ServerLog | [StoredServerLog]",
                  parameters + " | ServerLogMaxBytes | #[SERVERLOGMAXBYTES]",
                  parameters + " | ServerLogKeep | #[SERVERLOGKEEP]",
                  parameters + " | ServerLogDaily | #[SERVERLOGDAILY]",
                  parameters + " | - | ",
                  events + " | EventMessageFile | #%[#TavrinSvc.exe]",
                  events + " | TypesSupported | #7",
                  events + " | - | ",
              }),
              rows);
    // 64-bit components write to the 64-bit view; the searches read the
    // same view.
    for (const Row &component : package_->Table("Component"))
    {
        EXPECT_EQ(std::to_string(build.componentAttributes), component.at("Attributes"));
    }
    std::set<std::string> searched;
    for (const Row &locator : package_->Table("RegLocator"))
    {
        EXPECT_EQ(std::to_string(build.locatorType), locator.at("Type")) << locator.at("Name");
        searched.insert(locator.at("Key") + " | " + locator.at("Name"));
    }
    // The recovery's values in the package's memory, and the rest.
    EXPECT_EQ(1u, searched.erase(memory + " | RecoveryDelay"));
    EXPECT_EQ(1u, searched.erase(memory + " | RecoveryReset"));
    EXPECT_EQ((std::set<std::string>{
                  settings + " | InstallDir", settings + " | JavaDir", settings + " | JavaName",
                  settings + " | JavaOptions", memory + " | InstallFolder", memory + " | VyxDir",
                  memory + " | ServerDirAccess", parameters + " | WatchServer",
                  parameters + " | RestartDelay", parameters + " | StopTimeout",
                  parameters + " | StopAtShutdown", parameters + " | ServerLog",
                  parameters + " | ServerLogMaxBytes", parameters + " | ServerLogKeep",
                  parameters + " | ServerLogDaily"}),
              searched);
    // Left out, an operations setting is "default", which the setup action
    // tells from one given empty (unset, off).
    for (const char *property :
         {"WATCHSERVER", "RESTARTDELAY", "STOPTIMEOUT", "STOPATSHUTDOWN", "SERVERLOG",
          "SERVERLOGMAXBYTES", "SERVERLOGKEEP", "SERVERLOGDAILY", "RECOVERYDELAY", "RECOVERYRESET"})
    {
        EXPECT_EQ("default", package_->Property(property)) << property;
    }
    ASSERT_EQ(1u, package_->Where("Directory", "Directory", "INSTALLFOLDER").size());
    EXPECT_EQ(build.programFiles,
              package_->Where("Directory", "Directory", "INSTALLFOLDER")[0].at("Directory_Parent"));
    // The default server log's folder, created by its own component.
    const std::vector<Row> logFolder = package_->Where("Directory", "Directory", "ServerLogFolder");
    ASSERT_EQ(1u, logFolder.size());
    EXPECT_EQ("CommonAppDataFolder", logFolder[0].at("Directory_Parent"));
    EXPECT_EQ("TavrinSvc", logFolder[0].at("DefaultDir"));
    const std::vector<Row> created =
        package_->Where("CreateFolder", "Directory_", "ServerLogFolder");
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ(
        1u, package_->Where("FeatureComponents", "Component_", created[0].at("Component_")).size());
}

// The sequence numbers of the actions that matter, in order.
TEST_P(PackageOf, RunsItsSetupActionsWhereTheyBelong)
{
    std::map<std::string, int> at;
    std::map<std::string, std::string> condition;
    for (const Row &row : package_->Table("InstallExecuteSequence"))
    {
        at[row.at("Action")] = atoi(row.at("Sequence").c_str());
        condition[row.at("Action")] = row.at("Condition");
    }
    // Checked after the search and before anything changes, the downgrade
    // included; the path quoted after the service exists, before it starts.
    EXPECT_LT(at["AppSearch"], at["CheckSettings"]);
    EXPECT_LT(at["FindRelatedProducts"], at["CheckSettings"]);
    EXPECT_LT(at["CheckSettings"], at["LaunchConditions"]);
    EXPECT_EQ("NOT REMOVE~=\"ALL\"", condition["CheckSettings"]);
    EXPECT_LT(at["InstallServices"], at["SetQuoteServicePath"]);
    EXPECT_LT(at["SetQuoteServicePath"], at["QuoteServicePath"]);
    EXPECT_LT(at["QuoteServicePath"], at["StartServices"]);
    EXPECT_EQ("$Service=3", condition["QuoteServicePath"]);
    EXPECT_LT(at["CreateFolders"], at["MoveFiles"]);
    EXPECT_LT(at["RemoveFiles"], at["MoveFiles"]);
    EXPECT_LT(at["InstallValidate"], at["RemoveExistingProducts"]);
    EXPECT_LT(at["RemoveExistingProducts"], at["InstallInitialize"]);
    EXPECT_EQ(1u, package_->Where("InstallUISequence", "Action", "CheckSettings").size());

    // Deferred, as LocalSystem (no impersonation): 1 + 0x400 + 0x800.
    ASSERT_EQ(1u, package_->Where("CustomAction", "Action", "QuoteServicePath").size());
    EXPECT_EQ("3073", package_->Where("CustomAction", "Action", "QuoteServicePath")[0].at("Type"));
    EXPECT_EQ("[#TavrinSvc.exe]",
              package_->Where("CustomAction", "Action", "SetQuoteServicePath")[0].at("Target"));

    // The registry's texts once the folders are resolved, before the
    // script that writes them.
    EXPECT_LT(at["CostFinalize"], at["StoreValues"]);
    EXPECT_LT(at["StoreValues"], at["InstallInitialize"]);
    EXPECT_EQ("NOT REMOVE~=\"ALL\"", condition["StoreValues"]);
    EXPECT_EQ(0u, package_->Where("InstallUISequence", "Action", "StoreValues").size());

    // Set as LocalSystem once the service exists, before it may be started,
    // each from what the action that schedules it hands over: the
    // preshutdown timeout from STOPTIMEOUT, the recovery from its two
    // properties as CheckSettings left them.
    const auto expectServiceConfigured = [&](const std::string &action, const std::string &data)
    {
        const std::string setter = "Set" + action;
        EXPECT_LT(at["InstallServices"], at[setter]) << action;
        EXPECT_LT(at[setter], at[action]) << action;
        EXPECT_LT(at[action], at["StartServices"]) << action;
        EXPECT_EQ("$Service=3", condition[setter]) << action;
        EXPECT_EQ("$Service=3", condition[action]) << action;
        ASSERT_EQ(1u, package_->Where("CustomAction", "Action", action).size()) << action;
        EXPECT_EQ("3073", package_->Where("CustomAction", "Action", action)[0].at("Type"));
        ASSERT_EQ(1u, package_->Where("CustomAction", "Action", setter).size()) << action;
        EXPECT_EQ(data, package_->Where("CustomAction", "Action", setter)[0].at("Target"));
    };
    expectServiceConfigured("ConfigurePreshutdown", "[STOPTIMEOUT]");
    expectServiceConfigured("ConfigureRecovery", "[RECOVERYDELAY];[RECOVERYRESET]");

    // The server log's folder secured as LocalSystem once it exists, on
    // every install, upgrade and repair (the component installed), before
    // the service may be started; given the folder as resolved.
    EXPECT_LT(at["CreateFolders"], at["SetSecureLogFolder"]);
    EXPECT_LT(at["SetSecureLogFolder"], at["SecureLogFolder"]);
    EXPECT_LT(at["SecureLogFolder"], at["StartServices"]);
    EXPECT_LT(at["InstallInitialize"], at["SecureLogFolder"]);
    EXPECT_LT(at["SecureLogFolder"], at["InstallFinalize"]);
    EXPECT_EQ("$ServerLogFolder=3", condition["SetSecureLogFolder"]);
    EXPECT_EQ("$ServerLogFolder=3", condition["SecureLogFolder"]);
    ASSERT_EQ(1u, package_->Where("CustomAction", "Action", "SecureLogFolder").size());
    const Row secureAction = package_->Where("CustomAction", "Action", "SecureLogFolder")[0];
    EXPECT_EQ("3073", secureAction.at("Type"));
    EXPECT_EQ("TavrinSetup", secureAction.at("Source"));
    EXPECT_EQ("SecureLogFolder", secureAction.at("Target"));
    ASSERT_EQ(1u, package_->Where("CustomAction", "Action", "SetSecureLogFolder").size());
    const Row setSecure = package_->Where("CustomAction", "Action", "SetSecureLogFolder")[0];
    EXPECT_EQ("51", std::to_string(atoi(setSecure.at("Type").c_str()) & 0x3f)) << "a property set";
    EXPECT_EQ("SecureLogFolder", setSecure.at("Source"));
    EXPECT_EQ("[ServerLogFolder]", setSecure.at("Target"));
    EXPECT_EQ(
        "ServerLogFolder",
        package_->Where("CreateFolder", "Directory_", "ServerLogFolder").at(0).at("Component_"));

    // The account's grants: taken back at removal once the service is
    // stopped, before the registry (and their record) goes; given after
    // the log's folder is secured and the registry written, with their
    // rollback just before them, on a first install only; the SID type set
    // for any account but LocalSystem once the service exists; the
    // password forgotten once the service is installed with it.
    EXPECT_LT(at["StopServices"], at["RevokeGrants"]);
    EXPECT_LT(at["RevokeGrants"], at["RemoveRegistryValues"]);
    EXPECT_EQ("REMOVE~=\"ALL\"", condition["RevokeGrants"]);
    EXPECT_LT(at["SecureLogFolder"], at["RollbackGrants"]);
    EXPECT_LT(at["WriteRegistryValues"], at["RollbackGrants"]);
    EXPECT_LT(at["RollbackGrants"], at["GrantAccess"]);
    EXPECT_LT(at["GrantAccess"], at["StartServices"]);
    EXPECT_EQ("NOT REMOVE~=\"ALL\"", condition["GrantAccess"]);
    EXPECT_EQ("NOT REMOVE~=\"ALL\" AND NOT Installed", condition["RollbackGrants"]);
    EXPECT_LT(at["InstallServices"], at["ConfigureServiceSid"]);
    EXPECT_LT(at["ConfigureServiceSid"], at["StartServices"]);
    EXPECT_EQ("$Service=3 AND ServiceStartName<>\"LocalSystem\"", condition["ConfigureServiceSid"]);
    EXPECT_LT(at["InstallServices"], at["ForgetPassword"]);
    EXPECT_EQ("SERVICEPASSWORD", condition["ForgetPassword"]);
    const struct
    {
        const char *action;
        const char *type; // 1 a DLL; 0x400 in the script, 0x800 as LocalSystem, 0x100 rollback
        const char *entry;
    } accountActions[] = {
        {"GrantAccess", "3073", "GrantAccess"},
        {"RevokeGrants", "3073", "RevokeGrants"},
        {"RollbackGrants", "3329", "RevokeGrants"},
        {"ConfigureServiceSid", "3073", "ConfigureServiceSid"},
        {"ForgetPassword", "2049", "ForgetPassword"}, // immediate, as CheckSettings
    };
    for (const auto &expected : accountActions)
    {
        const std::vector<Row> rows = package_->Where("CustomAction", "Action", expected.action);
        ASSERT_EQ(1u, rows.size()) << expected.action;
        EXPECT_EQ(expected.type, rows[0].at("Type")) << expected.action;
        EXPECT_EQ("TavrinSetup", rows[0].at("Source")) << expected.action;
        EXPECT_EQ(expected.entry, rows[0].at("Target")) << expected.action;
    }

    // Every public property passes on to an elevated install.
    const std::vector<std::string> secure =
        Split(package_->Property("SecureCustomProperties"), ';');
    for (const char *property :
         {"INSTALLFOLDER",     "SERVERDIR",      "JAVADIR",         "JAVANAME",
          "JAVAOPTIONS",       "VYXDIR",         "STARTSERVICE",    "WATCHSERVER",
          "RESTARTDELAY",      "STOPTIMEOUT",    "STOPATSHUTDOWN",  "SERVERLOG",
          "SERVERLOGMAXBYTES", "SERVERLOGKEEP",  "SERVERLOGDAILY",  "RECOVERYDELAY",
          "RECOVERYRESET",     "SERVICEACCOUNT", "SERVICEPASSWORD", "SERVERDIRACCESS"})
    {
        EXPECT_NE(secure.end(), std::find(secure.begin(), secure.end(), property)) << property;
    }
}

// The refusal the setup action gives first is the package's own downgrade
// message, word for word.
TEST_P(PackageOf, RefusesADowngradeWithOneMessage)
{
    const Build &build = GetParam();
    const std::vector<Row> conditions =
        package_->Where("LaunchCondition", "Condition", "NOT WIX_DOWNGRADE_DETECTED");
    ASSERT_EQ(1u, conditions.size());
    const std::string message = conditions[0].at("Description");
    EXPECT_NE(std::string::npos, message.find("newer version"));
    EXPECT_NE(std::string::npos,
              ReadFileBytes(std::string(build.folder) + "/dist/TavrinSetup.dll").find(message));
}

// Only TavrinSvc.exe is installed from the package; the setup actions ride
// along in the Binary table; VYX32.dll comes from VYXDIR at install time.
TEST_P(PackageOf, HoldsTheProgramAndItsSetupActionsAndNothingOfTheTestBed)
{
    const Build &build = GetParam();
    TempDir folder;
    ASSERT_TRUE(folder.Create("tavrin-msi"));
    const std::vector<std::string> files =
        Split(CommandOutput("cd '" + folder.Path() + "' && msiextract '" + package_->Path() +
                            "' >/dev/null && find . -type f -printf '%P\\n'"),
              '\n');
    const std::string extracted = ReadFileBytes(folder.Path() + "/" + files[0]);
    ASSERT_EQ(2u, files.size()) << "one file and the end of the listing";
    EXPECT_TRUE(std::regex_match(files[0], std::regex("(.*/)?TavrinSvc/TavrinSvc\\.exe")))
        << files[0];
    EXPECT_TRUE(std::string(program_.bytes.begin(), program_.bytes.end()) == extracted)
        << "the packaged TavrinSvc.exe (" << extracted.size() << " bytes) is not the one built ("
        << program_.bytes.size() << " bytes)";

    // The storage's streams, the summary's name without its leading \5.
    std::set<std::string> streams;
    for (std::string name :
         Split(CommandOutput("msiinfo streams '" + package_->Path() + "'"), '\n'))
    {
        if (!name.empty() && name[0] == '\5')
        {
            name.erase(0, 1);
        }
        if (!name.empty())
        {
            streams.insert(name);
        }
    }
    EXPECT_EQ((std::set<std::string>{"Binary.TavrinSetup", "SummaryInformation", "TavrinSvc.cab"}),
              streams);
    const std::string binary =
        CommandOutput("msiinfo extract '" + package_->Path() + "' Binary.TavrinSetup");
    EXPECT_TRUE(ReadFileBytes(std::string(build.folder) + "/dist/TavrinSetup.dll") == binary)
        << "the Binary table's TavrinSetup (" << binary.size() << " bytes) is not the one built";

    const std::vector<Row> moves = package_->Table("MoveFile");
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ("VYX32.dll", moves[0].at("SourceName"));
    EXPECT_EQ("VYXDIR", moves[0].at("SourceFolder"));
    EXPECT_EQ("INSTALLFOLDER", moves[0].at("DestFolder"));
    EXPECT_EQ("0", moves[0].at("Options")) << "copied, not moved";
    const std::vector<Row> removes = package_->Table("RemoveFile");
    ASSERT_EQ(1u, removes.size());
    EXPECT_EQ("VYX32.dll", removes[0].at("FileName"));
    EXPECT_EQ("3", removes[0].at("InstallMode")) << "removed before the copy and at uninstall";
}

// Whether text holds name as the UTF-16 a wide string literal compiles to.
bool HoldsWide(const std::string &text, const std::string &name)
{
    std::string wide;
    for (char c : name)
    {
        wide += c;
        wide += '\0';
    }
    wide.append(2, '\0'); // the terminator: not the start of a longer name
    return text.find(wide) != std::string::npos;
}

// The setup dialog's tables hold together: every page can be reached, every
// event names a page or an action that exists, every field is bound to a
// property the package passes on or its setup actions read, and the keys
// work as on any installer page.
TEST_P(PackageOf, ShowsASetupDialogWhoseTablesHoldTogether)
{
    const Build &build = GetParam();
    const std::string actions = ReadFileBytes(std::string(build.folder) + "/dist/TavrinSetup.dll");
    std::map<std::string, Row> dialogs;
    for (const Row &dialog : package_->Table("Dialog"))
    {
        dialogs[dialog.at("Dialog")] = dialog;
    }
    std::map<std::string, std::map<std::string, Row>> controls;
    for (const Row &control : package_->Table("Control"))
    {
        controls[control.at("Dialog_")][control.at("Control")] = control;
    }
    ASSERT_FALSE(dialogs.empty());

    // Bound fields: a public property the install is given, one with a
    // row of its own, or one the setup actions fill and read.
    const std::vector<std::string> secure =
        Split(package_->Property("SecureCustomProperties"), ';');
    for (const Row &control : package_->Table("Control"))
    {
        const std::string property = control.at("Property");
        if (property.empty())
        {
            continue;
        }
        EXPECT_TRUE(std::find(secure.begin(), secure.end(), property) != secure.end() ||
                    package_->Where("Property", "Property", property).size() == 1 ||
                    HoldsWide(actions, property))
            << control.at("Dialog_") << "." << control.at("Control") << " is bound to " << property
            << ", which nothing of the package uses";
    }

    // A field bound to a hidden property masks what is typed into it.  Each
    // group of radio buttons has its buttons, and their values are words
    // the setup actions know: the account page's choices and
    // SERVERDIRACCESS's words.
    const std::vector<std::string> hidden = Split(package_->Property("MsiHiddenProperties"), ';');
    size_t masked = 0;
    for (const Row &control : package_->Table("Control"))
    {
        const std::string where = control.at("Dialog_") + "." + control.at("Control");
        const std::string property = control.at("Property");
        if (std::find(hidden.begin(), hidden.end(), property) != hidden.end())
        {
            EXPECT_EQ("Edit", control.at("Type")) << where;
            EXPECT_NE(0, atoi(control.at("Attributes").c_str()) & 0x200000)
                << where << " shows " << property << " as typed";
            ++masked;
        }
        if (control.at("Type") == "RadioButtonGroup")
        {
            const std::vector<Row> buttons = package_->Where("RadioButton", "Property", property);
            EXPECT_LE(2u, buttons.size()) << where;
            for (const Row &button : buttons)
            {
                EXPECT_TRUE(HoldsWide(actions, button.at("Value")))
                    << where << " offers " << button.at("Value")
                    << ", which the setup actions do not know";
            }
        }
    }
    EXPECT_EQ(1u, masked) << "the password field";

    // Each dialog's first, default and cancel controls and each tab stop's
    // next are controls of that dialog.
    for (const auto &entry : dialogs)
    {
        for (const char *column : {"Control_First", "Control_Default", "Control_Cancel"})
        {
            const std::string name = entry.second.at(column);
            EXPECT_TRUE(name.empty() || controls[entry.first].count(name) == 1)
                << entry.first << "." << column << " names " << name;
        }
        for (const auto &control : controls[entry.first])
        {
            const std::string next = control.second.at("Control_Next");
            EXPECT_TRUE(next.empty() || controls[entry.first].count(next) == 1)
                << entry.first << "." << control.first << " goes on to " << next;
        }
    }

    // Events: on a control that exists; a page, an action or a value that
    // exists.  Pages are reached from the sequence, the error dialog and
    // these events.
    std::set<std::string> reached;
    for (const Row &row : package_->Table("InstallUISequence"))
    {
        if (dialogs.count(row.at("Action")) == 1)
        {
            reached.insert(row.at("Action"));
        }
    }
    reached.insert(package_->Property("ErrorDialog"));
    const std::set<std::string> endings = {"Return",      "Exit",       "ErrorOk",
                                           "ErrorCancel", "ErrorAbort", "ErrorYes",
                                           "ErrorNo",     "ErrorRetry", "ErrorIgnore"};
    for (const Row &event : package_->Table("ControlEvent"))
    {
        const std::string where = event.at("Dialog_") + "." + event.at("Control_");
        const std::string name = event.at("Event");
        const std::string argument = event.at("Argument");
        EXPECT_EQ(1u, controls[event.at("Dialog_")].count(event.at("Control_"))) << where;
        if (name == "NewDialog" || name == "SpawnDialog")
        {
            EXPECT_EQ(1u, dialogs.count(argument)) << where << " opens " << argument;
            reached.insert(argument);
        }
        else if (name == "DoAction")
        {
            const std::vector<Row> action = package_->Where("CustomAction", "Action", argument);
            ASSERT_EQ(1u, action.size()) << where << " runs " << argument;
            EXPECT_EQ("TavrinSetup", action[0].at("Source"));
            EXPECT_NE(std::string::npos, actions.find(action[0].at("Target") + '\0'))
                << "TavrinSetup.dll exports no " << action[0].at("Target");
        }
        else if (name == "EndDialog")
        {
            EXPECT_EQ(1u, endings.count(argument)) << where << " ends with " << argument;
        }
        else
        {
            EXPECT_TRUE(name == "Reinstall" || name == "ReinstallMode" || name == "Remove" ||
                        (name.size() > 2 && name.front() == '[' && name.back() == ']'))
                << where << " publishes " << name;
        }
    }
    for (const auto &entry : dialogs)
    {
        EXPECT_EQ(1u, reached.count(entry.first)) << entry.first << " is never shown";
    }

    // Enter takes each page's default button; on the progress page that is
    // a Next that stays disabled (attribute 2 off), so that Enter never
    // cancels an install under way.  Escape, the cancel control, asks
    // first, and the question's buttons have their mnemonics.
    const Row progress = dialogs.at("ProgressDlg");
    EXPECT_EQ(
        0,
        atoi(controls["ProgressDlg"].at(progress.at("Control_Default")).at("Attributes").c_str()) &
            2);
    for (const char *page : {"WelcomeDlg", "ServerDlg", "OperationDlg", "LogDlg", "AccountDlg",
                             "ReadyDlg", "MaintenanceDlg", "ProgressDlg"})
    {
        const std::vector<Row> cancel =
            package_->Where("ControlEvent", "Control_", dialogs.at(page).at("Control_Cancel"));
        EXPECT_TRUE(std::any_of(cancel.begin(), cancel.end(),
                                [page](const Row &event)
                                {
                                    return event.at("Dialog_") == page &&
                                           event.at("Event") == "SpawnDialog" &&
                                           event.at("Argument") == "CancelDlg";
                                }))
            << page << ": Escape does not ask";
    }
    EXPECT_EQ("&Yes", controls["CancelDlg"].at("Yes").at("Text"));
    EXPECT_EQ("&No", controls["CancelDlg"].at("No").at("Text"));
    EXPECT_EQ("No", dialogs.at("CancelDlg").at("Control_Default"));
    EXPECT_EQ("No", dialogs.at("CancelDlg").at("Control_Cancel"));

    // With a reduced or basic UI, which shows no pages, the settings are
    // refused before anything else, as without a UI.
    const std::vector<Row> check = package_->Where("InstallUISequence", "Action", "CheckSettings");
    ASSERT_EQ(1u, check.size());
    EXPECT_EQ("NOT REMOVE~=\"ALL\" AND UILevel < 5", check[0].at("Condition"));
}

INSTANTIATE_TEST_SUITE_P(Builds, PackageOf, ::testing::Values(RELEASE, TESTBED),
                         [](const ::testing::TestParamInfo<Build> &info) {
                             return info.index == 0 ? std::string("Release")
                                                    : std::string("TestBed");
                         });
} // namespace
