#include "kernel/adapt/am_insvolpoin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/zub_hilbert.hpp"
#include "tests/kernel/adapt/volcheck.hpp"

namespace {

// The lists, options and work of one insertion batch on the cube c.
struct Batch {
  std::vector<int> lefro, freed, work, fixpoi, stats;
  int memspace[8] = {};
  VolBook book;
  int io[kInsIoptLen] = {};
  double ro[kInsRoptLen] = {};
  CavWork w;
  explicit Batch(cavfix::Cube& c)
      : lefro(c.melem), freed(c.melem), work(c.melem, 0), fixpoi(c.mpoin, 0), stats(kInsStats, 0) {
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
    book.lefro = {0, c.melem, lefro.data()};
    book.freed = {0, c.melem, freed.data()};
    book.memspace = memspace;
    book.work = work.data();
    book.fixpoi = fixpoi.data();
    book.stats = stats.data();
    inssetopt_(0, io, ro);
    inssetivolonly_(0, io, ro, 1);
    inssetiblsrf_(0, io, ro, 1);
  }
};

// 36 interior vertices of a 3x3x3 cube inserted at once, and one vertex next to the boundary that
// is dropped (base -1) without counting as a failure.
TEST(VolumeInsertion, BatchIsInsertedAndAVertexNearTheBoundaryIsDropped) {
  auto v = volfix::make(3, volfix::iso(0.1), 100, 20000);
  auto& c = *v->c;
  const int np0 = c.np;
  std::vector<int> srcpoi(c.mpoin, 0);
  int k = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int l = 0; l < 4; ++l, ++k) {
        const double x[3] = {0.27 + 0.19 * i + 0.003 * k, 0.29 + 0.17 * j, 0.21 + 0.163 * l};
        const int p = c.add_point(x[0], x[1], x[2]);
        srcpoi[p - 1] = 1;
      }
  const int pnear = c.add_point(0.03, 0.51, 0.47);  // metric distance 0.3 from the side x = 0
  srcpoi[pnear - 1] = 1;
  volfix::iso(0.1)(v->x(pnear), &c.met[std::size_t(pnear - 1) * 6]);
  for (int p = np0 + 1; p <= c.np; ++p) v->gerbk[p - 1] = 1;
  v->bind();
  Batch b(c);
  VolBook& book = b.book;
  InsCounts counts;
  const int ne0 = c.ne;
  insvolpoin0_(v->iopt.data(), v->vm, b.io, b.ro, np0, c.np, srcpoi.data(), book, b.w, counts);
  v->sync();
  EXPECT_EQ(counts.entered, 1);
  EXPECT_EQ(counts.inserted, 36);
  EXPECT_EQ(counts.failures, 0);
  for (int p = np0 + 1; p < pnear; ++p) EXPECT_GT(v->base[p - 1], 0) << p;
  EXPECT_EQ(v->base[pnear - 1], -1);
  EXPECT_GT(book.lefro.n, 0);
  for (int i = 0; i < book.lefro.n; ++i) EXPECT_GT(book.lefro.list[i], ne0);
  EXPECT_GT(book.freed.n, 0);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

// The sweeps visit the curve order of the batch with strides 37, 13, 7, then 1: with 40 vertices,
// all insertable, positions 1 and 38 go in first, then 14, 27, 40, then 8, 15, 22, 29, 36, then the
// rest in order. The order is read back from the new tetrahedra, which the operator appends with
// the inserted vertex last.
TEST(VolumeInsertion, SweepsVisitTheCurveOrderWithDecreasingStrides) {
  auto v = volfix::make(3, volfix::iso(0.1), 100, 40000);
  auto& c = *v->c;
  const int np0 = c.np;
  std::vector<int> srcpoi(c.mpoin, 0);
  int k = 0;
  for (double x : {0.2, 0.4, 0.6, 0.8})
    for (double y : {0.2, 0.35, 0.5, 0.65, 0.8})
      for (double z : {0.3, 0.7}) {
        const int p = c.add_point(x + 0.0031 * k, y + 0.0017 * (k % 7), z + 0.0023 * (k % 5));
        ++k;
        srcpoi[p - 1] = 1;
        volfix::iso(0.1)(v->x(p), &c.met[std::size_t(p - 1) * 6]);
        v->gerbk[p - 1] = 1;
      }
  const int n = c.np - np0;
  ASSERT_EQ(n, 40);
  std::vector<int> order(n);
  zub_insertorder_(n, np0, c.coord.data() + std::size_t(np0) * 3, order.data());
  v->bind();
  Batch b(c);
  VolBook& book = b.book;
  InsCounts counts;
  const int ne0 = c.ne;
  testing::internal::CaptureStdout();
  insvolpoin0_(v->iopt.data(), v->vm, b.io, b.ro, np0, c.np, srcpoi.data(), book, b.w, counts);
  testing::internal::GetCapturedStdout();
  v->sync();
  ASSERT_EQ(counts.inserted, n);
  std::vector<int> seen;  // inserted vertices in the order their balls were made
  for (int t = ne0 + 1; t <= c.ne; ++t) {
    const int p = v->tet(t)[3];
    if (p > np0 && (seen.empty() || seen.back() != p)) seen.push_back(p);
  }
  std::vector<int> positions = {1, 38, 14, 27, 40, 8, 15, 22, 29, 36};
  for (int pos = 1; pos <= n; ++pos)
    if (std::find(positions.begin(), positions.end(), pos) == positions.end()) positions.push_back(pos);
  std::vector<int> expected;
  for (int pos : positions) expected.push_back(order[pos - 1]);
  EXPECT_EQ(seen, expected);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

// An empty batch only prints the free-slot count.
TEST(VolumeInsertion, EmptyBatchTouchesNothing) {
  auto v = volfix::make(2, volfix::iso(0.1), 10, 100);
  std::vector<int> stats(kInsStats, 0);
  VolBook book;
  book.stats = stats.data();
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  CavWork w;
  InsCounts counts;
  const auto intmat = v->c->intmat;
  testing::internal::CaptureStdout();
  insvolpoin0_(v->iopt.data(), v->vm, io, ro, v->c->np, v->c->np, nullptr, book, w, counts);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" nfree "), std::string::npos);
  EXPECT_EQ(counts.inserted, 0);
  EXPECT_EQ(v->c->intmat, intmat);
}

// Adds to the cube of v a jittered lattice of side^3 points of the isotropic size `size` (each to be
// located from tetrahedron 1) and binds the views again; the batch's source flags, 1 for the new
// points.
std::vector<int> add_jittered_lattice(volfix::VolCube& v, int side, double size) {
  auto& c = *v.c;
  std::vector<int> srcpoi(c.mpoin, 0);
  int k = 0;
  for (int i = 1; i <= side; ++i)
    for (int j = 1; j <= side; ++j)
      for (int l = 1; l <= side; ++l, ++k) {
        const double h = 1.0 / (side + 1), d = 0.13 * h * std::sin(1.7 * k);
        const int p = c.add_point(i * h + d, j * h - 0.7 * d, l * h + 0.4 * d);
        srcpoi[p - 1] = 1;
        volfix::iso(size)(v.x(p), &c.met[std::size_t(p - 1) * 6]);
        v.gerbk[p - 1] = 1;
      }
  v.bind();
  return srcpoi;
}

}  // namespace

// A refinement of a 3x3x3 cube by a jittered lattice of 1,728 points: the cavities append their
// tetrahedra after the last slot, and with room for many more the freed ones used to wait for
// 6,000,000 free slots, so the slots in use (and the memory touched) grew by every tetrahedron made,
// about three times the result. Now the batch compacts as its free slots grow: the slots stay
// within one and a half times the live mesh and a cavity, and the mesh is valid.
TEST(VolumeInsertion, ARefinementKeepsItsSlotsWithinHalfTheMeshMore) {
  auto v = volfix::make(3, volfix::iso(0.08), 2000, 200000);
  auto& c = *v->c;
  const int np0 = c.np;
  std::vector<int> srcpoi = add_jittered_lattice(*v, 12, 0.08);
  Batch b(c);
  InsCounts counts;
  testing::internal::CaptureStdout();
  insvolpoin0_(v->iopt.data(), v->vm, b.io, b.ro, np0, c.np, srcpoi.data(), b.book, b.w, counts);
  testing::internal::GetCapturedStdout();
  v->sync();
  EXPECT_GT(counts.inserted, 1500);
  const int live = c.ne - b.book.freed.n;
  EXPECT_LE(c.ne, live + live / 2 + 4096 + 400) << live << " live tetrahedra";
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

namespace {

// A cube refined by a jittered lattice of 24^3 points at the size 0.035: the mesh, its batch and
// the counts, with the vertex and tetrahedron counts before.
struct LatticeRefinement {
  std::unique_ptr<volfix::VolCube> v;
  std::unique_ptr<Batch> b;
  InsCounts counts;
  int np0 = 0, ne0 = 0;
};

LatticeRefinement refine_jittered_lattice() {
  constexpr int kSide = 24;
  LatticeRefinement r;
  r.v = volfix::make(3, volfix::iso(0.035), kSide * kSide * kSide + 100, 400000);
  auto& c = *r.v->c;
  r.np0 = c.np, r.ne0 = c.ne;
  std::vector<int> srcpoi = add_jittered_lattice(*r.v, kSide, 0.035);
  r.b = std::make_unique<Batch>(c);
  testing::internal::CaptureStdout();
  insvolpoin0_(r.v->iopt.data(), r.v->vm, r.b->io, r.b->ro, r.np0, c.np, srcpoi.data(), r.b->book, r.b->w, r.counts);
  testing::internal::GetCapturedStdout();
  r.v->sync();
  EXPECT_GT(r.counts.inserted, 12000);
  return r;
}

}  // namespace

// A refinement of a 3x3x3 cube by a jittered lattice of 13,824 points, to some 90,000 tetrahedra: a
// tetrahedron slot once written stays resident, so the highest slot the batch ever wrote (the
// last nonzero one of the capacity) is the memory it took. Compacting once half the slots were free
// let it reach 150,218 slots for 92,229 live tetrahedra; it now stays within a quarter more (or
// 32,768 slots more, its allowance for small meshes) and a cavity.
TEST(VolumeInsertion, ARefinementWritesNoSlotBeyondAQuarterMoreThanTheLiveMesh) {
  LatticeRefinement r = refine_jittered_lattice();
  auto& v = r.v;
  auto& c = *v->c;
  int live = 0;
  for (int t = 1; t <= c.ne; ++t) live += v->tet(t)[0] > 0;
  int written = c.melem;
  while (written > 0 && v->tet(written)[0] == 0) --written;
  EXPECT_GT(live, 60000);
  EXPECT_LE(written, live + std::max(live / 4, 32768) + 400) << live << " live tetrahedra";
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

// The same refinement, which passes the slack (65,536 tetrahedra) early: from there the cavities
// make their tetrahedra in the slots the earlier ones freed, so the slots written stay within the
// live mesh and a cavity's worth, lefro lists every live tetrahedron of a new ball once (the new vertex is its last
// vertex) and nothing else, and every dead slot below the count is on the free list.
TEST(VolumeInsertion, BeyondTheSlackNewTetrahedraFillTheFreedSlots) {
  LatticeRefinement r = refine_jittered_lattice();
  auto& v = r.v;
  auto& c = *v->c;
  auto& b = *r.b;
  auto& counts = r.counts;
  const int np0 = r.np0, ne0 = r.ne0;
  EXPECT_GT(counts.created, c.ne - ne0 + 100000);  // most of the tetrahedra made took a freed slot
  int live = 0, ndead = 0, nball = 0;
  std::vector<int> listed(std::size_t(c.ne) + 1, 0);
  for (int i = 0; i < b.book.lefro.n; ++i) {
    const int t = b.book.lefro.list[i];
    ASSERT_GE(t, 1);
    ASSERT_LE(t, c.ne);
    ASSERT_GT(v->tet(t)[0], 0) << t;
    ASSERT_EQ(listed[std::size_t(t)]++, 0) << t;
  }
  for (int t = 1; t <= c.ne; ++t) {
    if (v->tet(t)[0] <= 0) {
      ++ndead;
      continue;
    }
    ++live;
    if (v->tet(t)[3] <= np0) continue;
    ++nball;
    EXPECT_EQ(listed[std::size_t(t)], 1) << t;
  }
  EXPECT_EQ(nball, b.book.lefro.n);
  EXPECT_EQ(ndead, b.book.freed.n);
  for (int i = 0; i < b.book.freed.n; ++i) EXPECT_LE(v->tet(b.book.freed.list[i])[0], 0);
  int written = c.melem;
  while (written > 0 && v->tet(written)[0] == 0) --written;
  std::printf("  %d live tetrahedra, %d slots written, %d free\n", live, written, ndead);
  EXPECT_GT(live, 60000);
  // the free slots piled up below the slack went to the growing mesh (compacting only once a fifth
  // of the slots is free lets the slots reach a quarter more than the live mesh)
  EXPECT_LE(written, live + 1000) << live << " live tetrahedra";
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}
