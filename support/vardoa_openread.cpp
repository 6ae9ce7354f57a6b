/*
 * Refuses an unsuitable input file before its content is read, and reads text lines of bounded
 * length. vardoa_openread turns the descriptor from vardoa_openreadfd into a stream; the size
 * check there goes through bound_of to vardoa_readroom, the smaller of physical memory and free
 * address space. A refusal travels in errno, so a caller saves it before other library calls and
 * hands it to vardoa_openreadwhy for the wording.
 */
#include "support/vardoa_openread.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// sysconf gives -1 for a figure it cannot tell; INT64_MAX then lets the address space alone decide
// in vardoa_readroom.
std::int64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? std::int64_t(pages) * std::int64_t(page) : INT64_MAX;
}

// The bound a file is held to: `most` when positive, never above the memory the run may use.
std::int64_t bound_of(std::int64_t most) {
  const std::int64_t room = vardoa_readroom();
  return most > 0 ? std::min(most, room) : room;
}

std::string bytes_text(std::int64_t b) {
  char s[64];
  if (b >= (std::int64_t(1) << 30))
    std::snprintf(s, sizeof s, "%.1f GB", double(b) / double(std::int64_t(1) << 30));
  else if (b >= (std::int64_t(1) << 20))
    std::snprintf(s, sizeof s, "%.1f MB", double(b) / double(std::int64_t(1) << 20));
  else
    std::snprintf(s, sizeof s, "%lld bytes", (long long)b);
  return s;
}

}  // namespace

std::int64_t vardoa_addressRoom() {
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return -1;
  // The first figure of /proc/self/statm: the pages the process maps now.
  long long pages = 0;
  // Without a readable figure pages stays 0 and the whole limit counts as room.
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const std::int64_t mapped = std::int64_t(pages) * std::int64_t(::sysconf(_SC_PAGESIZE));
  // Cut to INT64_MAX while still unsigned, as a larger rlim_t would turn negative in the
  // conversion.
  const std::int64_t limit = std::int64_t(std::min<rlim_t>(as.rlim_cur, rlim_t(INT64_MAX)));
  // More mapped than the limit gives 0, because vardoa_readroom takes a negative result as no
  // limit.
  return std::max<std::int64_t>(0, limit - mapped);
}

std::int64_t vardoa_readroom() {
  const std::int64_t room = vardoa_addressRoom();
  const std::int64_t phys = physical_memory();
  return room < 0 ? phys : std::min(room, phys);
}

int vardoa_openreadfd(const char* name, int access, std::int64_t most) {
  if (!name || (access != O_RDONLY && access != O_RDWR)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(name, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int reason = 0;
  // The type is tested before the size, as st_size is a file length only for a regular file;
  // O_NONBLOCK is taken off last, once the file is accepted.
  if (::fstat(fd, &st) != 0)
    reason = errno;
  else if (!S_ISREG(st.st_mode))
    reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else if (std::int64_t(st.st_size) > bound_of(most))
    reason = EFBIG;
  else if (const int flags = ::fcntl(fd, F_GETFL); flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
    reason = errno;
  // The code waits in reason because close may change errno.
  if (reason != 0) {
    ::close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

std::FILE* vardoa_openread(const char* name, const char* mode, std::int64_t most) {
  if (!mode || mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = vardoa_openreadfd(name, std::strchr(mode, '+') ? O_RDWR : O_RDONLY, most);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and fclose closes it; on failure it is closed here.
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
  }
  return f;
}

std::string vardoa_openreadwhy(const char* name, int err, std::int64_t most) {
  struct stat st {};
  const bool seen = name && ::stat(name, &st) == 0;
  switch (err) {
    case ENOENT:
      return "no such file";
    case EISDIR:
      return "a directory, not a file";
    case EINVAL:
      if (seen && S_ISFIFO(st.st_mode)) return "a pipe, not a regular file";
      if (seen && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) return "a device, not a regular file";
      if (seen && S_ISSOCK(st.st_mode)) return "a socket, not a regular file";
      return "not a regular file";
    case EFBIG: {
      const std::int64_t room = vardoa_readroom();
      const std::int64_t bound = bound_of(most);
      const std::string size = seen ? bytes_text(std::int64_t(st.st_size)) : std::string("longer");
      return size + ", more than the " + bytes_text(bound) +
             (bound < room ? " this reader holds" : " of memory the run may use");
    }
    default:
      return std::strerror(err);
  }
}

std::FILE* vardoa_openpresent(const char* name, const char* mode, int& err) {
  err = 0;
  std::FILE* f = vardoa_openread(name, mode);
  if (f) return f;
  const int e = errno;
  if (e != ENOENT && e != ENOTDIR) err = e;
  return nullptr;
}

LineRead vardoa_readline(std::FILE* f, std::string& line, std::size_t most) {
  line.clear();
  // byte by byte: a NUL byte counts as any other
  for (int c; (c = std::getc(f)) != EOF;) {
    // Tested before the byte is stored: with most 3, "ab" and its line break pass, while "abc" is
    // refused at its line break, which has then been consumed.
    if (line.size() == most) return LineRead::too_long;
    line += char(c);
    if (c == '\n') return LineRead::line;
  }
  // A last line without a line break still counts as a line. A read error ends the loop just as
  // the end of the file does; only ferror tells them apart.
  return line.empty() ? LineRead::end : LineRead::line;
}
