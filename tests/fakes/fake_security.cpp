#include "fake_security.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace
{
const DWORD FAKE_ERROR_INSUFFICIENT_BUFFER = 122;
const DWORD FAKE_ERROR_UNKNOWN_REVISION = 1305;
const DWORD FAKE_ERROR_INVALID_ACL = 1336;
const DWORD FAKE_ERROR_INVALID_SID = 1337;
const DWORD FAKE_ERROR_INVALID_SECURITY_DESCR = 1338;
const DWORD FAKE_ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;

const BYTE SID_REVISION = 1;
const BYTE SID_MAX_SUB_AUTHORITIES = 15;
const size_t SID_HEADER = 8;
const size_t ACL_HEADER = 8;
const size_t ACE_HEADER = 8; // type, flags, size, then the mask
const BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
const DWORD ACL_REVISION_DS = 4;
const DWORD VALID_INHERIT_FLAGS = 0x1F;
const WORD SE_DACL_PRESENT = 0x0004;
const WORD SE_DACL_DEFAULTED = 0x0008;
// What SetSecurityDescriptorControl may change: the inheritance bits.
const WORD SETTABLE_CONTROL = 0x3F00;

WORD ReadWord(const BYTE *at)
{
    WORD value = 0;
    memcpy(&value, at, sizeof value);
    return value;
}

void WriteWord(BYTE *at, WORD value)
{
    memcpy(at, &value, sizeof value);
}

DWORD ReadDword(const BYTE *at)
{
    DWORD value = 0;
    memcpy(&value, at, sizeof value);
    return value;
}

// The length of a well-formed SID within limit bytes, or 0.
size_t SidLength(const BYTE *sid, size_t limit)
{
    if (sid == nullptr || limit < SID_HEADER || sid[0] != SID_REVISION ||
        sid[1] > SID_MAX_SUB_AUTHORITIES)
    {
        return 0;
    }
    size_t length = SID_HEADER + 4u * sid[1];
    return length <= limit ? length : 0;
}

std::string SidText(const BYTE *sid)
{
    // The authority is a 48-bit big-endian number.
    uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
    {
        authority = (authority << 8) | sid[i];
    }
    std::string text = "S-1-" + std::to_string(authority);
    for (BYTE i = 0; i < sid[1]; ++i)
    {
        text += "-" + std::to_string(ReadDword(sid + SID_HEADER + 4u * i));
    }
    return text;
}

std::string FlagsText(BYTE flags)
{
    static const struct
    {
        BYTE bit;
        const char *name;
    } NAMES[] = {{0x01, "OI"}, {0x02, "CI"}, {0x04, "NP"}, {0x08, "IO"}, {0x10, "ID"}};
    std::string text;
    for (const auto &name : NAMES)
    {
        if ((flags & name.bit) != 0)
        {
            text += name.name;
            flags = (BYTE)(flags & ~name.bit);
        }
    }
    if (flags != 0)
    {
        char rest[8];
        snprintf(rest, sizeof rest, "0x%02X", flags);
        text += rest;
    }
    return text;
}

// Walks an ACL's entries: the offset just past the last one, or 0 when the
// ACL is not well formed.  Each entry is appended to text when given.
size_t WalkAcl(const ACL *acl, std::string *text)
{
    if (acl == nullptr ||
        (acl->AclRevision != ACL_REVISION && acl->AclRevision != ACL_REVISION_DS) ||
        acl->AclSize < ACL_HEADER)
    {
        return 0;
    }
    const BYTE *bytes = reinterpret_cast<const BYTE *>(acl);
    size_t at = ACL_HEADER;
    for (WORD i = 0; i < acl->AceCount; ++i)
    {
        if (at + ACE_HEADER > acl->AclSize)
        {
            return 0;
        }
        const WORD size = ReadWord(bytes + at + 2);
        if (bytes[at] != ACCESS_ALLOWED_ACE_TYPE || size < ACE_HEADER + SID_HEADER ||
            at + size > acl->AclSize || SidLength(bytes + at + ACE_HEADER, size - ACE_HEADER) == 0)
        {
            return 0;
        }
        if (text != nullptr)
        {
            char mask[16];
            snprintf(mask, sizeof mask, "0x%X", (unsigned)ReadDword(bytes + at + 4));
            *text += "(A;" + FlagsText(bytes[at + 1]) + ";" + mask + ";" +
                     SidText(bytes + at + ACE_HEADER) + ")";
        }
        at += size;
    }
    return at;
}

SECURITY_DESCRIPTOR *Initialized(PSECURITY_DESCRIPTOR descriptor)
{
    SECURITY_DESCRIPTOR *sd = static_cast<SECURITY_DESCRIPTOR *>(descriptor);
    if (sd == nullptr || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
    {
        SetLastError(FAKE_ERROR_UNKNOWN_REVISION);
        return nullptr;
    }
    return sd;
}
} // namespace

BOOL WINAPI FakeInitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount)
{
    if (sid == nullptr || authority == nullptr || subAuthorityCount > SID_MAX_SUB_AUTHORITIES)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // As the system does, the sub-authorities are left for the caller.
    BYTE *bytes = static_cast<BYTE *>(sid);
    bytes[0] = SID_REVISION;
    bytes[1] = subAuthorityCount;
    memcpy(bytes + 2, authority->Value, sizeof authority->Value);
    return TRUE;
}

PDWORD WINAPI FakeGetSidSubAuthority(PSID sid, DWORD index)
{
    BYTE *bytes = static_cast<BYTE *>(sid);
    if (sid == nullptr || bytes[0] != SID_REVISION || index >= bytes[1])
    {
        SetLastError(FAKE_ERROR_INVALID_SID);
        return nullptr;
    }
    return reinterpret_cast<PDWORD>(bytes + SID_HEADER + 4u * index);
}

BOOL WINAPI FakeInitializeAcl(PACL acl, DWORD length, DWORD revision)
{
    if (acl == nullptr || length < ACL_HEADER || length > 0xFFFF)
    {
        SetLastError(FAKE_ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (revision != ACL_REVISION && revision != ACL_REVISION_DS)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    acl->AclRevision = (BYTE)revision;
    acl->Sbz1 = 0;
    acl->AclSize = (WORD)(length & ~3u);
    acl->AceCount = 0;
    acl->Sbz2 = 0;
    return TRUE;
}

BOOL WINAPI FakeAddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, DWORD mask, PSID sid)
{
    const size_t end = WalkAcl(acl, nullptr);
    if (end == 0)
    {
        SetLastError(FAKE_ERROR_INVALID_ACL);
        return FALSE;
    }
    if (revision != ACL_REVISION && revision != ACL_REVISION_DS)
    {
        SetLastError(FAKE_ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    if ((flags & ~VALID_INHERIT_FLAGS) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t sidLength = SidLength(static_cast<const BYTE *>(sid), SIZE_MAX);
    if (sidLength == 0)
    {
        SetLastError(FAKE_ERROR_INVALID_SID);
        return FALSE;
    }
    const size_t size = ACE_HEADER + sidLength;
    if (end + size > acl->AclSize)
    {
        SetLastError(FAKE_ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    BYTE *ace = reinterpret_cast<BYTE *>(acl) + end;
    ace[0] = ACCESS_ALLOWED_ACE_TYPE;
    ace[1] = (BYTE)flags;
    WriteWord(ace + 2, (WORD)size);
    memcpy(ace + 4, &mask, sizeof mask);
    memcpy(ace + ACE_HEADER, sid, sidLength);
    ++acl->AceCount;
    return TRUE;
}

BOOL WINAPI FakeInitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision)
{
    if (descriptor == nullptr || revision != SECURITY_DESCRIPTOR_REVISION)
    {
        SetLastError(FAKE_ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    SECURITY_DESCRIPTOR *sd = static_cast<SECURITY_DESCRIPTOR *>(descriptor);
    memset(sd, 0, sizeof *sd);
    sd->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

BOOL WINAPI FakeSetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl,
                                          BOOL defaulted)
{
    SECURITY_DESCRIPTOR *sd = Initialized(descriptor);
    if (sd == nullptr)
    {
        return FALSE;
    }
    sd->Control = (WORD)(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    sd->Dacl = present ? acl : nullptr;
    if (present)
    {
        sd->Control = (WORD)(sd->Control | SE_DACL_PRESENT | (defaulted ? SE_DACL_DEFAULTED : 0));
    }
    return TRUE;
}

BOOL WINAPI FakeSetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                             SECURITY_DESCRIPTOR_CONTROL mask,
                                             SECURITY_DESCRIPTOR_CONTROL bits)
{
    SECURITY_DESCRIPTOR *sd = Initialized(descriptor);
    if (sd == nullptr)
    {
        return FALSE;
    }
    if ((mask & ~SETTABLE_CONTROL) != 0 || (bits & ~SETTABLE_CONTROL) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sd->Control = (WORD)((sd->Control & ~mask) | (bits & mask));
    return TRUE;
}

BOOL WINAPI FakeEqualSid(PSID first, PSID second)
{
    const BYTE *a = static_cast<const BYTE *>(first);
    const BYTE *b = static_cast<const BYTE *>(second);
    const size_t length = SidLength(a, SIZE_MAX);
    if (length == 0 || SidLength(b, SIZE_MAX) == 0)
    {
        SetLastError(FAKE_ERROR_INVALID_SID);
        return FALSE;
    }
    // The system says so through the result alone.
    SetLastError(ERROR_SUCCESS);
    return length == SidLength(b, SIZE_MAX) && memcmp(a, b, length) == 0;
}

std::vector<BYTE> FakeSidBytes(const std::string &text)
{
    std::vector<uint64_t> parts;
    if (text.compare(0, 4, "S-1-") != 0)
    {
        return {};
    }
    size_t at = 4;
    while (at <= text.size())
    {
        size_t end = text.find('-', at);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        if (end == at || text.find_first_not_of("0123456789", at) < end)
        {
            return {};
        }
        parts.push_back(std::stoull(text.substr(at, end - at)));
        at = end + 1;
    }
    if (parts.size() < 2 || parts.size() - 1 > SID_MAX_SUB_AUTHORITIES)
    {
        return {};
    }
    std::vector<BYTE> sid(SID_HEADER + 4 * (parts.size() - 1));
    sid[0] = SID_REVISION;
    sid[1] = (BYTE)(parts.size() - 1);
    for (int i = 0; i < 6; ++i)
    {
        sid[2 + i] = (BYTE)(parts[0] >> (8 * (5 - i)));
    }
    for (size_t i = 1; i < parts.size(); ++i)
    {
        const DWORD value = (DWORD)parts[i];
        memcpy(&sid[SID_HEADER + 4 * (i - 1)], &value, sizeof value);
    }
    return sid;
}

DWORD FakeDescribeSecurity(const SECURITY_ATTRIBUTES *attributes, std::string *text)
{
    text->clear();
    if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr)
    {
        return 0;
    }
    const SECURITY_DESCRIPTOR *sd =
        static_cast<const SECURITY_DESCRIPTOR *>(attributes->lpSecurityDescriptor);
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION)
    {
        return FAKE_ERROR_UNKNOWN_REVISION;
    }
    std::string described = "D:";
    if ((sd->Control & SE_DACL_PRESENT) != 0)
    {
        if ((sd->Control & SE_DACL_PROTECTED) != 0)
        {
            described += "P";
        }
        if (sd->Dacl == nullptr)
        {
            described += "NULL";
        }
        else if (WalkAcl(sd->Dacl, &described) == 0)
        {
            return FAKE_ERROR_INVALID_SECURITY_DESCR;
        }
    }
    *text = described;
    return 0;
}
