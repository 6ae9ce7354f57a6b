// Boundary node counts and the compact renumbering of a surface grid's nodes.
#include <algorithm>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

void ug3_nnodeb(int nbface, int nquad, int* nnodeb, const int* inibf, const int* iniq) {
  int n = 0;
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) n = std::max(n, inibf[3 * f + k]);
  for (int q = 1; q <= nquad; ++q)
    for (int k = 0; k < 4; ++k) n = std::max(n, iniq[4 * q + k]);
  *nnodeb = n;
}

int ug3_bnd_nodes(int mode, int* nnodeb, int nnode, int nbface, int nquad, int* inibf, int* iniq, int** inmap,
                  double* dnode2, double* dnode1, double* x) {
  ug3_nnodeb(nbface, nquad, nnodeb, inibf, iniq);
  int largest = *nnodeb;
  int err = 0;
  int* map = static_cast<int*>(ug_malloc(&err, std::size_t(nnode + 1) * sizeof(int)));
  if (err > 0 || !map) {
    ug_free(map);
    *inmap = nullptr;
    return ug3::fail(100314, "unable to allocate required memory");
  }
  *inmap = map;
  std::fill(map, map + nnode + 1, 0);
  auto in_range = [nnode](int i) { return i >= 1 && i <= nnode; };
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k)
      if (in_range(inibf[3 * f + k])) map[inibf[3 * f + k]] = 1;
  for (int q = 1; q <= nquad; ++q)
    for (int k = 0; k < 4; ++k)
      if (in_range(iniq[4 * q + k])) map[iniq[4 * q + k]] = 1;
  int count = 0;
  if (nnode < 1) {
    if (mode == -1) {
      *nnodeb = 0;
      return 0;
    }
  } else {
    for (int i = 1; i <= nnode; ++i)
      if (map[i]) map[i] = ++count;
    if (mode == -1) {
      *nnodeb = count;
      int next = count;
      for (int i = 1; i <= nnode; ++i)
        if (!map[i]) map[i] = ++next;
      return 0;
    }
  }
  if (mode == 0) {
    *nnodeb = count;
  } else if (mode == 1) {
    if (count < largest) {
      for (int i = 1; i <= nnode; ++i) {
        int j = map[i];
        if (j <= 0) continue;
        for (int c = 0; c < 3; ++c) x[3 * j + c] = x[3 * i + c];
        if (dnode2) dnode2[j] = dnode2[i];
        if (dnode1) dnode1[j] = dnode1[i];
      }
      for (int f = 1; f <= nbface; ++f)
        for (int k = 0; k < 3; ++k)
          if (in_range(inibf[3 * f + k])) inibf[3 * f + k] = map[inibf[3 * f + k]];
      for (int q = 1; q <= nquad; ++q)
        for (int k = 0; k < 4; ++k)
          if (in_range(iniq[4 * q + k])) iniq[4 * q + k] = map[iniq[4 * q + k]];
    }
    *nnodeb = count;
    ug_free(map);
    *inmap = nullptr;
  }
  return 0;
}
