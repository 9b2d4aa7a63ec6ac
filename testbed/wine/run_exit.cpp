// run_exit: starts a program, waits for it and prints its whole exit code.
//
//   run_exit.exe <program> [arguments...]
//
// Wine hands a Unix caller only the low 8 bits of a program's exit code
// (1063 arrives as 39); run under Wine, this program reads the full 32-bit
// value on the Windows side.  The rest of our own command line is passed on
// byte for byte, so arguments such as "?NT" reach the program untouched.
// Prints "exit code: <n>" and ends with 0, or with 1 when the program could
// not be started.  With TAVRIN_RUN_OUTPUT naming a file, the program's
// standard output and standard error go to it (made anew, opened for
// appending as a service without a pipe hands a server its log): the
// stand-in server's own speed into a file.  With TAVRIN_RUN_OUTPUT "pipe",
// they go into a pipe that this program reads and discards: the speed of
// a pipe alone.
#include <windows.h>

#include <stdio.h>
#include <string.h>

// Our own command line past the program name that started us.
static const char *SkipOwnName(const char *line)
{
    if (*line == '"')
    {
        ++line;
        while (*line != '\0' && *line != '"')
        {
            ++line;
        }
        if (*line == '"')
        {
            ++line;
        }
    }
    else
    {
        while (*line != '\0' && *line != ' ' && *line != '\t')
        {
            ++line;
        }
    }
    while (*line == ' ' || *line == '\t')
    {
        ++line;
    }
    return line;
}

int main()
{
    const size_t COMMAND_SIZE = 32768; // the longest command line Windows takes
    static char command[COMMAND_SIZE];
    snprintf(command, sizeof command, "%s", SkipOwnName(GetCommandLineA()));
    if (command[0] == '\0')
    {
        fprintf(stderr, "usage: run_exit.exe <program> [arguments...]\n");
        return 1;
    }

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    char output[MAX_PATH] = "";
    HANDLE file = INVALID_HANDLE_VALUE;
    const DWORD length = GetEnvironmentVariableA("TAVRIN_RUN_OUTPUT", output, sizeof output);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    if (strcmp(output, "pipe") == 0 && length == 4)
    {
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
        if (!CreatePipe(&pipe, &file, &inheritable, 1024 * 1024) ||
            !SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0))
        {
            fprintf(stderr, "run_exit: cannot make a pipe: error %lu\n", GetLastError());
            return 1;
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = file;
        startup.hStdError = file;
    }
    else if (length > 0 && length < sizeof output)
    {
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
        file = CreateFileA(output, FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
        {
            fprintf(stderr, "run_exit: cannot open %s: error %lu\n", output, GetLastError());
            return 1;
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = file;
        startup.hStdError = file;
    }
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessA(NULL, command, NULL, NULL, file != INVALID_HANDLE_VALUE, 0, NULL, NULL,
                        &startup, &process))
    {
        fprintf(stderr, "run_exit: cannot start %s: error %lu\n", command, GetLastError());
        return 1;
    }
    if (pipe != INVALID_HANDLE_VALUE)
    {
        CloseHandle(file);
        static char discarded[65536];
        DWORD read = 0;
        while (ReadFile(pipe, discarded, sizeof discarded, &read, NULL))
        {
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    printf("exit code: %lu\n", code);
    fflush(stdout);
    return 0;
}
