// The older insertion of multi-normal layer points: the 64-bucket tables, the tetrahedron lists,
// the layer interface, the cavity of a multi-normal point and the interface faces around it.
#include "kernel/legacy/am_insmultiold.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_addshltet.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/legacy/am_insmono.hpp"
#include "kernel/legacy/am_insmono_box.hpp"
#include "kernel/layers/am_hshnor.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using capture::captured;
using capture::has;

// A table of `mhash` records whose heads hold stale values.
struct Table {
  // One bit per bucket tells whether its head is valid, so an empty table needs only occ = 0 and
  // the heads need no clearing. The constructor fills them with 3 so that a routine which reads a
  // head without testing its bit follows a wrong record.
  std::uint64_t occ = 0;
  int head[64];
  int nrec = 0;
  // A record has five words, and the pool holds one record more than mhash. The filler -7 is no
  // valid record number or point, so it shows up if an unwritten word is used.
  std::vector<int> pool;
  int mhash;
  explicit Table(int m) : pool(5 * std::size_t(m) + 5, -7), mhash(m) { std::fill(head, head + 64, 3); }
  Cols<int> rec() { return {pool.data(), 5}; }
  int add(int a, int b, int info = 0) {
    // Starting at -1 separates a result that was never written from 0, which means not found or
    // table full.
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
    // The bucket is the sum of the two points modulo 64: 3 + 5 gives 8, 60 + 10 = 70 gives 6, and
    // 30 + 34 = 64 gives 0. The order of the pair is part of the key, so (3, 5) and (5, 3) share
    // bucket 8 but are two records.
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
    // The searching append finds the first record again and raises its word 4 to 2. The blind one
    // makes a second record with the same key, and a lookup returns the newer one because records
    // are put at the head of their chain.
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
    // The refused append returns 0 but still leaves nrec at 3 with room for 2. After a failure
    // nrec is therefore not the number of usable records; the two real ones can still be found,
    // and the third key is not linked.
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
    // The append returns the record number, while the lookup of a triple returns the stored info:
    // record 1 gives 7 and record 2 gives 9. Since 0 stands for a missing triple, an info of 0
    // could not be told from one.
    addhshifo64_(t.occ, t.head, 8, t.nrec, t.rec(), 1, 2, 3, 7, r);
    EXPECT_EQ(r, 1);
    addhshifo64_(t.occ, t.head, 8, t.nrec, t.rec(), 4, 5, 6, 9, r);
    EXPECT_EQ(r, 2);
    // Both 1 + 2 + 3 and 2 + 2 + 2 fall in bucket 6, so the lookups must compare all three points
    // and not just the bucket.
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
  // Stamps and counter belong together. They are passed as a pair to the walks and never cleared
  // between calls, so replacing one without the other could make old marks look current.
  std::vector<int> tstamp = std::vector<int>(std::size_t(c->ne) + 1, 0), pstamp = std::vector<int>(std::size_t(c->np) + 1, 0);
  StampCounter counter;
  Cols<const int> tm() const { return {c->intmat.data(), 4}; }
  Cols<const int> ev() const { return {c->esuel.data(), 4}; }
  // the germ of point p (a tetrahedron holding it)
  int germ(int p) const {
    // The first tetrahedron holding p is returned, or 0 when there is none. A ball walk can start
    // from any tetrahedron around the point, so the choice does not matter.
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (tm()(k, e) == p) return e;
    return 0;
  }
  std::vector<int> ball(int p) {
    // The limit passed to the walk is 199, one below the size of the arrays. The error code is not
    // looked at, so a failed walk shows only through the length of the list.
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
    // extra counts the tetrahedra around the corner that are not listed yet. A limit of n + extra
    // - 1 lacks exactly one place, so the append must fill the list up to the limit, report 1 and
    // write nothing beyond it.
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
    // The result is 0 when the listed tetrahedra can all be reached through shared faces and 10
    // when they cannot. Without the face links the same pair is apart, while a single tetrahedron
    // counts as connected.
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
    // The result is the tetrahedron and iface its local face, numbered by the opposite point. Face
    // 4 of (1, 2, 3, 4) leaves out point 4, and face 4 of (2, 1, 3, 5) leaves out point 5, so both
    // are the triangle 1, 2, 3.
    EXPECT_EQ(findfaceinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 1, 2, 3, counter,
                            Vec1<int>(ps.data()), iface), 1);
    EXPECT_EQ(iface, 4);
    tets[0] = 0;
    EXPECT_EQ(findfaceinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 1, 2, 3, counter,
                            Vec1<int>(ps.data()), iface), 2);
    EXPECT_EQ(iface, 4);
    // The first tetrahedron is made live again, since both edges searched next are expected in it.
    // Edge (2, 4) is its local edge 5 and edge (3, 1) its local edge 3.
    tets[0] = 1;
    int iedge = -1;
    EXPECT_EQ(findedgeinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 2, 4, counter,
                            Vec1<int>(ps.data()), iedge), 1);
    EXPECT_EQ(iedge, 5);
    EXPECT_EQ(findedgeinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 3, 1, counter,
                            Vec1<int>(ps.data()), iedge), 1);
    EXPECT_EQ(iedge, 3);
    // Point 4 is only in the first tetrahedron and point 5 only in the second. Finding both ends
    // somewhere in the list is not enough; one tetrahedron must hold the two, so the answer is 0
    // with a warning.
    const std::string out = capture::output_of([&] {
      EXPECT_EQ(findedgeinel_(Cols<const int>(tets.data(), 4), 2, Vec1<const int>(list.data()), 4, 5, counter,
                              Vec1<int>(ps.data()), iedge), 0);
    });
    EXPECT_EQ(iedge, 0);
    EXPECT_TRUE(has(out, "  ## WARNING: FINDEDGEINEL: CANNOT FIND EDGE ")) << out;
  }
}

namespace {

// The cube [0,2]^3 of the cavity tests as the interface routines see it: no layer (coltet 0), the
// wall z = 0 (reference 5), the germs, one normal (0, 0, 1) per point of the wall, its point the one
// above (z = 1).
struct ItfBox {
  std::unique_ptr<cavfix::Cube> c = cavfix::make_cube(2, 0, 0, 0);
  // vnor holds a normal per point and stays 0 here. cornor holds one per triangle corner, which
  // lets a point have different normals in different triangles. fbase is indexed by boundary point
  // number, the others per point by mesh point number.
  std::vector<int> base, wall = std::vector<int>(7, 0), tstamp, pstamp, vnor, lnor, cornor, fbase;
  std::vector<double> blnor;
  StampCounter counter;
  LayerItfMesh m;
  ItfBox() {
    std::fill(c->coltet.begin(), c->coltet.end(), 0);
    wall[5] = 1;
    base.assign(std::size_t(c->np), 0), pstamp.assign(std::size_t(c->np) + 1, 0), vnor.assign(std::size_t(c->np), 0);
    tstamp.assign(std::size_t(c->ne) + 1, 0), fbase.assign(std::size_t(c->nbp) + 1, 0);
    // Later tetrahedra overwrite earlier ones, so the germ of a point is the highest-numbered
    // tetrahedron holding it.
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k) base[std::size_t(tv(e, k) - 1)] = e;
    // A triangle takes four words, the first three being its points. lpoib turns a mesh point into
    // its boundary point number, which is the index of fbase.
    for (int f = 1; f <= c->nf; ++f)
      for (int k = 0; k < 3; ++k) fbase[std::size_t(c->lpoib[std::size_t(c->bface[4 * std::size_t(f - 1) + std::size_t(k)] - 1)] - 1)] = f;
    // normal k of wall point (i, j, 0): k = 1 + i + 3 j, its point (i, j, 1), a chain of one
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i) {
        // Of the six words of a normal, word 3 is the point it leads to and word 6 the wall point
        // it starts from. The loops run over i inside j, so the order of insertion gives the
        // number 1 + i + 3j: the wall centre (1, 1) has normal 5.
        lnor.insert(lnor.end(), {0, 0, c->vid(i, j, 1), 0, 0, c->vid(i, j, 0)});
        blnor.insert(blnor.end(), {0.0, 0.0, 1.0});
      }
    // The corners are appended in triangle order, three each, to match the columns of bface. The
    // test is on the point, so a side triangle touching the wall also gets normals at its corners
    // with z = 0 and 0 at the others.
    for (int f = 1; f <= c->nf; ++f)
      for (int k = 0; k < 3; ++k) {
        const int v = c->bface[4 * std::size_t(f - 1) + std::size_t(k)];
        const double* x = &c->coord[3 * std::size_t(v - 1)];
        cornor.push_back(x[2] == 0.0 ? 1 + int(x[0]) + 3 * int(x[1]) : 0);
      }
    // The views come last because they point into the vectors filled above. Changing an entry
    // later is seen through them, and several cases rely on that, but growing one of the vectors
    // would leave its view dangling.
    m.coord = Cols<const double>(c->coord.data(), 3);
    m.intmat = Cols<const int>(c->intmat.data(), 4), m.esuel = Cols<const int>(c->esuel.data(), 4);
    m.bface = Cols<const int>(c->bface.data(), 4);
    m.coltet = Vec1<const int>(c->coltet.data()), m.lfasu = Vec1<const int>(c->lfasu.data());
    m.wall = Vec1<const int>(wall.data() + 1), m.base = Vec1<const int>(base.data());
    m.npoin = c->np, m.nface = c->nf;
  }
  int tv(int e, int k) const { return c->intmat[4 * std::size_t(e - 1) + std::size_t(k - 1)]; }
  // The walk starts from the germ kept in base, so a case that alters an entry of base also
  // changes what this returns.
  std::vector<int> ball(int p) {
    std::vector<int> b(200, 0), pos(200, 0);
    int n = 0, ierr = 0;
    ball3_(m.intmat, m.esuel, Vec1<int>(tstamp.data()), counter, p, base[std::size_t(p - 1)], 199, n, Vec1<int>(b.data()),
           Vec1<int>(pos.data()), ierr);
    b.resize(std::size_t(n));
    return b;
  }
  // the wall triangles around p
  std::vector<int> wall_faces(int p) const {
    // Triangles come out in ascending number. Cases that take the first one from a separate box
    // can use its number in their own, since both are built the same way.
    std::vector<int> out;
    for (int f = 1; f <= c->nf; ++f) {
      if (c->lfasu[std::size_t(f - 1)] != 5) continue;
      for (int k = 0; k < 3; ++k)
        if (c->bface[4 * std::size_t(f - 1) + std::size_t(k)] == p) out.push_back(f);
    }
    return out;
  }
  std::array<int, 3> tri(int f) const {
    const int* b = &c->bface[4 * std::size_t(f - 1)];
    return {b[0], b[1], b[2]};
  }
};

// The interface lists of one extraction.
struct ItfLists {
  // There is room for 64 faces and 512 edges with two face links each. The count and error code
  // start at -1, so a routine that returns without setting them is noticed.
  std::vector<int> itfa = std::vector<int>(4 * 64, 0), itcod = std::vector<int>(64, 0), links = std::vector<int>(2 * 512, 0);
  int n = -1, ierr = -1;
  Hsh64Tab edges;
  Cols<int> fa() { return {itfa.data(), 4}; }
};

}  // namespace

namespace {

// The extraction of the interface.
void extraction_cases() {
  ItfBox b;
  // In a cube of side 2 the tetrahedra around (1, 1, 2) stay clear of the wall z = 0, whereas
  // those around (1, 1, 0) lie on it.
  const int top = b.c->vid(1, 1, 2), centre = b.c->vid(1, 1, 0);
  Hsh64Tab basefa;
  {  // away from the walls: nothing
    const std::vector<int> set = b.ball(top);
    ItfLists a, g;
    getblinter0_(b.m, int(set.size()), Vec1<const int>(set.data()), 64, a.n, a.fa(), Vec1<int>(a.itcod.data()), a.ierr);
    getblinter_(0, b.m, int(set.size()), Vec1<const int>(set.data()), basefa, 64, g.n, g.fa(), Vec1<int>(g.itcod.data()),
                g.edges, Cols<int>(g.links.data(), 2), g.ierr);
    EXPECT_EQ(a.n, 0);
    EXPECT_EQ(g.n, 0);
  }
  {  // on the wall: every wall triangle of the ball, or only the base faces, with their edges
    const std::vector<int> set = b.ball(centre), wf = b.wall_faces(centre);
    ASSERT_GE(wf.size(), 3u);
    // The loop starts at 1, so wall triangle 0 is missing from the table of base faces. That one
    // triangle is what separates the two extractions below: getblinter0_ lists it and getblinter_
    // does not.
    for (std::size_t i = 1; i < wf.size(); ++i) {  // the first one is not a base face
      auto t = b.tri(wf[i]);
      // The points must be sorted before they are stored, because a triple is found only under the
      // same order of its points. The info stored with it is the triangle number.
      sortifo3_(t[0], t[1], t[2]);
      int r = 0;
      addhshifo64_(basefa.occ, basefa.head, basefa.mhash, basefa.nrec, basefa.rec(), t[0], t[1], t[2], wf[i], r);
    }
    ItfLists a, g;
    getblinter0_(b.m, int(set.size()), Vec1<const int>(set.data()), 64, a.n, a.fa(), Vec1<int>(a.itcod.data()), a.ierr);
    getblinter_(0, b.m, int(set.size()), Vec1<const int>(set.data()), basefa, 64, g.n, g.fa(), Vec1<int>(g.itcod.data()),
                g.edges, Cols<int>(g.links.data(), 2), g.ierr);
    EXPECT_EQ(a.n, int(wf.size()));
    EXPECT_EQ(g.n, int(wf.size()) - 1);
    // Points are compared after sorting, since the extraction may list a triangle with another
    // starting point or orientation than the boundary table.
    auto listed = [](ItfLists& l, std::array<int, 3> t) {
      std::sort(t.begin(), t.end());
      for (int f = 1; f <= l.n; ++f) {
        std::array<int, 3> u = {l.fa()(1, f), l.fa()(2, f), l.fa()(3, f)};
        std::sort(u.begin(), u.end());
        if (u == t) return true;
      }
      return false;
    };
    EXPECT_TRUE(listed(a, b.tri(wf[0])));
    EXPECT_FALSE(listed(g, b.tri(wf[0])));
    for (int f = 1; f <= a.n; ++f) {  // the owner, the code, and the normal into the domain
      // Word 4 of a face is the tetrahedron behind it, and a negative code gives its local face:
      // code -3 is face 3. A neighbour entry below 0 stands for a boundary triangle, so the face
      // found there must have one.
      const int t = a.fa()(4, f), k = -a.itcod[std::size_t(f - 1)];
      ASSERT_GE(k, 1);
      EXPECT_LT(b.m.esuel(k, t), 0);
      const double* p[3] = {&b.c->coord[3 * std::size_t(a.fa()(1, f) - 1)], &b.c->coord[3 * std::size_t(a.fa()(2, f) - 1)],
                            &b.c->coord[3 * std::size_t(a.fa()(3, f) - 1)]};
      // This is the z component of the cross product of two edges. The box lies above its wall z =
      // 0, so a positive value means that the points are ordered with the normal into the box.
      const double nz = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
      EXPECT_GT(nz, 0) << f;
    }
    // the edge (centre, w) shared by two listed faces: count 2 and both links; an outer edge 1
    int two = 0, one = 0;
    for (int r = 1; r <= g.edges.nrec; ++r) {
      // Word 4 of an edge record counts the listed faces on the edge, and links holds their
      // numbers in the same order as the records. An edge with one face must have 0 as its second
      // link.
      const int cnt = g.edges.rec()(4, r), l1 = g.links[2 * std::size_t(r - 1)], l2 = g.links[2 * std::size_t(r - 1) + 1];
      if (cnt == 2) {
        ++two;
        EXPECT_NE(l1, l2);
        for (int l : {l1, l2}) {
          int hit = 0;
          for (int k = 1; k <= 3; ++k) hit += g.fa()(k, l) == g.edges.rec()(1, r) || g.fa()(k, l) == g.edges.rec()(2, r);
          EXPECT_EQ(hit, 2) << r;
        }
      } else {
        EXPECT_EQ(cnt, 1);
        EXPECT_EQ(l2, 0);
        ++one;
      }
    }
    // Each wall edge from the centre is shared by two wall triangles, and leaving one triangle out
    // opens two of them. With six triangles, five are listed, four edges stay shared and the other
    // seven are single: 4 * 2 + 7 = 15 = 5 * 3.
    EXPECT_EQ(two, int(wf.size()) - 2);
    EXPECT_GT(one, 0);
  }
  {  // a coloured tetrahedron beside colour -1: no face
    ItfBox q;
    // Only this tetrahedron is coloured 1 and only it is in the set, so any face found would have
    // to be one of its own.
    const int t = q.base[std::size_t(centre - 1)];
    for (int e = 1; e <= q.c->ne; ++e) q.c->coltet[std::size_t(e - 1)] = -1;
    q.c->coltet[std::size_t(t - 1)] = 1;
    const int set[1] = {t};
    ItfLists a;
    getblinter0_(q.m, 1, Vec1<const int>(set), 64, a.n, a.fa(), Vec1<int>(a.itcod.data()), a.ierr);
    EXPECT_EQ(a.n, 0);
    // The neighbour across face 1 gets colour 0, or tetrahedron 1 when that face is on the
    // boundary. In the second case the change need not touch a neighbour, so the check only bounds
    // the count by 1.
    q.c->coltet[std::size_t(q.c->esuel[4 * std::size_t(t - 1)] > 0 ? q.c->esuel[4 * std::size_t(t - 1)] - 1 : 0)] = 0;
    getblinter0_(q.m, 1, Vec1<const int>(set), 64, a.n, a.fa(), Vec1<int>(a.itcod.data()), a.ierr);
    EXPECT_LE(a.n, 1);
  }
  {  // images through the normals: all three on one point; none: the triangle itself
    std::vector<int> lnor = {0, 0, 0, 0, 0, 42};
    std::vector<int> vnor = {1, 1, 1, 0, 0, 0, 0, 0};
    std::vector<int> ps(8, 0);
    Hsh64Tab ed, fa;
    int ierr = -1, res = -1;
    const std::string out = capture::output_of([&] {
      isinterfa_(6, 1, Cols<const int>(lnor.data(), 6), 1, 2, 3, Vec1<const int>(vnor.data()), 5, Vec1<const int>(ps.data()),
                 ed, fa, ierr, res);
    });
    EXPECT_EQ(res, 3) << out;
    EXPECT_TRUE(has(out, " checking ")) << out;
    // Points 4 to 7 have no normal, so each is its own image and the triangle is looked up as it
    // stands. The query (6, 4, 5) finds the stored (4, 5, 6) in spite of its order, and (6, 4, 7)
    // is unknown and gives 0.
    std::fill(ps.begin(), ps.end(), 5);
    int r = 0;
    addhshifo64_(fa.occ, fa.head, fa.mhash, fa.nrec, fa.rec(), 4, 5, 6, 9, r);
    capture::output_of([&] {
      isinterfa_(6, 1, Cols<const int>(lnor.data(), 6), 6, 4, 5, Vec1<const int>(vnor.data()), 5, Vec1<const int>(ps.data()),
                 ed, fa, ierr, res);
    });
    EXPECT_EQ(res, 1);
    capture::output_of([&] {
      isinterfa_(6, 1, Cols<const int>(lnor.data(), 6), 6, 4, 7, Vec1<const int>(vnor.data()), 5, Vec1<const int>(ps.data()),
                 ed, fa, ierr, res);
    });
    EXPECT_EQ(res, 0);
    // noripnxt_: normal 0 reads no record
    EXPECT_EQ(noripnxt_(Vec1<const int>(ps.data()), Cols<const int>(nullptr, 6), 0, 17), 17);
    EXPECT_EQ(noripnxt_(Vec1<const int>(ps.data()), Cols<const int>(lnor.data(), 6), 1, 17), 17);  // word 3 is 0
  }
}

}  // namespace

namespace {

// creablcavity_ over the box: seed the wall centre with its normal, the given base faces and the
// edges of those faces.
struct CavCase {
  ItfBox b;
  std::vector<int> lpoil, lnors, lbfa, lbed, itfa = std::vector<int>(4 * 64, 0), itcod = std::vector<int>(64, 0);
  std::vector<int> lesup = std::vector<int>(1025, 0), lfsup = std::vector<int>(64, 0);
  BlCavity c;
  // The struct passed to creablcavity_ holds raw pointers into the vectors of this case. Entries
  // of the box may be changed afterwards, but a vector that grows may move, and its pointer and
  // count in c must then be set again.
  CavCase(std::vector<int> faces, int icolc) : lbfa(std::move(faces)) {
    const int centre = b.c->vid(1, 1, 0);
    lpoil = {centre}, lnors = {1 + 1 + 3};
    for (int f : lbfa) {
      const auto t = b.tri(f);
      // Each edge is stored with its smaller point first, once per triangle. An edge shared by two
      // given triangles is therefore listed twice, and nbed counts both entries.
      for (int e = 0; e < 3; ++e) lbed.insert(lbed.end(), {std::min(t[e], t[(e + 1) % 3]), std::max(t[e], t[(e + 1) % 3])});
    }
    c.debug = 0, c.icolc = icolc, c.m = b.m, c.vnor = Vec1<const int>(b.vnor.data());
    c.counter = &b.counter, c.tstamp = Vec1<int>(b.tstamp.data()), c.pstamp = Vec1<int>(b.pstamp.data());
    c.cornor = Cols<const int>(b.cornor.data(), 3), c.ld = 6, c.nlnor = 9, c.lnor = Cols<const int>(b.lnor.data(), 6);
    c.npoil = 1, c.lpoil = lpoil.data(), c.lnors = lnors.data();
    c.nbfa = int(lbfa.size()), c.lbfa = lbfa.data(), c.nbed = int(lbed.size() / 2), c.lbed = lbed.data();
    // The limits given for tetrahedra and triangles, 1024 and 63, are one below the sizes of their
    // arrays, 1025 and 64.
    c.mitfa = 64, c.itfa = Cols<int>(itfa.data(), 4), c.itcod = Vec1<int>(itcod.data());
    c.mesul = 1024, c.lesup = Vec1<int>(lesup.data()), c.mfsup = 63, c.lfsup = Vec1<int>(lfsup.data());
  }
  std::pair<std::string, int> run() {
    // The start value -7 is none of the codes checked in the cases, so an exit that forgets to set
    // the code is visible. The check on code -1 states that errors of these cases come back
    // through ierro and do not stop the program.
    int ierro = -7;
    const auto [out, code] = captured([&] { creablcavity_(c, ierro); });
    EXPECT_EQ(code, -1) << out;
    return {out, ierro};
  }
};

}  // namespace

namespace {

// The cavity of the wall centre.
void cavity_cases() {
  {  // no seed point
    CavCase k({}, 1);
    k.c.npoil = 0;
    // The value 33 is a marker: finding it again shows that the refusal came before the output
    // counts were reset.
    k.c.nesup = 33;
    const auto [out, ierro] = k.run();
    EXPECT_EQ(ierro, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: CREABLCAVITY: ERROR NPOIL ")) << out;
    EXPECT_EQ(k.c.nesup, 33);
  }
  for (const int icolc : {0, 1}) {  // nothing of the interface survives
    CavCase k({}, icolc);
    const auto [out, ierro] = k.run();
    EXPECT_EQ(k.c.nitface, 0);
    // The comparison covers both settings at once: with icolc 0 an empty interface is accepted and
    // gives code 0 with an empty cavity, with icolc 1 it is an error and gives code 1.
    EXPECT_EQ(ierro, icolc) << out;
    if (icolc == 0) {
      EXPECT_EQ(k.c.nesup, 0);
      EXPECT_EQ(k.c.nfsup, 0);
    }
  }
  ItfBox probe;
  const int centre = probe.c->vid(1, 1, 0);
  const int f0 = probe.wall_faces(centre)[0];
  {  // one face: its tetrahedron alone, with its boundary triangles
    CavCase k({f0}, 1);
    const auto [out, ierro] = k.run();
    ASSERT_EQ(ierro, 0) << out;
    EXPECT_EQ(k.c.nitface, 1);
    ASSERT_EQ(k.c.nesup, 1);
    const int t = k.lesup[0];
    // The three points of the triangle are looked for among the four of the tetrahedron. Three
    // hits mean that it is the one behind the given face.
    int holds = 0;
    for (int j = 0; j < 3; ++j)
      for (int q = 1; q <= 4; ++q) holds += k.b.tv(t, q) == k.b.tri(f0)[std::size_t(j)];
    EXPECT_EQ(holds, 3);
    std::vector<int> got(k.lfsup.begin(), k.lfsup.begin() + k.c.nfsup);
    EXPECT_NE(std::find(got.begin(), got.end(), f0), got.end());
    // Boundary triangles are stored in the neighbour table with a minus sign. Each collected one
    // must be found across exactly one face of the single tetrahedron.
    for (int f : got) {
      int across = 0;
      for (int q = 1; q <= 4; ++q) across += -k.b.m.esuel(q, t) == f;
      EXPECT_EQ(across, 1) << f;
    }
  }
  {  // the apex in the face's plane
    CavCase k({f0}, 1);
    // 6 * 4 + 2 is word 3 of normal 5, the normal of the centre. Its point becomes (2, 1, 0),
    // which is on the wall itself, so the tetrahedron over a wall face would have no volume and
    // the code is 10.
    k.b.lnor[6 * 4 + 2] = k.b.c->vid(2, 1, 0);
    const auto [out, ierro] = k.run();
    EXPECT_EQ(ierro, 10) << out;
    EXPECT_TRUE(has(out, " creablcavity: face  ")) << out;
  }
  {  // an interface edge met by three faces (a wall face left out of the base faces, a coloured
     // tetrahedron inside the edge's shell) is not grown; the edges of two faces are
    ItfBox q;
    const std::vector<int> wf = q.wall_faces(centre);
    int ea = 0, eb = 0, mid = 0, skip = 0;
    for (int f : wf) {
      for (int w : q.tri(f)) {
        // The search looks for a wall edge from the centre whose shell has a tetrahedron away from
        // the boundary. Once mid is set the remaining points are passed over, so ea, eb, mid and
        // skip all describe the same edge.
        if (w == centre || mid != 0) continue;
        std::vector<int> sh(64, 0), ledg(64, 0);
        int nsh = 0, ierr = 0, open = 0, st[2], sf[2];
        int germ = 0;
        for (int e = 1; e <= q.c->ne && germ == 0; ++e) {
          // A tetrahedron with two hits holds both ends of the edge and can start the walk around
          // it.
          int hit = 0;
          for (int k = 1; k <= 4; ++k) hit += q.tv(e, k) == centre || q.tv(e, k) == w;
          if (hit == 2) germ = e;
        }
        shell3_(q.m.intmat, q.m.esuel, Vec1<int>(q.tstamp.data()), q.counter, centre, w, germ, 60, nsh, Vec1<int>(sh.data()),
                Vec1<int>(ledg.data()), ierr, 0, open, st, sf);
        // The two ends of the shell lie against the wall, so a shell of fewer than three
        // tetrahedra has none between them to colour.
        if (ierr != 0 || nsh < 3) continue;
        for (int i = 0; i < nsh && mid == 0; ++i) {
          bool on_wall = false;
          for (int k = 1; k <= 4; ++k) on_wall = on_wall || q.m.esuel(k, sh[std::size_t(i)]) < 0;
          if (!on_wall) mid = sh[std::size_t(i)];
        }
        if (mid == 0) continue;
        ea = centre, eb = w;
        // The triangles in wf all hold the centre, so one that also holds w is on the edge.
        // Besides f there is one such triangle, and it is the one to leave out.
        for (int g : wf) {  // a wall face on the edge other than f leaves the base faces
          const auto t = q.tri(g);
          if (g != f && std::count(t.begin(), t.end(), w) == 1) skip = g;
        }
      }
    }
    ASSERT_NE(mid, 0);
    ASSERT_NE(skip, 0);
    std::vector<int> faces;
    for (int f : wf)
      if (f != skip) faces.push_back(f);
    CavCase k(faces, 0);
    // The colour is set after the case is built and is still seen, because the mesh view refers to
    // the colours and holds no copy. The debug output must be on, since the edge lines printed
    // there are what is examined.
    k.b.c->coltet[std::size_t(mid - 1)] = 1;
    k.c.debug = 1;
    const auto [out, ierro] = k.run();
    char line[64];
    // The line has the smaller point first, as in the edge list. The second check, that some edge
    // line was printed, matters: without any output the absence of this one would prove nothing.
    std::snprintf(line, sizeof line, " edge   %12d%12d\n", std::min(ea, eb), std::max(ea, eb));
    EXPECT_FALSE(has(out, line)) << out;
    EXPECT_TRUE(has(out, " edge   ")) << out;
    (void)ierro;
  }
  {  // every wall face of the point: the shells of the shared edges, all seen from the apex
    CavCase k(probe.wall_faces(centre), 0);
    const auto [out, ierro] = k.run();
    ASSERT_EQ(ierro, 0) << out;
    EXPECT_GT(k.c.nesup, 1);
    // A first point of 0 marks an interface face that was dropped. A face still standing must
    // carry code 1.
    for (int f = 1; f <= k.c.nitface; ++f) EXPECT_TRUE(k.itfa[4 * std::size_t(f - 1)] == 0 || k.itcod[std::size_t(f - 1)] == 1);
  }
}

}  // namespace

// An ASSERT that fails inside a helper only leaves that helper. The wrapper turns it into an end
// of the test, so the cavity cases do not run after a failed extraction.
TEST(InsMultiOld, Interface) {
  ASSERT_NO_FATAL_FAILURE(extraction_cases());
  ASSERT_NO_FATAL_FAILURE(cavity_cases());
}

TEST(InsMultiOld, Faces) {
  {  // colouring: a bottom tetrahedron whose three base points all lead to its top colours nothing
    // T1 (1, 2, 3, 4) and its neighbours T2 across faces 1 and 2; points 1-3 in layer 1, 4 and 5 in 2
    const std::vector<int> tets = {1, 2, 3, 4, 2, 3, 4, 5};
    const std::vector<int> esuel = {2, 2, 0, 0, 1, 0, 0, 0};
    // Points 1, 2 and 3 all lead up to point 4, while points 4 and 5 lead back to 1 and 2. The
    // colours start at 0, so any tetrahedron coloured by the call is seen directly.
    std::vector<int> blprv = {0, 0, 0, 1, 2}, blnxt = {4, 4, 4, 0, 0}, col = {1, 1, 1, 2, 2}, coltet = {0, 0};
    BlColour c;
    c.intmat = Cols<const int>(tets.data(), 4), c.esuel = Cols<const int>(esuel.data(), 4);
    c.blprv = Vec1<const int>(blprv.data()), c.blnxt = Vec1<const int>(blnxt.data()), c.blcol = Vec1<const int>(col.data());
    c.coltet = Vec1<int>(coltet.data());
    blcolortetnxt_(c, 1, 1, 4);
    EXPECT_EQ(coltet, (std::vector<int>{0, 0}));
    // The same call with output on shows that the routine did examine the tetrahedron. Unchanged
    // colours alone would also result from a walk that never got there.
    c.debug = 1;
    const std::string out = capture::output_of([&] { blcolortetnxt_(c, 1, 1, 4); });
    EXPECT_TRUE(has(out, " ip1-3,ipu ")) << out;
    EXPECT_EQ(coltet, (std::vector<int>{0, 0}));
    // the edge tetrahedron against (e1, e2) = (1, 2): a vertex of layer 3, e1, two of layer 2 above
    // e1 and e2; then with a vertex outside the layers
    const std::vector<int> edg = {6, 1, 4, 5};
    // The tetrahedron is (6, 1, 4, 5): point 1 is e1, 4 and 5 are the points above 1 and 2, and 6
    // is in layer 3. It takes colour 1.
    std::vector<int> col2 = {1, 1, 1, 2, 2, 3}, prv2 = {0, 0, 0, 1, 2, 4}, ct = {0};
    BlColour e;
    e.intmat = Cols<const int>(edg.data(), 4), e.blcol = Vec1<const int>(col2.data()), e.blprv = Vec1<const int>(prv2.data());
    e.coltet = Vec1<int>(ct.data());
    blcoloredgtet2_(e, 1, 1, 1, 2);
    EXPECT_EQ(ct[0], 1);
    // The colour is put back to 0 before the second call, otherwise the 1 of the first would
    // remain and hide the result. With point 6 outside the layers the tetrahedron must stay
    // uncoloured.
    ct[0] = 0, col2[5] = 0;
    blcoloredgtet2_(e, 1, 1, 1, 2);
    EXPECT_EQ(ct[0], 0);
  }
  ItfBox b;
  const int centre = b.c->vid(1, 1, 0);
  std::vector<int> ball(300, 0), pos(300, 0), itfa(4 * 32, 0), itfv(4 * 32, 0), itfx(32, 0), itfn(32, 0);
  std::vector<double> itnr(3 * 32, 0.0), itdot(32, 0.0);
  BlItfFaces f;
  f.mitfa = 32, f.itfa = Cols<int>(itfa.data(), 4), f.itfv = Cols<int>(itfv.data(), 4), f.itfx = Vec1<int>(itfx.data());
  f.itfn = Vec1<int>(itfn.data()), f.itnr = Cols<double>(itnr.data(), 3), f.itdot = Vec1<double>(itdot.data());
  const int nwall = int(b.wall_faces(centre).size());
  // The numbers in lnors select columns of vec, three components each. The same face arrays serve
  // every call, so after a call f describes that call only.
  auto faces = [&](int nnor, const int* lnors, const std::vector<double>& vec) {
    int nball = 0, ierr = -1;
    const std::string out = capture::output_of([&] {
      blinterface_(1, b.m, b.counter, Vec1<int>(b.tstamp.data()), centre, b.base[std::size_t(centre - 1)], nnor, lnors,
                   Cols<const double>(vec.data(), 3), 299, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), f, ierr);
    });
    EXPECT_EQ(ierr, 0) << out;
    return out;
  };
  {  // no normals: every face without visibility, at 0.1
    const std::string out = faces(0, nullptr, b.blnor);
    EXPECT_EQ(f.nitface, nwall);
    EXPECT_EQ(capture::count_of(out, "  ## WARNING: A FACE WITH NO VISIBILITY "), nwall) << out;
    EXPECT_EQ(capture::count_of(out, " DOT-MAX "), nwall) << out;
    for (int n = 1; n <= f.nitface; ++n) EXPECT_EQ(itdot[std::size_t(n - 1)], 0.1);
    // the wall faces are linked through the edges they share, each link both ways
    for (int n = 1; n <= f.nitface; ++n)
      for (int e = 1; e <= 3; ++e)
        if (const int j = f.itfv(e, n); j > 0) {
          // If face n names j as a neighbour, j must name n once. Zero would be a one-way link,
          // and two would mean that the faces share more than one edge.
          int back = 0;
          for (int k = 1; k <= 3; ++k) back += f.itfv(k, j) == n;
          EXPECT_EQ(back, 1);
        }
  }
  {  // a best product of exactly 0.1 is without visibility; the wall normal sees every face
    // Normal 1 has length 1, as 0.99 + 0.01 = 1, and its product with the wall normal (0, 0, 1) is
    // exactly 0.1. A face counts as seen only above 0.1, so this normal sees none. Normal 2 is the
    // wall normal itself, with product 1.
    const std::vector<double> vec = {std::sqrt(0.99), 0.0, 0.1, 0.0, 0.0, 1.0};
    const int one[1] = {1}, two[1] = {2};
    std::string out = faces(1, one, vec);
    EXPECT_EQ(capture::count_of(out, "  ## WARNING: A FACE WITH NO VISIBILITY "), nwall) << out;
    out = faces(1, two, vec);
    EXPECT_EQ(capture::count_of(out, "WARNING"), 0) << out;
    for (int n = 1; n <= f.nitface; ++n) EXPECT_EQ(itfn[std::size_t(n - 1)], 2);
    // the tetrahedra of normal 2: those behind its faces and around their shared edges
    std::vector<int> list(200, 0);
    int nes = 0, flag = 0;
    blassignface_(b.m, b.counter, Vec1<int>(b.tstamp.data()), centre, 2, f, 199, nes, Vec1<int>(list.data()), flag);
    EXPECT_EQ(flag, 1);
    EXPECT_GE(nes, nwall);
    std::vector<int> got(list.begin(), list.begin() + nes);
    // After sorting, equal entries would be neighbours. A tetrahedron can be reached both from its
    // face and through a shell, and it must still be listed once.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
  }
  {  // addshltet_: an edge that no listed tetrahedron holds, then one that is held
    const int top = b.c->vid(2, 2, 2);
    // The tetrahedra around (1, 1, 0) reach up to z = 1 only, so none of them holds the edge from
    // (2, 2, 2) to (2, 1, 2). The list must come back with its one entry and code 1.
    const std::vector<int> srch = b.ball(centre);
    std::vector<int> list = {srch[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int n = 1, ierr = -1;
    const std::string out = capture::output_of([&] {
      addshltet_(top, b.c->vid(2, 1, 2), b.m.intmat, b.m.esuel, b.counter, Vec1<int>(b.tstamp.data()), 16, n,
                 Vec1<int>(list.data()), int(srch.size()), Vec1<const int>(srch.data()), ierr);
    });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: ADDSHLTET: ADDING A NOT CONNECTED ")) << out;
    // This picks a point of the first listed tetrahedron other than the centre: point 1, or point
    // 2 when point 1 is the centre. The edge is then held by a tetrahedron that is already in the
    // list.
    const int other = b.tv(srch[0], b.tv(srch[0], 1) == centre ? 2 : 1);
    addshltet_(centre, other, b.m.intmat, b.m.esuel, b.counter, Vec1<int>(b.tstamp.data()), 16, n, Vec1<int>(list.data()),
               int(srch.size()), Vec1<const int>(srch.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(n, 1);
    int n3 = 0;
    std::vector<int> l3(16, 0);
    addshltet3_(centre, other, srch[0], b.m.intmat, b.m.esuel, b.counter, Vec1<int>(b.tstamp.data()), 16, n3,
                Vec1<int>(l3.data()), ierr);
    EXPECT_EQ(ierr, 0);
    // The first routine extended a list whose only entry was in this shell, and the second started
    // from an empty list and a given tetrahedron. Both lists therefore hold the shell and nothing
    // else.
    EXPECT_EQ(n3, n);  // the same shell
  }
  {  // revalnor0_: more than 512 faces leave the normal and quality; the wall faces give (0, 0, 1)
    // 513 entries are one more than the 512 accepted. The values 7 in the normal and the quality
    // show that the refusal leaves both outputs alone.
    std::vector<int> many(513, 1);
    double nor[3] = {7, 7, 7}, q = 7;
    int ifail = 0;
    revalnor0_(b.m.coord, b.m.bface, 513, many.data(), 0, nullptr, nor, q, ifail);
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(nor[0], 7);
    EXPECT_EQ(q, 7);
    const std::vector<int> wf = b.wall_faces(centre);
    revalnor0_(b.m.coord, b.m.bface, int(wf.size()), wf.data(), 0, nullptr, nor, q, ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_NEAR(nor[2], 1.0, 1e-12);
    EXPECT_NEAR(q, 1.0, 1e-12);
  }
  {  // updatebasemulti_: the new tetrahedra holding a listed face take the mark, germs only with mode 1
    const int ne = b.c->ne, nf = b.c->nf;
    // Two faces are listed, one from the last tetrahedron and one from tetrahedron 1. The second
    // is there to show that an old tetrahedron is not marked even though it holds a listed face.
    std::vector<int> faces = {b.tv(ne, 1), b.tv(ne, 2), b.tv(ne, 3), 0, b.tv(1, 1), b.tv(1, 2), b.tv(1, 3), 0};
    std::vector<int> tmark(std::size_t(ne) + 1, 0), colfac(std::size_t(nf) + 1, 0), base(b.base), fb(b.fbase);
    // Mode 1 has to run first. It must leave the marks at 0, and the 7 written by mode 0 into the
    // same array would spoil that check if the order were reversed.
    for (const int mode : {1, 0}) {
      // The old count ne - 2 and the new count ne make the last two tetrahedra the new ones. Equal
      // triangle counts mean that no triangle is new.
      updatebasemulti_(7, mode, ne - 2, ne, nf, nf, 2, Cols<const int>(faces.data(), 4), Vec1<const int>(b.c->lpoib.data()),
                       Vec1<int>(base.data()), Vec1<int>(fb.data()), b.m.intmat, Vec1<int>(tmark.data()), b.m.bface,
                       Vec1<int>(colfac.data()), b.counter, Vec1<int>(b.pstamp.data()));
      EXPECT_EQ(tmark[std::size_t(ne - 1)], mode == 0 ? 7 : 0);
      const bool own = [&] {  // the other new one takes it when it holds a listed face too
        // The last but one tetrahedron may or may not hold all three points of a listed face,
        // depending on the mesh. The expectation is worked out here instead of being assumed.
        for (int l = 0; l < 2; ++l) {
          int in = 0;
          for (int j = 0; j < 3; ++j)
            for (int k = 1; k <= 4; ++k) in += b.tv(ne - 1, k) == faces[std::size_t(4 * l + j)];
          if (in == 3) return true;
        }
        return false;
      }();
      EXPECT_EQ(tmark[std::size_t(ne - 2)], mode == 0 && own ? 7 : 0);
      EXPECT_EQ(tmark[0], 0);                    // not new
      // The box gives a point its highest tetrahedron as germ, so these points have ne from the
      // start. The update must leave them there in both modes.
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(base[std::size_t(b.tv(ne, k) - 1)], ne);
    }
  }
  {  // prtbase_ with no germ
    const std::string out = capture::output_of([&] { prtbase_(b.m.intmat, 0, 5); });
    EXPECT_EQ(out, " point            5 base            0\n");
  }
}

// Each case builds its own box and can damage it without affecting the next. The trace names the
// case in a failure message, since the checks run inside the stored functions.
TEST(InsMultiOld, BadInput) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"a germ builder that fails: the point stays out, the mesh unchanged",
       [] {
         monobox::MonoBox b(2);
         const int ip = b.c->vid(1, 1, 0);
         for (int k = 1; k <= b.ll.ncand; ++k)  // the one candidate, its point numbered
           if (b.cand[5 * std::size_t(k - 1)] == ip) std::copy_n(&b.cand[5 * std::size_t(k - 1)], 5, b.cand.begin());
         b.ll.ncand = 1;
         // The point is added by hand at (1, 1, 0.25), above the wall centre: its number, its
         // coordinates and a metric with 1 on the diagonal. The cavity view was made earlier with
         // its own count, which has to be raised as well.
         const int q = ++b.c->np;
         b.c->coord[3 * std::size_t(q - 1)] = 1, b.c->coord[3 * std::size_t(q - 1) + 1] = 1, b.c->coord[3 * std::size_t(q - 1) + 2] = 0.25;
         b.c->met[6 * std::size_t(q - 1)] = b.c->met[6 * std::size_t(q - 1) + 3] = b.c->met[6 * std::size_t(q - 1) + 5] = 1;
         b.cav.npoin = q;
         // Word 2 of a normal's column is the number of a point already made for it. With it set
         // the insertion takes point q and does not create one.
         b.nortab[5 * std::size_t(b.cand[3] - 1) + 1] = q;
         for (int e = 1; e <= b.c->ne; ++e)  // every tetrahedron of the layers: no germ cavity
           b.c->coltet[std::size_t(e - 1)] = 1;
         b.ll.mode = 1;
         b.cand[2] = 1;
         const int ne = b.c->ne;
         const auto [out, code] = b.run();
         EXPECT_EQ(code, -1) << out;
         EXPECT_TRUE(has(out, "  ## ERROR: REMCOLTET: NO MORE TETS ")) << out;
         EXPECT_EQ(b.cand[4], 0);
         EXPECT_EQ(b.c->ne, ne);
         EXPECT_NEAR(monobox::checked_volume(b.c->coord, b.c->intmat, b.c->esuel, b.c->ne), 8.0, 1e-12);
       }},
      {"a point with no normal: reported and skipped, the others inserted",
       [] {
         monobox::MonoBox b(2);
         const int ip = b.c->vid(1, 1, 0);
         // Word 4 of the candidate is its normal, and 0 stands for none. The point itself remains
         // a candidate with one normal by its word 3, so the missing number has to be caught when
         // the candidate is treated.
         for (int k = 1; k <= b.ll.ncand; ++k)
           if (b.cand[5 * std::size_t(k - 1)] == ip) b.cand[5 * std::size_t(k - 1) + 3] = 0;
         const auto [out, code] = b.run();
         EXPECT_EQ(code, -1) << out;
         EXPECT_TRUE(has(out, "  ## WARNING: AM_INSMONO: NO NORMAL FOR POINT ")) << out;
         EXPECT_EQ(b.blnxt[std::size_t(ip - 1)], 0);
         EXPECT_NEAR(monobox::checked_volume(b.c->coord, b.c->intmat, b.c->esuel, b.c->ne), 8.0, 1e-12);
       }},
      {"a further seed whose ball walk fails: reported, the cavity from the others",
       [] {
         ItfBox probe;
         CavCase k(probe.wall_faces(probe.c->vid(1, 1, 0)), 0);
         k.lpoil.push_back(k.b.c->vid(2, 2, 2));
         k.lnors.push_back(1);
         // The second seed gets the germ of the opposite corner (0, 0, 0), a tetrahedron that does
         // not hold it, so its ball walk fails. Code 0 shows that a later seed is only reported,
         // whereas a failed walk of the first seed stops the program with 13.
         k.b.base[std::size_t(k.b.c->vid(2, 2, 2) - 1)] = k.b.base[std::size_t(k.b.c->vid(0, 0, 0) - 1)];
         // Adding a seed may have moved both vectors, so the pointers are taken again together
         // with the new count.
         k.c.npoil = 2, k.c.lpoil = k.lpoil.data(), k.c.lnors = k.lnors.data();
         const auto [out, ierro] = k.run();
         EXPECT_TRUE(has(out, "  ## ERROR: CREABLCAVITY: ADDBALTET FAILS")) << out;
         EXPECT_EQ(ierro, 0) << out;
         EXPECT_GT(k.c.nesup, 0);
       }},
      {"an interface beyond MITFA: an error, no cavity",
       [] {
         ItfBox probe;
         CavCase k(probe.wall_faces(probe.c->vid(1, 1, 0)), 0);
         // Only the limit is lowered; the arrays still have 64 places. The face count stops at the
         // limit 2, and the 33 in nesup shows that no cavity was started from the incomplete
         // interface.
         k.c.mitfa = 2;
         k.c.nesup = 33;
         const auto [out, ierro] = k.run();
         EXPECT_EQ(ierro, kItfFull);
         EXPECT_TRUE(has(out, "  ## ERROR: GETBLINTER: INCREASE MITFA ")) << out;
         EXPECT_EQ(k.c.nitface, 2);
         EXPECT_EQ(k.c.nesup, 33);
         ItfLists a;
         const std::vector<int> set = k.b.ball(k.b.c->vid(1, 1, 0));
         const std::string o0 = capture::output_of([&] {
           getblinter0_(k.b.m, int(set.size()), Vec1<const int>(set.data()), 1, a.n, a.fa(), Vec1<int>(a.itcod.data()), a.ierr);
         });
         EXPECT_EQ(a.ierr, kItfFull);
         EXPECT_EQ(a.n, 1);
         EXPECT_EQ(capture::count_of(o0, "INCREASE MITFA"), 1) << o0;
         // These arrays have room for exactly one face, matching the limit 1, so a second write
         // would leave them.
         std::vector<int> ball(300), pos(300), fa(4), fv(4), fx(1), fn(1);
         std::vector<double> nr(3), dot(1);
         BlItfFaces f;
         f.mitfa = 1, f.itfa = Cols<int>(fa.data(), 4), f.itfv = Cols<int>(fv.data(), 4), f.itfx = Vec1<int>(fx.data());
         f.itfn = Vec1<int>(fn.data()), f.itnr = Cols<double>(nr.data(), 3), f.itdot = Vec1<double>(dot.data());
         int nball = 0, ierr = 0;
         const int centre = k.b.c->vid(1, 1, 0);
         const std::string o1 = capture::output_of([&] {
           blinterface_(1, k.b.m, k.b.counter, Vec1<int>(k.b.tstamp.data()), centre, k.b.base[std::size_t(centre - 1)], 0,
                        nullptr, Cols<const double>(k.b.blnor.data(), 3), 299, nball, Vec1<int>(ball.data()),
                        Vec1<int>(pos.data()), f, ierr);
         });
         EXPECT_EQ(ierr, kItfFull);
         EXPECT_TRUE(has(o1, "  ## ERROR: BLINTERFACE: INCREASE MITFA ")) << o1;
         // With no normals each face would draw a visibility warning. None may appear, since the
         // routine has to return on the full list before judging the faces.
         EXPECT_FALSE(has(o1, "NO VISIBILITY")) << o1;
       }},
      {"a debugging fixture with a short source list: refused; with 513 entries its ten picks",
       [] {
         msh m;
         int ierr = -1;
         am_ininor2fa_(m, 80, 200, ierr);
         ASSERT_EQ(ierr, 0);
         std::vector<int> lnor(6 * 80, 0), prio(80, 0), src(513), list(10, -1);
         // Each normal starts from its own point k and leads to point 100 + k.
         for (int k = 1; k <= 80; ++k) lnor[6 * std::size_t(k - 1) + 5] = k, lnor[6 * std::size_t(k - 1) + 2] = 100 + k;
         // Entry i, counted from 1, holds 1000 + i, so a pick shows its position: 1001 comes from
         // entry 1 and 1513 from entry 513. That last pick is why a list of 512 is refused.
         for (int i = 0; i < 513; ++i) src[std::size_t(i)] = 1000 + i + 1;
         int n = -1;
         const std::string out = capture::output_of([&] {
           debug_wedg_seq_(m, n, list.data(), 6, 80, Cols<int>(lnor.data(), 6), Vec1<const int>(prio.data()), 512,
                           Vec1<const int>(src.data()), ierr);
         });
         EXPECT_EQ(ierr, 1);
         // The refusal must come before the first pick is stored, so both the count and the list
         // keep their -1.
         EXPECT_EQ(n, -1);
         EXPECT_EQ(list[0], -1);
         EXPECT_TRUE(has(out, "SHORTER THAN 513")) << out;
         capture::output_of([&] {
           debug_wedg_seq_(m, n, list.data(), 6, 80, Cols<int>(lnor.data(), 6), Vec1<const int>(prio.data()), 513,
                           Vec1<const int>(src.data()), ierr);
         });
         EXPECT_EQ(ierr, 0);
         EXPECT_EQ(n, 10);
         EXPECT_EQ(list, (std::vector<int>{1001, 1002, 1017, 1450, 1013, 1009, 1012, 1513, 1470, 1459}));
         int head = 0;
         // Normals 10 and 70 share a head, so the fixture has joined them into one chain although
         // the table above links none.
         normalhead_(6, 80, Cols<const int>(lnor.data(), 6), 10, head);
         int head70 = 0;
         normalhead_(6, 80, Cols<const int>(lnor.data(), 6), 70, head70);
         EXPECT_EQ(head, head70);  // one chain
         std::vector<int> got(8, 0);
         int cnt = 0;
         am_hshgefa_(m, 10, 8, cnt, got.data(), ierr);
         EXPECT_EQ(cnt, 4);
         am_freenor2fa_(m);
       }},
      {"a walk stack overflow: reported by the result",
       [] {
         auto c = cavfix::make_cube(9, 0, 0, 0);
         std::vector<int> list(std::size_t(c->ne)), st(std::size_t(c->ne) + 1, 0);
         // The list holds every tetrahedron of the cube of side 9, which is far more than the walk
         // can keep waiting. The result 1 is distinct from 10, so an overflow is not taken for a
         // set that is not connected.
         for (int e = 1; e <= c->ne; ++e) list[std::size_t(e - 1)] = e;
         StampCounter counter;
         int r = -1;
         chkconn_(Cols<const int>(c->esuel.data(), 4), counter, Vec1<int>(st.data()), c->ne, Vec1<const int>(list.data()), r);
         EXPECT_EQ(r, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

// These errors end the program instead of returning a code, and the capture reports such an end as
// 13. A case that needs a damaged table works on its own copy or its own box, so b stays usable
// for the next one.
TEST(InsMultiOld, PlainStopsEndWithCode13) {
  ItfBox b;
  const int centre = b.c->vid(1, 1, 0);
  std::vector<int> ball(300, 0), pos(300, 0), colfac(std::size_t(b.c->nf) + 1, 0), fb(b.fbase);
  std::vector<int> zeros(std::size_t(b.c->np) + 1, 0), lpoib(b.c->lpoib);
  BlColour c;
  // Previous point, next point and layer all read from one array of zeros, which describes a mesh
  // with no layers.
  c.intmat = b.m.intmat, c.esuel = b.m.esuel, c.blprv = c.blnxt = c.blcol = Vec1<const int>(zeros.data());
  c.coltet = Vec1<int>(b.c->coltet.data());
  struct Stop {
    const char* what;
    const char* line;
    std::function<void()> run;
  };
  const std::vector<Stop> stops = {
      {"a failed ball walk of updatebasemono_", " ## ERROR: BALL3 FAIL IN BLUPDATEBASE",
       [&] {
         std::vector<int> base(b.base);
         // A germ of 0 is no tetrahedron, so the ball walk has nowhere to start. Equal old and new
         // counts in the call keep new elements out of the picture.
         base[std::size_t(centre - 1)] = 0;
         int nball = 0;
         updatebasemono_(1, 0, c, b.c->ne, b.c->ne, b.c->nf, b.c->nf, centre, Vec1<const int>(lpoib.data()),
                         Vec1<int>(base.data()), Vec1<int>(fb.data()), b.m.bface, Vec1<int>(colfac.data()), b.counter,
                         Vec1<int>(b.tstamp.data()), 299, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()));
       }},
      {"a new triangle on a point that is not a boundary point", "  ## ERROR : UPDATE BASE: WRONG LINK TO BDRY ",
       [&] {
         std::vector<int> base(b.base), lp(lpoib);
         // The first point of the last triangle loses its boundary number. The old triangle count
         // passed below is nf - 1, so that triangle is the only new one and its bad link is met.
         lp[std::size_t(b.c->bface[4 * std::size_t(b.c->nf - 1)] - 1)] = 0;
         int nball = 0;
         updatebasemono_(1, 1, c, b.c->ne, b.c->ne, b.c->nf - 1, b.c->nf, centre, Vec1<const int>(lp.data()),
                         Vec1<int>(base.data()), Vec1<int>(fb.data()), b.m.bface, Vec1<int>(colfac.data()), b.counter,
                         Vec1<int>(b.tstamp.data()), 299, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()));
       }},
      {"a failed ball walk of blinterface_", "  ## ERROR: BALL3 FAILS IN BLINTERFACE, POINT ",
       [&] {
         std::vector<int> fa(4 * 8), fv(4 * 8), fx(8), fn(8);
         std::vector<double> nr(3 * 8), dot(8);
         BlItfFaces f;
         f.mitfa = 8, f.itfa = Cols<int>(fa.data(), 4), f.itfv = Cols<int>(fv.data(), 4), f.itfx = Vec1<int>(fx.data());
         f.itfn = Vec1<int>(fn.data()), f.itnr = Cols<double>(nr.data(), 3), f.itdot = Vec1<double>(dot.data());
         int nball = 0, ierr = 0;
         // The germ is an argument of this routine, so 0 is passed directly and the box needs no
         // change.
         blinterface_(1, b.m, b.counter, Vec1<int>(b.tstamp.data()), centre, 0, 0, nullptr,
                      Cols<const double>(b.blnor.data(), 3), 299, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), f,
                      ierr);
       }},
      {"a failed first ball of creablcavity_", "  ## ERROR: CREABLCAVITY: BALL3 FAILS , POINT ",
       [&] {
         ItfBox probe;
         CavCase k(probe.wall_faces(centre), 0);
         k.b.base[std::size_t(centre - 1)] = 0;
         int ierro = 0;
         // The routine is called directly and not through run(), which has a capture of its own
         // and expects the call to return.
         creablcavity_(k.c, ierro);
       }},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.what);
    const auto [out, code] = captured(s.run);
    // Both parts are needed: the code shows that the program was stopped, and the line shows that
    // it was this stop and not another one.
    EXPECT_EQ(code, 13) << out;
    EXPECT_TRUE(has(out, s.line)) << out;
  }
}
