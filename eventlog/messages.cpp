#include "eventlog/messages.h"

const char MSG_DISPATCHER_FAILED[] = "StartServiceCtrlDispatcher() failed.";
const char MSG_REGISTER_HANDLER_FAILED[] = "RegisterServiceCtrlHandler() failed.";
const char MSG_REPORT_STATUS_FAILED[] = "SetServiceStatus() ";
const char MSG_HANDLER_STATUS_FAILED[] = "SetServiceStatus() failed.";
const char MSG_UNRECOGNIZED_OPCODE[] = "Unrecognized service opcode.";

const char MSG_CREATE_PROCESS_FAILED[] = "CreateProcess() failed.";

const char MSG_PASSWORD_FILE_FAILED[] = "fopen(...pw.fil...) failed.";
const char MSG_CREATE_VYX_FAILED[] = "CreateVYX() failed.";
const char MSG_SET_FRAMING_FAILED[] = "SetVYXItemInt(...CI_FRAMING...) failed.";
const char MSG_SET_TIMEOUT_FAILED[] = "SetVYXItemInt(...CI_TIMEOUT...) failed.";
const char MSG_OPEN_VYX_FAILED[] = "OpenVYX() failed.";
const char MSG_SEND_VYX_FAILED[] = "SendVYX() failed.";
const char MSG_RECEIVE_VYX_FAILED[] = "ReceiveVYX() failed.";
const char MSG_CLOSE_VYX_FAILED[] = "CloseVYX() failed.";
const char MSG_DESTROY_VYX_FAILED[] = "DestroyVYX() failed.";

const char MSG_VYX_INVALID_PARAM[] = "VYX_INVALID_PARAM";
const char MSG_VYX_INVALID_HANDLE[] = "VYX_INVALID_HANDLE";
const char MSG_VYX_ERROR_PREFIX[] = "VYX_ERROR = ";
const char MSG_VYX_SYSTEM_ERROR_PREFIX[] = "VYX_SYSTEM_ERROR = ";
const char MSG_VYX_UNKNOWN_ERROR[] = "Unknown VYX ERROR";

const char FMT_SERVER_ENDED[] = "The server ended by itself with exit code %u after %u ms.";
const char FMT_SERVER_RESTART[] = "Starting the server again in %u ms.";
const char FMT_SERVER_GAVE_UP[] =
    "The server ended within a minute of its start %u times in a row; "
    "the service stops. Last exit code %u.";
const char FMT_STOP_TIMED_OUT[] =
    "The server did not end within %u ms of the stop request; it is ended now.";
const char FMT_PARAMETER_IGNORED[] = "The service parameter %s %s; %s is used instead.";
const char FMT_SERVER_LOG_FAILED[] =
    "The server log %s cannot be used (status %u); the server starts without it.";
const char FMT_SERVER_LOG_KEPT[] = "The server log %s %s and could not be moved to %s.1 "
                                   "(status %u); the server's output is added to it.";
const char FMT_SETTINGS_UNREADABLE[] =
    "The settings could not be read (status %u); the server is not started.";
const char FMT_WATCH_UNAVAILABLE[] =
    "%s failed (status %u); the server runs unwatched, as without the service parameters.";
const char FMT_SERVER_LOG_DROPPING[] =
    "The server log %s cannot be written (status %u); the server's output is dropped until it can.";
const char FMT_SERVER_LOG_DROPPED[] =
    "%llu bytes of the server's output could not be written to the server log %s (status %u).";
