// The planar plate of the curved-run tests and bench, and what a run holds besides its record.
#pragma once

#include <cstdio>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_parser.hpp"
#include "support/vardoa_optrec.hpp"

namespace p2plate {

// The square [0, 1]^2 in z = 0 cut into n x n cells of two counter-clockwise triangles (reference
// 1), written as "plate.mesh".
inline void write_plate(int n) {
  std::FILE* fp = std::fopen("plate.mesh", "w");
  if (fp == nullptr) return;
  std::fprintf(fp, "MeshVersionFormatted 2\nDimension 3\nVertices\n%d\n", (n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) std::fprintf(fp, "%.17g %.17g 0 0\n", double(i) / n, double(j) / n);
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  std::fprintf(fp, "Triangles\n%d\n", 2 * n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      std::fprintf(fp, "%d %d %d 1\n%d %d %d 1\n", id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1),
                   id(i, j + 1));
  std::fprintf(fp, "End\n");
  std::fclose(fp);
}

// What a run holds besides its record, released on every way out.
struct RunGuard {
  Parser* opt;
  BackMsh* bak;
  PointOctree* octree;
  ~RunGuard() {
    vardoa_FreeOctree(octree);
    vardoa_FreeBackMsh(bak);
    vardoa_FreeParser(opt);
  }
};

}  // namespace p2plate
