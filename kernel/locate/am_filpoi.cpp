/*
 * Stores accepted points in an octree of leaf buckets and answers, for a candidate position,
 * whether a stored point lies too close, which one is nearest, or which element or (u, v) to start
 * from. The tree lives in caller-owned arrays with octant 1 as root; insertion splits full leaves
 * and nothing merges them back. A full query descends to the candidate's own leaf first and, when
 * that settles nothing, visits the leaves met by a box around it. The forms that are handed a box
 * do only the second part, and the purely geometric tests only the first.
 */
#include "kernel/locate/am_filpoi.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "support/am_bbox.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Sizes the arrays in which insert_point holds a whole leaf, so records_ok refuses a leaf capacity
// ldoct - 3 above it: the longest record accepted is ldoct 104.
constexpr int kMpolo = 101;                    // points of a leaf gathered at a split
// The float literal is rounded to single precision before it is widened, so this is not the double
// 1e-12; kUvFar likewise lies slightly above 1e30. Rewriting either as a double literal would
// change the value compared against.
constexpr double kFastTol = double(1e-12f);    // equality of the squared lengths in getlenedgfast3_
constexpr double kUvFar = double(1e30f);       // first best distance of the (u, v) guesses
constexpr double kSameSq = 1e-30;              // squared distance of a duplicate
constexpr double kCadSq = 1e-6;                // squared distance of keeppointcad_
constexpr double kBallGrow = 1.1;              // enlargement of the candidate's metric ball
constexpr double kNormalGrow = 1.2;            // size along the normal of a surface candidate
// The box searches that take this ignore the dimension passed to them, so their coordinate array
// must be packed with 3 values per point.
constexpr int kSearchLd = 3;                   // coordinates per point read by the neighbour searches

// u^T M u, as tumu3_ computes it, inlined in the length test of the searches.
inline double qf(const double* u, const double* m) {
  // The six entries are the upper triangle row by row (xx, xy, xz, yy, yz, zz), hence the factor 2
  // on the mixed terms. With m = (1, 0, 0, 4, 0, 9) and u = (1, 1, 0) the result is 1 + 4 = 5.
  const double x = u[0], y = u[1], z = u[2];
  return m[0] * x * x + m[3] * y * y + m[5] * z * z + 2.0 * (m[1] * x * y + m[2] * x * z + m[4] * y * z);
}

// ---- read and write views ------------------------------------------------------------------------

// The filter tables as one view; L is the record length.
template <class I, class D>
struct FilterT {
  // One record of L entries per octant. A leaf keeps its point numbers in entries 1 to L-3, a
  // split octant its eight children in entries 1 to 8; entry L-2 is the rank among the siblings,
  // L-1 the parent (0 for the root) and L the point count, or -1 once split.
  Cols<I> loc;
  // Lower and upper bound per axis: entries 1-2 for x, 3-4 for y, 5-6 for z.
  Cols<D> box;
  int L;
  I& count(int o) const { return loc(L, o); }
  bool split(int o) const { return loc(L, o) < 0; }
};
using Filter = FilterT<int, double>;
using FilterRead = FilterT<const int, const double>;

FilterRead reader(int ldoct, int ldbox, const int* locta, const double* bocta) {
  return {Cols<const int>(locta, ldoct), Cols<const double>(bocta, ldbox), ldoct};
}

// Coordinates of a point (z = 0 below three dimensions).
inline void point_xyz(const double* coord, int ndimn, int ip, double* p) {
  // Point numbers start at 1. The offset is computed in size_t so that a large point number times
  // ndimn cannot overflow an int.
  const double* c = coord + std::size_t(ip - 1) * std::size_t(ndimn);
  p[0] = c[0];
  p[1] = c[1];
  p[2] = ndimn >= 3 ? c[2] : 0.0;
}

// The child of split octant o that holds p: its first child's upper bounds are o's middle.
template <class F>
int child_toward(const F& f, int o, const double* p) {
  const int c1 = f.loc(1, o);
  // A coordinate equal to the middle goes to the upper child, so each position has exactly one
  // child. Upper x, lower y and upper z give 1 + 1 + 4 = child 6, the same numbering insert_point
  // uses when it builds the children.
  const int k = 1 + (p[0] >= f.box(2, c1) ? 1 : 0) + (p[1] >= f.box(4, c1) ? 2 : 0) + (p[2] >= f.box(6, c1) ? 4 : 0);
  return f.loc(k, o);
}

// The leaf reached from the root by p, with the number of descents.
template <class F>
int descend(const F& f, const double* p, int& depth) {
  // The root box is not checked: a position outside it still ends in one definite leaf on that
  // side. Insertion and lookup follow the same path, so such a point is found again from the same
  // coordinates.
  int o = 1;
  depth = 0;
  while (f.split(o)) {
    o = child_toward(f, o, p);
    ++depth;
  }
  return o;
}

template <class F>
int descend(const F& f, const double* p) {
  int depth = 0;
  return descend(f, p, depth);
}

// Keeps in order the points of leaf o (records `loc` of length L) for which keep(n) holds; returns
// the number dropped.
template <class Keep>
int filter_leaf(Cols<int> loc, int L, int o, Keep keep) {
  // Compacts in place: the write position m never passes the read position k, so no number is
  // overwritten before it is read. The leaf stays a leaf even when it ends up empty.
  const int n = loc(L, o);
  int m = 0;
  for (int k = 1; k <= n; ++k) {
    const int ip = loc(k, o);
    if (keep(ip)) loc(++m, o) = ip;
  }
  if (m != n) loc(L, o) = m;
  return n - m;
}

// Applies filter_leaf to every leaf with points of octants 1..nocta.
template <class Keep>
int filter_leaves(Cols<int> loc, int L, int nocta, Keep keep) {
  int nrem = 0;
  // Split octants carry -1 and empty leaves 0, so the test on the count skips both; without it the
  // children of a split octant would be read as points.
  for (int o = 1; o <= nocta; ++o)
    if (loc(L, o) > 0) nrem += filter_leaf(loc, L, o, keep);
  return nrem;
}

// ---- set-up and insertion ------------------------------------------------------------------------

// Record lengths and dimension a filter can be built with; reports the first that is not.
bool records_ok(const char* who, int ndimn, int ldoct, int ldbox) {
  // Without this bound a full leaf would run past the held arrays at its first split.
  if (ldoct - 3 > kMpolo) {
    kprint("  ## ERROR: ", who, ": INCREASE MPOLO ", kMpolo);
    return false;
  }
  // The eight child numbers of a split octant must fit ahead of the three closing entries, so a
  // record has a minimum length.
  if (ldoct < kLdPointOct) {
    kprint("  ## ERROR: ", who, ": OCTANT RECORD TOO SHORT ", ldoct);
    return false;
  }
  if (ldbox < kLdOctBox) {
    kprint("  ## ERROR: ", who, ": BOX RECORD TOO SHORT ", ldbox);
    return false;
  }
  if (ndimn < 3) {
    kprint("  ## ERROR: ", who, ": INVALID DIMENSION ", ndimn);
    return false;
  }
  return true;
}

// An all-zero record is an empty leaf. Every octant is cleared before use because its entries may
// still hold numbers from an earlier tree in the same arrays.
void clear_octant(const Filter& f, int o) {
  int* c = f.loc.col(o);
  for (int k = 0; k < f.L; ++k) c[k] = 0;
}

// Setting nocta back to 1 discards any tree already in the arrays; the old records beyond the root
// are cleared one by one when splits take them again.
void set_root(const Filter& f, int& nocta, const double* box) {
  clear_octant(f, 1);
  for (int k = 1; k <= 6; ++k) f.box(k, 1) = box[k - 1];
  nocta = 1;
}

// kFull means no eight octants are left for a split; kTooClose means the leaf is full at the depth
// limit. In both cases the point is not stored, but splits already made on its way stay and leave
// a valid tree.
enum class Ins { kIn, kFull, kTooClose };

// Inserts point ip; `level` is the depth of the leaf that takes it.
Ins insert_point(const Filter& f, int mocta, int& nocta, const double* coord, int ndimn, int ip, int& level) {
  // The loop descends, stores the point if the leaf has room, and otherwise splits that leaf and
  // descends again. With a capacity of 8, a ninth point falling in the same leaf splits it until
  // at least one of the nine is separated or a limit stops the loop.
  const int cap = f.L - 3;
  double p[3];
  point_xyz(coord, ndimn, ip, p);
  // The points in hand: gathered from a full leaf at its split; held_leaf is the child that took all
  // of them (0 when they were spread), which is full and holds exactly them.
  int held[kMpolo];
  double hx[kMpolo][3];
  int nheld = 0, held_leaf = 0;
  int o = 1;
  level = 0;
  for (;;) {
    // After a split this resumes at the octant just split, not at the root, so level keeps
    // counting from where it stood.
    while (f.split(o)) {
      o = child_toward(f, o, p);
      ++level;
    }
    const int n = f.count(o);
    if (n < cap) {
      f.loc(n + 1, o) = ip;
      f.count(o) = n + 1;
      return Ins::kIn;
    }
    // More coincident points than a leaf can hold would never be separated; the depth limit is
    // what ends the splitting.
    if (level >= kMaxOctDepth) return Ins::kTooClose;
    // Tested before anything is written, so a refused split leaves the leaf and its points
    // untouched.
    if (nocta > mocta - 8) return Ins::kFull;
    // When the previous split sent all the held points to this same child, numbers and coordinates
    // are already in hand and need not be gathered again. Tight clusters go through many such
    // splits in a row.
    if (held_leaf != o) {
      nheld = n;
      for (int k = 1; k <= n; ++k) {
        held[k - 1] = f.loc(k, o);
        point_xyz(coord, ndimn, held[k - 1], hx[k - 1]);
      }
    }
    const double x0 = f.box(1, o), x1 = f.box(2, o), y0 = f.box(3, o), y1 = f.box(4, o);
    const double z0 = f.box(5, o), z1 = f.box(6, o);
    const double xm = (x0 + x1) * 0.5, ym = (y0 + y1) * 0.5, zm = (z0 + z1) * 0.5;
    for (int k = 1; k <= 8; ++k) {
      const int c = nocta + k;
      clear_octant(f, c);
      f.loc(f.L - 2, c) = k;
      f.loc(f.L - 1, c) = o;
      // The bits of k - 1 select the upper half in x, y and z: k = 6 gives 5 = 1 + 4, so upper x,
      // lower y, upper z. child_toward depends on this order and on child 1 being the lower
      // corner, whose upper bounds are the middles.
      const bool ux = ((k - 1) & 1) != 0, uy = ((k - 1) & 2) != 0, uz = ((k - 1) & 4) != 0;
      f.box(1, c) = ux ? xm : x0;
      f.box(2, c) = ux ? x1 : xm;
      f.box(3, c) = uy ? ym : y0;
      f.box(4, c) = uy ? y1 : ym;
      f.box(5, c) = uz ? zm : z0;
      f.box(6, c) = uz ? z1 : zm;
      // The child numbers overwrite the first eight point numbers of the leaf, which is why the
      // points had to be copied out beforehand.
      f.loc(k, o) = c;
    }
    f.count(o) = -1;
    nocta += 8;
    held_leaf = 0;
    // No child can overflow here, since exactly cap points are spread over eight empty leaves. A
    // count reaching cap therefore means that this child took all of them.
    for (int k = 0; k < nheld; ++k) {
      const int c = child_toward(f, o, hx[k]);
      const int m = f.count(c) + 1;
      f.loc(m, c) = held[k];
      f.count(c) = m;
      if (m == cap) held_leaf = c;
    }
  }
}

// A point left out for closeness is only a warning, while an exhausted octant array is an error; a
// stored point prints nothing.
void report_insert(Ins r, int mocta, int ip) {
  if (r == Ins::kFull) kprint("  ## ERROR: INSPOIFILTER: INCREASE MOCTA ", mocta);
  if (r == Ins::kTooClose) kprint("  ## WARNING: INSPOIFILTER: POINT LEFT OUT, TOO CLOSE TO OTHERS ", ip);
}

// One insertion with its checks and messages.
void insert_checked(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int ipoin, const double* coord,
                    int* locta, double* bocta, int& level, int& ierr) {
  level = 0;
  if (!records_ok("INSPOIFILTER", ndimn, ldoct, ldbox)) {
    ierr = 1;
    return;
  }
  // An octant count of 0, as init_filter leaves after refused arguments, is caught here, so points
  // cannot go into a tree without a root.
  if (nocta < 1 || nocta > mocta || ipoin < 1) {
    kprint("  ## ERROR: INSPOIFILTER: INVALID FILTER OR POINT ", nocta, mocta, ipoin);
    ierr = 1;
    return;
  }
  ierr = 0;
  const Filter f{Cols<int>(locta, ldoct), Cols<double>(bocta, ldbox), ldoct};
  const Ins r = insert_point(f, mocta, nocta, coord, ndimn, ipoin, level);
  report_insert(r, mocta, ipoin);
  // A point left out as too close keeps ierr at 0; the caller learns of it only from the printed
  // warning.
  if (r == Ins::kFull) ierr = 1;
}

// The initialisers: box of all points, then the points whose mask entry is not 0 (all without mask).
void init_filter(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta, int npoin,
                 const double* coord, const int* mask, int& ierr) {
  // Zeroed first so that an early return leaves a count that insert_checked refuses.
  nocta = 0;
  ierr = 0;
  if (!records_ok("INSPOIFILTER", ndimn, ldoct, ldbox)) {
    ierr = 1;
    return;
  }
  if (mocta < 1) {
    kprint("  ## ERROR: INIPOIFILTER: INCREASE MOCTA ", mocta);
    ierr = 1;
    return;
  }
  // The root box spans all npoin points, the masked ones included, so a point skipped now can be
  // inserted later and still lie inside it.
  double box[6];
  getbb_(npoin, Cols<const double>(coord, ndimn), box);
  const Filter f{Cols<int>(locta, ldoct), Cols<double>(bocta, ldbox), ldoct};
  set_root(f, nocta, box);
  int nleft = 0, first_left = 0;
  for (int ip = 1; ip <= npoin; ++ip) {
    if (mask != nullptr && mask[ip - 1] == 0) continue;
    int level = 0;
    const Ins r = insert_point(f, mocta, nocta, coord, ndimn, ip, level);
    // The points stored before the octants ran out remain in the tree, so after ierr 1 the filter
    // is valid but incomplete.
    if (r == Ins::kFull) {
      report_insert(r, mocta, ip);
      ierr = 1;
      break;
    }
    // Points left out are counted and the first is remembered, giving one summary line at the end
    // instead of one message per point.
    if (r == Ins::kTooClose && nleft++ == 0) first_left = ip;
  }
  if (nleft > 0) kprint("  ## WARNING: INIPOIFILTER: POINTS LEFT OUT, TOO CLOSE TO OTHERS ", nleft, first_left);
}

// ---- searches ------------------------------------------------------------------------------------

// Half-widths of the box of an ellipsoid with orthogonal semi-axes a_k (3 vectors of 3): the exact
// box, sqrt(sum_k a_k,i^2) along axis i.
void ellipsoid_box(const double* xyz, const double (*axes)[3], int naxes, double* lo, double* hi) {
  // The largest extent of such an ellipsoid along axis i is the root of the summed squares of the
  // i-th components. Semi-axes (3, 4, 0) and (-4, 3, 0) describe a circle of radius 5, and x gives
  // sqrt(9 + 16) = 5.
  for (int i = 0; i < 3; ++i) {
    double s = 0.0;
    for (int k = 0; k < naxes; ++k) s += axes[k][i] * axes[k][i];
    const double h = std::sqrt(s);
    lo[i] = xyz[i] - h;
    hi[i] = xyz[i] + h;
  }
}

// Box of the candidate's metric ball enlarged by 1.1 (semi-axes 1.1 / sqrt(lambda_k) along the
// eigenvectors; an eigenvalue that is not positive gives no extent). For a positive definite
// metric the half-width along axis i is 1.1 sqrt((M^-1)_ii), read from the cofactors.
void metric_ball_box(const double* xyz, const double* mxyz, double* lo, double* hi) {
  const double* m = mxyz;
  const double c0 = m[3] * m[5] - m[4] * m[4], c1 = m[0] * m[5] - m[2] * m[2], c2 = m[0] * m[3] - m[1] * m[1];
  const double det = m[0] * c0 + m[1] * (m[4] * m[2] - m[5] * m[1]) + m[2] * (m[4] * m[1] - m[3] * m[2]);
  // Positive leading minors prove the metric positive definite; c0 and c1 are tested as well
  // because both go under a square root below. For the metric diag(4, 1, 1), c0 = 1 and det = 4,
  // so the half-width in x is 1.1 * sqrt(0.25) = 0.55.
  if (m[0] > 0.0 && c2 > 0.0 && det > 0.0 && c0 > 0.0 && c1 > 0.0) {
    const double inv[3] = {c0 / det, c1 / det, c2 / det};
    for (int i = 0; i < 3; ++i) {
      const double h = kBallGrow * std::sqrt(inv[i]);
      lo[i] = xyz[i] - h;
      hi[i] = xyz[i] + h;
    }
    return;
  }
  // Reached by degenerate or indefinite metrics, for which the inverse gives no usable box. Each
  // eigenvector is handled alone, so the directions with a positive eigenvalue still contribute
  // their extent.
  double ev[3], r[9];
  eigen3_(mxyz, ev, r);
  double axes[3][3];
  for (int k = 0; k < 3; ++k) {
    const double h = ev[k] > 0.0 ? kBallGrow / std::sqrt(ev[k]) : 0.0;
    for (int i = 0; i < 3; ++i) axes[k][i] = r[3 * k + i] * h;
  }
  ellipsoid_box(xyz, axes, 3, lo, hi);
}

// Box of a surface candidate: its metric ball in the tangent plane, 1.2 times its largest size
// along the normal.
void surface_ball_box(const double* xyz, const double* mxyz, const double* nor, double* lo, double* hi) {
  // fr holds three vectors: the first is used along the normal, the other two span the tangent
  // plane in which the metric is reduced to two dimensions.
  double fr[9];
  frenet3_(nor, fr);
  const double* t1 = fr + 3;
  const double* t2 = fr + 6;
  double m2[3];
  am_surfmet2uvmet_(t1, t2, mxyz, m2);
  double mu[2], v[4];
  // The sizes stay 0 when the eigenvalue routine fails, and the box then shrinks to the
  // candidate's position. Eigenvalues 4 and 1 give sizes 0.5 and 1, and 1.2 * 1 = 1.2 along the
  // normal.
  double h[2] = {0.0, 0.0};
  if (eigen2_(m2, mu, v) == 0)
    for (int k = 0; k < 2; ++k) h[k] = mu[k] > 0.0 ? 1.0 / std::sqrt(mu[k]) : 0.0;
  double axes[3][3];
  const double hn = kNormalGrow * (h[0] > h[1] ? h[0] : h[1]);
  for (int i = 0; i < 3; ++i) {
    axes[0][i] = fr[i] * hn;
    for (int k = 0; k < 2; ++k) axes[k + 1][i] = (v[2 * k] * t1[i] + v[2 * k + 1] * t2[i]) * h[k];
  }
  ellipsoid_box(xyz, axes, 3, lo, hi);
}

// The leaves met by [lo, hi], handed in search order to visit(leaf), which returns true to stop.
// tested: the points of the leaves before the one that stopped (all when none did). ierr 1 on an
// overflow of the octant lists (tested 0).
template <class Visit>
bool search_leaves(const FilterRead& f, const double* lo, const double* hi, OctPointQueryWork* work, int& tested,
                   int& ierr, Visit visit) {
  tested = 0;
  ierr = 0;
  // A count of 0 at the root means no point is stored, so the leaf search can be skipped.
  if (f.count(1) == 0) return false;
  OctPointQueryWork own;
  // A caller that passes `work` lends its lists to the search; otherwise a local set serves this
  // one call.
  OctPointQueryWork& w = work != nullptr ? *work : own;
  octleaves_(f.L, f.box.ld(), f.loc.data(), f.box.data(), lo, hi, kFilterSearchCap, 1, w, ierr);
  if (ierr != 0) return false;
  for (int o : w.leaf) {
    // The count is added after the visit, so the leaf that stops the search is not included in
    // tested.
    if (visit(o)) return true;
    tested += f.count(o);
  }
  return false;
}

// The shared rejection walk of the filcloser_ family: rejects(ip) says whether accepted point ip
// rejects the candidate.
template <class Rejects>
void closer_walk(const FilterRead& f, const double* lo, const double* hi, OctPointQueryWork* work, int& tested,
                 int& ikeep, int& ierr, Rejects rejects) {
  // Set before the search, so an overflow returns ikeep 1 together with a nonzero ierr. Callers
  // must look at ierr before trusting ikeep; the keep tests turn this case into a rejection.
  ikeep = 1;
  const bool hit = search_leaves(f, lo, hi, work, tested, ierr, [&](int o) {
    const int n = f.count(o);
    for (int k = 1; k <= n; ++k)
      if (rejects(f.loc(k, o))) return true;
    return false;
  });
  if (hit) ikeep = 0;
}

// What the keeppoint_ family does beside the plain test.
struct KeepExtras {
  bool debug = false;                                // prints every point tested
  int mlist = 0;                                     // list of the points that passed
  int* nlist = nullptr;
  int* list = nullptr;
};

void print_tested(int ip, double len) { kprint(" testing with ", ip, " len ", len); }

// Walks the leaves of the box and rejects at the first stored point within kFilterLen, each point
// being measured with both its own metric and the candidate's. The optional list is filled on the
// way, so after a rejection it holds only the points passed before the rejecting one.
void closer_metric(const FilterRead& f, const double* coord, int ndimn, const double* met, const double* xyz,
                   const double* mxyz, const double* lo, const double* hi, const KeepExtras& x, int& tested,
                   int& ikeep, int& ierr, OctPointQueryWork* work) {
  const Cols<const double> c(coord, ndimn), m(met, 6);
  if (x.nlist != nullptr) *x.nlist = 0;
  closer_walk(f, lo, hi, work, tested, ikeep, ierr, [&](int ip) {
    const double len = getlenedgfast3_(c.col(ip), m.col(ip), xyz, mxyz);
    if (x.debug) print_tested(ip, len);
    if (len <= kFilterLen) return true;
    // Points beyond mlist are dropped without a message, and the verdict does not depend on the
    // list having room.
    if (x.nlist != nullptr && *x.nlist < x.mlist) x.list[(*x.nlist)++] = ip;
    return false;
  });
}

// The plain rejection search of closer_metric done depth first with no lists, stopping at the first
// rejecting point. Returns false when the level-by-level search of closer_metric would overflow
// its octant lists without finding one (the caller then runs it for its report); ikeep as there
// otherwise.
bool closer_metric_direct(const FilterRead& f, Cols<const double> c, Cols<const double> m, const double* xyz,
                          const double* mxyz, const double* lo, const double* hi, int leaf, int depth, int& ikeep) {
  ikeep = 1;
  if (f.count(1) == 0) return true;
  constexpr int kLevels = kMaxOctDepth + 2;
  // The search starts from the smallest octant above the candidate's leaf whose box holds [lo, hi]
  // strictly: every leaf the box meets lies below it, and above it the box meets one octant a level.
  int start = leaf, d0 = depth;
  // The comparison is strict because the search counts touching boxes as met: if hi[0] equals the
  // face shared with a neighbour, that neighbour is met too, and the climb must go on to an
  // ancestor holding both.
  while (start != 1 && !(f.box(1, start) < lo[0] && hi[0] < f.box(2, start) && f.box(3, start) < lo[1] &&
                         hi[1] < f.box(4, start) && f.box(5, start) < lo[2] && hi[2] < f.box(6, start))) {
    start = f.loc(f.L - 1, start);
    --d0;
  }
  if (d0 < 0 || d0 >= kLevels) return false;
  std::size_t ncur[kLevels], nsplit[kLevels], nleaf[kLevels];
  // The levels above the start are entered as one split octant each, which is what a search from
  // the root would have met there, so the capacity check at the end covers the whole path.
  for (int d = 0; d < kLevels; ++d) {
    ncur[d] = d < d0 ? 1 : 0;
    nsplit[d] = d < d0 ? 1 : 0;
    nleaf[d] = 0;
  }
  // Each octant taken off pushes at most eight children one level deeper, so eight entries per
  // level are enough.
  int stack[8 * kLevels], sdepth[8 * kLevels];
  int top = 0;
  stack[top] = start;
  sdepth[top++] = d0;
  int maxd = d0;
  while (top > 0) {
    --top;
    const int o = stack[top], d = sdepth[top];
    ++ncur[d];
    if (d > maxd) maxd = d;
    const int n = f.count(o);
    if (n > 0) {
      ++nleaf[d];
      for (int k = 1; k <= n; ++k) {
        const int ip = f.loc(k, o);
        // A rejecting point settles the answer at once; the capacity counts matter only when
        // nothing rejects.
        if (getlenedgfast3_(c.col(ip), m.col(ip), xyz, mxyz) <= kFilterLen) {
          ikeep = 0;
          return true;
        }
      }
    } else if (n == -1) {
      ++nsplit[d];
      if (d + 1 >= kLevels) return false;
      // Pushed from last to first so that child 1 comes off the stack first.
      for (int k = 8; k >= 1; --k) {
        const int u = f.loc(k, o);
        // Empty leaves hold nothing to test and are left out of the counts.
        if (f.count(u) == 0) continue;
        if (f.box(1, u) <= hi[0] && f.box(2, u) >= lo[0] && f.box(3, u) <= hi[1] && f.box(4, u) >= lo[1] &&
            f.box(5, u) <= hi[2] && f.box(6, u) >= lo[2]) {
          stack[top] = u;
          sdepth[top++] = d + 1;
        }
      }
    }
  }
  // Replays the level-by-level search from the counts: at each depth, the leaves found so far plus
  // the octants of that level, and eight children per split octant, must fit in kFilterSearchCap.
  std::size_t leaves = 0;
  for (int d = 0; d <= maxd; ++d) {
    if (leaves + ncur[d] > kFilterSearchCap || 8 * nsplit[d] > kFilterSearchCap) return false;
    leaves += nleaf[d];
  }
  return true;
}

// Tries the candidate's own leaf with getlenedg3_, where a close neighbour is likely and no box is
// needed, then all the leaves its metric ball can reach. The second step is needed because a point
// just across a leaf face can be as close as one inside.
void keep_metric(int ndimn, int ldoct, int ldbox, const double* coord, const double* met, const double* xyz,
                 const double* mxyz, const int* locta, const double* bocta, const KeepExtras& x, int& ikeep,
                 int& ierr, OctPointQueryWork* work) {
  ikeep = 1;
  ierr = 0;
  // Reset here as well as in closer_metric, because a rejection in the leaf returns before that
  // function runs.
  if (x.nlist != nullptr) *x.nlist = 0;
  const FilterRead f = reader(ldoct, ldbox, locta, bocta);
  const Cols<const double> c(coord, ndimn), m(met, 6);
  int depth = 0;
  const int leaf = descend(f, xyz, depth);
  const int n = f.count(leaf);
  for (int k = 1; k <= n; ++k) {
    const int ip = f.loc(k, leaf);
    const double len = getlenedg3_(c.col(ip), m.col(ip), xyz, mxyz, 1);
    if (x.debug) print_tested(ip, len);
    if (len <= kFilterLen) {
      ikeep = 0;
      return;
    }
  }
  double lo[3], hi[3];
  metric_ball_box(xyz, mxyz, lo, hi);
  // The direct search neither prints nor lists, so it serves only the plain test. When it returns
  // false, closer_metric repeats the search and sets ierr.
  if (!x.debug && x.nlist == nullptr && closer_metric_direct(f, c, m, xyz, mxyz, lo, hi, leaf, depth, ikeep)) return;
  int tested = 0;
  closer_metric(f, coord, ndimn, met, xyz, mxyz, lo, hi, x, tested, ikeep, ierr, work);
  // A candidate whose neighbourhood could not be searched completely is rejected rather than
  // accepted unchecked.
  if (ierr != 0) ikeep = 0;
}

// Whether accepted point ip may reject a surface candidate of normal nor.
struct SurfaceSide {
  const int* lpoib;
  Cols<const int> bconi;
  Cols<const double> bconr;
  const double* nor;
  bool counts(int ip) const {
    // lpoib gives the boundary entry of a point; 0 or less means it has none, and the point then
    // never rejects a surface candidate.
    const int b = lpoib[ip - 1];
    if (b <= 0) return false;
    // Entries with a fourth integer of at most 1 count whatever their normal; only the others go
    // through the direction test.
    if (bconi(4, b) <= 1) return true;
    const double* pn = bconr.col(b) + 2;
    // Keeps the two faces of a thin part from rejecting each other: normals (0, 0, 1) and (0, 0,
    // -1) give -1, so the point is ignored. Perpendicular normals give 0 and are ignored too.
    return nor[0] * pn[0] + nor[1] * pn[1] + nor[2] * pn[2] > 0.0;
  }
};

// Extents of the box of leaf o.
void leaf_extents(const FilterRead& f, int o, double* ext) {
  for (int k = 1; k <= 3; ++k) ext[k - 1] = f.box(2 * k, o) - f.box(2 * k - 1, o);
}

double dist2(const double* a, const double* b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// Outcome of one box search.
enum class Box { kFound, kNone, kOverflow };

// Growing boxes around xyz, 0.5 v times the extents of its leaf, v = 1, 2, 4, ...: runs
// try_box(lo, hi) at most ntry times, until it finds or its search overflows.
template <class TryBox>
bool grow_boxes(const FilterRead& f, const double* xyz, int ntry, TryBox try_box) {
  double ext[3];
  leaf_extents(f, descend(f, xyz), ext);
  double v = 1.0;
  // The first box has the size of the leaf but is centred on xyz, so it can already reach
  // neighbours. For a leaf 0.2 wide and x = 1 it spans 0.9 to 1.1, then 0.8 to 1.2, then 0.6 to
  // 1.4.
  for (int t = 0; t < ntry; ++t, v *= 2.0) {
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = xyz[i] - 0.5 * v * ext[i];
      hi[i] = xyz[i] + 0.5 * v * ext[i];
    }
    const Box r = try_box(lo, hi);
    // An overflow ends the growth as well, since every larger box contains this one and would meet
    // at least as many leaves.
    if (r != Box::kNone) return r == Box::kFound;
  }
  return false;
}

// Guards against outdated links: elpoi may name an element out of range or one whose first vertex
// is no longer positive, the mark of a dead element also used by cmppoifilter_.
struct LiveElement {
  Cols<const int> el;
  const int* elpoi;
  int nelem;
  // The element attached to ip when it is live, else 0.
  int of(int ip) const {
    const int e = elpoi[ip - 1];
    return e > 0 && e <= nelem && el(1, e) > 0 ? e : 0;
  }
};

// The first accepted point, in search order, of the leaves met by [lo, hi] with a live element.
Box base_in_box(const FilterRead& f, const LiveElement& live, const double* lo, const double* hi,
                OctPointQueryWork* work, int& tested, int& ielem) {
  ielem = 0;
  int ierr = 0;
  const bool hit = search_leaves(f, lo, hi, work, tested, ierr, [&](int o) {
    for (int k = 1; k <= f.count(o); ++k)
      if ((ielem = live.of(f.loc(k, o))) > 0) return true;
    return false;
  });
  if (ierr != 0) return Box::kOverflow;
  return hit ? Box::kFound : Box::kNone;
}

// The nearest accepted point (the last of equal squared distances, which start at kUvFar) of the
// leaves met by [lo, hi]; its (u, v) goes to uvg.
Box uv_in_box(const FilterRead& f, Cols<const double> c, Cols<const double> puv, const double* xyz, const double* lo,
              const double* hi, OctPointQueryWork* work, int& tested, double* uvg) {
  double best = kUvFar;
  bool found = false;
  int ierr = 0;
  search_leaves(f, lo, hi, work, tested, ierr, [&](int o) {
    for (int k = 1; k <= f.count(o); ++k) {
      const int ip = f.loc(k, o);
      const double d = dist2(c.col(ip), xyz);
      // With <=, a later point at the same distance replaces the earlier one, so the result
      // depends on search order; keepcloser_ uses < and keeps the first.
      if (d <= best) {
        best = d;
        uvg[0] = puv(1, ip);
        uvg[1] = puv(2, ip);
        found = true;
      }
    }
    // Never stops early, because the nearest point may be in the last leaf. The result is the
    // nearest within the leaves met, and uvg is left untouched when there is none.
    return false;
  });
  if (ierr != 0) return Box::kOverflow;
  return found ? Box::kFound : Box::kNone;
}

}  // namespace

// ---- the filter octree ---------------------------------------------------------------------------

void emptypoifilter_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta,
                     const double* box, int& ierr) {
  ierr = 0;
  if (!records_ok("EMPTYPOIFILTER", ndimn, ldoct, ldbox)) {
    ierr = 1;
    return;
  }
  // The root needs one octant. On this error nocta keeps its old value, so the caller must go by
  // ierr.
  if (mocta < 1) {
    kprint("  ## ERROR: EMPTYPOIFILTER: INCREASE MOCTA ", mocta);
    ierr = 1;
    return;
  }
  const Filter f{Cols<int>(locta, ldoct), Cols<double>(bocta, ldbox), ldoct};
  set_root(f, nocta, box);
}

void inipoifilter_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta, int npoin,
                   const double* coord, int& ierr) {
  init_filter(ndimn, ldoct, ldbox, mocta, nocta, locta, bocta, npoin, coord, nullptr, ierr);
}

void inipoifilterbb_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta,
                     int npoin, const double* coord, const int* mask, int& ierr) {
  init_filter(ndimn, ldoct, ldbox, mocta, nocta, locta, bocta, npoin, coord, mask, ierr);
}

// The level reached is discarded; inspoifilterlev_ is the form that returns it.
void inspoifilter_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int, int ipoin, const double* coord,
                   int* locta, double* bocta, int& ierr) {
  int level = 0;
  insert_checked(ndimn, ldoct, ldbox, mocta, nocta, ipoin, coord, locta, bocta, level, ierr);
}

void inspoifilterlev_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int, int ipoin,
                      const double* coord, int* locta, double* bocta, int& level, int& ierr) {
  insert_checked(ndimn, ldoct, ldbox, mocta, nocta, ipoin, coord, locta, bocta, level, ierr);
}

int ioctapoi_(int ldoct, int ldbox, int, const double* pos, const int* locta, const double* bocta) {
  return descend(reader(ldoct, ldbox, locta, bocta), pos);
}

// Keeps only the points used by a live element. A fresh stamp value marks the vertices, so lstamp
// needs no clearing between calls, provided the same counter serves all users of that array.
void cmppoifilter_(int ldelem, int ldoct, int nocta, int, int nelem, int* locta, StampCounter& counter,
                   int* lstamp, const int* elems, int& nrem) {
  const int st = counter.fresh();
  const Cols<const int> el(elems, ldelem);
  for (int e = 1; e <= nelem; ++e) {
    if (el(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) lstamp[el(k, e) - 1] = st;
  }
  nrem = filter_leaves(Cols<int>(locta, ldoct), ldoct, nocta, [&](int ip) { return lstamp[ip - 1] == st; });
}

// Removes the points first + 1 to last that have no positive base entry. Each leaf is found by
// descending with the point's coordinates, so a point must not have moved since it was inserted.
void cmppoifilterbase_(int, int ndimn, int ldoct, int ldbox, int, int first, int last, int, int* locta,
                       const double* bocta, const double* coord, const int* base, StampCounter& counter,
                       int* lstamp, int, int& nrem) {
  nrem = 0;
  const int st = counter.fresh();
  // All candidates are stamped before any leaf is touched, so one visit to a leaf drops every one
  // it holds. Later points of the same leaf find nothing left, and nrem counts each stored point
  // once.
  for (int j = first + 1; j <= last; ++j)
    if (base[j - 1] <= 0) lstamp[j - 1] = st;
  const FilterRead fr = reader(ldoct, ldbox, locta, bocta);
  for (int j = first + 1; j <= last; ++j) {
    if (base[j - 1] > 0) continue;
    double p[3];
    point_xyz(coord, ndimn, j, p);
    nrem += filter_leaf(Cols<int>(locta, ldoct), ldoct, descend(fr, p), [&](int ip) { return lstamp[ip - 1] != st; });
  }
}

// Renumbers the stored points above bound and drops those whose new number is not positive. With
// bound 10 and a leaf holding 4, 12, 15, the new numbers 11 for 12 and 0 for 15 leave 4, 11.
void setnewpoiidfilter_(int ldoct, int nocta, int bound, int, int* locta, const int* newid) {
  const Cols<int> loc(locta, ldoct);
  for (int o = 1; o <= nocta; ++o) {
    const int n = loc(ldoct, o);
    if (n <= 0) continue;
    for (int k = 1; k <= n; ++k) {
      const int ip = loc(k, o);
      if (ip > bound) loc(k, o) = newid[ip - 1];
    }
    // A separate pass after the renumbering, as the test applies to the new numbers.
    filter_leaf(loc, ldoct, o, [](int ip) { return ip > 0; });
  }
}

// What stays is the points with a boundary entry whose fourth integer is at most 1; points with no
// boundary entry are removed along with the rest, and nrem counts both.
void remsrfpoifilter_(int, int ldbconi, int ldoct, int nocta, int, int, const int* lpoib, const int* bconi,
                      int* locta, int& nrem) {
  const Cols<const int> bc(bconi, ldbconi);
  nrem = filter_leaves(Cols<int>(locta, ldoct), ldoct, nocta, [&](int ip) {
    const int b = lpoib[ip - 1];
    return b > 0 && bc(4, b) <= 1;
  });
}

// pos must be the position the point was inserted with, since only the leaf it leads to is
// examined. ierr is written only when the point is not there, so the caller sets it to 0
// beforehand.
void rempoifilter_(int, int ldoct, int ldbox, int, int, int* locta, const double* bocta, int ipoin,
                   const double* pos, int& ierr) {
  const int o = descend(reader(ldoct, ldbox, locta, bocta), pos);
  if (filter_leaf(Cols<int>(locta, ldoct), ldoct, o, [&](int ip) { return ip != ipoin; }) == 0) ierr = 1;
}

// ---- keep-or-reject tests --------------------------------------------------------------------------

double getlenedgfast3_(const double* p1, const double* m1, const double* p2, const double* m2) {
  // Length of the segment under two end metrics: the logarithmic mean of l1 and l2, exact when the
  // size varies geometrically along the segment. For squared lengths 1 and 4 it is (1 - 2) /
  // ln(0.5), about 1.44.
  const double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  const double q1 = qf(d, m1), q2 = qf(d, m2);
  // Coincident points end here with length 0, as does a metric that is not positive along d; the
  // logarithm below would be undefined for them.
  if (q1 <= 0.0 || q2 <= 0.0) return 0.0;
  // Both lengths exceed sqrt(2), and so does their mean. The fixed 10 only says far and saves the
  // roots and the logarithm, so this result must not be used as a measured length.
  if (q1 > 2.0 && q2 > 2.0) return 10.0;
  // Nearly equal lengths would give 0 / 0 in the mean; its limit is the common length.
  if (std::fabs(q1 - q2) <= kFastTol * q1) return std::sqrt(q1);
  const double l1 = std::sqrt(q1), l2 = std::sqrt(q2);
  return (l1 - l2) / std::log(l1 / l2);
}

void keeppoint_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double* met,
                const double* xyz, const double* mxyz, const int* locta, const double* bocta, int& ikeep, int& ierr,
                OctPointQueryWork* work) {
  keep_metric(ndimn, ldoct, ldbox, coord, met, xyz, mxyz, locta, bocta, KeepExtras{}, ikeep, ierr, work);
}

void filcloser_(int, int ldoct, int ldbox, int, int, const double* coord, const double* met, const int* locta,
                const double* bocta, const double* xyz, const double* mxyz, const double* boxlo, const double* boxhi,
                int& tested, int& ikeep, int& ierr, OctPointQueryWork* work) {
  closer_metric(reader(ldoct, ldbox, locta, bocta), coord, kSearchLd, met, xyz, mxyz, boxlo, boxhi,
                KeepExtras{}, tested, ikeep, ierr, work);
}

// The same two steps as the plain test, with SurfaceSide deciding which points may reject and a
// box flattened to the surface in place of the full metric ball.
void keeppointsurf_(int ndimn, int ldoct, int ldbox, int, int, int ldbconi, int ldbconr, int, int,
                    const double* coord, const int* lpoib, const int* bconi, const double* bconr, const double* met,
                    const double* xyz, const double* mxyz, const double* nor, const int* locta, const double* bocta,
                    int& ikeep, int& iprej, int& ierr, OctPointQueryWork* work) {
  ikeep = 1;
  iprej = 0;
  ierr = 0;
  const FilterRead f = reader(ldoct, ldbox, locta, bocta);
  const Cols<const double> c(coord, ndimn), m(met, 6);
  const SurfaceSide side{lpoib, Cols<const int>(bconi, ldbconi), Cols<const double>(bconr, ldbconr), nor};
  const int leaf = descend(f, xyz);
  const int n = f.count(leaf);
  for (int k = 1; k <= n; ++k) {
    const int ip = f.loc(k, leaf);
    if (side.counts(ip) && getlenedg3_(c.col(ip), m.col(ip), xyz, mxyz, 1) <= kFilterLen) {
      ikeep = 0;
      // The rejecting point is reported only from this leaf test. A rejection by the box search,
      // or by its overflow, comes back with iprej 0.
      iprej = ip;
      return;
    }
  }
  double lo[3], hi[3];
  surface_ball_box(xyz, mxyz, nor, lo, hi);
  int tested = 0;
  filclosersurf_(ndimn, ldoct, ldbox, ldbconi, ldbconr, 0, 0, 0, coord, lpoib, bconi, bconr, met, locta, bocta, xyz,
                 mxyz, nor, lo, hi, tested, ikeep, ierr, work);
  if (ierr != 0) ikeep = 0;
}

// The side test runs before the length, so points that may not reject cost no metric evaluation.
// As with filcloser_, an overflow returns ikeep 1 with ierr set.
void filclosersurf_(int, int ldoct, int ldbox, int ldbconi, int ldbconr, int, int, int, const double* coord,
                    const int* lpoib, const int* bconi, const double* bconr, const double* met, const int* locta,
                    const double* bocta, const double* xyz, const double* mxyz, const double* nor,
                    const double* boxlo, const double* boxhi, int& tested, int& ikeep, int& ierr,
                    OctPointQueryWork* work) {
  const Cols<const double> c(coord, kSearchLd), m(met, 6);
  const SurfaceSide side{lpoib, Cols<const int>(bconi, ldbconi), Cols<const double>(bconr, ldbconr), nor};
  closer_walk(reader(ldoct, ldbox, locta, bocta), boxlo, boxhi, work, tested, ikeep, ierr, [&](int ip) {
    return side.counts(ip) && getlenedgfast3_(c.col(ip), m.col(ip), xyz, mxyz) <= kFilterLen;
  });
}

// Looks for a duplicate among the points of the candidate's leaf and returns its number negated,
// so ikeep -7 means point 7 is already there. The limit is on the squared distance, which makes it
// 1e-15 in length.
void keeppointgeo_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double* xyz,
                   const int* locta, const double* bocta, int& ikeep, int& ierr) {
  ierr = 0;
  ikeep = 1;
  const FilterRead f = reader(ldoct, ldbox, locta, bocta);
  const int leaf = descend(f, xyz);
  const int n = f.count(leaf);
  for (int k = 1; k <= n; ++k) {
    const int ip = f.loc(k, leaf);
    double p[3];
    point_xyz(coord, ndimn, ip, p);
    if (dist2(p, xyz) < kSameSq) {
      ikeep = -ip;
      return;
    }
  }
}

// The nearest point of the candidate's leaf only, the first one winning a tie. An empty leaf gives
// iclose 0 and d2 1e30.
void keepcloser_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double* xyz,
                 const int* locta, const double* bocta, int& iclose, double& d2, int& ierr) {
  ierr = 0;
  iclose = 0;
  d2 = 1e30;
  const FilterRead f = reader(ldoct, ldbox, locta, bocta);
  const int leaf = descend(f, xyz);
  const int n = f.count(leaf);
  for (int k = 1; k <= n; ++k) {
    const int ip = f.loc(k, leaf);
    double p[3];
    point_xyz(coord, ndimn, ip, p);
    const double d = dist2(p, xyz);
    if (d < d2) {
      d2 = d;
      iclose = ip;
    }
  }
}

// Returns the first live element found, not the nearest: it serves as a starting element for a
// walk or search. The leaf is tried first, then up to six growing boxes, the last reaching 16 leaf
// extents to each side.
void findbaseoct_(int, int ldelem, int ldoct, int ldbox, int, int, int nelem, const double*, const int* elpoi,
                  const int* elems, const double* xyz, int& ielem, const int* locta, const double* bocta, int& ierr,
                  OctPointQueryWork* work) {
  ielem = 0;
  ierr = 0;
  const FilterRead f = reader(ldoct, ldbox, locta, bocta);
  const LiveElement live{Cols<const int>(elems, ldelem), elpoi, nelem};
  const int leaf = descend(f, xyz);
  for (int k = 1; k <= f.count(leaf); ++k)
    if ((ielem = live.of(f.loc(k, leaf))) > 0) return;
  const bool found = grow_boxes(f, xyz, 6, [&](const double* lo, const double* hi) {
    int tested = 0;
    return base_in_box(f, live, lo, hi, work, tested, ielem);
  });
  if (!found) {
    ielem = 0;
    ierr = 1;
  }
}

// ierr 1 stands for both an empty answer and an overflow of the search, and ielem is 0 in either
// case.
void findbaseoctcloser_(int, int ldelem, int ldoct, int ldbox, int, int, int nelem, const double*, const int* elpoi,
                        const int* elems, const double*, int& ielem, const int* locta, const double* bocta,
                        const double* boxlo, const double* boxhi, int& tested, int& ierr, OctPointQueryWork* work) {
  const LiveElement live{Cols<const int>(elems, ldelem), elpoi, nelem};
  const Box r = base_in_box(reader(ldoct, ldbox, locta, bocta), live, boxlo, boxhi, work, tested, ielem);
  ierr = r == Box::kFound ? 0 : 1;
}

// A leaf holding any point within range answers by itself, so the guess need not come from the
// nearest point of all. Only when the leaf gives nothing do up to five boxes follow, the last
// reaching 8 leaf extents to each side.
void uvguess_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double* uv, const double* xyz,
              double* uvg, const int* locta, const double* bocta, int& ierr, OctPointQueryWork* work) {
  ierr = 1;
  double best = kUvFar;
  const FilterRead f = reader(ldoct, ldbox, locta, bocta);
  const Cols<const double> c(coord, ndimn), puv(uv, 2);
  const int leaf = descend(f, xyz);
  for (int k = 1; k <= f.count(leaf); ++k) {
    const int ip = f.loc(k, leaf);
    const double d = dist2(c.col(ip), xyz);
    if (d <= best) {
      best = d;
      uvg[0] = puv(1, ip);
      uvg[1] = puv(2, ip);
      ierr = 0;
    }
  }
  if (ierr == 0) return;
  const bool found = grow_boxes(f, xyz, 5, [&](const double* lo, const double* hi) {
    int tested = 0;
    return uv_in_box(f, c, puv, xyz, lo, hi, work, tested, uvg);
  });
  ierr = found ? 0 : 1;
}

void uvguesscloser_(int, int ldoct, int ldbox, int, int, const double* coord, const double* uv, const int* locta,
                    const double* bocta, const double* xyz, double* uvg, const double* boxlo, const double* boxhi,
                    int& tested, int& ncount, int& ierr, OctPointQueryWork* work) {
  // Set to 0 and not counted; tested is the figure that reports the points visited.
  ncount = 0;
  const Cols<const double> c(coord, kSearchLd), puv(uv, 2);
  const Box r = uv_in_box(reader(ldoct, ldbox, locta, bocta), c, puv, xyz, boxlo, boxhi, work, tested, uvg);
  ierr = r == Box::kFound ? 0 : 1;
}

// ---- variants ------------------------------------------------------------------------------------

void keeppointcad_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double*,
                   const double* xyz, const int* locta, const double* bocta, int& ikeep, int& ierr) {
  int ip = 0;
  double d2 = 0.0;
  // Rejects when the nearest point of the leaf is within 0.001 in plain coordinates, the root of
  // kCadSq; the metric argument is not used.
  keepcloser_(ndimn, ldoct, ldbox, 0, 0, 0, coord, xyz, locta, bocta, ip, d2, ierr);
  ikeep = ip > 0 && d2 <= kCadSq ? 0 : 1;
}

void keeppointlist_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double* met,
                    const double* xyz, const double* mxyz, const int* locta, const double* bocta, int& ikeep,
                    int mlist, int& nlist, int* list, int& ierr, OctPointQueryWork* work) {
  KeepExtras x;
  x.mlist = mlist;
  x.nlist = &nlist;
  x.list = list;
  // Asking for a list rules out the direct search. The leaf's own points are met again by the box
  // search, so they enter the list there, while a rejection in the leaf test returns an empty
  // list.
  keep_metric(ndimn, ldoct, ldbox, coord, met, xyz, mxyz, locta, bocta, x, ikeep, ierr, work);
}

void filcloserlist_(int, int ldoct, int ldbox, int, int, const double* coord, const double* met,
                    const int* locta, const double* bocta, const double* xyz, const double* mxyz, const double* boxlo,
                    const double* boxhi, int& tested, int& ikeep, int mlist, int& nlist, int* list, int& ierr,
                    OctPointQueryWork* work) {
  KeepExtras x;
  x.mlist = mlist;
  x.nlist = &nlist;
  x.list = list;
  closer_metric(reader(ldoct, ldbox, locta, bocta), coord, kSearchLd, met, xyz, mxyz, boxlo, boxhi, x,
                tested, ikeep, ierr, work);
}

void keeppointdebug_(int ndimn, int ldoct, int ldbox, int, int, int, const double* coord, const double* met,
                     const double* xyz, const double* mxyz, const int* locta, const double* bocta, int& ikeep,
                     int& ierr, OctPointQueryWork* work) {
  KeepExtras x;
  x.debug = true;
  // Points of the candidate's leaf can be printed twice, once with the length from getlenedg3_ and
  // once from the box search, where far points show as 10.
  keep_metric(ndimn, ldoct, ldbox, coord, met, xyz, mxyz, locta, bocta, x, ikeep, ierr, work);
}

void filcloserdebug_(int, int ldoct, int ldbox, int, int, const double* coord, const double* met,
                     const int* locta, const double* bocta, const double* xyz, const double* mxyz,
                     const double* boxlo, const double* boxhi, int& tested, int& ikeep, int& ierr,
                     OctPointQueryWork* work) {
  KeepExtras x;
  x.debug = true;
  closer_metric(reader(ldoct, ldbox, locta, bocta), coord, kSearchLd, met, xyz, mxyz, boxlo, boxhi, x,
                tested, ikeep, ierr, work);
}
