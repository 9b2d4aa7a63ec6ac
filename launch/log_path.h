// What the text of a server log's path names, judged before anything is
// opened: the service and the package refuse the same paths.
#ifndef TAVRIN_LAUNCH_LOG_PATH_H
#define TAVRIN_LAUNCH_LOG_PATH_H

enum LogPathKind
{
    LOG_PATH_FILE,     // a full path whose last part may be a file
    LOG_PATH_NOT_FULL, // neither a drive and a backslash nor \\server\share\...
    LOG_PATH_FOLDER,   // ends with a backslash, or in "." or ".."
    LOG_PATH_DEVICE    // CON, NUL, COM1, LPT1 and the like, or \\.\...
};

// A relative path would be taken from the service's working folder, the
// system folder; a device name opens the device in any folder.  '/' counts
// as a backslash, as Windows takes it.
LogPathKind JudgeLogPath(const char *path);

#endif
