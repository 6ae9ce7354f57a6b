// A mesh of rows (`xyz`, `tets`, `tris`, `edges`) written as a text GMF file, for the tests that
// build or rewrite one: vertices of reference 0, tetrahedra of reference 1, triangles and edges
// with the reference of their row (its fourth and third word), every real to 17 digits.
#pragma once

#include <fstream>
#include <string>

namespace text_mesh {

template <class M>
void write(const std::string& name, const M& m) {
  std::ofstream f(name);
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << m.xyz.size() << "\n";
  for (const auto& x : m.xyz) f << x[0] << " " << x[1] << " " << x[2] << " 0\n";
  f << "Tetrahedra\n" << m.tets.size() << "\n";
  for (const auto& t : m.tets) f << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << " 1\n";
  f << "Triangles\n" << m.tris.size() << "\n";
  for (const auto& t : m.tris) f << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << "\n";
  f << "Edges\n" << m.edges.size() << "\n";
  for (const auto& e : m.edges) f << e[0] << " " << e[1] << " " << e[2] << "\n";
  f << "End\n";
}

}  // namespace text_mesh
