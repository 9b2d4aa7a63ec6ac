// What a shell command prints, for the host checks that read built files
// back with the tools made for them (objdump, git, msiinfo).
#ifndef TAVRIN_TESTS_SUPPORT_COMMAND_H
#define TAVRIN_TESTS_SUPPORT_COMMAND_H

#include <stdio.h>

#include <string>

// Everything the command writes on its standard output; empty when it
// cannot be started or ends with a status other than 0.
inline std::string CommandOutput(const std::string &command)
{
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return text;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    {
        text.append(chunk, n);
    }
    if (pclose(pipe) != 0)
    {
        text.clear();
    }
    return text;
}

#endif
