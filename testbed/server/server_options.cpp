#include "server_options.h"

#include <stdio.h>
#include <string.h>

namespace
{
const char PREFIX[] = "-Dstandin.";
const size_t PREFIX_LENGTH = sizeof PREFIX - 1;
const unsigned long MAX_MS = 2147483647UL;
const unsigned long MAX_EXIT_CODE = 4294967295UL;
const unsigned long MAX_COUNT = 4294967295UL;
const int MAX_DIGITS = 10;

// The value of option name=value in argument, or NULL when argument is not
// that option.
const char *ValueOf(const char *argument, const char *name)
{
    size_t length = strlen(name);
    if (strncmp(argument, name, length) != 0 || argument[length] != '=')
    {
        return NULL;
    }
    return argument + length + 1;
}

// Decimal digits only, at most max.
bool ReadNumber(const char *text, unsigned long max, unsigned long *number)
{
    unsigned long long value = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        if (++digits > MAX_DIGITS)
        {
            return false;
        }
        value = value * 10 + (unsigned long long)(*text - '0');
    }
    if (digits == 0 || *text != '\0' || value > max)
    {
        return false;
    }
    *number = (unsigned long)value;
    return true;
}

bool ReadMs(const char *text, long *ms)
{
    unsigned long number = 0;
    if (!ReadNumber(text, MAX_MS, &number))
    {
        return false;
    }
    *ms = (long)number;
    return true;
}
} // namespace

bool ParseServerOptions(int count, char **arguments, ServerOptions *options)
{
    options->exitAfterMs = STANDIN_NEVER;
    options->exitCode = 0;
    options->stopDelayMs = STANDIN_NEVER;
    options->ignoreStop = false;
    options->lines = 0;
    options->ticks = 0;
    for (int i = 0; i < count; ++i)
    {
        if (strncmp(arguments[i], PREFIX, PREFIX_LENGTH) != 0)
        {
            continue;
        }
        const char *option = arguments[i] + PREFIX_LENGTH;
        const char *value = NULL;
        bool ok = true;
        if ((value = ValueOf(option, "exit")) != NULL)
        {
            ok = ReadMs(value, &options->exitAfterMs);
        }
        else if ((value = ValueOf(option, "code")) != NULL)
        {
            ok = ReadNumber(value, MAX_EXIT_CODE, &options->exitCode);
        }
        else if ((value = ValueOf(option, "stopDelay")) != NULL)
        {
            ok = ReadMs(value, &options->stopDelayMs);
        }
        else if ((value = ValueOf(option, "lines")) != NULL)
        {
            ok = ReadNumber(value, MAX_COUNT, &options->lines);
        }
        else if ((value = ValueOf(option, "ticks")) != NULL)
        {
            ok = ReadNumber(value, MAX_COUNT, &options->ticks);
        }
        else if (strcmp(option, "ignoreStop") == 0)
        {
            options->ignoreStop = true;
        }
        else if (ValueOf(option, "out") == NULL && ValueOf(option, "err") == NULL)
        {
            ok = false;
        }
        if (!ok)
        {
            fprintf(stderr, "tavrin_server: bad option %s\n", arguments[i]);
            return false;
        }
    }
    return true;
}

void WriteOptionLines(int count, char **arguments)
{
    for (int i = 0; i < count; ++i)
    {
        if (strncmp(arguments[i], PREFIX, PREFIX_LENGTH) != 0)
        {
            continue;
        }
        const char *option = arguments[i] + PREFIX_LENGTH;
        const char *text = NULL;
        FILE *stream = NULL;
        if ((text = ValueOf(option, "out")) != NULL)
        {
            stream = stdout;
        }
        else if ((text = ValueOf(option, "err")) != NULL)
        {
            stream = stderr;
        }
        else
        {
            continue;
        }
        fputs(text, stream);
        fputc('\n', stream);
        fflush(stream);
    }
}
