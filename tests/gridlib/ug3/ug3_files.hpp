// Grid files for the tests of the 3-D grid layer: a scratch directory that also puts the grid-file
// state back, whole and streamed writes of a volume grid, and a read back into plain vectors.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_scratch.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace ug3test {

struct FileScratch : ugtest::Scratch {
  explicit FileScratch(const std::string& name) : ugtest::Scratch(name) { ug3_grid_file_reset(); }
  ~FileScratch() { ug3_grid_file_reset(); }
};

// The volume IDs 1.. of a grid's elements (1, 2, 3, ... so that any shift shows).
inline std::vector<int> element_ids(const fixtures::VolumeGrid& g) {
  std::vector<int> ids(g.nelem + g.nelemc5 + g.nelemc6 + g.nelemc8 + 1, 0);
  for (std::size_t i = 1; i < ids.size(); ++i) ids[i] = int(100 + i);
  return ids;
}

// The whole grid in one call of the file writer by name (task 1).
inline int write_whole(const std::string& name, fixtures::VolumeGrid& g, std::vector<int>* idiel, int mmsg = 0) {
  std::vector<int> idibf = g.idibf();
  return ug3_write_grid_file(name.c_str(), mmsg, 1, 7, g.nnode, g.nquad, g.nbface, g.nelemc8, g.nelemc5, g.nelemc6,
                             g.nelem, idibf.data(), g.iniq.data(), g.inibf.data(), g.inielc8.data(),
                             idiel ? idiel->data() : nullptr, g.inielc5.data(), g.inielc6.data(), g.iniel.data(),
                             g.x.data());
}

// The same grid streamed: coordinates, tetrahedra and IDs in chunks of `chunk` items, each passed
// from a copy that starts at entry 1 as a caller without the whole grid would hold it. The first
// failing call's result, or 0.
inline int write_streamed(const std::string& name, fixtures::VolumeGrid& g, std::vector<int>* idiel, int chunk) {
  std::vector<int> idibf = g.idibf();
  int* none = nullptr;
  const char* n = name.c_str();
  auto call = [&](int task, int nnode, int nbface, int nquad, int nelem, int c5, int c6, int c8, int* ids, int* iniq,
                  int* inibf, int* inielc8, int* idiel_chunk, int* inielc5, int* inielc6, int* iniel, double* x) {
    return ug3_write_grid_file(n, 0, task, 7, nnode, nquad, nbface, c8, c5, c6, nelem, ids, iniq, inibf, inielc8,
                               idiel_chunk, inielc5, inielc6, iniel, x);
  };
  if (int c = call(-1, g.nnode, g.nbface, g.nquad, g.nelem, g.nelemc5, g.nelemc6, g.nelemc8, none, none, none, none,
                   none, none, none, none, nullptr))
    return c;
  for (int start = 1; start <= g.nnode; start += chunk) {
    int k = std::min(chunk, g.nnode - start + 1);
    std::vector<double> part(3 * (k + 1));
    std::memcpy(part.data() + 3, g.x.data() + 3 * start, sizeof(double) * 3 * k);
    if (int c = call(-2, k, 0, 0, 0, 0, 0, 0, none, none, none, none, none, none, none, none, part.data())) return c;
  }
  if (int c = call(-3, 0, g.nbface, g.nquad, 0, 0, 0, 0, idibf.data(), g.iniq.data(), g.inibf.data(), none, none,
                   none, none, none, nullptr))
    return c;
  if (g.nelem == 0 && call(-4, 0, 0, 0, 0, 0, 0, 0, none, none, none, none, none, none, none, none, nullptr)) return 340;
  for (int start = 1; start <= g.nelem; start += chunk) {
    int k = std::min(chunk, g.nelem - start + 1);
    std::vector<int> part(4 * (k + 1));
    std::memcpy(part.data() + 4, g.iniel.data() + 4 * start, sizeof(int) * 4 * k);
    if (int c = call(-4, 0, 0, 0, k, 0, 0, 0, none, none, none, none, none, none, none, part.data(), nullptr)) return c;
  }
  if (int c = call(-5, 0, 0, 0, 0, g.nelemc5, 0, 0, none, none, none, none, none, g.inielc5.data(), none, none,
                   nullptr))
    return c;
  if (int c = call(-6, 0, 0, 0, 0, 0, g.nelemc6, 0, none, none, none, none, none, none, g.inielc6.data(), none,
                   nullptr))
    return c;
  if (int c = call(-7, 0, 0, 0, 0, 0, 0, g.nelemc8, none, none, none, g.inielc8.data(), none, none, none, none,
                   nullptr))
    return c;
  if (int c = call(-8, 0, 0, 0, 0, 0, 0, 0, none, none, none, none, none, none, none, none, nullptr)) return c;
  const int nvol = g.nelem + g.nelemc5 + g.nelemc6 + g.nelemc8;
  if (idiel) {
    if (nvol == 0 && call(-9, 0, 0, 0, 0, 0, 0, 0, none, none, none, none, idiel->data(), none, none, none, nullptr))
      return 340;
    for (int start = 1; start <= nvol; start += chunk) {
      int k = std::min(chunk, nvol - start + 1);
      std::vector<int> part(k + 1);
      std::memcpy(part.data() + 1, idiel->data() + start, sizeof(int) * k);
      // the IDs of a chunk are passed with a tetrahedron count of their number
      if (int c = call(-9, 0, 0, 0, k, 0, 0, 0, none, none, none, none, part.data(), none, none, none, nullptr))
        return c;
    }
  }
  return call(-10, 0, 0, 0, 0, 0, 0, 0, none, none, none, none, none, none, none, none, nullptr);
}

// A grid read back by name, owning what the reader handed over.
struct ReadGrid {
  int nnodeb = 0, nnode = 0, nquad = 0, nbface = 0, nelemc8 = 0, nelemc5 = 0, nelemc6 = 0, nelem = 0;
  int *idibf = nullptr, *iniq = nullptr, *inibf = nullptr, *inielc8 = nullptr, *idiel = nullptr;
  int *inielc5 = nullptr, *inielc6 = nullptr, *iniel = nullptr, *ibcibf = nullptr, *irfibf = nullptr;
  double *x = nullptr, *dnode1 = nullptr, *dnode2 = nullptr;
  ReadGrid() = default;
  ReadGrid(const ReadGrid&) = delete;
  ReadGrid& operator=(const ReadGrid&) = delete;
  ~ReadGrid() {
    for (int* p : {idibf, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel, ibcibf, irfibf}) ug_free(p);
    for (double* p : {x, dnode1, dnode2}) ug_free(p);
  }
  int read(const std::string& name, int vol_id = 1, int gdata = 0) {
    return ug3_read_grid_file2(name.c_str(), 0, gdata, vol_id, &nnodeb, &nnode, &nquad, &nbface, &nelemc8, &nelemc5,
                               &nelemc6, &nelem, &ibcibf, &idibf, &irfibf, &iniq, &inibf, &inielc8, &idiel, &inielc5,
                               &inielc6, &iniel, &x, &dnode1, &dnode2);
  }
};

// What was read equals the grid written (coordinates within `tol`).
inline void expect_same(const ReadGrid& r, const fixtures::VolumeGrid& g, const std::vector<int>* idiel, double tol) {
  ASSERT_EQ(r.nnode, g.nnode);
  ASSERT_EQ(r.nbface, g.nbface);
  ASSERT_EQ(r.nquad, g.nquad);
  ASSERT_EQ(r.nelem, g.nelem);
  ASSERT_EQ(r.nelemc5, g.nelemc5);
  ASSERT_EQ(r.nelemc6, g.nelemc6);
  for (int i = 3; i < 3 * (g.nnode + 1); ++i) EXPECT_NEAR(r.x[i], g.x[i], tol) << i;
  for (int i = 3; i < 3 * (g.nbface + 1); ++i) EXPECT_EQ(r.inibf[i], g.inibf[i]);
  for (int i = 4; i < 4 * (g.nquad + 1); ++i) EXPECT_EQ(r.iniq[i], g.iniq[i]);
  for (int i = 4; i < 4 * (g.nelem + 1); ++i) EXPECT_EQ(r.iniel[i], g.iniel[i]);
  for (int i = 5; i < 5 * (g.nelemc5 + 1); ++i) EXPECT_EQ(r.inielc5[i], g.inielc5[i]);
  for (int i = 6; i < 6 * (g.nelemc6 + 1); ++i) EXPECT_EQ(r.inielc6[i], g.inielc6[i]);
  std::vector<int> ids = g.idibf();
  for (int f = 1; f <= g.nbface + g.nquad; ++f) EXPECT_EQ(r.idibf[f], ids[f]);
  if (idiel) {
    for (std::size_t i = 1; i < idiel->size(); ++i) EXPECT_EQ(r.idiel[i], (*idiel)[i]);
  }
}

// The 32-bit integer at byte `at` of a file held in memory (host order).
inline std::int32_t int_at(const std::string& bytes, std::size_t at) {
  std::int32_t v = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

}  // namespace ug3test
