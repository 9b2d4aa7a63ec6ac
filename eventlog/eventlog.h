// The one channel through which the program reports a failure.
#ifndef TAVRIN_EVENTLOG_EVENTLOG_H
#define TAVRIN_EVENTLOG_EVENTLOG_H

#include "platform/win32.h"

// Service name, event-log source and dispatch-table name alike.
extern const char SERVICE_NAME[]; // "LMRAPISVC"

// The operating-system version record: filled once by the entry before any
// other thread exists, then only read.
extern OSVERSIONINFOA g_osVersion;

// Writes one event with two strings, "LMRAPISVC: status <last error>" and
// message, on the NT family only.  The calling thread's last error is taken
// before anything else happens.
void LogEvent(const char *message, WORD eventType);

// Writes one event of the watched operation: its own identifier (a message
// table entry whose description is the event's one string) and the text
// formatted into a bounded buffer, cut short rather than overrun.  The NT
// family only, like LogEvent.
void LogOperationEvent(DWORD eventId, WORD eventType, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
