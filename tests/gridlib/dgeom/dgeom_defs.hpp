// Surface definitions made from the test surfaces, and the start state of the discrete geometry
// around every test: the table emptied, settings, uv memory, bin settings and hook slots reset.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/dgeom/dgeom.hpp"
#include "gridlib/ug/ug_lines.hpp"

namespace dgeomt {

template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, std::max<std::size_t>(v.size(), 1) * sizeof(T)));
  if (!v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// Sets definition idef of type itype with the grid g (uv: the x and y of every node); 0 or the
// error of the table.
inline int define(int idef, const fixtures::Grid& g, int itype = 2, int idefc = 0) {
  int err = dgeom_def_set(idef, idefc ? idefc : idef, itype);
  if (err) return err;
  std::vector<double> uv(2 * (g.nnode + 1), 0.0);
  for (int i = 1; i <= g.nnode; ++i) {
    uv[2 * i] = g.x[3 * i];
    uv[2 * i + 1] = g.x[3 * i + 1];
  }
  if (itype >= 3) {  // a composite sizes its own arrays; the grid is copied in
    int *inibf = nullptr, *idibf = nullptr;
    double *u = nullptr, *x = nullptr;
    err = dgeom_def_reset(idef, g.nbface, g.nnode, &inibf, &idibf, &u, &x);
    if (err) return err;
    std::memcpy(inibf, g.inibf.data(), g.inibf.size() * sizeof(int));
    std::memcpy(u, uv.data(), uv.size() * sizeof(double));
    std::memcpy(x, g.x.data(), g.x.size() * sizeof(double));
    return 0;
  }
  int* inibf = block(g.inibf);
  int* idibf = nullptr;
  double* u = block(uv);
  double* x = block(g.x);
  err = dgeom_def_reset(idef, g.nbface, g.nnode, &inibf, &idibf, &u, &x);
  if (err) {
    ug_free(inibf);
    ug_free(u);
    ug_free(x);
  }
  return err;
}

inline void reset_all() {
  dgeom_def_free_all();
  dgeom_tol_reset();
  dgeom_eval_ibf_at_uv_reset();
  dgeom_set_otb_reset();
  dgeom_hooks_reset();
}

// The start state before and after each test, with the lines the layer prints captured.
class Dgeom : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  uglines::Capture lines;
  // How many captured error lines hold this text.
  static int errors_with(const char* text) {
    int n = 0;
    for (const auto& l : uglines::errors())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
};

// The record of a definition's grid as the table hands it out.
struct View {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int get(int idef) { return dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz); }
  const double* node(int i) const { return xyz + 3 * i; }
};

}  // namespace dgeomt
