// User metric hooks: functions of a user library that may change the kernel's arrays in place.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

void* user_library_open(const std::string& path, std::string& why) {
  why.clear();
  const int fd = vardoa_openreadfd(path.c_str(), O_RDONLY);
  if (fd < 0) {
    why = vardoa_openreadwhy(path.c_str(), errno);
    return nullptr;
  }
  // The loader opens the descriptor's file again through its entry in /proc; without /proc it
  // opens the name just checked.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const std::string& load = ::access(self.c_str(), F_OK) == 0 ? self : path;
  dlerror();
  void* h = dlopen(load.c_str(), RTLD_LAZY);
  if (h == nullptr) {
    const char* e = dlerror();
    why = e ? e : "not loaded";
    // the loader names what it opened: the user named the path
    if (const std::size_t at = why.find(self); &load == &self && at != std::string::npos)
      why.replace(at, self.size(), path);
  }
  ::close(fd);
  return h;
}

std::string user_library_path(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  return "./" + std::string(name);
}
