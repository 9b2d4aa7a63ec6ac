#include "password_reader.h"

#include <stdio.h>

namespace
{
const int CTRL_Z = 0x1A;
} // namespace

bool ReadStandInPassword(const char *path, char password[STANDIN_PASSWORD_BUFFER_SIZE])
{
    FILE *file = fopen(path, "rb");
    if (file == NULL)
    {
        return false;
    }
    // Byte by byte through the whole file, however long: no window of the
    // file is assumed to hold the password.
    size_t length = 0;
    int c = getc(file);
    while (c != EOF && c != CTRL_Z && c != '\0' && length < STANDIN_PASSWORD_MAX_CHARS)
    {
        int next = getc(file);
        if (c == '\r' && next == '\n')
        {
            password[length++] = '\n';
            c = getc(file);
            continue;
        }
        password[length++] = (char)c;
        c = next;
    }
    password[length] = '\0';
    fclose(file);
    return true;
}
