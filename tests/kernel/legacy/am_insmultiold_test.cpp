// The older insertion of multi-normal layer points: the 64-bucket tables, the tetrahedron lists,
// the layer interface, the cavity of a multi-normal point and the interface faces around it.
#include "kernel/legacy/am_insmultiold.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"

namespace {

using capture::captured;
using capture::has;

// A table of `mhash` records whose heads hold stale values.
struct Table {
  std::uint64_t occ = 0;
  int head[64];
  int nrec = 0;
  std::vector<int> pool;
  int mhash;
  explicit Table(int m) : pool(5 * std::size_t(m) + 5, -7), mhash(m) { std::fill(head, head + 64, 3); }
  Cols<int> rec() { return {pool.data(), 5}; }
  int add(int a, int b, int info = 0) {
    int r = -1;
    addhsh64_(occ, head, mhash, nrec, rec(), a, b, info, r);
    return r;
  }
  int nchk(int a, int b, int info = 0) {
    int r = -1;
    addhsh64nchk_(occ, head, mhash, nrec, rec(), a, b, info, r);
    return r;
  }
  int in(int a, int b) const {
    int r = -1;
    inhsh64_(occ, head, mhash, nrec, Cols<const int>(pool.data(), 5), a, b, r);
    return r;
  }
  int in3(int a, int b, int c) const {
    int r = -1;
    inhshifo64_(occ, head, mhash, nrec, Cols<const int>(pool.data(), 5), a, b, c, r);
    return r;
  }
  int bucket_head(int b) const { return (occ >> b) & 1u ? head[b] : 0; }
};

}  // namespace

TEST(Hsh64, Table) {
  {  // empty: no lookup reads the stale heads
    const Table t(8);
    EXPECT_EQ(t.in(3, 5), 0);
    EXPECT_EQ(t.in3(1, 1, 1), 0);
  }
  {  // buckets and keys in order
    Table t(8);
    const int r1 = t.add(3, 5), r2 = t.add(5, 3);
    EXPECT_NE(r1, r2);
    EXPECT_EQ(t.bucket_head(8), r2);
    EXPECT_EQ(t.rec()(5, r2), r1);  // newest first
    EXPECT_EQ(t.in(3, 5), r1);
    EXPECT_EQ(t.in(5, 3), r2);
    const int r3 = t.add(60, 10), r4 = t.add(30, 34);
    EXPECT_EQ(t.bucket_head(6), r3);
    EXPECT_EQ(t.bucket_head(0), r4);
  }
  {  // searched and blind appends
    Table t(8);
    const int a = t.add(7, 9), b = t.add(7, 9);
    EXPECT_EQ(a, b);
    EXPECT_EQ(t.nrec, 1);
    EXPECT_EQ(t.rec()(4, a), 2);
    Table u(8);
    const int c = u.nchk(7, 9), d = u.nchk(7, 9);
    EXPECT_NE(c, d);
    EXPECT_EQ(u.nrec, 2);
    EXPECT_EQ(u.in(7, 9), d);
  }
  {  // full pool
    Table t(2);
    t.add(1, 2), t.add(3, 4);
    int r = -1;
    const auto [out, code] = captured([&] { r = t.add(5, 6); });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(has(out, "  ## ERROR: ADDHSH64: HASH TAB FULL            2\n")) << out;
    EXPECT_TRUE(has(out, "  INCREASE MHASH ")) << out;
    EXPECT_EQ(t.nrec, 3);
    EXPECT_EQ(t.in(1, 2), 1);
    EXPECT_EQ(t.in(3, 4), 2);
    EXPECT_EQ(t.in(5, 6), 0);
    int f = -1;
    const std::string o2 = capture::output_of([&] { addhifo64nchk_(t.occ, t.head, 2, t.nrec, t.rec(), 1, 2, 3, 4, f); });
    EXPECT_EQ(f, 0);
    EXPECT_TRUE(has(o2, "  ## ERROR: ADDHSH64NCHK: HASH TAB FULL ")) << o2;
  }
  {  // triples
    Table t(8);
    int r = -1;
    addhshifo64_(t.occ, t.head, 8, t.nrec, t.rec(), 1, 2, 3, 7, r);
    EXPECT_EQ(r, 1);
    addhshifo64_(t.occ, t.head, 8, t.nrec, t.rec(), 4, 5, 6, 9, r);
    EXPECT_EQ(r, 2);
    addhifo64nchk_(t.occ, t.head, 8, t.nrec, t.rec(), 2, 2, 2, 11, r);  // bucket 6 again, appended
    EXPECT_EQ(r, 3);
    EXPECT_EQ(t.in3(1, 2, 3), 7);
    EXPECT_EQ(t.in3(4, 5, 6), 9);
    EXPECT_EQ(t.in3(1, 2, 4), 0);
    EXPECT_EQ(t.in3(2, 2, 2), 11);
  }
  const std::array<std::array<int, 3>, 2> cases = {{{9, 2, 5}, {4, 4, 1}}};
  const std::array<std::array<int, 3>, 2> sorted = {{{2, 5, 9}, {1, 4, 4}}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto v = cases[i];
    sortifo3_(v[0], v[1], v[2]);
    EXPECT_EQ(v, sorted[i]);
  }
}

namespace {

// The cube [0,2]^3 of the cavity tests with the stamps of its tetrahedra and points.
struct ListCube {
  std::unique_ptr<cavfix::Cube> c = cavfix::make_cube(2, 0, 0, 0);
  std::vector<int> tstamp = std::vector<int>(std::size_t(c->ne) + 1, 0), pstamp = std::vector<int>(std::size_t(c->np) + 1, 0);
  StampCounter counter;
  Cols<const int> tm() const { return {c->intmat.data(), 4}; }
  Cols<const int> ev() const { return {c->esuel.data(), 4}; }
  // the germ of point p (a tetrahedron holding it)
  int germ(int p) const {
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (tm()(k, e) == p) return e;
    return 0;
  }
  std::vector<int> ball(int p) {
    std::vector<int> b(200, 0), pos(200, 0);
    int n = 0, ierr = 0;
    ball3_(tm(), ev(), Vec1<int>(tstamp.data()), counter, p, germ(p), 199, n, Vec1<int>(b.data()), Vec1<int>(pos.data()), ierr);
    b.resize(std::size_t(n));
    return b;
  }
};

}  // namespace

TEST(TetList, Table) {
  ListCube q;
  const int centre = q.c->vid(1, 1, 1), corner = q.c->vid(2, 0, 0);
  {  // a ball already listed: nothing changes
    std::vector<int> list(100, 0);
    const std::vector<int> b = q.ball(centre);
    int n = 0;
    for (int t : b) list[std::size_t(n++)] = t;
    int ierr = -1;
    addbaltet_(centre, q.germ(centre), q.tm(), q.ev(), q.counter, Vec1<int>(q.tstamp.data()), 99, n, Vec1<int>(list.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(n, int(b.size()));
    // the ball of a corner added to a list one short of the union
    const std::vector<int> bc = q.ball(corner);
    int extra = 0;
    for (int t : bc) extra += std::find(b.begin(), b.end(), t) == b.end();
    ASSERT_GT(extra, 0);
    const int cap = n + extra - 1;
    addbaltet_(corner, q.germ(corner), q.tm(), q.ev(), q.counter, Vec1<int>(q.tstamp.data()), cap, n, Vec1<int>(list.data()), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(n, cap);
    // a germ without the point: the ball walk's code after its lines
    int n2 = 0;
    const std::string out = capture::output_of([&] {
      addbaltet_(corner, q.germ(q.c->vid(0, 2, 2)), q.tm(), q.ev(), q.counter, Vec1<int>(q.tstamp.data()), 99, n2,
                 Vec1<int>(list.data()), ierr);
    });
    EXPECT_NE(ierr, 0);
    EXPECT_TRUE(has(out, "  ## ERROR: BALL3 FAILS IN ADDBALTET, POINT ")) << out;
  }
  {  // connectivity on a two-tetrahedron patch: face 4 shared, or one vertex only
    //  1 (0,0,0) 2 (1,0,0) 3 (0,1,0) 4 (0,0,1) 5 (0,0,-1): T1 (1,2,3,4), T2 (2,1,3,5) share their faces 4
    const std::vector<int> esuel = {0, 0, 0, 2, 0, 0, 0, 1};
    StampCounter counter;
    std::vector<int> st(3, 0);
    const std::vector<int> list = {1, 2};
    int r = -1;
    chkconn_(Cols<const int>(esuel.data(), 4), counter, Vec1<int>(st.data()), 2, Vec1<const int>(list.data()), r);
    EXPECT_EQ(r, 0);
    const std::vector<int> apart(8, 0);  // sharing only a vertex: no face links
    chkconn_(Cols<const int>(apart.data(), 4), counter, Vec1<int>(st.data()), 2, Vec1<const int>(list.data()), r);
    EXPECT_EQ(r, 10);
    chkconn_(Cols<const int>(apart.data(), 4), counter, Vec1<int>(st.data()), 1, Vec1<const int>(list.data()), r);
    EXPECT_EQ(r, 0);
    // face 4 (1, 2, 3) of the first listed tetrahedron; deleted, it is skipped for the next one
    std::vector<int> tets = {1, 2, 3, 4, 2, 1, 3, 5};
    std::vector<int> ps(6, 0);
    int iface = 0;
    EXPECT_EQ(findfaceinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 1, 2, 3, counter,
                            Vec1<int>(ps.data()), iface), 1);
    EXPECT_EQ(iface, 4);
    tets[0] = 0;
    EXPECT_EQ(findfaceinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 1, 2, 3, counter,
                            Vec1<int>(ps.data()), iface), 2);
    EXPECT_EQ(iface, 4);
    tets[0] = 1;
    int iedge = -1;
    EXPECT_EQ(findedgeinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 2, 4, counter,
                            Vec1<int>(ps.data()), iedge), 1);
    EXPECT_EQ(iedge, 5);
    EXPECT_EQ(findedgeinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 3, 1, counter,
                            Vec1<int>(ps.data()), iedge), 1);
    EXPECT_EQ(iedge, 3);
    const std::string out = capture::output_of([&] {
      EXPECT_EQ(findedgeinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 4, 5, counter,
                              Vec1<int>(ps.data()), iedge), 0);
    });
    EXPECT_EQ(iedge, 0);
    EXPECT_TRUE(has(out, "  ## WARNING: FINDEDGEINEL: CANNOT FIND EDGE ")) << out;
  }
}
