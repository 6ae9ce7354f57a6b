// The layer point operators on a slab: for every inner point of the wall z = 0 of an nx by nx by 2
// slab of Kuhn cells, the vertical edge above it is split at half its height (newptoemetbl2_) and
// the new point is then moved a little off the edge (movptoemetbl2_). Prints the operations per
// second for walls of about 10,000 and 100,000 points; the operations are local, so both rates
// should be close.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_cube.hpp"
#include "bench_time.hpp"
#include "kernel/cavity/am_locsplit.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/tetface.hpp"

namespace {

// Holds a tetrahedral mesh in flat arrays allocated once at full capacity, with np, ne and nf
// counting the part in use. make_slab fills them in order: grid, hull, links, qualities, then work
// arrays. run visits the inner wall points in turn, wraps the arrays in the split's argument
// structs, copies the grown counts back, and wraps them again to move the point just made. Vertex
// and tetrahedron numbers start at 1, so direct vector access subtracts 1. The arrays must not be
// resized during run, because those structs hold raw pointers into them.
struct Slab {
  int nx = 0, np = 0, ne = 0, nf = 0, mpoin = 0, melem = 0, mface = 0;
  std::vector<double> coord, met, velem, vele1, helem, facare, facqua, bconr, dispw, pfield, grad, met2;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, lface, lpoib, lpoin, pmark, pmark2, emark, fmark, bconi, fstamp;
  // Numbers run fastest in i, then j, then k. With nx = 100, vid(1, 1, 0) is 1 + 1 + 101 = 103,
  // and the point above it is 101 * 101 = 10201 higher, at 10304.
  int vid(int i, int j, int k) const { return 1 + i + (nx + 1) * (j + (nx + 1) * k); }
};

Slab make_slab(int nx) {
  Slab s;
  s.nx = nx;
  const int nz = 2;
  s.np = (nx + 1) * (nx + 1) * (nz + 1);
  s.mpoin = 2 * s.np;
  const int ne0 = 6 * nx * nx * nz;
  // Splitting an edge adds one tetrahedron for each one around it. In a Kuhn grid an inner
  // vertical edge has six, so (nx - 1)^2 splits add fewer than the 8 * nx * nx spare slots.
  s.melem = ne0 + 8 * nx * nx + 64;
  // The product is the exact hull size, two triangles per boundary square: 4 * (10000 + 400) =
  // 41600 for nx = 100. Edges inside the slab leave the hull alone when split, so a small margin
  // is enough.
  s.mface = 4 * (nx * nx + 2 * nx * nz) + 64;
  s.coord.assign(3 * std::size_t(s.mpoin), 0.0);
  s.met.assign(6 * std::size_t(s.mpoin), 0.0);
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= nx; ++j)
      for (int i = 0; i <= nx; ++i) {
        const std::size_t v = std::size_t(s.vid(i, j, k) - 1);
        s.coord[3 * v] = i, s.coord[3 * v + 1] = j, s.coord[3 * v + 2] = k;
      }
  // Entries 0, 3 and 5 are the diagonal of a symmetric 3 by 3 tensor, so this is the identity
  // metric. The loop runs to mpoin, not np, so the slots of points still to be made hold a valid
  // metric too.
  for (int v = 0; v < s.mpoin; ++v) s.met[6 * std::size_t(v)] = s.met[6 * std::size_t(v) + 3] = s.met[6 * std::size_t(v) + 5] = 1.0;
  s.intmat.assign(4 * std::size_t(s.melem), 0);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < nx; ++j)
      for (int i = 0; i < nx; ++i)
        for (const auto& t : bench::kKuhn) {
          for (int q = 0; q < 4; ++q)
            s.intmat[4 * std::size_t(s.ne) + std::size_t(q)] = s.vid(i + t[q][0], j + t[q][1], k + t[q][2]);
          ++s.ne;
        }
  s.esuel.assign(4 * std::size_t(s.melem), 0);
  s.bface.assign(4 * std::size_t(s.mface), 0);
  s.fsufa.assign(4 * std::size_t(s.mface), 0);
  s.lfasu.assign(std::size_t(s.mface), 1);
  s.lface.assign(std::size_t(s.mface), 0);
  // the hull: every face that one tetrahedron alone holds
  std::vector<std::array<int, 5>> faces;  // sorted vertices, tetrahedron, local face
  faces.reserve(4 * std::size_t(s.ne));
  for (int e = 1; e <= s.ne; ++e)
    for (int k = 0; k < 4; ++k) {
      std::array<int, 5> f{};
      // The first three entries are only a key for matching. Sorting them loses the orientation of
      // the face, so the tetrahedron and local face are kept to read it again in its proper order.
      for (int q = 0; q < 3; ++q) f[std::size_t(q)] = s.intmat[4 * std::size_t(e - 1) + std::size_t(kTetFace[k][q] - 1)];
      std::sort(f.begin(), f.begin() + 3);
      f[3] = e, f[4] = k;
      faces.push_back(f);
    }
  // Lexicographic order brings the copies of a shared face next to each other, so one pass over
  // runs of equal triples finds the hull.
  std::sort(faces.begin(), faces.end());
  for (std::size_t i = 0; i < faces.size();) {
    std::size_t j = i + 1;
    while (j < faces.size() && std::equal(faces[i].begin(), faces[i].begin() + 3, faces[j].begin())) ++j;
    // A run of length one is a face without a neighbour. An inner face gives a run of two and is
    // passed over.
    if (j == i + 1) {
      const int e = faces[i][3], k = faces[i][4];
      for (int q = 0; q < 3; ++q)
        s.bface[4 * std::size_t(s.nf) + std::size_t(q)] = s.intmat[4 * std::size_t(e - 1) + std::size_t(kTetFace[k][q] - 1)];
      s.bface[4 * std::size_t(s.nf) + 3] = 1;
      ++s.nf;
    }
    i = j;
  }
  LinkCounts counts;
  link_fresh_mesh(s.np, s.ne, s.nf, Cols<const int>(s.intmat.data(), 4), Cols<int>(s.esuel.data(), 4),
                  Cols<int>(s.bface.data(), 4), Cols<int>(s.fsufa.data(), 4), Vec1<int>(s.lfasu.data()),
                  Vec1<int>(s.lface.data()), 0, counts);
  for (auto* v : {&s.velem, &s.vele1, &s.helem}) v->assign(std::size_t(s.melem), 0.0);
  for (auto* v : {&s.facare, &s.facqua}) v->assign(std::size_t(s.mface), 0.0);
  int flag = 0;
  qualtet_(1, s.ne, Cols<const int>(s.intmat.data(), 4), Cols<const double>(s.coord.data(), 3),
           Cols<const double>(s.met.data(), 6), Vec1<double>(s.velem.data()), Vec1<double>(s.vele1.data()),
           Vec1<double>(s.helem.data()), flag, 1, -1.0);
  for (auto* v : {&s.lpoib, &s.pmark, &s.pmark2}) v->assign(std::size_t(s.mpoin), 0);
  s.lpoin.assign(std::size_t(s.mpoin), 0);
  for (int v = 1; v <= s.mpoin; ++v) s.lpoin[std::size_t(v - 1)] = v;
  s.emark.assign(std::size_t(s.melem), 0);
  s.fmark.assign(std::size_t(s.mface), 0);
  s.fstamp.assign(std::size_t(s.mface), 0);
  s.bconi.assign(6 * 8, 0);
  s.bconr.assign(5 * 8, 0.0);
  s.dispw.assign(std::size_t(s.mpoin), 0.0);
  s.pfield.assign(std::size_t(s.mpoin), 0.0);
  s.grad.assign(3 * std::size_t(s.mpoin), 0.0);
  // Must follow the filling of met, since it copies the identity tensors for the spare slots as
  // well.
  s.met2 = s.met;
  // Every slot, spare ones included, gets the unit vector along z, the direction from the wall
  // into the slab.
  for (int v = 0; v < s.mpoin; ++v) s.grad[3 * std::size_t(v) + 2] = 1.0;
  return s;
}


void run(int nx) {
  Slab s = make_slab(nx);
  StampCounter counter;
  SplitWork w;
  SplitBounds b;
  // The two lists have 4096 entries because that capacity is passed to the split below; change
  // both together.
  std::vector<int> lesup(4096), lnsup(4096), surfdata(4 * 8, 0);
  MoveBallStore store;
  int splits = 0, moves = 0, tried = 0;
  // The clock starts after make_slab, so building the mesh is not timed, but the germ search and
  // the filling of the structs are.
  const auto t0 = std::chrono::steady_clock::now();
  // Starting at 1 and stopping before nx leaves out the rim, whose vertical edges lie on the hull.
  // For nx = 100 this tries 99 * 99 = 9801 points.
  for (int j = 1; j < nx; ++j)
    for (int i = 1; i < nx; ++i) {
      const int a = s.vid(i, j, 0), z = s.vid(i, j, 1);
      ++tried;
      // the germ: a tetrahedron of the edge among the cell at a
      int ielem = 0;
      // This relies on make_slab emitting cells with i fastest and k slowest. For nx = 100, cell
      // (2, 1, 0) gives 6 * 102 = 612, so its tetrahedra are 613 to 618.
      const int cell = 6 * (i + nx * j);  // the six tetrahedra of cell (i, j, 0) follow 1 + cell
      for (int e = cell + 1; e <= cell + 6 && ielem == 0; ++e) {
        if (e < 1 || e > s.ne) continue;
        int hit = 0;
        for (int q = 0; q < 4; ++q) {
          const int v = s.intmat[4 * std::size_t(e - 1) + std::size_t(q)];
          hit += v == a || v == z;
        }
        // The vertices of a tetrahedron are distinct, so two hits mean that it holds both a and z,
        // and therefore the edge.
        if (hit == 2) ielem = e;
      }
      if (ielem == 0) continue;
      SplitMesh m;
      // The counts are copied by value, so the struct is filled afresh for each point; one kept
      // from an earlier pass would miss the points and tetrahedra added since.
      m.melem = s.melem, m.mpoin = s.mpoin, m.npoin = s.np, m.nelem = s.ne, m.nface = s.nf;
      m.coord = Cols<double>(s.coord.data(), 3), m.met = Cols<double>(s.met.data(), 6);
      m.intmat = Cols<int>(s.intmat.data(), 4), m.esuel = Cols<int>(s.esuel.data(), 4);
      m.bface = Cols<int>(s.bface.data(), 4), m.fsufa = Cols<int>(s.fsufa.data(), 4);
      m.lfasu = Vec1<const int>(s.lfasu.data()), m.lpoib = Vec1<int>(s.lpoib.data());
      m.lpoin = Vec1<int>(s.lpoin.data()), m.pmark = Vec1<int>(s.pmark.data()), m.pmark2 = Vec1<int>(s.pmark2.data());
      m.emark = Vec1<int>(s.emark.data()), m.kmark = &counter;
      m.elvol = Vec1<double>(s.velem.data()), m.elqua = Vec1<double>(s.vele1.data()), m.elhgt = Vec1<double>(s.helem.data());
      SplitFaces bd;
      bd.mface = s.mface, bd.mpoib = 1, bd.npoib = 0;
      bd.lfasu = Vec1<int>(s.lfasu.data()), bd.fmark = Vec1<int>(s.fmark.data());
      bd.faare = Vec1<double>(s.facare.data()), bd.faqua = Vec1<double>(s.facqua.data());
      bd.bconi = Cols<int>(s.bconi.data(), 6), bd.bconr = Cols<double>(s.bconr.data(), 5);
      bd.surfdata = Cols<const int>(surfdata.data(), 4);
      // Half way between the wall at z = 0 and the next level at z = 1, in agreement with the
      // ratio 0.5 passed to the split.
      const double xnew[3] = {double(i), double(j), 0.5};
      int nesup = 0, ibdry = 0, lastfa = 0, ierr = 0, ifatal = 0;
      newptoemetbl2_(m, bd, Cols<double>(s.met2.data(), 6), a, z, ielem, 0.5, xnew, b, 4096, nesup,
                     Vec1<int>(lesup.data()), Vec1<int>(lnsup.data()), w, ibdry, lastfa, ierr, ifatal);
      // The counts are taken back before the error test, so the slab stays in step with the arrays
      // even when the split reports an error.
      s.np = m.npoin, s.ne = m.nelem, s.nf = m.nface;
      if (ierr != 0) continue;
      ++splits;
      // The new point is appended, so after a successful split the last number in use is the one
      // to move.
      const int P = s.np;
      MoveMesh mm;
      mm.npoin = s.np, mm.mpoin = s.mpoin, mm.nelem = s.ne, mm.nface = s.nf;
      mm.coord = Cols<double>(s.coord.data(), 3), mm.met = Cols<double>(s.met.data(), 6);
      mm.intmat = Cols<const int>(s.intmat.data(), 4), mm.esuel = Cols<const int>(s.esuel.data(), 4);
      mm.bface = Cols<const int>(s.bface.data(), 4), mm.fsufa = Cols<const int>(s.fsufa.data(), 4);
      mm.lfasu = Vec1<const int>(s.lfasu.data()), mm.lpoib = Vec1<const int>(s.lpoib.data());
      mm.bconi = Cols<int>(s.bconi.data(), 6), mm.bconr = Cols<double>(s.bconr.data(), 5);
      mm.velem = Vec1<double>(s.velem.data()), mm.vele1 = Vec1<double>(s.vele1.data()), mm.helem = Vec1<double>(s.helem.data());
      mm.facare = Vec1<double>(s.facare.data()), mm.facqua = Vec1<double>(s.facqua.data());
      // The move stamps the same emark array as the split and draws on the same counter. With
      // separate counters, a stamp left by one operator could pass for a current one in the other.
      mm.tstamp = Vec1<int>(s.emark.data()), mm.fstamp = Vec1<int>(s.fstamp.data());
      mm.counter = &counter;
      // The shift from the split point is (0.02, 0.01, 0.05), about 0.055 long and thus small
      // against the unit cells.
      const double target[3] = {i + 0.02, j + 0.01, 0.55};
      int iabort = 0, kbad = 0;
      movptoemetbl2_(P, lesup[0], 0, target, mm, Vec1<const int>(s.lpoin.data()), Vec1<double>(s.dispw.data()),
                     Cols<double>(s.grad.data(), 3), Cols<double>(s.met2.data(), 6), Vec1<double>(s.pfield.data()),
                     MoveLayerLimits{}, store.ball, iabort, ierr, kbad);
      if (ierr == 0) ++moves;
    }
  const double sec = bench::seconds_since(t0);
  // The first figure includes the rim, 101 * 101 = 10201 for nx = 100, while the last count covers
  // inner points only. A split and its move count as two operations, and s.ne is the number after
  // all splits.
  std::printf("  wall of %7d points (%8d tetrahedra): %d splits, %d moves of %d, %.0f operations/s\n", (nx + 1) * (nx + 1),
              s.ne, splits, moves, tried, double(splits + moves) / sec);
}

}  // namespace

int main() {
  run(100);
  run(316);
  return 0;
}
