// The checks of check_settings.cpp that the setup dialog's pages run on
// their own (setup_dialog.cpp): each refuses through Refuse, so that on a
// page the reason goes to the page (RefusalsOnPage).
#ifndef TAVRIN_PACKAGING_MSI_CHECK_SETTINGS_H
#define TAVRIN_PACKAGING_MSI_CHECK_SETTINGS_H

#include "packaging/msi/setup_msi.h"
#include "packaging/msi/setup_rules.h"

// Whether an upgrade or a repair is under way: what is installed is kept
// unless told otherwise.
bool TakesInstalledValues(MSIHANDLE install);

// Refuses an install over a newer version of the product.
UINT CheckNotNewer(MSIHANDLE install);

// The four settings, the program's folder and VYXDIR (with the VYX32.dll
// it must hold): each left empty takes the installed value when
// takeInstalled.
UINT CheckServerSettings(MSIHANDLE install, bool takeInstalled);

// The server log and the four numbers of the service's operation: each
// left "default" takes the installed value when takeInstalled, else the
// package's default; each property is left as the Registry row writes it
// (digits; the log's path, or 0 for none).
UINT CheckServerLog(MSIHANDLE install, bool takeInstalled);
UINT CheckNumber(MSIHANDLE install, const NumberSetting &setting, bool takeInstalled);

// What the service's account is given on the server's folder
// (SERVERDIRACCESS): left out, the installed choice when takeInstalled,
// else modify; the property is left as the word the package keeps.
UINT CheckServerDirAccess(MSIHANDLE install, bool takeInstalled);

// The installed REG_DWORD's digits that the package's search found for the
// property, or NULL; found is the buffer they are read into.
const char *FoundNumberOf(MSIHANDLE install, const char *property, char *found, size_t size);

// Refuses a service of the product's name that this package did not install.
UINT CheckNoOtherService(MSIHANDLE install);

// Sets property to the installed value the package's search found (the
// property named found), when there is one; value (PROPERTY_CHARS) and
// *length become it.
void TakeInstalledValue(MSIHANDLE install, const wchar_t *property, const wchar_t *found,
                        wchar_t *value, DWORD *length);

#endif
