#include "kernel/legacy/am_fecad.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"

using capture::captured;
using capture::count_of;
using capture::has;

namespace {

// A record store built in code: records (type, n, entries) one after another.
struct Store {
  std::vector<int> def, next;
  int add(int type, const std::vector<int>& e) {
    def.push_back(type);
    def.push_back(int(e.size()));
    def.insert(def.end(), e.begin(), e.end());
    next.push_back(int(def.size()) + 1);
    return int(next.size());
  }
  CadStore view() const { return CadStore{int(next.size()), Vec1<const int>(def.data()), Vec1<const int>(next.data())}; }
};

// The topology of a CAD definition and its lists.
struct Topo {
  int npoli;
  Store lines, surfs;
  std::vector<int> srev{0, 0, 0};  // one unused record: count 1
  int nsrev = 1;
  std::vector<int> lactl, lpfrm, lpinv, lcomp, lsup1, lsup2, ssup1, ssup2, ssul1, ssul2;
  int nlsup = -1, nssup = -1, nssul = -1;
  explicit Topo(int np) : npoli(np) {}
  std::pair<std::string, int> run(int mlsup = 100, int mssup = 100, int mssul = 100) {
    const int nl = int(lines.next.size()), ns = int(surfs.next.size());
    lactl.assign(std::size_t(nl), -9);
    lcomp.assign(std::size_t(nl), -9);
    lpfrm.assign(std::size_t(npoli), -9);
    lpinv.assign(std::size_t(npoli), -9);
    lsup1.assign(std::size_t(mlsup), 0);
    lsup2.assign(std::size_t(npoli + 1), 0);
    ssup1.assign(std::size_t(mssup), 0);
    ssup2.assign(std::size_t(npoli + 1), 0);
    ssul1.assign(std::size_t(mssul), 0);
    ssul2.assign(std::size_t(nl + 1), 0);
    if (surfs.def.empty()) surfs.def.push_back(0);
    const std::vector<double> rsrev(std::size_t(7 * nsrev), 0.0);
    return captured([&] {
      caddastru_(npoli, npoli + 1, nl, nl + 1, int(lines.def.size()), ns, ns + 1, int(surfs.def.size()),
                 lines.def.data(), lines.next.data(), lactl.data(), surfs.def.data(), surfs.next.data(), lpfrm.data(),
                 lpinv.data(), lcomp.data(), mlsup, lsup1.data(), lsup2.data(), nlsup, mssup, ssup1.data(),
                 ssup2.data(), nssup, mssul, ssul1.data(), ssul2.data(), nssul, nsrev, nsrev, srev.data(),
                 rsrev.data());
    });
  }
  // The items of entity p in a pointer-and-list pair.
  static std::vector<int> items(const std::vector<int>& list, const std::vector<int>& ptr, int p) {
    return std::vector<int>(list.begin() + ptr[std::size_t(p - 1)], list.begin() + ptr[std::size_t(p)]);
  }
  std::vector<int> lines_at(int p) const { return items(lsup1, lsup2, p); }
  std::vector<int> surfs_at(int p) const { return items(ssup1, ssup2, p); }
  std::vector<int> surfs_of(int l) const { return items(ssul1, ssul2, l); }
};

}  // namespace

TEST(Fecad, Topology) {
  {
    // No surface: every line active, no surface lists; a closed polyline twice at its point.
    Topo t(4);
    t.lines.add(5, {1, 2, 3});
    t.lines.add(5, {3, 4});
    const int closed = t.lines.add(5, {4, 2, 1, 4});
    auto [out, code] = t.run();
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(t.lactl, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(t.nssup, 0);
    EXPECT_EQ(t.nssul, 0);
    EXPECT_EQ(t.nlsup, 6);
    EXPECT_EQ(t.lines_at(4), (std::vector<int>{2, closed, closed}));
    EXPECT_EQ(t.lines_at(1), (std::vector<int>{1}));
    // The frame numbering: the ends of the active polylines in line order.
    EXPECT_EQ(t.lpfrm, (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(t.lpinv, (std::vector<int>{1, 3, 4, 0}));
    EXPECT_TRUE(has(out, " exiting idactli: nline,nactl= ")) << out;
  }
  {
    // Leading lines of types 9 and 10, a kind-2 record, and a line listed with its composite.
    Topo t(8);
    const int l1 = t.lines.add(5, {1, 2});
    const int l2 = t.lines.add(5, {2, 3});
    const int l3 = t.lines.add(5, {3, 1});
    const int l4 = t.lines.add(5, {4, 5});  // only a leading line
    const int l5 = t.lines.add(5, {5, 6});  // leading line of one surface, line entry of another
    const int l6 = t.lines.add(5, {6, 7});  // named by a kind-2 record only
    const int l7 = t.lines.add(5, {7, 8});  // named by a kind-2 record and by a surface
    const int c8 = t.lines.add(kCadComposite, {l1, l2});  // runs 1 -> 3
    const int s1 = t.surfs.add(9, {l4, -l5, l4, l3});
    const int s2 = t.surfs.add(10, {l5, l4, l4, l4, l1, c8, l7});
    t.srev = {0, 2, l6, 0, 2, l7, 0, 1, l1};
    t.nsrev = 4;
    const auto [out, code] = t.run();
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(t.lactl[std::size_t(l4 - 1)], 0);
    EXPECT_EQ(t.lactl[std::size_t(l5 - 1)], 0) << "a leading line of both surfaces";
    EXPECT_EQ(t.lactl[std::size_t(l6 - 1)], 0);
    EXPECT_EQ(t.lactl[std::size_t(l7 - 1)], 1);
    EXPECT_EQ(t.lactl[std::size_t(l1 - 1)], 1);
    EXPECT_EQ(t.lactl[std::size_t(l2 - 1)], 1) << "through its composite";
    EXPECT_EQ(t.lcomp[std::size_t(l1 - 1)], c8);
    EXPECT_EQ(t.lcomp[std::size_t(c8 - 1)], -1);
    EXPECT_EQ(t.lcomp[std::size_t(l4 - 1)], 0);
    // l1 in s2 directly and through c8: twice at the line, once at its points.
    EXPECT_EQ(t.surfs_of(l1), (std::vector<int>{s2, s2}));
    EXPECT_EQ(t.surfs_at(1), (std::vector<int>{s1, s2}));
    EXPECT_EQ(t.surfs_at(2), (std::vector<int>{s2}));
    EXPECT_EQ(t.surfs_at(4), (std::vector<int>{}));
    EXPECT_EQ(t.nlsup, 16);
    for (int p = 1; p <= 8; ++p)
      for (const int l : t.lines_at(p)) {
        int a = 0, b = 0;
        captured([&] { lineendpo_(t.lines.view(), l, a, b); });
        EXPECT_TRUE(a == p || b == p) << "line " << l << " at point " << p;
      }
    EXPECT_EQ(t.lines_at(3), (std::vector<int>{l2, l3, c8}));
  }
  {
    // Nested composites: one line per level descended at each end; a reversed first entry.
    Store s;
    const int a = s.add(5, {1, 2});
    const int b = s.add(5, {2, 3});
    const int c = s.add(kCadComposite, {-b, -a});  // 3 -> 1
    const int d = s.add(kCadComposite, {c, s.add(5, {1, 4})});
    const int e = s.add(kCadComposite, {d});  // two levels at its start, one at its end
    int p = 0, q = 0;
    std::string out = captured([&] { lineendpo_(s.view(), c, p, q); }).first;
    EXPECT_EQ(p, 3);
    EXPECT_EQ(q, 1);
    EXPECT_EQ(count_of(out, " sub-polyline for iline= "), 0);
    out = captured([&] { lineendpo_(s.view(), d, p, q); }).first;
    EXPECT_EQ(p, 3);
    EXPECT_EQ(q, 4);
    EXPECT_EQ(count_of(out, " sub-polyline for iline= "), 1);
    out = captured([&] { lineendpo_(s.view(), e, p, q); }).first;
    EXPECT_EQ(p, 3);
    EXPECT_EQ(q, 4);
    EXPECT_EQ(count_of(out, " sub-polyline for iline= "), 2 + 1);
    // Reversed, it runs from the end of d back to the start of c.
    const int f = s.add(kCadComposite, {-d});
    out = captured([&] { lineendpo_(s.view(), f, p, q); }).first;
    EXPECT_EQ(p, 4);
    EXPECT_EQ(q, 3);
    EXPECT_EQ(count_of(out, " sub-polyline for iline= "), 1 + 2);
    // Composite lines that lead back to themselves stop with a message.
    Store cyc;
    cyc.add(kCadComposite, {2});
    cyc.add(kCadComposite, {1});
    const auto [o2, code] = captured([&] { lineendpo_(cyc.view(), 1, p, q); });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(o2, "LEAD BACK TO THEMSELVES")) << o2;
  }
  {
    // Capacities: exactly full passes, one more stops the run.
    struct Case {
      int mlsup, mssup, mssul;
      const char* msg;
    };
    const Case cases[] = {{6, 3, 2, nullptr},
                          {5, 3, 2, " please increase mlsup in sub filisup"},
                          {6, 2, 2, " please increase mssup in sub fisusup"},
                          {6, 3, 1, " please increase mssul in sub fisusul"}};
    for (const Case& c : cases) {
      Topo t(4);
      const int l1 = t.lines.add(5, {1, 2});
      const int l2 = t.lines.add(5, {2, 3});
      t.lines.add(5, {3, 4});
      t.surfs.add(5, {l1, l2});
      const auto [out, code] = t.run(c.mlsup, c.mssup, c.mssul);
      if (c.msg == nullptr) {
        EXPECT_EQ(code, -1) << out;
        EXPECT_EQ(t.nlsup, 6);
        EXPECT_EQ(t.nssup, 3);
        EXPECT_EQ(t.nssul, 2);
      } else {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(code, 13);
        EXPECT_TRUE(has(out, std::string(c.msg) + "\n")) << out;
        EXPECT_TRUE(has(out, "  needed: ")) << out;
        EXPECT_TRUE(has(out, " current: ")) << out;
      }
    }
  }
}
