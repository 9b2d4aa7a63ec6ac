#include "numbered_lines.h"

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace
{
const size_t CHUNK_SIZE = 64 * 1024;
const size_t LINE_SIZE = 160;
const char FILLER[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const unsigned long FNV_OFFSET = 2166136261UL;
const unsigned long FNV_PRIME = 16777619UL;
const char TIME_FILE[] = "lines.time";
const char TIME_FILE_TEMP[] = "lines.time.tmp";

unsigned long long NowMs()
{
#ifdef _WIN32
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks =
        ((unsigned long long)now.dwHighDateTime << 32) | now.dwLowDateTime;
    return ticks / 10000ULL - 11644473600000ULL;
#else
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (unsigned long long)now.tv_sec * 1000ULL + (unsigned long long)now.tv_nsec / 1000000ULL;
#endif
}

void SleepMs(unsigned long ms)
{
#ifdef _WIN32
    Sleep(ms);
#else
    usleep((useconds_t)ms * 1000);
#endif
}

// Lines go out as written: no newline translation.
void BinaryStreams()
{
#ifdef _WIN32
    fflush(stdout);
    fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}
} // namespace

size_t FormatNumberedLine(unsigned long n, char stream, char *buffer, size_t size)
{
    char line[LINE_SIZE];
    int length = snprintf(line, sizeof line, "%010lu %c ", n, stream);
    // In 64 bits: n times 7919 passes 32 bits from line 542363 on.
    const size_t filler = (size_t)(16 + (unsigned long long)n * 7919ULL % 113);
    for (size_t i = 0; i < filler; ++i)
    {
        line[length++] = FILLER[(n + i) % (sizeof FILLER - 1)];
    }
    unsigned long hash = FNV_OFFSET;
    for (int i = 0; i < length; ++i)
    {
        hash = ((hash ^ (unsigned char)line[i]) * FNV_PRIME) & 0xFFFFFFFFUL;
    }
    length += snprintf(line + length, sizeof line - (size_t)length, " %08lx\r\n", hash);
    if ((size_t)length > size)
    {
        return 0;
    }
    memcpy(buffer, line, (size_t)length);
    return (size_t)length;
}

void WriteNumberedLines(unsigned long bytes)
{
    static char chunk[CHUNK_SIZE];
    BinaryStreams();
    const unsigned long long started = NowMs();
    unsigned long long written = 0;
    unsigned long n = 1;
    for (int k = 0; written < bytes; ++k)
    {
        FILE *stream = k % 2 == 0 ? stdout : stderr;
        size_t used = 0;
        size_t length;
        while (written + used < bytes &&
               (length = FormatNumberedLine(n, k % 2 == 0 ? 'o' : 'e', chunk + used,
                                            sizeof chunk - used)) != 0)
        {
            used += length;
            ++n;
        }
        fwrite(chunk, 1, used, stream);
        fflush(stream);
        written += used;
    }
    const unsigned long long ended = NowMs();
    FILE *file = fopen(TIME_FILE_TEMP, "wb");
    if (file != NULL)
    {
        fprintf(file, "%llu %llu\n", started, ended);
        fclose(file);
        remove(TIME_FILE);
        rename(TIME_FILE_TEMP, TIME_FILE);
    }
}

void WriteTicks(unsigned long count)
{
    BinaryStreams();
    for (unsigned long n = 1; n <= count; ++n)
    {
        if (n > 1)
        {
            SleepMs(1000);
        }
        fprintf(stdout, "tick %lu %llu\r\n", n, NowMs());
        fflush(stdout);
    }
}
