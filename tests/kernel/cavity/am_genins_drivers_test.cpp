// The cavity operator's drivers on storage the caller owns (the single work array, a work record on
// it, the local record and its three arrays) against the operator on its own record: the same codes,
// counts, elements and edge table on one table of cavities of the cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_genins_full.hpp"
#include "kernel/cavity/am_genins_locwk.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "support/vardoa_msh.hpp"

namespace genins_drivers_test {

using cavfix::Cube;
using cavfix::Opts;

// ---- the storage of the drivers ----------------------------------------------------------------

// A caller's single work array of unit n with the largest capacities its sections hold.
struct WorkArray {
  std::vector<int> a;
  int n;
  explicit WorkArray(int unit = 256, int mridp1 = 64) : n(unit) {
    a.assign(std::size_t(24 + 1744 * std::int64_t(unit) + mridp1), 0);
    const auto h = cavfix::inswrk_header(unit, mridp1);
    std::copy(h.begin(), h.end(), a.begin());
  }
};

// A local record and its three arrays with the deflocwksize_ sizes of base b.
struct LocalRecord {
  int nlocwk = 0, nwksrf = 0, nwknew = 0, nwkhsh = 0, mhash = 0;
  std::vector<int> rec, srf, nw, hsh;
  explicit LocalRecord(int b = 256) {
    int caps[16];
    deflocwksize_(nlocwk, nwksrf, nwknew, nwkhsh, mhash, b, caps);
    rec.assign(std::size_t(nlocwk), 0);
    std::copy(caps, caps + 16, rec.begin());
    srf.assign(std::size_t(nwksrf), 0);
    nw.assign(std::size_t(nwknew), 0);
    hsh.assign(std::size_t(nwkhsh), 0);
  }
};

// ---- one call --------------------------------------------------------------------------------

// work_kept, locwk_kept: the work-array and local-record drivers on the work record a caller keeps.
enum class Entry { live, work, full, locwk, twin_full, twin_locwk, work_kept, locwk_kept };
const char* name(Entry e) {
  switch (e) {
    case Entry::live: return "insmetgen_";
    case Entry::work: return "insmetgen_work_";
    case Entry::full: return "insmetgen_full_";
    case Entry::locwk: return "insmetgen_locwk_";
    case Entry::twin_full: return "insmetgen0_full_";
    case Entry::twin_locwk: return "insmetgen0_locwk_";
    case Entry::work_kept: return "insmetgen_work_ (kept record)";
    case Entry::locwk_kept: return "insmetgen_locwk_ (kept record)";
  }
  return "";
}

struct Call {
  int ierro = -1, ifull = -1;
  int iinfo[7] = {};
  double rinfo[3] = {};
  int nelem0 = 0, nface0 = 0, nesup = 0, nfsup = 0;
  std::string out;
};

// The storage every entry uses (made once per test; a record for insmetgen_full_ on the array).
struct Storage {
  CavWork own;
  WorkArray wa;
  CavWork on_array{CavWork::Unowned{}};
  WorkArray wa2;
  LocalRecord lr;
  InsWrkRecord work_kept;  // on wa
  LocWkRecord locwk_kept;  // on lr
  Storage() {
    int e = 0;
    chkinswrk_(wa2.a.data(), std::int64_t(wa2.a.size()), wa2.n, e);
    EXPECT_EQ(e, 0);
    inswrk_cavwork_(wa2.a.data(), wa2.n, on_array);
  }
};

Call run(Entry entry, Cube& c, Storage& s, const Opts& o, int ip, const std::vector<int>& tets,
         const std::vector<int>& tris = {}, const std::vector<int>& lfexc = {}, int nfsup_override = -1) {
  Call r;
  std::vector<int> elsup = tets, fasup = tris;
  elsup.resize(1001);
  fasup.resize(1001);
  CavLists cav;
  cav.mesup = 1000;
  cav.nesup = int(tets.size());
  cav.elsup = elsup.data();
  cav.mfsup = 1000;
  cav.nfsup = nfsup_override >= 0 ? nfsup_override : int(tris.size());
  cav.fasup = fasup.data();
  CavMesh m = c.view();
  r.nelem0 = m.nelem;
  r.nface0 = m.nface;
  const int ng = int(lfexc.size());
  const int* lg = lfexc.data();
  LocalRecord& l = s.lr;
  const int edges[2] = {0, 0};
  testing::internal::CaptureStdout();
  switch (entry) {
    case Entry::live:
      insmetgen_(m, o.iopt, o.ropt, ip, ng, lg, cav, s.own, r.ifull, r.iinfo, r.rinfo, r.ierro);
      break;
    case Entry::work:
      insmetgen_work_(m, o.iopt, o.ropt, ip, ng, lg, cav, r.ifull, r.iinfo, r.rinfo, r.ierro, s.wa.a.data(),
                      std::int64_t(s.wa.a.size()), s.wa.n);
      break;
    case Entry::full:
      insmetgen_full_(m, o.iopt, o.ropt, ip, ng, lg, cav, s.on_array, r.ifull, r.iinfo, r.rinfo, r.ierro);
      break;
    case Entry::locwk:
      insmetgen_locwk_(m, o.iopt, o.ropt, ip, ng, lg, cav, r.ifull, r.iinfo, r.rinfo, r.ierro, l.nwksrf, l.nwknew,
                       l.srf.data(), l.nw.data(), l.nwkhsh, l.mhash, l.hsh.data(), l.rec.data(), l.nlocwk);
      break;
    case Entry::twin_full:
      insmetgen0_full_(m, o.iopt, o.ropt, ip, ng, lg, 0, 1, 0, edges, cav, s.on_array, r.ifull, r.iinfo, r.rinfo,
                       r.ierro);
      break;
    case Entry::twin_locwk:
      insmetgen0_locwk_(m, o.iopt, o.ropt, ip, ng, lg, 0, 1, 0, edges, cav, r.ifull, r.iinfo, r.rinfo, r.ierro,
                        l.nwksrf, l.nwknew, l.srf.data(), l.nw.data(), l.nwkhsh, l.mhash, l.hsh.data(),
                        l.rec.data(), l.nlocwk);
      break;
    case Entry::work_kept:
      insmetgen_work_(m, o.iopt, o.ropt, ip, ng, lg, cav, r.ifull, r.iinfo, r.rinfo, r.ierro, s.wa.a.data(),
                      std::int64_t(s.wa.a.size()), s.wa.n, s.work_kept);
      break;
    case Entry::locwk_kept:
      insmetgen_locwk_(m, o.iopt, o.ropt, ip, ng, lg, cav, r.ifull, r.iinfo, r.rinfo, r.ierro, l.nwksrf, l.nwknew,
                       l.srf.data(), l.nw.data(), l.nwkhsh, l.mhash, l.hsh.data(), l.rec.data(), l.nlocwk,
                       s.locwk_kept);
      break;
  }
  r.out = testing::internal::GetCapturedStdout();
  r.nesup = cav.nesup;
  r.nfsup = cav.nfsup;
  c.sync(m);
  return r;
}

// ---- checks ----------------------------------------------------------------------------------

double det6(const Cube& c, int e) {
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  const double* a = &c.coord[std::size_t(v[0] - 1) * 3];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = c.coord[std::size_t(v[s + 1] - 1) * 3 + q] - a[q];
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}
bool alive(const Cube& c, int e) { return c.intmat[std::size_t(e - 1) * 4] > 0; }
double total_volume(const Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (alive(c, e)) v += det6(c, e) / 6.0;
  return v;
}
// Faults of the live tetrahedra (links, positive volume) and of the live triangles (edge links
// against the table).
int faults(Cube& c) {
  CavMesh m = c.view();
  int bad = 0;
  for (int t = 1; t <= c.ne; ++t) {
    if (!alive(c, t)) continue;
    int e = 0;
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), t, e);
    bad += e + (det6(c, t) > 0.0 ? 0 : 1);
  }
  SurfMesh sm = surf_mesh_of(*c.mesh);
  for (int f = 1; f <= c.nf; ++f) {
    if (c.bface[std::size_t(f - 1) * 4] <= 0) continue;
    int e = 0;
    checkhashefr0_(sm, 0, 0, f, Vec1<const int>(m.lpoib), m.tris(), m.fsu(), Vec1<const int>(m.lfasu), e);
    bad += e;
  }
  return bad;
}

// The whole data base a call may change.
struct Snapshot {
  int ne, nf;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, coltet;
  std::vector<double> velem, vele1, facare, facqua;
  std::vector<std::array<int, 4>> edges;
  explicit Snapshot(const Cube& c)
      : ne(c.ne),
        nf(c.nf),
        intmat(c.intmat.begin(), c.intmat.begin() + 4 * c.ne),
        esuel(c.esuel.begin(), c.esuel.begin() + 4 * c.ne),
        bface(c.bface.begin(), c.bface.begin() + 4 * c.nf),
        fsufa(c.fsufa.begin(), c.fsufa.begin() + 4 * c.nf),
        lfasu(c.lfasu.begin(), c.lfasu.begin() + c.nf),
        coltet(c.coltet.begin(), c.coltet.begin() + c.ne),
        velem(c.velem.begin(), c.velem.begin() + c.ne),
        vele1(c.vele1.begin(), c.vele1.begin() + c.ne),
        facare(c.facare.begin(), c.facare.begin() + c.nf),
        facqua(c.facqua.begin(), c.facqua.begin() + c.nf),
        edges(cavfix::edge_table(c)) {}
  bool operator==(const Snapshot&) const = default;
};

// ---- the table of cavities ---------------------------------------------------------------------

int triangle_at(const Cube& c, int ref, int v) {
  for (int q = 1; q <= c.nf; ++q) {
    const int* t = &c.bface[std::size_t(q - 1) * 4];
    if (c.lfasu[std::size_t(q - 1)] == ref && (t[0] == v || t[1] == v || t[2] == v)) return q;
  }
  return 0;
}
std::array<double, 3> centroid(const Cube& c, std::initializer_list<int> vs) {
  std::array<double, 3> p{0, 0, 0};
  for (int v : vs)
    for (int q = 0; q < 3; ++q) p[q] += c.coord[std::size_t(v - 1) * 3 + q] / double(vs.size());
  return p;
}

// A case: on a fresh cube of side 2 it adds its point, sets its options and gives the cavity.
struct Given {
  int ip = 0;
  std::vector<int> tets, tris, lfexc;
};
struct Case {
  const char* what;
  bool ok;  // a success is expected
  std::function<Given(Cube&, Opts&)> make;
};

Given boundary_point(Cube& c, double along_edge) {
  const int f = triangle_at(c, 5, c.vid(1, 1, 0));
  const int* v = &c.bface[std::size_t(f - 1) * 4];
  const auto g = centroid(c, {v[0], v[1], v[2]});
  const auto e = centroid(c, {v[0], v[1]});
  const double down[3] = {0, 0, -1};
  const double t = along_edge;
  const int p = c.add_point(t * e[0] + (1 - t) * g[0], t * e[1] + (1 - t) * g[1], 0.0, 2, down);
  return {p, {v[3]}, {f}, {f}};
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"interior insertion", true,
       [](Cube& c, Opts&) {
         const int t = cavfix::inner_tet(c);
         const auto g = cavfix::tet_centre(c, t);
         return Given{c.add_point(g[0], g[1], g[2]), {t}, {}, {}};
       }},
      {"interior insertion with growth", true,
       [](Cube& c, Opts&) {
         const int t = cavfix::inner_tet(c);
         auto g = cavfix::tet_centre(c, t);
         // just beyond a face of t: step 1 takes the tetrahedron across
         const auto f = centroid(c, {cavfix::tet_vertex(c, t, 1), cavfix::tet_vertex(c, t, 2),
                                     cavfix::tet_vertex(c, t, 3)});
         for (int q = 0; q < 3; ++q) g[q] = 1.1 * f[q] - 0.1 * g[q];
         return Given{c.add_point(g[0], g[1], g[2]), {t}, {}, {}};
       }},
      {"boundary-point insertion", true, [](Cube& c, Opts&) { return boundary_point(c, 0.0); }},
      {"point removal", true,
       [](Cube& c, Opts&) {
         const int v = c.vid(1, 1, 1);
         std::vector<int> ball;
         for (int t = 1; t <= c.ne; ++t)
           for (int k = 1; k <= 4; ++k)
             if (cavfix::tet_vertex(c, t, k) == v) ball.push_back(t);
         return Given{c.add_point(1.1, 1.0, 0.95), ball, {}, {}};
       }},
      {"cavity needing a restart", true,
       [](Cube& c, Opts& o) {
         inssetangm_(0, o.iopt, o.ropt, 120.0);
         return boundary_point(c, 0.9);
       }},
      {"refused cavity (a ridge under a surface point)", false,
       [](Cube& c, Opts&) {
         const int a = c.vid(0, 0, 0), b = c.vid(1, 0, 0);
         Given s;
         for (int e = 1; e <= c.ne; ++e) {
           int hit = 0;
           for (int q = 1; q <= 4; ++q) hit += (cavfix::tet_vertex(c, e, q) == a || cavfix::tet_vertex(c, e, q) == b);
           if (hit == 2) s.tets.push_back(e);
         }
         for (int f = 1; f <= c.nf; ++f) {
           const int* v = &c.bface[std::size_t(f - 1) * 4];
           int hit = 0;
           for (int q = 0; q < 3; ++q) hit += (v[q] == a || v[q] == b);
           if (hit == 2) s.tris.push_back(f);
         }
         s.lfexc = s.tris;
         const double down[3] = {0, 0, -1};
         s.ip = c.add_point(0.5, 0.0, 0.0, 2, down);
         return s;
       }},
  };
  return table;
}

// ---- the tests -------------------------------------------------------------------------------

TEST(GeninsDrivers, AgainstLive) {
  Storage s;
  for (const Case& k : cases()) {
    auto ref = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const Given su = k.make(*ref, o);
    const double vol0 = total_volume(*ref);
    const Call live = run(Entry::live, *ref, s, o, su.ip, su.tets, su.tris, su.lfexc);
    if (std::string(k.what) == "interior insertion with growth") {
      EXPECT_GT(live.nesup, 1);
    }
    ASSERT_EQ(live.ierro == 0, k.ok) << k.what << " " << live.ierro;
    const Snapshot want(*ref);
    if (k.ok) {
      EXPECT_EQ(faults(*ref), 0) << k.what;
      EXPECT_NEAR(total_volume(*ref), vol0, 1e-12) << k.what;
      EXPECT_EQ(ref->pmark[std::size_t(su.ip - 1)], 0) << k.what;
    }
    for (Entry e : {Entry::work, Entry::full, Entry::locwk, Entry::work_kept, Entry::locwk_kept}) {
      auto c = cavfix::make_cube(2, 10, 200, 40);
      Opts oc;
      const Given sc = k.make(*c, oc);
      const Call r = run(e, *c, s, oc, sc.ip, sc.tets, sc.tris, sc.lfexc);
      EXPECT_EQ(r.ierro, live.ierro) << k.what << " " << name(e);
      EXPECT_EQ(r.ifull, live.ifull) << k.what << " " << name(e);
      EXPECT_EQ(std::vector<int>(r.iinfo, r.iinfo + 7), std::vector<int>(live.iinfo, live.iinfo + 7))
          << k.what << " " << name(e);
      EXPECT_EQ(r.nesup, live.nesup) << k.what << " " << name(e);
      EXPECT_EQ(r.nfsup, live.nfsup) << k.what << " " << name(e);
      EXPECT_TRUE(Snapshot(*c) == want) << k.what << " " << name(e);
      if (k.ok) {
        EXPECT_EQ(faults(*c), 0) << k.what << " " << name(e);
        EXPECT_EQ(c->pmark[std::size_t(sc.ip - 1)], 0) << k.what << " " << name(e);
      }
    }
  }
}

// Steps 1 to 3 one by one on the operator's own record, or (local) on a local record with steps
// 2 and 3 through their entries adpsurf2_locwk_ and inscavity_locwk_. Not to be moved: w's lists
// view the members.
struct Steps {
  bool local;
  LocalRecord l;
  CavWork own;
  CavWork onrec{CavWork::Unowned{}};
  int comps[3 * kLocWkComp] = {};
  std::vector<int> elsup, fasup;
  CavLists cav;
  int nfsup0;
  int ierro = -1, irestart = -1, ifull = 0, iinfo[7] = {};
  double rinfo[3] = {};
  Steps(bool loc, const std::vector<int>& tets, const std::vector<int>& tris)
      : local(loc), elsup(tets), fasup(tris), nfsup0(int(tris.size())) {
    elsup.resize(1001);
    fasup.resize(1001);
    cav = CavLists{1000, int(tets.size()), elsup.data(), 1000, int(tris.size()), fasup.data()};
    int e = -1;
    chklocwk_(l.rec.data(), l.nlocwk, l.nwksrf, l.nwknew, l.nwkhsh, l.mhash, e);
    EXPECT_EQ(e, 0);
    locwk_cavwork_(l.srf.data(), l.nw.data(), l.nwkhsh, l.mhash, l.hsh.data(), l.rec.data(), onrec);
    locwk_comps_(comps, onrec);
  }
  Steps(const Steps&) = delete;
  CavWork& w() { return local ? onrec : own; }
  int step1(const Opts& o, CavMesh& m, int ip) {
    if (local)
      inccavvol_full_(o.iopt, o.ropt, ip, m.lpoib[ip - 1], m, cav, w(), ierro);
    else
      inccavvol_(o.iopt, o.ropt, ip, m.lpoib[ip - 1], m, cav, w(), ierro);
    return ierro;
  }
  int step2(const Opts& o, CavMesh& m, int ip, const std::vector<int>& lfexc, int nedg = 0,
            const int* edges = nullptr) {
    const int nex = int(lfexc.size());
    if (local)
      adpsurf2_locwk_(o.iopt, o.ropt, ip, nex, lfexc.data(), 0, nedg, edges, nfsup0, m, cav, w(), irestart, iinfo,
                      rinfo, ierro, ifull, l.rec.data(), l.nlocwk);
    else
      adpsurf2_(o.iopt, o.ropt, ip, nex, lfexc.data(), 0, nedg, edges, nfsup0, m, cav, w(), irestart, iinfo, rinfo,
                ierro, ifull);
    return ierro;
  }
  int step3(CavMesh& m, int ip) {
    if (local)
      inscavity_locwk_(ip, m, cav, w(), iinfo, ierro, ifull, l.rec.data(), l.nlocwk);
    else
      inscavity_(ip, m, cav, w(), iinfo, ierro, ifull);
    return ierro;
  }
};

// Steps 1 to 3 restarting step 1 while step 2 asks; the code of the last step run.
int run_steps(bool local, Cube& c, const Opts& o, const Given& g) {
  Steps st(local, g.tets, g.tris);
  CavMesh m = c.view();
  st.irestart = 1;
  testing::internal::CaptureStdout();
  for (int pass = 0; pass < 10 && st.irestart == 1; ++pass) {
    st.irestart = 0;
    if (st.step1(o, m, g.ip) != 0 || st.step2(o, m, g.ip, g.lfexc) != 0) break;
  }
  if (st.ierro == 0 && st.irestart == 0) st.step3(m, g.ip);
  testing::internal::GetCapturedStdout();
  c.sync(m);
  return st.ierro;
}

TEST(GeninsDrivers, LocalRecordStepEntries) {
  // steps 2 and 3 through their local-record entries give the mesh the steps give on the
  // operator's own record, for every case of the table
  for (const Case& k : cases()) {
    auto ref = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const Given g = k.make(*ref, o);
    const int want_code = run_steps(false, *ref, o, g);
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts oc;
    const Given gc = k.make(*c, oc);
    EXPECT_EQ(run_steps(true, *c, oc, gc), want_code) << k.what;
    EXPECT_TRUE(Snapshot(*c) == Snapshot(*ref)) << k.what;
    if (k.ok) {
      EXPECT_EQ(want_code, 0) << k.what;
      EXPECT_EQ(faults(*c), 0) << k.what;
    }
  }
  // a record whose stack cannot hold step 2's lists: refused before the mesh is touched
  auto c = cavfix::make_cube(2, 10, 200, 40);
  Opts o;
  const Given g = boundary_point(*c, 0.0);
  const Snapshot before(*c);
  LocalRecord l;
  CavWork w{CavWork::Unowned{}};
  locwk_cavwork_(l.srf.data(), l.nw.data(), l.nwkhsh, l.mhash, l.hsh.data(), l.rec.data(), w);
  std::vector<int> fa = g.tris, el = g.tets;
  fa.resize(100);
  el.resize(100);
  CavLists cav{99, 1, el.data(), 99, 1, fa.data()};
  CavMesh m = c->view();
  int ierro = -1, irestart = -1, ifull = 0, iinfo[7] = {};
  double rinfo[3] = {};
  testing::internal::CaptureStdout();
  adpsurf2_locwk_(o.iopt, o.ropt, g.ip, 1, g.lfexc.data(), 0, 0, nullptr, 1, m, cav, w, irestart, iinfo, rinfo,
                  ierro, ifull, l.rec.data(), kLocWkHeader + 2 * l.rec[1]);
  int ierro3 = -1, ifull3 = 0;
  inscavity_locwk_(g.ip, m, cav, w, iinfo, ierro3, ifull3, l.rec.data(), kLocWkHeader + 2 * l.rec[1]);
  const std::string out = testing::internal::GetCapturedStdout();
  c->sync(m);
  EXPECT_EQ(ierro, 1);
  EXPECT_EQ(ifull, 1);
  EXPECT_EQ(ierro3, 1);
  EXPECT_EQ(ifull3, 1);
  EXPECT_NE(out.find("WORK EXCEEDED !!!"), std::string::npos);
  EXPECT_TRUE(Snapshot(*c) == before);
}

// The integer after `label` in the captured lines (-1 when absent).
int value_after(const std::string& out, const std::string& label) {
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return -1;
  return std::atoi(out.c_str() + at + label.size());
}
bool exists(const char* file) {
  if (std::FILE* f = std::fopen(file, "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

TEST(GeninsDrivers, Codes) {
  Storage s;
  const Entry all[] = {Entry::live,      Entry::work,       Entry::full,     Entry::locwk,
                       Entry::twin_full, Entry::twin_locwk, Entry::work_kept, Entry::locwk_kept};
  for (Entry e : all) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const int f = triangle_at(*c, 5, c->vid(1, 1, 0));
    const Snapshot before(*c);
    // an empty cavity: no tetrahedron, with or without triangles, in a mesh with tetrahedra
    EXPECT_EQ(run(e, *c, s, o, c->vid(1, 1, 0), {}).ierro, 500) << name(e);
    EXPECT_EQ(run(e, *c, s, o, c->vid(1, 1, 0), {}, {f}).ierro, 500) << name(e);
    EXPECT_TRUE(Snapshot(*c) == before) << name(e);
    // no restart allowed: the first request gives 20, the data base as it was
    Opts o0;
    inssetmrestart_(0, o0.iopt, o0.ropt, 0);
    inssetangm_(0, o0.iopt, o0.ropt, 120.0);
    const Given g = boundary_point(*c, 0.9);
    EXPECT_EQ(run(e, *c, s, o0, g.ip, g.tets, g.tris, g.lfexc).ierro, 20) << name(e);
    EXPECT_TRUE(Snapshot(*c) == before) << name(e);
  }
  // the restart bound: a cavity needing r restarts gives 20 under any bound below r (the data base
  // as it was) and succeeds from r on, the first request over the bound being refused
  for (Entry e : {Entry::live, Entry::work, Entry::locwk, Entry::work_kept, Entry::locwk_kept}) {
    int first_ok = -1;
    for (int bound = 0; bound <= 10 && first_ok < 0; ++bound) {
      auto c = cavfix::make_cube(2, 10, 200, 40);
      Opts ob;
      inssetmrestart_(0, ob.iopt, ob.ropt, bound);
      inssetangm_(0, ob.iopt, ob.ropt, 120.0);
      const Given g = boundary_point(*c, 0.9);
      const Snapshot before(*c);
      const Call r = run(e, *c, s, ob, g.ip, g.tets, g.tris, g.lfexc);
      if (r.ierro == 0) {
        first_ok = bound;
        EXPECT_EQ(faults(*c), 0) << name(e);
      } else {
        EXPECT_EQ(r.ierro, 20) << name(e) << " bound " << bound;
        EXPECT_TRUE(Snapshot(*c) == before) << name(e) << " bound " << bound;
      }
    }
    EXPECT_GE(first_ok, 1) << name(e);
  }
  // a step 3 that adds no boundary triangle leaves every triangle measure alone (qualfa_ not run)
  for (Entry e : {Entry::live, Entry::work, Entry::full, Entry::locwk}) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    std::fill(c->facqua.begin(), c->facqua.end(), -7.0);
    std::fill(c->facare.begin(), c->facare.end(), -7.0);
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int nf0 = c->nf;
    const Call r = run(e, *c, s, o, c->add_point(x[0], x[1], x[2]), {t});
    EXPECT_EQ(r.ierro, 0) << name(e);
    EXPECT_EQ(c->nf, nf0) << name(e);
    EXPECT_TRUE(std::all_of(c->facqua.begin(), c->facqua.end(), [](double q) { return q == -7.0; })) << name(e);
    EXPECT_TRUE(std::all_of(c->facare.begin(), c->facare.end(), [](double q) { return q == -7.0; })) << name(e);
  }
  // an interior vertex handed a triangle: the plain drivers enter with nfsup 0, the twins keep it
  for (Entry e : all) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    inssetdebug_(0, o.iopt, o.ropt, 1);
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int p = c->add_point(x[0], x[1], x[2]);
    const int f = triangle_at(*c, 5, c->vid(1, 1, 0));
    std::remove("input.ins.meshb");
    std::remove("output.ins.meshb");
    const Call r = run(e, *c, s, o, p, {t}, {f});
    const bool twin = e == Entry::twin_full || e == Entry::twin_locwk;
    EXPECT_EQ(value_after(r.out, " nfsup0 "), twin ? 1 : 0) << name(e);
    EXPECT_NE(r.out.find(" ****** entering am_genins, ipoi1 "), std::string::npos) << name(e);
    EXPECT_NE(r.out.find(" ****** leaving debug am_genins, ipoi1 "), std::string::npos) << name(e);
    EXPECT_TRUE(exists("input.ins.meshb")) << name(e);
    EXPECT_TRUE(exists("output.ins.meshb")) << name(e);
    if (!twin) {
      EXPECT_EQ(r.ierro, 0) << name(e);
      EXPECT_EQ(faults(*c), 0) << name(e);
    }
  }
  // without the debug option nothing is written
  for (Entry e : {Entry::work, Entry::locwk, Entry::work_kept, Entry::locwk_kept}) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int p = c->add_point(x[0], x[1], x[2]);
    std::remove("input.ins.meshb");
    std::remove("output.ins.meshb");
    const Call r = run(e, *c, s, o, p, {t});
    EXPECT_EQ(r.ierro, 0) << name(e);
    EXPECT_EQ(r.out, "") << name(e);
    EXPECT_FALSE(exists("input.ins.meshb")) << name(e);
    EXPECT_FALSE(exists("output.ins.meshb")) << name(e);
  }
}

// A refused storage: code 1 with the capacity flag before anything is touched.
void expect_refused(const Call& r, const Cube& c, const Snapshot& before, int nesup, int nfsup, const char* what) {
  EXPECT_EQ(r.ierro, 1) << what;
  EXPECT_EQ(r.ifull, 1) << what;
  EXPECT_EQ(r.nesup, nesup) << what;
  EXPECT_EQ(r.nfsup, nfsup) << what;
  EXPECT_TRUE(Snapshot(c) == before) << what;
}

TEST(GeninsDrivers, BadInput) {
  auto c = cavfix::make_cube(2, 10, 200, 40);
  Opts o;
  const Given g = boundary_point(*c, 0.0);
  const Snapshot before(*c);
  for (const bool kept : {false, true}) {
    const Entry work = kept ? Entry::work_kept : Entry::work, locwk = kept ? Entry::locwk_kept : Entry::locwk;
    {
      Storage s;  // the work array one word short
      s.wa.a.pop_back();
      expect_refused(run(work, *c, s, o, g.ip, g.tets, g.tris, g.lfexc), *c, before, 1, 1, name(work));
    }
    {
      Storage s;  // a header the layout check refuses: no bucket
      s.wa.a[2] = 0;
      expect_refused(run(work, *c, s, o, g.ip, g.tets, g.tris, g.lfexc), *c, before, 1, 1, name(work));
    }
    {
      Storage s;  // a bad size unit
      s.wa.n = 0;
      expect_refused(run(work, *c, s, o, g.ip, g.tets, g.tris, g.lfexc), *c, before, 1, 1, name(work));
    }
    {
      Storage s;  // a record too short for the stack of step 2 (room for the face list of step 1 only)
      s.lr.nlocwk = kLocWkHeader + 2 * s.lr.rec[1];
      expect_refused(run(locwk, *c, s, o, g.ip, g.tets, g.tris, g.lfexc), *c, before, 1, 1, name(locwk));
      EXPECT_EQ(run(Entry::twin_locwk, *c, s, o, g.ip, g.tets, g.tris, g.lfexc).ierro, 1);
    }
    {
      Storage s;  // the hash array shorter than its buckets
      s.lr.nwkhsh = s.lr.mhash;
      expect_refused(run(locwk, *c, s, o, g.ip, g.tets, g.tris, g.lfexc), *c, before, 1, 1, name(locwk));
    }
  }
}

// An interior insertion into a fresh cube of side 2 through entry e on s: a success leaves a sound
// mesh, a refusal the data base as it was.
Call insert_interior(Entry e, Storage& s) {
  auto c = cavfix::make_cube(2, 10, 200, 40);
  Opts o;
  const int t = cavfix::inner_tet(*c);
  const auto x = cavfix::tet_centre(*c, t);
  const int p = c->add_point(x[0], x[1], x[2]);
  const Snapshot before(*c);
  Call r = run(e, *c, s, o, p, {t});
  if (r.ierro == 0) {
    EXPECT_EQ(faults(*c), 0) << name(e);
  } else {
    EXPECT_TRUE(Snapshot(*c) == before) << name(e);
  }
  return r;
}

// A change of the caller's storage (spoil) that its layout check refuses with a line holding every
// token, undone by putting back the header, the lengths and the unit as they were.
struct Change {
  const char* what;
  std::function<void(Storage&)> spoil;
  std::vector<std::string> tokens;
};

// Each change refused at the next call on the kept record of entry e (and at the one after), the
// record left unchecked, and the storage, put back, taken again without a line.
void expect_each_refused(Entry e, Storage& s, const std::vector<Change>& changes, const int* const& checked) {
  for (const Change& k : changes) {
    const std::vector<int> work_header(s.wa.a.begin(), s.wa.a.begin() + 24);
    const std::vector<int> loc_header(s.lr.rec.begin(), s.lr.rec.begin() + kLocWkHeader);
    const std::size_t nwords = s.wa.a.size();
    const int n = s.wa.n;
    LocalRecord& l = s.lr;
    const std::array<int, 5> sizes = {l.nlocwk, l.nwksrf, l.nwknew, l.nwkhsh, l.mhash};
    k.spoil(s);
    for (int again = 0; again < 2; ++again) {
      const Call bad = insert_interior(e, s);
      EXPECT_EQ(bad.ierro, 1) << name(e) << ": " << k.what;
      EXPECT_EQ(bad.ifull, 1) << name(e) << ": " << k.what;
      for (const std::string& t : k.tokens) EXPECT_NE(bad.out.find(t), std::string::npos) << k.what << ": " << bad.out;
      EXPECT_EQ(checked, nullptr) << name(e) << ": " << k.what;
    }
    // put back in place (the arrays keep their storage)
    s.wa.a.resize(nwords);
    std::copy(work_header.begin(), work_header.end(), s.wa.a.begin());
    s.wa.n = n;
    std::copy(loc_header.begin(), loc_header.end(), l.rec.begin());
    l.nlocwk = sizes[0], l.nwksrf = sizes[1], l.nwknew = sizes[2], l.nwkhsh = sizes[3], l.mhash = sizes[4];
    const Call good = insert_interior(e, s);
    EXPECT_EQ(good.ierro, 0) << name(e) << ": " << k.what;
    EXPECT_EQ(good.out, "") << name(e) << ": " << k.what;
    EXPECT_NE(checked, nullptr) << name(e) << ": " << k.what;
  }
}

TEST(GeninsDrivers, KeptRecordsCheckEveryChange) {
  // a kept record that passed its check refuses the storage as soon as the caller changes a
  // capacity, a length or the unit, with the check's line, and takes it back once it is sound
  Storage s;
  EXPECT_EQ(insert_interior(Entry::work_kept, s).ierro, 0);
  EXPECT_EQ(s.work_kept.inswrk, s.wa.a.data());
  const std::vector<Change> work = {
      {"no bucket", [](Storage& t) { t.wa.a[2] = 0; }, {"CAPACITY DOES NOT FIT ITS SECTION", "MHASH"}},
      {"too many local faces", [](Storage& t) { t.wa.a[0] += 1; }, {"CAPACITY DOES NOT FIT ITS SECTION", "MFACEL"}},
      {"a negative capacity", [](Storage& t) { t.wa.a[15] = -1; }, {"CAPACITY DOES NOT FIT ITS SECTION", "MTYPED"}},
      {"a ridge list past the array", [](Storage& t) { t.wa.a[22] += 1; }, {"INSWRK: ARRAY TOO SHORT"}},
      {"a shorter array", [](Storage& t) { t.wa.a.pop_back(); }, {"INSWRK: ARRAY TOO SHORT"}},
      {"a bad unit", [](Storage& t) { t.wa.n = 0; }, {"INSWRK: BAD SIZE UNIT"}},
  };
  expect_each_refused(Entry::work_kept, s, work, s.work_kept.inswrk);
  // another array: the record is cut on it, its lists in the new array
  {
    WorkArray other(64, 16);
    std::swap(s.wa, other);
    EXPECT_EQ(insert_interior(Entry::work_kept, s).ierro, 0);
    EXPECT_EQ(s.work_kept.inswrk, s.wa.a.data());
    EXPECT_EQ(s.work_kept.w.faloc.get(), s.wa.a.data() + 24);
    EXPECT_EQ(s.work_kept.w.caps.loc, 32 * 64);
  }
  // the local record: its capacities, lengths and hash size
  EXPECT_EQ(insert_interior(Entry::locwk_kept, s).ierro, 0);
  EXPECT_EQ(s.locwk_kept.rec, s.lr.rec.data());
  const std::vector<Change> loc = {
      {"a negative capacity", [](Storage& t) { t.lr.rec[8] = -1; }, {"INSLOCWK: NEGATIVE CAPACITY"}},
      {"more local faces than the surface array holds", [](Storage& t) { t.lr.rec[0] += 1; },
       {"INSLOCWK: ARRAY TOO SHORT", "WKSRF"}},
      {"a short new-face array", [](Storage& t) { t.lr.nwknew -= 1; }, {"INSLOCWK: ARRAY TOO SHORT", "WKNEW"}},
      {"a stack too small for step 2", [](Storage& t) { t.lr.rec[9] = t.lr.nlocwk; }, {"WORK EXCEEDED !!!"}},
      {"a record too short for its stack", [](Storage& t) { t.lr.nlocwk = kLocWkHeader + 2 * t.lr.rec[1]; },
       {"WORK EXCEEDED !!!"}},
      {"no bucket", [](Storage& t) { t.lr.mhash = 0; }, {"INSLOCWK: BAD HASH SIZES"}},
  };
  expect_each_refused(Entry::locwk_kept, s, loc, s.locwk_kept.rec);
  // another record and arrays: the kept record is cut on them; moved, it stays whole
  {
    LocalRecord other(64);
    std::swap(s.lr, other);
    EXPECT_EQ(insert_interior(Entry::locwk_kept, s).ierro, 0);
    EXPECT_EQ(s.locwk_kept.w.faloc.get(), s.lr.srf.data());
    EXPECT_EQ(s.locwk_kept.w.neg.get(), s.lr.rec.data() + kLocWkHeader);
    LocWkRecord moved = std::move(s.locwk_kept);
    s.locwk_kept = std::move(moved);
    EXPECT_EQ(insert_interior(Entry::locwk_kept, s).ierro, 0);
    EXPECT_EQ(s.locwk_kept.rec, s.lr.rec.data());
  }
  // no storage at all (null arrays, zero sizes) on a record never checked: refused, not read
  {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int p = c->add_point(x[0], x[1], x[2]);
    const Snapshot before(*c);
    int elsup[10] = {t}, fasup[10] = {};
    CavLists cav{9, 1, elsup, 9, 0, fasup};
    CavMesh m = c->view();
    int ifull = 0, ierro = 0, iinfo[7] = {};
    double rinfo[3] = {};
    InsWrkRecord work;
    LocWkRecord loc;
    testing::internal::CaptureStdout();
    insmetgen_work_(m, o.iopt, o.ropt, p, 0, nullptr, cav, ifull, iinfo, rinfo, ierro, nullptr, 0, 0, work);
    EXPECT_EQ(ierro, 1);
    EXPECT_EQ(ifull, 1);
    ierro = ifull = 0;
    insmetgen_locwk_(m, o.iopt, o.ropt, p, 0, nullptr, cav, ifull, iinfo, rinfo, ierro, 0, 0, nullptr, nullptr, 0, 0,
                     nullptr, nullptr, 0, loc);
    const std::string out = testing::internal::GetCapturedStdout();
    c->sync(m);
    EXPECT_EQ(ierro, 1);
    EXPECT_EQ(ifull, 1);
    EXPECT_NE(out.find("INSWRK: BAD SIZE UNIT"), std::string::npos) << out;
    EXPECT_NE(out.find("INSLOCWK: RECORD SHORTER THAN ITS HEADER"), std::string::npos) << out;
    EXPECT_TRUE(Snapshot(*c) == before);
  }
}

TEST(GeninsDrivers, LocalRecord) {
  // the deflocwksize_ sizes pass both length checks, one word less on either array is refused
  Storage s;
  const int nf = s.lr.rec[0];
  EXPECT_EQ(s.lr.nwksrf, 10 * nf);
  EXPECT_EQ(s.lr.nwknew, 11 * nf);
  for (int which = 0; which < 3; ++which) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const Given g = boundary_point(*c, 0.0);
    const Snapshot before(*c);
    Storage t;
    if (which == 1) t.lr.nwksrf = 10 * nf - 1;
    if (which == 2) t.lr.nwknew = 11 * nf - 1;
    const Call r = run(Entry::locwk, *c, t, o, g.ip, g.tets, g.tris, g.lfexc);
    if (which == 0) {
      EXPECT_EQ(r.ierro, 0);
      EXPECT_EQ(faults(*c), 0);
    } else {
      expect_refused(r, *c, before, 1, 1, which == 1 ? "wksrf" : "wknew");
      EXPECT_NE(r.out.find(which == 1 ? "WKSRF" : "WKNEW"), std::string::npos);
    }
  }
}

TEST(GeninsDrivers, TwoRecords) {
  // two insertions on one mesh, each on a record of its own in turn (as two threads would hold
  // them, the calls serialised), against one record for both
  auto insert_two = [](Entry e, bool two) {
    auto c = cavfix::make_cube(3, 10, 300, 40);
    Storage a, b;
    Opts o;
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int p = c->add_point(x[0], x[1], x[2]);
    EXPECT_EQ(run(e, *c, a, o, p, {t}).ierro, 0);
    const Given g = boundary_point(*c, 0.0);
    EXPECT_EQ(run(e, *c, two ? b : a, o, g.ip, g.tets, g.tris, g.lfexc).ierro, 0);
    EXPECT_EQ(faults(*c), 0);
    return Snapshot(*c);
  };
  for (Entry e : {Entry::work, Entry::full, Entry::locwk, Entry::work_kept, Entry::locwk_kept}) {
    const Snapshot one = insert_two(e, false);
    EXPECT_TRUE(insert_two(e, true) == one) << name(e);
    EXPECT_TRUE(insert_two(Entry::live, false) == one) << name(e);
  }
}

TEST(GeninsDrivers, Retriangulation) {
  Storage s;
  // no room for the new tetrahedra: the capacity message and flag, the data base as it was
  for (Entry e : {Entry::live, Entry::work, Entry::full, Entry::locwk}) {
    auto c = cavfix::make_cube(2, 10, 0, 40);
    Opts o;
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int p = c->add_point(x[0], x[1], x[2]);
    const Snapshot before(*c);
    const Call r = run(e, *c, s, o, p, {t});
    EXPECT_EQ(r.ierro, 1) << name(e);
    EXPECT_EQ(r.ifull, 1) << name(e);
    EXPECT_NE(r.out.find("  ## ERROR: INSCAVITY: INCREASE MELEM "), std::string::npos) << name(e);
    EXPECT_TRUE(Snapshot(*c) == before) << name(e);
  }
  // the kept boundary triangles keep their numbers and vertices; the new tetrahedra take the
  // domain of the cavity side they come from
  for (Entry e : {Entry::work, Entry::locwk}) {
    testing::internal::CaptureStdout();  // the linking reports the internal surface
    auto c = cavfix::make_cube(4, 10, 200, 40, true);
    testing::internal::GetCapturedStdout();
    Opts o;
    const Given g = boundary_point(*c, 0.0);
    const Snapshot before(*c);
    const Call r = run(e, *c, s, o, g.ip, g.tets, g.tris, g.lfexc);
    ASSERT_EQ(r.ierro, 0) << name(e);
    for (int f = 1; f <= before.nf; ++f) {
      if (f == g.tris[0]) continue;
      for (int q = 0; q < 3; ++q)
        EXPECT_EQ(c->bface[std::size_t(f - 1) * 4 + q], before.bface[std::size_t(f - 1) * 4 + q]) << name(e);
    }
    const int dom = before.coltet[std::size_t(g.tets[0] - 1)];
    for (int t = r.nelem0 + 1; t <= c->ne; ++t) EXPECT_EQ(c->coltet[std::size_t(t - 1)], dom) << name(e);
    // a point of domain 2 (x > 2)
    const int t2 = [&] {
      for (int t = 1; t <= c->ne; ++t)
        if (alive(*c, t) && c->coltet[std::size_t(t - 1)] == 2 && cavfix::tet_neighbour(*c, t, 1) > 0 &&
            cavfix::tet_neighbour(*c, t, 2) > 0 && cavfix::tet_neighbour(*c, t, 3) > 0 &&
            cavfix::tet_neighbour(*c, t, 4) > 0 && cavfix::tet_centre(*c, t)[0] > 2.5)
          return t;
      return 0;
    }();
    ASSERT_GT(t2, 0);
    const auto x = cavfix::tet_centre(*c, t2);
    const int p = c->add_point(x[0], x[1], x[2]);
    const int ne0 = c->ne;
    ASSERT_EQ(run(e, *c, s, o, p, {t2}).ierro, 0) << name(e);
    for (int t = ne0 + 1; t <= c->ne; ++t) EXPECT_EQ(c->coltet[std::size_t(t - 1)], 2) << name(e);
    EXPECT_EQ(faults(*c), 0) << name(e);
  }
  // a non-manifold edge with a ring of three triangles (two sides of the cube, the inner plane)
  // takes one edge record and three triangle records
  {
    testing::internal::CaptureStdout();
    auto c = cavfix::make_cube(4, 10, 200, 40, true);
    testing::internal::GetCapturedStdout();
    const int a = c->vid(2, 1, 0), b = c->vid(2, 2, 0);
    int f = 0;
    for (int q = 1; q <= c->nf && f == 0; ++q) {
      const int* v = &c->bface[std::size_t(q - 1) * 4];
      int hit = 0;
      for (int k = 0; k < 3; ++k) hit += (v[k] == a || v[k] == b);
      if (hit == 2) f = q;
    }
    ASSERT_GT(f, 0);
    CavWork& w = s.on_array;
    w.nfacel = 1;
    Cols<int> fl = w.cfaloc();
    for (int k = 1; k <= 3; ++k) fl(k, 1) = c->bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)];
    fl(4, 1) = f;
    CavMesh m = c->view();
    int nednm = -1, nfanm = -1, ierro = -1;
    recordnmedge_full_(m, w, nednm, nfanm, ierro);
    EXPECT_EQ(ierro, 0);
    EXPECT_EQ(nednm, 1);
    EXPECT_EQ(nfanm, 3);
    EXPECT_TRUE((w.ednm[0] == a && w.ednm[1] == b) || (w.ednm[0] == b && w.ednm[1] == a));
    // the record grows by one triangle on that edge, a new edge opens a record of its own
    addnmedge_(b, a, 7, 1, w, nednm, nfanm, ierro);
    EXPECT_EQ(ierro, 0);
    EXPECT_EQ(nednm, 1);
    EXPECT_EQ(nfanm, 4);
    addnmedge_(1, 2, 8, 1, w, nednm, nfanm, ierro);
    EXPECT_EQ(nednm, 2);
    EXPECT_EQ(nfanm, 5);
  }
}

// The tetrahedra holding any of the vertices vs.
std::vector<int> balls(const Cube& c, std::initializer_list<int> vs) {
  std::vector<int> out;
  for (int t = 1; t <= c.ne; ++t) {
    bool in = false;
    for (int k = 1; k <= 4; ++k)
      for (int v : vs) in = in || cavfix::tet_vertex(c, t, k) == v;
    if (in) out.push_back(t);
  }
  return out;
}

TEST(GeninsDrivers, SurfaceStep) {
  Storage s;
  for (Entry e : {Entry::live, Entry::work, Entry::full, Entry::locwk}) {
    // norempts 2: two removed interior points are refused (37), one is accepted
    {
      auto c = cavfix::make_cube(3, 10, 300, 40);
      Opts o;
      inssetnorempts_(0, o.iopt, o.ropt, 2);
      const int v1 = c->vid(1, 1, 1), v2 = c->vid(2, 1, 1);
      const std::vector<int> cav = balls(*c, {v1, v2});
      const int p = c->add_point(1.5, 1.02, 0.97);
      const Snapshot before(*c);
      const Call r = run(e, *c, s, o, p, cav);
      EXPECT_EQ(r.ierro, 37) << name(e);
      EXPECT_EQ(r.iinfo[1], 2) << name(e);
      EXPECT_TRUE(Snapshot(*c) == before) << name(e);
      const Call one = run(e, *c, s, o, p, balls(*c, {v1}));
      EXPECT_EQ(one.ierro, 0) << name(e);
      EXPECT_EQ(one.iinfo[1], 1) << name(e);
      EXPECT_EQ(faults(*c), 0) << name(e);
    }
    // the geometric approximation test refuses a surface point beside a ridge (35); at 0 it runs
    // no test and the edge table refuses the line it would cut (92, the table put back)
    {
      const Case& k = cases().back();
      auto c = cavfix::make_cube(2, 10, 200, 40);
      Opts o;
      const Given g = k.make(*c, o);
      EXPECT_EQ(run(e, *c, s, o, g.ip, g.tets, g.tris, g.lfexc).ierro, 35) << name(e);
      inssetgeoapp_(0, o.iopt, o.ropt, 0.0);
      const Snapshot before(*c);
      EXPECT_EQ(run(e, *c, s, o, g.ip, g.tets, g.tris, g.lfexc).ierro, 92) << name(e);
      EXPECT_TRUE(Snapshot(*c) == before) << name(e);
    }
  }
}

TEST(GeninsDrivers, SurfaceStepInternalSurfaceAndRestart) {
  Storage s;
  // a surface point on a triangle of the internal surface (x = 2) with the cavity on one side of it
  // only: 94, the data base as it was
  for (Entry e : {Entry::live, Entry::work, Entry::twin_full, Entry::twin_locwk}) {
    testing::internal::CaptureStdout();
    auto c = cavfix::make_cube(4, 10, 200, 40, true);
    testing::internal::GetCapturedStdout();
    Opts o;
    int t = 0, f = 0;
    for (int q = 1; q <= c->nf && t == 0; ++q) {
      const int* v = &c->bface[std::size_t(q - 1) * 4];
      const int t1 = v[3], t2 = c->fsufa[std::size_t(q - 1) * 4 + 3];
      if (t1 < 1 || t2 < 1) continue;
      f = q;
      t = t1;
    }
    ASSERT_GT(f, 0);
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    const auto x = centroid(*c, {v[0], v[1], v[2]});
    const double nrm[3] = {1, 0, 0};
    const int p = c->add_point(x[0], x[1], x[2], 2, nrm);
    const Snapshot before(*c);
    const Call r = run(e, *c, s, o, p, {t}, {f}, {f});
    EXPECT_EQ(r.ierro, 94) << name(e);
    EXPECT_TRUE(Snapshot(*c) == before) << name(e);
  }
  // a one-triangle starred cavity holding ipoi1 (a surface vertex re-meshed on one triangle and
  // the tetrahedron on it): the triangle becomes a type-2 new face in a component of its own
  for (const bool local : {false, true}) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    const int v = c->vid(1, 1, 0);
    const int f = triangle_at(*c, 5, v);
    const int t = c->bface[std::size_t(f - 1) * 4 + 3];
    Steps st(local, {t}, {f});
    CavMesh m = c->view();
    testing::internal::CaptureStdout();
    ASSERT_EQ(st.step1(o, m, v), 0) << local;
    ASSERT_EQ(st.cav.nfsup, 1) << local;
    st.step2(o, m, v, {});
    testing::internal::GetCapturedStdout();
    c->sync(m);
    const CavWork& w = st.w();
    ASSERT_EQ(st.ierro, 0) << local;
    EXPECT_EQ(st.irestart, 0) << local;
    ASSERT_EQ(w.nfacel, 1) << local;
    int found = 0;
    for (int k = 1; k <= w.nfnew; ++k) {
      if (w.fanew[std::size_t(4 * (k - 1) + 3)] != 1) continue;
      ++found;
      EXPECT_EQ(w.itype[std::size_t(k - 1)], 2) << local;
    }
    EXPECT_EQ(found, 1) << local;
    const int comp = w.icomp[0];
    ASSERT_GE(comp, 1) << local;
    EXPECT_EQ(w.typcomp[std::size_t(comp - 1)], 2) << local;
    EXPECT_EQ(w.germ[std::size_t(comp - 1)], 1) << local;
  }
  // a border edge whose ends are in the removed-pair list: no new face on it for a line point, one
  // for a surface point
  for (const bool local : {false, true})
    for (const int btype : {1, 2}) {
      auto c = cavfix::make_cube(2, 10, 200, 40);
      Opts o;
      const int f = triangle_at(*c, 5, c->vid(1, 1, 0));
      const int* v = &c->bface[std::size_t(f - 1) * 4];
      const int a = v[0], b = v[1];
      const auto x = centroid(*c, {v[0], v[1], v[2]});
      const double down[3] = {0, 0, -1};
      const int p = c->add_point(x[0], x[1], x[2], btype, down);
      const int pair[2] = {b, a};
      Steps st(local, {v[3]}, {f});
      CavMesh m = c->view();
      testing::internal::CaptureStdout();
      ASSERT_EQ(st.step1(o, m, p), 0) << local << btype;
      st.step2(o, m, p, {f}, 1, pair);
      testing::internal::GetCapturedStdout();
      c->sync(m);
      if (btype == 2) {
        EXPECT_EQ(st.ierro, 0) << local;
      }
      const CavWork& w = st.w();
      int on_edge = 0;
      for (int k = 1; k <= w.nfnew; ++k) {
        const int* fn = &w.fanew[std::size_t(4 * (k - 1))];
        int hit = 0;
        for (int q = 0; q < 3; ++q) hit += (fn[q] == a || fn[q] == b || fn[q] == p);
        on_edge += hit == 3;
      }
      EXPECT_GE(w.nfnew, 2) << local << " point type " << btype;  // the other edges made theirs
      EXPECT_EQ(on_edge, btype == 2 ? 1 : 0) << local << " point type " << btype;
    }
  // a restart after growth: step 2 returns 0 with the restart flag and no new faces, on the
  // operator's record and on a local record
  for (const bool local : {false, true}) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    inssetangm_(0, o.iopt, o.ropt, 120.0);
    const Given g = boundary_point(*c, 0.9);
    Steps st(local, g.tets, g.tris);
    CavMesh m = c->view();
    testing::internal::CaptureStdout();
    st.step1(o, m, g.ip);
    const int nf1 = st.cav.nfsup;
    st.step2(o, m, g.ip, g.lfexc);
    testing::internal::GetCapturedStdout();
    c->sync(m);
    EXPECT_EQ(st.ierro, 0) << local;
    EXPECT_EQ(st.irestart, 1) << local;
    EXPECT_EQ(st.w().nfnew, 0) << local;
    EXPECT_GT(st.cav.nfsup, nf1) << local;
  }
}

TEST(GeninsDrivers, MarksResetBeforeTheStampOverflows) {
  Storage s;
  for (Entry e : {Entry::work, Entry::locwk}) {
    auto c = cavfix::make_cube(2, 10, 200, 40);
    Opts o;
    c->imark = 2147483647 - 10;
    std::fill(c->lelem.begin(), c->lelem.end(), c->imark);
    const int t = cavfix::inner_tet(*c);
    const auto x = cavfix::tet_centre(*c, t);
    const int p = c->add_point(x[0], x[1], x[2]);
    const Call r = run(e, *c, s, o, p, {t});
    EXPECT_EQ(r.ierro, 0) << name(e);
    EXPECT_NE(r.out.find(" ## INFO : RESETTING MARK OF POINTS/ELEMENTS/FACES "), std::string::npos) << name(e);
    EXPECT_LT(c->imark, 1000) << name(e);
    EXPECT_EQ(faults(*c), 0) << name(e);
  }
}

TEST(GeninsDrivers, TrianglesAloneOnAMeshWithoutTetrahedra) {
  // nesup 0 with nfsup > 0 and nelem 0 runs steps 2 and 3: the same triangles from every entry
  Storage s;
  auto surface = [] {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    for (int f = 1; f <= c->nf; ++f) {
      c->bface[std::size_t(f - 1) * 4 + 3] = 0;
      c->fsufa[std::size_t(f - 1) * 4 + 3] = 0;
    }
    c->ne = 0;
    return c;
  };
  std::vector<std::unique_ptr<Cube>> done;
  for (Entry e : {Entry::live, Entry::work, Entry::full, Entry::locwk}) {
    auto c = surface();
    Opts o;
    const int f = triangle_at(*c, 5, c->vid(1, 1, 0));
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    const auto x = centroid(*c, {v[0], v[1], v[2]});
    const double down[3] = {0, 0, -1};
    const int p = c->add_point(x[0], x[1], x[2], 2, down);
    const int nf0 = c->nf;
    const Call r = run(e, *c, s, o, p, {}, {f}, {f});
    EXPECT_EQ(r.ierro, 0) << name(e);
    EXPECT_EQ(c->ne, 0) << name(e);
    EXPECT_EQ(c->nf - nf0, 3) << name(e);
    if (!done.empty()) {
      EXPECT_TRUE(Snapshot(*c) == Snapshot(*done.front())) << name(e);
    }
    done.push_back(std::move(c));
  }
}

TEST(GeninsDrivers, RetriangulationOpenRimEdge) {
  // a surface without tetrahedra, one edge of the split triangle opened (no triangle across it, a
  // line of the edge table):
  // the new triangle on that edge keeps its slot 0, the others are linked both ways
  Storage s;
  for (Entry e : {Entry::live, Entry::work, Entry::full, Entry::locwk}) {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    for (int f = 1; f <= c->nf; ++f) {
      c->bface[std::size_t(f - 1) * 4 + 3] = 0;
      c->fsufa[std::size_t(f - 1) * 4 + 3] = 0;
    }
    c->ne = 0;
    Opts o;
    const int f = triangle_at(*c, 5, c->vid(1, 1, 0));
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    const int a = v[0], b = v[1];
    // the slot of edge (a, b) in f and in the triangle across, both opened
    auto slot_of = [&](int t, int p, int q) {
      const int* u = &c->bface[std::size_t(t - 1) * 4];
      for (int j = 1; j <= 3; ++j) {
        const int x = u[j % 3], y = u[(j + 1) % 3];
        if ((x == p && y == q) || (x == q && y == p)) return j;
      }
      return 0;
    };
    const int ja = slot_of(f, a, b);
    ASSERT_GT(ja, 0);
    const int g = c->fsufa[std::size_t(f - 1) * 4 + std::size_t(ja - 1)];
    ASSERT_GT(g, 0);
    c->fsufa[std::size_t(f - 1) * 4 + std::size_t(ja - 1)] = 0;
    c->fsufa[std::size_t(g - 1) * 4 + std::size_t(slot_of(g, a, b) - 1)] = 0;
    // an open edge is a line of the edge table
    const Hash3Table* table = c->mesh->efr;
    for (int k = 0; k < table->nbuck; ++k)
      for (Hash3Item* it = table->heads[k]; it != nullptr; it = it->next)
        if (it->i1 == std::min(a, b) && it->i2 == std::max(a, b)) it->typ = 1;
    const auto x = centroid(*c, {v[0], v[1], v[2]});
    const double down[3] = {0, 0, -1};
    const int p = c->add_point(x[0], x[1], x[2], 2, down);
    const int nf0 = c->nf;
    const Call r = run(e, *c, s, o, p, {}, {f}, {f});
    ASSERT_EQ(r.ierro, 0) << name(e);
    int on_rim = 0;
    for (int t = 1; t <= c->nf; ++t) {
      const int* u = &c->bface[std::size_t(t - 1) * 4];
      if (u[0] <= 0 || (t <= nf0 && t != f) || (u[0] != p && u[1] != p && u[2] != p)) continue;
      for (int j = 1; j <= 3; ++j) {
        const int n = c->fsufa[std::size_t(t - 1) * 4 + std::size_t(j - 1)];
        const int sx = u[j % 3], sy = u[(j + 1) % 3];
        if ((sx == a && sy == b) || (sx == b && sy == a)) {
          ++on_rim;
          EXPECT_EQ(n, 0) << name(e);
        } else {
          ASSERT_GT(n, 0) << name(e);
          EXPECT_GT(slot_of(n, sx, sy), 0) << name(e);
          EXPECT_EQ(c->fsufa[std::size_t(n - 1) * 4 + std::size_t(slot_of(n, sx, sy) - 1)], t) << name(e);
        }
      }
    }
    EXPECT_EQ(on_rim, 1) << name(e);
  }
}

}  // namespace genins_drivers_test
