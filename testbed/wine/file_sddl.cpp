// file_sddl: a file's or folder's owner and DACL as SDDL, so that a test
// sees the permissions that were set, and a way to give a file the
// permissions a test starts from (a file a standard user made, say).
//
//   file_sddl.exe get <path>
//   file_sddl.exe set <path> <SDDL with an owner and a DACL>
//
// "get" prints the owner and the DACL as one line of SDDL
// (GetNamedSecurityInfoA, ConvertSecurityDescriptorToStringSecurityDescriptorA),
// e.g. O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA).  "set" sets both as given,
// the DACL protected when the SDDL says P and unprotected otherwise.
// Exit codes: 0 done, 1 a call failed or bad usage.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <stdio.h>
#include <string.h>

namespace
{
int Get(const char *path)
{
    PSECURITY_DESCRIPTOR descriptor = NULL;
    const DWORD result = GetNamedSecurityInfoA(
        path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, NULL, NULL,
        NULL, NULL, &descriptor);
    if (result != ERROR_SUCCESS)
    {
        fprintf(stderr, "file_sddl: GetNamedSecurityInfoA %s: error %lu\n", path, result);
        return 1;
    }
    char *text = NULL;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &text, NULL))
    {
        fprintf(stderr,
                "file_sddl: ConvertSecurityDescriptorToStringSecurityDescriptorA: error %lu\n",
                GetLastError());
        LocalFree(descriptor);
        return 1;
    }
    printf("%s\n", text);
    LocalFree(text);
    LocalFree(descriptor);
    return 0;
}

int Set(const char *path, const char *sddl)
{
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                              NULL))
    {
        fprintf(stderr, "file_sddl: %s is no security descriptor: error %lu\n", sddl,
                GetLastError());
        return 1;
    }
    PSID owner = NULL;
    PACL dacl = NULL;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD result = SetNamedSecurityInfoA(const_cast<char *>(path), SE_FILE_OBJECT, what,
                                               owner, NULL, dacl, NULL);
    LocalFree(descriptor);
    if (result != ERROR_SUCCESS)
    {
        fprintf(stderr, "file_sddl: SetNamedSecurityInfoA %s: error %lu\n", path, result);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "get") == 0)
    {
        return Get(argv[2]);
    }
    if (argc == 4 && strcmp(argv[1], "set") == 0)
    {
        return Set(argv[2], argv[3]);
    }
    fprintf(stderr, "usage: file_sddl.exe get <path>\n"
                    "       file_sddl.exe set <path> <SDDL with an owner and a DACL>\n");
    return 1;
}
