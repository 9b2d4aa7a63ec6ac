#include "launch/launch.h"

#include "eventlog/eventlog.h"
#include "eventlog/messages.h"
#include "launch/resolve.h"

#include <stdio.h>
#include <string.h>

const char SERVER_MAIN_CLASS[] = "com.lumora.api.Tavrin";

namespace
{
// Unquoted, a program path such as C:\Program Files\Java\bin\java.exe makes
// Windows try C:\Program.exe first (a service running as LocalSystem would
// run whatever stands there), and the launcher would take the rest of its own
// path as arguments.  A path that already holds a quote is left as the
// administrator wrote it: they have taken the quoting into their own hands.
bool NeedsQuotes(const char *path)
{
    return strpbrk(path, " \t") != NULL && strchr(path, '"') == NULL;
}
} // namespace

LONG BuildLaunchCommand(char *commandLine, char *workDir)
{
    char javaPath[JAVA_PATH_SIZE];
    char options[SETTING_BUFFER_SIZE];
    memset(javaPath, 0, sizeof(javaPath));
    memset(options, 0, sizeof(options));
    memset(workDir, 0, LAUNCH_DIR_SIZE);

    LONG result = ReadLaunchSettings(javaPath, workDir, options);
    if (result != ERROR_SUCCESS)
    {
        return result;
    }

    // The buffer is sized for the longest settings the reads accept, quotes
    // included, so no accepted setting is ever cut short here.
    snprintf(commandLine, LAUNCH_COMMAND_SIZE, NeedsQuotes(javaPath) ? "\"%s\" %s %s" : "%s %s %s",
             javaPath, options, SERVER_MAIN_CLASS);
    return ERROR_SUCCESS;
}

BOOL LaunchServer(char *commandLine, const char *workDir)
{
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);

    // The new process's handles are never used: the server is stopped by its
    // administration port, not through them.
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));

    BOOL started = CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, DETACHED_PROCESS, NULL,
                                  workDir, &startup, &process);
    if (!started)
    {
        LogEvent(MSG_CREATE_PROCESS_FAILED, EVENTLOG_ERROR_TYPE);
    }
    return started;
}

namespace
{
typedef BOOL(WINAPI *InitializeAttributeListFn)(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count,
                                                DWORD flags, PSIZE_T size);
typedef BOOL(WINAPI *UpdateAttributeFn)(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags,
                                        ULONG_PTR attribute, LPVOID value, SIZE_T size,
                                        LPVOID previous, PSIZE_T returnSize);
typedef void(WINAPI *DeleteAttributeListFn)(LPPROC_THREAD_ATTRIBUTE_LIST list);

// One attribute needs a few dozen bytes on either build; the system says how
// many, and a list that would not fit is simply not used.
const size_t ATTRIBUTE_LIST_WORDS = 32;

// A list that names the one handle the server may inherit.  Its calls exist
// from Windows Vista on.
struct HandleList
{
    ULONG_PTR memory[ATTRIBUTE_LIST_WORDS];
    HANDLE handles[1];
    DeleteAttributeListFn remove;
    bool ready;
};

void PrepareHandleList(HandleList *list, HANDLE output)
{
    memset(list, 0, sizeof *list);
    const char kernel[] = "kernel32.dll";
    InitializeAttributeListFn initialize =
        ResolveSystemCall<InitializeAttributeListFn>(kernel, "InitializeProcThreadAttributeList");
    UpdateAttributeFn update =
        ResolveSystemCall<UpdateAttributeFn>(kernel, "UpdateProcThreadAttribute");
    list->remove =
        ResolveSystemCall<DeleteAttributeListFn>(kernel, "DeleteProcThreadAttributeList");
    if (initialize == NULL || update == NULL || list->remove == NULL)
    {
        return;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = (LPPROC_THREAD_ATTRIBUTE_LIST)list->memory;
    SIZE_T size = 0;
    initialize(NULL, 1, 0, &size);
    if (size == 0 || size > sizeof list->memory)
    {
        return;
    }
    size = sizeof list->memory;
    if (!initialize(attributes, 1, 0, &size))
    {
        return;
    }
    list->handles[0] = output;
    if (!update(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list->handles,
                sizeof list->handles, NULL, NULL))
    {
        list->remove(attributes);
        return;
    }
    list->ready = true;
}
} // namespace

BOOL LaunchWatchedServer(char *commandLine, const char *workDir, HANDLE output,
                         PROCESS_INFORMATION *process, DWORD *error)
{
    memset(process, 0, sizeof *process);
    *error = 0;

    STARTUPINFOEXA startup;
    memset(&startup, 0, sizeof startup);
    GetStartupInfoA(&startup.StartupInfo);

    BOOL inherit = FALSE;
    DWORD flags = DETACHED_PROCESS;
    HandleList list;
    list.ready = false;
    if (output != NULL)
    {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = NULL;
        startup.StartupInfo.hStdOutput = output;
        startup.StartupInfo.hStdError = output;
        inherit = TRUE;
        PrepareHandleList(&list, output);
        if (list.ready)
        {
            startup.StartupInfo.cb = sizeof startup;
            startup.lpAttributeList = (LPPROC_THREAD_ATTRIBUTE_LIST)list.memory;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    }

    BOOL started = CreateProcessA(NULL, commandLine, NULL, NULL, inherit, flags, NULL, workDir,
                                  &startup.StartupInfo, process);
    if (!started)
    {
        *error = GetLastError();
        memset(process, 0, sizeof *process);
        LogEvent(MSG_CREATE_PROCESS_FAILED, EVENTLOG_ERROR_TYPE);
        // The event takes the last error first; put it back for the caller
        // all the same.
        SetLastError(*error);
    }
    if (list.ready)
    {
        list.remove((LPPROC_THREAD_ATTRIBUTE_LIST)list.memory);
    }
    return started;
}
