/*
 * Generates new surface points in front of existing ones: directions with step sizes go into a
 * heap, and the entry of smallest key is taken first to try a candidate on either side of its
 * front point. adddirlist_korvane_ fills the heap through adhedir_korvane_.
 * am_poifrontalsrf_korvane_ runs it over the whole front before it starts to empty the heap, and
 * interpolates the background metric of a point before pushing its directions. Heap records and
 * their front points sit in parallel arrays that are reordered together. A separate function
 * writes surface flags and hands the smoothing to am_optimsurf_.
 */
#include "kernel/legacy/am_locsurf_korvane.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srffront.hpp"
#include "kernel/surface/am_srfplace.hpp"
#include "kernel/surface/am_srfsmoo.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kCos30 = 0.866025403784439;
// These are single-precision literals widened to double, about 0.99000001 and 1.04999995. Writing
// 0.99 or 1.05 as doubles would change the choice for values that fall right on a limit.
constexpr double kAligned = double(0.99f);
constexpr double kWithin5 = double(1.05f);

}  // namespace

void adhedir_korvane_(int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag) {
  adhedirw_(kDirRec8, mheap, nheap, ip, rec, pts, heap, flag);
}

void adddirlist_korvane_(int isecond, int ip, const double* nor, const double* met, const double* met2, int mheap,
                         int& nheap, double* heap, int* pts, double* ratios, int& ierr, double f, const double* g,
                         int option) {
  ierr = 0;
  const double g2 = dot3(g, g);
  double d1[3], d2[3], h1 = 0.0, h2 = 0.0;
  if (!srftangent_dirs_(nor, met, met2, true, ratios, d1, d2, h1, h2)) {
    ierr = 1;
    return;
  }
  // For a zero g the quotient is 0/0, and a comparison with NaN is false, so no direction counts
  // as aligned. In option 1 the directions of such a point all carry kUnaligned and are still
  // sorted by size among themselves.
  auto aligned = [&](const double* d) {
    const double c = dot3(g, d);
    return c * c / (dot3(d, d) * g2) > kAligned;
  };
  // The normal and the step travel with the direction because the generation reads them back as
  // the candidate's first normal and its distance from the front point. False means the list is
  // full, and the caller then stops pushing.
  auto put = [&](double key, const double* d, double h) {
    const double rec[kDirRec8] = {key, d[0], d[1], d[2], nor[0], nor[1], nor[2], h};
    int full = 0;
    adhedir_korvane_(mheap, nheap, ip, rec, pts, heap, full);
    if (full == 0) return true;
    kline("  ## no enough memory ... in heap list ");
    ierr = 1;
    return false;
  };
  // the two diagonals between a (size ha) and b (size hb)
  auto diagonals = [&](const double* a, double ha, const double* b, double hb, double* dp, double* dm) {
    // The result is (0.5 ha a + cos30 hb b) / sz, the side of a triangle whose base lies along a.
    // With ha = hb = 1, th is 30 degrees and sz is 1, so dp stands 60 degrees from a and the step
    // closes an equilateral triangle.
    const double x = 0.5 * ha, y = kCos30 * hb;
    const double th = std::atan2(x, y);
    for (int q = 0; q < 3; ++q) {
      dp[q] = std::sin(th) * a[q] + std::cos(th) * b[q];
      dm[q] = std::sin(th) * a[q] - std::cos(th) * b[q];
    }
    return std::make_pair(th, std::sqrt(x * x + y * y));
  };
  if (option >= 2) {
    kprint("  add directions w/ option", option);
    // g takes the place of the eigen-direction it lies along, so h1 has to be the size in that
    // direction. Only the sizes matter after the exchange, since the pushed directions are built
    // from g and n x g.
    if (!aligned(d1)) {
      std::swap(h1, h2);
      for (int q = 0; q < 3; ++q) std::swap(d1[q], d2[q]);
    }
    double ng[3];
    crosprod3_(nor, g, ng);
    kprint("  pridir =", g[0], g[1], g[2]);
    kprint("  eigvec3d.1 =", g[0], g[1], g[2]);
    kprint("  eigvec3d.2 =", ng[0], ng[1], ng[2]);
    const double k1 = (f + h1) * (option == 3 ? 2.0 : 1.0);
    kprint("  add direction (h)", g[0], g[1], g[2]);
    kprint("  w/ size", h1, "and priosize", k1);
    if (!put(k1, g, h1)) return;
    const double dbl = option == 2 ? 2.0 : 1.0;
    if (isecond != 0) {
      const double k2 = (f + h2) * dbl;
      kprint("  add direction (hort)", ng[0], ng[1], ng[2]);
      kprint("  w/ size", h2, "and priosize", k2);
      put(k2, ng, h2);
      return;
    }
    double dp[3], dm[3];
    const auto [th, sz] = diagonals(g, h1, ng, h2, dp, dm);
    kprint("  angle = ", th);
    kprint("  h = ", h1);
    kprint("  hort = ", h2);
    const double k3 = (f + sz) * dbl;
    for (const double* d : {static_cast<const double*>(dp), static_cast<const double*>(dm)}) {
      kprint("  add direction (hdiag)", d[0], d[1], d[2]);
      kprint("  w/ size", sz, "and priosize", k3);
      if (!put(k3, d, sz)) return;
    }
    return;
  }
  // The margin keeps the order when the sizes are nearly equal: 1.04 against 1.00 stays as it is,
  // 1.20 against 1.00 is exchanged so that the smaller size leads.
  if (h1 > kWithin5 * h2) {
    std::swap(h1, h2);
    for (int q = 0; q < 3; ++q) std::swap(d1[q], d2[q]);
  }
  auto key = [&](double h, const double* d) { return h + (option == 1 && !aligned(d) ? kUnaligned : 0.0); };
  kprint("  add direction", d1[0], d1[1], d1[2]);
  if (!put(key(h1, d1), d1, h1)) return;
  if (isecond != 0) {
    kprint("  add direction", d2[0], d2[1], d2[2]);
    put(key(h2, d2), d2, h2);
    return;
  }
  double dp[3], dm[3];
  const double sz = diagonals(d1, h1, d2, h2, dp, dm).second;
  kprint("  add direction", dp[0], dp[1], dp[2]);
  if (!put(key(sz, dp), dp, sz)) return;
  kprint("  add direction", dm[0], dm[1], dm[2]);
  put(key(sz, dm), dm, sz);
}

double korvane_offset_(const double* x) {
  // With x[0] - x[1] = 1, d is 0.7071 and the offset 0.0707. The offset rises towards 5 as d falls
  // to 0.01 and is 0 from there on, so the division never meets a d near zero.
  const double d = double(0.70710677f) * std::fabs(x[0] - x[1]);
  return d <= 0.01 ? 0.0 : 0.05 / d;
}

namespace {

// The debug meshes of the generation: the new points as corners, joined to their front points, and
// the metric.
void write_front_dumps(SrfEdgeMesh& m, const SrfFrontWork& fw, int np0, bool corners, bool edges) {
  const CavMesh& c = m.cav;
  const Cols<const double> xyz(c.coord, 3);
  const Cols<const int> tets(c.intmat, 4), tris(c.bface, 4);
  const Vec1<const int> tref(c.coltet), fref(c.lfasu);
  if (corners && !gmfwrtmsh_cor_("point_fr0.meshb", 3, c.npoin, np0, c.nelem, c.nface, xyz, tets, tref, tris, fref))
    gmf_debug_unwritten("point_fr0.meshb");
  if (!edges) return;
  if (!gmfwrtmsh_edg_("point_fr.meshb", 3, c.npoin, np0, c.nelem, c.nface, xyz, Vec1<const int>(fw.origin), tets,
                      tref, tris, fref, 0))
    gmf_debug_unwritten("point_fr.meshb");
  if (!gmfwrtmet_("point_fr.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("point_fr.solb");
}

}  // namespace

void am_poifrontalsrf_korvane_(SrfEdgeMesh& m, SrfFrontWork& fw, Cols<const double> dirbk, int iref, int nfront,
                               int& ncreated, int* created, double* keys, int& ierr) {
  CavMesh& c = m.cav;
  ncreated = 0;
  ierr = 0;
  const int isecond = at(m.iopt, Iopt::frontal_mode), verbosity = at(m.iopt, Iopt::verbosity);
  const Cols<double> xyz(c.coord, 3), met(c.met, 6), bconr(c.bconr, 5);
  const Cols<int> bconi(c.bconi, 6);
  const SrfPlaceCtx& pc = fw.place;
  auto bak = [&](int v) { return fw.bakmet + std::size_t(v - 1) * 6; };
  // the priority direction at the metric-background triangle ifmet (zero where the field has none)
  auto pridir = [&](const double* x, int ifmet, double* g) {
    g[0] = g[1] = g[2] = 0.0;
    if (dirbk.data() == nullptr) return;
    int flag = 0;
    am_itpsrfbakdist_(pc, x, ifmet, dirbk, g, flag);
    // A failed interpolation counts as a missing field, so whatever was left in g cannot act as a
    // priority direction.
    if (flag != 0) g[0] = g[1] = g[2] = 0.0;
  };
  kprint(" dirbk ", dirbk.data() != nullptr ? 1 : 0);
  kprint(c.npoin, c.nelem, c.nface, c.nbpoi);
  kline(" Allo ");
  // Points numbered above np0 are the ones created here; the messages, the dumps and the final
  // count tell them apart by it.
  const int np0 = c.npoin;
  int nheap = 0, ntest = 0;
  SurfMesh sm = c.mesh != nullptr ? surf_mesh_of(*c.mesh) : SurfMesh{};
  for (int i = 0; i < nfront; ++i) {
    const int p = fw.front[i];
    const int ib = c.lpoib[p - 1];
    if (ib < 1) continue;
    // adddirlist_korvane_ compares the anisotropy of this metric with that of the point's own, so
    // it must be in place before the directions are built. The offset 2 leads to the normal,
    // entries 3 to 5 of the record.
    am_itpsrfmet_(pc, xyz.col(p), bconr.col(ib) + 2, iref, bconi(2, ib), bak(p));
    double nors[3 * kFrontNormals];
    const int nnor = srffront_normals_(m, sm, p, ib, iref, nors);
    double g[3];
    pridir(xyz.col(p), bconi(6, ib), g);
    const double f = korvane_offset_(xyz.col(p));
    // Each normal of the point puts its own tangent directions on the list. derr stays local: the
    // loop goes on to the next normal with whatever has been stored.
    for (int j = 0; j < nnor; ++j) {
      double ratios[2];
      int derr = 0;
      adddirlist_korvane_(isecond, p, nors + 3 * j, met.col(p), bak(p), fw.mheap, nheap, fw.heap, fw.hpts, ratios,
                          derr, f, g, 1);
    }
  }
  OctPointQueryWork qwork;
  for (;;) {
    kprint("  VORN : Statement 2000 hit, nhdir = ", nheap);
    // Nothing is pushed inside this loop and each pass takes the root away, so it ends once the
    // initial entries are used up.
    if (nheap == 0) break;
    double rec[kDirRec8];
    // The record and its point are copied before rehdirw_ removes the root and reorders both
    // arrays.
    std::copy(fw.heap, fw.heap + kDirRec8, rec);
    const int p = fw.hpts[0];
    kline("  ");
    kprint("  VORN : New direction is given by pt", p);
    kprint("  VORN : hmet =", rec[7], "dir=", rec[1], rec[2], rec[3]);
    rehdirw_(kDirRec8, nheap, 1, fw.hpts, fw.heap);
    const int ibp = c.lpoib[p - 1];
    if (ibp < 1) continue;
    for (const double s : {-1.0, 1.0}) {
      // These are the first slots past the current counts, worked out again for each side. While a
      // refused candidate leaves the counts as they were, the next one overwrites its slots.
      const int ip = c.npoin + 1, ibn = c.nbpoi + 1;
      if (ip > m.mpoin || ibn > m.mboun) {
        kprint("  ## ERROR : NO ENOUGH MEMORY AVAILABLE ", ip, c.nbpoi);
        ierr = 1;
        kline("  VORN End am_pointfrontsrf");
        return;
      }
      const int ipgeo = bconi(2, ibp);
      if (ipgeo < 1) {
        // without a germ the walk has no start: the candidate is dropped
        kprint("  ## ERROR: INVALID DIST-CAD GERM  POINT ", ipgeo);
        if (p > np0)
          kprint("  FOR CREATED FRONT POINT IP ", p);
        else
          kprint("  FOR INITIAL POINT IP ", p, bconi(3, ibp));
        continue;
      }
      fw.origin[ip] = p;
      const int row[6] = {ip, 0, 0, 2, iref, 0};
      for (int q = 0; q < 6; ++q) bconi(q + 1, ibn) = row[q];
      // The first two reals are inherited only from a front point whose own entry 4 is 2, the
      // value given to the candidate; otherwise they start at 0.
      bconr(1, ibn) = bconi(4, ibp) == 2 ? bconr(1, ibp) : 0.0;
      bconr(2, ibn) = bconi(4, ibp) == 2 ? bconr(2, ibp) : 0.0;
      for (int q = 0; q < 3; ++q) bconr(3 + q, ibn) = rec[4 + q];
      // With a step of 0.1 along (1, 0, 0) the two sides start at x - 0.1 and x + 0.1. This
      // position and the metric copied from p are starting values for srffront_place_.
      for (int q = 0; q < 3; ++q) xyz(q + 1, ip) = xyz(q + 1, p) + s * rec[7] * rec[1 + q];
      for (int q = 1; q <= 6; ++q) met(q, ip) = met(q, p);
      if (!srffront_place_(m, fw, p, ibp, ip, ibn, iref, ipgeo)) continue;
      // Counts the candidates that could be placed, whether or not the filter keeps them
      // afterwards.
      ++ntest;
      if (!srffront_accept_(m, fw, qwork, p, ip, ibn, iref, ipgeo)) continue;
      double g[3];
      pridir(xyz.col(ip), bconi(6, ibn), g);
      kprint(" npoi1", ip, "dirpo ", g[0], g[1], g[2]);
      created[ncreated] = ip;
      keys[ncreated] = double(fw.gen[ip]);
      ++ncreated;
      if (ncreated % 10 == 0) {
        kprint(ncreated, " created ");
        // a full dump at every tenth point only when the stages are dumped: on a large surface it
        // would rewrite the mesh for every ten points
        if (stage_dumps(m.iopt)) write_front_dumps(m, fw, np0, true, true);
        bystep_();
      }
    }
  }
  kprint(" number of created points ", c.npoin - np0);
  write_front_dumps(m, fw, np0, true, false);
  kprint(c.npoin - np0, " points  created ");
  kprint(" number of test ", ntest);
  if (verbosity >= 2) write_front_dumps(m, fw, np0, false, true);
  kline("  VORN End am_pointfrontsrf");
}

void am_optimsurf_korvane_(CavMesh& m, int mpoin, const int* iopt, const SrfBackground& b, int nsurf,
                           Vec1<const int> tagsurf, Vec1<int> notsurf, Vec1<const int> tagvol, Vec1<const int> map,
                           SrfSmoothWork& w, double& qfbound, double& qebound, int& ierr) {
  const SrfSmoothOptions o = SrfSmoothOptions::from_iopt(iopt, tagsurf, tagvol, map);
  const bool runs = (o.adapt >= 1 || o.adapt == -7) && o.smoothing >= 1;
  // The flags are written only when both switches let the smoothing run; otherwise notsurf keeps
  // its content. am_optimsurf_ is called either way and gets its surface choice through o, not
  // through notsurf.
  if (runs && notsurf.data() != nullptr)
    for (int s = 1; s <= nsurf; ++s) notsurf[s] = tagsurf[s] == 0 ? 1 : 0;
  am_optimsurf_(m, mpoin, o, b, w, qfbound, qebound, ierr);
}
