#include "kernel/optim/am_remsteiner.hpp"

#include <memory>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/cavity/am_volcavrec.hpp"
#include "kernel/quality/am_metric.hpp"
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
    if (germs != nullptr)
      for (int k = 1; k <= 4; ++k) germs[tm(k, t) - 1] = t;
  }
  return st;
}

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
  const std::vector<int> zero(std::size_t(m.npoin > 0 ? m.npoin : 1), 0);
  if (!gmfwrtmsh3_("before-optim.meshb", 3, m.npoin, m.nelem, m.nface, m.xyz(), Vec1<const int>(zero.data()), m.tets(),
                   Vec1<const int>(m.coltet), m.tris(), Vec1<const int>(m.lfasu)))
    gmf_debug_unwritten("before-optim.meshb");
  if (!gmfwrtmet_("before-optim.solb", 3, m.npoin, Cols<const double>(m.met, 6))) gmf_debug_unwritten("before-optim.solb");
}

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
  int* const srf0 = m.srfflag;
  m.srfflag = blocked.empty() ? nullptr : blocked.data();
  SteinerOpts o;
  std::vector<int> germ(std::size_t(m.npoin > 0 ? m.npoin : 1), 0);
  steiner_table(m, mark_domains(m, tagvol, germ.data()), "           RENST QUALITY              ");
  steiner_dump(m);
  Vec1<int> base(germ.data());
  std::vector<int> ball(kStBall + 1), pos(kStBall + 1), lfac(kStBall + 1), pairs(2 * kStBall), pts(kStBall + 1);
  Cols<const double> met(m.met, 6);
  for (int v = npnost + 1; v <= m.npoin; ++v) {
    if (m.lpoib[v - 1] != 0 || !live_holder(m, base[v], v)) continue;
    bool removed = false;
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
          for (int t = nelem0 + 1; t <= m.nelem; ++t)
            for (int k = 1; k <= 4; ++k) base[tm(k, t)] = t;
          removed = true;
        }
        break;
      }
      int nsucc = 0, ielem = 0;
      am_cavreduball_(0, v, nball, Vec1<const int>(ball.data()), m, o.iopt, o.ropt, w, base, nsucc, ielem);
      if (nsucc < 1 || ielem < 1) break;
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
