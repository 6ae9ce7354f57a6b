// Layers grown by the layer library for the bench programs: a geodesic sphere of 20 m^2 faces
// inside a box, 20 levels grown from the sphere, a caller placing every proposed node where it was
// proposed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/bench_sphere.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/vrent3/vrent3.hpp"

namespace bench {

// A suite-allocated copy of v, as the library takes arrays over.
template <class T>
T* suite_block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, std::max<std::size_t>(v.size(), 1) * sizeof(T)));
  if (!p) {
    std::fprintf(stderr, "bench: out of memory\n");
    std::exit(13);
  }
  std::copy(v.begin(), v.end(), p);
  return p;
}

// The sphere (flag -1, ID 1) and the box [-3, 3]^3 of two triangles a side facing it (flag 1, ID 2).
inline void sphere_in_box(int m, std::vector<int>& inibf, std::vector<double>& x, std::vector<int>& ids,
                          std::vector<int>& flags, int* nbface, int* nnode) {
  geodesic_sphere(m, inibf, x, nbface, nnode);
  ids.assign(*nbface + 1, 1);
  flags.assign(*nbface + 1, -1);
  const int base = *nnode;
  for (int i = 0; i < 8; ++i) x.insert(x.end(), {i & 1 ? 3.0 : -3.0, i & 2 ? 3.0 : -3.0, i & 4 ? 3.0 : -3.0});
  // each side: four corners in an order whose normal points outwards, split in two and turned
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& s : sides) {
    const int a = base + 1 + s[0], b = base + 1 + s[1], c = base + 1 + s[2], d = base + 1 + s[3];
    inibf.insert(inibf.end(), {a, c, b, a, d, c});
    for (int k = 0; k < 2; ++k) {
      ids.push_back(2);
      flags.push_back(1);
    }
  }
  *nnode += 8;
  *nbface += 12;
}

// The library set up on the sphere in a box of 20 m^2 sphere faces (parameters as more() leaves
// them, after the growth's own) and grown until its commit ends growth. The error, 0 on success;
// the levels grown.
inline int grow_sphere_layers(const char* program, int m, int mw_bl, const std::function<void()>& more,
                              int* levels) {
  std::vector<int> f, ids, flags;
  std::vector<double> x;
  int nbface = 0, nnode = 0;
  sphere_in_box(m, f, x, ids, flags, &nbface, &nnode);
  vrent3_set_mode(1);
  ug_set_prog_param_function2(vrent3_initialize_param);
  char prog[64];
  std::snprintf(prog, sizeof prog, "%s", program);
  char* argv[] = {prog, nullptr};
  if (int err = vrent3_set_param(1, argv, 0)) return err;
  vrent3_set_int_param("mmsg", 0);
  vrent3_set_int_param("nbl", 20);
  vrent3_set_int_param("iblri", 20);
  vrent3_set_int_param("mw_bl", mw_bl);
  // a first spacing that scales with the faces, so that 20 layers stay below the aspect limit
  vrent3_set_double_param("dsdef", 0.01 / m);
  vrent3_set_double_param("cdfrbl", 1.2);
  vrent3_set_double_param("cbldsm", 0);
  if (more) more();
  vrent3_check_param();
  int* ibcibf = suite_block(flags);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  if (int err = vrent3_set_mesh_data(nbface, 0, 0, 0, 0, 0, nnode, 1, &ibcibf, suite_block(ids), nullptr,
                                     suite_block(f), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb, &delb,
                                     suite_block(x), &xb, nullptr))
    return err;
  int err = vrent3_check_bsurf();
  int r = 0;
  *levels = 0;
  while (!err && r == 0) {
    if ((err = vrent3_grow_bl(1)) != 0) break;
    vrent3_xb_new(1);
    VRENT3_Mesh_Struct* mesh = vrent3_get_mesh_struct(1);
    std::copy(mesh->xb + 3, mesh->xb + 3 * (mesh->nnodeb + 1), mesh->x + 3);
    vrent3_reset_bl(1);
    r = vrent3_set_bl();
    if (r > 0) err = r;
    ++*levels;
  }
  return err;
}

}  // namespace bench
