#include "dist/msi/setup_rules.h"

#include <stdio.h>
#include <string.h>

namespace
{
// What each required setting is, for the administrator told it is missing.
const char *RequiredMeaning(const char *property)
{
    if (strcmp(property, "SERVERDIR") == 0)
    {
        return "the server's installation folder, which holds config.ini and pw.fil";
    }
    if (strcmp(property, "JAVADIR") == 0)
    {
        return "the folder of the Java launcher";
    }
    if (strcmp(property, "JAVANAME") == 0)
    {
        return "the Java launcher's file name, e.g. java.exe";
    }
    return "its value";
}
} // namespace

bool AcceptSetting(const SettingValue &value, bool required, char *reason, size_t size)
{
    if (size == 0)
    {
        return false;
    }
    reason[0] = '\0';
    if (value.length == 0)
    {
        if (!required)
        {
            return true;
        }
        snprintf(reason, size, "%s is missing: give %s", value.property,
                 RequiredMeaning(value.property));
        return false;
    }
    if (value.length > SETTING_MAX)
    {
        snprintf(reason, size,
                 "%s has %lu characters, more than %lu: the service reads at most %lu",
                 value.property, static_cast<unsigned long>(value.length),
                 static_cast<unsigned long>(SETTING_MAX), static_cast<unsigned long>(SETTING_MAX));
        return false;
    }
    if (!value.representable)
    {
        snprintf(reason, size,
                 "%s holds a character that the system's code page cannot represent: the service "
                 "reads its settings in that code page",
                 value.property);
        return false;
    }
    if (memchr(value.text, '"', value.length) != NULL)
    {
        snprintf(reason, size, "%s must not hold a double quote", value.property);
        return false;
    }
    return true;
}

int FoundValuePrefix(unsigned first, unsigned second)
{
    if (first != '#')
    {
        return 0;
    }
    if (second == '#')
    {
        return 1; // the second '#' is the value's own
    }
    if (second == '%')
    {
        return 2;
    }
    return -1; // a number or binary data
}

unsigned PeMachine(const unsigned char *bytes, size_t count)
{
    // "MZ", the offset of the PE header at 0x3c, "PE\0\0", then the machine.
    if (count < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
    {
        return 0;
    }
    const unsigned long at = bytes[0x3c] | bytes[0x3d] << 8 |
                             static_cast<unsigned long>(bytes[0x3e]) << 16 |
                             static_cast<unsigned long>(bytes[0x3f]) << 24;
    if (at > count || count - at < 6)
    {
        return 0;
    }
    if (memcmp(bytes + at, "PE\0\0", 4) != 0)
    {
        return 0;
    }
    return bytes[at + 4] | bytes[at + 5] << 8;
}
