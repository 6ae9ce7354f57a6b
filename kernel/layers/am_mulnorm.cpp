/*
 * Finds directions at surface points from the normals of the faces around them, and a point inside
 * a cavity of tetrahedra. One path writes a single direction per record, from the faces that esup1
 * and esup2 give for its point. The other cuts the faces around a point along convex edges and
 * appends up to one normal per group to the tables, so the point's record must already hold a
 * first normal of positive size. Both paths extend their directions at symmetry faces before
 * mostnormal_ picks the result. The cavity search stands apart and solves a linear program.
 */
#include "kernel/layers/am_mulnorm.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/geometry/am_mostnormal.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_simplex.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

void addsymnor_(const BlFaceData& d, Cols<const double> coord, int isym, int cap, int& n, double* dirs) {
  const int edge[2] = {d.faces(1, isym), d.faces(2, isym)};
  const int n0 = n;
  // The room test asks for twice the present count before anything is added: with cap 2 *
  // kMnorGroup, as addmnorm_ passes, kMnorGroup directions just fit.
  if (2 * n0 > cap) {
    kprint("  ## ERROR: OPTNORM: INCREASE MNOR ", cap);
    kprint("  RECOMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  addsymnor0_(0, 3, coord, edge, d.fanor.col(isym), cap, n, dirs);
}

// Lists the faces reached from seed without crossing a convex edge or entering excl, by a
// depth-first walk on a stack. Only edges holding ip are crossed, so the walk stays among the
// faces of ip. The seed is listed without being tested; a seed or cap below 1 gives n 0.
void blgroup_(const BlFaceData& d, int ip, int seed, int excl, int cap, Vec1<int> mark, StampCounter& counter,
              int& n, int* list) {
  n = 0;
  if (seed < 1 || cap < 1) return;
  const int s = counter.fresh();
  int stack[kMstackGroup + 1];
  int top = 0;
  list[n++] = seed;
  stack[top++] = seed;
  while (top > 0) {
    const int f = stack[--top];
    for (int k = 1; k <= 3; ++k) {
      const int a = d.faces(kTriEdge[k - 1][0], f), b = d.faces(kTriEdge[k - 1][1], f);
      if (a != ip && b != ip) continue;
      const int g = d.neigh(k, f);
      if (g < 1 || g == excl || mark[g] == s || d.edgtg[d.faedg(k, f)] == kBlEdgeConvex) continue;
      // A face is stamped only once its own edges are done, so its mark does not show that it is
      // listed and still on the stack; the search in list keeps it from entering twice.
      if (d.blcode[d.fref[g]] != 1 || std::find(list, list + n, g) != list + n) continue;
      if (n >= cap || top >= kMstackGroup) {
        kprint("  ## ERROR: BLGROUP: INCREASE MSTACK", n >= cap ? cap : kMstackGroup);
        vardoa_internalexit_();
      }
      list[n++] = g;
      stack[top++] = g;
    }
    mark[f] = s;
  }
}

// Appends one normal for the nlist faces and links it to the record of ip. When mostnormal_
// reports a failure or the record is full, it prints a message and returns with the tables as they
// were.
void addmnorm_(const BlFaceData& d, Cols<const double> coord, BlTables& t, int ip, int nlist, const int* list,
               int isym) {
  if (nlist > kMnorGroup) {
    kprint("  ## ERROR: ADDMNORM: INCRESAE MNOR ", kMnorGroup);
    kprint("  RE-COMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  std::array<double, 3 * (2 * kMnorGroup + 1)> dirs{};
  int n = 0;
  for (int i = 0; i < nlist; ++i, ++n)
    for (int c = 0; c < 3; ++c) dirs[std::size_t(3 * n + c)] = d.fanor(c + 1, list[i]);
  if (isym > 0) addsymnor_(d, coord, isym, 2 * kMnorGroup, n, dirs.data());
  double dir[3];
  int unseen = 0, status = 0;
  mostnormal_(ip, n, Cols<const double>(dirs.data(), 3), dir, unseen, status);
  if (status != 0) {
    kprint("  ## ERROR: ADDMNORM: CANNOT ADD MULTI-NORMAL ");
    kprint("  FOR POINT  ", ip);
    for (int i = 0; i < nlist; ++i) kprint("  FROM FACES ", list[i]);
    return;
  }
  // The slot is counted before the record of ip is examined, so the old count is kept to give the
  // slot back if the point has no room.
  const int nlnor0 = t.nlnor;
  if (++t.nlnor > t.mlnor) {
    kprint("  ## ERROR: ADDMNORM: CANNOT ADD MUTLI-NORMALS ");
    kprint("  INCREASE MLNOR ", t.mlnor);
    vardoa_internalexit_();
  }
  // The sign of iplay is ignored: -7 and 7 both lead to record 7. A point outside 1..mpoin gives
  // 0, which the next test rejects.
  const int r = ip >= 1 && ip <= t.mpoin ? std::abs(t.iplay.v()[ip]) : 0;
  if (r < 1 || r > t.nplay) {
    kprint("  ## ERROR: ADDMNORM: INTERNAL ERROR ");
    kprint("  INVALID LINK TO BL POINT ", ip, " -> ", r);
    vardoa_internalexit_();
  }
  const Cols<int> lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
  const int nn = lp(lplayw::count, r);
  // words 4 .. 7 of a record hold its normals (word 8 is its freeze flag)
  constexpr int kMaxNormals = lplayw::frozen - lplayw::normal;
  // The limit is 8 - 4 = 4 normals; a fifth index would land on the freeze flag.
  if (nn >= kMaxNormals) {
    kprint("  ## WARNING: ADDMNOR: CANNOT ADD MULTI-NORMAL");
    kprint("  POINT ", ip, " HAS ALREADY ", nn, " NORMALS ");
    t.nlnor = nlnor0;
    return;
  }
  const int first = lp(lplayw::normal, r);
  if (nn < 1 || first < 1) {
    kprint("  ## ERROR: ADDMNOR: MISSING FIRST NORMAL ");
    kprint("  POINT ", ip);
    vardoa_internalexit_();
  }
  const double h = t.hnor.v()[first];
  // The new normal takes over the size of the first one. Written as a negation, the test also
  // rejects a NaN.
  if (!(h > 0)) {
    kprint("  ## ERROR: ADDMNOR: WRONG NORMAL SIZE ", h);
    kprint("  POINT ", ip);
    vardoa_internalexit_();
  }
  const int k = t.nlnor;
  lp(lplayw::count, r) = nn + 1;
  lp(lplayw::count + nn + 1, r) = k;
  for (int w = 1; w <= lnorw::size; ++w) ln(w, k) = 0;
  ln(lnorw::base, k) = ip;  // it grows from the point
  for (int c = 0; c < 3; ++c) t.vnor.c(3)(c + 1, k) = dir[c];
  t.hnor.v()[k] = h;
  t.wnor.v()[k] = 1.0;
}

// For each point, gathers its ball of faces from germ[i] and starts a group on either side of
// every convex edge through the point that leaves a face of code 1. A point without such an edge
// gets no normal here.
void mulnorm_(const BlFaceData& d, Cols<const double> coord, BlTables& t, int np, const int* pts, const int* germ,
              Vec1<int> fstamp, Vec1<int> mark, Vec1<int> group) {
  const int nlnor0 = t.nlnor;
  std::vector<int> ball(kMballGroup + 2, 0), pos(kMballGroup + 2, 0);
  int list[kMlistGroup + 1];
  for (int i = 0; i < np; ++i) {
    const int ip = pts[i];
    int nball = 0, ierr = 0;
    ballfr_(d.faces, d.neigh, fstamp, t.counter, ip, germ[i], kMballGroup, nball, Vec1<int>(ball.data()),
            Vec1<int>(pos.data()), ierr);
    if (ierr != 0 || nball > kMballGroup) {
      kprint("  ## ERROR: MULNORM: BALLFR FAILS FOR IP ", ip);
      kprint("  IERRO ", ierr);
      vardoa_internalexit_();
    }
    int isym = 0;
    for (int b = 0; b < nball; ++b) {
      // Balls of different points can share faces, so group numbers left by an earlier point must
      // be cleared before they are read as "not yet grouped".
      group[ball[std::size_t(b)]] = 0;
      if (isym == 0 && d.blcode[d.fref[ball[std::size_t(b)]]] == -1) isym = ball[std::size_t(b)];
    }
    int ngroup = 0;
    // Excluding the face across the edge matters when a closed ring has a single convex edge. With
    // faces 1..4 and that edge between 1 and 2, the groups are {1, 4, 3} and {2, 3, 4}; without
    // excl each walk would go round the ring and list all four.
    auto collect = [&](int seed, int excl) {
      ++ngroup;
      int n = 0;
      blgroup_(d, ip, seed, excl, kMlistGroup, mark, t.counter, n, list);
      for (int l = 0; l < n; ++l) group[list[l]] = ngroup;
      addmnorm_(d, coord, t, ip, n, list, isym);
    };
    for (int b = 0; b < nball; ++b) {
      const int f = ball[std::size_t(b)];
      if (d.blcode[d.fref[f]] != 1) continue;
      for (int k = 1; k <= 3; ++k) {
        const int a = d.faces(kTriEdge[k - 1][0], f), c = d.faces(kTriEdge[k - 1][1], f);
        if ((a != ip && c != ip) || d.edgtg[d.faedg(k, f)] != kBlEdgeConvex) continue;
        const int g = d.neigh(k, f);
        if (group[f] == 0) collect(f, g);
        if (g >= 1 && group[g] == 0) collect(g, f);
      }
    }
  }
  kprint("  ");
  kprint("  multi-normal(s) ");
  kprint(t.nlnor - nlnor0, " normals added ");
}

// Writes one direction per record into the column of out named by the record's fourth word, its
// first word being the point. Option 0 leaves out faces of code 0, option 1 lets them count.
void optnorm_(int option, const BlFaceData& d, Cols<const double> coord, int ld, int nrec, const int* recs,
              Vec1<const int> esup1, Vec1<const int> esup2, Cols<double> out, int& nout) {
  if (option != 0 && option != 1) {
    kprint("  ## ERROR: OPTNORM: INVALID OPTIONS ");
    kprint("  OPTION ", option);
    kprint("  VALID OPTIONS ARE [0=all,1=only body] ");
    kprint("  USE 1 WHEN ONLY SOME SUB-PARTS OF THE BODY ARE ");
    kprint("  CONSIDERED ");
    vardoa_internalexit_();
  }
  kprint("  Optimal-visibility normal: option ", option, "[0=all,1=only body]");
  nout = 0;
  std::vector<double> dirs(3 * std::size_t(kMnorOpt) + 3, 0.0);
  int symref[kMsymOpt], symface[kMsymOpt];
  for (int r = 0; r < nrec; ++r) {
    const int* rec = recs + std::size_t(r) * std::size_t(ld);
    const int ip = rec[0];
    int n = 0, nsym = 0;
    for (int q = esup1[ip]; q < esup1[ip + 1]; ++q) {
      const int f = esup2[q], ref = d.fref[f], c = d.blcode[ref];
      if (option == 0 && c == 0) continue;
      if (c == -1) {
        // One face per symmetry reference is enough: several faces of the same reference would
        // extend the directions for it more than once. Their own normals are not used as
        // directions.
        if (nsym < kMsymOpt && std::find(symref, symref + nsym, ref) == symref + nsym)
          symref[nsym] = ref, symface[nsym] = f, ++nsym;
        continue;
      }
      const double* v = d.fanor.col(f);
      if (n + 1 >= kMnorOpt) {
        kprint("  ## ERROR: OPTNORM: INCREASE MNOR ", kMnorOpt);
        kprint("  RECOMPILATION NEEDED ");
        vardoa_internalexit_();
      }
      // The test is on the squared length, so a normal no longer than 1e-6 counts as null, and so
      // does a NaN.
      if (!(dot3(v, v) > 1e-12)) {
        kprint("  ## ERROR: OPTNORM: A FACE NORMAL IS NULL ");
        kprint("  FACE   ", d.faces(1, f), d.faces(2, f), d.faces(3, f), " REF ", ref);
        for (int k = 1; k <= 3; ++k) {
          const int p = d.faces(k, f);
          kprint("   POINT  ", coord(1, p), coord(2, p), coord(3, p));
        }
        kprint("   NORMAL ", v[0], v[1], v[2]);
        kprint("  NORM   ", std::sqrt(dot3(v, v)));
        vardoa_internalexit_();
      }
      for (int c3 = 0; c3 < 3; ++c3) dirs[std::size_t(3 * n + c3)] = v[c3];
      ++n;
    }
    if (n == 0) {
      kprint("  ## ERROR: POINT NOT CONNECTED OR NULL NORMAL ! ");
      kprint("  POINT ", ip, " NFSUP ", esup1[ip + 1] - esup1[ip]);
      for (int q = esup1[ip]; q < esup1[ip + 1]; ++q) {
        const int f = esup2[q];
        kprint("  FACES  ", f, "  BLREF ", d.blcode[d.fref[f]]);
        kprint(" FACE ", f, "=", d.faces(1, f), d.faces(2, f), d.faces(3, f));
      }
      vardoa_internalexit_();
    }
    // n carries over from call to call, so each symmetry face works on the list as the previous
    // one left it.
    for (int k = 0; k < nsym; ++k) addsymnor_(d, coord, symface[k], kMnorOpt, n, dirs.data());
    double dir[3];
    int unseen = 0, status = 0;
    mostnormal_(ip, n, Cols<const double>(dirs.data(), 3), dir, unseen, status);
    // A failed status only warns: the direction is still written and counted.
    if (status != 0) kprint("  ## WARNING: OPTNORM: MULTI-NORMAL NECESSARY POINT ", ip);
    for (int c = 0; c < 3; ++c) out(c + 1, rec[3]) = dir[c];
    ++nout;
  }
}

// Finds the centre of the largest ball that fits behind the planes of the cavity's outer faces.
// The unknowns are the radius and the three coordinates. ierr 1 means too many outer faces, none
// at all, or no optimum, and point is then left unwritten.
void am_mostvisible_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> mark,
                     StampCounter& counter, int nball, const int* ball, double* point, int& ierr) {
  ierr = 0;
  const int s = counter.fresh();
  for (int i = 0; i < nball; ++i) mark[ball[i]] = s;
  struct Face {
    double n[3], b;
  };
  std::vector<Face> outer;
  // The simplex unknowns cannot be negative, so coordinates are measured from the lowest corner of
  // the outer vertices.
  double o[3] = {1e300, 1e300, 1e300};
  for (int i = 0; i < nball; ++i) {
    const int e = ball[i];
    for (int k = 1; k <= 4; ++k) {
      const int g = esuel(k, e);
      // A face is outer when nothing lies across it or when its neighbour lacks this call's stamp.
      if (g > 0 && mark[g] == s) continue;
      if (int(outer.size()) >= kMostVisibleFaces) {
        kprint("am_mostvisible :increase maximal number of faces for simplex problem");
        ierr = 1;
        return;
      }
      const int a = intmat(kTetFace[k - 1][0], e), b = intmat(kTetFace[k - 1][1], e), c = intmat(kTetFace[k - 1][2], e);
      Face f{};
      gnorfa_out_(0, coord, a, b, c, f.n);
      f.b = dot3(f.n, coord.col(a));
      outer.push_back(f);
      for (const int v : {a, b, c})
        for (int d = 0; d < 3; ++d) o[d] = std::min(o[d], coord(d + 1, v));
    }
  }
  const int m = int(outer.size());
  if (m == 0) {
    ierr = 1;
    return;
  }
  const int ld = m + 2;
  std::vector<double> tab(std::size_t(ld) * 5, 0.0);
  const Cols<double> a(tab.data(), ld);
  // Row 1 is the objective, with the radius alone to maximise; column 1 holds constants, column 2
  // the radius, columns 3 to 5 the coordinates.
  a(1, 2) = 1.0;
  int m1 = 0, m2 = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (const Face& f : outer) {
      // Each face demands n.y + len * r <= b, with y measured from o. For the plane z = 3, n = (0,
      // 0, 2) and o at z = 1, b is 6 - 2 = 4 and len is 2, so the row reads 4, -2, 0, 0, -2.
      const double b = f.b - dot3(f.n, o), len = std::sqrt(dot3(f.n, f.n));
      // Constants in the tableau must not be negative, so a row with b < 0 is negated and becomes
      // a "greater or equal" one. The m1 rows must come before the m2 rows, hence the two passes.
      if ((pass == 0) != (b >= 0)) continue;
      const int row = 2 + m1 + m2;
      const double sg = b >= 0 ? 1.0 : -1.0;
      a(row, 1) = sg * b, a(row, 2) = -sg * len;
      for (int d = 0; d < 3; ++d) a(row, 3 + d) = -sg * f.n[d];
      ++(b >= 0 ? m1 : m2);
    }
  std::vector<int> izrov(5, 0), iposv(std::size_t(m) + 1, 0);
  int icase = 0;
  simplex_(a, m, 4, m1, m2, 0, icase, Vec1<int>(izrov.data()), Vec1<int>(iposv.data()));
  if (icase != kSimplexOptimum) {
    ierr = 1;
    return;
  }
  for (int d = 0; d < 3; ++d) {
    point[d] = 0.0;
    // Variable 1 is the radius, so coordinate d is variable d + 2. If it is in the basis its value
    // stands in column 1 of its row; otherwise it is 0 and the point lies at o along that axis.
    for (int i = 1; i <= m; ++i)
      if (iposv[std::size_t(i - 1)] == d + 2) point[d] = a(i + 1, 1);
    point[d] += o[d];
  }
}
