// The folders on the way to the server's log, made by the service where they
// are missing.
#ifndef TAVRIN_LAUNCH_LOG_FOLDER_H
#define TAVRIN_LAUNCH_LOG_FOLDER_H

#include "platform/win32.h"

// Creates every missing folder on the way to the file path.  A folder made
// here is for the log alone and is closed to all but SYSTEM, Administrators
// and the account the service runs as; folders that exist keep their
// permissions.
void CreateLogFolders(const char *path);

#endif
