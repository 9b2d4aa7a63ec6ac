// The service's account, for the setup actions: the checks CheckSettings
// makes of it, and the right to log on as a service that GrantAccess gives
// and RevokeGrants takes back.
#ifndef TAVRIN_PACKAGING_MSI_ACCOUNT_H
#define TAVRIN_PACKAGING_MSI_ACCOUNT_H

#include "packaging/msi/setup_msi.h"

// The most characters of the grants CheckSettings hands on to GrantAccess.
const DWORD GRANT_DATA_CHARS = 8192;

// Before anything changes: which account the service is to run as
// (SERVICEACCOUNT, or on an upgrade or a repair given none the installed
// service's), whether SERVICEPASSWORD goes with it, its SID, and the grants
// it is to be given (SERVERDIR, SERVERDIRACCESS and SERVERLOG as checked
// already).  Sets ServiceStartName, which the ServiceInstall row takes,
// and GrantAccess, the grants for the action of that name; refuses, saying
// what to do, an account the service could not run as, and, repairing, an
// account other than the installed service's.
UINT CheckServiceAccount(MSIHANDLE install, bool takeInstalled, bool repairing);

// The account the installed service runs as (its ObjectName), into
// account (PROPERTY_CHARS); false when there is no such service or it
// cannot be read.
bool InstalledAccount(wchar_t *account);

// The right to log on as a service, SeServiceLogonRight, held directly by
// the account (as the local security policy lists it).  Each returns 0 or
// the system's error.
DWORD HoldsServiceLogon(PSID sid, bool *holds);
DWORD AddServiceLogon(PSID sid);
DWORD RemoveServiceLogon(PSID sid);

#endif
