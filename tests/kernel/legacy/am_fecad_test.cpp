#include "kernel/legacy/am_fecad.hpp"

#include <gtest/gtest.h>

#include <array>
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
  std::pair<std::string, int> run(int mlsup = 100, int mssup = 100, int mssul = 100, int dbugf = 0) {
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
                 rsrev.data(), dbugf);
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
    EXPECT_FALSE(has(out, "caddastru")) << "debug lines off by default";
    std::tie(out, code) = t.run(100, 100, 100, 1);
    EXPECT_TRUE(has(out, " entering caddastru: ")) << out;
    EXPECT_TRUE(has(out, " exiting caddastru: ")) << out;
    EXPECT_TRUE(has(out, " nlsup,nssup,nssul= ")) << out;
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

namespace {

// One line (1 -> 2) shared by surfaces of the given (kind, value, body), in order; plus an unlisted
// line (2 -> 3). The triples of the lines after gtblin_.
std::vector<int> line_triples(const std::vector<std::array<int, 3>>& offers, int mode,
                              const std::vector<int>& linbc = {}) {
  Store lines, surfs;
  lines.add(5, {1, 2});
  lines.add(5, {2, 3});
  std::vector<int> srfbc;
  for (const auto& o : offers) {
    surfs.add(5, {-1});
    srfbc.insert(srfbc.end(), {o[0], o[1], o[2], 0});
  }
  if (surfs.def.empty()) surfs.def.push_back(0);
  srfbc.push_back(0);
  std::vector<int> blina(6, -99), bc = linbc;
  bc.push_back(0);
  gtblin_(lines.view(), surfs.view(), Cols<int>(blina.data(), 3), int(linbc.size() / 4) + 1,
          Cols<const int>(bc.data(), 4), Cols<const int>(srfbc.data(), 4), mode);
  return blina;
}

// The kind and value point 1 takes from lines 1 -> 2 and 1 -> 3 of the given (kind, value).
std::array<int, 2> point_pair(std::array<int, 2> first, std::array<int, 2> second, int mode) {
  Store lines;
  lines.add(5, {1, 2});
  lines.add(5, {1, 3});
  std::vector<int> blina = {first[0], first[1], 1, second[0], second[1], 1}, benpa(9, -99), none(4, 0);
  gtbenp_(3, lines.view(), Cols<int>(benpa.data(), 3), 1, Cols<const int>(none.data(), 4),
          Cols<const int>(blina.data(), 3), mode);
  return {benpa[0], benpa[1]};
}

}  // namespace

TEST(Fecad, Conditions) {
  // Lines: the first line's triple from its surfaces; the unlisted second line keeps the start.
  struct LineCase {
    const char* what;
    std::vector<std::array<int, 3>> offers;
    int mode;
    std::array<int, 3> want;
  };
  const LineCase lcases[] = {
      {"no surface, mode 1", {}, 1, {10, 0, -2}},
      {"no surface, other mode", {}, 0, {-1, 0, -2}},
      {"3 then 5", {{3, 1, 1}, {5, 2, 1}}, 1, {3, 1, 1}},
      {"5 then 3", {{5, 2, 1}, {3, 1, 1}}, 1, {3, 1, 1}},
      {"5 then 4", {{5, 2, 1}, {4, 6, 1}}, 1, {4, 6, 1}},
      {"4 then 5", {{4, 6, 1}, {5, 2, 1}}, 1, {4, 6, 1}},
      {"4 then -1", {{4, 6, 1}, {-1, 8, 1}}, 1, {-1, 8, 1}},
      {"-1 then 4", {{-1, 8, 1}, {4, 6, 1}}, 1, {-1, 8, 1}},
      {"equal kinds keep the larger value, mode 1", {{3, 2, 1}, {3, 7, 1}}, 1, {3, 7, 1}},
      {"equal kinds keep the larger value, other mode", {{3, 7, 1}, {3, 2, 1}}, 0, {3, 7, 1}},
      {"bodies: the larger", {{3, 0, 2}, {3, 0, 5}}, 1, {3, 0, 5}},
  };
  for (const LineCase& c : lcases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> t = line_triples(c.offers, c.mode);
    EXPECT_EQ((std::array<int, 3>{t[0], t[1], t[2]}), c.want);
    EXPECT_EQ((std::array<int, 3>{t[3], t[4], t[5]}), (std::array<int, 3>{c.mode == 1 ? 10 : -1, 0, -2}));
  }
  // The debug lines of the line triples, in their fixed format.
  {
    Store lines, surfs;
    lines.add(5, {1, 2});
    surfs.add(5, {1});
    std::vector<int> srfbc = {3, 1, 1, 0}, blina(3), none(4, 0);
    const std::string out = capture::output_of([&] {
      gtblin_(lines.view(), surfs.view(), Cols<int>(blina.data(), 3), 1, Cols<const int>(none.data(), 4),
              Cols<const int>(srfbc.data(), 4), 1, 1);
    });
    EXPECT_TRUE(has(out, " exiting gtblin:\n iline=      1 b.c.=     3    1    1\n")) << out;
  }
  // A special line record of body 0 keeps a positive body and lifts a negative one to 0.
  EXPECT_EQ(line_triples({{3, 1, 4}}, 1, {1, 2, 9, 0})[2], 4);
  EXPECT_EQ(line_triples({{3, 1, 4}}, 1, {1, 2, 9, 0})[0], 2);
  EXPECT_EQ(line_triples({}, 1, {1, 2, 9, 0})[2], 0);
  EXPECT_EQ(line_triples({}, 1, {1, 2, 9, 7})[2], 7);

  // Points.
  struct PointCase {
    const char* what;
    std::array<int, 2> first, second;
    int mode;
    std::array<int, 2> want;
  };
  const PointCase pcases[] = {
      {"other mode: 2 replaces 5", {5, 1}, {2, 3}, 0, {2, 3}},
      {"other mode: 3 does not replace 2", {2, 1}, {3, 3}, 0, {2, 1}},
      {"other mode: a later 2 takes its value", {2, 1}, {2, 3}, 0, {2, 3}},
      {"mode 1: a 6 changed by 2", {6, 1}, {2, 3}, 1, {2, 3}},
      {"mode 1: a 6 kept against 3", {6, 1}, {3, 3}, 1, {6, 1}},
      {"mode 1: a 2 changed to 6", {2, 1}, {6, 3}, 1, {6, 3}},
      {"mode 1: equal kinds keep the first value", {3, 1}, {3, 3}, 1, {3, 1}},
  };
  for (const PointCase& c : pcases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(point_pair(c.first, c.second, c.mode), c.want);
  }

  // Bodies with the merge rule, every body kind 0: the first positive body stays; a composite whose
  // sub-lines all carry 150 keeps its own.
  {
    Store lines, surfs;
    const int l1 = lines.add(5, {1, 2});
    const int l2 = lines.add(5, {2, 3});
    const int c3 = lines.add(kCadComposite, {l1, l2});
    surfs.add(5, {l1});
    surfs.add(5, {l1, l2});
    surfs.add(5, {c3});
    std::vector<int> srfbc = {3, 0, 2, 0, 3, 0, 3, 0, 3, 0, 150, 0};
    std::vector<int> bodkind(200, 0), blina(9, -99), none(4, 0);
    gtbodylin_(lines.view(), surfs.view(), Cols<int>(blina.data(), 3), 1, Cols<const int>(none.data(), 4),
               Cols<const int>(srfbc.data(), 4), Cols<const int>(bodkind.data(), 1));
    EXPECT_EQ(blina[2], 2) << "bodies 2 and 3: the first surface's";
    EXPECT_EQ(blina[5], 3);
    EXPECT_EQ(blina[8], 150);  // its own; its sub-lines carry 2 and 3 anyway
    // All sub-lines of body 150: the agreement test starts at 100, the composite keeps its own.
    std::vector<int> srf2 = {3, 0, 150, 0, 3, 0, 150, 0, 3, 0, 9, 0};
    gtbodylin_(lines.view(), surfs.view(), Cols<int>(blina.data(), 3), 1, Cols<const int>(none.data(), 4),
               Cols<const int>(srf2.data(), 4), Cols<const int>(bodkind.data(), 1));
    EXPECT_EQ(blina[2], 150);
    EXPECT_EQ(blina[5], 150);
    EXPECT_EQ(blina[8], 9);
    // Points from their lines, then a special point record.
    std::vector<int> benpa(9, -99), poibc = {3, 0, 0, 200, 0, 0, 0, 0};
    gtbodyendp_(3, lines.view(), Cols<int>(benpa.data(), 3), 2, Cols<const int>(poibc.data(), 4),
                Cols<const int>(blina.data(), 3), Cols<const int>(bodkind.data(), 1));
    EXPECT_EQ(benpa[2], 150);
    EXPECT_EQ(benpa[8], 200);
  }
  // The merge rule.
  struct BodyCase {
    int b, kb, c, kc, want;
  };
  const BodyCase bcases[] = {
      {5, 0, -2, 0, 5}, {-5, 0, -2, 0, -2}, {4, 0, 0, 0, 4}, {4, 6, 0, 0, 0}, {-1, 0, 0, 0, 0},
      {0, 0, 3, 0, 3},  {0, 0, 3, 6, 0},    {-1, 0, 3, 0, 3}, {4, 0, 3, 2, 4}, {4, 2, 3, 0, 3},
      {4, 1, 3, 2, 4},  {4, 2, 3, 1, 3},    {4, 2, 3, 2, 3},  {4, 0, 3, 0, 3},
  };
  for (const BodyCase& c : bcases) {
    int res = -99;
    constrbod_(c.b, c.kb, c.c, c.kc, res);
    EXPECT_EQ(res, c.want) << c.b << " " << c.kb << " " << c.c << " " << c.kc;
  }
}

TEST(Fecad, Lookup) {
  // Two lines joining the same points give the smaller; a composite by its overall ends.
  Topo t(4);
  const int a = t.lines.add(5, {1, 2, 3});
  t.lines.add(5, {3, 4, 1});
  const int c = t.lines.add(5, {1, 3});
  const int d = t.lines.add(kCadComposite, {a, -c});  // 1 -> 3 -> 1
  const int e = t.lines.add(5, {2, 4});
  const int f = t.lines.add(kCadComposite, {-a, e});  // 3 -> 1, 2 -> 4: ends 3 and 4
  ASSERT_EQ(t.run().second, -1);
  struct Case {
    int p1, p2, line, ierr;
  };
  const Case cases[] = {{1, 3, a, 0}, {3, 1, a, 0}, {1, 1, d, 0}, {3, 4, f, 0}, {4, 3, f, 0}, {2, 3, 0, 1}, {4, 2, e, 0}};
  for (const Case& k : cases) {
    int line = -9, ierr = -9;
    captured([&] {
      filippn_(t.lines.view(), Vec1<const int>(t.lsup1.data()), Vec1<const int>(t.lsup2.data()), k.p1, k.p2, line,
               ierr);
    });
    EXPECT_EQ(line, k.line) << k.p1 << " " << k.p2;
    EXPECT_EQ(ierr, k.ierr);
  }

  // Renumbering: no fixed point runs slot by slot.
  {
    std::vector<int> fixed(1, 0), lpnew(4);
    std::vector<double> work(4);
    int ierr = -1;
    std::vector<int> f3 = {3, 1, 2, 2, 4, 3}, r3 = {1, 2, 3};
    std::vector<double> x3 = {1, 2, 3, 4};
    renubou_(1, 3, 0, 4, 2, 1, Cols<int>(f3.data(), 3), Cols<int>(r3.data(), 3), Cols<int>(fixed.data(), 1),
             Vec1<int>(lpnew.data()), Cols<double>(x3.data(), 1), work.data(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(lpnew, (std::vector<int>{3, 2, 1, 4}));  // slot 1: 3, 2; slot 2: 1, 4
    EXPECT_EQ(f3, (std::vector<int>{1, 3, 2, 2, 4, 1}));
    EXPECT_EQ(r3, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(x3, (std::vector<double>{3, 2, 1, 4}));
  }
  // A point fixed twice: the message, error 1, faces untouched; the fixed list already 1..nfix.
  {
    std::vector<int> f3 = {3, 1, 2, 2, 4, 3}, r3 = {1, 2, 3}, fixed = {4, 4}, lpnew(4);
    std::vector<double> x3 = {1, 2, 3, 4}, work(4);
    int ierr = -1;
    const std::string out = captured([&] {
      renubou_(1, 3, 2, 4, 2, 1, Cols<int>(f3.data(), 3), Cols<int>(r3.data(), 3), Cols<int>(fixed.data(), 1),
               Vec1<int>(lpnew.data()), Cols<double>(x3.data(), 1), work.data(), ierr);
    }).first;
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has(out, " error in sub renubl, npnew.ne.npoin !")) << out;
    EXPECT_TRUE(has(out, " npnew,npoin=")) << out;
    EXPECT_EQ(f3, (std::vector<int>{3, 1, 2, 2, 4, 3}));
    EXPECT_EQ(r3, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(x3, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(fixed, (std::vector<int>{1, 2}));
    // A point fixed twice beside a point no face uses: the count comes out right, but a point
    // stays without a number; refused the same way.
    std::vector<int> g = {1, 2, 3}, fx = {1, 1};
    std::vector<double> x4 = {1, 2, 3, 4};
    const std::string o2 = captured([&] {
      renubou_(1, 3, 2, 4, 1, 0, Cols<int>(g.data(), 3), Cols<int>(r3.data(), 3), Cols<int>(fx.data(), 1),
               Vec1<int>(lpnew.data()), Cols<double>(x4.data(), 1), work.data(), ierr);
    }).first;
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(x4, (std::vector<double>{1, 2, 3, 4}));
  }
  // A tetrahedral mesh: volumes kept, fixed points first at their places.
  {
    fixtures::TetMesh m = fixtures::irregular_cube(2, 0, 7);
    std::vector<double> vol0;
    for (int k = 1; k <= m.ne; ++k) vol0.push_back(m.det(k));
    std::vector<int> fixed;
    std::vector<std::array<double, 3>> fixed_xyz;
    for (int p = m.np; p >= 1; p -= 5) {
      fixed.push_back(p);
      fixed_xyz.push_back({m.coord[std::size_t(3 * p - 3)], m.coord[std::size_t(3 * p - 2)],
                           m.coord[std::size_t(3 * p - 1)]});
    }
    std::vector<int> lpnew(std::size_t(m.np)), recs(3, 0);
    std::vector<double> work(std::size_t(m.np));
    int ierr = -1;
    renubou_(3, 4, int(fixed.size()), m.np, m.ne, 0, m.tets(), Cols<int>(recs.data(), 3),
             Cols<int>(fixed.data(), 1), Vec1<int>(lpnew.data()), m.xyz(), work.data(), ierr);
    ASSERT_EQ(ierr, 0);
    for (int k = 1; k <= m.ne; ++k) EXPECT_DOUBLE_EQ(m.det(k), vol0[std::size_t(k - 1)]) << k;
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      EXPECT_EQ(fixed[i], int(i) + 1);
      for (int d = 0; d < 3; ++d) EXPECT_EQ(m.coord[3 * i + std::size_t(d)], fixed_xyz[i][std::size_t(d)]);
    }
  }
}
