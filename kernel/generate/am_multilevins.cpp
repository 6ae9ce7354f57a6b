// The level insertion of the multilevel generator, its Delaunay check, and the removal of vertices
// by collapse onto a neighbour.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/cavity/am_volcavrec.hpp"
#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/locate/am_findbk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

// Inserts points into a tetrahedral mesh, or removes them, by rebuilding cavities: both operations
// select tetrahedra, pass them to insmetgen_locwk_ with the point to join to their border, and let
// LevelBook record what was created and replaced. l.base links the steps: a positive value is a
// tetrahedron holding the point, 0 means none is known, -1 that the filter refused the point.
// Replaced tetrahedra keep their slots, with a nonpositive first vertex, until a compaction
// renumbers the mesh, so local element numbers do not outlive it. delchkfro_ separately tests the
// balls of listed points against the Delaunay criterion.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts a failure of code `code` at stage `stage` in the table.
void count_failure(Vec1<int> failtab, int code, int stage) {
  if (failtab.data() == nullptr) return;
  if (code >= 1 && code <= kFailTab) ++failtab[code];
  ++failtab[stage];
}

// The front, the freed list and the compaction shared by the insertion and the removal.
class LevelBook {
 public:
  LevelBook(CavMesh& m, LevelLists& l, int limit) : m_(m), l_(l), limit_(limit) {}

  // The tetrahedra created since ne0 join the front and become the germs of their vertices; the
  // replaced ones (the cavity) join the freed list.
  void record(int ne0, const CavLists& cav, bool say) {
    // Relies on the operator appending its tetrahedra: with ne0 = 100 and nelem = 112, numbers 101
    // to 112 are the new ones. The caller must read ne0 before the operator runs and call this
    // before any compaction.
    const Cols<const int> tm = m_.tets();
    const int nnew = m_.nelem - ne0;
    if (l_.nfront + nnew > l_.mfront) {
      if (say) kprint(" compressing lefro ");
      cmparray_(m_.nelem, l_.nfront, tm, l_.lefro);
    }
    for (int t = ne0 + 1; t <= m_.nelem; ++t) {
      // A tetrahedron that finds the front full even after the compression is left out of it, but
      // its mark is still cleared and its vertices still get it as germ.
      if (l_.nfront < l_.mfront) l_.lefro[++l_.nfront] = t;
      if (l_.tmark.data() != nullptr) l_.tmark[t] = 0;
      for (int i = 1; i <= 4; ++i) l_.base[tm(i, t)] = t;
    }
    for (int i = 1; i <= cav.nesup; ++i) {
      if (l_.nfree < l_.mfree)
        l_.lfree[++l_.nfree] = cav.elsup[i - 1];
      else
        lost_ = true;
    }
  }
  // Whether the freed list asks for a compaction: past the front limit, or full.
  bool wants_compaction() const { return l_.nfree > limit_ || lost_; }
  // Removes the deleted tetrahedra.
  void compact() {
    const Cols<const int> tm = m_.tets();
    if (lost_) {  // the freed list overflowed: it is found again by a scan
      l_.nfree = 0;
      lost_ = false;
      for (int e = 1; e <= m_.nelem; ++e)
        if (tm(1, e) <= 0) {
          if (l_.nfree >= l_.mfree) {
            // More deleted tetrahedra than the list can hold: the flag goes up again, so
            // wants_compaction() stays true and a later compaction takes the rest.
            lost_ = true;
            break;
          }
          l_.lfree[++l_.nfree] = e;
        }
    }
    int n2 = 0;
    // The germs, the front and, when present, the marks are passed along because they hold
    // tetrahedron numbers, which change as the gaps are closed.
    cmprestetfast_(m_, l_.base, l_.nfront, l_.lefro, n2, Vec1<int>(nullptr), l_.tmark.data() != nullptr ? 1 : 0,
                   l_.tmark, l_.nfree, l_.lfree, nullptr);
    // The listed numbers belong to the old numbering and their slots are gone, so the list must
    // restart empty.
    l_.nfree = 0;
  }
  int nfree() const { return l_.nfree; }

 private:
  CavMesh& m_;
  LevelLists& l_;
  int limit_;
  bool lost_ = false;
};

}  // namespace

namespace {

// The cavity of point ip (one of the mesh's vertices, none else is visited) as a debug mesh: its
// tetrahedra, ip's place as one more corner joined to ip.
void write_level_cavity(const CavMesh& m, const CavLists& cav, int ip, std::string_view name) {
  if (ip < 1 || ip > m.npoin) return;
  const Cols<const double> xyz = m.xyz();
  if (!gmfwrtmshballmov_(name, m.ndimn, m.npoin, xyz, m.tets(), cav.nesup, Vec1<const int>(cav.elsup), ip,
                         xyz.col(ip)))
    gmf_debug_unwritten(name);
}

}  // namespace

void insvolpoin1_(CavMesh& m, int* insiopt, double* insropt, LevelLists& l, LevelWork& w, int np0, double bdist,
                  int npts, Vec1<const int> list, int reinsert, int debug, LevelCounts& out, int& status) {
  out = LevelCounts{};
  status = kInsOk;
  kprint(npts, " points to be inserted");
  kprint("here 1");
  const int np = m.npoin;
  // Called on every exit path, so the visit count and the eight stage times are printed for empty
  // and rejected lists too.
  auto closing = [&]() {
    kprint("insvolpoin1 cycled through ", out.visits, " its");
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) {
      kprint(i + 1, out.t[i]);
      sum += out.t[i];
    }
    kprint("tot tracked t ", sum);
  };
  if (npts <= 0) {
    closing();
    return;
  }
  // The whole list is scanned before any germ is reset, so a list refused here leaves l.base as it
  // was.
  for (int k = 1; k <= npts; ++k) {
    const int ip = list[k];
    if (ip <= 0) {  // an entry above np is refused when it is visited
      status = kInsListRejected;
      break;
    }
  }
  if (status != kInsOk) {
    closing();
    return;
  }
  // A zero germ marks a point as still to insert, discarding whatever an earlier call left,
  // including a -1. Entries above np are skipped because they would index past the points.
  for (int k = 1; k <= npts; ++k)
    if (list[k] <= np) l.base[list[k]] = 0;
  kprint("here 2");
  // Saved because the setting is overwritten with -1 before each operator call and has to be put
  // back for the reduction of the next point.
  const double qemax0 = insgetqemax_(0, insiopt, insropt);
  // The floor of 6000000 applies up to 1500000 points; 2000000 points give a limit of 8000000.
  // Small runs thus compact mainly when the freed list overflows or space runs out.
  const int limit = std::max(4 * npts, 6000000);
  LevelBook book(m, l, limit);
  CavLists& cav = w.cav;
  Vec1<int> el(cav.elsup);
  const Cols<const int> tm = m.tets(), vs = m.vois(), tris = m.tris();
  const Cols<const double> xyz = m.xyz(), met(m.met, 6);
  const Vec1<const int> coltet(m.coltet);
  const Vec1<const double> htarget(m.helem);
  WalkRandom rng(1);
  // The reduction takes two arrays of mesup integers from w.work, starting at offsets 16 and 16 +
  // mesup, hence the minimum of 16 + 2 * mesup.
  const bool needs_stack = w.lwork < 16 + 2 * cav.mesup;
  auto compact = [&]() {
    book.compact();
    kprintf("       %12d inserted %12d vertices %12d tetrahedra \n", out.inserted, out.inserted + np0, m.nelem);
    kprint("here 3");
  };
  bool stop = false;
  while (!stop) {
    int ins = 0, fail = 0;
    kprint("here 3");
    for (int k = 1; k <= npts && !stop; ++k) {
      const int ip = list[k];
      ++out.visits;
      if (ip <= 0 || ip > np) {
        kprint(ip <= 0 ? "GRAVE ERROR, +NEG VERTEX IN FRONT" : "GRAVE ERROR, INV VERTEX IN FRONT", npts, ip, k);
        status = kInsInconsistent;
        stop = true;
        break;
      }
      const int st = l.base[ip];
      // Refused by the filter in an earlier visit: the refusal holds for the rest of the call.
      if (st == -1) continue;
      if (st > 0 && reinsert <= 0) continue;
      double t[8];
      t[0] = now_seconds();
      int host = 0, ierr = 0;
      // A point already in the mesh starts from its ball instead of a located host, so reinserting
      // it rebuilds the tetrahedra around it.
      if (st > 0) {
        host = st;
        cav.nesup = 0;
        volmark::with_counter(m, [&](StampCounter& sc) {
          ball3_(tm, vs, Vec1<int>(m.lelem), sc, ip, st, cav.mesup, cav.nesup, el, w.ipos, ierr);
        });
      } else {
        int ig = 0, start = 0;
        findvolgerm_(m.nelem, ip, l.link, l.base, tm, ig, start);
        // The walk needs a live tetrahedron to start from. Without one the point counts as failed
        // and is visited again if another pass runs, when neighbours inserted meanwhile may supply
        // a germ.
        if (start < 1 || start > m.nelem || tm(1, start) <= 0) {
          ++fail;
          continue;
        }
        WalkMesh wm;
        wm.npoin = np, wm.nface = m.nface, wm.nelem = m.nelem;
        wm.coord = xyz, wm.intmat = tm, wm.esuel = vs, wm.bface = tris, wm.fsufa = m.fsu();
        double wts[4];
        int iface = 0;
        volmark::with_counter(m, [&](StampCounter& sc) {
          am_search2_(1, xyz.col(ip), start, wm, Vec1<int>(m.lelem), sc, rng, host, wts, iface, ierr);
        });
        // The stack search is the fallback for a failed walk and overwrites both host and ierr. An
        // unusable host from it ends the insertion as inconsistent, while a positive code with a
        // valid host fails just this point.
        if (ierr != 0) {
          if (debug >= 1) kprint("retrying with searchstack");
          int nvisit = 0;
          volmark::with_counter(m, [&](StampCounter& sc) {
            am_searchstack_(wm, Vec1<int>(m.lelem), sc, xyz.col(ip), start, host, wts, nvisit, ierr);
          });
          if (debug >= 1) kprint("took . iterations with ierro ., found .", nvisit, ierr, host);
          if (host < 1 || host > m.nelem || tm(1, host) <= 0) {
            kprint("SEARCHSTACK GAVE . WITH NELEM = .", host, m.nelem);
            status = kInsInconsistent;
            stop = true;
            break;
          }
          if (ierr > 0) {
            count_failure(l.failtab, ierr, kFailSearch);
            ++fail;
            continue;
          }
        }
        cav.nesup = 1;
        el[1] = host;
        inivolcav_(xyz, tm, vs, Vec1<int>(m.lelem), m.imark, cav.mesup, cav.nesup, el, w.ipos, host, ip, 0, ierr);
        // Code 12 is let through: the point goes on with the cavity as inivolcav_ left it.
        if (ierr > 0 && ierr != 12) {
          count_failure(l.failtab, ierr, kFailInitCav);
          ++fail;
          continue;
        }
      }
      if (debug >= 1) kprint("got past inivolcav");
      if (l.domflag.data() != nullptr) {
        const int dom = coltet[host];
        // Neither a failure nor a refusal: the germ stays as it was and fail is not raised, so
        // points in unselected domains do not cause another pass.
        if (dom < 1 || dom > l.ndomn || l.domflag[dom] == 0) continue;
      }
      t[1] = now_seconds();
      int reject = 0;
      am_filtersurfdomn_(0, np, 0, tm, xyz, l.base, vs, met, coltet, host, ip, 0, tris, bdist, reject);
      if (reject > 0) {
        count_failure(l.failtab, reject, kFailFilter);
        // Stored in place of the germ so that later passes skip the point. fail is left alone,
        // since trying again is not wanted.
        l.base[ip] = -1;
        continue;
      }
      t[2] = now_seconds();
      double hbound = -1.0;
      delselvo_(0, insiopt, insropt, m, ip, Vec1<const int>(nullptr), Vec1<const int>(nullptr), 1, cav, w.loc->cav,
                ierr);
      if (ierr > 0) {
        count_failure(l.failtab, ierr, kFailDelaunay);
        ++fail;
        continue;
      }
      if (debug >= 1) kprint("got past delselvo");
      if (bdist > 0.0) {
        // The bound is the smallest of bdist, the size from the point's metric and the targets of
        // the cavity's tetrahedra: 0.5, 0.3 and 0.2 give 0.2. With bdist not positive it stays -1.
        hbound = std::min(bdist, methtar2_(met.col(ip)));
        for (int i = 1; i <= cav.nesup; ++i) hbound = std::min(hbound, htarget[el[i]]);
      }
      t[3] = now_seconds();
      int nkeep = cav.nesup;
      inssethtar2_(0, insiopt, insropt, -1.0);
      cav.nfsup = 0;
      inccavvol_(insiopt, insropt, ip, l.vmark.data() != nullptr ? l.vmark[ip] : 0, m, cav, w.loc->cav, ierr);
      if (ierr > 0) {
        count_failure(l.failtab, ierr, kFailGrowth);
        // A failed growth does not lose the point: the count returns to the Delaunay cavity, whose
        // entries are the first nkeep of the list. The extension below is undone the same way.
        cav.nesup = nkeep;
      }
      if (debug >= 1) kprint("got past inccavvol");
      t[4] = now_seconds();
      // Equal stamps leave the fifth time slot at zero; the extension that follows is charged to
      // the sixth.
      t[5] = t[4];
      if (l.vmark.data() != nullptr) {
        nkeep = cav.nesup;
        extcavremcst_(tm, vs, Vec1<int>(m.lelem), m.imark, Vec1<const int>(l.vmark.data()), cav.mesup, cav.nesup, el,
                      ierr);
        if (ierr > 0) {
          if (debug >= 1) kprint("extcavremcst ierro", ierr);
          count_failure(l.failtab, ierr, kFailExtend);
          cav.nesup = nkeep;
        }
      }
      if (debug >= 1) kprint("got past extcavremcst");
      cav.nfsup = 0;
      inssetqemax_(0, insiopt, insropt, qemax0);
      if (debug >= 1) write_level_cavity(m, cav, ip, "cavity00.meshb");
      t[6] = now_seconds();
      if (needs_stack) {
        kprint("bricolage, work insufficient:", w.lwork, cav.mesup);
        status = kInsInconsistent;
        stop = true;
        break;
      }
      am_vredcav_stack_(0, insiopt, insropt, m, l.cons, ip, hbound, 1, cav.nesup, el, cav.mesup,
                        Vec1<int>(w.work.data() + 16), Vec1<int>(w.work.data() + 16 + cav.mesup), ierr);
      if (debug >= 1) kprint("got past vredcav");
      // Any other error costs one point, but code 2 means the mesh data cannot be relied on, so
      // the whole insertion stops.
      if (ierr == 2) {  // an inconsistent stack: the data base is wrong
        status = kInsInconsistent;
        stop = true;
        break;
      }
      if (ierr != 0 || cav.nesup == 0) {
        count_failure(l.failtab, ierr, kFailReduce);
        ++fail;
        cav.nesup = 1;
        el[1] = host;
        if (debug >= 1) write_level_cavity(m, cav, ip, "cavity1.meshb");
        continue;
      }
      t[7] = now_seconds();
      inssetqemax_(0, insiopt, insropt, -1.0);
      inssethtar2_(0, insiopt, insropt, -1.0);
      cav.nfsup = 0;
      if (debug >= 1) kprint("entering insmetgen");
      const int ne0 = m.nelem;
      int ispace = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_locwk_(m, insiopt, insropt, ip, cav, *w.loc, ispace, iinfo, rinfo, ierr);
      if (debug >= 1) kprint("got past insmetgen");
      const double tend = now_seconds();
      // Reached by points that got as far as the operator; the time spent on points dropped
      // earlier is not in the totals.
      for (int s = 0; s < 7; ++s) out.t[s] += t[s + 1] - t[s];
      out.t[7] += tend - t[7];
      if (ispace == 1) {
        // Compacting helps only if the freed slots cover the need reported in iinfo[4]. The cavity
        // and host are then stale, so the point is redone from the start: --k cancels the loop's
        // increment. Since the freed list is emptied, a second shortage straight after ends with
        // kInsNoSpace.
        if (book.nfree() > 0 && book.nfree() >= iinfo[4]) {
          compact();
          --k;
          --out.visits;
          continue;
        }
        kline("   ");
        kline("  ## ERROR: ADAPVOLGLO: INSVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
        kline("   ");
        status = kInsNoSpace;
        stop = true;
        break;
      }
      if (ierr != 0) {
        count_failure(l.failtab, ierr, kFailOper);
        if (l.failtab.data() != nullptr) ++l.failtab[kFailOperNoSpace];
        ++fail;
      } else {
        ++ins;
        ++out.inserted;
        l.own[ip] = ip;
        m.pmark[ip - 1] = 0;
        // Must precede the compaction test below, which would renumber both the tetrahedra above
        // ne0 and the cavity.
        book.record(ne0, cav, true);
      }
      if (book.wants_compaction()) compact();
    }
    out.total += ins;
    // Another pass runs only if this one both inserted and failed something, because new vertices
    // may make a failed point insertable. out.failed therefore counts the last pass, whereas
    // out.total adds up all of them.
    if (stop || fail == 0 || ins == 0) {
      out.failed = fail;
      break;
    }
  }
  closing();
}

// For each point of the front with a germ, builds its ball and applies the criterion to the
// tetrahedra just outside it. ierr is 1 for a germ that is deleted and 100 + e when the ball fails
// with code e; both end the check at once.
void delchkfro_(Cols<const int> intmat, Cols<const double> coord, Cols<const int> esuel, Vec1<const int> base,
                Cols<const double> met, Vec1<int> stamp, StampCounter& counter, int nfront, Vec1<int> front,
                int mball, Vec1<int> ball, Vec1<int> ipos, int& nfail, int& ierr) {
  nfail = 0;
  ierr = 0;
  for (int k = 1; k <= nfront; ++k) {
    // Read before the tests because the entry is an output as well: it is overwritten with 0 or 1
    // below.
    const int ip = front[k];
    const int germ = base[ip];
    kprint("base", germ);
    if (germ <= 0) continue;
    if (intmat(1, germ) <= 0) {
      ierr = 1;
      return;
    }
    int nball = 0, e = 0;
    ball3_(intmat, esuel, stamp, counter, ip, germ, mball, nball, ball, ipos, e);
    kprint(nball, "nesup", ip);
    if (e != 0) {
      ierr = 100 + e;
      return;
    }
    for (int i = 1; i <= nball; ++i) {
      const int t = ball[i];
      // ipos[i] is the place of ip in tetrahedron t, so this is the neighbour through the face
      // opposite ip. There is none to test when that face has no tetrahedron behind it.
      const int across = esuel(ipos[i], t);
      if (across <= 0) continue;
      int flag = 0;
      delcrit_(coord, met, coord.col(ip), met.col(ip), intmat(1, across), intmat(2, across), intmat(3, across),
               intmat(4, across), flag);
      if (flag == -1) {
        front[k] = 1;
        // Counts neighbours, not points: a point with three offending neighbours adds 3.
        ++nfail;
        kprint("should have added iele2", across);
      } else {
        front[k] = 0;
      }
    }
  }
}

// Removes each listed point by rebuilding a cavity that starts from its ball around one of its
// neighbours jp, an existing vertex. The point vanishes because no new tetrahedron uses it. Points
// that cannot be removed are passed over, and running out of space returns at once, keeping the
// removals already done.
void remvolpoinq0_(int mode, CavMesh& m, int* insiopt, double* insropt, LevelLists& l, LevelWork& w, double hbound,
                   int nrem, Vec1<int> lrem, LevelRemCounts& out, int& status) {
  status = kInsOk;
  l.nfront = 0;
  constexpr int kCand = 64000, kBry = 1000;
  const int np = m.npoin;
  std::vector<int> cand(kCand + 1), lflg(kCand + 1), ltet(kCand + 1), lfac(kBry + 1), pairs(2 * kBry);
  std::vector<int> init(2 * std::size_t(std::max(w.cav.mesup, 1)));
  std::vector<int> nocons;
  Vec1<const int> cons = l.cons;
  // The selection always gets a constraint array, so a missing one is replaced by zeros, one per
  // point.
  if (cons.data() == nullptr) {
    nocons.assign(std::size_t(std::max(np, 1)), 0);
    cons = Vec1<const int>(nocons.data());
  }
  auto sel = std::make_unique<RemSelWork>();
  LevelBook book(m, l, std::max(4 * nrem, 6000000));
  CavLists& cav = w.cav;
  Vec1<int> el(cav.elsup);
  const Cols<const int> tm = m.tets(), vs = m.vois();
  const Cols<const double> xyz = m.xyz(), met(m.met, 6);
  const Vec1<const int> coltet(m.coltet);
  const Vec1<const double> htarget(m.helem);
  for (int k = 1; k <= nrem; ++k) {
    const int ip = lrem[k];
    if (ip < 1 || ip > np) {
      kprint("!!!! iprem out of bounds", ip);
      continue;
    }
    if (l.vmark.data() != nullptr && l.vmark[ip] != 0) continue;
    const int germ = l.base[ip];
    if (germ <= 0) continue;
    // The germ may be out of date: beyond the last tetrahedron, deleted, or no longer holding ip.
    // It is cleared and the point left alone, since a ball cannot be built from it.
    if (germ > m.nelem || tm(1, germ) <= 0 || findintmatpos_(tm.col(germ), ip) == 0) {
      l.base[ip] = 0;
      continue;
    }
    cav.nesup = 0;
    cav.nfsup = 0;
    int nedg2 = 0, nbedg = 0, ncand = 0, incomplete = 0, ierr = 0;
    volmark::with_counter(m, [&](StampCounter& sc) {
      edge3incomplete_(tm, vs, Vec1<int>(m.pmark), Vec1<int>(m.lelem), sc, ip, germ, cav.mesup, cav.nesup, el,
                       w.ipos, nedg2, nbedg, kCand, ncand, Vec1<int>(cand.data() + 1), Vec1<int>(lflg.data() + 1),
                       Vec1<int>(ltet.data() + 1), incomplete, ierr);
    });
    if (ierr != 0) {
      kprint("  ## ERROR: REMVOLEDGE: EDGE3/BALL3 FAILS ");
      kprint("  POINT ", ip, "ELEM ", germ);
      continue;
    }
    // Here only neighbours closer than 0.7 in the metric may receive the point: lengths 0.5, 0.9
    // and 0.6 keep the first and third. Packing in place works because kept never passes c.
    if (mode >= 2) {
      int kept = 0;
      for (int c = 1; c <= ncand; ++c) {
        const int jp = cand[std::size_t(c)];
        if (getlenedg3_(xyz.col(jp), met.col(jp), xyz.col(ip), met.col(ip), 1) < 0.7) cand[std::size_t(++kept)] = jp;
      }
      ncand = kept;
      if (ncand == 0) {
        // The negated number tells the caller that the point had no neighbour close enough; other
        // reasons for skipping leave the entry unchanged.
        lrem[k] = -ip;
        continue;
      }
    }
    bool blocked = false;
    for (int i = 1; i <= cav.nesup && !blocked; ++i) {
      const int dom = coltet[el[i]];
      // With domain flags given, every tetrahedron of the ball must lie in a domain flagged 1; a
      // single one outside keeps the point in the mesh.
      blocked = l.domflag.data() != nullptr && (dom < 1 || dom > l.ndomn || l.domflag[dom] != 1);
    }
    if (blocked) continue;
    double bound = -1.0;
    if (hbound > 0.0) {
      bound = hbound;
      for (int i = 1; i <= cav.nesup; ++i) bound = std::min(bound, htarget[el[i]]);
      inssethtar2_(0, insiopt, insropt, bound);
    }
    const int ninit = cav.nesup;
    // The ball is copied as pairs (tetrahedron, place of ip in it) because the selection receives
    // cav as well and returns its chosen cavity there.
    for (int i = 1; i <= ninit; ++i) {
      init[2 * std::size_t(i - 1)] = el[i];
      init[2 * std::size_t(i - 1) + 1] = w.ipos[i];
    }
    int jp = 0;
    double qbest = 0.0;
    bstinsvolinccav_(0, insiopt, insropt, m, w.loc->cav, *sel, cons, bound, ninit, Cols<const int>(init.data(), 2),
                     cav, ncand, Vec1<int>(cand.data() + 1), kCand, kBry, Vec1<int>(lfac.data() + 1), kBry,
                     Cols<int>(pairs.data(), 2), 100000.0, jp, qbest, ierr);
    // No neighbour gave an acceptable cavity. The mesh has not been modified yet, so moving on
    // needs no undoing.
    if (ierr > 0 || jp <= 0) continue;
    const int ne0 = m.nelem;
    int ispace = 0, iinfo[7] = {};
    double rinfo[3] = {};
    insmetgen_locwk_(m, insiopt, insropt, jp, cav, *w.loc, ispace, iinfo, rinfo, ierr);
    if (ispace == 1) {
      if (book.nfree() > 0 && book.nfree() >= iinfo[4]) {
        book.compact();
        // The same point is tried again: lrem holds point numbers, which survive the compaction,
        // and its germ is read afresh from l.base.
        --k;
        continue;
      }
      kline("   ");
      kline("  ## ERROR: ADAPVOLGLO: REMVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
      kline("   ");
      status = kInsNoSpace;
      return;
    }
    if (ierr != 0) {
      count_failure(l.failtab, ierr, kFailOperNoSpace);
      ++out.failed;
      continue;
    }
    ++out.removed;
    l.own[jp] = jp;
    out.work += iinfo[0] + iinfo[1];
    book.record(ne0, cav, false);
    // ip belongs to no tetrahedron now, and record() updates just the vertices of the new ones, so
    // its old germ has to be cleared here.
    l.base[ip] = 0;
    if (book.wants_compaction()) book.compact();
  }
  // Needed when the last compaction could not list all the deleted tetrahedra and left its
  // overflow flag up.
  if (book.wants_compaction()) book.compact();
}
