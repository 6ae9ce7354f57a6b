// The open of a file to be read: a regular file only, the open never waiting.
#pragma once
#include <cstdio>

// Opens `name` for reading with `mode` ("r", "rb", "r+", ...) when it is a regular file. A device
// has no end and its bytes are no file (a link to /dev/zero reads as one endless word), and the
// open of a pipe waits until a writer comes: the name is opened without waiting and the file
// opened is the one looked at, before a byte of it is read. Null when the file does not open
// (errno from the system), is a directory (errno EISDIR) or is anything else but a regular file
// (errno EINVAL).
std::FILE* vardoa_openread(const char* name, const char* mode);
