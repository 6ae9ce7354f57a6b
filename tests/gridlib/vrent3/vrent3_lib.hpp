// The start state of the boundary-layer library around every test, and a surface handed to it in
// suite-allocated arrays.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/vrent3/vrent3.hpp"

namespace vrent3t {

template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, std::max<std::size_t>(v.size(), 1) * sizeof(T)));
  if (p && !v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// The library's own parameter record (mode as given), built as the run driver builds it.
inline int make_params(int mode = 1) {
  vrent3_set_mode(mode);
  ug_set_prog_param_function2(vrent3_initialize_param);
  char prog[] = "vrent3_test";
  char* argv[] = {prog, nullptr};
  return vrent3_set_param(1, argv, 0);
}

// Hands the surface g (one ID per face from ids, else 1) to the library as order 1 without flags,
// spacing, thickness or positions: the library fills them.
inline int set_surface(const fixtures::Grid& g, std::vector<int> ids = {}) {
  if (ids.empty()) ids.assign(g.nbface + 1, 1);
  int* ibcibf = nullptr;
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  return vrent3_set_mesh_data(g.nbface, 0, 0, 0, 0, 0, g.nnode, 1, &ibcibf, block(ids), nullptr, block(g.inibf),
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb, &delb, block(g.x), &xb,
                              nullptr);
}

// Every test starts and ends with an empty library, no initializers and the case name unset.
class Lib : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    vrent3_cleanup();
    reset();
  }
  static void reset() {
    vrent3_cleanup();
    vrent3_set_mode(0);
    bl1_reset_ds_param();
    ug_reset_prog_param_functions();
    ug_process_reset();
  }
  uglines::Capture lines;
  static int errors_with(const std::string& text) {
    return int(std::count_if(uglines::errors().begin(), uglines::errors().end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  static bool printed(const std::string& text) {
    for (const auto& l : uglines::messages())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace vrent3t
