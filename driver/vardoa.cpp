#include "driver/vardoa.hpp"

#include <cstdio>

#include "support/fatal.hpp"

namespace {

// A road this build does not carry ends the run as an error, never as a success.
[[noreturn]] void missing_road(const char* what, Parser& opt) {
  std::printf("\n  ## ERROR: VARDO.A: %s IS NOT AVAILABLE IN THIS BUILD \n", what);
  vardoa_FreeParser(&opt);
  vardoa_internalexit_();
}

}  // namespace

void vardoa_run(Parser opt) { missing_road("THE SERIAL REMESHING RUN", opt); }

void vardoa_module(Parser opt) { missing_road("THE ANALYTIC TEST ROAD", opt); }
