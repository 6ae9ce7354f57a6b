/*
 * Sorts bounding boxes of triangles, edges or segments into a bucket octree (a quadtree in 2-D)
 * kept in flat caller tables, and turns a query box into a list of candidate items. Insertion
 * first finds the leaves an item box meets, then appends to, chains or splits each of them; the
 * build and the single-item routines share this code. A search needs the item boxes, then the
 * build, then a leaf query, transfaoc_ and the filters, in that order. An item is stored in
 * several leaves when its box meets several, so a transferred list can repeat it until filtddfa_
 * has run. The state entry of each octant record ties the parts together: insertion writes it, and
 * the queries and the transfer read it.
 */
#include "kernel/locate/am_octreefa.hpp"

#include <cmath>
#include <vector>

#include "kernel/locate/am_octree.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

// ---- item boxes ----------------------------------------------------------------------------------

namespace {

// The bounds start from vertex 1, so an item has at least one vertex and no infinite start values
// are needed. Columns of boxfa take 2 * na entries, hence ldbfa is at least 6 in 3-D and 4 in 2-D.
void item_boxes(int ndimn, int nv, int ldfac, int ldbfa, int nitem, const int* items, const double* coord,
                double eps, double* boxfa) {
  const int na = ndimn == 2 ? 2 : 3;
  const Cols<const int> it(items, ldfac);
  const Cols<const double> x(coord, ndimn);
  const Cols<double> b(boxfa, ldbfa);
  for (int i = 1; i <= nitem; ++i) {
    double lo[3], hi[3];
    for (int k = 1; k <= na; ++k) lo[k - 1] = hi[k - 1] = x(k, it(1, i));
    for (int v = 2; v <= nv; ++v)
      for (int k = 1; k <= na; ++k) {
        const double c = x(k, it(v, i));
        lo[k - 1] = std::fmin(lo[k - 1], c);
        hi[k - 1] = std::fmax(hi[k - 1], c);
      }
    // The margin comes from the largest extent, not axis by axis, so a triangle lying in a
    // coordinate plane still gets a box with thickness. With extents 2, 1, 0 and eps = 0.1, d is
    // 0.2 and the box measures 2.4 by 1.4 by 0.4.
    double e = 0.0;
    for (int k = 0; k < na; ++k) e = std::fmax(e, hi[k] - lo[k]);
    const double d = eps * e;
    for (int k = 1; k <= na; ++k) {
      b(2 * k - 1, i) = lo[k - 1] - d;
      b(2 * k, i) = hi[k - 1] + d;
    }
  }
}

}  // namespace

void bounbxfa_(int ndimn, int ldfac, int ldbfa, int, int nitem, const int* items, const double* coord,
               double eps, double* boxfa) {
  item_boxes(ndimn, ndimn == 2 ? 2 : 3, ldfac, ldbfa, nitem, items, coord, eps, boxfa);
}

void bounbxed_(int ndimn, int ldfac, int ldbfa, int, int nitem, const int* items, const double* coord,
               double eps, double* boxfa) {
  item_boxes(ndimn, 2, ldfac, ldbfa, nitem, items, coord, eps, boxfa);
}

// ---- insertion -----------------------------------------------------------------------------------

namespace {

// A view of the caller's tables: its methods are const, yet st() hands out a writable reference,
// so a const FaceOct& still changes the octree. cap is ldoct - 3, the items one block holds.
struct FaceOct {
  Cols<int> loc;
  Cols<double> box;
  Cols<const double> bfa;
  int ldoct, cap, mocta;
  bool three;  // 3-D (8 children) or 2-D (4 children)
  int na() const { return three ? 3 : 2; }
  int nch() const { return three ? 8 : 4; }
  // Octant 1 is the root and never an overflow block, so a link is -2 or lower and -1 stays free
  // to mean split.
  int& st(int o) const { return loc(ldoct, o); }
  // Closed test: boxes that only touch do meet. q counts from 0, so the minimum on axis k is
  // q[2k-2] and the maximum q[2k-1].
  bool meets(int o, const double* q) const {  // octant box against a box (xmin, xmax, ...)
    for (int k = 1; k <= na(); ++k)
      if (!(box(2 * k - 1, o) <= q[2 * k - 1] && box(2 * k, o) >= q[2 * k - 2])) return false;
    return true;
  }
};

// Caps of the insertion's own lists.
struct InsertCaps {
  // found_level bounds the leaves found plus the current level, tested the children about to be
  // box-tested, and mfalo the items gathered for one split, the new one included.
  std::size_t found_level, tested;
  int mfalo;
  const char* name;     // the insertion routine
  const char* search;   // the leaf-query routine its search follows
};
constexpr InsertCaps kCaps3{25600, 25600, 12800, "ocfnw3av", "closoc31"};
constexpr InsertCaps kCaps2{256, 2501, 128, "ocfnw2av", "closoc20"};

// Work lists of an insertion, kept by a build for all its items. `tail` gives the last block of each
// chain while a build tracks it.
struct InsertWork {
  std::vector<int> found, level, next, gather, tail;
  // Stays false for a single insertion, which meets an octree whose chain ends were not recorded;
  // last_block then walks the links.
  bool tails = false;
  // Cleared after the first table-full report, so a build scans and lists the overlapping items at
  // most once.
  bool full_report = true;
};

// `first` is the first block of a leaf, never a split octant. Without tails, states -40 in block
// 25, -57 in block 40 and 5 in block 57 lead from 25 to 57.
int last_block(const FaceOct& t, InsertWork& w, int first) {
  if (w.tails) return w.tail[std::size_t(first)];
  int b = first;
  while (t.st(b) <= -2) b = -t.st(b);
  return b;
}

// Called with o equal to first for a new leaf, and with the new overflow block otherwise. A leaf
// needs its entry before last_block reads it in a build.
void note_octant(InsertWork& w, int o, int first) {
  if (!w.tails) return;
  if (w.tail.size() <= std::size_t(o)) w.tail.resize(std::size_t(o) + 1, 0);
  w.tail[std::size_t(first)] = o;
  if (o != first) w.tail[std::size_t(o)] = o;
}

void print_pair(const char* label, double a, double b) {
  char ea[32], eb[32];
  oct_fmt_e(ea, a);
  oct_fmt_e(eb, b);
  kprintf("%s%s%s\n", label, ea, eb);
}

void report_split_fail(const FaceOct& t, const InsertCaps& c, int nocta, int iface, int nface, bool full) {
  kprintf(" please increase mocta in %s, needed:%8d\n", c.name, nocta);
  kprintf(" currently at iface=%8d\n", iface);
  kprintf("       out of nface=%8d\n", nface);
  const char* lab[3] = {" face located at: xmin/xmax= ", "                  ymin/ymax= ", "                  zmin/zmax= "};
  for (int k = 1; k <= t.na(); ++k) print_pair(lab[k - 1], t.bfa(2 * k - 1, iface), t.bfa(2 * k, iface));
  if (!full) return;
  kprint("faces with overlapping bounding box:");
  const char* jl[3] = {" at: xmin/xmax= ", "                   ymin/ymax= ", "                   zmin/zmax= "};
  for (int j = 1; j <= nface; ++j) {
    if (j == iface) continue;
    bool meet = true;
    for (int k = 1; k <= t.na(); ++k)
      meet = meet && t.bfa(2 * k - 1, j) <= t.bfa(2 * k, iface) && t.bfa(2 * k, j) >= t.bfa(2 * k - 1, iface);
    if (!meet) continue;
    char ea[32], eb[32];
    oct_fmt_e(ea, t.bfa(1, j));
    oct_fmt_e(eb, t.bfa(2, j));
    kprintf(" jface= %8d%s%s%s\n", j, jl[0], ea, eb);
    for (int k = 2; k <= t.na(); ++k) print_pair(jl[k - 1], t.bfa(2 * k - 1, j), t.bfa(2 * k, j));
  }
}

// Appends item `it` to the chain that starts at `first`; a new overflow block when its last block is
// full. Returns false when no octant is left for that block.
bool append_to_chain(const FaceOct& t, InsertWork& w, int& nocta, int first, int it) {
  const int last = last_block(t, w, first);
  const int n = t.st(last);
  if (n < t.cap) {
    t.loc(n + 1, last) = it;
    t.st(last) = n + 1;
    return true;
  }
  // Tested before anything is written, so a false return leaves the table and nocta as they were.
  if (nocta >= t.mocta) return false;
  const int b = ++nocta;
  // The link replaces the item count. This loses nothing because only a full block is continued:
  // readers take a block with state -2 or lower to hold cap items.
  t.st(last) = -b;
  t.loc(t.ldoct - 2, b) = 0;
  t.loc(t.ldoct - 1, b) = last;
  for (int k = 1; k <= 2 * t.na(); ++k) t.box(k, b) = t.box(k, last);
  t.st(b) = 1;
  t.loc(1, b) = it;
  note_octant(w, b, first);
  return true;
}

// The children of box `o` met by the item box q, as 0-based child indices; returns their count.
int children_met(const FaceOct& t, int o, const double* q, int* out) {
  // Only the middle planes are tested, so q must already meet octant o; its outer faces are not
  // looked at. With lower bound not above upper bound, at least one half per axis is hit.
  double mid[3];
  for (int k = 1; k <= t.na(); ++k) mid[k - 1] = (t.box(2 * k - 1, o) + t.box(2 * k, o)) * 0.5;
  int n = 0;
  for (int ix = 0; ix <= 1; ++ix) {
    // Both halves accept a box that touches the plane. For the octant [0, 1] in x, the range [0.4,
    // 0.5] gives ix = 0 and ix = 1, which agrees with the closed test used by the searches.
    if (!(ix == 0 ? q[0] <= mid[0] : q[1] >= mid[0])) continue;
    for (int iy = 0; iy <= 1; ++iy) {
      if (!(iy == 0 ? q[2] <= mid[1] : q[3] >= mid[1])) continue;
      if (!t.three) {
        out[n++] = ix + 2 * iy;
        continue;
      }
      for (int iz = 0; iz <= 1; ++iz) {
        if (!(iz == 0 ? q[4] <= mid[2] : q[5] >= mid[2])) continue;
        out[n++] = ix + 2 * iy + 4 * iz;
      }
    }
  }
  return n;
}

// The search is finished before the table changes, so splits made further down cannot disturb it.
// Returns 0 on success and 1 on failure; nocta grows with each octant taken.
int insert_item(const FaceOct& t, const InsertCaps& c, int& nocta, int nface, int iface, InsertWork& w,
                int iprint) {
  const double* q = t.bfa.col(iface);

  // Leaves met by the item box, level by level from the root.
  w.found.clear();
  w.level.clear();
  w.level.push_back(1);
  for (;;) {
    std::size_t ntest = 0;
    // In 3-D empty and chained leaves count as well as split octants, in 2-D only split ones.
    // States -1, 0 and 5 give 2 * 8 = 16 in 3-D and 1 * 4 = 4 in 2-D. Either way the count covers
    // the children pushed below.
    for (int o : w.level) ntest += t.three ? (t.st(o) <= 0 ? 1 : 0) : (t.st(o) == -1 ? 1 : 0);
    ntest *= std::size_t(t.nch());
    // Assumes that the whole level may turn out to be leaves, so the cap is checked before found
    // grows.
    const bool over_leaves = w.found.size() + w.level.size() > c.found_level;
    if (over_leaves || ntest > c.tested) {
      if (iprint == 1) {
        kprintf(" please increase %s is sub %s,\n", over_leaves ? "mcloo" : "mochk", c.search);
        kprintf(" needed at least:%8lld\n",
                static_cast<long long>(over_leaves ? w.found.size() + w.level.size() : ntest));
      }
      kprintf(" error in %s: ierro=1 after %s\n", c.name, c.search);
      kline(" ==> exited");
      return 1;
    }
    w.next.clear();
    for (int o : w.level) {
      if (t.st(o) == -1)
        for (int k = 1; k <= t.nch(); ++k) w.next.push_back(t.loc(k, o));
      else
        w.found.push_back(o);
    }
    w.level.clear();
    for (int o : w.next)
      if (t.meets(o, q)) w.level.push_back(o);
    if (w.level.empty()) break;
  }

  // Largest side of the enlarged item box; only the 2-D size ratio uses it.
  double bext = 0.0;
  for (int k = 1; k <= t.na(); ++k) bext = std::fmax(bext, q[2 * k - 1] - q[2 * k - 2]);
  for (int L : w.found) {
    const int s = t.st(L);
    if (s >= 0 && s <= t.cap - 1) {
      t.loc(s + 1, L) = iface;
      t.st(L) = s + 1;
      continue;
    }
    // A full leaf: chain the item when it is at least as large as the leaf or the leaf is at the
    // depth bound, else split the leaf.
    const double lx = t.box(2, L) - t.box(1, L);
    // Size of the item relative to the leaf: the largest per-axis ratio in 3-D, the largest item
    // side over the leaf's x width in 2-D. Splitting does little to separate items as large as the
    // leaf. In a leaf of width 0.25, an item side of 0.3 gives 1.2 and is chained, while 0.2 gives
    // 0.8 and leads to a split. The 1e-12 floor avoids division by zero.
    double r;
    if (t.three) {
      r = 0.0;
      for (int k = 1; k <= 3; ++k)
        r = std::fmax(r, (q[2 * k - 1] - q[2 * k - 2]) / std::fmax(1e-12, t.box(2 * k, L) - t.box(2 * k - 1, L)));
    } else {
      r = bext / std::fmax(1e-12, lx);
    }
    // At a ratio of exactly 1 the 3-D form chains and the 2-D form splits. The width test ends the
    // splitting whatever the item size, so coincident small items cannot split without end.
    const bool chain = (t.three ? r >= 1.0 : r > 1.0) || lx <= std::ldexp(1.0, -kMaxOctDepth);
    if (chain) {
      if (!append_to_chain(t, w, nocta, L, iface)) {
        report_split_fail(t, c, nocta + 1, iface, nface, w.full_report);
        w.full_report = false;
        return 1;
      }
      continue;
    }

    if (nocta > t.mocta - t.nch()) {
      report_split_fail(t, c, nocta, iface, nface, w.full_report);
      w.full_report = false;
      return 1;
    }
    // Count the chain before anything is emptied, so a failed split leaves the leaf whole.
    long long total = 0;
    // Full blocks count cap items and the last one its own state. With cap = 22 and states -40,
    // -57, 5 the total is 22 + 22 + 5 = 49, or 50 with the new item.
    for (int b = L;;) {
      const int sb = t.st(b);
      total += sb <= -2 ? t.cap : sb;
      if (sb <= -2)
        b = -sb;
      else
        break;
    }
    if (total + 1 > c.mfalo) {
      kprintf(" please increase mfalo in %s, needed:%8lld\n", c.name, total + 1);
      kprintf(" currently at iface=%8d\n", iface);
      kprintf("       out of nface=%8d\n", nface);
      return 1;
    }
    // The items are copied out because the split writes child numbers over the first entries of L.
    w.gather.clear();
    for (int b = L;;) {
      const int sb = t.st(b);
      const int n = sb <= -2 ? t.cap : sb;
      for (int k = 1; k <= n; ++k) w.gather.push_back(t.loc(k, b));
      if (sb <= -2)
        b = -sb;
      else
        break;
    }
    w.gather.push_back(iface);
    // Overflow blocks the redistribution will need: they must fit too.
    int cnt[8] = {0, 0, 0, 0, 0, 0, 0, 0}, ch[8];
    // A dry run of the distribution: an item is counted once for each child it will enter.
    for (int it : w.gather) {
      const int m = children_met(t, L, t.bfa.col(it), ch);
      for (int k = 0; k < m; ++k) ++cnt[ch[k]];
    }
    long long nover = 0;
    // A child's first block is among the new children, so only the excess needs more. With cap =
    // 22, 50 items need (50 - 1) / 22 = 2 further blocks, and 44 items need one.
    for (int k = 0; k < t.nch(); ++k) nover += cnt[k] > t.cap ? (cnt[k] - 1) / t.cap : 0;
    // Once this passes, the appends at the end of the split cannot run out of octants, which is
    // why their result is not read.
    if (nocta + t.nch() + nover > t.mocta) {
      report_split_fail(t, c, nocta, iface, nface, w.full_report);
      w.full_report = false;
      return 1;
    }
    // Empty the chain blocks, then split.
    for (int b = -t.st(L); b >= 2;) {
      // The link is read before the state is cleared. The emptied blocks keep their numbers, since
      // nocta only grows. A leaf without a chain has a state of 0 or more, so the loop does not
      // start.
      const int sb = t.st(b);
      t.st(b) = 0;
      if (sb <= -2)
        b = -sb;
      else
        break;
    }
    double mid[3];
    // The same midpoints as in children_met, so the child boxes agree with the distribution of the
    // items.
    for (int k = 1; k <= t.na(); ++k) mid[k - 1] = (t.box(2 * k - 1, L) + t.box(2 * k, L)) * 0.5;
    for (int k = 1; k <= t.nch(); ++k) {
      const int o = nocta + k;
      t.loc(k, L) = o;
      t.loc(t.ldoct - 2, o) = k;
      t.loc(t.ldoct - 1, o) = L;
      t.st(o) = 0;
      for (int a = 1; a <= t.na(); ++a) {
        // Bit a - 1 of k - 1 selects the half on axis a. For k = 6, k - 1 = 5 is binary 101: upper
        // in x, lower in y, upper in z, matching the index ix + 2 * iy + 4 * iz of children_met.
        const bool up = (((k - 1) >> (a - 1)) & 1) != 0;
        t.box(2 * a - 1, o) = up ? mid[a - 1] : t.box(2 * a - 1, L);
        t.box(2 * a, o) = up ? t.box(2 * a, L) : mid[a - 1];
      }
      note_octant(w, o, o);
    }
    t.st(L) = -1;
    // Kept apart because nocta moves on with each overflow block added below.
    const int first_child = nocta + 1;
    nocta += t.nch();
    // A leaf is split once per insertion. A child that receives more than cap items chains them,
    // and can be split in turn when a later item reaches it.
    for (int it : w.gather) {
      const int m = children_met(t, L, t.bfa.col(it), ch);
      for (int k = 0; k < m; ++k) append_to_chain(t, w, nocta, first_child + ch[k], it);  // room checked above
    }
  }
  return 0;
}

FaceOct make_oct(int ldbfa, int ldoct, int ldbox, int mocta, int* locfa, const double* boxfa, double* boxoc,
                 bool three) {
  // The record must have room for the child numbers: ldoct is at least 11 in 3-D and 7 in 2-D.
  if (ldoct - 3 < (three ? 8 : 4)) {
    kprint(" ## ERROR: OCFAPR: OCTANT RECORD TOO SHORT ", ldoct);
    vardoa_internalexit_();
  }
  return FaceOct{Cols<int>(locfa, ldoct), Cols<double>(boxoc, ldbox), Cols<const double>(boxfa, ldbfa), ldoct,
                 ldoct - 3, mocta, three};
}

// Expects the root and the octants up to nocta to be set up already. The work lists are made anew
// for the call, so chain ends are found by walking.
int insert_standalone(bool three, int ldbfa, int ldoct, int ldbox, int mocta, int& nocta, int nface, int iface,
                      int* locfa, const double* boxfa, double* boxoc, int iprint) {
  const FaceOct t = make_oct(ldbfa, ldoct, ldbox, mocta, locfa, boxfa, boxoc, three);
  if (nocta < 1 || nocta > mocta) {
    kprint(" ## ERROR: OCFNWAV: INVALID OCTANT COUNT ", nocta, mocta);
    return 1;
  }
  InsertWork w;
  return insert_item(t, three ? kCaps3 : kCaps2, nocta, nface, iface, w, iprint);
}

}  // namespace

void ocfapr_(int ndimn, int ldbfa, int ldoct, int ldbox, int mocta, int, int& nocta, int nface, int* locfa,
             const int* lflag, const double* boxfa, double* boxoc, const double*, const double*, int iprint,
             int& ierro) {
  ierro = 0;
  const bool three = ndimn != 2;
  const FaceOct t = make_oct(ldbfa, ldoct, ldbox, mocta, locfa, boxfa, boxoc, three);
  if (mocta < 1) {
    kline(" error in ocfapr: please increase mocta");
    kprintf(" iface,nface,mocta=%10d%10d%10d\n", 0, nface, mocta);
    vardoa_internalexit_();
  }
  // Only the octants in use are written: the root now, the others as they are made.
  for (int k = 1; k <= ldoct; ++k) t.loc(k, 1) = 0;
  // Odd entries are minima and even ones maxima, which makes the root [0, 1] on each axis.
  for (int k = 1; k <= 2 * t.na(); ++k) t.box(k, 1) = (k % 2 == 1) ? 0.0 : 1.0;
  nocta = 1;
  InsertWork w;
  w.tails = true;
  // Entry 1 says that the root's chain ends in the root itself; entry 0 is not used, as octants
  // count from 1.
  w.tail.assign(2, 1);
  int nfail = 0;
  for (int iface = 1; iface <= nface; ++iface) {
    // Runs before the flag is read, so an item with no positive flag can also stop the run. In 3-D
    // with mocta = 100 the stop comes at nocta = 95.
    if (nocta > mocta - 2 * ndimn) {
      kline(" error in ocfapr: please increase mocta");
      kprintf(" iface,nface,mocta=%10d%10d%10d\n", iface, nface, mocta);
      vardoa_internalexit_();
    }
    if (lflag[iface - 1] > 0 && (ndimn == 2 || ndimn == 3)) {
      ierro = insert_item(t, three ? kCaps3 : kCaps2, nocta, nface, iface, w, iprint);
      // Counted here because the next insertion overwrites ierro.
      if (ierro == 1) ++nfail;
    }
  }
  if (iprint != 0 && nfail != 0) kprint(" ## WARNING ", nfail, " FACES CANNOT BE INSERTED IN OCTREE ");
}

void ocfnw3av_(int, int ldbfa, int ldoct, int ldbox, int mocta, int, int& nocta, int nface, int iface, int* locfa,
               const double* boxfa, double* boxoc, int iprint, int& ierro) {
  ierro = insert_standalone(true, ldbfa, ldoct, ldbox, mocta, nocta, nface, iface, locfa, boxfa, boxoc, iprint);
}

void ocfnw2av_(int, int ldbfa, int ldoct, int ldbox, int mocta, int, int& nocta, int nface, int iface, int* locfa,
               const double* boxfa, double* boxoc, int iprint, int& ierro) {
  ierro = insert_standalone(false, ldbfa, ldoct, ldbox, mocta, nocta, nface, iface, locfa, boxfa, boxoc, iprint);
}

// ---- leaf queries --------------------------------------------------------------------------------

namespace {

// The level sweep of the leaf queries over two lists of `mochk` entries. `count_all` counts every
// octant of a level whose state is <= 0 in the capacity test (the caller-list form), else only the
// split ones.
void leaf_query(int ldoct, int ldbox, int mcloo, int mochk, int& ncloo, int* lcloo, int* cur, int* nxt,
                const int* locfa, const double* boxoc, const double* lo, const double* hi, int iprint, int& ierro,
                bool three, bool count_all, const char* name) {
  const Cols<const int> loc(locfa, ldoct);
  const Cols<const double> box(boxoc, ldbox);
  const int na = three ? 3 : 2, nch = three ? 8 : 4;
  ncloo = 0;
  ierro = 0;
  // Leaves ncloo alone, so the leaves listed before the failure stay usable by the caller.
  auto fail = [&](const char* list, long long value) {
    if (iprint == 1) {
      kprintf(" please increase %s is sub %s,\n", list, name);
      kprintf(" needed at least:%8lld\n", value);
    }
    ierro = 1;
  };
  // The root needs one slot in the work list.
  if (mochk < 1) {
    fail("mochk", 1);
    return;
  }
  // The root enters without a box test: while it is unsplit it is returned for any query box, even
  // one outside the unit cube.
  int ncur = 1;
  cur[0] = 1;
  for (;;) {
    // Counts the current level as if it were all leaves, which keeps the writes to lcloo in range.
    // With mcloo = 10, 7 leaves found and 4 octants in the level, the query fails even if those 4
    // are split.
    if (static_cast<long long>(ncloo) + ncur > mcloo) {
      fail("mcloo", static_cast<long long>(ncloo) + ncur);
      return;
    }
    long long ntest = 0;
    for (int i = 0; i < ncur; ++i) {
      const int s = loc(ldoct, cur[i]);
      ntest += count_all ? (s <= 0 ? 1 : 0) : (s == -1 ? 1 : 0);
    }
    ntest *= nch;
    // nxt receives at most ntest entries and cur at most as many again, so this one test protects
    // both lists.
    if (ntest > mochk) {
      fail("mochk", ntest);
      return;
    }
    int nn = 0;
    for (int i = 0; i < ncur; ++i) {
      const int o = cur[i];
      if (loc(ldoct, o) == -1)
        for (int k = 1; k <= nch; ++k) nxt[nn++] = loc(k, o);
      else
        lcloo[ncloo++] = o;
    }
    ncur = 0;
    for (int i = 0; i < nn; ++i) {
      const int o = nxt[i];
      bool meet = true;
      for (int k = 1; k <= na; ++k) meet = meet && box(2 * k - 1, o) <= hi[k - 1] && box(2 * k, o) >= lo[k - 1];
      if (meet) cur[ncur++] = o;
    }
    if (ncur == 0) return;
  }
}

// Allows 312 split octants per level in 3-D (312 * 8 = 2496, while 313 * 8 = 2504 fails) and 625
// in 2-D.
constexpr int kMochk = 2501;

}  // namespace

void closoc30_(int, int ldoct, int ldbox, int mcloo, int& ncloo, int, int* lcloo, const int* locfa,
               const double* boxoc, const double* lo, const double* hi, int iprint, int& ierro) {
  int cur[kMochk], nxt[kMochk];
  leaf_query(ldoct, ldbox, mcloo, kMochk, ncloo, lcloo, cur, nxt, locfa, boxoc, lo, hi, iprint, ierro, true, false,
             "closoc30");
}

void closoc20_(int, int ldoct, int ldbox, int mcloo, int& ncloo, int, int* lcloo, const int* locfa,
               const double* boxoc, const double* lo, const double* hi, int iprint, int& ierro) {
  int cur[kMochk], nxt[kMochk];
  leaf_query(ldoct, ldbox, mcloo, kMochk, ncloo, lcloo, cur, nxt, locfa, boxoc, lo, hi, iprint, ierro, false, false,
             "closoc20");
}

// Empty and chained leaves count towards mochk here, so with equal list lengths this form can
// refuse a level that closoc30_ accepts.
void closoc31_(int, int ldoct, int ldbox, int mcloo, int mochk, int& ncloo, int, int* lcloo, int* work1, int* work2,
               const int* locfa, const double* boxoc, const double* lo, const double* hi, int iprint, int& ierro) {
  leaf_query(ldoct, ldbox, mcloo, mochk, ncloo, lcloo, work1, work2, locfa, boxoc, lo, hi, iprint, ierro, true, true,
             "closoc31");
}

// ---- items of the leaves and candidate filters ---------------------------------------------------

void transfaoc_(int ldoct, int mclof, int& nclof, int, int ncloo, int* lclof, const int* locfa, const int* lcloo,
                int& jerro) {
  const Cols<const int> loc(locfa, ldoct);
  const int cap = ldoct - 3;
  jerro = 0;
  nclof = 0;
  for (int icloo = 1; icloo <= ncloo; ++icloo) {
    const int leaf = lcloo[icloo - 1];
    // Entries of a split octant are child numbers, not items, and must not reach the list.
    if (loc(ldoct, leaf) == 0 || loc(ldoct, leaf) == -1) continue;
    for (int b = leaf;;) {
      const int s = loc(ldoct, b);
      const int n = s <= -2 ? cap : s;
      // With mclof = 100 a block is refused once nclof exceeds 36, however few items it holds. The
      // second test covers blocks of more than 64 items.
      if (nclof > mclof - 64 || nclof + n > mclof) {
        kline(" please increase mclof is sub transfaoc,");
        kprintf(" needed at least:%8d for icloo,ncloo= %8d%8d\n", nclof, icloo, ncloo);
        jerro = 1;
        return;
      }
      for (int k = 1; k <= n; ++k) lclof[nclof++] = loc(k, b);
      if (s <= -2)
        b = -s;
      else
        break;
    }
  }
}

// Survivors keep their order. work needs room for n entries, and list is rewritten only when
// something was dropped.
void filfabbox_(int ndimn, int ldbfa, int, int& n, int* list, int* work, const double* boxfa, const double* lo,
                const double* hi) {
  const Cols<const double> b(boxfa, ldbfa);
  const int na = ndimn == 2 ? 2 : 3;
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int it = list[i];
    bool meet = true;
    // Closed test: an item box that only touches the query box stays.
    for (int k = 1; k <= na; ++k) meet = meet && !(b(2 * k - 1, it) > hi[k - 1] || lo[k - 1] > b(2 * k, it));
    if (meet) work[m++] = it;
  }
  if (m == n) return;
  for (int i = 0; i < m; ++i) list[i] = work[i];
  n = m;
}

void filtddfa_(int, int& n, int, int* list, int* lmark) {
  // The first sighting sets the mark and later ones become 0, so 7 3 7 5 3 turns into 7 3 0 5 0
  // and is then packed to 7 3 5. Entries of 0 or below are dropped too.
  for (int i = 0; i < n; ++i) {
    const int it = list[i];
    if (it <= 0) continue;
    if (lmark[it - 1] != 0)
      list[i] = 0;
    else
      lmark[it - 1] = 1;
  }
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (list[i] > 0) list[m++] = list[i];
  // Each item marked above survives exactly once, so clearing the survivors restores lmark without
  // a pass over the whole array.
  for (int i = 0; i < m; ++i) lmark[list[i] - 1] = 0;
  n = m;
}

// Reads three vertices per item, so it is meant for triangles and ldfac is at least 3. One common
// vertex is enough for removal; the order of the others is kept, and work needs room for n
// entries.
void filfaneigfa_(int ldfac, int, int, int& n, int iface, const int* items, int* list, int* work) {
  const Cols<const int> it(items, ldfac);
  const int a = it(1, iface), b = it(2, iface), c = it(3, iface);
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int j = list[i];
    bool share = false;
    for (int k = 1; k <= 3; ++k) {
      const int v = it(k, j);
      share = share || v == a || v == b || v == c;
    }
    if (!share) work[m++] = j;
  }
  if (m == n) return;
  for (int i = 0; i < m; ++i) list[i] = work[i];
  n = m;
}
