// Edge table figures: adds, finds (present and absent), a renumbering and removals over a few
// million edges of a structured grid, with the table sized as the mesh reader sizes it.
#include "support/vardoa_hash.hpp"
#include "bench/bench_time.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The handle that the table calls below take by address. efr starts null, so main can tell after
// the creation call whether a table was made.
struct Msh {
  void* self = nullptr;
  Hash3Table* efr = nullptr;
};

}  // namespace

int main() {
  // Edges of a 150^3 grid of vertices along x, y and z: about ten million.
  const int nx = 150;
  // Vertex numbers start at 1 with x running fastest: (0, 0, 0) is 1 and (149, 149, 149) is
  // 3375000, the length of newnum below.
  auto id = [nx](int i, int j, int k) { return 1 + i + nx * (j + nx * k); };
  std::vector<int> e;
  for (int k = 0; k < nx; ++k)
    for (int j = 0; j < nx; ++j)
      for (int i = 0; i < nx; ++i) {
        // Edges leave a vertex only towards larger indices, so each is stored once, smaller number
        // first. The reversed search relies on this: no stored pair has the larger number first.
        // The total is 3 * 149 * 150 * 150 = 10057500.
        if (i + 1 < nx) e.insert(e.end(), {id(i, j, k), id(i + 1, j, k)});
        if (j + 1 < nx) e.insert(e.end(), {id(i, j, k), id(i, j + 1, k)});
        if (k + 1 < nx) e.insert(e.end(), {id(i, j, k), id(i, j, k + 1)});
      }
  const int ne = int(e.size() / 2);
  Msh msh;
  msh.self = &msh;
  gloinihashefr_(&msh, 3 * ne, 3 * ne);
  if (msh.efr == nullptr) {
    std::printf("cannot create the table\n");
    return 1;
  }
  std::printf("edges %d, buckets %d\n", ne, msh.efr->nbuck);

  int ierr = 0, found = 0, type = 0, bad = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < ne; ++r) {
    // The type alternates 0, 1 with the edge's rank, so half of the edges carry type 1.
    gloaddhashefr_(&msh, e[2 * size_t(r)], e[2 * size_t(r) + 1], r & 1, ierr);
    bad += ierr != 0;
  }
  const double tadd = bench::seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < ne; ++r) {
    glofndhashefr_(&msh, e[2 * size_t(r)], e[2 * size_t(r) + 1], found, type);
    bad += found != 1;
  }
  const double tfnd = bench::seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < ne; ++r) {
    glofndhashefr_(&msh, e[2 * size_t(r) + 1], e[2 * size_t(r)], found, type);  // reversed: absent
    bad += found != 0;
  }
  const double tmiss = bench::seconds_since(t0);

  std::vector<int> newnum(size_t(nx) * nx * nx);
  // The identity map: entry v belongs to vertex v + 1 and holds that same number. The removals
  // after the renumbering can therefore still use the pairs in e.
  for (size_t v = 0; v < newnum.size(); ++v) newnum[v] = int(v) + 1;
  t0 = std::chrono::steady_clock::now();
  glocmphashefr_(&msh, newnum.data(), ierr);
  const double tcmp = bench::seconds_since(t0);

  int nfeat = 0;
  t0 = std::chrono::steady_clock::now();
  glogetnbrdlines_(&msh, nfeat, ierr);
  const double tcount = bench::seconds_since(t0);

  int rec[4];
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < ne; ++r) {
    gloremhashefr_(&msh, e[2 * size_t(r)], e[2 * size_t(r) + 1], rec, ierr);
    bad += ierr != 0;
  }
  const double trem = bench::seconds_since(t0);
  glofreehashefr_(&msh);

  // Turns total seconds into nanoseconds per edge; one second over 10057500 edges is about 99.4
  // ns.
  const double per = 1e9 / ne;
  std::printf("add        %8.1f ns/edge\n", tadd * per);
  std::printf("find       %8.1f ns/edge\n", tfnd * per);
  std::printf("find miss  %8.1f ns/edge\n", tmiss * per);
  std::printf("renumber   %8.1f ns/edge\n", tcmp * per);
  std::printf("count      %8.1f ns/edge (%d feature edges)\n", tcount * per, nfeat);
  std::printf("remove     %8.1f ns/edge\n", trem * per);
  std::printf("failures   %d\n", bad);
  // An add, search or removal with an unexpected answer makes the exit status 1, so a script can
  // detect it.
  return bad != 0 ? 1 : 0;
}
