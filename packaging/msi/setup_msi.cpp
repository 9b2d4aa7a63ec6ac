#include "packaging/msi/setup_msi.h"
#include "packaging/msi/setup_rules.h"

#include <stdio.h>

const wchar_t SERVICE_NAME[] = L"LMRAPISVC";

void Log(MSIHANDLE install, const char *text)
{
    PMSIHANDLE record = MsiCreateRecord(1);
    // The text goes in a field of its own: a template would expand any
    // [...] it holds.
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, text);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

namespace
{
const wchar_t *pageRefusal = NULL;
}

void Tell(MSIHANDLE install, const char *text)
{
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, text);
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_WARNING | MB_OK | MB_ICONWARNING),
                      record);
}

void RefusalsOnPage(const wchar_t *property)
{
    pageRefusal = property;
}

UINT Refuse(MSIHANDLE install, const char *reason)
{
    if (pageRefusal != NULL)
    {
        char line[REASON_SIZE + 32];
        snprintf(line, sizeof line, "Refused on the page: %s", reason);
        Log(install, line);
        wchar_t shown[REASON_SIZE];
        if (MultiByteToWideChar(CP_ACP, 0, reason, -1, shown, REASON_SIZE) == 0)
        {
            shown[0] = L'\0';
        }
        MsiSetPropertyW(install, pageRefusal, shown);
        return ERROR_INSTALL_FAILURE;
    }
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, "[1]");
    MsiRecordSetStringA(record, 1, reason);
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    return ERROR_INSTALL_FAILURE;
}

bool GetProperty(MSIHANDLE install, const wchar_t *name, wchar_t *value, DWORD *length)
{
    return GetLongProperty(install, name, value, PROPERTY_CHARS, length);
}

bool GetLongProperty(MSIHANDLE install, const wchar_t *name, wchar_t *value, DWORD chars,
                     DWORD *length)
{
    const UINT result = MsiGetPropertyW(install, name, value, &chars);
    *length = chars;
    if (result != ERROR_SUCCESS)
    {
        value[0] = L'\0';
        return false;
    }
    return true;
}

bool HasProperty(MSIHANDLE install, const wchar_t *name)
{
    wchar_t value[PROPERTY_CHARS];
    DWORD length = 0;
    return !GetProperty(install, name, value, &length) || length > 0;
}

bool ToAnsi(const wchar_t *value, char *text, size_t size, bool *representable)
{
    BOOL defaulted = FALSE;
    // A UTF-8 code page represents every character and takes neither the
    // flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, value, -1, text,
                                          static_cast<int>(size), NULL, utf8 ? NULL : &defaulted);
    *representable = defaulted == FALSE;
    return bytes > 0;
}

void ShowText(const wchar_t *value, char *shown)
{
    bool representable = true;
    if (!ToAnsi(value, shown, ANSI_SIZE, &representable))
    {
        shown[0] = '\0';
    }
}

void Widen(const char *ascii, wchar_t *wide, size_t size)
{
    size_t at = 0;
    for (; ascii[at] != '\0' && at + 1 < size; ++at)
    {
        wide[at] = static_cast<wchar_t>(static_cast<unsigned char>(ascii[at]));
    }
    wide[at] = L'\0';
}

void Narrow(const wchar_t *wide, char *ascii, size_t size)
{
    size_t at = 0;
    for (; wide[at] != L'\0' && at + 1 < size; ++at)
    {
        ascii[at] = wide[at] < 0x80 ? static_cast<char>(wide[at]) : '?';
    }
    ascii[at] = '\0';
}

SC_HANDLE OpenTheService(SC_HANDLE *manager, DWORD access)
{
    *manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (*manager == NULL)
    {
        return NULL;
    }
    const SC_HANDLE service = OpenServiceW(*manager, SERVICE_NAME, access);
    if (service == NULL)
    {
        const DWORD error = GetLastError();
        CloseServiceHandle(*manager);
        *manager = NULL;
        SetLastError(error);
    }
    return service;
}

bool ServiceConfigLevelUnknown(SC_HANDLE service, DWORD level, DWORD error)
{
    if (error == ERROR_INVALID_LEVEL)
    {
        return true;
    }
    if (error != ERROR_INVALID_PARAMETER)
    {
        return false;
    }
    // Every level's record fits; only whether the level is known matters.
    static BYTE record[8192];
    DWORD needed = 0;
    return !QueryServiceConfig2W(service, level, record, sizeof record, &needed) &&
           GetLastError() == ERROR_INVALID_LEVEL;
}
