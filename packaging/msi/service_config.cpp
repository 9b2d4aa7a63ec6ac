// The setup actions that configure the service once it is created.
//
//   QuoteServicePath  sets its path in double quotes, so that a path with
//                     blanks cannot start C:\Program.exe in its place
//   ConfigurePreshutdown
//                     gives the service's stop at Windows shutdown the time
//                     it needs
#include "packaging/msi/setup_msi.h"
#include "packaging/msi/setup_rules.h"

#include <stdio.h>
#include <string.h>

SETUP_ACTION QuoteServicePath(MSIHANDLE install)
{
    // The path of the installed TavrinSvc.exe, handed over by the action
    // that schedules this one.
    wchar_t path[PROPERTY_CHARS];
    DWORD length = 0;
    if (!GetProperty(install, L"CustomActionData", path, &length) || length == 0)
    {
        Log(install, "QuoteServicePath: no path given");
        return ERROR_INSTALL_FAILURE;
    }
    wchar_t quoted[PROPERTY_CHARS + 2];
    quoted[0] = L'"';
    lstrcpynW(quoted + 1, path, PROPERTY_CHARS);
    lstrcatW(quoted, L"\"");

    char shown[ANSI_SIZE];
    ShowText(quoted, shown);
    char text[ANSI_SIZE + 128];
    const SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    const SC_HANDLE service =
        manager == NULL ? NULL : OpenServiceW(manager, SERVICE_NAME, SERVICE_CHANGE_CONFIG);
    const BOOL changed =
        service != NULL &&
        ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                             quoted, NULL, NULL, NULL, NULL, NULL, NULL);
    const DWORD error = GetLastError();
    if (service != NULL)
    {
        CloseServiceHandle(service);
    }
    if (manager != NULL)
    {
        CloseServiceHandle(manager);
    }
    if (!changed)
    {
        snprintf(text, sizeof text,
                 "QuoteServicePath: setting the path of LMRAPISVC to %s failed (%lu)", shown,
                 static_cast<unsigned long>(error));
        Log(install, text);
        return ERROR_INSTALL_FAILURE;
    }
    snprintf(text, sizeof text, "QuoteServicePath: the path of LMRAPISVC is %s", shown);
    Log(install, text);
    return ERROR_SUCCESS;
}

SETUP_ACTION ConfigurePreshutdown(MSIHANDLE install)
{
    // STOPTIMEOUT as CheckSettings left it, handed over by the action that
    // schedules this one.
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    char text[PROPERTY_CHARS];
    unsigned long stopTimeout = 0;
    char reason[REASON_SIZE];
    if (!GetProperty(install, L"CustomActionData", value, &length))
    {
        value[0] = L'\0';
    }
    Narrow(value, text, sizeof text);
    const NumberSetting *setting = NULL;
    for (const NumberSetting &each : NUMBER_SETTING)
    {
        if (strcmp(each.property, "STOPTIMEOUT") == 0)
        {
            setting = &each;
        }
    }
    if (setting == NULL || length == 0 ||
        !AcceptNumber(*setting, text, &stopTimeout, reason, sizeof reason))
    {
        Log(install, "ConfigurePreshutdown: no stop timeout given");
        return ERROR_INSTALL_FAILURE;
    }
    SERVICE_PRESHUTDOWN_INFO info;
    info.dwPreshutdownTimeout = PreshutdownTimeout(stopTimeout);

    SC_HANDLE manager = NULL;
    const SC_HANDLE service = OpenTheService(&manager, SERVICE_CHANGE_CONFIG);
    const BOOL changed =
        service != NULL && ChangeServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &info);
    const DWORD error = GetLastError();
    if (service != NULL)
    {
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    if (!changed && error == ERROR_INVALID_LEVEL)
    {
        // Windows before Vista has no preshutdown notification: the service
        // stops at the shutdown control there, within the system's own wait.
        Log(install, "ConfigurePreshutdown: this Windows has no preshutdown timeout to set");
        return ERROR_SUCCESS;
    }
    if (!changed)
    {
        snprintf(text, sizeof text,
                 "ConfigurePreshutdown: setting the preshutdown timeout of LMRAPISVC failed (%lu)",
                 static_cast<unsigned long>(error));
        Log(install, text);
        return ERROR_INSTALL_FAILURE;
    }
    snprintf(text, sizeof text,
             "ConfigurePreshutdown: the preshutdown timeout of LMRAPISVC is %lu ms",
             static_cast<unsigned long>(info.dwPreshutdownTimeout));
    Log(install, text);
    return ERROR_SUCCESS;
}
