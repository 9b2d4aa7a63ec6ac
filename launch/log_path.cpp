#include "launch/log_path.h"

#include <string.h>

namespace
{
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// The names Windows opens as devices whatever the folder, with or without
// an extension.
bool IsDeviceName(const char *name, size_t length)
{
    static const char *const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    char upper[8];
    if (length == 0 || length >= sizeof upper)
    {
        return false;
    }
    for (size_t i = 0; i < length; ++i)
    {
        upper[i] = Upper(name[i]);
    }
    upper[length] = '\0';
    for (const char *device : DEVICES)
    {
        if (strcmp(upper, device) == 0)
        {
            return true;
        }
    }
    return length == 4 && (strncmp(upper, "COM", 3) == 0 || strncmp(upper, "LPT", 3) == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// Past "\\server\share\", or null when the text is no such start.
const char *AfterShare(const char *path)
{
    const char *at = path + 2;
    for (int part = 0; part < 2; ++part)
    {
        const char *start = at;
        while (*at != '\0' && !IsSeparator(*at))
        {
            ++at;
        }
        if (at == start || *at == '\0')
        {
            return NULL;
        }
        ++at;
    }
    return at;
}
} // namespace

LogPathKind JudgeLogPath(const char *path)
{
    const char *name = path;
    for (const char *at = path; *at != '\0'; ++at)
    {
        if (IsSeparator(*at) || *at == ':')
        {
            name = at + 1;
        }
    }
    // Windows drops trailing blanks and dots, then the extension.
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '.'))
    {
        --length;
    }
    size_t base = 0;
    while (base < length && name[base] != '.')
    {
        ++base;
    }
    while (base > 0 && name[base - 1] == ' ')
    {
        --base;
    }
    if (IsDeviceName(name, base))
    {
        return LOG_PATH_DEVICE;
    }

    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && IsSeparator(path[2]);
    const bool unc = IsSeparator(path[0]) && IsSeparator(path[1]);
    if (unc && path[2] == '.' && IsSeparator(path[3]))
    {
        return LOG_PATH_DEVICE;
    }
    if (!drive && (!unc || path[2] == '?' || AfterShare(path) == NULL))
    {
        return LOG_PATH_NOT_FULL;
    }
    if (*name == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
    {
        return LOG_PATH_FOLDER;
    }
    return LOG_PATH_FILE;
}
