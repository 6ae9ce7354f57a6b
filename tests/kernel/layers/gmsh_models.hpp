// The gmsh models of the layer tests, made in the working folder: whether gmsh is installed, a
// model meshed into "in.mesh" with its isotropic metric "in.sol", the sphere in a box with its
// size law, and the thin slab of the layer-stop tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/readers.hpp"

namespace layer_models {

inline bool have_gmsh() { return std::system("command -v gmsh >/dev/null 2>&1") == 0; }

// Meshes `geo` with gmsh into "in.mesh" and writes "in.sol", the isotropic metric of size size(x)
// at each vertex x.
template <class F>
void gmsh_case(const std::string& geo, F size) {
  std::ofstream("in.geo") << geo;
  ASSERT_EQ(std::system("gmsh -3 -format mesh in.geo -o in.mesh > gmsh.log 2>&1"), 0);
  const readers::Kwd v = readers::read_kwd("in.mesh", GmfVertices);
  ASSERT_GT(v.count, 0);
  std::ofstream sol("in.sol");
  sol << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << v.count << "\n1 3\n";
  sol.precision(17);
  for (const auto& x : v.reals) {
    const double h = size(x.data()), q = 1.0 / (h * h);
    sol << q << " 0 " << q << " 0 0 " << q << "\n";
  }
  sol << "End\n";
}

// The same with the one size h everywhere.
inline void gmsh_case(const std::string& geo, double h) {
  gmsh_case(geo, [h](const double*) { return h; });
}

// The box [-1, 1]^3 less the sphere of radius 0.3 at its centre: the box faces reference 1, the
// sphere (the wall) reference 2, sized 0.05 on the sphere and growing by 0.4 a unit away from it
// up to 0.25.
inline constexpr const char* kSphereInBox =
    "SetFactory(\"OpenCASCADE\");\nBox(1) = {-1,-1,-1, 2,2,2};\nSphere(2) = {0,0,0,0.3};\n"
    "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
    "Mesh.CharacteristicLengthMax = 0.25;\nMeshSize{ PointsOf{ Surface{7}; } } = 0.05;\n"
    "Physical Surface(1) = {1,2,3,4,5,6};\nPhysical Surface(2) = {7};\nPhysical Volume(1) = {3};\n";
inline double sphere_in_box_size(const double* x) {
  return std::min(0.25, 0.05 + 0.4 * std::max(std::hypot(x[0], x[1], x[2]) - 0.3, 0.0));
}

// The slab [0, 0.5]^2 x [0, 0.04] as "slab.mesh", unstructured: the sides x = 0, x = 0.5, y = 0,
// y = 0.5 are references 1 to 4, the bottom z = 0 reference 5 and the top z = 0.04 reference 6.
// False when gmsh fails (its lines in "gmsh.log").
inline bool slab() {
  std::ofstream("slab.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0, 0.5,0.5,0.04};\n"
                               "For i In {1:6}\nPhysical Surface(i) = {i};\nEndFor\nPhysical Volume(1) = {1};\n"
                               "Mesh.MeshSizeMax = 0.08;\n";
  return std::system("gmsh -3 -format mesh slab.geo -o slab.mesh > gmsh.log 2>&1") == 0;
}

}  // namespace layer_models
