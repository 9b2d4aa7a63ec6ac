// reg_read: one registry value as the service reads it, type and bytes, so
// that a test sees exactly what was stored (reg query shows a text, not
// its bytes, and no text at all of a trailing blank).
//
//   reg_read.exe <key under HKLM> <value name> <32|64>
//
// Prints "<type> <data>": the type's name (REG_SZ, REG_EXPAND_SZ,
// REG_DWORD, REG_BINARY, REG_MULTI_SZ, or its number) and every byte
// RegQueryValueExA returns, terminators included, in hexadecimal; or
// "absent" when the value is not there.  Exit codes: 0 done, 1 a call
// failed or bad usage.
#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace
{
const DWORD DATA_SIZE = 4096;

const char *TypeName(DWORD type)
{
    switch (type)
    {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    default:
        return NULL;
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[3], "32") != 0 && strcmp(argv[3], "64") != 0))
    {
        fprintf(stderr, "usage: reg_read.exe <key under HKLM> <value name> <32|64>\n");
        return 1;
    }
    const REGSAM view = strcmp(argv[3], "32") == 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY key = NULL;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, KEY_QUERY_VALUE | view, &key);
    if (result == ERROR_FILE_NOT_FOUND)
    {
        printf("absent\n");
        return 0;
    }
    if (result != ERROR_SUCCESS)
    {
        fprintf(stderr, "reg_read: RegOpenKeyExA %s: error %ld\n", argv[1], result);
        return 1;
    }
    static BYTE data[DATA_SIZE];
    DWORD size = sizeof data;
    DWORD type = 0;
    result = RegQueryValueExA(key, argv[2], NULL, &type, data, &size);
    RegCloseKey(key);
    if (result == ERROR_FILE_NOT_FOUND)
    {
        printf("absent\n");
        return 0;
    }
    if (result != ERROR_SUCCESS)
    {
        fprintf(stderr, "reg_read: RegQueryValueExA %s: error %ld\n", argv[2], result);
        return 1;
    }
    const char *name = TypeName(type);
    if (name != NULL)
    {
        printf("%s ", name);
    }
    else
    {
        printf("%lu ", type);
    }
    for (DWORD i = 0; i < size; ++i)
    {
        printf("%02x", data[i]);
    }
    printf("\n");
    return 0;
}
