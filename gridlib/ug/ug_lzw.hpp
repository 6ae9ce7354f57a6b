// The LZW format of the classic compress tool (".Z"): 16-bit codes at most, block mode. Private to
// the folder; the streams are plain stdio streams and nothing of the suite's state is touched, so
// a background compression may run it on a thread of its own.
#pragma once

#include <cstdio>

namespace uglzw {

// 0, or -1 when reading or writing failed (errno set).
int compress(FILE* in, FILE* out);
// 0; -1 when reading or writing failed (errno set); -2 when the data is not in the format, is cut
// short or is corrupt (reason says which).
int uncompress(FILE* in, FILE* out, const char** reason);

}  // namespace uglzw
