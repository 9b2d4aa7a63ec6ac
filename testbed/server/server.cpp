// The stand-in server: enough of the real server's administration side for
// the service to be tested against.  Started as
//
//     tavrin_server [options...] com.lumora.api.Tavrin
//
// in the installation directory, it reads TavrinAdminPort from config.ini and
// the password from pw.fil there (by a reader of its own), listens on
// 127.0.0.1 at that port with the transport's length-prefixed framing, and
// for every request it receives: appends the frame, byte for byte as it came
// (four-byte big-endian length, then the bytes), to requests.bin; answers
// with one frame; and exits with 0 once the request was a well-formed stop
// request carrying the right password.  Anything else is answered and
// otherwise ignored.
//
// Once it listens it writes server.pid ("<process id> <port>\n"), put in place
// whole by a rename, so that a harness can wait for it.
//
// Options of its own (server_options.h, README.md) make it end by itself,
// shut down slowly, ignore the stop request, or write lines to its output
// (given ones, numbered ones that carry their own check, or timed ones);
// without them it behaves as described above and nothing more.
#include "numbered_lines.h"
#include "password_reader.h"
#include "server_config.h"
#include "server_options.h"

#include "testbed/vyx32/frame.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <winsock2.h>
#include <process.h>
typedef SOCKET Socket;
const Socket NO_SOCKET = INVALID_SOCKET;
#define getpid _getpid
// A text given to the out= or err= option reaches the server as written,
// never expanded as a file pattern.
int _dowildcard = 0;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
typedef int Socket;
const Socket NO_SOCKET = -1;
#define closesocket close
#endif

namespace
{
const char MAIN_CLASS[] = "com.lumora.api.Tavrin";
const char CONFIG_FILE[] = "config.ini";
const char PASSWORD_FILE[] = "pw.fil";
const char REQUESTS_FILE[] = "requests.bin";
const char PID_FILE[] = "server.pid";
const char PID_FILE_TEMP[] = "server.pid.tmp";
const char CLEAN_EXIT_FILE[] = "clean-exit";
const char CLEAN_EXIT_FILE_TEMP[] = "clean-exit.tmp";
const char REPLY[] = "0,\"0\"";
const int REQUEST_CAPACITY = 65536;
const int RECEIVE_TIMEOUT_MS = 30000;
const size_t STOP_REQUEST_SIZE = 18 + STANDIN_PASSWORD_MAX_CHARS + 1;

bool SocketsStart()
{
#ifdef _WIN32
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
#else
    return true;
#endif
}

int SocketError()
{
#ifdef _WIN32
    return WSAGetLastError();
#else
    return errno;
#endif
}

#ifdef _WIN32
typedef DWORD Tick;
Tick Now()
{
    return GetTickCount();
}
long ElapsedMs(Tick since)
{
    return (long)(DWORD)(GetTickCount() - since);
}
void SleepMs(long ms)
{
    Sleep((DWORD)ms);
}
#else
typedef long long Tick;
Tick Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
long ElapsedMs(Tick since)
{
    return (long)(Now() - since);
}
void SleepMs(long ms)
{
    timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
    {
    }
}
#endif

// The moment the server ends by itself, if it does.
struct Deadline
{
    bool set;
    Tick start;
    long ms;
};

long MsLeft(const Deadline &deadline)
{
    long left = deadline.ms - ElapsedMs(deadline.start);
    return left > 0 ? left : 0;
}

// Whether the socket has something to read (or has failed) within ms.
bool WaitReadable(Socket sock, long ms)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock, &readable);
    timeval wait = {ms / 1000, (ms % 1000) * 1000};
    return select((int)sock + 1, &readable, NULL, NULL, &wait) != 0;
}

// A client that connects and then says nothing must not hold the server for
// ever.
void LimitReceiveWait(Socket sock)
{
#ifdef _WIN32
    DWORD timeout = RECEIVE_TIMEOUT_MS;
#else
    timeval timeout = {RECEIVE_TIMEOUT_MS / 1000, 0};
#endif
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof timeout);
}

Socket Listen(int port)
{
    Socket sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == NO_SOCKET)
    {
        return NO_SOCKET;
    }
#ifndef _WIN32
    // A previous run's connections in TIME_WAIT must not keep the port.
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((unsigned short)port);
    if (bind(sock, (sockaddr *)&address, sizeof address) != 0 || listen(sock, 8) != 0)
    {
        closesocket(sock);
        return NO_SOCKET;
    }
    return sock;
}

struct Connection
{
    Socket sock;
    const Deadline *deadline;
    bool expired; // the server's own end came while it waited for bytes
};

int ReadConnection(void *source, char *buffer, int count)
{
    Connection *connection = (Connection *)source;
    if (connection->deadline->set)
    {
        long left = MsLeft(*connection->deadline);
        if (left == 0 || !WaitReadable(connection->sock, left))
        {
            connection->expired = true;
            return -1;
        }
    }
    int n = (int)recv(connection->sock, buffer, count, 0);
    return n < 0 ? -1 : n;
}

bool SendAll(Socket sock, const char *data, int count)
{
    while (count > 0)
    {
        int n = (int)send(sock, data, count, 0);
        if (n <= 0)
        {
            return false;
        }
        data += n;
        count -= n;
    }
    return true;
}

bool SendFrame(Socket sock, const char *payload, int length)
{
    unsigned char header[FRAME_HEADER_SIZE];
    EncodeFrameHeader((uint32_t)length, header);
    return SendAll(sock, (const char *)header, FRAME_HEADER_SIZE) && SendAll(sock, payload, length);
}

void RecordRequest(const char *payload, int length)
{
    FILE *file = fopen(REQUESTS_FILE, "ab");
    if (file == NULL)
    {
        fprintf(stderr, "tavrin_server: cannot open %s\n", REQUESTS_FILE);
        return;
    }
    unsigned char header[FRAME_HEADER_SIZE];
    EncodeFrameHeader((uint32_t)length, header);
    fwrite(header, 1, FRAME_HEADER_SIZE, file);
    fwrite(payload, 1, (size_t)length, file);
    fclose(file);
}

// Writes text into name whole: first into temp, then renamed, so that a
// harness waiting for the file never reads half of it.
bool WriteWhole(const char *name, const char *temp, const char *text)
{
    FILE *file = fopen(temp, "wb");
    if (file == NULL)
    {
        return false;
    }
    fputs(text, file);
    fclose(file);
    remove(name); // Windows will not rename onto an existing file
    return rename(temp, name) == 0;
}

bool WritePidFile(int port)
{
    char text[64];
    snprintf(text, sizeof text, "%d %d\n", (int)getpid(), port);
    return WriteWhole(PID_FILE, PID_FILE_TEMP, text);
}

bool WriteCleanExitFile()
{
    char text[32];
    snprintf(text, sizeof text, "%d\n", (int)getpid());
    return WriteWhole(CLEAN_EXIT_FILE, CLEAN_EXIT_FILE_TEMP, text);
}

// Serves one connection, frame after frame, until the peer closes or the
// server's own end comes.  Returns whether a stop request came that ends the
// server.  stopLength -1: no request does.
bool ServeConnection(Connection *connection, const char *stopRequest, int stopLength,
                     bool ignoreStop, char *buffer)
{
    LimitReceiveWait(connection->sock);
    for (;;)
    {
        int length = 0;
        FrameStatus status =
            ReadFrame(ReadConnection, connection, buffer, REQUEST_CAPACITY, &length);
        if (status != FRAME_OK)
        {
            if (status != FRAME_CLOSED && !connection->expired)
            {
                fprintf(stderr, "tavrin_server: bad frame (%d)\n", (int)status);
            }
            return false;
        }
        RecordRequest(buffer, length);
        SendFrame(connection->sock, REPLY, (int)strlen(REPLY));
        if (!ignoreStop && length == stopLength && memcmp(buffer, stopRequest, (size_t)length) == 0)
        {
            return true;
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || strcmp(argv[argc - 1], MAIN_CLASS) != 0)
    {
        fprintf(stderr, "usage: tavrin_server [options...] %s\n", MAIN_CLASS);
        return 2;
    }
    ServerOptions options;
    if (!ParseServerOptions(argc - 2, argv + 1, &options))
    {
        return 2;
    }
    WriteOptionLines(argc - 2, argv + 1);
    if (options.lines > 0)
    {
        WriteNumberedLines(options.lines);
    }
    if (options.ticks > 0)
    {
        WriteTicks(options.ticks);
    }
    if (options.exitAfterMs == 0)
    {
        // A server that cannot even start: nothing read, nothing listened on.
        return (int)options.exitCode;
    }

    int port = ReadAdminPort(CONFIG_FILE);
    char password[STANDIN_PASSWORD_BUFFER_SIZE];
    memset(password, 0, sizeof password);
    bool passwordRead = ReadStandInPassword(PASSWORD_FILE, password);
    if (!passwordRead)
    {
        fprintf(stderr, "tavrin_server: no %s; no request will stop this server\n", PASSWORD_FILE);
    }
    char stopRequest[STOP_REQUEST_SIZE];
    int stopLength = ComposeStopRequest(password, stopRequest, sizeof stopRequest);
    if (!passwordRead)
    {
        stopLength = -1;
    }

    if (!SocketsStart())
    {
        fprintf(stderr, "tavrin_server: sockets unavailable\n");
        return 1;
    }
    Socket listener = Listen(port);
    if (listener == NO_SOCKET)
    {
        fprintf(stderr, "tavrin_server: cannot listen on 127.0.0.1:%d (%d)\n", port, SocketError());
        return 1;
    }
    if (!WritePidFile(port))
    {
        fprintf(stderr, "tavrin_server: cannot write %s\n", PID_FILE);
        return 1;
    }

    Deadline deadline = {options.exitAfterMs > 0, Now(), options.exitAfterMs};
    static char buffer[REQUEST_CAPACITY];
    bool stop = false;
    while (!stop)
    {
        if (deadline.set)
        {
            long left = MsLeft(deadline);
            if (left == 0)
            {
                break;
            }
            if (!WaitReadable(listener, left))
            {
                continue;
            }
        }
        Socket client = accept(listener, NULL, NULL);
        if (client == NO_SOCKET)
        {
            continue;
        }
        // Every connection is served, and recorded, even when no request
        // can stop this server.
        Connection connection = {client, &deadline, false};
        stop = ServeConnection(&connection, stopRequest, stopLength, options.ignoreStop, buffer);
        closesocket(client);
    }
    closesocket(listener);
    if (!stop)
    {
        remove(PID_FILE);
        return (int)options.exitCode;
    }
    if (options.stopDelayMs != STANDIN_NEVER)
    {
        SleepMs(options.stopDelayMs);
        if (!WriteCleanExitFile())
        {
            fprintf(stderr, "tavrin_server: cannot write %s\n", CLEAN_EXIT_FILE);
        }
    }
    remove(PID_FILE);
    return 0;
}
