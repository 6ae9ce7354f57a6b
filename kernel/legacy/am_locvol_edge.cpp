/*
 * Adapts a tetrahedral mesh through its edges: measures them in the metric, splits long ones,
 * collapses short ones, swaps, and moves vertices. lonedgvo_ fills lists of (tetrahedron, local
 * edge) pairs, which insvoledge_ and remvoledge_ work through by rebuilding cavities with
 * insmetgen_; swpvoledge_ and movvoledge_ select by element tags instead. The stages share mesh,
 * options and counters through EdgeStage, and a stage short of room may compact the mesh, which
 * renumbers it. Marks are compared with a rising counter, so m.imark has to be written back after
 * use. Further functions place points and measure lengths through a background mesh.
 */
#include "kernel/legacy/am_locvol_edge.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/geometry/am_subline.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/optim/am_adapvol0.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/swap/am_swapall.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_ring.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/tetface.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_hash.hpp"

namespace {

constexpr int kShellWalk = 101;      // tetrahedra a shell walk follows around one edge
constexpr int kScanShell = 1024;     // shell list of the edge scan
constexpr int kReportShell = 8192;   // shell list of the edge report
constexpr double kFreezeLo = 0.7, kFreezeHi = 1.4;
// Compared with squared lengths, so an edge counts as null below a length of 1e-10.
constexpr double kNullEdge2 = 1e-20;
constexpr int kQualitySweeps = 5;
constexpr int kCavFaces = 1024;  // boundary triangles of an interior cavity (none are taken)

inline double norm2(const double* e) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; }

// Whether the quadratic form of the edge vector is positive (and finite) in both end metrics.
bool positive_on(const double* e, const double* m1, const double* m2) {
  // A NaN already fails the test for being positive, but infinity passes it, hence isfinite. A
  // zero vector gives 0 and is refused.
  const double q1 = tumu3_(e, m1), q2 = tumu3_(e, m2);
  return q1 > 0.0 && q2 > 0.0 && std::isfinite(q1) && std::isfinite(q2);
}

// The failure of code c in the stage's counters.
void count_failure(EdgeStage& s, int c) {
  // Every failure raises the total, but only codes from 1 to kEdgeStageCodes have a slot in stats,
  // so another code cannot write outside the array.
  ++s.nfail;
  if (s.stats.data() != nullptr && c >= 1 && c <= kEdgeStageCodes) ++s.stats[c];
}

// The stage's cavity options: the defaults, then iblsrf, five growing steps and the colour switch.
void stage_options(EdgeStage& s) {
  inssetopt_(0, s.insiopt, s.insropt);
  inssetiblsrf_(0, s.insiopt, s.insropt, s.iblsrf);
  inssetngwstp_(0, s.insiopt, s.insropt, 5);
  insseticol_(0, s.insiopt, s.insropt, 1);
}

// Compacts the mesh in the middle of a stage; the edge lists follow the renumbering.
void stage_compact(EdgeStage& s) {
  CavMesh& m = *s.m;
  // The counter starts from m.imark and its value goes back at the end. Without that, a later walk
  // could draw a stamp already present in the mark arrays and take untouched entities for visited
  // ones.
  StampCounter sc(m.imark);
  // A missing list goes in with length 0 and a null view. The lengths are local copies, so the n
  // of the stage's lists is not changed by the call; only the pairs are open to renumbering.
  int n1 = s.lng != nullptr ? s.lng->n : 0, n2 = s.sht != nullptr ? s.sht->n : 0;
  Cols<int> p1(s.lng != nullptr ? s.lng->pairs : nullptr, 2), p2(s.sht != nullptr ? s.sht->pairs : nullptr, 2);
  int nl1 = 0, nl2 = 0;
  fastmsh5_(m.mesh, 0, m.npoin, m.nbpoi, m.nelem, m.nface, s.comp, sc, n1, p1, n2, p2, nl1, Vec1<int>(), nl2,
            Vec1<int>(), s.memspace);
  m.imark = sc.value;
}

// What an edge stage does with the cavity operator's outcome on its entry.
enum class Outcome { kept, next, again, stop };

// ifull 1: the mesh is compacted and the entry tried again, unless the try followed a compaction,
// there is no budget, or the budget lacks the tetrahedra (and with `faces` the boundary triangles)
// that the operator's growth record asks for: then the line `nospace`, memflag 1 and the stage
// stops. A code is counted and the entry passed. Otherwise the operation is kept.
Outcome operator_outcome(EdgeStage& s, int ifull, int code, const int* iinfo, bool faces, const char* nospace,
                         bool& after_compaction) {
  if (ifull == 1) {
    // after_compaction stops an endless cycle: an entry that is still short of room right after a
    // compaction would otherwise be compacted and retried for ever.
    if (after_compaction || s.memspace == nullptr || s.memspace[4] < iinfo[4] ||
        (faces && s.memspace[6] < iinfo[5])) {
      kline(nospace);
      s.memflag = 1;
      return Outcome::stop;
    }
    stage_compact(s);
    after_compaction = true;
    return Outcome::again;
  }
  if (code != 0) {
    count_failure(s, code);
    return Outcome::next;
  }
  // Only a kept operation clears the flag. If entry 5 forces a compaction and is then refused by a
  // code, and entry 6 finds the mesh full, the stage stops, as nothing has been changed since the
  // last compaction.
  after_compaction = false;
  return Outcome::kept;
}

// A kept operation's growth record added to the budget; true when the budget then asked for a
// compaction, done here, so that the stage takes the same position again.
bool book_growth(EdgeStage& s, const int* iinfo) {
  if (s.memspace == nullptr) return false;
  addmemspace_(0, iinfo[0], iinfo[1], iinfo[2], iinfo[3], s.memspace);
  if (dotass_(s.memspace) != 1) return false;
  stage_compact(s);
  return true;
}

// Whether the six edges of tetrahedron t have metric lengths in [0.7, 1.4].
bool unit_edges(const CavMesh& m, int t) {
  const Cols<const int> tm(m.intmat, 4);
  const Cols<const double> xyz(m.coord, 3), met(m.met, 6);
  for (const auto& ed : kLnoed3) {
    const int a = tm(ed[0], t), b = tm(ed[1], t);
    double e[3];
    sub3(xyz.col(a), xyz.col(b), e);
    const double l = getlenedg_(e, met.col(a), met.col(b), 1);
    // Written as a negation so that a NaN length makes the tetrahedron fail as well.
    if (!(l >= kFreezeLo && l <= kFreezeHi)) return false;
  }
  return true;
}

// The end vertices of local edge j of tetrahedron t, or false (with its line) when they are
// out of range.
bool entry_ends(const CavMesh& m, int t, int j, int& a, int& b, const char* who) {
  const Cols<const int> tm(m.intmat, 4);
  // j indexes the table directly, so the caller must have checked that it lies in 1..6, and t must
  // be a valid number too.
  a = tm(kLnoed3[j - 1][0], t), b = tm(kLnoed3[j - 1][1], t);
  if (a < 1 || a > m.npoin || b < 1 || b > m.npoin || a == b) {
    kprint("  ## ERROR: ", who, ": WRONG VERTICES ", a, b, " ELEM ", t);
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Driver

int am_adapvol_(const EdgeStage&) {
  // Refuses the call: the stage is neither read nor changed, and the caller learns of it from the
  // return value.
  kline("   ###### INCOMPATIBLE CALLS FOR STANDARD OPTIONS !  ");
  kline("   THIS MODULE CANNOT BE CALLED AS IT ");
  kline("   INCOMPATIBILITY WITH FASTMSH5 ");
  return kAdapVolRefused;
}

// ---------------------------------------------------------------------------------------------
// Edge shells, edge lists and edge report

int cmpedge_(Cols<const int> intmat, Cols<const int> esuel, int t0, int a, int b, int& c, int tag,
             Vec1<const int> tags, int mshell, int& nshell, int* shell, int& ibound, int& ierr) {
  // Walks from tetrahedron to tetrahedron around edge ab, starting at t0 with c as third vertex of
  // the entry face. Returns 1 when the edge is to be handled from t0, and 0 when the walk meets
  // the boundary or a tetrahedron carrying tag. Errors also return 1, with ierr set and nshell 0,
  // so ierr has to be read apart from the result. c is changed along the way, so a caller needs a
  // fresh copy for each edge.
  int walk[kShellWalk];
  int n = 0;
  const int c0 = c;
  int t = t0;
  ibound = 0;
  ierr = 0;
  nshell = 0;
  while (true) {
    int kd = 0, mc = 0;
    // Looks for the vertex k whose opposite face is exactly a, b, c. That vertex is the next one
    // of the ring around the edge, and mc, the position of c, names the face through which the
    // walk leaves.
    for (int k = 1; k <= 4 && kd == 0; ++k) {
      int held = 0, pc = 0;
      for (int q = 1; q <= 4; ++q) {
        if (q == k) continue;
        const int v = intmat(q, t);
        if (v == a || v == b) ++held;
        if (v == c) ++held, pc = q;
      }
      if (held == 3) kd = k, mc = pc;
    }
    if (kd == 0) {
      kline(" error in shell3nm:");
      kprint(" face not found in jelem= ", t);
      kline(" ==> exited (should stop)");
      ierr = 1;
      return 1;
    }
    // The limit holds whatever mshell is: a shell of 101 tetrahedra can be closed, one of 102 is
    // an error even if the caller's list is longer.
    if (n == kShellWalk) {
      ierr = 1;
      return 1;
    }
    walk[n++] = t;
    const int d = intmat(kd, t);
    // The ring is closed when the next vertex is the one the walk began with. In a shell of five
    // with ring vertices 1 to 5, the tetrahedra hold the pairs 1-2, 2-3, 3-4, 4-5 and 5-1, and the
    // fifth brings back vertex 1.
    if (d == c0) {
      if (n > mshell) {
        ierr = 1;
      } else {
        std::copy(walk, walk + n, shell);
        nshell = n;
      }
      return 1;
    }
    // The face opposite c holds a, b and d, so its neighbour is the next tetrahedron of the shell.
    // With no neighbour the edge lies on the boundary and gives no shell.
    const int tn = esuel(mc, t);
    if (tn <= 0) {
      ibound = 1;
      return 0;
    }
    // A tagged tetrahedron has already had its six edges handled, this one among them, so the edge
    // is left out here. Only the neighbours are tested, not t0 itself.
    if (tags[tn] == tag) return 0;
    c = d;
    t = tn;
  }
}

void lonedgvo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               int* counts, double* lstat, int& tagc, Vec1<int> tags, double upper, double lower, int medge,
               int& nmeas, EdgeList& lng, EdgeList& sht, int nlist, const int* list, int& ierr) {
  for (int i = 0; i < 4; ++i) counts[i] = 0;
  lstat[0] = 0.0, lstat[1] = 1e25, lstat[2] = 0.0, lstat[3] = 0.0;
  nmeas = 0;
  lng.n = 0;
  sht.n = 0;
  ierr = 0;
  // A new tag value makes all earlier tags stale without clearing the array. The list should name
  // a tetrahedron once: on a repeat, an edge with no other finished tetrahedron around it would be
  // measured again.
  const int tag = ++tagc;
  int shell[kScanShell];
  auto put = [&](EdgeList& l, int t, int j, double len) {
    if (l.n >= medge) {
      ierr = 1;
      kprint("  ## ERROR: LONEDGVO: INCREASE MEDGE ", medge);
      return false;
    }
    l.pairs[2 * l.n] = t;
    l.pairs[2 * l.n + 1] = j;
    l.len[l.n] = len;
    ++l.n;
    return true;
  };
  bool full = false;
  for (int i = 0; i < nlist && !full; ++i) {
    const int t = list[i];
    if (t < 1 || intmat(1, t) <= 0) continue;
    for (int j = 1; j <= 6 && !full; ++j) {
      const int a = intmat(kLnoed3[j - 1][0], t), b = intmat(kLnoed3[j - 1][1], t);
      int c = intmat(kLnoed3[j - 1][2], t);
      int nshell = 0, ibound = 0, jerr = 0;
      // jerr is not consulted: an edge whose shell could not be closed returns 1 and is measured
      // like the others, as its length needs only the two end vertices.
      if (cmpedge_(intmat, esuel, t, a, b, c, tag, tags, kScanShell, nshell, shell, ibound, jerr) == 0) continue;
      double e[3];
      sub3(coord.col(a), coord.col(b), e);
      // The null edge is only reported here. When the two points coincide exactly, the metric test
      // below gives 0 and drops it before a length is taken.
      if (norm2(e) < kNullEdge2) {
        kline("  ## ERROR: LONEDGVO: INVALID TETS ");
        kprint("  NULL LENGHTH EDGE ", norm2(e));
        kline("  REPORT CASE ");
        bystep_();
      }
      if (!positive_on(e, met.col(a), met.col(b))) {
        kprint("  ## ERROR: LONEDGVO: METRIC NOT POSITIVE ON EDGE ", a, b);
        continue;
      }
      const double len = getlenedg_(e, met.col(a), met.col(b), 1);
      ++nmeas;
      const int kind = tallyedge_(len, upper, lower, counts, lstat);
      // A positive kind goes to the long list and a negative one to the short list; for 0 the edge
      // is only tallied. A full list ends the whole scan with ierr 1, and the entries stored so
      // far stay valid.
      if (kind > 0)
        full = !put(lng, t, j, len);
      else if (kind < 0)
        full = !put(sht, t, j, len);
    }
    // Tagged only after its six edges are done. From then on the walks of later tetrahedra stop
    // here, which is what makes a shared edge count once.
    if (!full) tags[t] = tag;
  }
  kprint(" edges-length ", counts[3], counts[1], counts[2]);
}

// Not the surface report's tally (edgreports_): the two count an edge near unit by other rules
// (here 0.9 < L <= 1.1, there 0.9 <= L <= 1.1), and this one keeps shell sizes and no extreme lengths.
void edgreportv_(int nelem, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                 Cols<const int> esuel, int* rep, double* rrep, int& tagc, Vec1<int> tags, double upper,
                 double lower) {
  const int tag = ++tagc;
  int nmeas = 0, nfail = 0, nshort = 0, nlong = 0, nbetween = 0, nunit = 0, smin = 1000, smax = 0;
  long long ssum = 0;
  std::vector<int> shell(kReportShell);
  for (int t = 1; t <= nelem; ++t) {
    if (intmat(1, t) <= 0) continue;
    for (int j = 1; j <= 6; ++j) {
      const int a = intmat(kLnoed3[j - 1][0], t), b = intmat(kLnoed3[j - 1][1], t);
      int c = intmat(kLnoed3[j - 1][2], t);
      int nshell = 0, ibound = 0, jerr = 0;
      const int keep = cmpedge_(intmat, esuel, t, a, b, c, tag, tags, kReportShell, nshell, shell.data(), ibound, jerr);
      // Tested before keep, since a failed walk also returns 1. Its shell size would be 0 and
      // would spoil the minimum and the mean.
      if (jerr != 0) {
        ++nfail;
        continue;
      }
      if (keep == 0) continue;
      ssum += nshell;
      smin = std::min(smin, nshell);
      smax = std::max(smax, nshell);
      double e[3];
      sub3(coord.col(a), coord.col(b), e);
      const double len = getlenedg_(e, met.col(a), met.col(b), 1);
      // The classes overlap and do not cover all lengths. With limits 0.7 and 1.4, a length of 1.0
      // counts as between and as near unit, 0.7 as short, and exactly 1.4 in none of them, though
      // it is still in nmeas.
      if (len <= lower) ++nshort;
      if (len > upper) ++nlong;
      if (len > lower && len < upper) ++nbetween;
      if (len > 0.9 && len <= 1.1) ++nunit;
      ++nmeas;
    }
    tags[t] = tag;
  }
  rep[0] = nmeas, rep[1] = nfail, rep[2] = nshort, rep[3] = nlong, rep[4] = nbetween, rep[5] = nunit;
  // The mean shell size is cut to an integer: 52 tetrahedra over 10 edges give 5.
  rep[6] = nmeas > 0 ? int(ssum / nmeas) : 0;
  // With no edge measured the minimum keeps its start value 1000 and the maximum 0, so these two
  // mean something only when rep[0] is positive.
  rep[7] = smin, rep[8] = smax, rep[9] = 0;
  const double r[10] = {0, 0, 1e30, -1, 0, 0, 0, 0, 0, 0};
  std::copy(r, r + 10, rrep);
}

// ---------------------------------------------------------------------------------------------
// Long-edge split and short-edge collapse

int edgnewpvol_(Cols<double> coord, Vec1<int> lpoib, Vec1<const int> vtype, Cols<double> met, int a, int b, int p,
                int ibak, VolBack* bk, Cols<const double> bkmet, Vec1<int> gerbk) {
  // Fills slot p with position, metric and germ but does not count the point; that is left to the
  // caller, which may still drop it.
  const double* xa = coord.col(a);
  const double* xb = coord.col(b);
  double e[3];
  sub3(xa, xb, e);
  if (norm2(e) < kNullEdge2) {
    kline("  ## ERROR: EDGNEWPVOL: INVALID TETRAHEDRA ");
    kline("  REPORT CASE ");
    bystep_();
  }
  int front = 0, other = 0;
  if (vtype.data() != nullptr) {
    // The special placement needs exactly one front vertex, the other end being of type 0. Two
    // front vertices, or any other type, leave the midpoint in force.
    if (vtype[a] == kFrontVertex && vtype[b] == 0) front = a, other = b;
    if (vtype[b] == kFrontVertex && vtype[a] == 0) front = b, other = a;
  }
  double* x = coord.col(p);
  int ends[2] = {a, b};
  double wt[2] = {0.5, 0.5};
  for (int q = 0; q < 3; ++q) x[q] = 0.5 * (xa[q] + xb[q]);
  if (front != 0) {
    const double* xf = coord.col(front);
    const double* xo = coord.col(other);
    double d[3], l1 = 0.0, l2 = 0.0, t = 0.0;
    sub3(xo, xf, d);
    getlenedgfull_(d, met.col(front), met.col(other), l1, l2, 1);
    if (l1 > 0.0 && l2 > 0.0) {
      // Looks for the parameter t at which the metric length from the front vertex reaches 1, so
      // that the layer next to the front gets unit edges. If t does not fall strictly inside the
      // edge, the midpoint and equal weights stay.
      am_finddx_(l1, l2, 1.0, t);
      if (t > 0.0 && t < 1.0) {
        for (int q = 0; q < 3; ++q) x[q] = xf[q] + t * d[q];
        ends[0] = front, ends[1] = other;
        // The weights follow the position: with t = 0.25 the point lies a quarter of the way from
        // the front vertex, which then counts 0.75 in the metric and the other end 0.25.
        wt[0] = 1.0 - t, wt[1] = t;
      }
    }
  }
  bool found = false;
  if (ibak > 0 && bk != nullptr) {
    // The search starts from the germ of a and tries that of b only if the first has no valid germ
    // or does not arrive. The first success also becomes the germ of p, so that later searches
    // from p start close by.
    for (int s = 0; s < 2 && !found; ++s) {
      const int start = gerbk[s == 0 ? a : b];
      if (start < 1 || start > bk->walk.nelem) continue;
      int ielem = 0, iface = 0, ierr = 0;
      double w[4];
      am_search0_(1, x, start, bk->walk, bk->tstamp, *bk->counter, *bk->rng, ielem, w, iface, ierr);
      if (ierr != 0 || ielem < 1) continue;
      const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
      // Makes the weights non-negative with sum 1, even for a point slightly outside the element
      // found: (-0.1, 0.5, 0.4, 0.2) has absolute sum 1.2 and becomes about (0.083, 0.417, 0.333,
      // 0.167).
      for (double& v : w) v = std::fabs(v) / sum;
      interpmet_(4, bk->walk.intmat.col(ielem), bkmet, w, met.col(p));
      gerbk[p] = ielem;
      found = true;
    }
  }
  // Without a background element the metric comes from the two ends, and p takes over the germ of
  // b, so a later search still has a place to start.
  if (!found) {
    interpmet_(2, ends, met, wt, met.col(p));
    if (ibak > 0 && gerbk.data() != nullptr) gerbk[p] = gerbk[b];
  }
  lpoib[p] = 0;
  return p;
}

void quaselvo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               int p, Vec1<int> tags, int tag, double htar, int mcav, int& ncav, int* cav, int& overflow) {
  overflow = 0;
  // Measures the tetrahedron that face f would form with p. A face that p sees with zero or
  // negative volume is reported as invalid, whatever its quality.
  auto measure = [&](const int* f, double& q) {
    double vol = 0.0, hgt = 0.0;
    int flag = 0;
    qualtet0_(f[0], f[1], f[2], p, coord, met, vol, q, hgt, flag, 1, htar);
    return flag == 0 && vol > 0.0;
  };
  auto face = [&](int t, int k, int* f) {
    for (int q = 0; q < 3; ++q) f[q] = intmat(kTetFace[k - 1][q], t);
  };
  // Enlarges the cavity through its outer faces. The caller must have marked the first ncav
  // tetrahedra with tag, as the marks alone tell inside from outside. Each sweep looks only at
  // those added by the sweep before, from first to last.
  int first = 0, last = ncav;
  for (int sweep = 0; sweep < kQualitySweeps; ++sweep) {
    const int before = ncav;
    for (int i = first; i < last; ++i) {
      const int e = cav[i];
      for (int k = 1; k <= 4; ++k) {
        const int j = esuel(k, e);
        if (j <= 0 || tags[j] == tag) continue;
        int f[3];
        double q0 = 0.0;
        face(e, k, f);
        if (!measure(f, q0)) continue;
        bool valid = true;
        int worse = 0;
        for (int mf = 1; mf <= 4 && valid; ++mf) {
          const int kk = esuel(mf, j);
          // Only the faces of j that would become outer faces are tried; those towards e or
          // another cavity member vanish inside.
          if (kk <= 0 || kk == e || tags[kk] == tag) continue;
          double q1 = 0.0;
          face(j, mf, f);
          valid = measure(f, q1);
          // j is taken only if the tetrahedron on the present face has a strictly larger value
          // than each one that would replace it. With q0 = 8, new values 5, 6 and 7 let j in,
          // while 5, 6 and 8 do not, so the largest value falls with each addition.
          if (valid && q0 <= q1) ++worse;
        }
        if (!valid || worse != 0) continue;
        // Stops before writing past the list. The members stored so far and their marks still
        // agree, so the cavity remains usable.
        if (ncav >= mcav) {
          overflow = 1;
          return;
        }
        tags[j] = tag;
        cav[ncav++] = j;
      }
    }
    if (ncav == before) break;
    first = last;
    last = ncav;
  }
}

void insvoledge_(EdgeStage& s) {
  CavMesh& m = *s.m;
  stage_options(s);
  EdgeList& l = *s.lng;
  if (l.n <= 0) return;
  std::vector<int> shell(kEdgeStageCav), ledg(kEdgeStageCav), cav(kEdgeStageCav), faces(kCavFaces);
  bool after_compaction = false;
  int i = 1;
  while (i <= l.n) {
    const Cols<int> tm = m.tets(), vs = m.vois();
    // Entries are pairs of a tetrahedron and a local edge from 1 to 6. The mesh changes as the
    // list is used up, so each entry is checked again for its range and for a live element before
    // use.
    const int t = l.pairs[2 * (i - 1)], j = l.pairs[2 * (i - 1) + 1];
    if (t > m.nelem) {
      kprint("  ## ERROR: INSVOLEDGE ", t, " > NELEM = ", m.nelem);
      ++i;
      continue;
    }
    int a = 0, b = 0;
    if (t < 1 || tm(1, t) <= 0 || j < 1 || j > 6 || !entry_ends(m, t, j, a, b, "INSVOLEDGE")) {
      ++i;
      continue;
    }
    // Slot p lies past the counted points, so an entry given up before the operator needs nothing
    // undone.
    const int p = m.npoin + 1;
    if (p > s.mpoin) {
      // A compaction can help only if the budget shows at least one freed point, and it is tried
      // once in a row. The same entry is then taken again, with p worked out from the new count.
      if (after_compaction || s.memspace == nullptr || s.memspace[2] < 1) {
        kline("  ## ERROR: AM_ADAPVOL: INVOLEDGE: ");
        kprint("  CANNOT INSERT NEW POINT ", m.npoin);
        s.ierr = 1;
        return;
      }
      stage_compact(s);
      after_compaction = true;
      continue;
    }
    const Cols<double> xyz = m.xyz(), met(m.met, 6);
    edgnewpvol_(xyz, Vec1<int>(m.lpoib), s.vtype, met, a, b, p, 1, s.bk, s.bkmet, s.gerbk);
    StampCounter sc(m.imark);
    int nesue = 0, serr = 0, open = 0, sidetet[2] = {}, sidefac[2] = {};
    shell3_(tm, vs, Vec1<int>(m.lelem), sc, a, b, t, kEdgeStageCav, nesue, Vec1<int>(shell.data()),
            Vec1<int>(ledg.data()), serr, 0, open, sidetet, sidefac);
    if (serr != 0) {
      m.imark = sc.value;
      kline("  ## ERROR: INSVOLEDGE: SHELL(3) FAILS ");
      kprint("  POINT ", p, "FACE ", 0);
      ++i;
      continue;
    }
    // An open shell means a boundary edge, which this stage leaves alone because it splits
    // interior edges only.
    if (open != 0) {
      m.imark = sc.value;
      kprint("  ## ERROR: INSVOLEDGE: EDGE ", a, b);
      kline("  IS A SURFACE EDGE ");
      ++i;
      continue;
    }
    double h = -1.0;
    if (s.hbound > 0.0) {
      double hmin = m.helem[shell[0] - 1];
      for (int q = 1; q < nesue; ++q) {
        const double hq = m.helem[shell[std::size_t(q)] - 1];
        if (hq > 0.0 && hq < hmin) hmin = hq;
      }
      // The height asked for never exceeds the smallest one taken from the shell. With a bound of
      // 0.01 and shell heights 0.02 and 0.004 the target is 0.004, since asking for 0.01 would
      // demand more than the old elements offer.
      h = std::min(s.hbound, hmin);
      inssethtar2_(0, s.insiopt, s.insropt, h);
    }
    // Takes one fresh mark for the cavity and stores the counter at once, because the operator
    // works on the same mesh and has to draw its stamps above this one.
    const int tag = sc.take(1);
    m.imark = sc.value;
    // The shell is both marked and copied as the starting cavity, since quaselvo_ relies on the
    // marks and extends the list. Numbers are 1-based while the raw lelem pointer is not, hence
    // the - 1.
    for (int q = 0; q < nesue; ++q) m.lelem[shell[std::size_t(q)] - 1] = tag, cav[std::size_t(q)] = shell[std::size_t(q)];
    int ncav = nesue, ovf = 0;
    quaselvo_(xyz, met, tm, vs, p, Vec1<int>(m.lelem), tag, h, kEdgeStageCav, ncav, cav.data(), ovf);
    if (ncav == 0) {
      count_failure(s, kEdgeEmptyCavity);
      ++i;
      continue;
    }
    CavLists cl{kEdgeStageCav, ncav, cav.data(), kCavFaces, 0, faces.data()};
    int ifull = 0, code = 0, iinfo[7] = {};
    double rinfo[3] = {};
    const int ne0 = m.nelem;
    // p has to count as a mesh point while the operator runs. It is taken back on any failure
    // before operator_outcome, so that a compaction there does not carry along a point that no
    // element uses.
    m.npoin = p;
    insmetgen_(m, s.insiopt, s.insropt, p, 0, nullptr, cl, *s.w, ifull, iinfo, rinfo, code);
    if (ifull == 1 || code != 0) m.npoin = p - 1;
    const Outcome o = operator_outcome(s, ifull, code, iinfo, false,
                                       "  ## ERROR: ADAPSURF: INSVOLEDGE: NO MORE AVAILABLE SPACE", after_compaction);
    if (o == Outcome::stop) return;
    if (o == Outcome::again) continue;
    if (o == Outcome::next) {
      ++i;
      continue;
    }
    if (s.vmark.data() != nullptr) s.vmark[p] = p;
    if (s.vtag.data() != nullptr) s.vtag[p] = 0;
    // New tetrahedra are recognised by their numbers above ne0. Those still alive with all six
    // edges near unit length are frozen, and dead ones are passed over, as they have no vertices
    // to measure.
    for (int e = ne0 + 1; e <= m.nelem; ++e) {
      if (s.fill.data() != nullptr) s.fill[e] = s.fillval;
      if (s.freeze.data() != nullptr && m.intmat[std::size_t(e - 1) * 4] > 0 && unit_edges(m, e))
        s.freeze[e] = kFrozenTet;
    }
    ++s.nins;
    ++s.nchg;
    // A compaction on request of the budget keeps the position i; it is checked afresh on the next
    // pass, against the renumbered pairs.
    if (book_growth(s, iinfo)) continue;
    ++i;
  }
}

void remvoledge_(EdgeStage& s) {
  CavMesh& m = *s.m;
  stage_options(s);
  EdgeList& l = *s.sht;
  std::vector<int> ball(kEdgeStageCav), pos(kEdgeStageCav), faces(kCavFaces);
  bool after_compaction = false;
  int i = 1;
  while (i <= l.n) {
    const Cols<int> tm = m.tets(), vs = m.vois();
    const int t = l.pairs[2 * (i - 1)], j = l.pairs[2 * (i - 1) + 1];
    if (t < 1) {
      ++i;
      continue;
    }
    if (t > m.nelem) {
      kprint("  ## ERROR: REMVOLEDGE ", t, " > NELEM = ", m.nelem);
      ++i;
      continue;
    }
    int a = 0, b = 0;
    if (tm(1, t) <= 0 || j < 1 || j > 6 || !entry_ends(m, t, j, a, b, "REMVOLEDGE")) {
      ++i;
      continue;
    }
    const bool ba = m.lpoib[a - 1] != 0, bb = m.lpoib[b - 1] != 0;
    // With both ends on the boundary neither may be removed, so the edge stays even though it is
    // short.
    if (ba && bb) {
      ++i;
      continue;
    }
    // The end to be removed, r, has to be interior. If b is on the boundary, b stays and a goes;
    // in the other cases a stays and b goes, also when both are interior.
    const int k = bb ? b : a, r = bb ? a : b;
    StampCounter sc(m.imark);
    int nball = 0, berr = 0;
    // The collapse is done as an insertion: all tetrahedra around r form the cavity, and the
    // existing vertex k is joined to its outer faces. As the whole ball is replaced, r is left
    // without elements. No new point is needed, so npoin is untouched.
    ball3_(tm, vs, Vec1<int>(m.lelem), sc, r, t, kEdgeStageCav, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
           berr);
    m.imark = sc.value;
    if (berr != 0) {
      kline("  ## ERROR: REMVOLEDGE: BALL3 FAILS ");
      kprint("  POINT ", r, "ELEM ", t);
      ++i;
      continue;
    }
    // As in the split, the height target is held to the smallest height in the cavity, so the
    // collapse is not refused for a flatness that was there before.
    if (s.hbound > 0.0 && nball > 0) {
      double hmin = m.helem[ball[0] - 1];
      for (int q = 1; q < nball; ++q) hmin = std::min(hmin, m.helem[ball[std::size_t(q)] - 1]);
      inssethtar2_(0, s.insiopt, s.insropt, std::min(s.hbound, hmin));
    }
    if (nball == 0) {
      count_failure(s, kEdgeEmptyCavity);
      ++i;
      continue;
    }
    CavLists cl{kEdgeStageCav, nball, ball.data(), kCavFaces, 0, faces.data()};
    int ifull = 0, code = 0, iinfo[7] = {};
    double rinfo[3] = {};
    const int ne0 = m.nelem;
    insmetgen_(m, s.insiopt, s.insropt, k, 0, nullptr, cl, *s.w, ifull, iinfo, rinfo, code);
    // Here the freed boundary triangles must suffice too, since k may lie on the boundary; the
    // split passes false because its edges are interior.
    const Outcome o = operator_outcome(s, ifull, code, iinfo, true,
                                       "  ## ERROR: ADAPVOL: MERVOLEDGE: NO MORE AVAILABLE SPACE", after_compaction);
    if (o == Outcome::stop) return;
    if (o == Outcome::again) continue;
    if (o == Outcome::next) {
      ++i;
      continue;
    }
    // Only the kept vertex is marked. In the split the new point gets the same kind of mark, its
    // own number.
    if (s.vmark.data() != nullptr) s.vmark[k] = k;
    if (s.fill.data() != nullptr)
      for (int e = ne0 + 1; e <= m.nelem; ++e) s.fill[e] = s.fillval;
    ++s.ncol;
    ++s.nchg;
    if (book_growth(s, iinfo)) continue;
    ++i;
  }
}

// ---------------------------------------------------------------------------------------------
// Swap pass, smoothing pass and element tagging

namespace {
constexpr int kPassVerbosity = 5;   // the passes report above it
constexpr int kSwapRoom = 10;       // freed tetrahedra below which a full swap pass gives up
constexpr int kRingCap = 1024;      // ring lists of the shell swap
constexpr int kEdgeBall = 2056;     // ball of a smoothed vertex
constexpr int kEdgeNeighbours = 10000;
constexpr double kSmoothKeep = double(0.8f), kSmoothPull = double(0.2f);
constexpr double kMaxPull = 0.5;
}  // namespace

void swpvoledge_(EdgeStage& s, const int* iopt, int tag, Vec1<int> tags, Vec1<int> ttype, TagPassCounts& n) {
  CavMesh& m = *s.m;
  RunTimer timer;
  // The bound is fixed before the first swap, so tetrahedra appended during the pass are not
  // visited in it; they only receive the tag for later passes.
  const int ne = m.nelem;
  for (int i = 1; i <= ne; ++i) {
    if (m.intmat[std::size_t(i - 1) * 4] <= 0 || ttype[i] == -2 || tags[i] != tag) continue;
    const int nold = m.nelem;
    int mode = 0, lnew[3] = {0, 0, 0}, ifull = 0, ierr = 0;
    swapall_(3, 4, m.melem, 0, 0, 0, i, m.npoin, m.nelem, m.nface, m.coord, m.met, m.intmat, m.esuel, m.bface,
             m.fsufa, m.lfasu, m.lelem, m.velem, m.vele1, m.helem, ttype.data(), mode, lnew, 1, -1.0, ifull, ierr);
    if (ifull == 1) {
      if (s.memspace == nullptr || s.memspace[4] < kSwapRoom) {
        kline("  ## ERROR: ADAPSURF: SWPVOLEDGE: NO MORE AVAILABLE SPACE");
        s.memflag = 1;
      } else {
        // After a compaction the pass ends instead of going on, because i and ne belong to the old
        // numbering. The caller has to start another pass to reach the remaining elements.
        stage_compact(s);
      }
      return;
    }
    if (ierr != 0) continue;
    ++n.nswap;
    ++n.nchg;
    // In mode 1 the new elements are named in lnew, where entries of 0 are unused; otherwise they
    // are those appended past nold. Either way they get the pass tag and type 0, so they are open
    // to the next operations.
    if (mode == 1) {
      for (const int e : lnew)
        if (e > 0) tags[e] = tag, ttype[e] = 0;
    } else {
      for (int e = nold + 1; e <= m.nelem; ++e) tags[e] = tag, ttype[e] = 0;
    }
  }
  if (at(iopt, Iopt::verbosity) > kPassVerbosity) {
    kprint("  swaps  done  ", n.nswap);
    if (s.stats.data() != nullptr)
      for (int k = 1; k <= kEdgeStageCodes; ++k)
        if (s.stats[k] > 0) kprint("    error ", k, ": ", s.stats[k]);
    timer.print("     cpu time       ", 20);
  }
}

void movvoledge_(EdgeStage& s, const int* iopt, int tag, Vec1<int> tags, Vec1<int> ttype, Vec1<int> vstamp,
                 int& vcounter, Vec1<const int> map, TagPassCounts& n) {
  CavMesh& m = *s.m;
  RunTimer timer;
  // A vertex belongs to many tetrahedra; the stamp lets it be tried once per pass. vcounter itself
  // is raised only at the end.
  const int st = vcounter + 1;
  const Cols<double> xyz = m.xyz(), met(m.met, 6);
  const Cols<const int> tm(m.intmat, 4), vs(m.esuel, 4);
  std::vector<int> esup(kEdgeBall), ipos(kEdgeBall), lnei(kEdgeNeighbours), lflg(kEdgeNeighbours),
      ltet(kEdgeNeighbours);
  MoveBallStore store;
  MoveMesh mm;
  mm.mpoin = s.mpoin;
  mm.coord = xyz, mm.met = met;
  mm.intmat = tm, mm.esuel = vs;
  mm.bface = Cols<const int>(m.bface, 4), mm.fsufa = Cols<const int>(m.fsufa, 4);
  mm.lfasu = Vec1<const int>(m.lfasu), mm.coltet = Vec1<const int>(m.coltet), mm.lpoib = Vec1<const int>(m.lpoib);
  mm.bconi = Cols<int>(m.bconi, 6), mm.bconr = Cols<double>(m.bconr, 5);
  mm.velem = Vec1<double>(m.velem), mm.vele1 = Vec1<double>(m.vele1), mm.helem = Vec1<double>(m.helem);
  mm.facare = Vec1<double>(m.facare), mm.facqua = Vec1<double>(m.facqua);
  mm.tstamp = Vec1<int>(m.lelem), mm.fstamp = Vec1<int>(m.lface);
  StampCounter sc(m.imark);
  // The move operator and edge3_ both stamp m.lelem, so they have to draw from the same counter.
  // Two counters could give equal values, and one walk would take the marks of the other for its
  // own.
  mm.counter = &sc;
  const MoveTargetLimits lim;
  const int ne = m.nelem;
  for (int i = 1; i <= ne; ++i) {
    for (int k = 1; k <= 4; ++k) {
      if (tm(1, i) <= 0 || tags[i] != tag) break;
      const int p = tm(k, i);
      if (vstamp[p] == st) continue;
      vstamp[p] = st;
      // Boundary vertices stay where they are; a free move would take them off the surface.
      if (m.lpoib[p - 1] != 0) continue;
      int nesup = 0, nedg2 = 0, nbedg = 0, nedg = 0, ierr = 0;
      edge3_(tm, vs, Vec1<int>(m.pmark), Vec1<int>(m.lelem), sc, p, i, kEdgeBall, nesup, Vec1<int>(esup.data()),
             Vec1<int>(ipos.data()), nedg2, nbedg, kEdgeNeighbours, nedg, Vec1<int>(lnei.data()),
             Vec1<int>(lflg.data()), Vec1<int>(ltet.data()), ierr);
      if (ierr != 0) continue;
      double sum[3] = {0.0, 0.0, 0.0};
      int nc = 0;
      const double* xp = xyz.col(p);
      for (int q = 0; q < nedg; ++q) {
        if (lflg[std::size_t(q)] != 0) continue;
        const int v = lnei[std::size_t(q)];
        double f = 0.0;
        if (!adapvol0_unitpos(xp, met.col(p), xyz.col(v), met.col(v), f)) continue;
        // f is the fraction of the way to the neighbour, negative when p should move away from it.
        // The limit of 0.5 holds back a single very long or very short edge: f = 0.8 counts as
        // 0.5.
        f = std::clamp(f, -kMaxPull, kMaxPull);
        const double* xq = xyz.col(v);
        for (int d = 0; d < 3; ++d) sum[d] += xp[d] + f * (xq[d] - xp[d]);
        ++nc;
      }
      if (nc == 0) continue;
      double target[3];
      // Only a fifth of the way to the mean of the proposals is taken. With one neighbour at
      // distance 1 and f = 0.5 the proposal lies 0.5 away and the target 0.1 away, which damps the
      // swing between neighbours moved in turn.
      for (int d = 0; d < 3; ++d) target[d] = kSmoothKeep * xp[d] + kSmoothPull * (sum[d] / nc);
      mm.npoin = m.npoin, mm.nelem = m.nelem, mm.nface = m.nface;
      int merr = 0, noroom = 0;
      movptoemet_(p, target, nullptr, 0, i, 0, mm, map, lim, store.ball, merr, noroom);
      if (merr != 0) {
        ++n.nfail;
        continue;
      }
      ++n.nmove;
      ++n.nchg;
      // The tetrahedra around a moved vertex have changed, so they are tagged again. Those with a
      // number above i are then visited later in this same pass, even if they were not tagged at
      // its start.
      for (int q = 0; q < nesup; ++q) tags[esup[std::size_t(q)]] = tag, ttype[esup[std::size_t(q)]] = 1;
    }
  }
  m.imark = sc.value;
  ++vcounter;
  if (at(iopt, Iopt::verbosity) > kPassVerbosity) {
    kprint("  moved  done  ", n.nmove);
    timer.print("     cpu time       ", 20);
  }
}

void updatevhq_vol_(int ne0, int nf0, int ne, int nf, const CompactArrays& a, int tag, Vec1<int> tags,
                    Vec1<int> flag) {
  updatevhq2_(ne0, nf0, ne, nf, a);
  // Only the elements added after ne0 are tagged and flagged; the older ones keep their state. The
  // call before it covers the added boundary triangles as well.
  for (int e = ne0 + 1; e <= ne; ++e) tags[e] = tag, flag[e] = 1;
}

void am_rsttagvol_(int n, Vec1<int> tags) { ifilvc_(n, tags.data(), 1); }

// ---------------------------------------------------------------------------------------------
// Older shell swap pass and long-edge lists

void swpvoledge0_(EdgeStage& s, double htarget, Vec1<const double> qual, Vec1<const double> size, int npair,
                  const int* pairs, ShellSwapCounts& n) {
  CavMesh& m = *s.m;
  n = ShellSwapCounts{};
  inssetopt_(0, s.insiopt, s.insropt);
  inssetiblsrf_(0, s.insiopt, s.insropt, 1);
  insseticol_(0, s.insiopt, s.insropt, 1);
  inssetngwstp_(0, s.insiopt, s.insropt, 4);
  inssetnorempts_(0, s.insiopt, s.insropt, 1);
  std::vector<int> rtets(kRingCap), rpairs(2 * kRingCap), rfaces(5 * kRingCap), cav(kEdgeStageCav), faces(kCavFaces);
  for (int i = 0; i < npair; ++i) {
    const int t = pairs[2 * i], j = pairs[2 * i + 1];
    if (t > m.nelem) {
      kprint("  ## ERROR: ISWPVOLEDGE ", t, " > NELEM = ", m.nelem);
      continue;
    }
    const Cols<const int> tm(m.intmat, 4), vs(m.esuel, 4);
    int a = 0, b = 0;
    if (t <= 0 || tm(1, t) <= 0 || j < 1 || j > 6 || !entry_ends(m, t, j, a, b, "SWPVOLEDGE0")) continue;
    int c = tm(kLnoed3[j - 1][2], t), d = tm(kLnoed3[j - 1][3], t);
    int ntet = 0, npr = 0, nfc = 0, endf1 = 0, endf2 = 0, open = 0, rerr = 0;
    // Collects the tetrahedra around edge ab together with the vertex pairs of the ring, c and d
    // being the two other vertices of t.
    ring_(t, a, b, c, d, tm, vs, kRingCap, kRingCap, kRingCap, ntet, npr, nfc, Vec1<int>(rtets.data()),
          Cols<int>(rpairs.data(), 2), Cols<int>(rfaces.data(), 5), endf2, endf1, open, rerr);
    if (rerr != 0) continue;
    // The lists given to this pass must hold interior edges only. A boundary edge is treated as an
    // inconsistent list: the mesh is dumped and the run ends.
    if (open != 0) {
      kprint("  ## ERROR: SWPVOLEDGE: EDGE ", a, b);
      kline("  IS A VOLUME EDGE ");
      gmfwrtmshgeo3_(m.mesh, "surf-inssrf.meshb", 3, m.npoin, m.nelem, m.nface, m.xyz(), tm, Vec1<const int>(m.coltet),
                     Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu));
      vardoa_internalexit_();
    }
    double qworst = qual[rtets[0]], hmin = size[rtets[0]];
    for (int q = 1; q < ntet; ++q) {
      qworst = std::max(qworst, qual[rtets[std::size_t(q)]]);
      hmin = std::min(hmin, size[rtets[std::size_t(q)]]);
    }
    // Without a positive target the height test is given -1; otherwise the target is lowered to
    // the smallest height already present in the ring.
    inssethtar2_(0, s.insiopt, s.insropt, htarget > 0.0 ? std::min(htarget, hmin) : -1.0);
    // Sets the limit to nine tenths of the ring's largest value, so that a swap has to bring a
    // real gain: a worst value of 20 gives a limit of 18. This also keeps a later pass from
    // swapping back and forth between equal results.
    inssetqemax_(0, s.insiopt, s.insropt, 0.9 * qworst);
    bool done = false;
    for (int r = 0; r < npr && !done; ++r) {
      const int v = rpairs[std::size_t(2 * r)];
      // Each ring vertex in turn is tried as the one from which the shell is filled, until one is
      // accepted. The cavity is copied anew for each try, as the operator receives the list for
      // writing.
      std::copy(rtets.begin(), rtets.begin() + ntet, cav.begin());
      CavLists cl{kEdgeStageCav, ntet, cav.data(), kCavFaces, 0, faces.data()};
      int ifull = 0, code = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(m, s.insiopt, s.insropt, v, 0, nullptr, cl, *s.w, ifull, iinfo, rinfo, code);
      done = ifull == 0 && code == 0;
    }
    if (done) {
      ++n.nswap;
      ++n.nswap2;
    } else {
      // An edge for which no ring vertex works counts as left, also when the reason was lack of
      // room; this pass does not compact.
      ++n.nleft;
    }
  }
  kprint(" swap ", n.nswap);
}

void londge3_el_nbk_(msh* mesh, Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> met,
                     Cols<const int> intmat, Cols<const int> esuel, int& vcounter, Vec1<int> vstamp, int nlist,
                     const int* list, LongEdges& le, int& ierr) {
  const int st = ++vcounter;
  ierr = 0;
  le.nedge = 0;
  le.nlong = 0;
  for (int i = 0; i < nlist; ++i) {
    const int t = list[i];
    if (t < 1 || intmat(1, t) <= 0) continue;
    for (int j = 0; j < 6; ++j) {
      // Entries 2 and 3 of the table are the vertices off the edge, and the faces opposite them
      // are the two that contain it. If one of them has no neighbour, the edge is on the boundary
      // and is skipped.
      if (esuel(kLnoed3[j][2], t) < 1 || esuel(kLnoed3[j][3], t) < 1) continue;
      int u = intmat(kLnoed3[j][0], t), v = intmat(kLnoed3[j][1], t);
      if (u > v) std::swap(u, v);
      // A boundary edge can also be reached from a tetrahedron that touches the surface only along
      // it, where both faces have neighbours. The hash of boundary edges finds those; with a null
      // mesh this check is left out. Two boundary ends alone prove nothing, since an interior edge
      // may join them.
      if (lpoib[u] != 0 && lpoib[v] != 0 && mesh != nullptr) {
        int found = 0, type = 0;
        glofndhashefr_(mesh, u, v, found, type);
        if (found != 0) continue;
      }
      // u < v gives each edge one key, so it is listed and measured only for the first tetrahedron
      // that shows it.
      if (edgelisted_(le, vstamp.data(), st, u, v)) continue;
      if (le.nedge >= le.medge) {
        kprint("  ## ERROR: SHODGE3_EL_NBK: INCREASE MEDGE ", le.medge);
        ierr = 1;
        return;
      }
      listedge_(le, u, v);
      const double len = getlenedg3_(coord.col(u), met.col(u), coord.col(v), met.col(v), 1);
      // Written as a negation so that a NaN length does not enter the list. Short edges remain in
      // le's edge table, which is why nedge and nlong have separate limits.
      if (!(len > 1.41)) continue;
      if (le.nlong >= le.mlong) {
        kprint("  ## ERROR: SHODGE3_EL_NBK: INCREASE MEDGE ", le.mlong);
        ierr = 1;
        return;
      }
      le.recs[2 * le.nlong] = t;
      le.recs[2 * le.nlong + 1] = j + 1;
      le.len[le.nlong] = len;
      ++le.nlong;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Split-point placement and line subdivision

void splitedgpo_(msh* mesh, VolBack& bk, int mpoin, int& npoin, Cols<double> coord, Cols<double> met,
                 Vec1<int> iarr1, Vec1<int> germ, Vec1<int> iarr2, const double* x1, const double* m1,
                 const double* x0, const double* m0, int germ0, const double* x2, const double* m2, double len,
                 int i1, int i2, int& nrec, int* recs, double* reclen, int& ierr) {
  ierr = 0;
  // One placement at metric distance t from (xs, ms); false when it failed or no room is left.
  auto place = [&](const double* xs, const double* ms, double t) {
    if (npoin + 1 > mpoin) return false;
    // The slot is counted only after adaplen2_ succeeds, so the next placement reuses that of a
    // failed one. Position and metric start from x0 and m0 and are then adjusted to the distance
    // t.
    const int p = npoin + 1;
    double* xp = coord.col(p);
    double* mp = met.col(p);
    std::copy(x0, x0 + 3, xp);
    std::copy(m0, m0 + 6, mp);
    int host = germ0, perr = 1;
    adaplen2_(mesh, bk, t, xs, ms, xp, mp, host, perr);
    if (perr != 0) {
      ierr = perr;
      return false;
    }
    npoin = p;
    iarr1[p] = 0;
    iarr2[p] = 0;
    germ[p] = host;
    recs[2 * nrec] = i1;
    recs[2 * nrec + 1] = i2;
    // Each point of the edge is recorded with the same two ends and the full edge length, not with
    // its own distance.
    reclen[nrec] = len;
    ++nrec;
    return true;
  };
  // The number of points grows with the length: 1.5 gives one point at 0.75 from the first end,
  // 2.5 one at distance 1, 3.5 one at distance 1 from either end, and 4.5 a third one 2.25 from
  // the second end.
  const bool ok1 = place(x1, m1, len < 2.0 ? 0.5 * len : 1.0);
  bool tried2 = false, ok2 = false;
  // The second end also serves as a substitute when the first placement fails, and the half-length
  // point below as the last resort when this one fails too.
  if (len > 3.0 || !ok1) {
    tried2 = true;
    ok2 = place(x2, m2, 1.0);
  }
  if (len >= 4.0 || (tried2 && !ok2)) place(x2, m2, 0.5 * len);
}

void edgnewpvol0_(Cols<const double> coord, Vec1<int> iarr, Cols<double> met, int va, int vb, int p, VolBack& bk,
                  Cols<const double> bkmet, Vec1<int> germ, int& ierr) {
  // The position of p must already be set; only its metric and germ are found here. Unlike
  // edgnewpvol_ there is no fallback to the end metrics: if neither germ leads to an element, ierr
  // is 1 and the metric of p stays unset.
  iarr[p] = 0;
  ierr = 0;
  for (const int v : {va, vb}) {
    const int start = germ[v];
    if (start < 1 || start > bk.walk.nelem) continue;
    int ielem = 0, iface = 0, serr = 0;
    double w[4];
    am_search0_(1, coord.col(p), start, bk.walk, bk.tstamp, *bk.counter, *bk.rng, ielem, w, iface, serr);
    if (serr != 0 || ielem < 1) continue;
    const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
    for (double& x : w) x = std::fabs(x) / sum;
    interpmet_(4, bk.walk.intmat.col(ielem), bkmet, w, met.col(p));
    germ[p] = ielem;
    return;
  }
  kprint("  ## internal: volume interpolation failed ", p);
  ierr = 1;
}

double getlonlenedg3back_(const double* x1, const double* m1, int g1, const double* x2, const double* m2, int g2,
                          double* xm, double* mm, int& gm, VolBack& bk, int& ierr) {
  ierr = 0;
  const double len = getlenedg3_(x1, m1, x2, m2, 1);
  // A short edge returns at once with xm, mm and gm untouched, so the caller may use them only for
  // a result above 1.41 with ierr 0.
  if (len <= 1.41) return len;
  for (int q = 0; q < 3; ++q) xm[q] = 0.5 * (x1[q] + x2[q]);
  int ielem = 0, jerr = 1;
  double w[4];
  for (int k = 0; k < 2 && jerr != 0; ++k) {
    const int g = k == 0 ? g1 : g2;
    // The second germ is tried only after the first failed, and not when it is the same one, as
    // that search would start from the same element.
    if ((k == 1 && g2 == g1) || g < 1 || g > bk.walk.nelem) continue;
    int start = g;
    q0search_(1, xm, start, bk.walk, bk.fstamp, bk.tstamp, *bk.counter, *bk.rng, ielem, w, jerr);
  }
  if (jerr != 0 || ielem < 1) {
    ierr = 1;
    return len;
  }
  const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
  for (double& x : w) x /= sum;
  interpmetlog_(4, bk.walk.intmat.col(ielem), bk.logmet, w, mm);
  gm = ielem;
  // The midpoint metric splits the measure in two, so a size change in the middle of the edge
  // shows up, which the end metrics alone would miss.
  return getlenedg3_(x1, m1, xm, mm, 1) + getlenedg3_(xm, mm, x2, m2, 1);
}

void meanmet4_(const double* m1, const double* m2, const double* m3, const double* m4, double* res) {
  // A plain mean of the six coefficients, without logarithms, so the large entries, which stand
  // for small sizes, dominate.
  for (int q = 0; q < 6; ++q) res[q] = 0.25 * (m1[q] + m2[q] + m3[q] + m4[q]);
}

// Not the walk of am_subline_: this older form aims first at the ((nsub + 1) / 2)-th cut, keeps an
// old vertex within 1 % of a cut (0.1 % there) and places one new vertex only, so the two keep
// walks of their own.
void am_subline0_(Cols<double> coord, Cols<double> met, int mpoin, int& npoin, int& nsub, int& nlin, const int* line,
                  int closed, double len, int mout, int& nout, int* out, int& ierr) {
  ierr = 0;
  // A subdivision count of 0 asks for the number that gives pieces near unit length: 3.4 gives 2
  // cuts, 5.2 gives 4, and 0.8 gives none, which returns just the two ends.
  if (nsub == 0) nsub = int(len + 0.5) - 1;
  if (closed != 1 && nsub == 0) {
    if (mout < 2) {
      kprint("  ## ERROR: AM_SUBLINE0: INCREASE MLINP ", mout);
      kline("  RE-COMPILATION NEEDED (1)");
      ierr = 1;
      return;
    }
    out[0] = line[0];
    out[1] = line[nlin - 1];
    nout = 2;
    return;
  }
  if (closed == 1) {
    // A closed line needs enough points to remain a loop, so fewer than 3 cuts are raised to 4.
    if (nsub < 3) {
      kline("  ## WARNING: ADDING POINTS TO CLOSED SURFACE ");
      kprint("  EDGE LENGTH ", len);
      KLine l;
      l.text("  LINE ");
      for (int i = 0; i < nlin; ++i) l.integer(line[i]);
      l.flush_line();
      nsub = 4;
    }
    // The repeated last point is dropped. nlin is a reference, so the caller sees the shortened
    // count too.
    --nlin;
  }
  if (mout < 1) {
    kprint("  ## ERROR: AM_SUBLINE0: INCREASE MLINP ", mout);
    kline("  RE-COMPILATION NEEDED (1)");
    ierr = 1;
    return;
  }
  out[0] = line[0];
  nout = 1;
  const double h = len / (nsub + 1);
  // Integer division picks the middle cut: length 5.2 with 4 cuts gives h = 1.04 and a first
  // target of 2 h = 2.08. target is always the length still to go from the start of the current
  // segment.
  double target = ((nsub + 1) / 2) * h;
  const int nseg = closed == 1 ? nlin : nlin - 1;  // a closed line ends on its first point again
  for (int j = 0; j < nseg; ++j) {
    const int a = line[j], b = closed == 1 && j + 1 == nlin ? line[0] : line[j + 1];
    double e[3], l1 = 0.0, l2 = 0.0;
    sub3(coord.col(b), coord.col(a), e);
    const double s = getlenedgfull_(e, met.col(a), met.col(b), l1, l2, 1);
    // An old vertex this close to the cut is taken as the cut itself, which avoids a tiny edge
    // beside it. The next target is then one step h further on.
    if (std::fabs(s - target) <= 0.01 * target) {
      if (nout >= mout) {
        kprint("  ## ERROR: AM_SUBLINE0: INCREASE MLINP ", mout);
        kline("  RE-COMPILATION NEEDED (1)");
        ierr = 1;
        return;
      }
      out[nout++] = b;
      if (j + 1 == nseg) return;
      target = h;
      continue;
    }
    if (s < target) {
      // The segment ends before the cut, so its length is used up: with a target of 2.08 and a
      // first segment of 1.2, the cut lies 0.88 into what follows.
      target -= s;
      continue;
    }
    double u = 0.0;
    am_finddx_(l1, l2, target, u);
    if (npoin + 1 > mpoin) {
      kprint("  ## ERROR: AM_SUBLINE0: INCREASE MPOIN ", mpoin);
      kline("  RE-COMPILATION NEEDED (2)");
      ierr = 1;
      return;
    }
    if (nout >= mout) {
      kprint("  ## ERROR: AM_SUBLINE0: INCREASE MLINP ", mout);
      kprint("  RE-COMPILATION NEEDED (3)", nout);
      ierr = 1;
      return;
    }
    const int p = ++npoin;
    // u runs from a to b, and the same weights serve for the position and the metric, so u = 0.25
    // gives a three quarters of the influence in both.
    for (int q = 1; q <= 3; ++q) coord(q, p) = (1.0 - u) * coord(q, a) + u * coord(q, b);
    const int ends[2] = {a, b};
    const double wt[2] = {1.0 - u, u};
    interpmet_(2, ends, met, wt, met.col(p));
    out[nout++] = p;
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Edge length through the background metric

namespace {
// Each halving adds one node and one segment, so there is always one node more than segments and
// both arrays fill up together.
constexpr int kBakNodes = 257;
constexpr int kBakSegs = 256;
constexpr double kBakRefine = 0.1;

// t is the position along the edge from 0 to 1, with the metric found there and the background
// element that held it.
struct BakNode {
  double t;
  double m[6];
  int germ;
};
struct BakSeg {
  // The node numbers are 1-based, hence the - 1 at each access to the node array.
  int a, b;
  double len;
};

void print_segments(const BakSeg* seg, int ns, const BakNode* node) {
  for (int i = 0; i < ns; ++i)
    kprintf("  iseg = %5d t = %12.6f%12.6f length = %12.6f\n", i + 1, node[seg[i].a - 1].t, node[seg[i].b - 1].t,
            seg[i].len);
}

[[noreturn]] void too_long(const BakSeg* seg, int ns, const BakNode* node, double l0) {
  double sum = 0.0;
  for (int i = 0; i < ns; ++i) sum += seg[i].len;
  kline("  ## ISSUE => VERY VERY LON EDGE ");
  print_segments(seg, ns, node);
  kprint(" intial length ", l0);
  kprint(" final length  ", sum);
  vardoa_internalexit_();
}
}  // namespace

void edglenbak_(VolBack& bk, Cols<const double> bkmet, const double* p1, const double* p2, int g1, int g2,
                const double* m1, const double* m2, double& len, int isub) {
  double d[3];
  sub3(p2, p1, d);
  if (norm2(d) < kNullEdge2) {
    kline("  ## ERROR: LONEDGVO: INVALID TETS ");
    kprint("  NULL LENGHTH EDGE ", norm2(d));
    kline("  REPORT CASE ");
  }
  const double l0 = getlenedg_(d, m1, m2, 1);
  len = l0;
  // Without subdivision the length rests on the two end metrics alone. Otherwise the edge is
  // halved until each piece is at most 0.1 long, with a background metric at every node: a length
  // of 1 in a uniform metric ends in 16 pieces of 0.0625.
  if (isub > 0) {
    BakNode node[kBakNodes];
    BakSeg seg[kBakSegs];
    int stack[kBakSegs];
    node[0].t = 0.0, node[0].germ = g1;
    node[1].t = 1.0, node[1].germ = g2;
    std::copy(m1, m1 + 6, node[0].m);
    std::copy(m2, m2 + 6, node[1].m);
    seg[0] = BakSeg{1, 2, l0};
    int nn = 2, ns = 1, top = 0;
    stack[top++] = 0;
    double total = l0;
    auto at_t = [&](double t, double* x) {
      for (int q = 0; q < 3; ++q) x[q] = p1[q] + t * d[q];
    };
    while (top > 0) {
      const int si = stack[--top];
      const int a = seg[si].a, b = seg[si].b;
      // With a uniform metric, a length of 20 still fits as 256 pieces of 0.078, while 26 leaves
      // pieces of 0.102 that would need another halving, and the run ends.
      if (nn + 1 > kBakNodes) too_long(seg, ns, node, l0);
      BakNode& nw = node[nn];
      nw.t = 0.5 * (node[a - 1].t + node[b - 1].t);
      double x[3];
      at_t(nw.t, x);
      const int start = node[a - 1].germ;
      // A piece whose midpoint finds no background element keeps the length it has. Nothing needs
      // undoing, because the new node is counted only after the search has succeeded.
      if (start < 1 || start > bk.walk.nelem) continue;
      int ielem = 0, iface = 0, ierr = 0;
      double w[4];
      am_search0_(1, x, start, bk.walk, bk.tstamp, *bk.counter, *bk.rng, ielem, w, iface, ierr);
      if (ierr != 0 || ielem < 1) continue;
      const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
      for (double& v : w) v = std::fabs(v) / sum;
      interpmet_(4, bk.walk.intmat.col(ielem), bkmet, w, nw.m);
      nw.germ = ielem;
      const int n = ++nn;
      double xa[3], xb[3];
      at_t(node[a - 1].t, xa);
      at_t(node[b - 1].t, xb);
      const double la = getlenedg3_(xa, node[a - 1].m, x, nw.m, 1);
      const double lb = getlenedg3_(xb, node[b - 1].m, x, nw.m, 1);
      if (ns + 1 > kBakSegs) too_long(seg, ns, node, l0);
      const double old = seg[si].len;
      // The left half replaces the old segment in place and the right half is appended. A segment
      // number is thus on the stack at most once, and the stack cannot outgrow the segment array.
      seg[si] = BakSeg{a, n, la};
      seg[ns] = BakSeg{n, b, lb};
      const int sn = ns++;
      // Comparing the parameters stops the halving once the midpoint is no longer distinct from an
      // end in double precision.
      if (la > kBakRefine && node[a - 1].t != nw.t) stack[top++] = si;
      if (lb > kBakRefine && node[b - 1].t != nw.t) stack[top++] = sn;
      // The running total is kept only for the print; the result is summed again from the pieces,
      // free of the rounding gathered by the updates.
      total = total - old + la + lb;
    }
    double sum = 0.0;
    for (int i = 0; i < ns; ++i) sum += seg[i].len;
    len = sum;
    print_segments(seg, ns, node);
    kprint(" intial length ", l0);
    kprint(" final length  ", len);
    kprint(" curlen        ", total);
  }
  kprint(" len ", len);
}

void am_statbak_(int npoin, Vec1<const int> base) {
  int n = 0;
  // A germ of 0 or below stands for a vertex with no starting element.
  for (int p = 1; p <= npoin; ++p) n += base[p] > 0 ? 1 : 0;
  kprint("  Vertices with a initial germ ", n, " over ", npoin);
}
