// User metric hooks: functions of a user library that may change the kernel's arrays in place.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_openread.hpp"

using namespace inout;

namespace {

using Hook8 = void (*)(void*, void*, void*, void*, void*, void*, void*, void*);
using Hook10 = void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*);


// An open user library, closed when the call is over.
class HookLibrary {
 public:
  explicit HookLibrary(std::string_view lib) {
    const std::string_view t = trimmed(lib);
    if (t.empty() || !fits(t, 2)) return;
    path_ = user_library_path(t);
    std::string why;  // the run checked the library when it began: a library gone since is skipped
    handle_ = user_library_open(path_, why);
  }
  ~HookLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  HookLibrary(const HookLibrary&) = delete;
  HookLibrary& operator=(const HookLibrary&) = delete;

  bool open() const { return handle_ != nullptr; }

  // The function `symbol`, announced with the file it was loaded from; null when absent.
  void* find(const char* symbol) const {
    if (handle_ == nullptr) return nullptr;
    dlerror();
    void* f = dlsym(handle_, symbol);
    if (dlerror() != nullptr || f == nullptr) return nullptr;
    kprintf("  %% LIB %s OPENED \n", path_.c_str());
    kprintf("  %% %s LOADED \n\n", symbol);
    std::fflush(stdout);
    return f;
  }

 private:
  std::string path_;
  void* handle_ = nullptr;
};

void call8(std::string_view lib, const char* symbol, void* a0, void* a1, void* a2, void* a3, void* a4, void* a5,
           void* a6, void* a7) {
  const HookLibrary l(lib);
  if (void* f = l.find(symbol)) reinterpret_cast<Hook8>(f)(a0, a1, a2, a3, a4, a5, a6, a7);
}

}  // namespace

void hackmet_(std::string_view lib, int, int& npoin, int& nelem, int& nface, double* coord, int* intmat, int* bface,
              int* lfasu, double* met) {
  call8(lib, "hackmet", &npoin, &nelem, &nface, coord, intmat, bface, lfasu, met);
}

void hackmetgrad_(std::string_view lib, int, int& npoin, int& nelem, int& nface, double* coord, int* intmat,
                  int* bface, int* lfasu, double* met) {
  call8(lib, "hackmetgrad", &npoin, &nelem, &nface, coord, intmat, bface, lfasu, met);
}

void hackhess_(std::string_view lib, int, int& npoin, int& nelem, int& nface, double* coord, int* intmat, int* bface,
               int* lfasu, double* hess) {
  call8(lib, "hackhess", &npoin, &nelem, &nface, coord, intmat, bface, lfasu, hess);
}

void hackmetsurf_(std::string_view lib, void*, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                  void* a8) {
  call8(lib, "hackmetsurf", a1, a2, a3, a4, a5, a6, a7, a8);
}

void hacksol_(std::string_view lib, void*, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
              void* a8) {
  call8(lib, "hacksol", a1, a2, a3, a4, a5, a6, a7, a8);
}

void hackmetsurf2_(std::string_view lib, void*, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                   void* a8, void* a9, void* a10) {
  const HookLibrary l(lib);
  if (!l.open()) return;
  void* f = l.find("hackmetsurf2");
  if (f == nullptr) {
    std::fprintf(stderr, " ## INFO : FUNCTION hackmetsurf2 NO FOUND IN LIB  \n");
    return;
  }
  reinterpret_cast<Hook10>(f)(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}

bool user_library_named_by_path(std::string_view name) { return name.find('/') != std::string_view::npos; }

namespace {

// The file the loader mapped for the object `h`: the device and inode of the mapping that holds its
// dynamic section, as the process's map shows it (what was loaded, whatever the name leads to now);
// without the map, the file under the loader's name. False when neither can be had.
bool loaded_file(void* h, dev_t& dev, ino_t& ino) {
  struct link_map* lm = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0 || lm == nullptr) return false;
  if (std::FILE* maps = std::fopen("/proc/self/maps", "re")) {
    const auto at = reinterpret_cast<std::uintptr_t>(lm->l_ld);
    bool found = false;
    char line[4096];
    while (!found && std::fgets(line, sizeof line, maps)) {
      unsigned long long from = 0, to = 0, inode = 0;
      unsigned int major_no = 0, minor_no = 0;
      if (std::sscanf(line, "%llx-%llx %*s %*s %x:%x %llu", &from, &to, &major_no, &minor_no, &inode) != 5) continue;
      if (at < from || at >= to) continue;
      dev = makedev(major_no, minor_no);
      ino = ino_t(inode);
      found = inode != 0;
    }
    std::fclose(maps);
    if (found) return true;
  }
  struct stat st {};
  if (lm->l_name == nullptr || ::stat(lm->l_name, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

}  // namespace

void* user_library_open(const std::string& path, std::string& why) {
  why.clear();
  const int fd = vardoa_openreadfd(path.c_str(), O_RDONLY);
  if (fd < 0) {
    why = vardoa_openreadwhy(path.c_str(), errno);
    return nullptr;
  }
  struct stat checked {};
  const bool looked = ::fstat(fd, &checked) == 0;
  ::close(fd);
  if (!looked) {
    why = std::strerror(errno);
    return nullptr;
  }
  // Loaded by the path written, so that the libraries it names beside it ($ORIGIN) are found as
  // they would be from any program; the file loaded must be the one checked.
  dlerror();
  void* h = dlopen(path.c_str(), RTLD_LAZY);
  if (h == nullptr) {
    const char* e = dlerror();
    why = e ? e : "not loaded";
    return nullptr;
  }
  dev_t dev{};
  ino_t ino{};
  if (!loaded_file(h, dev, ino) || dev != checked.st_dev || ino != checked.st_ino) {
    dlclose(h);
    why = "the file loaded is not the file checked: it was replaced during the load";
    return nullptr;
  }
  return h;
}

std::string user_library_path(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  return "./" + std::string(name);
}
