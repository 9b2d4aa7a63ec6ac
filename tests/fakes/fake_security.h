// Fake security calls: the ones the program looks up at run time to build a
// security descriptor in its own memory.  They write and read that memory in
// the system's layout (a SID, an ACL and its entries, a descriptor in the
// absolute form), so that what the program builds can be read back from the
// descriptor alone, as the system would read it.  GetProcAddress hands them
// out by name (fake_kernel.cpp).
#ifndef TAVRIN_TESTS_FAKES_FAKE_SECURITY_H
#define TAVRIN_TESTS_FAKES_FAKE_SECURITY_H

#include "platform/win32.h"

#include <string>
#include <vector>

BOOL WINAPI FakeInitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority,
                              BYTE subAuthorityCount);
PDWORD WINAPI FakeGetSidSubAuthority(PSID sid, DWORD index);
BOOL WINAPI FakeInitializeAcl(PACL acl, DWORD length, DWORD revision);
BOOL WINAPI FakeAddAccessAllowedAceEx(PACL acl, DWORD revision, DWORD flags, DWORD mask, PSID sid);
BOOL WINAPI FakeInitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL WINAPI FakeSetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl,
                                          BOOL defaulted);
BOOL WINAPI FakeSetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                             SECURITY_DESCRIPTOR_CONTROL mask,
                                             SECURITY_DESCRIPTOR_CONTROL bits);
BOOL WINAPI FakeEqualSid(PSID first, PSID second);

// The SID written as S-1-<authority>-<sub-authority>... in the system's
// layout; empty when the text is not one.
std::vector<BYTE> FakeSidBytes(const std::string &text);

// The DACL of the descriptor a creation call was given, as text: "D:" then
// "P" when it is protected, then each entry as (A;<flags>;<mask>;<SID>),
// flags as OI, CI, NP, IO, ID, e.g.
//   D:P(A;OICI;0x1F01FF;S-1-5-18)
// "D:NULL" for a DACL present but null, "D:" alone for no DACL; "" for no
// descriptor (the default security).  Returns 0, or the error the system
// gives for a descriptor it cannot use.
DWORD FakeDescribeSecurity(const SECURITY_ATTRIBUTES *attributes, std::string *text);

#endif
