// The Windows Installer plumbing the package's setup actions share: reading
// a property, a line in the install log, a refusal, the conversions between
// the installer's wide text and what the service reads, and the service's
// handle.  Each action lives in the file of its concern:
//
//   check_settings.cpp  before anything changes (CheckSettings, StoreValues)
//   setup_dialog.cpp    the setup dialog's pages (PrefillSettings, the
//                       checks behind Next, BrowseFolder, StartServiceNow)
//   service_config.cpp  the service's configuration once it is created
//                       (QuoteServicePath, ConfigurePreshutdown,
//                       ConfigureRecovery)
//   permissions.cpp     what the package secures (SecureLogFolder)
//   account.cpp         the service's account (its checks, called by
//                       CheckSettings; ForgetPassword, ConfigureServiceSid)
//                       and the right to log on as a service
//   grants.cpp          what the account is granted, recorded and taken
//                       back (GrantAccess, RevokeGrants)
#ifndef TAVRIN_PACKAGING_MSI_SETUP_MSI_H
#define TAVRIN_PACKAGING_MSI_SETUP_MSI_H

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <stddef.h>

// The entry points Windows Installer looks up in TavrinSetup.dll.
#define SETUP_ACTION extern "C" __declspec(dllexport) UINT __stdcall

extern const wchar_t SERVICE_NAME[]; // L"LMRAPISVC"

// Property values are read into buffers of this many characters; a longer
// value is refused by its length alone.
const DWORD PROPERTY_CHARS = 1024;
// The same text in the ANSI code page: at most four bytes a character.
const size_t ANSI_SIZE = 4 * PROPERTY_CHARS;

// Writes text to the installation's log.
void Log(MSIHANDLE install, const char *text);

// Shows the reason as an error (a message box with a user interface, a
// line of the log in any case) and fails the installation.  While a page
// of the setup dialog checks what was typed on it (RefusalsOnPage), the
// reason goes to the property the page shows instead, and the installation
// goes on: the page stays, with the reason under its fields.
UINT Refuse(MSIHANDLE install, const char *reason);

// Tells the person at the setup something that went wrong without ending
// it (a warning's message box with a user interface, a line of the log in
// any case).
void Tell(MSIHANDLE install, const char *text);

// Where Refuse puts its reason from now on: the named property (a page's),
// or, given NULL, the installer's error as before.  One action at a time
// runs in this library, so a setting for the call under way is enough.
void RefusalsOnPage(const wchar_t *property);

// Reads a property (value holds PROPERTY_CHARS characters).  Returns false
// when it does not fit, with its length in *length; otherwise *length is
// the length read.
bool GetProperty(MSIHANDLE install, const wchar_t *name, wchar_t *value, DWORD *length);

// As GetProperty, into a buffer of chars characters.
bool GetLongProperty(MSIHANDLE install, const wchar_t *name, wchar_t *value, DWORD chars,
                     DWORD *length);

// Whether the property is set (a value too long to read counts as set).
bool HasProperty(MSIHANDLE install, const wchar_t *name);

// The value in the ANSI code page, as the service reads it, and whether
// every character has a place there.  False when it does not fit.
bool ToAnsi(const wchar_t *value, char *text, size_t size, bool *representable);

// A wide text as it is shown in the log and in a refusal: in the ANSI code
// page, or empty when it does not convert (shown holds ANSI_SIZE bytes).
void ShowText(const wchar_t *value, char *shown);

// An ASCII name as the wide text the installer's W functions take.
void Widen(const char *ascii, wchar_t *wide, size_t size);

// The value with every character outside ASCII as '?', for the rules that
// accept ASCII digits only.
void Narrow(const wchar_t *wide, char *ascii, size_t size);

// Opens the service with the access given; NULL (with *manager NULL too)
// when it cannot, GetLastError saying why.
SC_HANDLE OpenTheService(SC_HANDLE *manager, DWORD access);

// Whether a ChangeServiceConfig2 of the level failed, with error, because
// this system does not know the level (Windows before Vista knows neither
// the service SID type nor the failure-actions flag) rather than because
// the change itself failed.  Such a system answers ERROR_INVALID_LEVEL; an
// answer of ERROR_INVALID_PARAMETER counts only when a read of the same
// level is refused as unknown too, so that a real failure on a system that
// knows the level is never passed over.
bool ServiceConfigLevelUnknown(SC_HANDLE service, DWORD level, DWORD error);

#endif
