// The start state of the boundary-layer library around every test, and a surface handed to it in
// suite-allocated arrays.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  int* idibf = block(ids);
  int* inibf = block(g.inibf);
  double* x = block(g.x);
  const int err = vrent3_set_mesh_data(g.nbface, 0, 0, 0, 0, 0, g.nnode, 1, &ibcibf, idibf, nullptr, inibf, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &dsb, &delb, x, &xb, nullptr);
  if (err) {  // refused: the arrays stay the caller's
    ug_free(idibf);
    ug_free(inibf);
    ug_free(x);
  }
  return err;
}

// A fan of six faces around node 1 (at the origin), ring nodes 2..7 at radius r and height h.
struct Fan {
  int nblf = 6, nblnb = 7;
  std::vector<int> iniblf, iblfiblf, iblfiblnb, iblstat;
  std::vector<double> xbl, bvbl;
  Fan(double r, double h) {
    iniblf.assign(3 * 7, 0);
    iblfiblf.assign(3 * 7, 0);
    for (int f = 1; f <= 6; ++f) {
      iniblf[3 * f] = 1;
      iniblf[3 * f + 1] = 1 + f;
      iniblf[3 * f + 2] = 1 + (f % 6) + 1;
      iblfiblf[3 * f + 2] = f == 1 ? 6 : f - 1;  // across (1, ring f), opposite ring f + 1
      iblfiblf[3 * f + 1] = f % 6 + 1;
    }
    iblfiblnb.assign(8, 1);
    iblstat.assign(8, 1);
    xbl.assign(3 * 8, 0.0);
    bvbl.assign(3 * 8, 0.0);
    for (int i = 1; i <= 7; ++i) bvbl[3 * i + 2] = 1;
    for (int f = 1; f <= 6; ++f) {
      const double a = 2 * 3.14159265358979323846 * (f - 1) / 6;
      xbl[3 * (f + 1)] = r * std::cos(a);
      xbl[3 * (f + 1) + 1] = r * std::sin(a);
      xbl[3 * (f + 1) + 2] = h;
    }
  }
  int marker() const {
    std::vector<int> iblsd(8, 99);
    vrent3_blsd(5, nblf, nblnb, iblfiblf.data(), iblfiblnb.data(), iblstat.data(), 15, 85, 1e-9, iniblf.data(),
                iblsd.data(), bvbl.data(), xbl.data());
    return iblsd[1];
  }
};

// The face across each edge (the edge opposite node k) of every face, 0 where none: by search.
inline std::vector<int> neighbours(const fixtures::Grid& g) {
  std::vector<int> ibfibf(3 * (g.nbface + 1), 0);
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = g.node(f, (k + 1) % 3), b = g.node(f, (k + 2) % 3);
      for (int h = 1; h <= g.nbface && !ibfibf[3 * f + k]; ++h) {
        if (h == f) continue;
        int hits = 0;
        for (int j = 0; j < 3; ++j) hits += g.node(h, j) == a || g.node(h, j) == b;
        if (hits == 2) ibfibf[3 * f + k] = h;
      }
    }
  return ibfibf;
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
