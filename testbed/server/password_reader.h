// The stand-in server's own reading of pw.fil, written from the rules the
// README gives the administrator, and from nothing of the service's code: the
// server judges the password the service sends, so it must not share the
// service's mistakes.
#ifndef TAVRIN_TESTBED_SERVER_PASSWORD_READER_H
#define TAVRIN_TESTBED_SERVER_PASSWORD_READER_H

#include <stddef.h>

// At most this many characters of the file's text are the password.
const size_t STANDIN_PASSWORD_MAX_CHARS = 256;
const size_t STANDIN_PASSWORD_BUFFER_SIZE = STANDIN_PASSWORD_MAX_CHARS + 1;

// Reads the password from the file at path into password, terminated: the
// file's bytes read as text, each CR LF pair one LF (any other CR stays), up
// to the first Ctrl-Z or NUL byte or the end of the file, and of that text
// the first STANDIN_PASSWORD_MAX_CHARS characters.  Returns false, with
// password untouched, when the file cannot be opened.
bool ReadStandInPassword(const char *path, char password[STANDIN_PASSWORD_BUFFER_SIZE]);

#endif
