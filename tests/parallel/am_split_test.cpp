// The advancing-front splitting toolkit: splitter, shape check and contiguity repair, clean-up and
// work balancing, on meshes made here (a strip and a square of triangles, a cube of tetrahedra) and
// on neighbour tables written by hand.
#include "parallel/am_split.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "smp_meshes.hpp"

namespace {

// A simplicial mesh in the toolkit's arrays: nnode vertices and neighbours per element.
struct SMesh {
  // Elements, points and neighbours are numbered from 1, and a neighbour of 0 is a boundary face.
  // The elements around point p are entries esup2[p - 1] + 1 to esup2[p] of esup1, counted from 1.
  int nnode = 3, npoin = 0, nelem = 0;
  std::vector<int> intmat, neigh, esup1, esup2;
  // The views point into the vectors and own nothing: the mesh has to outlive them, and a resize
  // of the vector makes them stale.
  Cols<const int> elems() const { return Cols<const int>(intmat.data(), nnode); }
  Cols<const int> nbrs() const { return Cols<const int>(neigh.data(), nnode); }
};

SMesh to_smesh(const smptest::PMesh& p) {
  SMesh m;
  m.nnode = p.nodes;
  m.npoin = p.np;
  m.nelem = p.ne;
  for (int e = 1; e <= p.ne; ++e)
    for (int k = 0; k < m.nnode; ++k) {
      // PMesh keeps four slots an element and starts at row 1, for triangles too. Here the rows
      // are packed to nnode entries and start at 0, so entry 4 of the source becomes entry 0.
      m.intmat.push_back(p.elem[4 * std::size_t(e) + std::size_t(k)]);
      // Negative neighbour values are turned into 0, the one mark for a boundary face that these
      // tests use.
      m.neigh.push_back(std::max(0, p.neigh[4 * std::size_t(e) + std::size_t(k)]));
    }
  // Each element appears once for each of its vertices, so esup1 needs exactly nnode * nelem
  // places; esup2 needs one more than the points to close the last list.
  m.esup1.assign(std::size_t(m.nnode) * std::size_t(m.nelem), 0);
  m.esup2.assign(std::size_t(m.npoin) + 1, 0);
  int nesup = 0;
  fielsup_(m.nnode, m.nelem, 0, m.npoin + 1, int(m.esup1.size()), m.intmat.data(), m.esup1.data(), m.esup2.data(),
           nesup);
  return m;
}

// A strip of n square cells, two triangles each.
SMesh tri_strip(int n) {
  smptest::PMesh p;
  p.dim = 2;
  p.nodes = 3;
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= n; ++i) p.add_vertex(i, j, 0);
  for (int i = 0; i < n; ++i) {
    // The bottom row is 1 to n + 1 and the top row n + 2 to 2n + 2. With n = 2 the first cell is a
    // = 1, b = 2, c = 5, d = 4, split along a-c. The strip has 2n triangles and 2n + 2 points.
    const int a = 1 + i, b = 2 + i, c = n + 3 + i, d = n + 2 + i;
    p.add_elem(a, b, c);
    p.add_elem(a, c, d);
  }
  smptest::tri_neighbours(p);
  return to_smesh(p);
}

SMesh tet_cube(int n) { return to_smesh(smptest::cube(n)); }
SMesh tri_square(int n) { return to_smesh(smptest::square(n)); }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The values that follow each place of `key` in a log.
std::vector<double> values_after(const std::string& log, const std::string& key) {
  std::vector<double> v;
  // strtod skips blanks and stops at the first character that is no number, so the rest of the log
  // does no harm. A key that no number follows gives 0. The search goes on one character after the
  // last match.
  for (std::size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1))
    v.push_back(std::strtod(log.c_str() + p + key.size(), nullptr));
  return v;
}

// A log unit tied to a scratch file for one test.
struct Log {
  int rec[2] = {0, 0};
  std::string path;
  explicit Log(int unit) {
    rec[0] = unit;
    // The test name and the unit are part of the file name, so logs of different tests or units in
    // one directory do not overwrite each other.
    path = testing::TempDir() + "am_split_" + testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
           std::to_string(unit) + ".log";
    EXPECT_EQ(opensubdio_(rec, path.c_str()), 0);
  }
  std::string text() {
    // The unit is written through a stdio buffer; without the flush the file read back could lack
    // the last lines.
    std::fflush(subdio_file(rec[0]));
    return read_file(path);
  }
  // Closing frees the unit number, so the next Log in the same test can open it again.
  ~Log() { closesubdio_(rec[0]); }
};

struct Advfr {
  // ndomn goes in as the count asked for and comes back as the call left it. ndobl and nelbl are
  // the numbers of domains and elements that were assigned beforehand: 2 and 24 in the test with a
  // pre-assigned block.
  int rc = 0, ndomn = 0, ndobl = 0, nelbl = 0;
  std::string log, out;
};

Advfr advfr(const SMesh& m, std::vector<int>& dom, int ndomn, const std::vector<double>& cppdo,
            const std::vector<double>& work) {
  Log log(7);
  // One mark a point, and a front list of twice the points plus one; the bad-input test shows that
  // a front list of 3 is refused.
  std::vector<int> marks(std::size_t(m.npoin)), front(2 * std::size_t(m.npoin) + 1);
  Advfr r;
  r.ndomn = ndomn;
  // The starting points are printed to the standard output as well as to the log, so both are
  // kept. dom is changed in place and the caller reads the split from it.
  testing::internal::CaptureStdout();
  r.rc = spl_advfr_(7, 3, m.nnode, m.nelem, m.npoin, m.nelem, m.npoin, int(front.size()), m.npoin + 1, m.elems(),
                    Vec1<const int>(m.esup1.data()), Vec1<const int>(m.esup2.data()), Vec1<int>(dom.data()),
                    Vec1<int>(marks.data()), Vec1<int>(front.data()), 0, r.ndomn, r.ndobl, r.nelbl,
                    Vec1<const double>(cppdo.data()), Cols<const double>(), Vec1<const double>(work.data()), 0.0);
  r.out = testing::internal::GetCapturedStdout();
  r.log = log.text();
  return r;
}

std::vector<double> work_per_domain(const std::vector<int>& dom, const std::vector<double>& work, int ndomn) {
  // Slot 0 collects the elements that are still free, so domain d is found at index d. A domain
  // number above ndomn would write past the end.
  std::vector<double> w(std::size_t(ndomn) + 1, 0.0);
  for (std::size_t e = 0; e < dom.size(); ++e) w[std::size_t(dom[e])] += work[e];
  return w;
}

// Pieces of domain d by the test's own walk through face neighbours, largest first: their sizes and
// whether they touch a free domain other than d (domains above ndom0).
struct DomPiece {
  int size = 0;
  bool touchesFree = false;
};
// An element is marked when it is pushed, not when it is popped, so one reached through two faces
// is counted once. With ndom0 = 1, contact with domain 1 does not set touchesFree, since a piece
// cannot be given to a fixed domain.
std::vector<DomPiece> pieces_of(const SMesh& m, const std::vector<int>& dom, int d, int ndom0 = 0) {
  std::vector<char> seen(std::size_t(m.nelem) + 1, 0);
  std::vector<DomPiece> out;
  std::vector<int> stack;
  for (int s = 1; s <= m.nelem; ++s) {
    if (seen[std::size_t(s)] || dom[std::size_t(s - 1)] != d) continue;
    DomPiece p;
    stack = {s};
    seen[std::size_t(s)] = 1;
    while (!stack.empty()) {
      const int e = stack.back();
      stack.pop_back();
      ++p.size;
      for (int j = 1; j <= m.nnode; ++j) {
        const int f = m.nbrs()(j, e);
        if (f <= 0) continue;
        const int g = dom[std::size_t(f - 1)];
        if (g != d && g > ndom0) p.touchesFree = true;
        if (g == d && !seen[std::size_t(f)]) {
          seen[std::size_t(f)] = 1;
          stack.push_back(f);
        }
      }
    }
    out.push_back(p);
  }
  // Index 0 is the dominant piece after the sort, and the tests compare its size with the total of
  // the domain.
  std::stable_sort(out.begin(), out.end(), [](const DomPiece& a, const DomPiece& b) { return a.size > b.size; });
  return out;
}

void expect_counts_match(const std::vector<int>& dom, const std::vector<double>& work, int ndomn,
                         const std::vector<int>& nedom, const std::vector<double>& wkdom) {
  std::vector<int> n(std::size_t(ndomn), 0);
  std::vector<double> w(std::size_t(ndomn), 0.0);
  for (std::size_t e = 0; e < dom.size(); ++e) {
    // Needs each element in 1 to ndomn, as there is no slot for free elements here.
    ++n[std::size_t(dom[e] - 1)];
    w[std::size_t(dom[e] - 1)] += work[e];
  }
  for (int d = 0; d < ndomn; ++d) {
    EXPECT_EQ(nedom[std::size_t(d)], n[std::size_t(d)]) << "domain " << d + 1;
    // The library may reach its sums by adding and subtracting moved elements, so they can differ
    // from a fresh sum by rounding. The 1 in the tolerance covers a domain with little or no work.
    EXPECT_NEAR(wkdom[std::size_t(d)], w[std::size_t(d)], 1e-9 * (1 + std::fabs(w[std::size_t(d)])))
        << "domain " << d + 1;
  }
}

}  // namespace

// ---- splitter ---------------------------------------------------------------------------------

TEST(AdvancingFront, SplitsIntoTheCountAskedWithWorkInProportionToTheFactors) {
  const SMesh m = tet_cube(4);
  const std::vector<double> unit(std::size_t(m.nelem), 1.0);
  struct Case {
    const char* name;
    std::vector<double> cppdo;
    int heavy;  // domain with twice the factor, 0 for none
  };
  for (const Case& c : {Case{"equal", {1, 1, 1, 1}, 0}, Case{"factor 2", {1, 2, 1, 1}, 2}}) {
    SCOPED_TRACE(c.name);
    std::vector<int> dom(std::size_t(m.nelem), 0);
    const Advfr r = advfr(m, dom, 4, c.cppdo, unit);
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(r.ndomn, 4);
    EXPECT_EQ(r.ndobl, 0);
    for (int d : dom) {
      EXPECT_GE(d, 1);
      EXPECT_LE(d, 4);
    }
    // Every domain starts with the same target per unit of factor.
    const std::vector<double> targets = values_after(r.log, " nedo1,wkdo1=");
    const std::vector<double> w = work_per_domain(dom, unit, 4);
    // The mean work of the three domains other than the heavy one. Factors 1, 2, 1, 1 ideally give
    // fifths of 1, 2, 1 and 1, hence the ratio 2 asked for below.
    double others = 0;
    for (int d = 1; d <= 4; ++d)
      if (d != c.heavy) others += w[std::size_t(d)] / 3.0;
    if (c.heavy == 0) {
      // An advancing front fills a domain element by element and does not hit the target exactly,
      // so each domain may be 15 % off a quarter of the elements.
      for (int d = 1; d <= 4; ++d) EXPECT_NEAR(w[std::size_t(d)], m.nelem / 4.0, 0.15 * m.nelem / 4.0) << d;
    } else {
      EXPECT_NEAR(w[std::size_t(c.heavy)] / others, 2.0, 0.3);
    }
  }
}

TEST(AdvancingFront, StartingPointsFollowTheFifthsOfThePoints) {
  // More domains than elements: no try can succeed, every starting point is tried and the call
  // fails with the domain array as it was.
  const SMesh m = tri_strip(10);
  // 20 triangles cannot fill 25 domains without leaving some empty.
  std::vector<int> dom(std::size_t(m.nelem), 0);
  const Advfr r = advfr(m, dom, 25, std::vector<double>(25, 1.0), std::vector<double>(std::size_t(m.nelem), 1.0));
  const std::vector<double> starts = values_after(r.out, " starting with ipoi0=");
  ASSERT_EQ(starts.size(), 5u) << r.log;
  // With 22 points the integer division gives the starting points 1, 5, 9, 14 and 18.
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(int(starts[i]), int(i) * m.npoin / 5 + 1);
  EXPECT_NE(r.rc, 0);
  EXPECT_TRUE(capture::has(r.log, " error in spl_advfr: could not find a valid split\n ==> stopped"));
  EXPECT_EQ(r.ndomn, 25);
  for (int d : dom) EXPECT_EQ(d, 0);
}

TEST(AdvancingFront, AimsAtTenElementsAtLeast) {
  const SMesh m = tri_strip(10);
  std::vector<int> dom(std::size_t(m.nelem), 0);
  // 20 triangles over 8 domains are 2.5 each, well below the least aim of 10. The return code is
  // left open, because the test looks at the aim and not at the split.
  const Advfr r = advfr(m, dom, 8, std::vector<double>(8, 1.0), std::vector<double>(std::size_t(m.nelem), 1.0));
  // The line break in the key picks the lines that begin with the aim and leaves out " ==>
  // decreased neavd to neavd=", whose values may fall below 10.
  const std::vector<double> neavd = values_after(r.log, "\n neavd=");
  ASSERT_FALSE(neavd.empty());
  for (double v : neavd) EXPECT_GE(v, 10.0);
}

TEST(AdvancingFront, TooFewDomainsLowerTheAimBelowTen) {
  // A strip of 40 triangles with every k-th one heavy: the first tries fill fewer domains than
  // asked, and the aim of 10 elements is lowered below 10 until the split succeeds.
  struct Case {
    int ndomn, every;
    double heavy;
  };
  for (const Case& c : {Case{5, 7, 50.0}, Case{6, 5, 200.0}}) {
    SCOPED_TRACE(testing::Message() << c.ndomn << " domains, every " << c.every << "th triangle " << c.heavy);
    const SMesh m = tri_strip(20);
    std::vector<double> work(std::size_t(m.nelem), 1.0);
    // Six triangles of 50 make a total of 334 for 5 domains, about 67 each; eight of 200 make 1632
    // for 6 domains, 272 each. A few heavy triangles can then meet a target with very few
    // elements.
    for (int e = 0; e < m.nelem; e += c.every) work[std::size_t(e)] = c.heavy;
    std::vector<int> dom(std::size_t(m.nelem), 0);
    const Advfr r = advfr(m, dom, c.ndomn, std::vector<double>(std::size_t(c.ndomn), 1.0), work);
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_TRUE(capture::has(r.log, " to few domains\n")) << r.log;
    const std::vector<double> lowered = values_after(r.log, " ==> decreased neavd to neavd=");
    ASSERT_FALSE(lowered.empty()) << r.log;
    // At least one lowering has to pass below the usual minimum of 10; lowerings that stop at 10
    // or above would not show this path.
    EXPECT_LT(*std::min_element(lowered.begin(), lowered.end()), 10.0);
    EXPECT_EQ(r.ndomn, c.ndomn);
    std::vector<int> size(std::size_t(c.ndomn) + 1, 0);
    for (int d : dom) {
      ASSERT_GE(d, 1);
      ASSERT_LE(d, c.ndomn);
      ++size[std::size_t(d)];
    }
    for (int d = 1; d <= c.ndomn; ++d) EXPECT_GT(size[std::size_t(d)], 0) << d;
  }
}

TEST(AdvancingFront, AllAssignedLogsTheWarningAndChangesNothing) {
  const SMesh m = tri_strip(4);
  std::vector<int> dom(std::size_t(m.nelem), 1);
  // Two domains are in use and three are asked for, so the call would have something to do if any
  // element were free. It still returns success and leaves the count at 3.
  dom[3] = 2;
  const std::vector<int> before = dom;
  const Advfr r = advfr(m, dom, 3, {1, 1, 1}, std::vector<double>(std::size_t(m.nelem), 1.0));
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(capture::has(r.log, " WARNING: in spl_advfr: no free elements left\n"
                                  "          ==> all elements assigned to linelets ?\n          ==> exited\n"));
  EXPECT_EQ(dom, before);
  EXPECT_EQ(r.ndomn, 3);
}

TEST(AdvancingFront, NewDomainsStartAgainstThePreassignedBlockWhichKeepsItsNumbers) {
  const SMesh m = tri_square(6);
  std::vector<int> dom(std::size_t(m.nelem), 0);
  // 6 x 6 cells are 72 triangles, 12 a row. The first 24 are taken, 6 by domain 1 and 18 by domain
  // 2, so the new domains have to be 3 and 4.
  for (int e = 0; e < m.nelem / 3; ++e) dom[std::size_t(e)] = e < 6 ? 1 : 2;  // the bottom rows
  const std::vector<int> before = dom;
  // The seed, by the test's own scan: the first point whose ball mixes free and assigned.
  int seed = 0;
  for (int p = 1; p <= m.npoin && seed == 0; ++p) {
    bool f = false, a = false;
    for (int i = m.esup2[std::size_t(p - 1)] + 1; i <= m.esup2[std::size_t(p)]; ++i)
      (dom[std::size_t(m.esup1[std::size_t(i - 1)] - 1)] == 0 ? f : a) = true;
    if (f && a) seed = p;
  }
  const Advfr r = advfr(m, dom, 4, {1, 1, 1, 1}, std::vector<double>(std::size_t(m.nelem), 1.0));
  ASSERT_EQ(r.rc, 0) << r.log;
  EXPECT_EQ(r.ndobl, 2);
  EXPECT_EQ(r.nelbl, m.nelem / 3);
  const std::vector<double> starts = values_after(r.log, " starting with ipoi0=");
  ASSERT_FALSE(starts.empty());
  // Only the first start is fixed by the scan; later tries may begin elsewhere.
  EXPECT_EQ(int(starts[0]), seed);
  for (int e = 0; e < m.nelem; ++e) {
    if (before[std::size_t(e)] != 0) EXPECT_EQ(dom[std::size_t(e)], before[std::size_t(e)]);
    else EXPECT_TRUE(dom[std::size_t(e)] == 3 || dom[std::size_t(e)] == 4) << e + 1;
  }
}

TEST(AdvancingFront, ALastDomainWhoseTargetIsAlreadyMetEndsTheTry) {
  // Zero work everywhere: every target is met before a domain begins. The domains are closed at
  // once (before, the same round repeated for ever) and the corrections lead to a split.
  const SMesh m = tri_strip(6);
  std::vector<int> dom(std::size_t(m.nelem), 0);
  const Advfr r = advfr(m, dom, 3, {1, 1, 1}, std::vector<double>(std::size_t(m.nelem), 0.0));
  EXPECT_TRUE(capture::has(r.log, " run out of domains")) << r.log;
  // Both outcomes are accepted, but a success has to have put each element in a domain from 1 to
  // 3.
  if (r.rc == 0) {
    for (int d : dom) EXPECT_TRUE(d >= 1 && d <= 3);
  }
}

// ---- bad input --------------------------------------------------------------------------------

TEST(SplitToolkit, BadInputReturnsAnErrorAndLeavesTheDomainsAsTheyWere) {
  const SMesh m = tri_square(4);
  const std::vector<double> unit(std::size_t(m.nelem), 1.0);
  // Work arrays shared by the cases; their contents carry no meaning from one case to the next.
  std::vector<int> nedom(8), nbfac(8), flag(8), mark(std::size_t(m.nelem)), grup(std::size_t(m.nelem)), gptr(9),
      visit(std::size_t(m.nelem)), f1(64), f2(64), pm(std::size_t(m.npoin)), key(std::size_t(m.nelem)),
      cent(std::size_t(m.nelem)), order(std::size_t(m.nelem)), list(std::size_t(m.nelem));
  std::vector<double> wkdom(8), spare(8), cppdo(8, 1.0);
  struct Case {
    const char* name;
    std::vector<int> dom;
    std::string line;
    std::function<int(std::vector<int>&)> run;
  };
  std::vector<int> twoFixed(std::size_t(m.nelem), 1);
  // Of the 32 triangles the first 16 are in domain 2 and the rest in domain 1. freeHalf frees the
  // first 16, which leaves domain 1 as the one assigned beforehand.
  for (int e = 0; e < m.nelem / 2; ++e) twoFixed[std::size_t(e)] = 2;
  std::vector<int> freeHalf = twoFixed;
  for (int e = 0; e < m.nelem / 2; ++e) freeHalf[std::size_t(e)] = 0;
  const std::vector<Case> cases = {
      {"count not above the pre-assigned domains", freeHalf, " ndomn,ndobl=",
       [&](std::vector<int>& dom) {
         Log log(11);
         std::vector<int> marks(std::size_t(m.npoin)), front(2 * std::size_t(m.npoin) + 1);
         // One domain is asked for and domain 1 is already taken, so the free half has nowhere to
         // go. The count must come back as it was.
         int ndomn = 1, ndobl = 0, nelbl = 0;
         const int rc = spl_advfr_(11, 2, 3, m.nelem, m.npoin, m.nelem, m.npoin, int(front.size()), m.npoin + 1,
                                   m.elems(), Vec1<const int>(m.esup1.data()), Vec1<const int>(m.esup2.data()),
                                   Vec1<int>(dom.data()), Vec1<int>(marks.data()), Vec1<int>(front.data()), 0, ndomn,
                                   ndobl, nelbl, Vec1<const double>(cppdo.data()), Cols<const double>(),
                                   Vec1<const double>(unit.data()), 0.0);
         EXPECT_EQ(ndomn, 1);
         EXPECT_TRUE(capture::has(log.text(), " ==> stopped"));
         return rc;
       }},
      {"front list too small", std::vector<int>(std::size_t(m.nelem), 0), " error in spl_advfr: front list too small",
       [&](std::vector<int>& dom) {
         Log log(14);
         std::vector<int> marks(std::size_t(m.npoin)), front(3);
         int ndomn = 2, ndobl = 0, nelbl = 0;
         const int rc = spl_advfr_(14, 2, 3, m.nelem, m.npoin, m.nelem, m.npoin, int(front.size()), m.npoin + 1,
                                   m.elems(), Vec1<const int>(m.esup1.data()), Vec1<const int>(m.esup2.data()),
                                   Vec1<int>(dom.data()), Vec1<int>(marks.data()), Vec1<int>(front.data()), 0, ndomn,
                                   ndobl, nelbl, Vec1<const double>(cppdo.data()), Cols<const double>(),
                                   Vec1<const double>(unit.data()), 0.0);
         EXPECT_EQ(ndomn, 2);
         return rc;
       }},
      {"check without a free domain", twoFixed, " ndomn,ndom0=",
       [&](std::vector<int>& dom) {
         return spl_chksvrdo_(3, 0, m.nelem, 2, m.nbrs(), Vec1<int>(dom.data()), Vec1<int>(nedom.data()),
                              Vec1<int>(nbfac.data()), Vec1<int>(flag.data()), 2);
       }},
      {"repair without a free domain", twoFixed, " ndomn,ndom0=",
       [&](std::vector<int>& dom) {
         // Starts at a value other than 0 to show that the call clears it on error too; a caller
         // that repeats until irepar is 0 would otherwise go on.
         int irepar = 5;
         const int rc = spl_avspltsd_(3, 2, 0, 0, m.nelem, 2, 3, m.nbrs(), Vec1<int>(dom.data()),
                                      Vec1<int>(nedom.data()), Vec1<int>(nbfac.data()), Vec1<int>(flag.data()),
                                      Vec1<int>(mark.data()), Vec1<int>(grup.data()), Vec1<int>(gptr.data()),
                                      Vec1<int>(visit.data()), 64, Vec1<int>(f1.data()), Vec1<int>(f2.data()), irepar);
         EXPECT_EQ(irepar, 0);
         return rc;
       }},
      {"balancing without a free domain", twoFixed, " ==> stopped",
       [&](std::vector<int>& dom) {
         Log log(12);
         int iconv = 0, niter = 0;
         return optisubd_(12, 3, 0, m.nelem, 0, m.npoin, 0, 2, Vec1<const int>(m.esup1.data()),
                          Vec1<const int>(m.esup2.data()), m.elems(), m.nbrs(), Vec1<const double>(unit.data()),
                          Vec1<int>(dom.data()), Vec1<int>(nedom.data()), 2, 0, iconv, niter, Vec1<int>(pm.data()),
                          Vec1<int>(key.data()), Vec1<int>(cent.data()), Vec1<int>(order.data()),
                          Vec1<int>(list.data()), 0, Vec1<double>(wkdom.data()), Vec1<const double>(cppdo.data()),
                          Vec1<double>(spare.data()));
       }},
      {"domain outside the count", [&] {
         std::vector<int> d = twoFixed;
         d[5] = 9;
         return d;
       }(), " element 6 has domain 9",
       [&](std::vector<int>& dom) {
         return spl_chksvrdo_(3, 0, m.nelem, 2, m.nbrs(), Vec1<int>(dom.data()), Vec1<int>(nedom.data()),
                              Vec1<int>(nbfac.data()), Vec1<int>(flag.data()), 0);
       }},
      {"neighbour above the element count", twoFixed, " neighbour 2 of element 3 is 999",
       [&](std::vector<int>& dom) {
         std::vector<int> bad = m.neigh;
         // Entry 3 * 2 + 1 counted from 0 is neighbour 2 of element 3, as the message says; 999 is
         // far above the 32 elements.
         bad[3 * 2 + 1] = 999;
         return spl_chksvrdo_(3, 0, m.nelem, 2, Cols<const int>(bad.data(), 3), Vec1<int>(dom.data()),
                              Vec1<int>(nedom.data()), Vec1<int>(nbfac.data()), Vec1<int>(flag.data()), 0);
       }},
      {"log unit not open", freeHalf, " log unit 99 is not open",
       [&](std::vector<int>& dom) {
         std::vector<int> marks(std::size_t(m.npoin)), front(2 * std::size_t(m.npoin) + 1);
         int ndomn = 4, ndobl = 0, nelbl = 0;
         return spl_advfr_(99, 2, 3, m.nelem, m.npoin, m.nelem, m.npoin, int(front.size()), m.npoin + 1, m.elems(),
                           Vec1<const int>(m.esup1.data()), Vec1<const int>(m.esup2.data()), Vec1<int>(dom.data()),
                           Vec1<int>(marks.data()), Vec1<int>(front.data()), 0, ndomn, ndobl, nelbl,
                           Vec1<const double>(cppdo.data()), Cols<const double>(), Vec1<const double>(unit.data()),
                           0.0);
       }},
      {"log file that cannot be opened", freeHalf, " could not open file",
       [&](std::vector<int>&) {
         const int rec[2] = {13, 0};
         return opensubdio_(rec, (testing::TempDir() + "no/such/dir/subdom.log").c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case works on a copy, so that the original can be compared with it after the call.
    std::vector<int> dom = c.dom;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = c.run(dom);
    // Some messages go to the log and the standard output and others to the error stream, so the
    // two captured streams are searched as one text.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(rc, 0);
    EXPECT_EQ(dom, c.dom);
    EXPECT_TRUE(capture::has(out, c.line)) << out;
    EXPECT_TRUE(capture::has(out, " ==> stopped")) << out;
  }
}

// ---- shape check and repair --------------------------------------------------------------------

TEST(ShapeCheck, FillsEmptyDomainsInASecondPassAndFlagsWithSinglePrecisionLimits) {
  // A hand-made table of 20 elements in two domains of 10: domain 1 has 13 faces on the boundary
  // (r = 1300), domain 2 has 7 (r = 700). The average is 1000 and the limit 1000 x 1.3f = 1299.
  SMesh t;
  t.nnode = 3;
  t.nelem = 20;
  t.neigh.assign(60, 0);
  std::vector<int> dom(20);
  for (int e = 1; e <= 20; ++e) {
    dom[std::size_t(e - 1)] = e <= 10 ? 1 : 2;
    const int base = e <= 10 ? 1 : 11, open = e <= 10 ? 13 : 7;
    for (int j = 1; j <= 3; ++j) {
      const int slot = 3 * (e - base) + j;  // 1 .. 30 within the domain
      // The first `open` sides of the domain stay 0. In domain 1 these are the sides of elements 1
      // to 4 and side 1 of element 5; the other sides point to the next element in a ring of ten,
      // so no side leaves its domain.
      if (slot > open) t.neigh[std::size_t(3 * (e - 1) + j - 1)] = base + (e - base + 1) % 10;
    }
  }
  std::vector<int> nedom(3), nbfac(3), flag(3);
  int npass = 0;
  testing::internal::CaptureStderr();
  int rc = spl_chksvrdo_(3, 0, 20, 2, t.nbrs(), Vec1<int>(dom.data()), Vec1<int>(nedom.data()),
                         Vec1<int>(nbfac.data()), Vec1<int>(flag.data()), 0, &npass);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0) << err;
  EXPECT_EQ(npass, 1);
  EXPECT_EQ(nbfac[0], 13);
  EXPECT_EQ(nbfac[1], 7);
  // The ratio is 1000 times the faces over the elements: 13 faces on 10 elements give 1300.
  EXPECT_TRUE(capture::has(err, " max/average face/element ratio=      1300      1000")) << err;
  // 1.3f lies just below 1.3, so 1000 times it ends at 1299 once cut to an integer. Domain 1
  // therefore stands exactly one above the limit, and a change of precision turns the flag off.
  EXPECT_EQ(flag[0], 1);  // 1300 > 1299 (the double 1.3 would give 1300 and no flag)
  EXPECT_EQ(flag[1], 0);

  // With a third, empty domain: it receives the first element of a domain of more than one.
  testing::internal::CaptureStderr();
  std::vector<int> n3(4), b3(4), f3(4);
  rc = spl_chksvrdo_(3, 0, 20, 3, t.nbrs(), Vec1<int>(dom.data()), Vec1<int>(n3.data()), Vec1<int>(b3.data()),
                     Vec1<int>(f3.data()), 0, &npass);
  err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0) << err;
  // Handing element 1 to the empty domain changes the counts, so a second pass counts again. The
  // sizes 9, 10 and 1 below are those after the move.
  EXPECT_EQ(npass, 2);
  EXPECT_EQ(dom[0], 3);
  EXPECT_EQ(n3[0], 9);
  EXPECT_EQ(n3[1], 10);
  EXPECT_EQ(n3[2], 1);
}

namespace {

struct Repair {
  // A reference, so the mesh has to outlive the Repair; a temporary mesh passed to the constructor
  // would leave it dangling.
  const SMesh& m;
  // The work arrays are kept between calls, and a test can read nedom and flag of the last call.
  // gptr has one entry more than the domains.
  std::vector<int> nedom, nbfac, flag, mark, grup, gptr, visit, f1, f2;
  int ndomn;
  Repair(const SMesh& mesh, int nd)
      : m(mesh), nedom(std::size_t(nd)), nbfac(std::size_t(nd)), flag(std::size_t(nd)), mark(std::size_t(mesh.nelem)),
        grup(std::size_t(mesh.nelem)), gptr(std::size_t(nd) + 1), visit(std::size_t(mesh.nelem)),
        f1(std::size_t(mesh.nelem) + 16), f2(std::size_t(mesh.nelem) + 16), ndomn(nd) {}
  // irepar is set by the call: 1 if it gave elements away, 0 if there was nothing to change. err
  // holds the messages of this call alone.
  int once(std::vector<int>& dom, int ndom0, int& irepar, std::string& err) {
    testing::internal::CaptureStderr();
    const int rc = spl_avspltsd_(m.nnode, ndom0, 0, 0, m.nelem, ndomn, ndomn + 1, m.nbrs(), Vec1<int>(dom.data()),
                                 Vec1<int>(nedom.data()), Vec1<int>(nbfac.data()), Vec1<int>(flag.data()),
                                 Vec1<int>(mark.data()), Vec1<int>(grup.data()), Vec1<int>(gptr.data()),
                                 Vec1<int>(visit.data()), int(f1.size()), Vec1<int>(f1.data()), Vec1<int>(f2.data()),
                                 irepar);
    err = testing::internal::GetCapturedStderr();
    return rc;
  }
  // Calls until irepar is 0 (at most `calls` times); returns the number of calls.
  int until_done(std::vector<int>& dom, int ndom0, std::string& err, int calls = 50) {
    for (int c = 1; c <= calls; ++c) {
      int irepar = 0;
      // -1 stands for an error and calls + 1 for a repair that did not come to rest, so a caller
      // has to check both ends of the range. err keeps the text of the last call.
      if (once(dom, ndom0, irepar, err) != 0) return -1;
      if (irepar == 0) return c;
    }
    return calls + 1;
  }
};

// The triangles U_i, L_i, U_{i+1}, ... of row j of tri_square(n): a run of k face-connected triangles.
std::vector<int> run_in_row(int n, int i, int j, int k) {
  std::vector<int> r;
  for (int c = 0; c < k; ++c) {
    // Cells are numbered from 0 by rows, with triangles 2 * cell + 1 and 2 * cell + 2. For n = 10,
    // i = 1, j = 4, k = 5 the cells are 41, 41, 42, 42, 43 and the run is 84, 83, 86, 85, 88.
    const int cell = j * n + i + c / 2;
    r.push_back(2 * cell + (c % 2 == 0 ? 2 : 1));
  }
  return r;
}

}  // namespace

TEST(ContiguityRepair, ASmallSecondPieceIsGivenAwayOnlyAtNinetyFivePercentOrLess) {
  const int n = 10;
  const SMesh m = tri_square(n);
  struct Case {
    int island;
    bool repaired;
  };
  // The right half has 100 triangles. With 5 more its share is 100 / 105 = 95.2 %, which passes as
  // contiguous; with 6 more it is 100 / 106 = 94.3 % and the run is given away.
  for (const Case c : {Case{5, false}, Case{6, true}}) {
    SCOPED_TRACE(c.island);
    // Domain 1 the left half, domain 2 the right half and a run of triangles inside the left half.
    std::vector<int> dom(std::size_t(m.nelem));
    for (int e = 1; e <= m.nelem; ++e) dom[std::size_t(e - 1)] = ((e - 1) / 2) % n < n / 2 ? 1 : 2;
    const std::vector<int> run = run_in_row(n, 1, 4, c.island);
    for (int e : run) dom[std::size_t(e - 1)] = 2;
    // Makes sure that the run is cut off from the right half; if the two touched, the test would
    // show nothing.
    ASSERT_EQ(pieces_of(m, dom, 2).size(), 2u);
    Repair rep(m, 2);
    int irepar = 0;
    std::string err;
    ASSERT_EQ(rep.once(dom, 0, irepar, err), 0) << err;
    EXPECT_TRUE(capture::has(err, " domain nr.         2 is contiguous")) << err;
    EXPECT_EQ(irepar, c.repaired ? 1 : 0);
    EXPECT_EQ(capture::has(err, " repartitioned non-contiguous domain nr.         2"), c.repaired);
    // The run lies wholly inside domain 1, so that is the one domain it can be given to.
    for (int e : run) EXPECT_EQ(dom[std::size_t(e - 1)], c.repaired ? 1 : 2);
    EXPECT_EQ(rep.until_done(dom, 0, err), 1) << err;
    EXPECT_TRUE(capture::has(err, " all subdomains are contiguous"));
  }
}

TEST(ContiguityRepair, AFlaggedDomainIsCutPastHalfItsSize) {
  // A hand-made table: domain 1 a chain of 20 elements whose third faces lie against domain 2
  // (r = 1100), domain 2 twenty elements linked among themselves only (r = 0). Domain 1 is
  // flagged; its walk from element 1 is cut once it passes 11 elements and the second piece (8
  // elements, 40 %) goes to domain 2.
  SMesh t;
  t.nnode = 3;
  t.nelem = 40;
  t.neigh.assign(120, 0);
  // Returns a reference to side j of element e, both counted from 1, so that the table can be
  // filled by assignment.
  auto nb = [&](int e, int j) -> int& { return t.neigh[std::size_t(3 * (e - 1) + j - 1)]; };
  std::vector<int> dom(40);
  for (int e = 1; e <= 20; ++e) {
    dom[std::size_t(e - 1)] = 1;
    // The two ends of the chain have a boundary face. With the 20 faces against domain 2 that
    // makes 22 faces on 20 elements, the ratio 1100.
    nb(e, 1) = e > 1 ? e - 1 : 0;
    nb(e, 2) = e < 20 ? e + 1 : 0;
    nb(e, 3) = 20 + e;
    const int f = 20 + e;
    dom[std::size_t(f - 1)] = 2;
    // Next, previous and opposite element in a ring of twenty: element 21 gets 22, 40 and 31. No
    // side names domain 1, so the table is one-sided on purpose and the ratio of domain 2 is 0.
    nb(f, 1) = 21 + e % 20;
    nb(f, 2) = 21 + (e + 18) % 20;
    nb(f, 3) = 21 + (e + 9) % 20;
  }
  Repair rep(t, 2);
  int irepar = 0;
  std::string err;
  ASSERT_EQ(rep.once(dom, 0, irepar, err), 0) << err;
  // The average ratio is 550 and 1.3 times it about 715, so 1100 is flagged and 0 is not.
  EXPECT_EQ(rep.flag[0], 1);
  EXPECT_EQ(rep.flag[1], 0);
  EXPECT_TRUE(capture::has(err, " artificially split domain nr.         1")) << err;
  EXPECT_TRUE(capture::has(err, " repartitioned non-contiguous domain nr.         1")) << err;
  EXPECT_EQ(irepar, 1);
  for (int e = 1; e <= 20; ++e) EXPECT_EQ(dom[std::size_t(e - 1)], e <= 12 ? 1 : 2) << e;
  EXPECT_EQ(rep.nedom[0], 12);
  EXPECT_EQ(rep.nedom[1], 28);
}

TEST(ContiguityRepair, RepeatedCallsLeaveEveryFreeDomainInOneDominantPiece) {
  const SMesh m = tet_cube(6);
  std::vector<int> dom(std::size_t(m.nelem));
  // A fixed seed makes the scattered elements the same in each run; the sequence of mt19937 is set
  // by the C++ standard.
  std::mt19937 rng(7);
  // Slabs by element order, then scattered elements thrown into other domains.
  const int nd = 6;
  // Integer division spreads the elements over 1 to 6 in slabs of nearly equal size.
  for (int e = 0; e < m.nelem; ++e) dom[std::size_t(e)] = 1 + e * nd / m.nelem;
  for (int k = 0; k < 60; ++k) dom[rng() % std::size_t(m.nelem)] = 1 + int(rng() % nd);
  Repair rep(m, nd);
  std::string err;
  // Domain 1 is fixed here, so pieces of the others that touch nothing but domain 1 cannot be
  // given away. The checks below therefore begin at domain 2.
  const int calls = rep.until_done(dom, 1, err, 200);
  ASSERT_GT(calls, 0) << err;
  ASSERT_LE(calls, 200);
  EXPECT_TRUE(capture::has(err, " all subdomains are contiguous"));
  for (int d = 2; d <= nd; ++d) {
    const std::vector<DomPiece> p = pieces_of(m, dom, d, 1);
    ASSERT_FALSE(p.empty()) << d;
    int total = 0;
    bool stuckOnly = true;  // every minor piece touches only fixed domains and the boundary
    for (std::size_t i = 0; i < p.size(); ++i) {
      total += p[i].size;
      if (i > 0 && p[i].touchesFree) stuckOnly = false;
    }
    // A domain passes if its largest piece holds more than 95 % of it, or if none of the smaller
    // pieces has a free domain next to it.
    EXPECT_TRUE(double(p[0].size) / total > 0.95 || stuckOnly)
        << "domain " << d << ": largest piece " << p[0].size << " of " << total;
  }
}

TEST(ContiguityRepair, APieceInsideAFixedDomainKeepsItsDomainAndTheCallsEnd) {
  const int n = 10;
  const SMesh m = tri_square(n);
  // Domain 1 (fixed): the left half; 2 and 3 the bottom and top of the right half; a run of 3
  // triangles of domain 3 inside domain 1 (50 + 3: below 95 %).
  std::vector<int> dom(std::size_t(m.nelem));
  for (int e = 1; e <= m.nelem; ++e) {
    const int cell = (e - 1) / 2, i = cell % n, j = cell / n;
    dom[std::size_t(e - 1)] = i < n / 2 ? 1 : (j < n / 2 ? 2 : 3);
  }
  const std::vector<int> run = run_in_row(n, 1, 4, 3);
  for (int e : run) dom[std::size_t(e - 1)] = 3;
  const std::vector<int> before = dom;
  Repair rep(m, 3);
  std::string err;
  const int calls = rep.until_done(dom, 1, err);
  ASSERT_GT(calls, 0) << err;
  // The repair is tried and logged, but the run borders on the fixed domain alone and no element
  // moves. The call has to report irepar = 0 for this; otherwise the loop would repeat the same
  // attempt up to its limit.
  EXPECT_EQ(calls, 1) << err;
  EXPECT_TRUE(capture::has(err, " repartitioned non-contiguous domain nr.         3"));
  EXPECT_TRUE(capture::has(err, " all subdomains are contiguous"));
  EXPECT_EQ(dom, before);
}

// ---- clean-up ----------------------------------------------------------------------------------

TEST(CleanUp, MovesElementsThatStickOutAndKeepsTheCounts) {
  // Element 1 is the one looked at; elements 2 .. 5 its neighbours; every domain is padded with
  // isolated elements so that none is too small to give.
  struct Case {
    const char* name;
    int nfael;
    // The list has nfael + 1 entries, and entry j is the domain behind face j.
    std::vector<int> own;     // domain of element 1, then of its neighbours (0: boundary face)
    int ndom0;
    int expected;             // domain of element 1 afterwards
  };
  // The element leaves when the change does not add faces between domains, as with two of three
  // faces towards domain 3. With one face each towards four other domains it goes to the last of
  // them, 6, but with three such faces and a boundary face it stays.
  const std::vector<Case> cases = {
      {"triangle, two boundary edges, one foreign neighbour", 3, {2, 0, 3, 0}, 0, 3},
      {"triangle, two foreign neighbours of one domain", 3, {2, 3, 3, 2}, 0, 3},
      {"tetrahedron, four neighbours in four domains", 4, {2, 3, 4, 5, 6}, 0, 6},
      {"tetrahedron, three neighbours in three domains", 4, {2, 3, 4, 5, 0}, 0, 2},
      {"tetrahedron, one foreign neighbour, three boundary faces", 4, {2, 0, 3, 0, 0}, 0, 3},
      {"fixed domain gives nothing", 4, {2, 3, 3, 3, 3}, 2, 2},
      {"fixed domain receives nothing", 4, {3, 2, 2, 2, 2}, 2, 3},
      {"touching a fixed domain", 4, {3, 1, 4, 4, 4}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nd = 6, pad = 6;
    std::vector<int> dom = {c.own[0]};
    std::vector<int> neigh(std::size_t(c.nfael), 0);
    for (int j = 1; j <= c.nfael; ++j) {
      // A boundary face adds no element and keeps neighbour 0. For {2, 0, 3, 0} the row of element
      // 1 is 0, 2, 0, and element 2 is in domain 3.
      if (c.own[std::size_t(j)] == 0) continue;
      dom.push_back(c.own[std::size_t(j)]);
      neigh[std::size_t(j - 1)] = int(dom.size());
    }
    // Six elements for each of the six domains, 36 in all, whatever the case uses.
    for (int d = 1; d <= nd; ++d)
      for (int k = 0; k < pad; ++k) dom.push_back(d);
    const int nelem = int(dom.size());
    // The new entries are 0, so the neighbours do not point back and the padding touches nothing.
    // Element 1 is then the one element that can have a reason to move.
    neigh.resize(std::size_t(c.nfael) * std::size_t(nelem), 0);
    std::vector<double> work(dom.size());
    // No two elements have the same work, so moving the wrong amount from one domain to another
    // shows in the sums.
    for (int e = 0; e < nelem; ++e) work[std::size_t(e)] = 1.0 + 0.25 * e;
    std::vector<int> nedom(std::size_t(nd), 0);
    std::vector<double> wkdom(std::size_t(nd), 0.0);
    for (int e = 0; e < nelem; ++e) {
      ++nedom[std::size_t(dom[std::size_t(e)] - 1)];
      wkdom[std::size_t(dom[std::size_t(e)] - 1)] += work[std::size_t(e)];
    }
    int moved = -1;
    spl_cleansbd_(c.nfael, 0, nelem, 0, c.ndom0, Cols<const int>(neigh.data(), c.nfael), Vec1<int>(dom.data()),
                  Vec1<const double>(work.data()), Vec1<int>(nedom.data()), Vec1<double>(wkdom.data()), moved);
    EXPECT_EQ(dom[0], c.expected);
    EXPECT_EQ(moved, 0);  // the second sweep finds nothing more
    expect_counts_match(dom, work, nd, nedom, wkdom);
  }
}

// ---- balancing ---------------------------------------------------------------------------------

namespace {

struct Balance {
  int rc = 0, iconv = 0, niter = 0;
  std::vector<int> nedom;
  std::vector<double> wkdom;
  std::string log;
};

Balance run_balance(const SMesh& m, std::vector<int>& dom, const std::vector<double>& work, int ndomn, int ndom0,
                int iswitch, std::vector<double> cppdo = {}) {
  if (cppdo.empty()) cppdo.assign(std::size_t(ndomn), 1.0);
  Log log(21);
  Balance b;
  b.nedom.assign(std::size_t(ndomn), 0);
  b.wkdom.assign(std::size_t(ndomn), 0.0);
  std::vector<int> pm(std::size_t(m.npoin)), key(std::size_t(m.nelem)), cent(std::size_t(m.nelem)),
      order(std::size_t(m.nelem)), list(std::size_t(m.nelem));
  // Filled with 5 so that the zeros expected afterwards can only come from the call.
  std::vector<double> spare(std::size_t(ndomn), 5.0);
  b.rc = optisubd_(21, m.nnode, 0, m.nelem, 0, m.npoin, 0, ndomn, Vec1<const int>(m.esup1.data()),
                   Vec1<const int>(m.esup2.data()), m.elems(), m.nbrs(), Vec1<const double>(work.data()),
                   Vec1<int>(dom.data()), Vec1<int>(b.nedom.data()), ndom0, 0, b.iconv, b.niter, Vec1<int>(pm.data()),
                   Vec1<int>(key.data()), Vec1<int>(cent.data()), Vec1<int>(order.data()), Vec1<int>(list.data()),
                   iswitch, Vec1<double>(b.wkdom.data()), Vec1<const double>(cppdo.data()),
                   Vec1<double>(spare.data()));
  for (double s : spare) EXPECT_EQ(s, 0.0);
  b.log = log.text();
  return b;
}

double largest_deviation(const std::vector<int>& dom, const std::vector<double>& work, int ndomn) {
  const std::vector<double> w = work_per_domain(dom, work, ndomn);
  // Slot 0 holds free elements and is left out of the sum. The average treats the domains as
  // equal, so it fits runs in which the factors are all 1.
  const double avg = std::accumulate(w.begin() + 1, w.end(), 0.0) / ndomn;
  double dev = 0;
  for (int d = 1; d <= ndomn; ++d) dev = std::max(dev, std::fabs(w[std::size_t(d)] - avg));
  return dev;
}

}  // namespace

TEST(WorkBalancing, KeepsTheWorkAndCountsAndConvergesFromTheThirdPass) {
  const SMesh m = tet_cube(5);
  std::vector<double> work(std::size_t(m.nelem));
  // The works run from 1 to 7, so 7 is also the most that one element can move.
  for (int e = 0; e < m.nelem; ++e) work[std::size_t(e)] = 1.0 + (e % 7);
  struct Case {
    const char* name;
    int nd;
    double share;  // fraction of the elements in domain 1, the rest by element order
  };
  int converged = 0;
  for (const Case& c : {Case{"balanced", 2, 0.5}, Case{"uneven", 3, 0.6}, Case{"very uneven", 4, 0.8}}) {
    SCOPED_TRACE(c.name);
    std::vector<int> dom(std::size_t(m.nelem));
    const int first = int(c.share * m.nelem);
    // Domain 1 takes the first share and the others split the rest evenly: with 3 domains and 0.6
    // the parts are 60, 20 and 20 %.
    for (int e = 0; e < m.nelem; ++e)
      dom[std::size_t(e)] = e < first ? 1 : 2 + (e - first) * (c.nd - 1) / (m.nelem - first);
    const Balance b = run_balance(m, dom, work, c.nd, 0, 0);
    ASSERT_EQ(b.rc, 0) << b.log;
    expect_counts_match(dom, work, c.nd, b.nedom, b.wkdom);
    const double total = std::accumulate(work.begin(), work.end(), 0.0);
    EXPECT_NEAR(std::accumulate(b.wkdom.begin(), b.wkdom.end(), 0.0), total, 1e-9 * total);
    // Each pass writes one block of statistics, so counting the headings gives the number of
    // passes. The bounds below ask for at least 3 on convergence and at most 6 in any case.
    const int blocks = capture::count_of(b.log, " subdivision statistics:");
    if (b.iconv == 1) {
      ++converged;
      EXPECT_GE(blocks, 3) << b.log;
      EXPECT_TRUE(capture::has(b.log, " ==> exited"));
      // The last block meets the tolerance.
      const double wkavd = values_after(b.log, " desired work                     wkavd=").back();
      const double lo = values_after(b.log, " minimum work               wkmin-wkavd=").back();
      const double hi = values_after(b.log, " maximum work               wkmax-wkavd=").back();
      const double extreme = std::max(std::fabs(lo), std::fabs(hi));
      const double avg = values_after(b.log, "                    average discrepancy=").back();
      // Any one of three conditions is enough: no domain is further from the target than 7, the
      // heaviest element; the extreme is within about 2 %; or the average and the largest excess
      // both are.
      EXPECT_TRUE(extreme <= 7.0 || extreme / wkavd < 0.0201 || std::max(avg, std::fabs(hi)) / wkavd < 0.0201)
          << b.log;
    }
    EXPECT_LE(blocks, 6);
    EXPECT_GE(b.niter, 1);
  }
  // Not each case has to converge, but without a single one the checks inside the branch would
  // never have run.
  EXPECT_GT(converged, 0);
}

TEST(WorkBalancing, KeysFarApartAreClippedIntoTheRangeOfTheSort) {
  // 32 triangles (an even count) in two domains whose works differ by far more than 32: the keys
  // are clipped so that the sort holds them (before, the clip could not pass and the run stopped).
  const SMesh m = tri_square(4);
  std::vector<int> dom(std::size_t(m.nelem));
  std::vector<double> work(std::size_t(m.nelem));
  for (int e = 0; e < m.nelem; ++e) {
    dom[std::size_t(e)] = e < m.nelem / 2 ? 1 : 2;
    // 16 triangles of 200 against 16 of 1 are 3200 and 16. The average is 1608, so each domain is
    // 1592 off it, about fifty times the 32 elements.
    work[std::size_t(e)] = e < m.nelem / 2 ? 200.0 : 1.0;
  }
  const Balance b = run_balance(m, dom, work, 2, 0, 0);
  ASSERT_EQ(b.rc, 0) << b.log;
  const std::vector<double> first = values_after(b.log, " nfmin,nfmax (1)=");
  ASSERT_FALSE(first.empty());
  EXPECT_LT(first[0], -double(m.nelem));
  const std::size_t at = b.log.find(" nfmin,nfmax (2)=");
  ASSERT_NE(at, std::string::npos) << b.log;
  // 17 is the length of the key, so the stream begins right at the two numbers; a change of the
  // key has to change it too.
  std::istringstream clipped(b.log.substr(at + 17));
  int lo = 0, hi = 0;
  clipped >> lo >> hi;
  // The sort needs the number of different keys, with one to spare, to stay below the number of
  // elements.
  EXPECT_LT(hi - lo + 2, m.nelem);
  expect_counts_match(dom, work, 2, b.nedom, b.wkdom);
}

TEST(WorkBalancing, InterfaceFacesChargeTheLowerNumberedDomain) {
  for (const bool tets : {false, true}) {
    SCOPED_TRACE(tets ? "tetrahedra" : "triangles");
    const SMesh m = tets ? tet_cube(3) : tri_square(6);
    std::vector<int> dom(std::size_t(m.nelem));
    for (int e = 0; e < m.nelem; ++e) dom[std::size_t(e)] = 1 + e * 3 / m.nelem;
    const std::vector<double> work(std::size_t(m.nelem), 1.0);
    // The charge by the test's own count of the faces of each domain towards a higher one.
    std::vector<double> expected(3, 0.0);
    for (int e = 1; e <= m.nelem; ++e) {
      const int d = dom[std::size_t(e - 1)];
      expected[std::size_t(d - 1)] += 1.0;
      for (int j = 1; j <= m.nnode; ++j) {
        const int f = m.nbrs()(j, e);
        // An interface face is seen from both sides but charged on the lower side alone. A
        // triangle with one such face costs 1 + 2 = 3, a tetrahedron 1 + 4 = 5, and the highest
        // domain pays nothing extra.
        if (f > 0 && dom[std::size_t(f - 1)] > d) expected[std::size_t(d - 1)] += tets ? 4.0 : 2.0;
      }
    }
    const Balance b = run_balance(m, dom, work, 3, 0, 1);
    ASSERT_EQ(b.rc, 0) << b.log;
    const std::size_t at = b.log.find(" wdomn= ");
    ASSERT_NE(at, std::string::npos);
    // Takes the rest of the first such line, after the 8 characters of the key. It has to be the
    // first, since later passes may have moved elements and the charge was counted on the split as
    // given.
    std::istringstream line(b.log.substr(at + 8, b.log.find('\n', at) - at - 8));
    for (int d = 0; d < 3; ++d) {
      double v = 0;
      line >> v;
      // The log prints a limited number of digits, hence the loose relative tolerance.
      EXPECT_NEAR(v, expected[std::size_t(d)], 1e-3 * expected[std::size_t(d)]) << d + 1;
    }
    // Guards against a split without interface faces, for which the comparison above would pass
    // with no charge at all.
    EXPECT_GT(expected[0], std::count(dom.begin(), dom.end(), 1));
  }
}

TEST(WorkBalancing, ShrinksTheLargestDeviationOfAnAdvancingFrontSplit) {
  const SMesh m = tet_cube(6);
  struct Case {
    const char* name;
    int nd;
    double (*work)(int e, int nelem);
  };
  const Case cases[] = {
      {"work growing a thousand times along the elements", 4,
       [](int e, int n) { return std::exp(7.0 * e / n); }},
      {"one element in 37 four hundred times heavier", 8, [](int e, int) { return e % 37 == 0 ? 400.0 : 1.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> work(std::size_t(m.nelem));
    for (int e = 0; e < m.nelem; ++e) work[std::size_t(e)] = c.work(e, m.nelem);
    std::vector<int> dom(std::size_t(m.nelem), 0);
    const Advfr r = advfr(m, dom, c.nd, std::vector<double>(std::size_t(c.nd), 1.0), work);
    ASSERT_EQ(r.rc, 0) << r.log;
    // Measured on the split that the front delivers, since the balancing changes dom in place.
    const double before = largest_deviation(dom, work, c.nd);
    const Balance b = run_balance(m, dom, work, c.nd, 0, 0);
    ASSERT_EQ(b.rc, 0) << b.log;
    const double after = largest_deviation(dom, work, c.nd);
    std::printf("  %s: largest work deviation before %g after %g\n", c.name, before, after);
    EXPECT_TRUE(capture::has(b.log, " ivari=            1"));
    // Compares the deviation with that of the front's own split and not with a fixed tolerance:
    // the heavy elements may not allow an even share.
    EXPECT_LT(after, before);
    expect_counts_match(dom, work, c.nd, b.nedom, b.wkdom);
  }
}

TEST(SplitToolkit, LogUnitsOpenWriteOverAndClose) {
  const std::string path = testing::TempDir() + "am_split_units.log";
  {
    std::ofstream old(path);
    // Longer than what is written below, so a unit opened without cutting the file to zero length
    // would leave a tail behind the new text.
    old << "an older and longer content than the new one\n";
  }
  const int rec[2] = {31, 0};
  testing::internal::CaptureStdout();
  ASSERT_EQ(opensubdio_(rec, path.c_str()), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(capture::has(out, " io = 31")) << out;
  EXPECT_TRUE(capture::has(out, " name " + path)) << out;
  ASSERT_NE(subdio_file(31), nullptr);
  std::fputs(" x\n", subdio_file(31));
  closesubdio_(31);
  // After the close the unit has to be unknown again, the state in which the splitter refuses unit
  // 99.
  EXPECT_EQ(subdio_file(31), nullptr);
  // Read after the close, which has flushed the buffer; the exact match shows that nothing of the
  // older content is left.
  EXPECT_EQ(read_file(path), " x\n");
  am_splitmesh_();
}
