// Renumbers the boundary nodes of a mesh as a second mesh with the same boundary numbers them.
#include <algorithm>

#include "gridlib/otb/otb_lines.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace {

// The work arrays of one renumbering, released together.
struct Work {
  // Entry i is the second mesh's number for boundary node i of the first; slot 0 is unused, as in
  // the other node arrays.
  int* map = nullptr;
  int* used = nullptr;
  int* count = nullptr;
  double* df1 = nullptr;
  double* df2 = nullptr;
  // Sized for three values per node, so it serves the coordinates and then, in its first third,
  // each scalar field.
  double* buffer = nullptr;
  OTB_Struct* bins = nullptr;
  ~Work() {
    ug_free(map);
    ug_free(used);
    ug_free(count);
    ug_free(df1);
    ug_free(df2);
    ug_free(buffer);
    otb_free(bins);
  }
};

// Entity e starts at items[per * e], so triangle 1 occupies entries 3 to 5. Numbers above nnodeb
// are left alone, which keeps the interior nodes of volume elements unchanged.
void renumber(int n, int per, int* items, const int* map, int nnodeb) {
  if (!items) return;
  for (std::size_t e = 1; e <= std::size_t(std::max(n, 0)); ++e)
    for (int k = 0; k < per; ++k) {
      int& v = items[std::size_t(per) * e + k];
      if (v >= 1 && v <= nnodeb) v = map[v];
    }
}

}  // namespace

int otb_reorder_bsurf(int mode, int nbface, int nquad, int nelem, int nelemc5, int nelemc6, double bin_factor,
                      double match_factor, int nelemc8, int n9, int nbface2, int nquad2, int nnpb, int* inibf,
                      int* iniq, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* in9, const int* inibf2,
                      const int* iniq2, double* v1, double* v2, double* x, const double* x2) {
  // Equal counts are needed for the map to be one-to-one in both directions.
  int nnodeb = 0, nnodeb2 = 0;
  ug3_nnodeb(nbface, nquad, &nnodeb, inibf, iniq);
  ug3_nnodeb(nbface2, nquad2, &nnodeb2, inibf2, iniq2);
  if (nnodeb != nnodeb2) return otbl::fail(1902, "number of boundary nodes in first and second mesh differ");
  Work w;
  const std::size_t n1 = std::size_t(nnodeb) + 1;
  int err = 0;
  w.map = static_cast<int*>(ug_malloc(&err, n1 * sizeof(int)));
  w.used = static_cast<int*>(ug_malloc(&err, n1 * sizeof(int)));
  w.count = static_cast<int*>(ug_malloc(&err, n1 * sizeof(int)));
  w.df1 = static_cast<double*>(ug_malloc(&err, n1 * sizeof(double)));
  w.df2 = static_cast<double*>(ug_malloc(&err, n1 * sizeof(double)));
  w.buffer = static_cast<double*>(ug_malloc(&err, 3 * n1 * sizeof(double)));
  // The six allocations report through one counter, so a single test covers them.
  if (err > 0) return otbl::fail(101905, "unable to allocate required memory");
  // Both calls use w.count as scratch space. The spacings of the second mesh go into the bins,
  // those of the first go with the lookups.
  ug3_df(nbface, nnodeb, nquad, nullptr, inibf, iniq, 1.0, 1.0, 0.0, w.count, x, w.df1);
  ug3_df(nbface2, nnodeb, nquad2, nullptr, inibf2, iniq2, 1.0, 1.0, 0.0, w.count, x2, w.df2);
  if (int code = otb_create(mode, nnodeb, nnpb, w.df2, x2, &w.bins, bin_factor)) return code;
  std::fill(w.used, w.used + n1, 0);
  for (int i = 1; i <= nnodeb; ++i) {
    // The bins hold the second mesh and the location comes from the first, so m is already the new
    // number of node i.
    const int m = otb_find_dup(0, mode, x2, w.bins, w.df1[i], x[3 * i], x[3 * i + 1], x[3 * i + 2], match_factor);
    // a second node matching the same one would make the map lose a node
    if (m == 0 || w.used[m]) return otbl::fail(1903, "unable to find matching boundary node");
    w.used[m] = 1;
    w.map[i] = m;
  }
  // With equal counts and no m used twice, the map is a permutation and every buffer entry from 3
  // on gets written. Moving nodes within x directly would overwrite coordinates still to be read.
  // With map[1] = 3, x[3..5] goes to buffer[9..11].
  for (int i = 1; i <= nnodeb; ++i)
    for (int c = 0; c < 3; ++c) w.buffer[3 * w.map[i] + c] = x[3 * i + c];
  std::copy(w.buffer + 3, w.buffer + 3 * n1, x + 3);
  for (double* v : {v1, v2}) {
    if (!v) continue;
    for (int i = 1; i <= nnodeb; ++i) w.buffer[w.map[i]] = v[i];
    std::copy(w.buffer + 1, w.buffer + n1, v + 1);
  }
  // The connectivity must go through the same map as the coordinates, so that each face and
  // element keeps its points.
  renumber(nbface, 3, inibf, w.map, nnodeb);
  renumber(nquad, 4, iniq, w.map, nnodeb);
  renumber(nelem, 4, iniel, w.map, nnodeb);
  renumber(nelemc5, 5, inielc5, w.map, nnodeb);
  renumber(nelemc6, 6, inielc6, w.map, nnodeb);
  renumber(nelemc8, 8, inielc8, w.map, nnodeb);
  renumber(n9, 9, in9, w.map, nnodeb);
  return 0;
}
