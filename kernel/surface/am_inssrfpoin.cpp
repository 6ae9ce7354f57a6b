/*
 * Places already numbered boundary points into the surface triangulation one at a time: the germ
 * of an ancestor starts the walk to a host triangle, the host is grown to a cavity, and the cavity
 * operator rebuilds the elements around the point. Two drivers share this work and differ in the
 * order of the points, the surface reference and the bound on the height target. The germ array
 * doubles as state: 0 is still to insert, positive is a triangle at the vertex, -1 is dropped.
 * Deleted elements pile up until a compaction renumbers the mesh, so element numbers must not be
 * held across one.
 */
#include "kernel/surface/am_inssrfpoin.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_delselfa.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "kernel/surface/am_testbdry.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The start triangle of created point p: the germ of its originating point, else of the nearest
// further ancestor whose germ is a live triangle; 0 (with its line) when the chain has none.
int inssrf_start(const SrfEdgeMesh& m, Vec1<const int> germ, Vec1<const int> origin, int p) {
  const Cols<const int> tri(m.cav.bface, 4);
  // The walk goes from parent to parent, so a point made from one that was itself refused still
  // finds a start. With origin[9] = 7, germ[7] = 0 and origin[7] = 3, the germ of 3 is tried next.
  // The step limit ends the loop should the chain run in a circle.
  int q = origin[p], last = 0;
  for (int step = 0; q > 0 && step <= m.cav.npoin; ++step) {
    last = germ[q];
    if (last > 0 && last <= m.cav.nface && tri(1, last) > 0) return last;
    q = origin[q];
  }
  kprint(" invalid curent germ ! => reject ", last);
  return 0;
}

// What became of one point.
enum class InsOutcome { inserted, rejected, filtered, skipped, again, full };

// How the squared height target of an insertion is bounded: by the tetrahedra of the volume
// cavity, or by the one or two tetrahedra beside the host triangle.
enum class HeightRule { cavity, host };

// The insertion of one created point at a time, with the lists of deleted triangles and
// tetrahedra since the last compaction and the compaction itself.
class SrfPointInserter {
 public:
  SrfPointInserter(SrfEdgeMesh& m, int* io, double* ro, Vec1<int> germ, Vec1<const int> origin, Vec1<int> protect,
                   double hglob, SrfInsertion& ins, SrfEdgeWork& w, std::size_t bound)
      : m_(m), c_(m.cav), io_(io), ro_(ro), germ_(germ), origin_(origin), protect_(protect), hglob_(hglob), ins_(ins),
        w_(w), bound_(bound), geo_(m.dopt != nullptr ? at(m.dopt, Dopt::geoapp) : 0.8) {
    // Room for the bound plus one full cavity list: the drivers test over_budget() after an
    // insertion, so the triangle list can pass the bound by the deletions of that last cavity.
    delfac_.reserve(bound + kSrfOpList);
    deltet_.reserve(bound + kSrfOpList);
  }

  // Inserts p (its germ 0). iref: the surface reference of the localisation and, when positive,
  // the only reference whose new triangles join the face list.
  InsOutcome insert(int p, int iref, HeightRule rule) {
    // ib is the column of p in the boundary tables, which hold its type (bconi 4), surface
    // reference (bconi 5) and normal (bconr 3 to 5). The refusals here leave the germ at 0, so the
    // point comes up again in a later pass.
    const int ib = c_.lpoib[p - 1];
    if (ib <= 0) {
      kprint("  ## invalid lpoib for ipins ", p);
      return InsOutcome::rejected;
    }
    const Cols<const int> bconi(c_.bconi, c_.nbcoi);
    const Cols<const double> bconr(c_.bconr, c_.nbcor);
    if (bconi(4, ib) != 2) {
      kline("  ## trying a insert line/corner points ");
      return InsOutcome::rejected;
    }
    const int start = inssrf_start(m_, germ_, origin_, p);
    if (start == 0) return InsOutcome::rejected;
    // Without a patch reference the point's own one steers the localisation.
    if (iref <= 0) iref = bconi(5, ib);
    // the host triangle
    const double* x = c_.coord + std::size_t(p - 1) * 3;
    const double nor[3] = {bconr(3, ib), bconr(4, ib), bconr(5, ib)};
    const LocSurface surf{c_.npoin, c_.nface, Cols<const double>(c_.coord, 3), Cols<const int>(c_.bface, 4),
                          Vec1<const int>(c_.lfasu), Cols<const int>(c_.fsufa, 4), Cols<const double>(nullptr, 3)};
    int host = 0, lerr = 0;
    double bary[3], copro[3], dist = 0.0;
    {
      srfop::Marks marks(m_);
      am_surloc1_(surf, marks.counter(), Vec1<int>(c_.lface), x, nor, iref, start, host, bary, copro, dist, 0, lerr);
      // The second locator runs from the same start when the first gives a code or no host. A
      // point both fail on is refused; if the code is 0 the refusal does not show in bycode.
      if (lerr != 0 || host <= 0)
        am_surloc1q0_(surf, marks.counter(), Vec1<int>(c_.lface), x, nor, iref, start, host, bary, copro, dist, 0,
                      lerr);
    }
    if (lerr != 0 || host <= 0) {
      count_code(lerr);
      return InsOutcome::rejected;
    }
    bool ok = true;
    testonedbdry_(c_.mesh, Cols<const double>(c_.coord, 3), Cols<const double>(c_.met, 6),
                  Cols<const int>(c_.bface, 4), Cols<const int>(c_.fsufa, 4), p, host, bary, ok);
    if (!ok) {
      // With -1 the drivers skip the point from now on, and inssrf_start steps over it to its
      // parent when a point made from it needs a germ.
      germ_[p] = -1;
      return InsOutcome::filtered;
    }
    // the cavities: the host and its tetrahedra, grown and reduced
    const Vec1<int> lfac(w_.fball.get()), esup(w_.tball.get());
    // The tetrahedra on the two sides of the host, one from each table. An entry of 0 or less
    // means there is none on that side, so the starting volume cavity has 0, 1 or 2 members.
    const int beside[2] = {c_.bface[std::size_t(host - 1) * 4 + 3], c_.fsufa[std::size_t(host - 1) * 4 + 3]};
    auto initial = [&](int& nfac, int& nesup) {
      nfac = 1;
      lfac[1] = host;
      nesup = 0;
      for (const int t : beside)
        if (t > 0) esup[++nesup] = t;
    };
    int nfac = 0, nesup = 0, derr = 0;
    initial(nfac, nesup);
    {
      srfop::Marks marks(m_);
      delselfa_(c_.mesh, geo_, m_.boundary(), m_.fan(), *m_.place.srf, c_.nface, c_.nelem,
                Cols<const int>(c_.intmat, 4), Cols<const int>(c_.esuel, 4), Vec1<const int>(protect_), p,
                marks.counter(), Vec1<int>(c_.pmark), Vec1<int>(c_.lface), Vec1<int>(c_.lelem), kSrfOpList, nfac, lfac,
                Vec1<int>(w_.work.get()), kSrfOpList, nesup, esup, derr);
    }
    // delselfa_ changes both lists in place, so after a failure they are reset and the insertion
    // goes on with the host and its tetrahedra alone.
    if (derr != 0) initial(nfac, nesup);
    // An empty surface cavity is not counted as a refusal. The germ stays 0, so the point is tried
    // again if another pass runs.
    if (nfac < 1) return InsOutcome::skipped;
    // -1 stands for no height target. Otherwise the smallest squared height wins: with hglob_
    // 0.04, hp 0.09 and tetrahedra of 0.05 and 0.02 the target is 0.02. The cavity rule reads the
    // tetrahedra after growth, the host rule those beside the host whatever the cavity became.
    double htar2 = -1.0;
    const double hp = methtar2_(c_.met + std::size_t(p - 1) * 6);
    if (rule == HeightRule::cavity && hglob_ > 0.0 && nesup >= 1) {
      htar2 = std::min(hglob_, hp);
      for (int i = 1; i <= nesup; ++i) htar2 = std::min(htar2, c_.helem[esup[i] - 1]);
    } else if (rule == HeightRule::host && hglob_ > 0.0 && (beside[0] > 0 || beside[1] > 0)) {
      htar2 = std::min(hglob_, hp);
      for (const int t : beside)
        if (t > 0) htar2 = std::min(htar2, c_.helem[t - 1]);
    }
    inssethtar2_(0, io_, ro_, htar2);
    // New triangles are recognised by their numbers: with 100 before the operator and 104 after
    // it, 101 to 104 are the new ones.
    const int nface0 = c_.nface;
    // The operator works on copies, because the lists and counts in cl may come back changed while
    // tball and fball must still hold the cavity for the Steiner attempt below.
    std::copy(w_.tball.get(), w_.tball.get() + nesup, w_.elsup.get());
    std::copy(w_.fball.get(), w_.fball.get() + nfac, w_.fasup.get());
    CavLists cl{kSrfOpList, nesup, w_.elsup.get(), kSrfOpList, nfac, w_.fasup.get()};
    int ifull = 0, code = 0, iinfo[7] = {};
    double rinfo[3] = {};
    insmetgen_(c_, io_, ro_, p, nfac, w_.fball.get(), cl, w_.cav, ifull, iinfo, rinfo, code);
    // This second attempt is for a refusal, not for lack of room. It starts from the same cavity
    // and overwrites code, so a success here goes on as an ordinary insertion.
    if (ifull != 1 && code != 0 && c_.nelem > 0 && m_.vol != nullptr && m_.gerbk.data() != nullptr) {
      std::copy(w_.tball.get(), w_.tball.get() + nesup, w_.elsup.get());
      std::copy(w_.fball.get(), w_.fball.get() + nfac, w_.fasup.get());
      cl = CavLists{kSrfOpList, nesup, w_.elsup.get(), kSrfOpList, nfac, w_.fasup.get()};
      am_insteiner3_(c_, io_, ro_, m_.mpoin, germ_, *m_.vol, m_.gerbk, p, hglob_, cl, w_.cav, w_.steiner, code);
    }
    if (ifull == 1) {
      // If a compaction has just run and no operator call has fitted since, another one would free
      // nothing, so the call gives up. Otherwise the caller compacts and repeats the point;
      // without this flag the two would alternate forever.
      if (fresh_) {
        kline("  ## ERROR: INSSRFPOIN0: NO MORE AVAILABLE SPACE ");
        ins_.full = true;
        return InsOutcome::full;
      }
      return InsOutcome::again;
    }
    fresh_ = false;
    if (code != 0) {
      count_code(code);
      return InsOutcome::rejected;
    }
    ++ins_.ops;
    if (m_.lpoin.data() != nullptr) m_.lpoin[p] = p;
    c_.pmark[p - 1] = 0;
    // Of the elements listed in cl after the call, those whose first vertex is 0 or less are
    // deleted. Their numbers remain as holes in the mesh arrays until the next compaction.
    for (int i = 0; i < cl.nfsup; ++i)
      if (c_.bface[std::size_t(cl.fasup[i] - 1) * 4] <= 0) delfac_.push_back(cl.fasup[i]);
    for (int i = 0; i < cl.nesup; ++i)
      if (c_.intmat[std::size_t(cl.elsup[i] - 1) * 4] <= 0) deltet_.push_back(cl.elsup[i]);
    const Cols<const int> tri(c_.bface, 4);
    auto joins = [&](int f) { return tri(1, f) > 0 && (rule == HeightRule::host || c_.lfasu[f - 1] == iref); };
    // Counting the new triangles first means the face list is packed at most once per point, and
    // only when they would not fit.
    int fresh = 0;
    for (int f = nface0 + 1; f <= c_.nface; ++f) fresh += joins(f);
    if (ins_.nface + fresh > ins_.mface) cmparray_(4, c_.nface, ins_.nface, c_.bface, ins_.faces);
    for (int f = nface0 + 1; f <= c_.nface; ++f) {
      if (!joins(f)) continue;
      if (ins_.nface < ins_.mface) ins_.faces[ins_.nface++] = f;
      // The germs are renewed even for a triangle the list has no room for. This turns the germ of
      // p positive, which is what marks it as inserted, and gives its neighbours a live triangle
      // to start later walks from.
      for (int k = 1; k <= 3; ++k) germ_[tri(k, f)] = f;
    }
    if (germ_[p] <= 0) kprint("  point ", p, " inserted with null base !!! ", p, 0);
    return InsOutcome::inserted;
  }

  // insert() with the bookkeeping of a pass: the counts, the compaction the operator asks for and
  // the stop when even that gives no room. true: the same point is to be tried again.
  bool pass_step(int p, int iref, HeightRule rule, int np0, int& nins, int& nrej, bool& stop) {
    switch (insert(p, iref, rule)) {
      case InsOutcome::inserted:
        ++nins;
        ++ins_.inserted;
        return false;
      case InsOutcome::rejected:
        ++nrej;
        return false;
      case InsOutcome::again:
        // The compaction must come before the retry, since it is what makes the room and sets
        // fresh_.
        compact(np0);
        return true;
      case InsOutcome::full:
        stop = true;
        return false;
      case InsOutcome::filtered:
      case InsOutcome::skipped:
        break;
    }
    return false;
  }

  // More deleted triangles than the bound since the last compaction.
  bool over_budget() const { return delfac_.size() > bound_; }

  // Closes the holes of the deleted triangles and tetrahedra, then prints the progress line.
  void compact(int np0) {
    int nfree = int(delfac_.size());
    // The germs and the patch's face list are handed over along with the mesh because both hold
    // triangle numbers, which change when the holes are closed.
    std::sort(delfac_.begin(), delfac_.end());
    cmpresfacfast_(c_.mesh, c_.nface, Cols<int>(c_.esuel, 4), Cols<int>(c_.bface, 4), Cols<int>(c_.fsufa, 4),
                   Vec1<int>(c_.lfasu), Vec1<int>(nullptr), germ_, Vec1<double>(c_.facare), Vec1<double>(c_.facqua),
                   nfree, Vec1<const int>(delfac_.data()), ins_.nface, Vec1<int>(ins_.faces), m_.memspace);
    delfac_.clear();
    if (m_.comp.base.data() != nullptr && !deltet_.empty()) {
      int ntet = int(deltet_.size()), n1 = 0, n2 = 0;
      std::sort(deltet_.begin(), deltet_.end());
      cmprestetfast_(c_, m_.comp.base, n1, Vec1<int>(nullptr), n2, Vec1<int>(nullptr), 0, Vec1<int>(nullptr), ntet,
                     Vec1<int>(deltet_.data()), m_.memspace);
    }
    // Emptied even when no compaction of the tetrahedra took place.
    deltet_.clear();
    fresh_ = true;
    kprintf("       %12d inserted %12d vertices %12d triangles \n", ins_.inserted, np0 + ins_.inserted, c_.nface);
  }

 private:
  void count_code(int code) {
    // Codes outside 1..ncode, 0 included, are left out of the table.
    if (ins_.bycode != nullptr && code >= 1 && code <= ins_.ncode) ++ins_.bycode[code - 1];
  }

  SrfEdgeMesh& m_;
  CavMesh& c_;
  int* io_;
  double* ro_;
  Vec1<int> germ_;
  Vec1<const int> origin_;
  Vec1<int> protect_;
  double hglob_;
  SrfInsertion& ins_;
  SrfEdgeWork& w_;
  std::size_t bound_;
  double geo_;
  bool fresh_ = false;  // a compaction just ran
  std::vector<int> delfac_, deltet_;
};

// The closing counts of a call over the points of `points` (n of them).
template <class Points>
void final_report(const CavMesh& c, Vec1<const int> germ, int n, Points points, int npoin0) {
  kprint(" delaunay     ", 0);
  kprint(" quality      ", 0);
  kprint(" brute cavity ", 0);
  int nfilt = 0, nleft = 0;
  for (int i = 0; i < n; ++i) {
    const int p = points(i);
    if (germ[p] == 0) {
      kprint(p, " rejected ");
      ++nleft;
    } else if (germ[p] == -1) {
      ++nfilt;
    }
  }
  kprint(nfilt, " filtered ");
  kprint(nleft, " rejected ");
  // The created points had their numbers before the call, so the growth of npoin comes from
  // Steiner points alone.
  kprint(c.npoin - npoin0, " steiner point(s) inserted ");
}

}  // namespace

void inssrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, int np0, int n, const int* created, int iref,
                  Vec1<int> germ, Vec1<const int> origin, Vec1<int> protect, double hglob, SrfInsertion& ins,
                  SrfEdgeWork& w) {
  CavMesh& c = m.cav;
  const int verb = m.iopt != nullptr ? at(m.iopt, Iopt::verbosity) : 0;
  const int npoin0 = c.npoin;
  if (verb >= 1) kprint(" point to be inserted ", n);
  // Any earlier state of the created points is wiped, so their first start triangle has to come
  // from an ancestor outside the list.
  for (int i = 0; i < n; ++i) germ[created[i]] = 0;
  // For n = 1000 the bound is 600000, for n = 200000 it is 800000.
  const std::size_t bound = std::size_t(std::max(600000, 4 * std::max(n, 1)));
  SrfPointInserter one(m, insiopt, insropt, germ, origin, protect, hglob, ins, w, bound);
  bool stop = false;
  for (int pass = 1; !stop; ++pass) {
    // The first pass takes positions 1, 74, 147 and so on, which spreads the early points over the
    // list; the smaller strides then fill in between, skipping points whose germ is no longer 0.
    const int stride = pass <= 6 ? kInsSrfSteps[pass - 1] : 1;
    int nins = 0, nrej = 0;
    for (int pos = 1; pos <= n && !stop; pos += stride) {
      const int p = created[pos - 1];
      if (germ[p] != 0) continue;
      const int nins0 = nins;
      if (one.pass_step(p, iref, HeightRule::cavity, np0, nins, nrej, stop)) {
        // The loop header adds the stride again, which lands on the same position.
        pos -= stride;  // the same point again
        continue;
      }
      if (nins > nins0) {
        // Set only after success, so that the cavity reduction of later points sees this one as
        // protected.
        protect[p] = 1;
        if (one.over_budget()) one.compact(np0);
      }
    }
    kprint(" nrej ", nrej, " nins ", nins);
    // Summed over the passes: a point refused in three passes counts three times.
    ins.rejected += nrej;
    // Repeating at stride 1 needs a refusal to retry and an insertion that may have changed its
    // surroundings. Each repeat thus follows at least one new point, which bounds the number of
    // passes.
    if (!(stride > 1 || (nrej > 0 && nins > 0))) break;
  }
  final_report(c, Vec1<const int>(germ.data()), n, [&](int i) { return created[i]; }, npoin0);
  if (c.mesh == nullptr || !stage_dumps(c.mesh->iopt)) return;  // the stage dump at verbosity 3 and above
  if (!gmfwrtmshgeo_(c.mesh, "surf-insert.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                     Cols<const int>(c.intmat, 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi,
                     Cols<const int>(c.bconi, c.nbcoi)))
    gmf_debug_unwritten("surf-insert.meshb");
  if (!gmfwrtmet_("surf-insert.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("surf-insert.solb");
}

void inslinpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, int npold, int npnew, Vec1<int> status,
                  Vec1<const int> parent, Vec1<int> protect, double hglob, SrfInsertion& ins, SrfEdgeWork& w) {
  CavMesh& c = m.cav;
  const int verb = m.iopt != nullptr ? at(m.iopt, Iopt::verbosity) : 0;
  const int n = npnew - npold, npoin0 = c.npoin;
  if (verb >= 1) kprint(" point to be inserted ", n);
  for (int p = npold + 1; p <= npnew; ++p) status[p] = 0;
  const std::size_t bound = std::size_t(std::max(600000, 4 * std::max(n, 1)));
  SrfPointInserter one(m, insiopt, insropt, status, parent, protect, hglob, ins, w, bound);
  // The inner loop runs the passes; the outer one begins them anew after a compaction. Points
  // already in are skipped by their status, so a restart loses no work.
  for (bool again = true; again;) {
    again = false;
    for (;;) {
      int nins = 0, nrej = 0;
      bool restart = false, stop = false;
      for (int p = npold + 1; p <= npnew && !restart && !stop; ++p) {
        if (status[p] != 0) continue;
        const int nins0 = nins;
        if (one.pass_step(p, 0, HeightRule::host, npold, nins, nrej, stop)) {
          --p;  // the same point again
          continue;
        }
        // Tested only after an insertion, so that each restart has made progress.
        restart = nins > nins0 && (std::size_t(ins.nface) > bound || one.over_budget());
      }
      ins.rejected += nrej;
      if (restart) {
        one.compact(npold);
        again = true;
        break;
      }
      kprint(" nrej ", nrej, " nins ", nins);
      if (stop || nrej == 0 || nins == 0) break;
    }
  }
  kprintf("       %12d inserted %12d vertices %12d triangles \n", ins.inserted, c.npoin, c.nface);
  final_report(c, Vec1<const int>(status.data()), n, [&](int i) { return npold + 1 + i; }, npoin0);
}
