/*
 * Keeps one equivalent metric per octant of the point filter, built from the metrics of the points
 * beneath it, and uses it to prune closeness searches. Insertion finds the leaf, splits it while
 * it is full, stores the point, then recomputes the leaf and updates its ancestors up to the root.
 * The checks test the candidate's leaf first, then walk depth first from the root and drop
 * children that lie too far away in a lower-bound length. Both sides work on the same caller-owned
 * tables, so the equivalent metrics must be current before a search that reads them.
 */
#include "kernel/locate/am_filpoimet.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr int kMetMpolo = 101;          // points of a leaf gathered at a split
constexpr double kEmptyEig = 1e-9;   // equivalent metric of an empty octant, times the identity
constexpr double kNoMember = 1e30;   // start of the search for the smallest member eigenvalue
constexpr int kLenKind = 1;          // length kind of the exact lengths
// Depth a median split may reach: its cuts lie in the middle half of a box, so a box shrinks by at
// least 3/4 a level and reaches 2^-kMaxOctDepth of the root before this depth.
constexpr int kMedianDepth = 3 * kMaxOctDepth;

// Entry (i, j) (from 0) of a 6-value symmetric metric.
constexpr int sym(int i, int j) {
  // The packing is m11 m12 m13 m22 m23 m33, so the diagonal sits at 0, 3 and 5; set_empty writes
  // those same places.
  constexpr int t[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  return t[i][j];
}

// The filter tables of one call; `an` is read only when flags are kept.
struct Oct {
  Cols<int> loc;
  // Per octant: entries 1-6 the metric, 7-9 its eigenvalues with the smallest expected at 7, 10-18
  // the eigenvectors, three values per axis. When ianiso is 0 only entry 7 is maintained for a
  // non-empty octant.
  Cols<double> eq;
  // A column is two shorter than an octant record: slots 1..L-3 hold the flags of the members and
  // slot L-2 the flag of the octant itself.
  Cols<int> an;
  int L;
  int count(int o) const { return loc(L, o); }
  int parent(int o) const { return loc(L - 1, o); }
  int slot(int o) const { return loc(L - 2, o); }
  int& flag(int o) const { return an(L - 2, o); }
};

// The const_casts let readers and writers share one view, so constness is not enforced here: a
// function that received a const table must not write through it. A table may be null as long as
// the functions called on the view never touch it.
Oct view(int n, const int* locta, const double* eqmet, const int* anisoct) {
  return {Cols<int>(const_cast<int*>(locta), n), Cols<double>(const_cast<double*>(eqmet), kLdEqMet),
          Cols<int>(const_cast<int*>(anisoct), n - 2), n};
}

// A member of an octant: its eigenvalues, eigenvectors and flag.
struct Member {
  // Both pointers refer straight into the caller's tables (point eigen data, or entries 7-18 of a
  // child octant), so a later change of that child shows through.
  const double* val;
  const double* vec;
  int flag;
};

struct Points {
  const double* eigvals;
  const double* eigvec;
  const int* anisopt;
  Member at(int ip) const {
    const std::size_t i = std::size_t(ip - 1);
    // Without a flag table each point counts as flag 0, which combine treats as a sphere when
    // isoshort is set.
    return {eigvals + 3 * i, eigvec + 9 * i, anisopt != nullptr ? anisopt[i] : 0};
  }
};

Member child_member(const Oct& t, int c, bool flags) {
  return {t.eq.col(c) + 6, t.eq.col(c) + 9, flags ? t.flag(c) : 0};
}

// Eigenvectors (entries 10-18) are left as they were. The tiny value makes an empty octant look
// huge, so code that takes minima over children has to skip empty ones, and a leaf receiving its
// first point has to be recomputed from scratch.
void set_empty(const Oct& t, int o) {
  double* e = t.eq.col(o);
  for (int k = 0; k < 9; ++k) e[k] = 0.0;
  e[0] = e[3] = e[5] = kEmptyEig;
  e[6] = e[7] = e[8] = kEmptyEig;
}

void rebuild_metric(const Oct& t, int o) { getmet3_(t.eq.col(o) + 6, t.eq.col(o) + 9, t.eq.col(o)); }

// Combines octant o with member m (a member the simultaneous reduction refuses changes nothing).
void combine(const Oct& t, int o, const Member& m, int ianiso, int isoshort, int id) {
  double* e = t.eq.col(o);
  // A member with flag below 1 is taken as a sphere of its smallest eigenvalue, so the octant's
  // axes stay and only its eigenvalues are capped.
  if (isoshort != 0 && m.flag < 1)
    resolvesphell_(m.val[0], e + 6);
  else if (ianiso == 1)
    resolve2ell_(m.vec, m.val, e + 9, e + 6);
  else
    resolve2ell2_(m.vec, m.val, e + 9, e + 6, 0, o, id);
}

// The members of octant o by slot: points of a leaf, non-empty children of a split octant.
template <class Visit>
void for_members(const Oct& t, const Points& pts, int o, bool flags, Visit visit) {
  const int c = t.count(o);
  if (c >= 0) {
    for (int k = 1; k <= c; ++k) visit(k, pts.at(t.loc(k, o)));
  } else {
    for (int k = 1; k <= 8; ++k) {
      const int ch = t.loc(k, o);
      // An empty child carries eigenvalue 1e-9, which would win each minimum and make the parent's
      // bound useless for pruning.
      if (t.count(ch) != 0) visit(k, child_member(t, ch, flags));
    }
  }
}

// Entries 1-18 of octant o from its members; iocl the slot combined last (a leaf: its last point).
void aniso_from_scratch(const Oct& t, const Points& pts, int o, int iocl, int ianiso, int isoshort) {
  const bool flags = isoshort != 0;
  const bool leaf = t.count(o) >= 0;
  // The result depends on the order of combination, so the slot that just changed is held back and
  // combined after the others.
  const int last = leaf ? t.count(o) : iocl;
  int start = 0;
  double best = kNoMember;
  for_members(t, pts, o, flags, [&](int k, const Member& m) {
    // Strict comparison: among equal eigenvalues the first slot becomes the start. Starting from
    // the smallest one is what allows resolve2ell_ to leave the first axis alone.
    if (m.val[0] < best) {
      best = m.val[0];
      start = k;
    }
  });
  if (start == 0) {
    set_empty(t, o);
    return;
  }
  double* e = t.eq.col(o);
  Member lastm{nullptr, nullptr, 0};
  for_members(t, pts, o, flags, [&](int k, const Member& m) {
    if (k == start) {
      std::copy(m.val, m.val + 3, e + 6);
      std::copy(m.vec, m.vec + 9, e + 9);
    }
  });
  for_members(t, pts, o, flags, [&](int k, const Member& m) {
    if (k == last) lastm = m;
    else if (k != start) combine(t, o, m, ianiso, isoshort, k);
  });
  // For a split octant the held-back slot may be an empty child, which for_members never visits;
  // there is then nothing left to combine.
  if (lastm.val != nullptr) combine(t, o, lastm, ianiso, isoshort, last);
  // The combination rules change only eigenvalues and eigenvectors, so entries 1-6 have to be
  // rebuilt at the end.
  rebuild_metric(t, o);
}

// Entry 7 of octant o from scratch.
void iso_from_scratch(const Oct& t, const Points& pts, int o) {
  double v = kNoMember;
  for_members(t, pts, o, false, [&](int, const Member& m) { v = std::min(v, m.val[0]); });
  // No member was met, or none had an eigenvalue below 1e30.
  if (v == kNoMember) {
    set_empty(t, o);
    return;
  }
  t.eq(7, o) = v;
}

// Flags of octant o from its slots (no propagation).
void set_flags(const Oct& t, const int* anisopt, int o) {
  const int c = t.count(o);
  // Starting at 0 makes the octant's flag the largest of its members' flags but never negative.
  int f = 0;
  if (c >= 0) {
    for (int k = 1; k <= c; ++k) {
      t.an(k, o) = anisopt[t.loc(k, o) - 1];
      f = std::max(f, t.an(k, o));
    }
  } else {
    for (int k = 1; k <= 8; ++k) {
      t.an(k, o) = t.flag(t.loc(k, o));
      f = std::max(f, t.an(k, o));
    }
  }
  t.flag(o) = f;
}

// Copies the flag into the parent's slot and raises the parent where needed, up to the root. Flags
// only go up here; lowering one takes set_flags on each octant concerned, children first.
void raise_ancestors(const Oct& t, int c) {
  for (int p = t.parent(c); p > 0; c = p, p = t.parent(c)) {
    t.an(t.slot(c), p) = t.flag(c);
    if (t.flag(c) > t.flag(p)) t.flag(p) = t.flag(c);
  }
}

// Update of octant o after the member of slot iocl (a leaf: its last point) changed.
void aniso_after_change(const Oct& t, const Points& pts, int o, int iocl, int ianiso, int isoshort, int& irebuild) {
  irebuild = 0;
  const bool leaf = t.count(o) >= 0;
  Member m{nullptr, nullptr, 0};
  if (leaf) {
    if (t.count(o) == 0) return;
    m = pts.at(t.loc(t.count(o), o));
  } else {
    const int ch = t.loc(iocl, o);
    if (t.count(ch) == 0) return;
    m = child_member(t, ch, isoshort != 0);
  }
  double* e = t.eq.col(o);
  // With eigenvalues in ascending order, a member whose smallest reaches the octant's largest is
  // at least as long in every direction, so it cannot lower the octant's metric. Example: member
  // (5, 6, 7) against octant (1, 2, 4) returns here, since 5 >= 4.
  if (m.val[0] >= e[8]) return;
  // The new member has a smaller eigenvalue than the one the octant was started from. The
  // combination must start from the smallest, so an update in place is not possible and irebuild
  // reports the full pass.
  if (e[6] > m.val[0]) {
    irebuild = 1;
    aniso_from_scratch(t, pts, o, iocl, ianiso, isoshort);
    return;
  }
  const bool sphere = isoshort != 0 && m.flag < 1;
  if (!sphere && ianiso != 1 && ianiso != 2) {
    if (leaf) {
      kprint("IANISO NEITHER 1 NOR 2 ", ianiso);
      vardoa_exit(13);
    }
    aniso_from_scratch(t, pts, o, iocl, ianiso, isoshort);
    return;
  }
  combine(t, o, m, ianiso, isoshort, leaf ? t.count(o) : iocl);
  rebuild_metric(t, o);
}

// With itask 1 entry 7 is recomputed over all members; otherwise only the changed one is compared,
// which can lower the value but never raise it. After a removal or a growing eigenvalue, itask 1
// is therefore needed.
void iso_update(const Oct& t, const Points& pts, int o, int iocl, int itask) {
  if (itask == 1) {
    iso_from_scratch(t, pts, o);
    return;
  }
  if (t.count(o) >= 0) {
    if (t.count(o) > 0) t.eq(7, o) = std::min(t.eq(7, o), pts.at(t.loc(t.count(o), o)).val[0]);
  } else {
    const int ch = t.loc(iocl, o);
    if (t.count(ch) != 0) t.eq(7, o) = std::min(t.eq(7, o), t.eq(7, ch));
  }
}

// Flags and equivalent metric of octant o from scratch, in the mode of ianiso.
void octant_from_scratch(const Oct& t, const Points& pts, int o, int ianiso, int isoshort, bool flags) {
  // Flags come first because the metric pass reads the flags of the children. With flags on,
  // anisopt and the octant flag table must both be present.
  if (flags) set_flags(t, pts.anisopt, o);
  if (ianiso == 0)
    iso_from_scratch(t, pts, o);
  else
    aniso_from_scratch(t, pts, o, 1, ianiso, isoshort);
}

// Keeps NaN and infinities out of the tables, where comparisons with NaN would upset descent,
// sorting and minima.
bool finite3(const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// ---- closeness searches ------------------------------------------------------------------------

struct CheckIn {
  const int* locta;
  const double* octbox;
  int n, ldbox;
  const double* coord;
  const double* met;
  const double* xyz;
  const double* mxyz;
};

// The candidate's leaf with the exact length: true when one of its points rejects.
bool leaf_rejects(const CheckIn& c) {
  // One descent finds the leaf, so a candidate close to a point of its own leaf is rejected
  // without any search. The depth-first search starts at the root and may meet the same leaf
  // again, then with the fast length.
  const int o = ioctapoi_(c.n, c.ldbox, 0, c.xyz, c.locta, c.octbox);
  const Cols<const int> loc(c.locta, c.n);
  const Cols<const double> x(c.coord, 3), m(c.met, 6);
  for (int k = 1; k <= loc(c.n, o); ++k) {
    const int q = loc(k, o);
    if (getlenedg3_(x.col(q), m.col(q), c.xyz, c.mxyz, kLenKind) <= kFilterLen) return true;
  }
  return false;
}

// Depth-first search from the root; order(w, mchk, nstack, stack, ierr) pushes the children of split
// octant w. ikeep 0 on a rejection or an overflow (ierr 1).
template <class Order>
void depth_first(const CheckIn& c, FilMetWork* work, bool trace, int& ikeep, int& ierr, Order order) {
  // Overwrites ikeep, so a caller that uses it as a trace request has to read it before this call.
  ikeep = 1;
  ierr = 0;
  const Cols<const int> loc(c.locta, c.n);
  const Cols<const double> x(c.coord, 3), m(c.met, 6);
  if (loc(c.n, 1) == 0) return;
  FilMetWork own;
  FilMetWork& w = work != nullptr ? *work : own;
  // The stack limit is at least 1, because the root is written to entry 0 without a further check.
  const int cap = std::max(1, w.cap);
  if (w.stack.size() < 64) w.stack.resize(std::size_t(std::min(cap, 64)));
  int nstack = 1, pushed = 0, leaves = 0;
  w.stack[0] = 1;
  while (nstack > 0) {
    const int o = w.stack[std::size_t(--nstack)];
    const int cnt = loc(c.n, o);
    if (cnt > 0) {
      ++leaves;
      for (int k = 1; k <= cnt; ++k) {
        const int q = loc(k, o);
        if (getlenedgfast3_(x.col(q), m.col(q), c.xyz, c.mxyz) <= kFilterLen) {
          ikeep = 0;
          // The break leaves only the loop over points; emptying the stack is what ends the
          // search.
          nstack = 0;
          break;
        }
      }
    } else if (cnt < 0) {
      // Makes room for eight more entries before the children are pushed, since order writes
      // through a raw pointer. Size doubles but never passes cap; with cap 100 and 96 entries in
      // use, need is 100 and push_kept refuses a push that would go beyond it. The data pointer is
      // taken after the resize, which may move the storage.
      const std::size_t need = std::size_t(std::min(cap, nstack + 8));
      if (w.stack.size() < need) w.stack.resize(std::max(need, std::min(std::size_t(cap), 2 * w.stack.size())));
      const int before = nstack;
      order(o, cap, nstack, w.stack.data(), ierr);
      pushed += nstack - before;
      if (ierr > 0) {
        ikeep = 0;
        break;
      }
    }
  }
  if (trace)
    kprint("checked . of which . leaves representif . rate", pushed, leaves,
           pushed > 0 ? double(float(leaves) / float(pushed)) : 0.0);
}

// Children of octant w kept with their keys, pushed in decreasing key order (nearest on top).
void push_kept(int* list, double* key, int nkept, const int* locta, int n, int w, int mchk, int& nstack, int* stack,
               int& ierr) {
  ierr = 0;
  // Returning early also avoids the sort's error message for a count of 0.
  if (nkept == 0) return;
  // All or nothing: on overflow no child is pushed, and the caller ends with ierr 1 and ikeep 0,
  // so an incomplete search never reports the candidate as kept.
  if (nstack + nkept > mchk) {
    ierr = 1;
    kprint("INCREASE MCHK");
    return;
  }
  sortupto8rf_(list, key, nkept);
  const Cols<const int> loc(locta, n);
  // list holds child slots 1..8, not octant numbers, so each is looked up in the record of w as it
  // is pushed.
  for (int i = 0; i < nkept; ++i) stack[nstack++] = loc(list[i], w);
}

// Squared Euclidean distance from xyz to box b (xmin xmax ymin ymax zmin zmax).
double box_dist2(const double* b, const double* xyz) {
  double q[3];
  projptbox_(xyz, b, q);
  return (q[0] - xyz[0]) * (q[0] - xyz[0]) + (q[1] - xyz[1]) * (q[1] - xyz[1]) + (q[2] - xyz[2]) * (q[2] - xyz[2]);
}

// A lower bound of the smallest eigenvalue of a 6-value metric (closed form, lowered by rounding
// room; 0 when not positive).
double smallest_eig(const double* m) {
  // Trigonometric solution for a symmetric 3x3 matrix: q is the mean eigenvalue, p the spread, and
  // the cosine picks the smallest root. For diag(1, 2, 3), q = 2, p = 0.577, r = 0, and the result
  // is 2 - 2 * 0.577 * 0.866 = 1.
  const double p1 = m[1] * m[1] + m[2] * m[2] + m[4] * m[4];
  const double q = (m[0] + m[3] + m[5]) / 3.0;
  const double a = m[0] - q, b = m[3] - q, c = m[5] - q;
  const double p2 = a * a + b * b + c * c + 2.0 * p1;
  double lam = q;
  const double scale = std::fabs(m[0]) + std::fabs(m[3]) + std::fabs(m[5]) + std::sqrt(p1);
  if (p2 > 0.0) {
    const double p = std::sqrt(p2 / 6.0);
    const double det = a * (b * c - m[4] * m[4]) - m[1] * (m[1] * c - m[4] * m[2]) + m[2] * (m[1] * m[4] - b * m[2]);
    // Rounding can push the ratio just outside [-1, 1], where acos gives NaN.
    const double r = std::clamp(det / (2.0 * p * p * p), -1.0, 1.0);
    lam = q + 2.0 * p * std::cos(std::acos(r) / 3.0 + 2.0943951023931953);
  }
  // The value serves as a lower bound: if rounding made it too large, a child holding a rejecting
  // point could be pruned. A result of 0 gives length 0 everywhere, so nothing is pruned.
  lam -= 1e-12 * scale;
  return lam > 0.0 ? lam : 0.0;
}

}  // namespace

// ---- combination rules -------------------------------------------------------------------------------

void resolvesphell_(const double& lam, double* vals) {
  for (int i = 0; i < 3; ++i) vals[i] = std::min(vals[i], lam);
}

void resolve2ell_(const double* vecm, const double* valm, const double* veco, double* valo) {
  // The first axis is skipped: the octant started from the member with the smallest eigenvalue,
  // and no other member's metric can fall below that in any direction.
  for (int j = 1; j <= 2; ++j) {
    const double* ej = veco + 3 * j;
    double v = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double* rk = vecm + 3 * k;
      const double c = ej[0] * rk[0] + ej[1] * rk[1] + ej[2] * rk[2];
      // v is the member's metric measured along the octant's axis. With eigenvalues 1 and 9 and an
      // axis halfway between their directions, v = 0.5 * 1 + 0.5 * 9 = 5, so an octant value of 8
      // drops to 5 while its axis stays.
      v += valm[k] * c * c;
    }
    valo[j] = std::min(valo[j], v);
  }
}

void mconjp_(const double* a, const double* p, double* out, int iflag) {
  // p(i, j) by columns.
  auto P = [&](int i, int j) { return iflag == 1 ? p[i + 3 * j] : p[j + 3 * i]; };
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s += P(i, k) * a[k + 3 * l] * P(j, l);
      out[sym(i, j)] = s;
    }
}

void expandmet_(const double* m, double* a) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i + 3 * j] = m[sym(i, j)];
}

// Computes a metric that is nowhere larger than either input, up to rounding, by reducing both at
// once: in the frame where the member is the unit sphere, octant eigenvalues above 1 are cut to 1.
// Member (1, 1, 1) with octant (0.25, 1, 4) on the same axes gives (0.25, 1, 1). Unlike
// resolve2ell_, the axes may turn.
int resolve2ell2_(const double* vecm, const double* valm, double* veco, double* valo, int trace, int id1, int id2) {
  bool tr = (trace & 1) != 0;
  if (tr) {
    kprint("base eigvals", valo[0], valo[1], valo[2]);
    kprint("base eigvec", veco[0], veco[1], veco[2], veco[3], veco[4], veco[5], veco[6], veco[7], veco[8]);
    kprint("other eigvals, eigvec", valm[0], valm[1], valm[2], "==", vecm[0], vecm[1], vecm[2], vecm[3], vecm[4],
           vecm[5], vecm[6], vecm[7], vecm[8]);
  }
  // The square roots below need positive eigenvalues. Written as a negated test, it also refuses
  // NaN; the octant is left unchanged and 1 is returned.
  if (!(valm[0] > 0.0 && valm[1] > 0.0 && valm[2] > 0.0)) {
    kprint("NEGATIVE EIGENVALUES GIVEN", id1, id2);
    kprint(valm[0], valm[1], valm[2]);
    return 1;
  }
  double o6[6], of[9], s[6];
  getmet3_(valo, veco, o6);
  expandmet_(o6, of);
  mconjp_(of, vecm, s, 2);
  if (tr) {
    kprint("MconjP call, met, eigvec ", o6[0], o6[1], o6[2], o6[3], o6[4], o6[5]);
    kprint("matrix 3", s[0], s[1], s[2], s[3], s[4], s[5]);
  }
  const double d[3] = {1.0 / std::sqrt(valm[0]), 1.0 / std::sqrt(valm[1]), 1.0 / std::sqrt(valm[2])};
  // Scaling by 1/sqrt of the member's eigenvalues turns the member into the identity, so mu
  // compares octant and member directly.
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) s[sym(i, j)] *= d[i] * d[j];
  double mu[3], q[9];
  eigen3_(s, mu, q);
  if (tr) {
    kprint("h", d[0], d[1], d[2], valm[0], valm[1], valm[2]);
    kprint("matrix", s[0], s[1], s[2], s[3], s[4], s[5]);
    kprint("trans eigval", mu[0], mu[1], mu[2]);
  }
  bool clipped = false;
  for (double& v : mu)
    if (v > 1.0) {
      v = 1.0;
      clipped = true;
    }
  // Nothing exceeded 1, so the octant's metric is already below the member's and stays bit for bit
  // as it was. Member (4, 4, 4) with octant (0.25, 1, 4) gives mu = (0.0625, 0.25, 1) and ends
  // here.
  if (!clipped) return 0;
  double sp[6], full[9], back[6];
  getmet3_(mu, q, sp);
  // Dividing by the same factors undoes the scaling before the matrix is turned back to the
  // original axes.
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) sp[sym(i, j)] /= d[i] * d[j];
  expandmet_(sp, full);
  mconjp_(full, vecm, back, 1);
  eigen3_(back, valo, veco);
  if (tr) {
    kprint("update ------------------");
    kprint("mat ", full[0], full[1], full[2], full[3], full[4], full[5], full[6], full[7], full[8]);
    kprint("final eigvals", valo[0], valo[1], valo[2]);
    kprint("final mat", back[0], back[1], back[2], back[3], back[4], back[5]);
    kline("");
  }
  return 0;
}

// ---- equivalent metrics ------------------------------------------------------------------------------

void equivmet_iso_(int n, int, int, int, const double* eigvals, const double*, const int* locta, const double*,
                   double* eqmet, int iocta, int iocl, int, int itask, int& ierr) {
  ierr = 0;
  const Oct t = view(n, locta, eqmet, nullptr);
  // Only the smallest eigenvalues are read in this mode, so the eigenvectors and flags can be
  // null.
  iso_update(t, Points{eigvals, nullptr, nullptr}, iocta, iocl, itask);
}

void equivmet_aniso_(int n, int, int, int, const double* eigvals, const double* eigvec, const int* locta,
                     const double*, double* eqmet, const int* anisopt, const int* anisoct, int iocta, int iocl,
                     int, int itask, int ianiso, int isoshort, int& irebuild) {
  const Oct t = view(n, locta, eqmet, anisoct);
  const Points pts{eigvals, eigvec, anisopt};
  irebuild = 0;
  if (itask == 1)
    aniso_from_scratch(t, pts, iocta, iocl, ianiso, isoshort);
  else
    aniso_after_change(t, pts, iocta, iocl, ianiso, isoshort, irebuild);
}

void updtanisoeqmet_(int n, int, const int* locta, int* anisoct, int iocta) {
  // The metric table is null in this view, as raising flags needs only parents, slots and flags.
  raise_ancestors(view(n, locta, nullptr, anisoct), iocta);
}

void equivmetsoct_(int n, int, int nocta, int, int, const double* eigvals, const double* eigvec, const int* locta,
                   const double*, double* eqmet, const int* anisopt, int* anisoct, int* octstamp, int& istamp,
                   int mstack, int* octstack, int ianiso, int isoshort, int& ierr) {
  // The new stamp marks all octants as not yet done, provided that no entry of octstamp already
  // reaches it.
  ++istamp;
  ierr = 0;
  int skipped = 0, processed = 0;
  auto stats = [&] {
    const double pct = processed > 0 ? double(100.0f * float(skipped) / float(processed)) : 0.0;
    kprintf("Skipped %d octants (%8.2f%%)\n", skipped, pct);
  };
  // Each octant is on the stack at most once, so nocta entries are enough and the pushes below
  // need no check.
  if (mstack < nocta) {
    kprint("INCREASE MSTACK TO MATCH NOCTA", mstack, nocta);
    ierr = 1;
    stats();
    return;
  }
  const Oct t = view(n, locta, eqmet, anisoct);
  const Points pts{eigvals, eigvec, anisopt};
  int top = 0;
  octstack[top++] = 1;
  while (top > 0) {
    const int o = octstack[top - 1];
    const int c = t.count(o);
    if (c == 0) {
      // The flag entries of an empty leaf are not written here although its parent reads them, so
      // they must already hold values.
      set_empty(t, o);
      octstamp[o - 1] = istamp;
      --top;
    } else if (c < 0 && octstamp[t.loc(1, o) - 1] < istamp) {
      for (int k = 1; k <= 8; ++k) octstack[top++] = t.loc(k, o);
    } else {
      --top;
      ++processed;
      octstamp[o - 1] = istamp;
      set_flags(t, anisopt, o);
      if (ianiso == 0) {
        if (o == 1) kprint("checking 1"), kprint("ocmet pre", t.eq(7, 1));
        iso_from_scratch(t, pts, o);
        ++skipped;
        if (o == 1) kprint("checked 1"), kprint("ocmet post", t.eq(7, 1));
      } else {
        aniso_from_scratch(t, pts, o, 1, ianiso, isoshort);
      }
    }
  }
  stats();
}

// ---- insertion ---------------------------------------------------------------------------------------

void inspoifileqmet_(int ldcoor, int n, int ldbox, int mocta, int& nocta, int, int ipoin, const double* coord,
                     const double* eigvals, const double* eigvec, int* locta, double* octbox, double* eqmet,
                     const int* anisopt, int* anisoct, int isplitmid, int ianiso, int isoshort, int& ierr,
                     int& irebuild) {
  irebuild = 0;
  // The local arrays held and v have 101 entries and a leaf holds at most n - 3 points, so n may
  // be at most 104.
  if (n - 3 > kMetMpolo) {
    kprint("  ## ERROR: INSPOIFILTER: INCREASE MPOLO ", kMetMpolo);
    ierr = 1;
    return;
  }
  ierr = 0;
  const Cols<const double> x(coord, ldcoor);
  const bool known = ipoin >= 1 && nocta >= 1 && nocta <= mocta;
  const double* p = known ? x.col(ipoin) : nullptr;
  const double* ev = known ? eigvals + 3 * std::size_t(ipoin - 1) : nullptr;
  // Only the first eigenvalue is tested for being positive, which relies on ascending order. When
  // known is false the pointers are null, but the first condition stops the evaluation before they
  // are read.
  if (!known || !finite3(p) || !finite3(ev) || !(ev[0] > 0.0)) {
    kprint("  ## ERROR: INSPOIFILTER: INVALID POINT OR FILTER ", ipoin, nocta);
    ierr = 1;
    return;
  }
  const Oct t = view(n, locta, eqmet, anisoct);
  const Points pts{eigvals, eigvec, anisopt};
  const Cols<double> box(octbox, ldbox);
  const bool flags = isoshort > 0;
  const int cap = n - 3;
  int o = 0;
  // Each pass descends from the root again, because all points of a split leaf may fall into a
  // single child that is then full as well.
  for (;;) {
    o = ioctapoi_(n, ldbox, nocta, p, locta, octbox);
    const int cnt = t.count(o);
    if (cnt < cap) break;
    int depth = 0;
    for (int a = o; t.parent(a) > 0; a = t.parent(a)) ++depth;
    bool tiny = true;
    // All three sides must have shrunk to 2^-40 of the root's. A flat root direction has extent 0
    // and passes at once, so it cannot force endless splits.
    for (int a = 1; a <= 5; a += 2)
      tiny = tiny && box(a + 1, o) - box(a, o) <= std::ldexp(box(a + 1, 1) - box(a, 1), -kMaxOctDepth);
    // Median cuts shrink a side to 3/4 at worst, and 0.75^3 = 0.42 is below one half, so three
    // levels do at least the work of one halving. The depth limit ends the loop even if the size
    // test does not. Neither the point nor its metric enters the filter, and ierr stays 0.
    if (tiny || depth >= kMedianDepth) {
      kprint("  ## WARNING: INSPOIFILTER: POINT LEFT OUT, TOO CLOSE TO OTHERS ", ipoin);
      return;
    }
    // A split takes eight new octants: with mocta 17 and nocta 9 it still fits and fills 10 to 17.
    // Earlier splits of this call remain, and the tables stay consistent.
    if (nocta > mocta - 8) {
      kprint("  ## ERROR: INSPOIFILTER: INCREATSE MOCTA ", mocta);
      ierr = 1;
      return;
    }
    // Saved first, because the child numbers will overwrite the point slots of o.
    int held[kMetMpolo];
    for (int k = 0; k < cnt; ++k) held[k] = t.loc(k + 1, o);
    double cut[3];
    for (int a = 0; a < 3; ++a) {
      if (isplitmid == 1 || cnt < 2) {
        cut[a] = 0.5 * (box(2 * a + 1, o) + box(2 * a + 2, o));
        continue;
      }
      double v[kMetMpolo];
      for (int k = 0; k < cnt; ++k) v[k] = x(a + 1, held[k]);
      if (cnt <= 8)
        sortupto8r_(v, cnt);
      else
        std::sort(v, v + cnt, std::greater<double>());
      const int m = cnt / 2;
      const double lo = box(2 * a + 1, o), w = box(2 * a + 2, o) - lo;
      // Median of the coordinates, sorted in decreasing order, kept in the middle half of the box.
      // In a box from 0 to 1 with 0.9, 0.2, 0.1, 0.05, the median 0.15 becomes 0.25. Without the
      // clamp, clustered points could give slivers that hardly shrink the box.
      cut[a] = std::clamp(cnt % 2 == 0 ? 0.5 * (v[m - 1] + v[m]) : v[m], lo + 0.25 * w, lo + 0.75 * w);
    }
    for (int k = 1; k <= 8; ++k) {
      const int c = nocta + k;
      for (int e = 1; e <= n; ++e) t.loc(e, c) = 0;
      t.loc(n - 2, c) = k;
      t.loc(n - 1, c) = o;
      for (int a = 0; a < 3; ++a) {
        // Bits 0, 1 and 2 of k - 1 select the high half in x, y and z. Child 6 has k - 1 = 5,
        // binary 101: high x, low y, high z.
        const bool up = (((k - 1) >> a) & 1) != 0;
        box(2 * a + 1, c) = up ? cut[a] : box(2 * a + 1, o);
        box(2 * a + 2, c) = up ? box(2 * a + 2, o) : cut[a];
      }
    }
    // The octant is marked as split only once its children are complete, and before the points are
    // placed again, since the descent has to pass through it.
    for (int k = 1; k <= 8; ++k) t.loc(k, o) = nocta + k;
    t.loc(n, o) = -1;
    nocta += 8;
    for (int k = 0; k < cnt; ++k) {
      const int c = ioctapoi_(n, ldbox, nocta, x.col(held[k]), locta, octbox);
      // No overflow is possible: the octant held at most cap points, so even if all land in one
      // child they fit.
      const int m = t.count(c) + 1;
      t.loc(m, c) = held[k];
      t.loc(n, c) = m;
    }
    // Children first, as the parent's flags and metric are built from theirs. The ancestors need
    // no pass here because the set of points below them has not changed yet.
    for (int k = 1; k <= 8; ++k) octant_from_scratch(t, pts, nocta - 8 + k, ianiso, isoshort, flags);
    octant_from_scratch(t, pts, o, ianiso, isoshort, flags);
  }
  const int m = t.count(o) + 1;
  t.loc(m, o) = ipoin;
  t.loc(n, o) = m;
  // Flags are raised up to the root before any metric is updated, because the ancestor updates
  // read the children's flags to choose between sphere and ellipsoid.
  if (flags) {
    set_flags(t, anisopt, o);
    raise_ancestors(t, o);
  }
  // The leaf is recomputed rather than updated: if it was empty it still holds 1e-9, which a
  // minimum would keep for good.
  if (ianiso == 0)
    iso_from_scratch(t, pts, o);
  else
    aniso_from_scratch(t, pts, o, m, ianiso, isoshort);
  // Bottom up, since each ancestor reads the entry its child has just received; the slot number
  // tells it which child changed.
  for (int c = o, up = t.parent(c); up > 0; c = up, up = t.parent(c)) {
    if (ianiso == 0)
      iso_update(t, pts, up, t.slot(c), 2);
    else
      aniso_after_change(t, pts, up, t.slot(c), ianiso, isoshort, irebuild);
  }
}

void updatefiltermet_(int n, int ldbox, int nocta, int, const double* coord, int, int, const int* locta,
                      const double* octbox, const double*, int ipoin, int, int& ierr) {
  const int h = ioctapoi_(n, ldbox, nocta, coord + 3 * std::size_t(ipoin - 1), locta, octbox);
  if (h < 1 || h > nocta) {
    kprint("   OCTANT INVALID");
    ierr = 1;
    return;
  }
  if (Cols<const int>(locta, n)(n, h) > 0) {
    kprint("UPDATE updatefiltermet EXIT()");
    vardoa_exit(13);
  }
  kprint("   OCTANT SHOULD HAVE CONTAINED POINT");
  ierr = 2;
}

namespace {

// The compare-exchange networks of up to 8 entries; swap(i, j) (from 0) exchanges when entry j must
// come first.
template <class Cmp>
void network8(int n, Cmp cx) {
  // For n below 8, pairs that reach past the end are skipped. This still sorts, because missing
  // entries behave like ones that belong last and already stand there.
  static constexpr int pairs[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {1, 2}, {5, 6},
                                     {0, 4}, {1, 5}, {2, 6}, {3, 7}, {2, 4}, {3, 5}, {1, 2}, {3, 4}, {5, 6}};
  for (const auto& pr : pairs)
    if (pr[1] < n) cx(pr[0], pr[1]);
}

bool sort_count_ok(int n) {
  if (n <= 0) {
    kprint("SORTUPTO8R ERROR  n= ", n);
    return false;
  }
  // One entry is already sorted, and more than 8 are left untouched without a message, so longer
  // lists need another sort.
  return n >= 2 && n <= 8;
}

}  // namespace

void sortupto8r_(double* a, int n) {
  if (!sort_count_ok(n)) return;
  network8(n, [&](int i, int j) {
    if (a[j] > a[i]) swr_(a[i], a[j]);
  });
}

// Reorders only the slot numbers in list, by decreasing key; key stays indexed by slot and is not
// moved.
void sortupto8rf_(int* list, const double* key, int n) {
  if (!sort_count_ok(n)) return;
  network8(n, [&](int i, int j) {
    if (key[list[j] - 1] > key[list[i] - 1]) swi_(list[i], list[j]);
  });
}

// ---- closeness checks --------------------------------------------------------------------------------

void projptbox_(const double* p, const double* box, double* q) {
  for (int i = 0; i < 3; ++i) q[i] = std::clamp(p[i], box[2 * i], box[2 * i + 1]);
}

namespace {

// The orderings with the candidate's smallest eigenvalue lx given.
void order_iso(int n, int ldbox, const int* locta, const double* octbox, int mchk, int& nstack, int* stack,
               const double* xyz, double lx, double s, int iocta, int& ierr) {
  const Cols<const int> loc(locta, n);
  const Cols<const double> box(octbox, ldbox);
  // The length used by the search is a mean of the lengths in the two metrics, hence at least the
  // square root of the smaller eigenvalue times the distance. With lx = 4, s = 4 and distance 0.8,
  // lam = 0.25 and the length 0.4 keeps the child; with s = 1 it is 0.8 and the child is dropped.
  // If s is not positive, nothing is pruned.
  const double lam = std::min(lx, s > 0.0 ? 1.0 / s : 0.0);
  int list[8], nkept = 0;
  double key[8];
  for (int k = 1; k <= 8; ++k) {
    const double len = std::sqrt(lam * box_dist2(box.col(loc(k, iocta)), xyz));
    if (len > kFilterLen) continue;
    key[k - 1] = len;
    list[nkept++] = k;
  }
  push_kept(list, key, nkept, locta, n, iocta, mchk, nstack, stack, ierr);
}

void order_aniso(int n, int ldbox, const int* locta, const double* octbox, const double* eqmet, int mchk,
                 int& nstack, int* stack, const double* xyz, double lx, int iocta, int& ierr) {
  const Cols<const int> loc(locta, n);
  const Cols<const double> box(octbox, ldbox), eq(eqmet, kLdEqMet);
  int list[8], nkept = 0;
  double key[8];
  for (int k = 1; k <= 8; ++k) {
    const int c = loc(k, iocta);
    // An empty child's eigenvalue of 1e-9 would keep it in the search almost regardless of
    // distance.
    if (loc(n, c) == 0) continue;
    // Each child uses its own smallest eigenvalue, which prunes more sharply than the single bound
    // order_iso applies to all eight.
    const double len = std::sqrt(std::min(lx, std::max(0.0, eq(7, c))) * box_dist2(box.col(c), xyz));
    if (len > kFilterLenF) continue;
    key[k - 1] = len;
    list[nkept++] = k;
  }
  push_kept(list, key, nkept, locta, n, iocta, mchk, nstack, stack, ierr);
}

}  // namespace

void sort_children_(int n, int ldbox, int, const int* locta, const double* octbox, int mchk, int& nstack, int* stack,
                    const double* xyz, const double* mxyz, double s, int iocta, int& ierr) {
  order_iso(n, ldbox, locta, octbox, mchk, nstack, stack, xyz, smallest_eig(mxyz), s, iocta, ierr);
}

void sort_children_aniso_(int n, int ldbox, int, const int* locta, const double* octbox, const double* eqmet,
                          int mchk, int& nstack, int* stack, const double* xyz, const double* mxyz, int iocta,
                          int& ierr) {
  order_aniso(n, ldbox, locta, octbox, eqmet, mchk, nstack, stack, xyz, smallest_eig(mxyz), iocta, ierr);
}

void filcloserloc_(int n, int ldbox, int, int, const double* coord, const double* met, int, int& ncount,
                   const int* locta, const double* octbox, const double* eqmet, const double* xyz, const double* mxyz,
                   int, int, const int* anisoct, int ianiso, int isoshort, int& ikeep, int* nchk, int& ierr,
                   FilMetWork* work) {
  // ncount and nchk are only added to: ncount counts searches, nchk[0] the split octants opened
  // and nchk[1] those ordered with one bound for all children. The caller sets them to zero when
  // it wants fresh counts.
  ++ncount;
  // An incoming ikeep of 2 asks for trace output. It has to be read here, before the search sets
  // ikeep to 1.
  const bool trace = ikeep == 2;
  if (trace) kprint("filpoi start depth first"), kprint("mochk", kMchk);
  const CheckIn c{locta, octbox, n, ldbox, coord, met, xyz, mxyz};
  const Cols<const double> eq(eqmet, kLdEqMet);
  const Cols<const int> an(anisoct, n - 2);
  const double lx = smallest_eig(mxyz);
  depth_first(c, work, trace, ikeep, ierr, [&](int w, int mchk, int& nstack, int* stack, int& err) {
    ++nchk[0];
    if (ianiso == 0 || (isoshort > 0 && an(n - 2, w) == 0)) {
      ++nchk[1];
      // order_iso takes a squared size, so the octant's smallest eigenvalue is passed inverted and
      // inverted back there.
      order_iso(n, ldbox, locta, octbox, mchk, nstack, stack, xyz, lx, 1.0 / eq(7, w), w, err);
    } else {
      order_aniso(n, ldbox, locta, octbox, eqmet, mchk, nstack, stack, xyz, lx, w, err);
    }
  });
}

// Uses one bound for the whole filter and no equivalent metrics. d2max must be at least 1 /
// (smallest eigenvalue) of each held point: if one has 0.04, d2max must be 25 or more, otherwise
// rejecting points may be pruned.
void filcloserglo_(int n, int ldbox, int, int nocta, const double* coord, const double* met, const int* locta,
                   const double* octbox, const double* xyz, const double* mxyz, double d2max, int& ikeep, int& ierr,
                   FilMetWork* work) {
  const bool trace = ikeep == 2;
  if (trace) kprint("filpoi start depth first"), kprint("nocta, d2max", nocta, d2max);
  const CheckIn c{locta, octbox, n, ldbox, coord, met, xyz, mxyz};
  const double lx = smallest_eig(mxyz);
  depth_first(c, work, trace, ikeep, ierr, [&](int w, int mchk, int& nstack, int* stack, int& err) {
    order_iso(n, ldbox, locta, octbox, mchk, nstack, stack, xyz, lx, d2max, w, err);
  });
}

void keeppolocmet_(int n, int ldbox, int, int nocta, int, const double* coord, const double* met, int, int& ncount,
                   const double* xyz, const double* mxyz, int, const int* locta, const double* octbox,
                   const double* eqmet, int, const int* anisoct, int ianiso, int isoshort, int& ikeep, int* nchk,
                   int& ierr, FilMetWork* work) {
  // Any trace request in ikeep is dropped here; a trace needs a direct call of filcloserloc_.
  ikeep = 1;
  nchk[0] = nchk[1] = 0;
  ierr = 0;
  if (leaf_rejects({locta, octbox, n, ldbox, coord, met, xyz, mxyz})) {
    ikeep = 0;
    return;
  }
  filcloserloc_(n, ldbox, 0, nocta, coord, met, 0, ncount, locta, octbox, eqmet, xyz, mxyz, 0, 0, anisoct, ianiso,
                isoshort, ikeep, nchk, ierr, work);
}

void keeppoglomet_(int n, int ldbox, int, int nocta, int, const double* coord, const double* met, double d2max,
                   const double* xyz, const double* mxyz, int, int, const int* locta, const double* octbox,
                   int& ikeep, int, int& ierr, FilMetWork* work) {
  ierr = 0;
  const int asked = ikeep;
  if (leaf_rejects({locta, octbox, n, ldbox, coord, met, xyz, mxyz})) {
    ikeep = 0;
    return;
  }
  // Passes on only the trace request; any other incoming value becomes 1.
  ikeep = asked == 2 ? 2 : 1;
  filcloserglo_(n, ldbox, 0, nocta, coord, met, locta, octbox, xyz, mxyz, d2max, ikeep, ierr, work);
}

// ---- tools -------------------------------------------------------------------------------------------

void octstats_(int n, int nocta, const int* locta, int& maxdep, double& meandep, int& mindep, int& nleaf,
               double& meanpts, double& wdep) {
  const Cols<const int> loc(locta, n);
  maxdep = 0;
  mindep = 1000000;
  nleaf = 0;
  double sumd = 0.0, sump = 0.0, sumw = 0.0;
  for (int i = 1; i <= nocta; ++i) {
    const int c = loc(n, i);
    if (c < 0) continue;
    int d = 0;
    // Counts steps up to the root, at least one: a root that is itself a leaf has depth 1, just
    // like its children, and grandchildren have 2.
    for (int j = i;;) {
      j = j >= 1 ? loc(n - 1, j) : 0;
      ++d;
      if (j <= 1) break;
    }
    ++nleaf;
    sump += c;
    sumd += d;
    sumw += double(float(c) * float(d));
    maxdep = std::max(maxdep, d);
    mindep = std::min(mindep, d);
  }
  meandep = nleaf > 0 ? sumd / nleaf : 0.0;
  meanpts = nleaf > 0 ? sump / nleaf : 0.0;
  // Mean depth weighted by points: 3 points at depth 1 and 1 point at depth 2 give (3 + 2) / 4 =
  // 1.25. With no leaf the means are 0 and mindep keeps its start value of 1000000.
  wdep = sump > 0.0 ? sumw / sump : 0.0;
}

double distprect_(int, int ldbox, const double* octbox, const double* eqmet, int iocta, const double* xyz,
                  const double* mxyz, int mode) {
  double q[3];
  projptbox_(xyz, Cols<const double>(octbox, ldbox).col(iocta), q);
  // Measures to the Euclidean nearest point of the box, which need not be nearest in the metric.
  // Entries 1-6 of the octant must be current, and the ianiso 0 mode does not maintain them.
  return getlenedg3_(xyz, mxyz, q, Cols<const double>(eqmet, kLdEqMet).col(iocta), mode);
}

void rotate_mesh_(int np, double* coord, double* met, double theta) {
  if (np <= 0) return;
  const Cols<double> x(coord, 3), m(met, 6);
  double lo[2] = {x(1, 1), x(2, 1)}, hi[2] = {lo[0], lo[1]};
  for (int i = 1; i <= np; ++i)
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], x(a + 1, i));
      hi[a] = std::max(hi[a], x(a + 1, i));
    }
  // The centre of the x-y box is fixed before any point moves, so all points turn about the same
  // axis.
  const double cx = 0.5 * (lo[0] + hi[0]), cy = 0.5 * (lo[1] + hi[1]);
  const double c = std::cos(theta), s = std::sin(theta);
  for (int i = 1; i <= np; ++i) {
    const double dx = x(1, i) - cx, dy = x(2, i) - cy;
    // Positive theta turns clockwise seen from +z: a quarter turn takes (cx + 1, cy) to (cx, cy -
    // 1). The z coordinate stays.
    x(1, i) = cx + c * dx + s * dy;
    x(2, i) = cy - s * dx + c * dy;
    double ev[3], r[9];
    eigen3_(m.col(i), ev, r);
    // Eigenvectors get the same rotation as the points while the eigenvalues are kept, so lengths
    // between points measured in their metrics do not change beyond rounding.
    for (int k = 0; k < 3; ++k) {
      const double u = r[3 * k], v = r[3 * k + 1];
      r[3 * k] = c * u + s * v;
      r[3 * k + 1] = -s * u + c * v;
    }
    getmet3_(ev, r, m.col(i));
  }
}
