#include "support/vardoa_openread.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* vardoa_openread(const char* name, const char* mode) {
  if (!name || !mode || mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
  const int fd = ::open(name, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  int reason = 0;
  if (::fstat(fd, &st) != 0)
    reason = errno;
  else if (!S_ISREG(st.st_mode))
    reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else if (const int flags = ::fcntl(fd, F_GETFL); flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
    reason = errno;
  std::FILE* f = reason == 0 ? ::fdopen(fd, mode) : nullptr;
  if (!f) {
    if (reason == 0) reason = errno;
    ::close(fd);
    errno = reason;
  }
  return f;
}
