/*
 * Removes interior vertices by emptying the ball of tetrahedra around them and filling it again
 * from one vertex of its boundary. Both entry points follow the same path: gather the ball from a
 * known tetrahedron, extract its boundary faces and points, choose the best reconnection vertex,
 * then call the cavity operator or reduce the ball. am_remsteiner0_ works through a range of
 * vertex numbers and repeats the reduction, while am_remsteiner_ first prints diagnostics and then
 * works outwards from bad tetrahedra. Both put their own surface flags in the mesh view for the
 * duration of the call and restore the caller's pointer at the end. The germ table, one
 * tetrahedron per vertex, links one step to the next and has to follow the changes of the mesh.
 */
#include "kernel/optim/am_remsteiner.hpp"

#include <memory>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/cavity/am_volcavrec.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kStBall = 16384;  // ball of a Steiner point and the lists of its boundary

// The cavity options of the Steiner removal.
struct SteinerOpts {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  SteinerOpts() {
    inssetopt_(0, iopt, ropt);
    inssetiblsrf_(0, iopt, ropt, 1);
    insseticol_(0, iopt, ropt, 1);
    inssetivolonly_(0, iopt, ropt, 1);
    inssetngwstp_(0, iopt, ropt, 0);
  }
};

// Marks the live tetrahedra of the selected domains with a fresh value; with `germs`, each becomes
// the germ of its four vertices (the last one wins).
int mark_domains(CavMesh& m, Vec1<const int> tagvol, int* germs) {
  const int st = volmark::fresh_mark(m);
  Cols<const int> tm = m.tets();
  for (int t = 1; t <= m.nelem; ++t) {
    if (tm(1, t) <= 0) continue;
    const int d = m.coltet[t - 1];
    if (d >= 1 && tagvol[d] == 1) m.lelem[t - 1] = st;
    // Outside the domain test on purpose of the result: tetrahedra of unselected domains serve as
    // germs too, so a vertex keeps entry 0 just when no live tetrahedron holds it.
    if (germs != nullptr)
      for (int k = 1; k <= 4; ++k) germs[tm(k, t) - 1] = t;
  }
  return st;
}

// Takes the stamp that mark_domains has just set. The two calls belong together, because the ball
// searches write to m.lelem as well and would blur the selection.
void steiner_table(CavMesh& m, int st, const char* title) {
  kline("     ");
  kline(" -------------------------------------- ");
  kline(title);
  kline(" -------------------------------------- ");
  double stat[5];
  histelmquamrk_(m.nelem, Vec1<const double>(m.velem), Vec1<const double>(m.vele1), Vec1<const double>(m.helem),
                 m.tets(), st, Vec1<const int>(m.lelem), stat);
}

void steiner_dump(CavMesh& m) {
  // One zero per vertex stands in for the vertex references; at least one entry is allocated, so
  // the pointer is usable for an empty mesh.
  const std::vector<int> zero(std::size_t(m.npoin > 0 ? m.npoin : 1), 0);
  if (!gmfwrtmsh3_("before-optim.meshb", 3, m.npoin, m.nelem, m.nface, m.xyz(), Vec1<const int>(zero.data()), m.tets(),
                   Vec1<const int>(m.coltet), m.tris(), Vec1<const int>(m.lfasu)))
    gmf_debug_unwritten("before-optim.meshb");
  if (!gmfwrtmet_("before-optim.solb", 3, m.npoin, Cols<const double>(m.met, 6))) gmf_debug_unwritten("before-optim.solb");
}

// Guards a germ before use: 0 (no germ), a number past the end, a deleted tetrahedron, and a live
// one that does not hold v are all turned down.
bool live_holder(const CavMesh& m, int t, int v) {
  if (t < 1 || t > m.nelem || m.intmat[std::size_t(t - 1) * 4] <= 0) return false;
  for (int k = 0; k < 4; ++k)
    if (m.intmat[std::size_t(t - 1) * 4 + std::size_t(k)] == v) return true;
  return false;
}

}  // namespace

void am_remsteiner0_(CavMesh& m, int nsurf, Vec1<const int> tagvol, int npnost, CavWork& w, int& nrem, int& nrej) {
  nrem = nrej = 0;
  std::vector<int> blocked(std::size_t(nsurf > 0 ? nsurf : 0), 1);
  // blocked is local, so the caller's pointer is kept here and must be put back before returning,
  // or m.srfflag would point at freed memory.
  int* const srf0 = m.srfflag;
  m.srfflag = blocked.empty() ? nullptr : blocked.data();
  SteinerOpts o;
  std::vector<int> germ(std::size_t(m.npoin > 0 ? m.npoin : 1), 0);
  steiner_table(m, mark_domains(m, tagvol, germ.data()), "           RENST QUALITY              ");
  steiner_dump(m);
  // A 1-based view of the same storage: base[v] is germ[v - 1], and writes through base update the
  // table.
  Vec1<int> base(germ.data());
  std::vector<int> ball(kStBall + 1), pos(kStBall + 1), lfac(kStBall + 1), pairs(2 * kStBall), pts(kStBall + 1);
  Cols<const double> met(m.met, 6);
  for (int v = npnost + 1; v <= m.npoin; ++v) {
    if (m.lpoib[v - 1] != 0 || !live_holder(m, base[v], v)) continue;
    bool removed = false;
    // A round either ends the attempt or shrinks the ball and loops. The bound is tested first, so
    // rounds 0 to 63 may each make one reduction and round 64 gives up.
    for (int round = 0;; ++round) {
      if (round == kSteinerMaxReductions) {
        kprint(" steiner point ", v, " kept after ", kSteinerMaxReductions, " ball reductions ");
        break;
      }
      int nball = 0, ierr = 0;
      inivolcav0_(m.tets(), m.vois(), Vec1<int>(m.lelem), m.imark, v, base[v], kStBall, nball, Vec1<int>(ball.data()),
                  Vec1<int>(pos.data()), ierr);
      if (ierr != 0) break;
      double q0 = 0.0;
      int ipos = 0;
      qworstvolcav_(nball, Vec1<const int>(ball.data()), Vec1<const double>(m.vele1), q0, ipos);
      int nfac = 0, npair = 0, npts = 0;
      bryvolcav_(m.tets(), m.vois(), Vec1<int>(m.lelem), Vec1<int>(m.pmark), m.imark, nball,
                 Vec1<const int>(ball.data()), kStBall, nfac, Vec1<int>(lfac.data()), kStBall, npair,
                 Cols<int>(pairs.data(), 2), kStBall, npts, Vec1<int>(pts.data()), ierr);
      if (ierr != 0) break;
      int best = 0;
      double q1 = 0.0;
      bstinsvolcav_(m.xyz(), met, m.tris(), m.tets(), nfac, Vec1<const int>(lfac.data()), npts, Vec1<int>(pts.data()),
                    npair, Cols<const int>(pairs.data(), 2), best, q1, ierr);
      // The best vertex is taken whatever its quality q1, since getting rid of the point comes
      // before quality here; am_remsteiner_ asks for a gain instead.
      if (best > 0) {
        CavLists cav;
        cav.mesup = kStBall, cav.nesup = nball, cav.elsup = ball.data();
        cav.mfsup = kStBall, cav.nfsup = 0, cav.fasup = lfac.data();
        const int nelem0 = m.nelem;
        int ifull = 0, iinfo[7] = {}, ierro = 0;
        double rinfo[3] = {};
        insmetgen_(m, o.iopt, o.ropt, best, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
        if (ierro == 0) {
          Cols<const int> tm = m.tets();
          // The tetrahedra of the old ball are gone, and neighbouring Steiner points may have had
          // one as their germ. Without this update live_holder would skip those points later in
          // the loop.
          for (int t = nelem0 + 1; t <= m.nelem; ++t)
            for (int k = 1; k <= 4; ++k) base[tm(k, t)] = t;
          removed = true;
        }
        // Leaves the loop after a failed insertion too: v then counts as rejected, with no further
        // reduction tried.
        break;
      }
      int nsucc = 0, ielem = 0;
      am_cavreduball_(0, v, nball, Vec1<const int>(ball.data()), m, o.iopt, o.ropt, w, base, nsucc, ielem);
      if (nsucc < 1 || ielem < 1) break;
      // The reduction changed the ball, so the next round gathers it again from the tetrahedron
      // returned.
      base[v] = ielem;
    }
    if (removed)
      ++nrem;
    else
      ++nrej;
  }
  steiner_table(m, mark_domains(m, tagvol, nullptr), "           RENST QUALITY                ");
  kprint(nrem, "  steiner point removed  ! ");
  kprint(nrej, "  steiner point rejected ! ");
  bystep_();
  m.srfflag = srf0;
}

void am_remsteiner_(CavMesh& m, int nsurf, Vec1<const int> tagvol, double htar2, double qtarn, Cols<double> fnorm,
                    CavWork& w) {
  std::vector<int> blocked(std::size_t(nsurf > 0 ? nsurf : 0), 1);
  int* const srf0 = m.srfflag;
  m.srfflag = blocked.empty() ? nullptr : blocked.data();
  SteinerOpts o;
  steiner_table(m, mark_domains(m, tagvol, nullptr), "           RENST QUALITY              ");
  Cols<const int> bf = m.tris(), fs = m.fsu();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  for (int f = 1; f <= m.nface; ++f) {
    if (bf(1, f) <= 0) continue;
    const int tri[3] = {bf(1, f), bf(2, f), bf(3, f)};
    // Normals are needed by the surface location further down. Columns of deleted triangles are
    // left untouched.
    gnorfa_(0, xyz, tri, fnorm.col(f));
  }
  steiner_dump(m);
  Vec1<const double> helem(m.helem), vele1(m.vele1);
  // thin tetrahedra
  int nclose = 0;
  for (int t = 1; t <= m.nelem; ++t) {
    Cols<const int> tm = m.tets();
    // helem is compared with a squared bound, so no square root is taken here.
    if (tm(1, t) <= 0 || helem[t] > htar2) continue;
    const int tet[4] = {tm(1, t), tm(2, t), tm(3, t), tm(4, t)};
    double edg[18], nrm[12], feet[12], mm[6] = {0, 0, 0, 0, 0, 0};
    int ierr = 0;
    tetheight_(xyz, tet, edg, nrm, feet, ierr);
    // Averages the metric of the four vertices entry by entry: values 1, 1, 1 and 5 give 2.
    for (int k = 0; k < 4; ++k)
      for (int q = 0; q < 6; ++q) mm[q] += 0.25 * met(q + 1, tet[k]);
    double lmin = 0.0;
    // The vector from the foot of each height to its vertex is measured in the mean metric. tumu3_
    // gives a squared length, hence the square root taken only when printing.
    for (int k = 0; k < 4; ++k) {
      const double h[3] = {xyz(1, tet[k]) - feet[3 * k], xyz(2, tet[k]) - feet[3 * k + 1], xyz(3, tet[k]) - feet[3 * k + 2]};
      const double l2 = tumu3_(h, mm);
      lmin = k == 0 ? l2 : std::min(lmin, l2);
    }
    kprint(" ielem ", t, " len ", std::sqrt(lmin), " qelem ", vele1[t] * kQualScale);
    ++nclose;
  }
  kprint(" nclose ", nclose);
  // interior vertices close to the surface
  nclose = 0;
  const int st = volmark::fresh_mark(m);
  LocSurface srf;
  srf.npoin = m.npoin, srf.nface = m.nface, srf.coord = xyz, srf.faces = bf, srf.lfasu = Vec1<const int>(m.lfasu);
  srf.fsufa = fs, srf.rface = Cols<const double>(fnorm.data(), 3);
  for (int f = 1; f <= m.nface; ++f) {
    if (bf(1, f) <= 0) continue;
    // Looks at the tetrahedra on both sides of the triangle; a number below 1 means that side has
    // none.
    for (const int t : {bf(4, f), fs(4, f)}) {
      if (t < 1 || t > m.nelem || m.intmat[std::size_t(t - 1) * 4] <= 0) continue;
      for (int k = 1; k <= 4; ++k) {
        const int v = m.intmat[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
        // Boundary points lie on the surface already. The stamp is set further down just for
        // points found close, so a point judged far from one triangle is tried again from the
        // next.
        if (m.lpoib[v - 1] != 0 || m.pmark[v - 1] == st) continue;
        int ifclo = 0, ierro = 0;
        double bary[3] = {0, 0, 0}, copro[3] = {0, 0, 0}, dist = 0.0;
        const double zero[3] = {0, 0, 0};
        volmark::with_counter(m, [&](StampCounter& sc) {
          am_surloc0_(srf, sc, Vec1<int>(m.lface), xyz.col(v), zero, 0, f, ifclo, bary, copro, dist, 0, ierro);
        });
        if (ifclo < 1) continue;
        // Scales the weights to sum to 1 before the metric is interpolated: 2, 1, 1 becomes 0.5,
        // 0.25, 0.25. A zero sum is left alone to avoid the division.
        const double sw = bary[0] + bary[1] + bary[2];
        if (sw != 0.0)
          for (double& b : bary) b /= sw;
        const int fv[3] = {bf(1, ifclo), bf(2, ifclo), bf(3, ifclo)};
        double mf[6];
        interpmet_(3, fv, met, bary, mf);
        // Measures from the projected point, with the metric interpolated on the triangle found,
        // to the vertex with its own metric.
        const double len = getlenedg3_(copro, mf, xyz.col(v), met.col(v), 1);
        if (len > 0.3) continue;
        m.pmark[v - 1] = st;
        // Comes after the stamp, so a close point is judged once, with the height of the
        // tetrahedron that first reached it.
        if (helem[t] > htar2) continue;
        ++nclose;
        kprint(" face ", f, " ifclo ", ifclo);
        kprintf("  ** warning : point %10d too close to surface  length %20.12f distance %20.12f Height %20.12f %20.12f\n",
                v, len, dist, helem[t], htar2);
      }
    }
  }
  kprint(" nclose ", nclose);
  // removal around the bad tetrahedra
  const double qthr = qtarn / kQualScale;
  std::vector<int> germ(std::size_t(m.npoin > 0 ? m.npoin : 1), 0);
  Vec1<int> base(germ.data());
  for (int t = 1; t <= m.nelem; ++t)
    if (m.intmat[std::size_t(t - 1) * 4] > 0)
      for (int k = 0; k < 4; ++k) germ[std::size_t(m.intmat[std::size_t(t - 1) * 4 + std::size_t(k)] - 1)] = t;
  std::vector<int> ball(kStBall + 1), pos(kStBall + 1), lfac(kStBall + 1), pairs(2 * kStBall), pts(kStBall + 1);
  // The bound is frozen because the operator appends tetrahedra; those made by this loop are not
  // visited in turn.
  const int ne0 = m.nelem;
  for (int t = 1; t <= ne0; ++t) {
    if (m.intmat[std::size_t(t - 1) * 4] <= 0 || !(vele1[t] > qthr)) continue;
    const int d = m.coltet[t - 1];
    if (d < 1 || tagvol[d] != 1) continue;
    for (int k = 1; k <= 4; ++k) {
      // Tested for every vertex, since reducing the ball of the previous one may have deleted t.
      if (m.intmat[std::size_t(t - 1) * 4] <= 0) break;
      const int v = m.intmat[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
      int nball = 0, ierr = 0;
      inivolcav0_(m.tets(), m.vois(), Vec1<int>(m.lelem), m.imark, v, t, kStBall, nball, Vec1<int>(ball.data()),
                  Vec1<int>(pos.data()), ierr);
      if (ierr != 0) continue;
      double q0 = 0.0;
      int ipos = 0;
      qworstvolcav_(nball, Vec1<const int>(ball.data()), vele1, q0, ipos);
      int nfac = 0, npair = 0, npts = 0;
      bryvolcav_(m.tets(), m.vois(), Vec1<int>(m.lelem), Vec1<int>(m.pmark), m.imark, nball,
                 Vec1<const int>(ball.data()), kStBall, nfac, Vec1<int>(lfac.data()), kStBall, npair,
                 Cols<int>(pairs.data(), 2), kStBall, npts, Vec1<int>(pts.data()), ierr);
      if (ierr != 0) continue;
      // Keeps the number of boundary points as bryvolcav_ returned it, for the messages and for
      // the size test below.
      const int npsup = npts;
      int best = 0;
      double q1 = 0.0;
      bstinsvolcav_(xyz, met, m.tris(), m.tets(), nfac, Vec1<const int>(lfac.data()), npts, Vec1<int>(pts.data()), npair,
                    Cols<const int>(pairs.data(), 2), best, q1, ierr);
      // Larger is worse, so the new worst value must be under half the old one: with q0 = 8, a q1
      // of 4 is refused and 3.9 is taken. Once tried, the loop over the vertices of t ends,
      // whether or not the operator succeeded.
      if (best > 0 && q1 < 0.5 * q0) {
        kprint(" nesup, nfsup, npsup, nfcav ", nball, nfac, npsup, npair, q0);
        kprint(" ipins ", best, " qmax ", q1);
        CavLists cav;
        cav.mesup = kStBall, cav.nesup = nball, cav.elsup = ball.data();
        cav.mfsup = kStBall, cav.nfsup = 0, cav.fasup = lfac.data();
        int ifull = 0, iinfo[7] = {}, ierro = 0;
        double rinfo[3] = {};
        insmetgen_(m, o.iopt, o.ropt, best, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
        kprint(" ierro ", ierro);
        break;
      }
      // A large ball is reduced from 17 boundary points on for an interior vertex, and from 12 on
      // for a boundary point. The loop then goes on to the next vertex of t.
      if (npsup > (m.lpoib[v - 1] != 0 ? 11 : 16)) {
        kprint(" nesup, nfsup, npsup, nfcav ", nball, nfac, npsup, npair, q0);
        int nsucc = 0, ielem = 0;
        am_cavreduball_(0, v, nball, Vec1<const int>(ball.data()), m, o.iopt, o.ropt, w, base, nsucc, ielem);
      }
    }
  }
  steiner_table(m, mark_domains(m, tagvol, nullptr), "           RENST QUALITY              ");
  kline(" no steiner point detected ! ");
  bystep_();
  m.srfflag = srf0;
}
