// Partitioner stages on a tetrahedral cube of about two million elements.
//
//   build/bench/bench_partition [n]      (n cells a side, 6 n^3 tetrahedra; default 70)
//
// For 16 and 256 partitions, methods 1 (element order) and 3 (breadth-first with restart), it runs
// the colouring, the component repair and the migration through their own entries on a random
// positive work per tetrahedron (fixed seed) and prints the elements per second of each stage and
// the largest excess of a partition over the average work. The stages' own log lines go to
// standard output before the table.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "parallel/smp_balancing.hpp"
#include "parallel/smp_coloring.hpp"
#include "parallel/smp_connectcomp.hpp"
#include "parallel/smp_init.hpp"
#include "parallel/smp_struct.hpp"

namespace {

struct Mesh {
  int ne = 0;
  std::vector<int32_t> elem, neigh;  // rows of four, row 0 unused
};

// The cube of n^3 cells, six tetrahedra around the main diagonal of each, with face neighbours.
Mesh cube(int n) {
  Mesh m;
  const int n1 = n + 1;
  auto id = [n1](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  m.ne = 6 * n * n * n;
  m.elem.assign(4 * (std::size_t(m.ne) + 1), 0);
  int e = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perms) {
          int c[3] = {i, j, k};
          int32_t* t = &m.elem[4 * std::size_t(++e)];
          t[0] = id(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            c[p[s]] += 1;
            t[s + 1] = id(c[0], c[1], c[2]);
          }
        }
  struct Face {
    uint64_t key;
    uint32_t slot;  // 4 e + j
  };
  std::vector<Face> faces;
  faces.reserve(4 * std::size_t(m.ne));
  for (int t = 1; t <= m.ne; ++t)
    for (int j = 0; j < 4; ++j) {
      uint64_t v[3];
      for (int i = 0, q = 0; i < 4; ++i)
        if (i != j) v[q++] = uint64_t(m.elem[4 * std::size_t(t) + std::size_t(i)]);
      std::sort(v, v + 3);
      faces.push_back({v[0] << 42 | v[1] << 21 | v[2], uint32_t(4 * t + j)});
    }
  std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.key < b.key; });
  m.neigh.assign(4 * (std::size_t(m.ne) + 1), 0);
  for (std::size_t i = 0; i + 1 < faces.size(); ++i)
    if (faces[i].key == faces[i + 1].key) {
      m.neigh[faces[i].slot] = int32_t(faces[i + 1].slot / 4);
      m.neigh[faces[i + 1].slot] = int32_t(faces[i].slot / 4);
      ++i;
    }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 70;
  if (n < 1) {
    std::fprintf(stderr, "usage: %s [cells a side, at least 1]\n", argv[0]);
    return 1;
  }
  const Mesh m = cube(n);
  std::vector<double> work(std::size_t(m.ne) + 1, 0.0);
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> d(0.5, 2.0);
  double total = 0;
  for (int e = 1; e <= m.ne; ++e) total += work[std::size_t(e)] = d(gen);

  struct Row {
    int npart, method;
    double color, repair, migrate, excess;
  };
  std::vector<Row> rows;
  std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
  for (int npart : {16, 256})
    for (int method : {1, 3}) {
      Smp_MeshPartition* rec = Smp_AllocMeshPartition(3, npart, m.ne, part.data(), work.data(), total);
      Row r{npart, method, 0, 0, 0, 0};
      auto t0 = std::chrono::steady_clock::now();
      if (Smp_SubdomainColoring(method, 3, 4, npart, m.ne, m.elem.data(), rec->targetWork, m.neigh.data(),
                                work.data(), part.data(), rec->partitions.data()) != 0)
        return 1;
      Smp_SetPartitionsElementsList(0, rec);
      r.color = bench::seconds_since(t0);
      t0 = std::chrono::steady_clock::now();
      if (Smp_MergePartitionsConnectedComp(0, 4, rec, m.elem.data(), m.neigh.data(), work.data()) != 0) return 1;
      r.repair = bench::seconds_since(t0);
      t0 = std::chrono::steady_clock::now();
      if (Smp_MigrateElements(0, 3, 4, m.ne, m.elem.data(), m.neigh.data(), rec) != 0) return 1;
      r.migrate = bench::seconds_since(t0);
      double heaviest = 0;
      for (int k = 1; k <= npart; ++k) heaviest = std::max(heaviest, rec->partitions[std::size_t(k)].work);
      r.excess = 100.0 * (heaviest / (total / npart) - 1.0);
      Smp_FreeMeshPartition(rec);
      rows.push_back(r);
    }
  std::printf("\n  partitioner on %d tetrahedra (%d cells a side)\n", m.ne, n);
  std::printf("  %6s %6s %16s %16s %16s %12s\n", "npart", "method", "colour elt/s", "repair elt/s", "migrate elt/s",
              "excess %");
  for (const Row& r : rows)
    std::printf("  %6d %6d %16.3e %16.3e %16.3e %12.3f\n", r.npart, r.method, m.ne / r.color, m.ne / r.repair,
                m.ne / r.migrate, r.excess);
  return 0;
}
