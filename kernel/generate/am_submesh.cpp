/*
 * Widens a seed list of tetrahedra by the vertex balls around it and writes the result as a closed
 * mesh with its metric. One stamp value h ties the two halves together: the widening marks the
 * tetrahedra it accepts, and the collection then picks tetrahedra, boundary triangles and closing
 * faces by that mark. The widening must therefore be finished before anything is collected, and a
 * full seed list returns before any file is written.
 */
#include "kernel/generate/am_submesh.hpp"

#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {
constexpr int kSubBall = 2056;  // tetrahedra of one vertex ball
constexpr int kSubRef = 10000;  // reference of the closing triangles
}  // namespace

void creasubmesh_(int npoin, int nelem, int nface, Cols<const double> coord, Cols<const double> met,
                  Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Vec1<const int> lfasu,
                  int nboun, Cols<const int> bconi, int& stamp, Vec1<int> vstamp, Vec1<int> tstamp, int mseed,
                  int& nseed, Vec1<int> seed, int& ierr) {
  ierr = 0;
  // Raising the counter makes the marks of earlier calls stale, so neither stamp array needs
  // clearing; no entry may already hold the new value.
  const int h = ++stamp;
  auto live = [&](int t) { return t >= 1 && t <= nelem && intmat(1, t) > 0; };
  for (int i = 1; i <= nseed; ++i)
    if (live(seed[i])) tstamp[seed[i]] = h;
  // Slot 0 stays unused: the Vec1 views start at data() + 1, so ball[b] with b from 1 reads the
  // entry the view calls b.
  std::vector<int> ball(kSubBall + 1), link(kSubBall + 1);
  for (int sweep = 1; sweep <= 2; ++sweep) {
    // n0 freezes the list for this sweep. Tetrahedra appended below wait for the next sweep, so
    // one sweep adds one layer of balls.
    const int n0 = nseed;
    for (int i = 1; i <= n0; ++i) {
      const int t = seed[i];
      if (!live(t)) continue;
      for (int k = 1; k <= 4; ++k) {
        const int n = esuel(k, t);
        if (n <= 0 || tstamp[n] == h) continue;
        for (int j = 0; j < 3; ++j) {
          const int v = intmat(kTetFace[k - 1][j], t);
          // A vertex shared by several outward faces has its ball gathered once, and its stamp
          // holds over both sweeps.
          if (vstamp[v] == h) continue;
          vstamp[v] = h;
          int nball = 0, berr = 0;
          ball3nm_(intmat, esuel, v, t, kSubBall, nball, Vec1<int>(ball.data() + 1), Vec1<int>(link.data() + 1), berr);
          for (int b = 1; b <= nball; ++b) {
            const int e = ball[std::size_t(b)];
            if (tstamp[e] == h) continue;
            if (nseed >= mseed) {
              kprint("  ## ERROR: CREASUBMESH: INCREASE THE SEED LIST ", mseed);
              ierr = 1;
              return;
            }
            tstamp[e] = h;
            seed[++nseed] = e;
          }
        }
      }
    }
    if (nseed == n0) break;
  }
  // The sub-mesh in arrays of its own: its tetrahedra, its boundary triangles and the closing ones.
  std::vector<int> tets, tris, refs;
  for (int t = 1; t <= nelem; ++t) {
    if (!live(t) || tstamp[t] != h) continue;
    for (int i = 1; i <= 4; ++i) tets.push_back(intmat(i, t));
  }
  for (int f = 1; f <= nface; ++f) {
    const int o = bface(4, f);
    if (bface(1, f) <= 0 || !live(o) || tstamp[o] != h) continue;
    tris.insert(tris.end(), {bface(1, f), bface(2, f), bface(3, f), o});
    refs.push_back(lfasu[f]);
  }
  for (int t = 1; t <= nelem; ++t) {
    if (!live(t) || tstamp[t] != h) continue;
    for (int k = 1; k <= 4; ++k) {
      const int n = esuel(k, t);
      // The unstamped side of such a face is skipped by this loop, so the face yields one closing
      // triangle, owned by t.
      if (n <= 0 || !live(n) || tstamp[n] == h) continue;
      tris.insert(tris.end(), {intmat(kTetFace[k - 1][0], t), intmat(kTetFace[k - 1][1], t),
                               intmat(kTetFace[k - 1][2], t), t});
      refs.push_back(kSubRef);
    }
  }
  const int ne = int(tets.size() / 4), nf = int(refs.size());
  if (!gmfwrtmet_("sub-mesh.solb", 3, npoin, met)) gmf_debug_unwritten("sub-mesh.solb");
  if (!gmfwrtmshgeo4_("sub-mesh.meshb", 3, npoin, ne, nf, coord, Cols<const int>(tets.data(), 4),
                      Cols<const int>(tris.data(), 4), Vec1<const int>(refs.data()), nboun, bconi, 0,
                      Cols<const int>(nullptr, 2), Vec1<const int>(nullptr)))
    gmf_debug_unwritten("sub-mesh.meshb");
}
