// User metric hooks: functions of a user library that may change the kernel's arrays in place.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

using namespace inout;

namespace {

using Hook8 = void (*)(void*, void*, void*, void*, void*, void*, void*, void*);
using Hook10 = void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*);

// Opens the library and finds `symbol`; null when either is absent. The library stays open unless
// the caller closes it (`handle`).
void* find_hook(std::string_view lib, const char* symbol, bool clear_first, void*& handle) {
  handle = nullptr;
  const std::string_view t = trimmed(lib);
  if (t.empty() || !fits(t, 0)) return nullptr;
  const std::string name(t);
  handle = dlopen(name.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    if (clear_first) dlerror();
    return nullptr;
  }
  dlerror();
  void* f = dlsym(handle, symbol);
  if (dlerror() != nullptr || f == nullptr) return nullptr;
  kprintf("  %% LIB %s OPENED \n", name.c_str());
  kprintf("  %% %s LOADED \n\n", symbol);
  std::fflush(stdout);
  return f;
}

void call8(std::string_view lib, const char* symbol, bool close, void* a0, void* a1, void* a2, void* a3, void* a4,
           void* a5, void* a6, void* a7) {
  void* handle = nullptr;
  void* f = find_hook(lib, symbol, !close, handle);
  if (f == nullptr) return;
  reinterpret_cast<Hook8>(f)(a0, a1, a2, a3, a4, a5, a6, a7);
  if (close) dlclose(handle);
}

}  // namespace

void hackmet_(std::string_view lib, int, int& npoin, int& nelem, int& nface, double* coord, int* intmat, int* bface,
              int* lfasu, double* met) {
  call8(lib, "hackmet", true, &npoin, &nelem, &nface, coord, intmat, bface, lfasu, met);
}

void hackmetgrad_(std::string_view lib, int, int& npoin, int& nelem, int& nface, double* coord, int* intmat,
                  int* bface, int* lfasu, double* met) {
  call8(lib, "hackmetgrad", false, &npoin, &nelem, &nface, coord, intmat, bface, lfasu, met);
}

void hackhess_(std::string_view lib, int, int& npoin, int& nelem, int& nface, double* coord, int* intmat, int* bface,
               int* lfasu, double* hess) {
  call8(lib, "hackhess", false, &npoin, &nelem, &nface, coord, intmat, bface, lfasu, hess);
}

void hackmetsurf_(std::string_view lib, void*, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                  void* a8) {
  call8(lib, "hackmetsurf", false, a1, a2, a3, a4, a5, a6, a7, a8);
}

void hacksol_(std::string_view lib, void*, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
              void* a8) {
  call8(lib, "hacksol", false, a1, a2, a3, a4, a5, a6, a7, a8);
}

void hackmetsurf2_(std::string_view lib, void*, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                   void* a8, void* a9, void* a10) {
  const std::string_view t = trimmed(lib);
  if (t.empty() || !fits(t, 0)) return;
  const std::string name(t);
  void* handle = dlopen(name.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    dlerror();
    return;
  }
  dlerror();
  void* f = dlsym(handle, "hackmetsurf2");
  if (dlerror() != nullptr || f == nullptr) {
    std::fprintf(stderr, " ## INFO : FUNCTION hackmetsurf2 NO FOUND IN LIB  \n");
    return;
  }
  kprintf("  %% LIB %s OPENED \n", name.c_str());
  kprintf("  %% %s LOADED \n\n", "hackmetsurf2");
  std::fflush(stdout);
  reinterpret_cast<Hook10>(f)(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}
