/*
 * Creates the tool's fixed-name files, either as an open stream or by filling a temporary file and
 * renaming it. qwk_writeFixed checks the name, reserves a temporary one, lets the caller's writer
 * fill it and then renames it, so a failed write leaves an earlier file of that name untouched.
 */
#include "tarvol/qwk_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/vardoa_ownfiles.hpp"

bool qwk_fixedNameFree(const std::string& name) { return run_files_own_free(name, "ZIVAVAVA", true); }

std::FILE* qwk_openFixed(const std::string& name) {
  errno = 0;
  std::FILE* f = run_files_open_own(name, "ZIVAVAVA", "w", true);
  if (!f && !(errno == EEXIST && run_files_refused(name)))
    std::printf("  ## WARNING: ZIVAVAVA: CANNOT WRITE %s: %s \n", name.c_str(), std::strerror(errno != 0 ? errno : EIO));
  return f;
}

bool qwk_writeFixed(const std::string& name, const std::function<bool(const std::string&)>& write) {
  if (!qwk_fixedNameFree(name)) return false;
  const std::size_t slash = name.rfind('/');
  // The temporary file shares the folder because rename cannot move a file across file systems.
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  const std::string ending = dot == std::string::npos ? std::string() : base.substr(dot);
  std::string temp;
  for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    const std::string t =
        dir + "." + base + "." + std::to_string(long(::getpid())) + "." + std::to_string(attempt) + ending;
    // O_EXCL makes the creation fail when the name exists, so a leftover file costs one more
    // attempt and is not taken over.
    const int fd = ::open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp = t;
    } else if (errno != EEXIST) {
      // An error such as a missing folder would come back for each new name.
      break;
    }
  }
  if (temp.empty()) {
    std::printf("  ## ERROR: ZIVAVAVA: CANNOT WRITE %s: %s \n", name.c_str(), std::strerror(errno));
    return false;
  }
  bool whole = false;
  try {
    whole = write(temp);
  } catch (...) {
    ::unlink(temp.c_str());  // the run ends (QwkExit): no temporary file stays behind
    throw;
  }
  if (!whole) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), name.c_str()) != 0) {
    std::printf("  ## ERROR: ZIVAVAVA: CANNOT WRITE %s: %s \n", name.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}
