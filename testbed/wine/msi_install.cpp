// msi_install: installs a package with a property string read from a file,
// as msiexec does once it has parsed its own command line.
//
//   msi_install.exe <package> <file with the properties> <log>
//
// Wine's msiexec drops every double quote from its arguments, so a
// property value holding one cannot reach a package through it; the same
// text in MsiInstallProduct's own syntax (PROPERTY="a""b") does.  No user
// interface; a verbose log as msiexec /l*v writes it.  Prints
// "result: <n>" (what msiexec would end with) and ends with 0, or with 1
// when it could not run.
#include <windows.h>

#include <msi.h>

#include <stdio.h>

namespace
{
const size_t PROPERTIES_SIZE = 4096;
const DWORD LOG_MODE = INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_WARNING |
                       INSTALLLOGMODE_USER | INSTALLLOGMODE_INFO | INSTALLLOGMODE_ACTIONSTART |
                       INSTALLLOGMODE_ACTIONDATA | INSTALLLOGMODE_COMMONDATA |
                       INSTALLLOGMODE_PROPERTYDUMP | INSTALLLOGMODE_VERBOSE;
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: msi_install.exe <package> <properties file> <log>\n");
        return 1;
    }
    char properties[PROPERTIES_SIZE];
    FILE *file = fopen(argv[2], "rb");
    if (file == NULL)
    {
        fprintf(stderr, "msi_install: cannot open %s\n", argv[2]);
        return 1;
    }
    size_t length = fread(properties, 1, sizeof properties - 1, file);
    const bool whole = feof(file) != 0;
    fclose(file);
    if (!whole)
    {
        fprintf(stderr, "msi_install: %s has more than %u bytes\n", argv[2],
                static_cast<unsigned>(sizeof properties - 1));
        return 1;
    }
    while (length > 0 && (properties[length - 1] == '\n' || properties[length - 1] == '\r'))
    {
        --length;
    }
    properties[length] = '\0';

    MsiEnableLogA(LOG_MODE, argv[3], 0);
    MsiSetInternalUI(INSTALLUILEVEL_NONE, NULL);
    const UINT result = MsiInstallProductA(argv[1], properties);
    printf("result: %u\n", result);
    return 0;
}
