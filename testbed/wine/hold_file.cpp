// hold_file: opens a file as a reader that shares read and write but not
// delete (an editor or a viewer of some kinds does so), and keeps it open
// until a second file exists: while it does, no program can move or delete
// the first.
//
//   hold_file.exe <file> <release file>
//
// Prints "held" once the file is open, and ends with 0 after closing it;
// with 1, and the error, when it cannot be opened.
#include <windows.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: hold_file <file> <release file>\n");
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
    {
        printf("cannot open %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES)
    {
        Sleep(20);
    }
    CloseHandle(file);
    return 0;
}
