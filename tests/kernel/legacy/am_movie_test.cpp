/*
 * Lists the tetrahedron edges that a plane crosses and checks the list in three ways. The helper
 * cut runs capplan_ on sentinel-filled arrays and hands back its outputs, which pairs and
 * expect_sound then read. The marks and vertex values of one full run are fed to edgelem_, which
 * must rebuild the same list, and to a filter over the edges from getedge3_elvomrk_. The last test
 * covers the size check of am_hybdrid_ and its message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/legacy/am_hybrid.hpp"
#include "kernel/legacy/am_movie.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

// The arrays written by one capplan_ run, with its printed text. Vertex, element and edge numbers
// are 1-based, so entity i sits at index i - 1.
struct Cut {
  std::vector<int> mark, eledge, ledge, head;
  std::vector<double> f;
  int nedge = 0;
  std::string out;
};

// Each array starts at its own negative value, so an entry that capplan_ leaves alone can be told
// from a written one. The default memcap is large enough that only medge limits the list.
Cut cut(fixtures::TetMesh& m, const double* plane, int medge, int memcap = 1 << 30) {
  Cut c;
  c.mark.assign(std::size_t(m.ne), -1);
  c.eledge.assign(std::size_t(6 * m.ne), -3);
  // At least one pair is allocated, so the pointer stays usable for medge 0.
  c.ledge.assign(std::size_t(2 * std::max(medge, 1)), -4);
  c.head.assign(std::size_t(m.np), -2);
  c.f.assign(std::size_t(m.np), 0.0);
  c.out = capture::output_of([&] {
    capplan_(m.np, m.ne, Cols<const double>(m.coord.data(), 3), Cols<const int>(m.intmat.data(), 4),
             Vec1<int>(c.mark.data()), Cols<int>(c.eledge.data(), 6), Vec1<double>(c.f.data()), plane, medge, c.nedge,
             Cols<int>(c.ledge.data(), 2), Vec1<int>(c.head.data()), memcap);
  });
  return c;
}

std::vector<std::pair<int, int>> pairs(const Cut& c) {
  std::vector<std::pair<int, int>> v;
  for (int e = 0; e < c.nedge; ++e) v.emplace_back(c.ledge[std::size_t(2 * e)], c.ledge[std::size_t(2 * e + 1)]);
  return v;
}

// Every listed pair is a crossed edge of a marked element, smaller vertex first, each edge once.
void expect_sound(const fixtures::TetMesh& m, const Cut& c) {
  std::set<std::pair<int, int>> seen;
  for (auto [p, q] : pairs(c)) {
    ASSERT_GE(p, 1);
    ASSERT_LT(p, q);
    ASSERT_LE(q, m.np);
    // The strict sign excludes an edge with an end exactly on the plane, where the product is 0.
    EXPECT_LT(c.f[std::size_t(p - 1)] * c.f[std::size_t(q - 1)], 0.0);
    EXPECT_TRUE(seen.insert({p, q}).second) << p << " " << q;
  }
}

}  // namespace

TEST(Movie, CutPlane) {
  // One tetrahedron (0,0,0) (1,0,0) (0,1,0) (0,0,1): the plane's side of each vertex.
  struct Case {
    double plane[4];
    int mark;
    std::vector<std::pair<int, int>> edges;
    // Local edges 1 to 6 are 1-2, 2-3, 1-3, 1-4, 2-4 and 3-4. For the plane (1, 1, 0, -0.5) the
    // vertices give -0.5, 0.5, 0.5, -0.5, so 2-3 and 1-4 are not crossed and entries 2 and 4 stay
    // unwritten.
    std::vector<int> local;  // local edges whose eledge entry is written
  } cases[] = {
      {{1, 1, 1, 0}, 1, {}, {}},                                  // through vertex 1, the others positive
      {{1, 1, 1, -0.5}, 1, {{1, 2}, {1, 3}, {1, 4}}, {1, 3, 4}},  // one against three, local order
      {{1, 1, 0, -0.5}, 1, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {1, 3, 5, 6}},  // two against two
      {{1, 1, 1, 2}, 0, {}, {}},                                  // all on one side
      {{-1, -1, -1, 0}, 0, {}, {}},                               // zero and negative: one side
  };
  for (const Case& cs : cases) {
    fixtures::TetMesh m = fixtures::one_tet();
    const Cut c = cut(m, cs.plane, 10);
    EXPECT_EQ(c.mark[0], cs.mark);
    EXPECT_EQ(pairs(c), cs.edges);
    for (int k = 1; k <= 6; ++k) {
      const bool written = std::find(cs.local.begin(), cs.local.end(), k) != cs.local.end();
      // A written entry is 1 for each crossed edge, not the edge's position in ledge: with three
      // crossed edges all three entries hold 1.
      EXPECT_EQ(c.eledge[std::size_t(k - 1)], written ? 1 : -3) << k;
    }
    EXPECT_EQ(c.out, "");
  }
  // A deleted element is marked 0 and gives nothing; two elements sharing a crossed edge list it once.
  {
    fixtures::TetMesh m = fixtures::three_tet_shell();
    const double x1[3] = {m.coord[0], m.coord[1], m.coord[2]}, x2[3] = {m.coord[3], m.coord[4], m.coord[5]};
    // The plane is the perpendicular bisector of vertices 1 and 2. They get opposite values, so
    // every element holding both is cut.
    double nrm[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
    const double plane[4] = {nrm[0], nrm[1], nrm[2],
                             -(nrm[0] * (x1[0] + x2[0]) + nrm[1] * (x1[1] + x2[1]) + nrm[2] * (x1[2] + x2[2])) / 2};
    Cut c = cut(m, plane, 100);
    expect_sound(m, c);
    int n12 = 0;
    for (auto pq : pairs(c)) n12 += pq == std::make_pair(1, 2);
    EXPECT_EQ(n12, 1);
    for (int e = 0; e < m.ne; ++e) EXPECT_EQ(c.mark[std::size_t(e)], 1);
    // A first vertex number of 0 deletes element 1.
    m.intmat[0] = 0;
    c = cut(m, plane, 100);
    EXPECT_EQ(c.mark[0], 0);
    expect_sound(m, c);
  }
  // Capacity: exactly enough completes; one short prints the line and keeps medge complete pairs.
  for (bool unstructured : {false, true}) {
    fixtures::TetMesh m = unstructured ? fixtures::irregular_cube(3, 1, 5) : fixtures::cube(4);
    // The offset grows with the side of the cube, so both meshes are cut at the same relative
    // place.
    const double s = unstructured ? 1.0 : 4.0;
    const double plane[4] = {0.3, -0.7, 0.45, -0.11 * s};
    const Cut full = cut(m, plane, 1 << 16);
    ASSERT_GT(full.nedge, 10);
    expect_sound(m, full);
    const Cut exact = cut(m, plane, full.nedge);
    EXPECT_EQ(exact.nedge, full.nedge);
    EXPECT_EQ(exact.out, "");
    const Cut shortl = cut(m, plane, full.nedge - 1);
    EXPECT_TRUE(capture::has(shortl.out, "  ## ERROR: GETEDGE3_EL: INCREASE MEDGE ")) << shortl.out;
    EXPECT_EQ(shortl.nedge, full.nedge - 1);
    expect_sound(m, shortl);
    const auto all = pairs(full);
    // Running out of room may lose only the last pair; the order of the earlier ones must not
    // change.
    const std::vector<std::pair<int, int>> head_part(all.begin(), all.end() - 1);
    EXPECT_EQ(pairs(shortl), head_part);
    // Here medge is ample, so memcap alone causes the message.
    const Cut small = cut(m, plane, 1 << 16, full.nedge - 1);
    EXPECT_TRUE(capture::has(small.out, "  ## ERROR: AM_CAPLA: NOT ENOUGH MEMORY ")) << small.out;
    // edgelem_ on the same marks and values: the same list, status 1 when short.
    std::vector<int> el(std::size_t(6 * m.ne)), le(std::size_t(2 * full.nedge)), hd(std::size_t(m.np));
    int n = 0, st = -1;
    capture::output_of([&] {
      edgelem_(m.np, m.ne, full.nedge - 1, n, Vec1<const double>(full.f.data()), Cols<const int>(m.intmat.data(), 4),
               Vec1<const int>(full.mark.data()), Cols<int>(el.data(), 6), Cols<int>(le.data(), 2),
               Vec1<int>(hd.data()), st);
    });
    EXPECT_EQ(st, 1);
    EXPECT_EQ(n, full.nedge - 1);
    // The arrays still hold the short run's data, so edgelem_ must not depend on their contents at
    // entry.
    edgelem_(m.np, m.ne, full.nedge, n, Vec1<const double>(full.f.data()), Cols<const int>(m.intmat.data(), 4),
             Vec1<const int>(full.mark.data()), Cols<int>(el.data(), 6), Cols<int>(le.data(), 2), Vec1<int>(hd.data()),
             st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(n, full.nedge);
    EXPECT_EQ(le, std::vector<int>(full.ledge.begin(), full.ledge.begin() + 2 * n));
    // The live edge list of the same marked elements, kept where the ends lie on both sides.
    const int mlive = 6 * m.ne;
    std::vector<int> live(std::size_t(2 * mlive)), lhead(std::size_t(m.np));
    int nlive = 0, ierr = 0;
    getedge3_elvomrk_(m.np, m.ne, mlive, nlive, Cols<const int>(m.intmat.data(), 4),
                      Vec1<const int>(full.mark.data()), 1, Cols<int>(live.data(), 2), Vec1<int>(lhead.data()), ierr);
    ASSERT_EQ(ierr, 0);
    std::set<std::pair<int, int>> want, got;
    for (int e = 0; e < nlive; ++e) {
      int p = live[std::size_t(2 * e)], q = live[std::size_t(2 * e + 1)];
      // Ends may come in either order here, while capplan_ lists the smaller first.
      if (p > q) std::swap(p, q);
      if (full.f[std::size_t(p - 1)] * full.f[std::size_t(q - 1)] < 0.0) want.insert({p, q});
    }
    for (auto pq : pairs(full)) got.insert(pq);
    std::printf("  cut of the %s cube: edges of the marked elements %d, crossed %zu, edgelem_ %d\n",
                unstructured ? "unstructured" : "structured", nlive, want.size(), n);
    EXPECT_EQ(got, want);
  }
}

TEST(Hybrid, Check) {
  struct Case {
    int mface, na, nb, ierr;
  } cases[] = {{10, 4, 3, 0}, {9, 4, 3, 1}, {0, 0, 0, 0}, {2000000000, 2000000000, 2000000000, 1}};
  for (const Case& c : cases) {
    int ierr = -1;
    // The arrays are null, so the check has to work from the counts alone.
    const std::string out = capture::output_of(
        [&] { am_hybdrid_(nullptr, nullptr, nullptr, c.mface, nullptr, c.na, c.nb, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, ierr); });
    EXPECT_EQ(ierr, c.ierr);
    if (c.ierr == 0) {
      EXPECT_EQ(out, "");
    } else {
      const long long need = (long long)c.na + 2LL * c.nb;
      EXPECT_EQ(out, "  ## ERROR: AM_HYBRID: CANNOT CONVERT HYBRID MESH \n  MFACE TO SMALL " + std::to_string(c.mface) +
                         "\n  NEEDED " + std::to_string(need) + "\n  RE-RUN WITH -mem OPTION \n");
    }
  }
  EXPECT_EQ(capture::output_of([] { am_impmsh_(); }), "");
}
