-- What wixl 0.101 has no element or attribute for, added to the package it
-- built by msibuild (build-msi.cmake): one statement a line, lines starting
-- with "--" are comments, @VERSION@ is the program's version.

-- Public properties that a managed or elevated install passes on from the
-- command line to the part that makes the changes.
UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;INSTALLFOLDER;SERVERDIR;JAVADIR;JAVANAME;JAVAOPTIONS;VYXDIR;STARTSERVICE;WATCHSERVER;RESTARTDELAY;STOPTIMEOUT;STOPATSHUTDOWN;SERVERLOG;SERVERLOGMAXBYTES;SERVERLOGKEEP;SERVERLOGDAILY;RECOVERYDELAY;RECOVERYRESET;SERVICEACCOUNT;SERVICEPASSWORD;SERVERDIRACCESS' WHERE `Property` = 'SecureCustomProperties'

-- wixl writes an action to Execute="rollback" as an immediate one: the
-- grants of a first install that is rolled back are taken back by a DLL
-- action in the script, run only on rollback, as LocalSystem (0x400 in the
-- script, 0x100 rollback, 0x800 no impersonation, 1 a DLL).
UPDATE `CustomAction` SET `Type` = 3329 WHERE `Action` = 'RollbackGrants'

-- TavrinSvc.exe is a versioned file (its version resource): the installer
-- compares versions, not hashes, before it replaces it.
UPDATE `File` SET `Version` = '@VERSION@' WHERE `File` = 'TavrinSvc.exe'
DELETE FROM `MsiFileHash` WHERE `File_` = 'TavrinSvc.exe'

-- The message file of the event source is a REG_EXPAND_SZ, as Event Viewer
-- expects and install-service.cmd writes it.
UPDATE `Registry` SET `Value` = '#%[#TavrinSvc.exe]' WHERE `Name` = 'EventMessageFile'

-- At uninstall the settings, the package's memory, the event source and
-- the service's parameters go whole, as with uninstall-service.cmd.
INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('RemoveSettingsKey', 2, 'Software\Lumora\Tavrin', '-', 'Service')
INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('RemovePackageKey', 2, 'Software\Lumora\TavrinSvc', '-', 'Service')
INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('RemoveEventSourceKey', 2, 'SYSTEM\CurrentControlSet\Services\EventLog\Application\LMRAPISVC', '-', 'Service')
INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('RemoveParametersKey', 2, 'SYSTEM\CurrentControlSet\Services\LMRAPISVC\Parameters', '-', 'Service')

-- The service is started by the install only when STARTSERVICE=1.
UPDATE `Component` SET `Condition` = 'STARTSERVICE="1"' WHERE `Component` = 'ServiceStart'

-- The maker's VYX32.dll is copied from VYXDIR next to TavrinSvc.exe (the
-- service loads it from its own folder), after any copy there is removed,
-- and removed at uninstall.  CreateFolders (3700) has made the folder.
CREATE TABLE `MoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `SourceName` CHAR(255) LOCALIZABLE, `DestName` CHAR(255) LOCALIZABLE, `SourceFolder` CHAR(72), `DestFolder` CHAR(72) NOT NULL, `Options` INT NOT NULL PRIMARY KEY `FileKey`)
INSERT INTO `MoveFile` (`FileKey`, `Component_`, `SourceName`, `DestName`, `SourceFolder`, `DestFolder`, `Options`) VALUES ('VYX32.dll', 'Service', 'VYX32.dll', 'VYX32.dll', 'VYXDIR', 'INSTALLFOLDER', 0)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('MoveFiles', 3800)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('VYX32.dll', 'Service', 'VYX32.dll', 'INSTALLFOLDER', 3)
