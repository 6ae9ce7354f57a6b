// The layer library driven as a caller drives it: a surface with its flags handed over, growth
// calls, the caller placing the proposed nodes, commit; and what the tests read back.
#pragma once
#include <filesystem>
#include <functional>

#include "vrent3_lib.hpp"

namespace vrent3t {

// The files the process holds open (temporary data included).
inline int open_files() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Hands the surface to the library as order 1 with its IDs and flags.
inline int set_layer_surface(const fixtures::LayerSurface& s) {
  int* ibcibf = block(s.flags);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  int* idibf = block(s.ids);
  int* inibf = block(s.g.inibf);
  double* x = block(s.g.x);
  const int err = vrent3_set_mesh_data(s.g.nbface, 0, 0, 0, 0, 0, s.g.nnode, 1, &ibcibf, idibf, nullptr, inibf,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb, &delb, x, &xb,
                                       nullptr);
  if (err) {
    ug_free(ibcibf);
    ug_free(idibf);
    ug_free(inibf);
    ug_free(x);
  }
  return err;
}

// The library's parameter record with the given ints and doubles (and whatever more() sets), then
// its cross-rules, as the driver configures it.
struct Params {
  std::vector<std::pair<const char*, int>> ints;
  std::vector<std::pair<const char*, double>> doubles;
  std::function<void()> more = {};
};
inline int configure(const Params& p) {
  int err = make_params(1);
  // A setter gives 1 for an entry it found.
  for (const auto& [name, v] : p.ints) err += vrent3_set_int_param(name, v) != 1;
  for (const auto& [name, v] : p.doubles) err += vrent3_set_double_param(name, v) != 1;
  if (p.more) p.more();
  vrent3_check_param();
  return err;
}

// One level as a caller runs it: grow, read the proposals, place every boundary node that moved at
// place(i, old, proposed) (default: at the proposal), hand back, commit. The commit's result, or
// the growth error.
using Place = std::function<void(int node, const double* old_x, double* x)>;
inline int one_level(const Place& place = {}) {
  int err = vrent3_grow_bl(1);
  if (err) return err;
  vrent3_xb_new(1);
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  for (int i = 1; i <= m->nnodeb; ++i) {
    double* x = m->x + 3 * i;
    const double* xb = m->xb + 3 * i;
    if (x[0] == xb[0] && x[1] == xb[1] && x[2] == xb[2]) continue;
    const double old[3] = {x[0], x[1], x[2]};
    for (int c = 0; c < 3; ++c) x[c] = xb[c];
    if (place) place(i, old, x);
  }
  vrent3_reset_bl(1);
  return vrent3_set_bl();
}

// Levels until the commit ends growth (or max levels); the number of levels and the last result.
inline std::pair<int, int> grow_all(int max_levels = 1000, const Place& place = {}) {
  int r = 0, n = 0;
  while (n < max_levels) {
    r = one_level(place);
    ++n;
    if (r != 0) break;
  }
  return {n, r};
}

}  // namespace vrent3t

namespace vrent3t {

// A set of BL faces made from a surface: its faces as BL faces, BL node n = boundary node n, the
// face neighbours and a start face per node as the set-up builds them.
struct Patch {
  int nblf = 0, nblnb = 0;
  std::vector<int> iniblf, iblfiblf, iblfiblnb, iblstat, inbiblnb, idefbn, idmiblnb;
  std::vector<double> xbl;
  explicit Patch(const fixtures::Grid& g)
      : nblf(g.nbface), nblnb(g.nnode), iniblf(g.inibf), iblfiblf(neighbours(g)), iblfiblnb(g.nnode + 1, 0),
        iblstat(g.nnode + 1, 1), inbiblnb(g.nnode + 1), idefbn(g.nnode + 1, 0), idmiblnb(g.nnode + 1, 1), xbl(g.x) {
    for (int f = 1; f <= nblf; ++f)
      for (int k = 0; k < 3; ++k) iblfiblnb[g.node(f, k)] = f;
    vrent3_iblfiblnb(nblf, iblfiblf.data(), iblfiblnb.data(), iniblf.data());
    for (int n = 0; n <= nblnb; ++n) inbiblnb[n] = n;
  }
  // The node nearest to (x, y, z).
  int at(double x, double y, double z) const {
    int best = 1;
    double d = 1e300;
    for (int n = 1; n <= nblnb; ++n) {
      const double e = std::pow(xbl[3 * n] - x, 2) + std::pow(xbl[3 * n + 1] - y, 2) + std::pow(xbl[3 * n + 2] - z, 2);
      if (e < d) {
        d = e;
        best = n;
      }
    }
    return best;
  }
};

}  // namespace vrent3t
