// The surface toolkit on two meshes, a cube and a box with a spherical hole, step by step: a
// boundary edge is swapped, a new boundary point gets its surface cavity and is inserted, an
// operation that would move the surface too far from the background is refused, a collapse that the
// cavity operator refuses is unlocked by a Steiner point, and the mesh is compacted; the
// consistency checks of the data base stay clean after each step.
#include <gtest/gtest.h>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/surface/am_bestcoll.hpp"
#include "kernel/surface/am_delselfa.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace {

using srfharness::Harness;

struct Mesh {
  const char* name;
  bool sphere;
  int ref[4];  // the surfaces that the swap, the insertion, the refusal and the collapse work on
};
const Mesh kMeshes[] = {{"cube", false, {1, 2, 3, 4}}, {"sphere in a box", true, {7, 7, 7, 7}}};

// The size of the metric, everywhere: half a cell.
constexpr double kSize = 0.5;

std::unique_ptr<Harness> make(bool sphere) {
  auto h = std::make_unique<Harness>();
  h->c = sphere ? srfharness::sphere_in_box(8, 2, 6, 400) : cavfix::make_cube(4, 400, 4000, 4000);
  for (int v = 1; v <= h->c->np; ++v) srfops::set_size(*h->c, v, kSize);
  h->prepare();
  return h;
}

using cavfix::Opts;

// The whole data base a refusal must leave as it was.
struct Snapshot {
  int np, ne, nf;
  std::vector<int> intmat, esuel, bface, fsufa;
  std::vector<std::array<int, 4>> edges;
  explicit Snapshot(const cavfix::Cube& c)
      : np(c.np), ne(c.ne), nf(c.nf), intmat(c.intmat), esuel(c.esuel), bface(c.bface), fsufa(c.fsufa),
        edges(cavfix::edge_table(c)) {}
  bool operator==(const Snapshot&) const = default;
};

using srfops::edge_type;
using srfops::triangle_of;

// The first live triangle of surface ref whose vertices avoid `avoid`, from triangle `from` on.
int triangle_away(const cavfix::Cube& c, int ref, const std::vector<int>& avoid, int from = 1) {
  for (int f = from; f <= c.nf; ++f) {
    if (!srfops::tri_alive(c, f) || c.lfasu[std::size_t(f - 1)] != ref) continue;
    bool near = false;
    for (int k = 1; k <= 3; ++k)
      for (int v : avoid) near = near || srfops::fv(c, f, k) == v;
    if (!near) return f;
  }
  return 0;
}

// Step: the first triangle of surface ref with a swappable edge swaps it, keeping p.
void swap_an_edge(Harness& h, int ref, std::vector<int>& touched) {
  cavfix::Cube& c = *h.c;
  const std::vector<int> tagvol(2, 1);
  for (int f = 1; f <= c.nf; ++f) {
    if (!srfops::tri_alive(c, f) || c.lfasu[std::size_t(f - 1)] != ref) continue;
    FaceSwapEval ev;
    tryfacswp_(c.view(), Vec1<const int>(nullptr), h.back.b, f, ev);
    for (int k = 1; k <= 3; ++k) {
      if (ev.status[k - 1] != 1 || ev.anew[k - 1] < 0.8) continue;
      const int a = srfops::fv(c, f, k % 3 + 1), b = srfops::fv(c, f, (k + 1) % 3 + 1);
      const int p = ev.g[2 * k - 2], r = ev.g[2 * k - 1];
      FaceSwapWork w;
      Opts o;
      int nelem0 = 0, nface0 = 0, ierr = -1;
      CavMesh m = c.view();
      dofaceswp_(m, o.iopt, o.ropt, Vec1<const int>(nullptr), Vec1<const int>(tagvol.data()), w, f, p, k, -1.0,
                 -1.0, nullptr, nelem0, nface0, ierr);
      c.sync(m);
      ASSERT_EQ(ierr, 0);
      h.measure();
      EXPECT_FALSE(srfops::tri_alive(c, f));
      EXPECT_GT(triangle_of(c, b, p, r), nface0);
      EXPECT_GT(triangle_of(c, a, r, p), nface0);
      EXPECT_EQ(triangle_of(c, a, b, p), 0);
      EXPECT_EQ(edge_type(c, a, b), -1);
      EXPECT_EQ(edge_type(c, p, r), 0);
      touched = {a, b, p, r};
      return;
    }
  }
  FAIL() << "no swappable edge on surface " << ref;
}

// The position and normal of a new point of triangle f: its centroid, on the sphere of the hole
// for the sphere, moved by `depth` into the domain along the normal.
void new_point_of(const cavfix::Cube& c, int f, bool sphere, double depth, double* x, double* nrm) {
  for (int q = 0; q < 3; ++q) {
    x[q] = 0.0;
    for (int k = 1; k <= 3; ++k) x[q] += srfops::xyz(c, srfops::fv(c, f, k))[q] / 3.0;
  }
  if (sphere) {
    double d[3] = {x[0] - 4.0, x[1] - 4.0, x[2] - 4.0};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int q = 0; q < 3; ++q) x[q] = 4.0 + 2.0 * d[q] / r, nrm[q] = -d[q] / r;
  } else {
    int flag = 0;
    gnorfaeps_(0, Cols<const double>(c.coord.data(), 3), &c.bface[std::size_t(f - 1) * 4], nrm, flag);
  }
  for (int q = 0; q < 3; ++q) x[q] -= depth * nrm[q];
}

struct Insertion {
  int ip = 0, nfac = 0, nesup = 0, ierr = -1, ierro = -1;
  double a0 = 0.0, a1 = 0.0, q1 = 0.0;
  int code = -1;
};

// A new surface point on seed triangle f of surface ref, `depth` off the surface: its surface cavity
// (grown and reduced by delselfa_, or the seed alone with its volume cavity), the present and new
// approximation values of that cavity, and its insertion through the cavity operator.
Insertion insert_point(Harness& h, int f, int ref, bool sphere, double depth, double tol, bool grow) {
  cavfix::Cube& c = *h.c;
  Insertion r;
  double x[3], nrm[3];
  new_point_of(c, f, sphere, depth, x, nrm);
  r.ip = c.add_point(x[0], x[1], x[2], 2, nrm);
  srfops::set_size(c, r.ip, kSize);
  c.bconi[std::size_t(c.lpoib[std::size_t(r.ip - 1)] - 1) * 6 + 4] = ref;
  std::vector<int> lfac(kSwapFaces + 1, 0), work(kSwapFaces + 1, 0), esup(kSwapShell + 1, 0),
      protect(std::size_t(c.mpoin), 0);
  lfac[0] = f;
  r.nfac = 1;
  const SrfBoundary m = h.boundary();
  const SrfFan fan = h.fan();
  if (grow) {
    delselfa_(c.mesh.get(), tol, m, fan, h.back.b, c.nf, c.ne, Cols<const int>(c.intmat.data(), 4),
              Cols<const int>(c.esuel.data(), 4), Vec1<const int>(protect.data()), r.ip, h.counter,
              Vec1<int>(h.pstamp.data()), Vec1<int>(h.fstamp.data()), Vec1<int>(h.tstamp.data()), kSwapFaces,
              r.nfac, Vec1<int>(lfac.data()), Vec1<int>(work.data()), kSwapShell, r.nesup, Vec1<int>(esup.data()),
              r.ierr);
  } else {
    am_marksrfcav_(h.counter, Vec1<int>(h.fstamp.data()), r.nfac, Vec1<const int>(lfac.data()));
    srfvolcav_(r.ip, c.nf, c.ne, Cols<const int>(c.bface.data(), 4), Cols<const int>(c.fsufa.data(), 4),
               Cols<const int>(c.intmat.data(), 4), Cols<const int>(c.esuel.data(), 4), h.counter,
               Vec1<int>(h.fstamp.data()), Vec1<int>(h.tstamp.data()), r.nfac, Vec1<const int>(lfac.data()),
               kSwapShell, r.nesup, Vec1<int>(esup.data()), r.ierr);
  }
  if (r.ierr != 0) return r;
  am_chkgeoapp0_(r.nfac, Vec1<const int>(lfac.data()), Cols<const int>(c.bface.data(), 4),
                 Vec1<const int>(c.lfasu.data()), m, h.back.b, r.a0);
  am_chkgeoapp1_(fan, h.counter, Vec1<int>(h.pstamp.data()), Vec1<int>(h.fstamp.data()), r.ip, 2, r.nfac,
                 Vec1<const int>(lfac.data()), 0, Cols<const int>(nullptr, 2), m, h.back.b, r.q1, r.a1, r.code);
  CavLists cav;
  cav.mesup = kSwapShell;
  cav.nesup = r.nesup;
  cav.elsup = esup.data();
  cav.mfsup = kSwapFaces;
  cav.nfsup = r.nfac;
  cav.fasup = lfac.data();
  Opts o;
  CavWork w;
  CavMesh cm = c.view();
  int ifull = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen_(cm, o.iopt, o.ropt, r.ip, r.nfac, lfac.data(), cav, w, ifull, iinfo, rinfo, r.ierro);
  c.sync(cm);
  if (r.ierro == 0) h.measure();
  return r;
}

using srfops::tets_with;
using srfops::tris_with;

// Whether the ball of p re-meshed around q as it stands has a tetrahedron that is not positive on a
// face towards another tetrahedron (a face on the boundary would join the surface cavity instead).
bool locked(const cavfix::Cube& c, int p, int q) {
  for (int e : tets_with(c, p)) {
    int v[4], jp = 0;
    bool has_q = false;
    for (int k = 1; k <= 4; ++k) {
      v[k - 1] = srfops::tv(c, e, k) == p ? q : srfops::tv(c, e, k);
      if (srfops::tv(c, e, k) == p) jp = k;
      has_q = has_q || srfops::tv(c, e, k) == q;
    }
    if (has_q || c.esuel[std::size_t(e - 1) * 4 + std::size_t(jp - 1)] <= 0) continue;
    if (volsimp_(srfops::xyz(c, v[0]), srfops::xyz(c, v[1]), srfops::xyz(c, v[2]), srfops::xyz(c, v[3])) <= 0.0)
      return true;
  }
  return false;
}

// Step: a surface point p of surface ref away from `avoid` is collapsed onto the target that
// am_bestcoll_ chooses, by a caller whose cavities may not grow, once the interior neighbour along
// p's inward normal has been raised to a fifth of its height over p, so that the ball of p cannot
// be re-meshed around the target. The cavity operator refuses; a Steiner point under the target
// lets the collapse through.
void unlock_a_collapse(Harness& h, int ref, const std::vector<int>& avoid, double tol) {
  cavfix::Cube& c = *h.c;
  const SrfBoundary m = h.boundary();
  int p = 0, ipins = 0;
  double a0 = 0.0, a1 = 0.0, q1 = 0.0;
  std::vector<int> fan;
  for (int v = 1; v <= c.np && p == 0; ++v) {
    const int ib = c.lpoib[std::size_t(v - 1)];
    if (ib < 1 || c.bconi[std::size_t(ib - 1) * 6 + 3] != 2) continue;
    fan = tris_with(c, v);
    bool near = fan.empty();
    for (int f : fan) {
      near = near || c.lfasu[std::size_t(f - 1)] != ref;
      for (int k = 1; k <= 3; ++k)
        for (int a : avoid) near = near || srfops::fv(c, f, k) == a;
    }
    if (near) continue;
    // the interior neighbour most along the inward normal
    const double* n = &c.bconr[std::size_t(ib - 1) * 5 + 2];
    double best = 0.9;
    int d = 0;
    for (int e : tets_with(c, v))
      for (int k = 1; k <= 4; ++k) {
        const int w = srfops::tv(c, e, k);
        if (w == v || c.lpoib[std::size_t(w - 1)] != 0) continue;
        double u[3], len = 0.0;
        for (int q = 0; q < 3; ++q) u[q] = srfops::xyz(c, w)[q] - srfops::xyz(c, v)[q], len += u[q] * u[q];
        const double along = -(u[0] * n[0] + u[1] * n[1] + u[2] * n[2]) / std::sqrt(len);
        if (along > best) best = along, d = w;
      }
    if (d == 0) continue;
    double* xd = &c.coord[std::size_t(d - 1) * 3];
    const double keep[3] = {xd[0], xd[1], xd[2]};
    for (int q = 0; q < 3; ++q) xd[q] = srfops::xyz(c, v)[q] + 0.2 * (keep[q] - srfops::xyz(c, v)[q]);
    bool valid = true;
    for (int e : tets_with(c, d)) valid = valid && h.det6(e) > 0.0;
    if (valid) {
      am_chkgeoapp0_(int(fan.size()), Vec1<const int>(fan.data()), Cols<const int>(c.bface.data(), 4),
                     Vec1<const int>(c.lfasu.data()), m, h.back.b, a0);
      int ctype = -1, code = -1;
      am_bestcoll_(h.fan(), h.counter, Vec1<int>(h.pstamp.data()), Vec1<int>(h.fstamp.data()), v, ctype,
                   int(fan.size()), Vec1<const int>(fan.data()), 0, Cols<const int>(nullptr, 2), m, h.back.b, a0, tol,
                   ipins, a1, q1, code);
      const bool surface_target =
          ipins > 0 && c.bconi[std::size_t(c.lpoib[std::size_t(ipins - 1)] - 1) * 6 + 3] == 2;
      if (surface_target && locked(c, v, ipins)) p = v;
    }
    if (p == 0) xd[0] = keep[0], xd[1] = keep[1], xd[2] = keep[2];
  }
  ASSERT_GT(p, 0) << "no surface point whose collapse can be locked";
  h.measure();
  srfops::expect_valid(c);
  EXPECT_TRUE(a1 >= tol || a1 >= a0);
  const std::vector<int> ball = tets_with(c, p);

  // refused as it stands
  std::vector<int> elsup(kSteinerTets, 0), fasup(kSteinerFaces, 0);
  auto lists = [&]() {
    std::copy(ball.begin(), ball.end(), elsup.begin());
    std::copy(fan.begin(), fan.end(), fasup.begin());
    CavLists cav;
    cav.mesup = kSteinerTets;
    cav.nesup = int(ball.size());
    cav.elsup = elsup.data();
    cav.mfsup = kSteinerFaces;
    cav.nfsup = int(fan.size());
    cav.fasup = fasup.data();
    return cav;
  };
  Opts o;
  inssetngwstp_(0, o.iopt, o.ropt, 0);
  CavWork w;
  const Snapshot before(c);
  {
    CavLists cav = lists();
    CavMesh cm = c.view();
    int ifull = 0, ierro = 0, iinfo[7] = {};
    double rinfo[3] = {};
    insmetgen_(cm, o.iopt, o.ropt, ipins, int(fan.size()), fasup.data(), cav, w, ifull, iinfo, rinfo, ierro);
    c.sync(cm);
    ASSERT_NE(ierro, 0);
    EXPECT_NE(ierro, 35);  // not for the surface: for the volume under it
  }
  ASSERT_TRUE(Snapshot(c) == before);
  ASSERT_EQ(srfharness::faults(c), "") << "after the refused collapse";

  // unlocked by a Steiner point under the target
  srfops::VolBackground vb(c);
  CavLists cav = lists();
  SteinerWork sw;
  CavMesh cm = c.view();
  const int np0 = c.np;
  int ierr = -1;
  testing::internal::CaptureStdout();
  am_insteiner3_(cm, o.iopt, o.ropt, c.mpoin, Vec1<int>(), vb.bk, Vec1<int>(vb.gerbk.data()), ipins, -1.0, cav, w, sw,
                 ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  c.sync(cm);
  c.np = cm.npoin;
  c.nbp = cm.nbpoi;
  ASSERT_EQ(ierr, 0) << out;
  h.measure();
  EXPECT_EQ(c.np, np0 + 1);
  EXPECT_EQ(c.lpoib[std::size_t(c.np - 1)], 0);  // the Steiner point is interior
  EXPECT_FALSE(tets_with(c, c.np).empty());
  EXPECT_TRUE(tets_with(c, p).empty());
  EXPECT_TRUE(tris_with(c, p).empty());
  for (const auto& e : cavfix::edge_table(c)) EXPECT_TRUE(e[0] != p && e[1] != p);
  double afan = 0.0;
  fan = tris_with(c, ipins);
  am_chkgeoapp0_(int(fan.size()), Vec1<const int>(fan.data()), Cols<const int>(c.bface.data(), 4),
                 Vec1<const int>(c.lfasu.data()), m, h.back.b, afan);
  EXPECT_GE(afan, std::min(tol, a0) - 1e-12);
}

}  // namespace

TEST(SurfaceHarness, MeshesStartClean) {
  for (const Mesh& mesh : kMeshes) {
    SCOPED_TRACE(mesh.name);
    auto h = make(mesh.sphere);
    EXPECT_EQ(srfharness::faults(*h->c), "");
    srfops::expect_valid(*h->c);
    EXPECT_GT(h->geoapp(), 0.9);
    const double v = mesh.sphere ? 512.0 - 4.0 / 3.0 * M_PI * 8.0 : 64.0;
    EXPECT_NEAR(h->volume0, v, mesh.sphere ? 0.05 * v : 1e-9);
  }
}

TEST(SurfaceHarness, SwapInsertRefuseAndCompact) {
  for (const Mesh& mesh : kMeshes) {
    SCOPED_TRACE(mesh.name);
    auto h = make(mesh.sphere);
    cavfix::Cube& c = *h->c;
    const double tol = 0.8;
    auto volume_kept = [&](double vol, double rel) {
      if (mesh.sphere)
        EXPECT_NEAR(h->volume(), vol, rel * vol);
      else
        EXPECT_NEAR(h->volume(), 64.0, 1e-9);
    };

    // 1. A boundary edge is swapped through the cavity operator.
    std::vector<int> touched;
    swap_an_edge(*h, mesh.ref[0], touched);
    ASSERT_EQ(srfharness::faults(c), "") << "after the swap";
    srfops::expect_valid(c);
    volume_kept(h->volume0, 1e-3);
    EXPECT_GE(h->geoapp(), tol);

    // 2. A new boundary point on the surface: its surface cavity keeps to the surface, and the
    // cavity operator replaces the cavity by the point's fan.
    const int f1 = triangle_away(c, mesh.ref[1], touched, 2);
    ASSERT_GT(f1, 0);
    const double vol1 = h->volume();
    const Insertion in = insert_point(*h, f1, mesh.ref[1], mesh.sphere, 0.0, tol, true);
    ASSERT_EQ(in.ierr, 0);
    EXPECT_GE(in.nfac, 1);
    EXPECT_GE(in.nesup, 1);
    EXPECT_EQ(in.code, kGeoappOk);
    EXPECT_GE(in.a1, tol);
    ASSERT_EQ(in.ierro, 0);
    const std::vector<int> fan = tris_with(c, in.ip);
    EXPECT_EQ(int(fan.size()), in.nfac + 2);  // one triangle per border edge of the cavity
    for (int f : fan) EXPECT_EQ(c.lfasu[std::size_t(f - 1)], mesh.ref[1]);
    double afan = 0.0;
    am_chkgeoapp0_(int(fan.size()), Vec1<const int>(fan.data()), Cols<const int>(c.bface.data(), 4),
                   Vec1<const int>(c.lfasu.data()), h->boundary(), h->back.b, afan);
    EXPECT_NEAR(afan, in.a1, 1e-12);
    ASSERT_EQ(srfharness::faults(c), "") << "after the insertion";
    srfops::expect_valid(c);
    volume_kept(vol1, 2e-3);
    for (int f : fan)
      for (int k = 1; k <= 3; ++k) touched.push_back(srfops::fv(c, f, k));

    // 3. A new point off the surface, with one triangle as its cavity: its fan would tilt away from
    // the surface, below the tolerance and the present value, so the rule of the surface operators
    // refuses it, and so does the cavity operator's own check; nothing changes.
    const int f2 = triangle_away(c, mesh.ref[2], touched, 1);
    ASSERT_GT(f2, 0);
    const Snapshot before(c);
    const Insertion off = insert_point(*h, f2, mesh.ref[2], mesh.sphere, 0.5, tol, false);
    ASSERT_EQ(off.ierr, 0);
    EXPECT_EQ(off.code, kGeoappOk);
    EXPECT_GE(off.a0, tol);
    EXPECT_LT(off.a1, tol);
    EXPECT_LT(off.a1, off.a0);
    EXPECT_EQ(off.ierro, 35);
    Snapshot after(c);
    EXPECT_EQ(after.np, before.np + 1);  // the refused point stays unconnected
    after.np = before.np;
    EXPECT_TRUE(after == before);
    ASSERT_EQ(srfharness::faults(c), "") << "after the refusal";
    for (int k = 1; k <= 3; ++k) touched.push_back(srfops::fv(c, f2, k));

    // 4. A collapse that the cavity operator refuses for the volume under it goes through with a
    // Steiner point.
    const double vol4 = h->volume();
    unlock_a_collapse(*h, mesh.ref[3], touched, tol);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_EQ(srfharness::faults(c), "") << "after the Steiner point and the collapse";
    srfops::expect_valid(c);
    volume_kept(vol4, 2e-3);

    // 5. Compaction: dense arrays, the same elements, the points no element uses gone.
    const auto tets0 = srfops::element_set(c, true), tris0 = srfops::element_set(c, false);
    const auto edges0 = srfops::edge_set(c);
    const double vol5 = h->volume(), geo5 = h->geoapp();
    std::vector<int> lpoin(std::size_t(c.mpoin)), colpoi(std::size_t(c.mpoin), 0), bgerm(std::size_t(c.mpoin), 0);
    for (int v = 1; v <= c.np; ++v) lpoin[std::size_t(v - 1)] = v;
    const CompactArrays a = srfops::compact_arrays(c, lpoin, colpoi, bgerm);
    int memspace[8];
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
    StampCounter counter(c.imark);
    int nlist = 0;
    std::vector<char> used(std::size_t(c.np) + 1, 0);
    for (int e = 1; e <= c.ne; ++e)
      if (srfops::tet_alive(c, e))
        for (int k = 1; k <= 4; ++k) used[std::size_t(srfops::tv(c, e, k))] = 1;
    const int nused = int(std::count(used.begin() + 1, used.end(), 1));
    EXPECT_EQ(used[std::size_t(off.ip)], 0);  // the refused point
    EXPECT_LE(nused, c.np - 2);                // and the collapsed one
    testing::internal::CaptureStdout();
    fastmsh5_(c.mesh.get(), 1, c.np, c.nbp, c.ne, c.nf, a, counter, 0, Cols<int>(nullptr, 2), 0,
              Cols<int>(nullptr, 2), nlist, Vec1<int>(nullptr), nlist, Vec1<int>(nullptr), memspace);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    c.imark = counter.value;
    for (int e = 1; e <= c.ne; ++e) ASSERT_TRUE(srfops::tet_alive(c, e));
    for (int f = 1; f <= c.nf; ++f) ASSERT_TRUE(srfops::tri_alive(c, f));
    EXPECT_EQ(c.np, nused);
    EXPECT_EQ(srfops::element_set(c, true), tets0);
    EXPECT_EQ(srfops::element_set(c, false), tris0);
    EXPECT_EQ(srfops::edge_set(c), edges0);
    ASSERT_EQ(srfharness::faults(c), "") << "after the compaction";
    srfops::expect_valid(c);
    EXPECT_NEAR(h->volume(), vol5, 1e-9 * vol5);
    EXPECT_NEAR(h->geoapp(), geo5, 1e-12);
  }
}
