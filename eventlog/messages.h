// Every message the program writes to the event log, each as the second
// string of an error event.  Callers use these names; no text is spelled
// twice.
#ifndef TAVRIN_EVENTLOG_MESSAGES_H
#define TAVRIN_EVENTLOG_MESSAGES_H

#include "platform/win32.h"

// Service host.
extern const char MSG_DISPATCHER_FAILED[];       // "StartServiceCtrlDispatcher() failed."
extern const char MSG_REGISTER_HANDLER_FAILED[]; // "RegisterServiceCtrlHandler() failed."
extern const char MSG_REPORT_STATUS_FAILED[];    // "SetServiceStatus() " (one trailing blank)
extern const char MSG_HANDLER_STATUS_FAILED[];   // "SetServiceStatus() failed."
extern const char MSG_UNRECOGNIZED_OPCODE[];     // "Unrecognized service opcode."

// Server launch.
extern const char MSG_CREATE_PROCESS_FAILED[]; // "CreateProcess() failed."

// Stop request exchange.
extern const char MSG_PASSWORD_FILE_FAILED[]; // "fopen(...pw.fil...) failed."
extern const char MSG_CREATE_VYX_FAILED[];    // "CreateVYX() failed."
extern const char MSG_SET_FRAMING_FAILED[];   // "SetVYXItemInt(...CI_FRAMING...) failed."
extern const char MSG_SET_TIMEOUT_FAILED[];   // "SetVYXItemInt(...CI_TIMEOUT...) failed."
extern const char MSG_OPEN_VYX_FAILED[];      // "OpenVYX() failed."
extern const char MSG_SEND_VYX_FAILED[];      // "SendVYX() failed."
extern const char MSG_RECEIVE_VYX_FAILED[];   // "ReceiveVYX() failed."
extern const char MSG_CLOSE_VYX_FAILED[];     // "CloseVYX() failed."
extern const char MSG_DESTROY_VYX_FAILED[];   // "DestroyVYX() failed."

// Transport result codes.
extern const char MSG_VYX_INVALID_PARAM[];       // "VYX_INVALID_PARAM"
extern const char MSG_VYX_INVALID_HANDLE[];      // "VYX_INVALID_HANDLE"
extern const char MSG_VYX_ERROR_PREFIX[];        // "VYX_ERROR = " and a number
extern const char MSG_VYX_SYSTEM_ERROR_PREFIX[]; // "VYX_SYSTEM_ERROR = " and a number
extern const char MSG_VYX_UNKNOWN_ERROR[];       // "Unknown VYX ERROR"

// The watched operation's events: identifiers of their own in the message
// table, each with one string (the format's sentence).
const DWORD EVENT_SERVER_ENDED = 1;         // warning
const DWORD EVENT_SERVER_RESTART = 2;       // information
const DWORD EVENT_SERVER_GAVE_UP = 3;       // error
const DWORD EVENT_STOP_TIMED_OUT = 4;       // warning
const DWORD EVENT_PARAMETER_IGNORED = 5;    // warning
const DWORD EVENT_SERVER_LOG_FAILED = 6;    // warning
const DWORD EVENT_SERVER_LOG_KEPT = 7;      // warning
const DWORD EVENT_SETTINGS_UNREADABLE = 8;  // error
const DWORD EVENT_WATCH_UNAVAILABLE = 9;    // error
const DWORD EVENT_SERVER_LOG_DROPPING = 10; // warning
const DWORD EVENT_SERVER_LOG_DROPPED = 11;  // warning

extern const char FMT_SERVER_ENDED[];        // exit code, milliseconds run
extern const char FMT_SERVER_RESTART[];      // milliseconds
extern const char FMT_SERVER_GAVE_UP[];      // failures, last exit code
extern const char FMT_STOP_TIMED_OUT[];      // milliseconds
extern const char FMT_PARAMETER_IGNORED[];   // name, what is wrong, what is used
extern const char FMT_SERVER_LOG_FAILED[];   // path, status
extern const char FMT_SERVER_LOG_KEPT[];     // path, why it is moved, path, status
extern const char FMT_SETTINGS_UNREADABLE[]; // status
extern const char FMT_WATCH_UNAVAILABLE[];   // what failed, status
extern const char FMT_SERVER_LOG_DROPPING[]; // path, status
extern const char FMT_SERVER_LOG_DROPPED[];  // bytes (unsigned long long), path, status

#endif
