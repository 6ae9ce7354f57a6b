// The one open of a file to be read in the suite. Private to the folder; it prints nothing and
// touches nothing of the suite's state, so that a background compression may call it on a thread
// of its own (ug_fopen prints the refusal itself).
#pragma once

#include <cstdio>

namespace ugfio {

// Opens `name` with the stdio `mode` ("r..." or "r+...") when it is a regular file: a device has no
// end (one endless word of zeros), a pipe blocks the open until a writer comes, and neither has a
// size to hold a header's counts to. The name is opened without waiting and the open file itself is
// looked at before a byte is read, so a name swapped in between is caught too. Null with errno set
// when the open fails; null with `refused` true and errno EISDIR (a directory) or EINVAL (any other
// kind of file) when it is not a regular file.
FILE* open_regular(const char* name, const char* mode, bool& refused);

}  // namespace ugfio
