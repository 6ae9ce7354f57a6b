#include "kernel/surface/am_srfcoll.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_bestcoll.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// A fan triangle worse than this is refused when it is also worse than the present balls.
constexpr double kWorstFan = 100000.0;

// A surface point's removal is refused when a wall edge it makes is longer than kWallLongEdge even
// at the largest size the metric allows at its ends.
using srfop::kWallLongEdge;

// How one attempt of a collapse ended.
enum class Attempt {
  kDone,     // collapsed
  kRetry,    // refused in a way the other order may pass (domain, approximation, cavity operator)
  kFinal,    // refused for this edge, not counted
  kCounted,  // refused for this edge and counted
  kCompact,  // out of space: compacted, the same entry again
  kStop,     // out of space for good
};

// Whether the refused cavity cl reached a triangle of a locked surface (one of the interfaces of a
// subdomain run): that triangle stays, and a Steiner point under the removed point, which changes
// only the tetrahedra below the surface cavity, almost never makes the cavity that reaches it pass.
bool reached_locked(const SrfEdgeMesh& m, const CavLists& cl) {
  if (m.cav.srfflag == nullptr) return false;
  for (int i = 0; i < std::min(cl.nfsup, cl.mfsup); ++i)
    if (m.cav.srfflag[m.cav.lfasu[cl.fasup[i] - 1] - 1] != 0) return true;
  return false;
}

struct Collapse {
  SrfEdgeMesh& m;
  int* iopt;
  double* ropt;
  SrfEdgeLists& el;
  SrfFront& front;
  SrfOpCounts& cnt;
  SrfEdgeWork& w;
  double& qworst;
  int& ierr;
  double tol = 0.0;
  double q1 = 0.0, q2 = 0.0;  // worst triangle qualities of the surface balls of the two ends
  int nesup = 0, nfac = 0;    // the balls of the removed point in w.tball, w.fball
  bool compacted = false;     // the entry was already retried after a compaction

  Cols<const int> tris() const { return {m.cav.bface, 4}; }
  Cols<const int> fsu() const { return {m.cav.fsufa, 4}; }
  Cols<const int> tets() const { return {m.cav.intmat, 4}; }
  Cols<const int> vois() const { return {m.cav.esuel, 4}; }

  // The volume and surface balls of ip from triangle f into w.tball and w.fball.
  bool balls(int ip, int f) {
    srfop::Marks marks(m);
    int jerr = 0;
    ball3mc_(tris(), fsu(), tets(), vois(), Vec1<int>(m.cav.lface), Vec1<int>(m.cav.lelem), marks.counter(), ip, f,
             tris()(4, f), kSrfOpList, nesup, Vec1<int>(w.tball.get()), Vec1<int>(w.tpos.get()), kSrfOpList, nfac,
             Vec1<int>(w.fball.get()), Vec1<int>(w.fpos.get()), jerr);
    return jerr == 0;
  }
  double worst_of_ball() const {
    double q = 0.0;
    for (int i = 0; i < nfac; ++i) q = std::max(q, m.cav.facqua[w.fball[std::size_t(i)] - 1]);
    return q;
  }

  // The metric length of the edge (a, b), as the edge lists measure it.
  double length(int a, int b) const {
    const Cols<const double> xyz(m.cav.coord, 3), met(m.cav.met, 6);
    const double* pa = xyz.col(a);
    const double* pb = xyz.col(b);
    const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
    return getlenedg_(d, met.col(a), met.col(b), 1);
  }
  // The longest line edge that removing iprem onto ipins would make: each line edge (other, iprem)
  // of lline(1..nline) with other != ipins becomes (other, ipins); 0 when there is none. `beyond`
  // gets that other end.
  double joined_length(int ipins, int iprem, int nline, Cols<const int> lline) {
    double len = 0.0;
    beyond = 0;
    for (int j = 1; j <= nline; ++j) {
      const int other = lline(1, j);
      if (other == ipins || other == iprem || lline(2, j) != iprem) continue;
      const double l = length(other, ipins);
      if (l > len) len = l, beyond = other;
    }
    return len;
  }
  // Whether removing surface point iprem onto ipins makes a long wall edge: a new edge (ipins, v),
  // v a vertex of the ball of iprem that no triangle of the ball joins to ipins, longer than
  // kWallLongEdge in the metric of its ends and at the largest size of those metrics. Measured at
  // the largest size, an edge that is long only across the thin layer of an anisotropic metric,
  // where the wall is fine in one direction alone, is not refused. Whether the wall turns along the
  // edge or not: on a cylinder inside a thin layer, removals one after another along the axis (the
  // wall's short edges around it) left axial wall edges of 3 to 3.8 that no split met again, and
  // the tetrahedra between them and the first layer's points were the run's worst (0.04 to 0.1).
  bool makes_long_wall_edge(int ipins, int iprem) const;
  int beyond = 0;         // the far end of the joined line edge of the last attempt (0: none)
  bool too_long = false;  // the last attempt was refused because that edge would be long

  // Moves line point iq along its line edge (iq, ib), at the fraction `share` of that edge's metric
  // length from iq: a new line point placed and projected as a split places it, the ball of iq
  // re-meshed as its ball through the cavity operator, iq removed. false (the mesh as it was) when
  // the edge has no triangle across it, lies in a frozen domain or on a locked surface, or when the
  // placement or the cavity operator refuses.
  bool slide(int f, int iq, int ib, double share);
  // After an operation at ipins that took the place of iprem succeeded (its triangles from
  // nface0 + 1 on, iinfo the cavity operator's): the point records, the front lists, the hash check
  // and the growth budget (a compaction when it says so). false when the front lists cannot hold
  // the new triangles (ierr set).
  bool settle(int ipins, int iprem, int nface0, const int* iinfo);
  // The short line edge (ip, iq) whose removals both would join a long line edge, ip's other line
  // neighbour fp (0: ip may not go), iq's fq: one end slides along its other line edge to the metric
  // middle of the two edges (the one whose two new edges come closer to unit length), when both
  // are then in range.
  void even(int f, int ip, int iq, int fq, int fp);

  Attempt attempt(int f, int k, int c, int ipins, int iprem, bool same_type, bool can_retry);
  void run();
};

Attempt Collapse::attempt(int f, int k, int c, int ipins, int iprem, bool same_type, bool can_retry) {
  too_long = false;
  beyond = 0;
  if (!balls(iprem, f)) return Attempt::kFinal;
  if (!same_type) q1 = q2 = worst_of_ball();
  const Vec1<const int> tball(w.tball.get()), fball(w.fball.get());
  if (m.tagvol.data() != nullptr && rejectbl_(m.tagvol, nesup, tball, Vec1<const int>(m.cav.coltet)) != 0)
    return Attempt::kRetry;

  // The line edges at the removed point, and the one that continues the line beyond it.
  const int tprem = m.type_of(iprem), tpins = m.type_of(ipins);
  int nline = 0;
  Cols<int> lline(w.lines, 2);
  if (tprem < 2) {
    int jerr = 0;
    lineedge_(m.cav.mesh, Cols<const int>(m.cav.bconi, 6), Vec1<const int>(m.cav.lpoib), tris(), iprem, nfac, fball,
              kSrfOpLines, nline, lline, jerr);
    nline = std::min(nline, kSrfOpLines);
  }
  int nedg = 0, edges[2] = {0, 0};
  const int g = fsu()(k, f);
  if (c != 0 && (c == 2 || (c == 1 && g <= 0)))
    for (int j = 1; j <= nline && nedg == 0; ++j)
      if (lline(1, j) != ipins) {
        edges[0] = lline(1, j), edges[1] = iprem;
        nedg = 1;
      }

  // Removing a line point joins its two line edges: refused when the joined edge would be long, so
  // that removals one after the other along a finely cut line do not build an edge of several units.
  if (tprem == 1 && c != 0 && joined_length(ipins, iprem, nline, lline) > kSrfLongEdge) {
    too_long = true;
    return can_retry ? Attempt::kRetry : Attempt::kFinal;
  }

  if (m.cav.srfflag != nullptr)
    for (int i = 1; i <= nfac; ++i)
      if (m.cav.srfflag[m.cav.lfasu[fball[i] - 1] - 1] != 0) return Attempt::kFinal;

  const SrfBoundary bnd = m.boundary();
  const SrfFan fan = m.fan();
  const SrfBackground& back = *m.place.srf;
  double a0 = 1.0, a1 = 1.0;
  am_chkgeoapp0_(nfac, fball, tris(), Vec1<const int>(m.cav.lfasu), bnd, back, a0);
  {
    srfop::Marks marks(m);
    int jerr = 0;
    if (tprem != 2) {
      double qn = 0.0;
      am_chkgeoapp1_(fan, marks.counter(), Vec1<int>(m.cav.pmark), Vec1<int>(m.cav.lface), ipins, tpins, nfac, fball,
                     nline, lline, bnd, back, qn, a1, jerr);
      qworst = qn;
      if (qn > kWorstFan && qn > q1 && qn > q2) {
        ++cnt.rejected;
        return Attempt::kCounted;
      }
      if (jerr != 0 && a0 > 0.0) return Attempt::kFinal;
      if (tol > 0.0 && a0 > a1 && tol > a1) return Attempt::kRetry;
    } else {
      int target = 0, ctype = 0;
      double qb = 0.0;
      am_bestcoll_(fan, marks.counter(), Vec1<int>(m.cav.pmark), Vec1<int>(m.cav.lface), iprem, ctype, nfac, fball,
                   nline, lline, bnd, back, a0, tol, target, a1, qb, jerr);
      if (target < 1) return Attempt::kFinal;
      ipins = target;
      qworst = qb;
      if (makes_long_wall_edge(ipins, iprem)) return can_retry ? Attempt::kRetry : Attempt::kFinal;
    }
  }

  const int nface0 = m.cav.nface;
  const srfop::SrfReconnect r = srfop::reconnect(m, w, iopt, ropt, ipins, nesup, nfac, c == 2 ? 1 : 0, nedg, edges);
  int code = r.code;
  if (r.ifull == 1) {
    const int* ms = m.memspace;
    if (!compacted && ms != nullptr && ms[4] >= r.iinfo[4] && ms[6] >= r.iinfo[5]) {
      srfop::compact(m, el, front);
      compacted = true;
      return Attempt::kCompact;
    }
    kline("  ## ERROR: ADAPSURF: MERSRFEDGE: NO MORE AVAILABLE SPACE");
    ierr = 1;
    return Attempt::kStop;
  }
  if (code != 0 && m.cav.nelem > 0 && m.vol != nullptr && !reached_locked(m, r.cav)) {
    CavLists cl = srfop::cavity_lists(w, nesup, nfac);
    int serr = 0;
    am_insteiner3_(m.cav, iopt, ropt, m.mpoin, m.base, *m.vol, m.gerbk, ipins, m.hbound, cl, w.cav, w.steiner, serr);
    code = serr;
  }
  if (code != 0) {
    if (can_retry) return Attempt::kRetry;
    ++cnt.rejected;
    cnt.reject_code(code);
    return Attempt::kCounted;
  }

  // Done: ipins took the place of the ball of iprem.
  if (!settle(ipins, iprem, nface0, r.iinfo)) return Attempt::kStop;
  ++cnt.done;
  return Attempt::kDone;
}

bool Collapse::makes_long_wall_edge(int ipins, int iprem) const {
  const Cols<const double> xyz(m.cav.coord, 3);
  const Vec1<const int> fball(w.fball.get());
  auto holds = [&](int t, int v) { return tris()(1, t) == v || tris()(2, t) == v || tris()(3, t) == v; };
  auto least = [&](int v, double& lam) { return srfop::least_eigenvalue(m, v, lam); };
  double lamins = -1.0;
  for (int i = 1; i <= nfac; ++i) {
    const int t = fball[i];
    if (holds(t, ipins)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = tris()(k, t);
      if (v == iprem) continue;
      bool joined = false;
      for (int j = 1; j <= nfac && !joined; ++j) joined = holds(fball[j], ipins) && holds(fball[j], v);
      if (joined || length(ipins, v) <= kWallLongEdge) continue;
      double lamv = 0.0;
      if ((lamins < 0.0 && !least(ipins, lamins)) || !least(v, lamv)) return false;
      const double* a = xyz.col(ipins);
      const double* b = xyz.col(v);
      const double e2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
      if (std::min(lamins, lamv) * e2 > kWallLongEdge * kWallLongEdge) return true;
    }
  }
  return false;
}

bool Collapse::settle(int ipins, int iprem, int nface0, const int* iinfo) {
  if (m.lpoin.data() != nullptr) m.lpoin[ipins] = ipins;
  if (m.base.data() != nullptr) m.base[iprem] = 0;
  if (!srfop::record_new_triangles(m, nface0, front)) {
    ierr = 1;
    return false;
  }
  ++cnt.changes;
  srfop::check_reinsertion(m, ipins, iprem, nface0);
  if (m.memspace != nullptr) {
    addmemspace_(0, iinfo[0], iinfo[1], iinfo[2], iinfo[3], m.memspace);
    if (dotass_(m.memspace) != 0) srfop::compact(m, el, front);
  }
  return true;
}

void Collapse::even(int f, int ip, int iq, int fq, int fp) {
  const double s = length(ip, iq);
  double best = 0.0, share = 0.0;
  int q = 0, b = 0;
  auto consider = [&](int end, int far) {
    if (far < 1 || m.type_of(end) != 1) return;
    const double l = length(end, far), t = s + l;
    if (t > 2.0 * kSrfLongEdge || l <= s) return;
    const double dev = std::fabs(std::log(0.5 * t));
    if (q == 0 || dev < best) best = dev, q = end, b = far, share = (0.5 * t - s) / l;
  };
  consider(iq, fq);
  consider(ip, fp);
  if (q != 0) slide(f, q, b, share);
}

bool Collapse::slide(int f, int iq, int ib, double share) {
  if (!balls(iq, f)) return false;
  const int npoi1 = m.cav.npoin + 1, nbou1 = m.cav.nbpoi + 1;
  if (npoi1 > m.mpoin || nbou1 > m.mboun) return false;
  const Vec1<const int> tball(w.tball.get()), fball(w.fball.get());
  if (m.tagvol.data() != nullptr && rejectbl_(m.tagvol, nesup, tball, Vec1<const int>(m.cav.coltet)) != 0) return false;
  if (m.cav.srfflag != nullptr)
    for (int i = 1; i <= nfac; ++i)
      if (m.cav.srfflag[m.cav.lfasu[fball[i] - 1] - 1] != 0) return false;
  // The triangle of the ball on the edge (iq, ib) and the one across it.
  int h = 0, g = 0;
  for (int i = 1; i <= nfac && h == 0; ++i) {
    const int t = fball[i];
    for (int k = 1; k <= 3; ++k) {
      int a = 0, b = 0;
      srf_edge_ends(tris(), t, k, a, b);
      if ((a == iq && b == ib) || (a == ib && b == iq)) {
        h = t, g = fsu()(k, t);
        break;
      }
    }
  }
  if (h == 0 || g <= 0) return false;
  int cerr = 0;
  const int c =
      isridgedbg_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6), iq, ib, cerr);
  if (cerr != 0 || c != 1) return false;
  int found = 0, lineref = -1;
  glofndrefefr_(m.cav.mesh, std::min(iq, ib), std::max(iq, ib), found, lineref);
  if (found == 0) return false;
  const int isurf1 = m.cav.lfasu[h - 1], isurf2 = m.cav.lfasu[g - 1];

  if (!srfop::place_edge_point(m, iq, ib, h, 1, isurf1, isurf2, lineref, npoi1, nbou1, share)) return false;
  if (m.cav.lpoib[npoi1 - 1] < 1) return false;
  const int ipins = npoi1;
  Cols<double> xyz(m.cav.coord, 3), met(m.cav.met, 6);

  const int nface0 = m.cav.nface, np0 = m.cav.npoin, nb0 = m.cav.nbpoi;
  const int edges[2] = {iq, ib};
  m.cav.npoin = npoi1;
  m.cav.nbpoi = std::max(nb0, nbou1);
  const srfop::SrfReconnect r = srfop::reconnect(m, w, iopt, ropt, ipins, nesup, nfac, 0, 0, edges);
  if (r.ifull == 1 || r.code != 0) {
    m.cav.npoin = np0;
    m.cav.nbpoi = nb0;
    m.cav.lpoib[ipins - 1] = 0;
    return false;
  }
  if (m.sizes != nullptr) m.sizes(m.cav.mesh, isurf1, xyz.col(ipins), met.col(ipins));
  return settle(ipins, iq, nface0, r.iinfo);
}

void Collapse::run() {
  const Cols<const int> srec = el.shorts();
  const int lineadapt = at(m.iopt, Iopt::line_adaptation);
  for (int i = 1; i <= el.nshort; ++i) {
    compacted = false;
    for (;;) {
      const int f = srec(1, i), k = srec(2, i);
      if (f < 1 || f > m.cav.nface || tris()(1, f) <= 0 || k < 1 || k > 3) break;
      int ip1 = 0, ip2 = 0;
      srf_edge_ends(tris(), f, k, ip1, ip2);
      const int t1 = m.type_of(ip1), t2 = m.type_of(ip2);
      if (t1 == 0 && t2 == 0) break;
      int cerr = 0;
      const int c =
          isridgedbg_(m.cav.mesh, 6, Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6), ip1, ip2, cerr);
      if (cerr != 0) {
        kprint("  ## ERROR: ISRIDGEDBG : FAILS IN REMSRFEDGE  ", ip1, ip2);
        break;
      }
      if (c == 0) {
        if (t1 < 2 && t2 < 2) break;
      } else {
        if (lineadapt <= 0) break;
        int found = 0, r = 0;
        glofndrefefr_(m.cav.mesh, std::min(ip1, ip2), std::max(ip1, ip2), found, r);
        if (found == 0) break;
        if (!(r < 1 || r > m.nline || m.lineadap[r] == 1)) break;
      }

      int ipins = ip1, iprem = ip2;
      const bool equal_types = t1 == t2;
      if (t1 < t2) {
        ipins = ip1, iprem = ip2;
      } else if (t2 < t1) {
        ipins = ip2, iprem = ip1;
      } else {
        if (!balls(ip1, f)) {
          kline("  ## ERROR: REMSRFEDGE: BALLFR3MC(1) FAILS ");
          kprint("  POINT ", ip1);
          kprint("FACE ", f);
          break;
        }
        q1 = worst_of_ball();
        if (!balls(ip2, f)) {
          kline("  ## ERROR: REMSRFEDGE: BALLFR_NM(2) FAILS ");
          kprint("  POINT ", ip2);
          kprint("FACE ", f);
          srfop::stop_with_dump(m, nullptr, "surf.meshb");
        }
        q2 = worst_of_ball();
        if (q2 >= q1)
          ipins = ip1, iprem = ip2;
        else
          ipins = ip2, iprem = ip1;
      }

      Attempt a = attempt(f, k, c, ipins, iprem, equal_types, equal_types);
      const bool long1 = too_long;
      const int far1 = beyond;
      bool long2 = false;
      int far2 = 0;
      if (a == Attempt::kRetry && equal_types) {
        a = attempt(f, k, c, iprem, ipins, true, false);
        long2 = too_long, far2 = beyond;
      }
      if (a == Attempt::kFinal && long1 && (long2 || !equal_types)) {
        even(f, ipins, iprem, far1, equal_types ? far2 : 0);
        if (ierr != 0) return;
        break;
      }
      if (a == Attempt::kStop) return;
      if (a == Attempt::kCompact) continue;  // the same entry, renumbered
      break;
    }
  }
}

}  // namespace

void remsrfedge_(SrfEdgeMesh& m, int* insiopt, double* insropt, SrfEdgeLists& el, SrfFront& front, SrfOpCounts& cnt,
                 SrfEdgeWork& w, double& qworst, int& ierr) {
  inssetopt_(0, insiopt, insropt);
  inssetiblsrf_(0, insiopt, insropt, 1);
  insseticol_(0, insiopt, insropt, 1);
  inssetngwstp_(0, insiopt, insropt, 10);
  inssetiblkfa_(0, insiopt, insropt, 1);
  inssetgeoapp_(0, insiopt, insropt, -1.0);
  if (el.nshort < 1) return;
  Collapse c{m, insiopt, insropt, el, front, cnt, w, qworst, ierr};
  c.tol = at(m.dopt, Dopt::geoapp);
  c.run();
}

void remsrfsliver_(const SrfEdgeMesh& m) {
  const Cols<const int> bface(m.cav.bface, 4);
  const Cols<const double> xyz(m.cav.coord, 3);
  for (int f = 1; f <= m.cav.nface; ++f) {
    if (bface(1, f) <= 0) continue;
    double n[3];
    gnorfa_(m.cav.npoin, xyz, bface.col(f), n);
    const double n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (std::fabs(1.0 - n2) <= 0.001) continue;
    kprint(" sliver face to removed .... ! ", f, " = ", bface(1, f), bface(2, f), bface(3, f));
    kprint(" normal ", n2);
    kprint(" bconi ", m.type_of(bface(1, f)), m.type_of(bface(2, f)), m.type_of(bface(3, f)));
    double len[3];
    for (int k = 1; k <= 3; ++k) {
      int a = 0, b = 0;
      srf_edge_ends(bface, f, k, a, b);
      const double* pa = xyz.col(a);
      const double* pb = xyz.col(b);
      len[k - 1] =
          (pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) + (pa[2] - pb[2]) * (pa[2] - pb[2]);
    }
    kprint(" len ", len[0], len[1], len[2]);
  }
  kline(" sliver done ! ");
}
