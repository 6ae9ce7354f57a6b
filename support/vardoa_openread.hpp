// The one open of a file a run reads (meshes, metrics, solutions, side files, CAD models, user
// libraries): a regular file only, the open never waiting, its size bounded before a byte is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The address space left under the process's soft limit on it (the limit less what the process
// already maps), in bytes; -1 without a limit.
std::int64_t vardoa_addressRoom();

// The memory a run may use: the machine's memory, or less the address space left under the
// process's limit. A file read into memory cannot be longer.
std::int64_t vardoa_readroom();

// Opens `name` for reading (`access` O_RDONLY or O_RDWR) when it is a regular file of at most
// `most` bytes (`most` <= 0: the memory the run may use; a larger `most` is cut to it). A device
// has no end and its bytes are no file (a link to /dev/zero reads as one endless word), the open
// of a pipe waits until a writer comes, and a file longer than the memory would fill it before its
// end: the name is opened without waiting and the file opened is the one looked at, before a byte
// of it is read. The descriptor (close-on-exec, blocking), or -1 with errno from the system (the
// file does not open), EISDIR (a directory), EINVAL (anything else but a regular file) or EFBIG
// (longer than the bound).
int vardoa_openreadfd(const char* name, int access, std::int64_t most = 0);

// The same as a stream opened with `mode` ("r", "rb", "r+", ...); null with errno as above.
std::FILE* vardoa_openread(const char* name, const char* mode, std::int64_t most = 0);

// Why `name` was refused with `err` (errno of a failed vardoa_openreadfd with the same `most`), in
// words a reader prints after the name: "no such file", "a directory, not a file", "a pipe, not a
// regular file" (a device, a socket), "52 GB, more than the 23 GB of memory the run may use" (or
// "than the 2.0 GB this reader holds"), else the system's text.
std::string vardoa_openreadwhy(const char* name, int err, std::int64_t most = 0);

// Opens a file that is read when it is there (an option or side file): the stream, or null with
// `err` 0 when there is no such file (the name or a directory on its path missing), or null with
// `err` the errno of vardoa_openread when a file is there and cannot be read (a pipe, a
// directory, no right to read it, a name too long): such a file is refused, never passed over.
std::FILE* vardoa_openpresent(const char* name, const char* mode, int& err);

// The end of a line read by vardoa_readline.
enum class LineRead { line, end, too_long };

// A whole line of a text file (its line break kept), of at most `most` bytes, the line break
// counted: a longer one is refused once that many bytes are read, so that a line is never taken as
// several and a file without line breaks is never read whole. A NUL byte counts as any other.
// `end` at the end of the file with nothing read.
LineRead vardoa_readline(std::FILE* f, std::string& line, std::size_t most);
