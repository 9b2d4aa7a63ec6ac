-- The setup dialog: Windows Installer's own user-interface tables, which
-- wixl 0.101 has no element for, added by msibuild after finish.sql (one
-- statement a line, lines starting with "--" are comments).  Shown at full
-- UI only: msiexec /qn never runs the InstallUISequence, and /qb and /qr
-- leave out wizard pages.
--
-- Every page is 370 x 270 dialog units: a title and a line across at the
-- top, the page's controls between y 50 and 230, a line at 234 and the
-- buttons Back, Next and Cancel at 243.  The pages follow each other
-- through the NewDialog events of Back and Next; a page added between two
-- others changes only those two rows.  Escape is the Cancel button of each
-- page (Control_Cancel), which asks first (CancelDlg); Enter is the page's
-- Control_Default.
--
-- The pages bind their fields to the public properties where the property
-- holds what the page shows (the settings, SERVICEPASSWORD,
-- SERVERDIRACCESS), and to a private property where the page shows it
-- otherwise (seconds for milliseconds, hours for seconds, MB for bytes, a
-- tick for 1 or 0, an empty log for none, the account as a choice and a
-- name): PrefillSettings fills those from the public ones, the pages'
-- checks behind Next write them back.

CREATE TABLE `TextStyle` (`TextStyle` CHAR(72) NOT NULL, `FaceName` CHAR(32) NOT NULL, `Size` SHORT NOT NULL, `Color` LONG, `StyleBits` SHORT PRIMARY KEY `TextStyle`)
CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)
CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(255) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`)
CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)
CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)
CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`)
CREATE TABLE `CheckBox` (`Property` CHAR(72) NOT NULL, `Value` CHAR(64) PRIMARY KEY `Property`)
CREATE TABLE `RadioButton` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, `Value` CHAR(64) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Text` CHAR(128) LOCALIZABLE, `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Property`, `Order`)

-- Tahoma 8 is what 96 DPI dialogs are measured in; the page titles bold.
-- Color is red + 256 green + 65536 blue.
INSERT INTO `TextStyle` (`TextStyle`, `FaceName`, `Size`, `Color`, `StyleBits`) VALUES ('TavrinText', 'Tahoma', 8, 0, 0)
INSERT INTO `TextStyle` (`TextStyle`, `FaceName`, `Size`, `Color`, `StyleBits`) VALUES ('TavrinTitle', 'Tahoma', 9, 0, 1)
INSERT INTO `TextStyle` (`TextStyle`, `FaceName`, `Size`, `Color`, `StyleBits`) VALUES ('TavrinRefusal', 'Tahoma', 8, 192, 0)
INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'TavrinText')
INSERT INTO `Property` (`Property`, `Value`) VALUES ('ErrorDialog', 'ErrorDlg')
-- The finish page's box, ticked unless told otherwise.
INSERT INTO `Property` (`Property`, `Value`) VALUES ('StartNowBox', '1')
INSERT INTO `CheckBox` (`Property`, `Value`) VALUES ('StartNowBox', '1')
INSERT INTO `CheckBox` (`Property`, `Value`) VALUES ('WatchBox', '1')
INSERT INTO `CheckBox` (`Property`, `Value`) VALUES ('ShutdownBox', '1')
INSERT INTO `CheckBox` (`Property`, `Value`) VALUES ('DailyBox', '1')

-- The sequence: the settings read and the folders resolved first, then the
-- welcome (or, with the product installed, the maintenance page), the
-- progress while the changes are made, and the page the setup ends on.
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('PrefillSettings', 'NOT Installed', 1290)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('WelcomeDlg', 'NOT Installed', 1296)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('MaintenanceDlg', 'Installed AND NOT RESUME AND NOT Preselected', 1297)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('ProgressDlg', '', 1299)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('ExitDlg', '', -1)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('UserExitDlg', '', -2)
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('FatalErrorDlg', '', -3)

-- The dialog's setup actions (TavrinSetup.dll), each immediate.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('PrefillSettings', 1, 'TavrinSetup', 'PrefillSettings')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('CheckServerPage', 1, 'TavrinSetup', 'CheckServerPage')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('CheckOperationPage', 1, 'TavrinSetup', 'CheckOperationPage')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('CheckLogPage', 1, 'TavrinSetup', 'CheckLogPage')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('CheckAccountPage', 1, 'TavrinSetup', 'CheckAccountPage')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('BrowseFolder', 1, 'TavrinSetup', 'BrowseFolder')
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('StartServiceNow', 1, 'TavrinSetup', 'StartServiceNow')

-- Welcome: what is installed and where.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('WelcomeDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Next', 'Next', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}Welcome to the setup of [ProductName] [ProductVersion]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'What', 'Text', 20, 56, 330, 40, 131075, '', 'This installs the Windows service LMRAPISVC, which starts the Tavrin server, keeps it running and asks it to stop when the service stops. The program goes into this folder:', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'Where', 'Text', 30, 100, 320, 20, 131075, '', '[INSTALLFOLDER]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'Next_steps', 'Text', 20, 130, 330, 50, 131075, '', 'The next pages ask where the server, its Java launcher and the transport library VYX32.dll are, how the service keeps the server running, where the server log goes, and which account it runs as. Nothing on this computer changes before you click Install.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'Back', 'PushButton', 180, 243, 56, 17, 1, '', '< &Back', 'Next')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'Next', 'PushButton', 236, 243, 56, 17, 3, '', '&Next >', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('WelcomeDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'Next')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('WelcomeDlg', 'Next', 'NewDialog', 'ServerDlg', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('WelcomeDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- The server's settings.  Next runs the same checks as the silent
-- install; a refusal comes back on the page (the page made again, with
-- the fields as typed and the reason under them).
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('ServerDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'ServerDirEdit', 'Next', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}The Tavrin server', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'Description', 'Text', 25, 26, 330, 12, 131075, '', 'Where the server is, and how it is started.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'ServerDirLabel', 'Text', 20, 52, 330, 10, 3, '', '&Server folder (it holds config.ini and pw.fil):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'ServerDirEdit', 'Edit', 20, 63, 262, 15, 7, 'SERVERDIR', '', 'ServerDirBrowse')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'ServerDirBrowse', 'PushButton', 288, 62, 62, 17, 3, '', 'Browse...', 'JavaDirEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaDirLabel', 'Text', 20, 84, 330, 10, 3, '', '&Java folder (it holds the Java launcher):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaDirEdit', 'Edit', 20, 95, 262, 15, 7, 'JAVADIR', '', 'JavaDirBrowse')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaDirBrowse', 'PushButton', 288, 94, 62, 17, 3, '', 'Browse...', 'JavaNameEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaNameLabel', 'Text', 20, 116, 120, 10, 3, '', 'Java launcher &file name:', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaNameEdit', 'Edit', 20, 127, 120, 15, 7, 'JAVANAME', '', 'JavaOptionsEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaOptionsLabel', 'Text', 150, 116, 200, 10, 3, '', 'Java &options (may be empty):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'JavaOptionsEdit', 'Edit', 150, 127, 200, 15, 7, 'JAVAOPTIONS', '', 'VyxDirEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'VyxDirLabel', 'Text', 20, 148, 330, 10, 3, '', 'Folder of the transport library &VYX32.dll (copied next to the service):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'VyxDirEdit', 'Edit', 20, 159, 262, 15, 7, 'VYXDIR', '', 'VyxDirBrowse')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'VyxDirBrowse', 'PushButton', 288, 158, 62, 17, 3, '', 'Browse...', 'Back')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'Refusal', 'Text', 20, 182, 330, 48, 131075, '', '{\TavrinRefusal}[PageRefusal]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'Back', 'PushButton', 180, 243, 56, 17, 3, '', '< &Back', 'Next')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'Next', 'PushButton', 236, 243, 56, 17, 3, '', '&Next >', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ServerDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'ServerDirEdit')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'ServerDirBrowse', '[BrowseProperty]', 'SERVERDIR', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'ServerDirBrowse', 'DoAction', 'BrowseFolder', '1', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'ServerDirBrowse', 'NewDialog', 'ServerDlg', '1', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'JavaDirBrowse', '[BrowseProperty]', 'JAVADIR', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'JavaDirBrowse', 'DoAction', 'BrowseFolder', '1', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'JavaDirBrowse', 'NewDialog', 'ServerDlg', '1', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'VyxDirBrowse', '[BrowseProperty]', 'VYXDIR', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'VyxDirBrowse', 'DoAction', 'BrowseFolder', '1', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'VyxDirBrowse', 'NewDialog', 'ServerDlg', '1', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'Back', 'NewDialog', 'WelcomeDlg', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'Next', 'DoAction', 'CheckServerPage', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'Next', 'NewDialog', 'ServerDlg', 'PageRefusal', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'Next', 'NewDialog', 'OperationDlg', 'NOT PageRefusal', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ServerDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- How the service runs the server, and how Windows starts the service
-- again when it fails, in seconds, hours and ticks; the recommended
-- operation is what the page shows unless told otherwise.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('OperationDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'WatchBox', 'Next', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}Keeping the server running', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'Description', 'Text', 25, 26, 330, 12, 131075, '', 'The recommended operation is already filled in.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'WatchBox', 'CheckBox', 20, 52, 330, 12, 3, 'WatchBox', '&Watch the server: start it again when it ends by itself', 'RestartEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'RestartLabel', 'Text', 20, 72, 225, 10, 3, '', 'Wait before it is started &again (seconds):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'RestartEdit', 'Edit', 250, 69, 60, 15, 7, 'RestartSeconds', '', 'StopEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'StopLabel', 'Text', 20, 92, 225, 10, 3, '', '&Time the server has to stop (seconds):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'StopEdit', 'Edit', 250, 89, 60, 15, 7, 'StopSeconds', '', 'ShutdownBox')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'ShutdownBox', 'CheckBox', 20, 110, 330, 12, 3, 'ShutdownBox', 'Stop the server the same way when Windows shuts &down', 'RecoveryEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'RecoveryTitle', 'Text', 20, 132, 330, 10, 3, '', 'When the service itself fails or gives up on the server:', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'RecoveryLabel', 'Text', 30, 148, 215, 10, 3, '', 'Windows &restarts it after (seconds; 0: leave as set):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'RecoveryEdit', 'Edit', 250, 145, 60, 15, 7, 'RecoverySeconds', '', 'ResetEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'ResetLabel', 'Text', 30, 168, 215, 10, 3, '', '&Failures are counted afresh after (hours):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'ResetEdit', 'Edit', 250, 165, 60, 15, 7, 'RecoveryResetHours', '', 'Back')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'Refusal', 'Text', 20, 186, 330, 44, 131075, '', '{\TavrinRefusal}[PageRefusal]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'Back', 'PushButton', 180, 243, 56, 17, 3, '', '< &Back', 'Next')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'Next', 'PushButton', 236, 243, 56, 17, 3, '', '&Next >', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('OperationDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'WatchBox')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('OperationDlg', 'Back', 'NewDialog', 'ServerDlg', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('OperationDlg', 'Next', 'DoAction', 'CheckOperationPage', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('OperationDlg', 'Next', 'NewDialog', 'OperationDlg', 'PageRefusal', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('OperationDlg', 'Next', 'NewDialog', 'LogDlg', 'NOT PageRefusal', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('OperationDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- Where what the server prints goes, and how much of it is kept: the size
-- in MB, the older files, a new file each day.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('LogDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'LogEdit', 'Next', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}The server log', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Description', 'Text', 25, 26, 330, 12, 131075, '', 'Where what the server prints goes, and how much of it is kept.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'LogLabel', 'Text', 20, 52, 330, 10, 3, '', 'Server &log file (empty: no log):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'LogEdit', 'Edit', 20, 63, 330, 15, 7, 'ServerLogPath', '', 'SizeEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'SizeLabel', 'Text', 20, 90, 225, 10, 3, '', 'Begin a new file when it would pass (&MB; 0: no limit):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'SizeEdit', 'Edit', 250, 87, 60, 15, 7, 'ServerLogMB', '', 'KeepEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'KeepLabel', 'Text', 20, 110, 225, 10, 3, '', '&Older files kept beside it (1 to 100):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'KeepEdit', 'Edit', 250, 107, 60, 15, 7, 'ServerLogFiles', '', 'DailyBox')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'DailyBox', 'CheckBox', 20, 128, 330, 12, 3, 'DailyBox', 'Also begin a new file with the first output of each &day', 'Back')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Names', 'Text', 20, 148, 330, 20, 131075, '', 'The older files bear the log file name and .1 (the newest), .2 and so on; the oldest beyond the number kept is deleted.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Refusal', 'Text', 20, 181, 330, 50, 131075, '', '{\TavrinRefusal}[PageRefusal]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Back', 'PushButton', 180, 243, 56, 17, 3, '', '< &Back', 'Next')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Next', 'PushButton', 236, 243, 56, 17, 3, '', '&Next >', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('LogDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'LogEdit')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('LogDlg', 'Back', 'NewDialog', 'OperationDlg', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('LogDlg', 'Next', 'DoAction', 'CheckLogPage', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('LogDlg', 'Next', 'NewDialog', 'LogDlg', 'PageRefusal', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('LogDlg', 'Next', 'NewDialog', 'AccountDlg', 'NOT PageRefusal', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('LogDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- The account the service and the server run as: SERVICEACCOUNT's choices,
-- the virtual account recommended, the one preselected the account the
-- silent install would take (LocalSystem on a first install given none).
-- The name field is shown for the two accounts that need one, the password
-- field (masked, SERVICEPASSWORD itself) for a user account only; what the
-- account may do in the server's folder is not asked for LocalSystem,
-- which is given nothing.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('AccountDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'AccountGroup', 'Next', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}The account the service runs as', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'Description', 'Text', 25, 26, 330, 12, 131075, '', 'The server the service starts runs as the same account.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'AccountGroup', 'RadioButtonGroup', 20, 50, 330, 74, 3, 'AccountChoice', '', 'NameEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'NameLabel', 'Text', 20, 131, 58, 10, 3, '', 'Account &name:', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'NameEdit', 'Edit', 80, 128, 125, 15, 7, 'AccountName', '', 'PasswordEdit')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'PasswordLabel', 'Text', 213, 131, 40, 10, 3, '', '&Password:', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'PasswordEdit', 'Edit', 255, 128, 95, 15, 2097159, 'SERVICEPASSWORD', '', 'AccessGroup')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'AccessLabel', 'Text', 20, 151, 330, 10, 3, '', 'What the account may do in the server folder (SERVERDIR):', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'AccessGroup', 'RadioButtonGroup', 20, 162, 330, 12, 3, 'SERVERDIRACCESS', '', 'Back')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'Refusal', 'Text', 20, 181, 330, 50, 131075, '', '{\TavrinRefusal}[PageRefusal]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'Back', 'PushButton', 180, 243, 56, 17, 3, '', '< &Back', 'Next')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'Next', 'PushButton', 236, 243, 56, 17, 3, '', '&Next >', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('AccountDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'AccountGroup')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('AccountChoice', 1, 'Virtual', 0, 0, 330, 12, '&Virtual account NT SERVICE\LMRAPISVC: its own, no password (recommended)')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('AccountChoice', 2, 'LocalSystem', 0, 12, 330, 12, '&LocalSystem: the most powerful account of this computer')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('AccountChoice', 3, 'LocalService', 0, 24, 330, 12, 'Local&Service: shared with other services, anonymous on the network')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('AccountChoice', 4, 'NetworkService', 0, 36, 330, 12, 'Net&workService: shared with other services, the computer on the network')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('AccountChoice', 5, 'Managed', 0, 48, 330, 12, 'A &managed service account, DOMAIN\name$: no password')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('AccountChoice', 6, 'User', 0, 60, 330, 12, 'A &user account, DOMAIN\user or .\user, with its password')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('SERVERDIRACCESS', 1, 'modify', 0, 0, 110, 12, 'M&odify (recommended)')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('SERVERDIRACCESS', 2, 'read', 115, 0, 100, 12, 'R&ead and run')
INSERT INTO `RadioButton` (`Property`, `Order`, `Value`, `X`, `Y`, `Width`, `Height`, `Text`) VALUES ('SERVERDIRACCESS', 3, 'none', 220, 0, 110, 12, 'No&thing: set by hand')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'NameLabel', 'Show', 'AccountChoice="Managed" OR AccountChoice="User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'NameLabel', 'Hide', 'AccountChoice<>"Managed" AND AccountChoice<>"User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'NameEdit', 'Show', 'AccountChoice="Managed" OR AccountChoice="User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'NameEdit', 'Hide', 'AccountChoice<>"Managed" AND AccountChoice<>"User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'NameEdit', 'Enable', 'AccountChoice="Managed" OR AccountChoice="User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'NameEdit', 'Disable', 'AccountChoice<>"Managed" AND AccountChoice<>"User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'PasswordLabel', 'Show', 'AccountChoice="User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'PasswordLabel', 'Hide', 'AccountChoice<>"User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'PasswordEdit', 'Show', 'AccountChoice="User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'PasswordEdit', 'Hide', 'AccountChoice<>"User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'PasswordEdit', 'Enable', 'AccountChoice="User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'PasswordEdit', 'Disable', 'AccountChoice<>"User"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'AccessLabel', 'Enable', 'AccountChoice<>"LocalSystem"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'AccessLabel', 'Disable', 'AccountChoice="LocalSystem"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'AccessGroup', 'Enable', 'AccountChoice<>"LocalSystem"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('AccountDlg', 'AccessGroup', 'Disable', 'AccountChoice="LocalSystem"')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('AccountDlg', 'Back', 'NewDialog', 'LogDlg', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('AccountDlg', 'Next', 'DoAction', 'CheckAccountPage', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('AccountDlg', 'Next', 'NewDialog', 'AccountDlg', 'PageRefusal', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('AccountDlg', 'Next', 'NewDialog', 'ReadyDlg', 'NOT PageRefusal', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('AccountDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- Ready: what the install does, Install the default.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('ReadyDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Install', 'Install', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}Ready to install', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'What', 'Text', 20, 56, 330, 30, 131075, '', 'Setup installs the service LMRAPISVC into [INSTALLFOLDER]. It runs as [ServiceStartName] and starts the server in', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'ServerDir', 'Text', 30, 88, 320, 20, 131075, '', '[SERVERDIR]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'With', 'Text', 20, 112, 330, 10, 131075, '', 'with', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'Launcher', 'Text', 30, 126, 320, 30, 131075, '', '[JAVADIR]\[JAVANAME] [JAVAOPTIONS]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'Go', 'Text', 20, 170, 330, 30, 131075, '', 'Click Install to begin, or Back to change a setting.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'Back', 'PushButton', 180, 243, 56, 17, 3, '', '< &Back', 'Install')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'Install', 'PushButton', 236, 243, 56, 17, 3, '', '&Install', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ReadyDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'Back')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ReadyDlg', 'Back', 'NewDialog', 'AccountDlg', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ReadyDlg', 'Install', 'EndDialog', 'Return', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ReadyDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- Maintenance: the product is installed; repair it or remove it.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('MaintenanceDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Repair', 'Repair', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}[ProductName] [ProductVersion] is installed', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'Repair', 'PushButton', 20, 60, 70, 17, 3, '', '&Repair', 'Remove')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'RepairText', 'Text', 100, 60, 250, 30, 3, '', 'Installs the program again where it was missing or damaged, with the settings it has.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'Remove', 'PushButton', 20, 100, 70, 17, 3, '', 'Re&move', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'RemoveText', 'Text', 100, 100, 250, 40, 3, '', 'Stops and removes the service, the program and its settings. The server, its folder and the server log stay.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('MaintenanceDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'Repair')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Repair', 'ReinstallMode', 'omus', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Repair', 'Reinstall', 'ALL', '1', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Repair', 'EndDialog', 'Return', '1', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Remove', '[REMOVE]', 'ALL', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Remove', 'Remove', 'ALL', '1', 2)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Remove', 'EndDialog', 'Return', '1', 3)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('MaintenanceDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)

-- Progress, while the changes are made: modeless (attributes 1).  Its
-- default button is a Next that stays disabled, so that Enter never
-- cancels an install under way; Cancel and Escape still ask.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('ProgressDlg', 50, 50, 370, 270, 1, '[ProductName] Setup', 'Cancel', 'Next', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}Installing [ProductName]', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'Wait', 'Text', 20, 60, 330, 20, 131075, '', 'Please wait while the service is set up.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'ActionText', 'Text', 20, 90, 330, 12, 131075, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'ProgressBar', 'ProgressBar', 20, 108, 330, 12, 65537, '', 'Progress done', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'Back', 'PushButton', 180, 243, 56, 17, 1, '', '< &Back', 'Next')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'Next', 'PushButton', 236, 243, 56, 17, 1, '', '&Next >', 'Cancel')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ProgressDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, '', 'Cancel', 'Back')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ProgressDlg', 'Cancel', 'SpawnDialog', 'CancelDlg', '1', 1)
INSERT INTO `EventMapping` (`Dialog_`, `Control_`, `Event`, `Attribute`) VALUES ('ProgressDlg', 'ActionText', 'ActionText', 'Text')
INSERT INTO `EventMapping` (`Dialog_`, `Control_`, `Event`, `Attribute`) VALUES ('ProgressDlg', 'ProgressBar', 'SetProgress', 'Progress')

-- The end of the setup: done (with the box that starts the service),
-- cancelled, or failed.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('ExitDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Finish', 'Finish', 'Finish')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}[ProductName] is set up', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'RemovedTitle', 'Text', 15, 10, 340, 15, 131074, '', '{\TavrinTitle}[ProductName] is removed', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'Installed', 'Text', 20, 56, 330, 40, 131075, '', 'The service LMRAPISVC is installed. It starts with Windows; its events go to the Application event log under LMRAPISVC.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'Removed', 'Text', 20, 56, 330, 40, 131074, '', 'The service LMRAPISVC, its program and its settings are removed.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'StartNow', 'CheckBox', 20, 104, 330, 12, 3, 'StartNowBox', '&Start the service now', 'Finish')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ExitDlg', 'Finish', 'PushButton', 304, 243, 56, 17, 3, '', '&Finish', 'StartNow')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('ExitDlg', 'Title', 'Hide', 'REMOVE~="ALL"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('ExitDlg', 'RemovedTitle', 'Show', 'REMOVE~="ALL"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('ExitDlg', 'Installed', 'Hide', 'REMOVE~="ALL"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('ExitDlg', 'Removed', 'Show', 'REMOVE~="ALL"')
INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('ExitDlg', 'StartNow', 'Hide', 'REMOVE~="ALL"')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ExitDlg', 'Finish', 'DoAction', 'StartServiceNow', 'StartNowBox AND NOT REMOVE~="ALL"', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ExitDlg', 'Finish', 'EndDialog', 'Return', '1', 2)

INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('UserExitDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Finish', 'Finish', 'Finish')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('UserExitDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}Setup was cancelled', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('UserExitDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('UserExitDlg', 'Text', 'Text', 20, 56, 330, 40, 131075, '', '[ProductName] was not set up, and nothing on this computer was changed.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('UserExitDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('UserExitDlg', 'Finish', 'PushButton', 304, 243, 56, 17, 3, '', '&Finish', '')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('UserExitDlg', 'Finish', 'EndDialog', 'Exit', '1', 1)

INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('FatalErrorDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Finish', 'Finish', 'Finish')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('FatalErrorDlg', 'Title', 'Text', 15, 10, 340, 15, 131075, '', '{\TavrinTitle}Setup ended early', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('FatalErrorDlg', 'TopLine', 'Line', 0, 44, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('FatalErrorDlg', 'Text', 'Text', 20, 56, 330, 60, 131075, '', 'Setup ended before [ProductName] was set up; what it had changed is undone. The message before this page said why; run msiexec with /l*v and a file name for the whole story.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('FatalErrorDlg', 'BottomLine', 'Line', 0, 234, 370, 0, 1, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('FatalErrorDlg', 'Finish', 'PushButton', 304, 243, 56, 17, 3, '', '&Finish', '')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('FatalErrorDlg', 'Finish', 'EndDialog', 'Exit', '1', 1)

-- Asked before a cancel: No is the default and what Escape answers.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('CancelDlg', 50, 50, 260, 85, 3, '[ProductName] Setup', 'No', 'No', 'No')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('CancelDlg', 'Text', 'Text', 15, 12, 230, 30, 131075, '', 'Cancel the setup of [ProductName]? What it has changed so far is undone.', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('CancelDlg', 'Yes', 'PushButton', 72, 57, 56, 17, 3, '', '&Yes', 'No')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('CancelDlg', 'No', 'PushButton', 132, 57, 56, 17, 3, '', '&No', 'Yes')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('CancelDlg', 'Yes', 'EndDialog', 'Exit', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('CancelDlg', 'No', 'EndDialog', 'Return', '1', 1)

-- The error dialog (the ErrorDialog property): the installer's errors at
-- full UI, the text in ErrorText, each button ending it with its answer.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, `Control_Cancel`) VALUES ('ErrorDlg', 50, 10, 270, 105, 65539, '[ProductName] Setup', 'ErrorText', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'ErrorText', 'Text', 15, 10, 240, 60, 131075, '', '', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'Y', 'PushButton', 80, 80, 56, 17, 3, '', '&Yes', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'N', 'PushButton', 140, 80, 56, 17, 3, '', '&No', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'O', 'PushButton', 107, 80, 56, 17, 3, '', 'OK', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'C', 'PushButton', 200, 80, 56, 17, 3, '', 'Cancel', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'A', 'PushButton', 20, 80, 56, 17, 3, '', '&Abort', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'R', 'PushButton', 80, 80, 56, 17, 3, '', '&Retry', '')
INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`, `Control_Next`) VALUES ('ErrorDlg', 'I', 'PushButton', 140, 80, 56, 17, 3, '', '&Ignore', '')
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'Y', 'EndDialog', 'ErrorYes', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'N', 'EndDialog', 'ErrorNo', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'O', 'EndDialog', 'ErrorOk', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'C', 'EndDialog', 'ErrorCancel', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'A', 'EndDialog', 'ErrorAbort', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'R', 'EndDialog', 'ErrorRetry', '1', 1)
INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES ('ErrorDlg', 'I', 'EndDialog', 'ErrorIgnore', '1', 1)
