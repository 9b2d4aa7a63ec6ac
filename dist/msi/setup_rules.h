// What the package's setup action decides about the values it is given:
// whether a setting can be stored so that the service reads it back as
// given, and what a value found in the registry by the package's search
// was.  No system calls here; setup_actions.cpp reads the properties and
// reports.
#ifndef TAVRIN_DIST_MSI_SETUP_RULES_H
#define TAVRIN_DIST_MSI_SETUP_RULES_H

#include <stddef.h>

// The service reads each setting into 100 bytes, its terminator included.
const size_t SETTING_MAX = 99;

// Room for any refusal text, the longest property value quoted in it
// included (those are cut to fit).
const size_t REASON_SIZE = 512;

struct SettingValue
{
    const char *property; // the public property, e.g. "SERVERDIR"
    const char *text;     // the value in the system's ANSI code page
    size_t length;        // its length in bytes, as the service would read it
    bool representable;   // every character has a place in that code page
};

// Whether the setting may be stored: present when required, at most
// SETTING_MAX bytes, every character representable, no double quote.
// Returns true when it may; otherwise false, with the reason in reason
// (cut to size, always terminated).
bool AcceptSetting(const SettingValue &value, bool required, char *reason, size_t size);

// How many characters of a value found by the package's search come before
// its text, given the value's first two characters: the search hands a
// REG_SZ beginning with '#' back with one more '#', a REG_EXPAND_SZ as "#%"
// and its text, and every other type as '#' and digits or hexadecimal.
// Returns 0 or 1 or 2, or -1 when the value is not text.
int FoundValuePrefix(unsigned first, unsigned second);

// The machine a Windows library is built for (0x14c i386, 0x8664 AMD64),
// from the first bytes of its file; 0 when they are not those of a PE
// image or the header lies beyond them.
unsigned PeMachine(const unsigned char *bytes, size_t count);

#endif
