// The setup actions that configure the service once it is created.
//
//   QuoteServicePath  sets its path in double quotes, so that a path with
//                     blanks cannot start C:\Program.exe in its place
//   ConfigurePreshutdown
//                     gives the service's stop at Windows shutdown the time
//                     it needs
//   ConfigureRecovery has the service manager start the service again after
//                     a failure, a give-up of the watch included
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

static_assert(RECOVERY_RESTART == SC_ACTION_RESTART, "the plan's restart is the manager's");

SETUP_ACTION ConfigureRecovery(MSIHANDLE install)
{
    // RECOVERYDELAY and RECOVERYRESET as CheckSettings left them, handed
    // over by the action that schedules this one.
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    char text[PROPERTY_CHARS];
    if (!GetProperty(install, L"CustomActionData", value, &length))
    {
        value[0] = L'\0';
    }
    Narrow(value, text, sizeof text);
    unsigned long delayMs = 0;
    unsigned long resetSeconds = 0;
    if (!ReadRecoveryData(text, &delayMs, &resetSeconds))
    {
        Log(install, "ConfigureRecovery: no recovery settings given");
        return ERROR_INSTALL_FAILURE;
    }
    const RecoveryPlan plan = PlanRecovery(delayMs, resetSeconds);
    RecoveryAnswer answer = {false, 0, false, 0, false};
    if (plan.change)
    {
        // A restart among the actions takes the right to start the service;
        // telling an unknown flag from a failed change takes a read.
        SC_HANDLE manager = NULL;
        const SC_HANDLE service =
            OpenTheService(&manager, SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_QUERY_CONFIG);
        SC_ACTION actions[RECOVERY_ACTIONS];
        for (size_t i = 0; i < RECOVERY_ACTIONS; ++i)
        {
            actions[i].Type = static_cast<SC_ACTION_TYPE>(plan.action[i]);
            actions[i].Delay = plan.delayMs[i];
        }
        // No reboot message and no command: those of the actions stay as
        // they are.
        SERVICE_FAILURE_ACTIONSW failure = {plan.resetSeconds, NULL, NULL, RECOVERY_ACTIONS,
                                            actions};
        answer.actionsSet =
            service != NULL &&
            ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
        answer.actionsError = answer.actionsSet ? 0 : GetLastError();
        if (answer.actionsSet)
        {
            SERVICE_FAILURE_ACTIONS_FLAG flag = {plan.failureFlag ? TRUE : FALSE};
            answer.flagSet =
                ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag) != FALSE;
            answer.flagError = answer.flagSet ? 0 : GetLastError();
            answer.flagUnknown =
                !answer.flagSet &&
                ServiceConfigLevelUnknown(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG,
                                          answer.flagError);
        }
        if (service != NULL)
        {
            CloseServiceHandle(service);
            CloseServiceHandle(manager);
        }
    }
    char line[REASON_SIZE];
    const bool goesOn = RecoveryOutcome(plan, answer, line, sizeof line);
    Log(install, line);
    return goesOn ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
