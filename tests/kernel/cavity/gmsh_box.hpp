// The box [0, size]^3 meshed by gmsh with sizes between lmin and lmax (unstructured), written and
// read back in the current folder, as the parts that cavfix::make_mesh takes: points on the faces
// are surface points (type 2, outward normal), on the edges line points (type 1), the corners
// corners (type 0), the others interior (-1); tetrahedra turned positive; triangles with their
// reference. False when gmsh is missing or fails.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "meshio/gmflib.hpp"
#include "tests/fixtures/readers.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace cavfix {

struct GmshBox {
  std::vector<FixPoint> pts;
  std::vector<std::array<int, 4>> tets, tris;
};

inline bool gmsh_box(double size, double lmin, double lmax, GmshBox& box) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) return false;
  std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, " << size << ", " << size << ", "
                           << size << "};\nMesh.CharacteristicLengthMax = " << lmax
                           << ";\nMesh.CharacteristicLengthMin = " << lmin << ";\n";
  if (std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1") != 0) return false;
  const readers::Kwd ver = readers::read_kwd("box.mesh", GmfVertices);
  const readers::Kwd tet = readers::read_kwd("box.mesh", GmfTetrahedra);
  const readers::Kwd tri = readers::read_kwd("box.mesh", GmfTriangles);
  box = GmshBox{};
  for (const auto& r : ver.reals) {
    int on = 0;
    double nrm[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      if (std::abs(r[std::size_t(a)]) < 1e-9) on += 1, nrm[a] = -1;
      if (std::abs(r[std::size_t(a)] - size) < 1e-9) on += 1, nrm[a] = 1;
    }
    box.pts.push_back({r[0], r[1], r[2], on == 0 ? -1 : on == 1 ? 2 : on == 2 ? 1 : 0, nrm[0], nrm[1], nrm[2]});
  }
  for (const auto& iv : tet.ints) {
    std::array<int, 4> t{int(iv[0]), int(iv[1]), int(iv[2]), int(iv[3])};
    double u[3][3];
    const FixPoint& a = box.pts[std::size_t(t[0] - 1)];
    for (int k = 0; k < 3; ++k) {
      const FixPoint& b = box.pts[std::size_t(t[std::size_t(k) + 1] - 1)];
      u[k][0] = b.x - a.x, u[k][1] = b.y - a.y, u[k][2] = b.z - a.z;
    }
    const double d = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                     u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                     u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    if (d < 0) std::swap(t[2], t[3]);
    box.tets.push_back(t);
  }
  for (const auto& iv : tri.ints) box.tris.push_back({int(iv[0]), int(iv[1]), int(iv[2]), int(iv[3])});
  return !box.tets.empty();
}

}  // namespace cavfix
