/*
 * Tests single layer prisms and repairs invalid ones by letting two top points coincide, which
 * leaves a pyramid. buildprism_ drives the chain for a fixed set of faces: bestprism_ picks a
 * normal and a top point per vertex, chkprism3_ checks the prism and tries merges, and accepted
 * top points are recorded along their normals. chkprism1_ and chkprism2_ work on top points they
 * are given and merge through pmergedg_. An element counts as valid when genvol_ returns iroff 0.
 * Arrays in prism order run parallel to positions 4 to 6, so position minus 4 is their index.
 */
#include "kernel/legacy/am_prismchk.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/layers/am_blselnorm.hpp"
#include "kernel/layers/am_corner5.hpp"
#include "kernel/legacy/am_prismgeo.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Candidate d replaces top position kRep[d] by the point of position kKeep[d].
constexpr int kRep[6] = {4, 5, 4, 6, 5, 6};
// Neighbouring candidates are the two directions of one merge: candidate 0 gives position 4 the
// point of 5, candidate 1 gives position 5 the point of 4.
constexpr int kKeep[6] = {5, 4, 6, 4, 6, 5};

// |1 - na . nb| of the triangles (a, b, c) and (d, e, f).
double flatness(Cols<const double> x, int a, int b, int c, int d, int e, int f) {
  // For unit normals the result is 0 for coplanar triangles turned the same way, 1 at a right
  // angle and 2 when one is folded back on the other, so both must be passed with matching vertex
  // order.
  double na[3], nb[3];
  grnofa_(x.col(a), x.col(b), x.col(c), na);
  grnofa_(x.col(d), x.col(e), x.col(f), nb);
  return std::fabs(1.0 - dot3(na, nb));
}

double area(Cols<const double> x, int a, int b, int c) {
  double n[3], s = 0;
  grnofa2_(x.col(a), x.col(b), x.col(c), n, s);
  return s;
}

void iroff_line(const char* who, int iroff, int typ, const double* v) {
  kprint(who, iroff, " typ  ", typ, " volel ", v[0], v[1], v[2]);
}

void write_element(const char* name, int iteration, int npoin, Cols<const double> x, const int* el) {
  int e[6];
  std::copy(el, el + 6, e);
  const Cols<const int> one(e, 6);
  // Iteration 0 selects the plain file name; that is why numbered candidates count from 1.
  const bool ok = iteration > 0 ? gmfwrtblprisite_(name, iteration, npoin, 1, x, one) : gmfwrtblpris_(name, npoin, 1, x, one);
  if (!ok) gmf_debug_unwritten(name);
}

}  // namespace

void deviaface_(Cols<const double> coord, const int* prism, double* q, int& imin) {
  const int* p = prism - 1;  // p[k] is Pk
  const int side[3][4] = {{p[3], p[2], p[5], p[6]}, {p[1], p[3], p[6], p[4]}, {p[2], p[1], p[4], p[5]}};
  // Each side is measured across one fixed diagonal, P3-P5, P1-P6 and P1-P5 in turn, and the two
  // triangles of a side run round it the same way, as flatness needs.
  q[0] = flatness(coord, p[3], p[2], p[5], p[3], p[5], p[6]);
  q[1] = flatness(coord, p[1], p[3], p[6], p[1], p[6], p[4]);
  q[2] = flatness(coord, p[1], p[5], p[2], p[1], p[4], p[5]);
  imin = q[0] < q[1] ? 1 : 2;
  if (q[2] < q[imin - 1]) imin = 3;
  for (int k = 0; k < 3; ++k)
    kprintf("  devia-face %10d%10d%10d%10d  q%d  %12.5f error %12.5f\n", side[k][0], side[k][1], side[k][2],
            side[k][3], k + 1, 1.0 - q[k], q[k]);
}

void pmergedg_(Cols<const double> coord, int* nrm, int* top, int* prism, int i, int j, int& flag) {
  // Positions 1 to 3 are wall points, which have to stay where they are; they also have no entry
  // in nrm and top.
  if (i <= 3 || j <= 3) {
    kline("  ## ERROR: PMEREDG: MERGING LOWER EDGES ! ");
    kprint("  PRISM   ", prism[0], prism[1], prism[2], prism[3], prism[4], prism[5]);
    kprint("  MERGING ", prism[i - 1], prism[j - 1]);
    stop_gen_();
  }
  int p12[6], p21[6];
  std::copy(prism, prism + 6, p12);
  std::copy(prism, prism + 6, p21);
  // In p12 position i takes the point of j, in p21 the reverse. The three top points must differ
  // on entry, because a merge in an already collapsed top gives no pyramid and stops the run.
  p12[i - 1] = prism[j - 1];
  p21[j - 1] = prism[i - 1];
  kprint(" prism12 ", p12[0], p12[1], p12[2], p12[3], p12[4], p12[5]);
  kprint(" prism21 ", p21[0], p21[1], p21[2], p21[3], p21[4], p21[5]);
  double err[2];
  int* trial[2] = {p12, p21};
  for (int t = 0; t < 2; ++t) {
    int typ = 0;
    cmpprism_(trial[t], typ);
    if (typ != 2) {
      kline(" not a pyramid ! in merge edge ");
      stop_gen_();
    }
    // cmpprism_ has rewritten the trial in place, so entries 0 to 3 are now the pyramid's base and
    // no longer prism positions.
    const int* b = trial[t];
    const char* label = t == 0 ? " faces12 " : " faces21 ";
    kprint(label, b[0], b[1], b[3]);
    kprint(label, b[1], b[2], b[3]);
    err[t] = flatness(coord, b[0], b[1], b[3], b[1], b[2], b[3]);
  }
  kprint(" err21 ", err[1], " err12 ", err[0]);
  // For i = 4 and j = 5 with err12 0.02 and err21 0.10, p12 wins: to is 4, from is 5, and P4 takes
  // the point of P5.
  const int to = err[1] > err[0] ? i : j, from = to == i ? j : i;
  prism[to - 1] = prism[from - 1];
  nrm[to - 4] = nrm[from - 4];
  top[to - 4] = top[from - 4];
  flag = 0;
}

void chkprism3_(Cols<const double> coord, int npoin, int* top, const int* free, int* prism, int& flag) {
  flag = 0;
  int copy[6];
  // The copy is taken before genvol_, which may rewrite an element into its compact form; the
  // candidates need the original six positions.
  std::copy(prism, prism + 6, copy);
  int typ = 0, iroff = 0;
  double vol[3] = {};
  genvol_(coord, prism, typ, vol, iroff);
  iroff_line("  chkprism3: iroff ", iroff, typ, vol);
  if (iroff != 0) {
    bool valid[6] = {};
    double tdev[6] = {}, tair[6] = {};
    for (int d = 0; d < 6; ++d) {
      // Only a point made for this prism may be given up; one that was there before may already
      // belong to other elements.
      if (free[kRep[d] - 4] == 0) continue;
      int el[6];
      std::copy(copy, copy + 6, el);
      el[kRep[d] - 1] = copy[kKeep[d] - 1];
      genvol_(coord, el, typ, vol, iroff);
      iroff_line("  chkprism3: iroff ", iroff, typ, vol);
      if (iroff != 0) continue;
      valid[d] = true;
      const int q1 = el[0], q2 = el[1], q3 = el[2], q4 = el[3];
      // The base is cut along both diagonals and the worse value counts, so the result does not
      // depend on which one is chosen.
      tdev[d] = std::max(flatness(coord, q1, q2, q3, q1, q3, q4), flatness(coord, q1, q2, q4, q2, q3, q4));
      const double s1 = area(coord, q1, q2, q3) + area(coord, q1, q3, q4);
      const double s2 = area(coord, q1, q2, q4) + area(coord, q2, q3, q4);
      // A flat convex base has the same area by either diagonal. Sums of 1.0 and 1.1 give 0.1;
      // dividing by the smaller one makes the measure independent of the element's size.
      tair[d] = std::fabs(s1 - s2) / std::min(s1, s2);
      write_element("prism", d + 1, npoin, coord, el);
    }
    int iemin = 0, iamin = 0;
    double emin = 1e28, amin = 1e28;
    for (int d = 0; d < 6; ++d) {
      if (!valid[d]) continue;
      if (tdev[d] < emin) emin = tdev[d], iemin = d + 1;
      if (tair[d] < amin) amin = tair[d], iamin = d + 1;
    }
    // Both measures must name the same candidate. If candidate 2 is the flattest and 5 the best
    // balanced, the prism is refused with flag 1 although both are valid; with no valid candidate
    // both numbers stay 0.
    if (iemin == iamin && iemin != 0) {
      kline(" optimal config found ");
      std::copy(copy, copy + 6, prism);
      prism[kRep[iemin - 1] - 1] = copy[kKeep[iemin - 1] - 1];
      // The top entry of the replaced point now names the kept one, so two entries hold the same
      // point.
      top[kRep[iemin - 1] - 4] = top[kKeep[iemin - 1] - 4];
      // typ, vol and iroff still describe the last candidate tried, so they are computed again for
      // the kept one before the closing line.
      genvol_(coord, prism, typ, vol, iroff);
      write_element("prism.opt.meshb", 0, npoin, coord, prism);
    } else {
      kprint(" iemin ", iemin, " iamin ", iamin);
      kprint(" nvali ", int(valid[0]), int(valid[1]), int(valid[2]), int(valid[3]), int(valid[4]), int(valid[5]));
      kprint(" tair  ", tair[0], tair[1], tair[2], tair[3], tair[4], tair[5]);
      kprint(" tdev  ", tdev[0], tdev[1], tdev[2], tdev[3], tdev[4], tdev[5]);
      kline(" no merge leads to valid solutions ! ");
      flag = 1;
    }
  }
  iroff_line(" chkprism3: iroff ", iroff, typ, vol);
}

void chkprism1_(Cols<const double> coord, int npoin, Cols<const int> faces, int iface, Cols<const int> nordat,
                int* nrm, int* top, int* prism, int& flag) {
  static constexpr int kBaseEdge[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  flag = 0;
  const int f1 = faces(1, iface), f2 = faces(2, iface), f3 = faces(3, iface);
  // Face order becomes prism order by exchanging the second and third vertex, for the wall and the
  // top points alike.
  const int p0[6] = {f1, f3, f2, top[0], top[2], top[1]};
  std::copy(p0, p0 + 6, prism);
  int cprism[6], cnrm[3], ctop[3];
  std::copy(prism, prism + 6, cprism);
  std::copy(nrm, nrm + 3, cnrm);
  std::copy(top, top + 3, ctop);
  for (const auto& e : kBaseEdge) {
    const int a = e[0], b = e[1];
    const double* pa = coord.col(prism[a - 1]);
    const double* pb = coord.col(prism[b - 1]);
    const double* ta = coord.col(prism[a + 2]);
    const double* tb = coord.col(prism[b + 2]);
    kprint(" ibpt  ", top[0], top[1], top[2]);
    double ub[3], ut[3];
    for (int d = 0; d < 3; ++d) ub[d] = pa[d] - pb[d], ut[d] = ta[d] - tb[d];
    // A positive product means the top edge still runs the way of its base edge. Zero also leads
    // to a merge, which covers a top edge of no length. Each pass reads prism afresh and so sees
    // earlier merges.
    const double dt = dot3(ub, ut);
    kprint(" dot ", dt);
    if (dt > 0.0) {
      const double alpha = std::sqrt(dot3(ut, ut)) / std::sqrt(dot3(ub, ub));
      kprint(" alpha ", alpha);
      // A base edge of length 4 with a top edge of 0.8 gives 0.2 and stops; a top edge of exactly
      // 1 passes.
      if (alpha < 0.25) {
        kline(" alpha < 1/4 => merge todo ");
        stop_gen_();
      }
      continue;
    }
    // the side face is twisted: merge its two top points (per-vertex arrays in prism order meanwhile)
    std::swap(nrm[1], nrm[2]);
    std::swap(top[1], top[2]);
    kprint(" normal ", nrm[a - 1], nrm[b - 1]);
    for (const int n : {nrm[a - 1], nrm[b - 1]}) {
      std::string line = " blcob  ";
      kprint(line);
      for (int r = 1; r <= nordat.ld() && n > 0; ++r) kprint("  ", nordat(r, n));
    }
    int mflag = 0;
    pmergedg_(coord, nrm, top, prism, a + 3, b + 3, mflag);
    // Back to face order, which the caller, the printed lines and the next pass expect.
    std::swap(nrm[1], nrm[2]);
    std::swap(top[1], top[2]);
  }
  int typ = 0, iroff = 0;
  double vol[3] = {};
  genvol_(coord, prism, typ, vol, iroff);
  if (iroff != 0) {
    // The saved state is that of before any merge, so the mesh file written below then shows the
    // unmerged prism.
    std::copy(cprism, cprism + 6, prism);
    std::copy(cnrm, cnrm + 3, nrm);
    std::copy(ctop, ctop + 3, top);
    flag = 1;
  }
  kprintf(" chkprism1: iroff %3d typ  %3d volel %12.5f%12.5f%12.5f\n", iroff, typ, vol[0], vol[1], vol[2]);
  write_element("prism1.meshb", 0, npoin, coord, prism);
}

void bestprism_(int mpoin, int& npoin, Cols<double> coord, Cols<const int> faces, Cols<const double> fanor,
                Vec1<int> pmark, Vec1<int> lpoin, int iface, const LayerNormals& ln, int nprism, int* place,
                int* chosen, int* top, int* prism, int& flag) {
  const Cols<const int> bl(ln.bldat, ln.ldbl), nd(ln.nordat, ln.ldnor);
  const Cols<const double> nv(ln.norvec, 3);
  const Vec1<const double> nl(ln.norlen);
  // Prism order from here on: entry k of place, chosen, top and free belongs to position k + 1 and
  // to the top position k + 4.
  const int f[3] = {faces(1, iface), faces(3, iface), faces(2, iface)};
  kprint("   bestprism: nprism  ", nprism);
  kprint("   from face ", iface, "=", faces(1, iface), faces(2, iface), faces(3, iface));
  for (int k = 0; k < 3; ++k) {
    const int ip = f[k], b = std::abs(ln.lpobl[ip - 1]);
    if (b < 1 || b > ln.nbp) {
      kline("  ## ERROR: BESTPRISM: WRONG LINK TO BL-POINT ");
      kprint("  FACE ", iface, "=", faces(1, iface), faces(2, iface), faces(3, iface));
      stop_gen_();
    }
    const int n = bl(3, b);
    if (n < 1) {
      kprint("  Deactivation => debug ", ip);
      stop_gen_();
    }
    if (n == 1) {
      // With a single normal there is nothing to select: it sits in row 4 of the point's column,
      // and row 2 of its own column holds the top point, or no positive number while none is
      // inserted.
      place[k] = 4, chosen[k] = bl(4, b), top[k] = nd(2, chosen[k]);
    } else {
      selecnorm_(ip, bl.col(b), fanor.col(iface), ln.ldnor, nd, nv, nl, coord, place[k], chosen[k], top[k]);
    }
  }
  // Asking for all three keeps a run from stopping halfway through the insertion; with npoin 100,
  // mpoin must be at least 103 even if one point is missing.
  if (mpoin < npoin + 3) {
    kline("  ## ERROR: BESTPRISM: CANNOT INSERT POINTS  ");
    kprint("  INCREASE MPOIN ", mpoin);
    stop_gen_();
  }
  int free[3], ninsert = 0;
  for (int k = 0; k < 3; ++k) {
    const int t = top[k];
    if (t > 0) {
      free[k] = 0;
      if (lpoin[t] != t) {
        kline(" follow the link -> debug todo ");
        stop_gen_();
      }
      continue;
    }
    const int np = ++npoin, e = chosen[k];
    // The new point lies at the wall point plus the normal times its length.
    for (int d = 1; d <= 3; ++d) coord(d, np) = coord(d, f[k]) + nl[e] * nv(d, e);
    pmark[np] = 0, lpoin[np] = np;
    top[k] = np, free[k] = 1;
    ++ninsert;
  }
  // The new points are not recorded along their normals here; buildprism_ does that, and only for
  // an accepted prism.
  for (int k = 0; k < 3; ++k) prism[k] = f[k], prism[k + 3] = top[k];
  auto lines = [&] {
    kprintf("   bestprism: prism %10d%10d%10d%10d%10d%10d\n", prism[0], prism[1], prism[2], prism[3], prism[4],
            prism[5]);
    kprintf("   betsprism: normal %10d%10d%10d\n", chosen[0], chosen[1], chosen[2]);
    kprintf("   betsprism: points %10d%10d%10d\n", top[0], top[1], top[2]);
  };
  kprint("  bestprism: after select: ninsert ", ninsert);
  lines();
  kprintf("   betsprism: free   %10d%10d%10d\n", free[0], free[1], free[2]);
  chkprism3_(coord, npoin, top, free, prism, flag);
  kprint("  bestprism: after chkprism3: ierro ", flag);
  lines();
}

void chkprism2_(Cols<const double> coord, int npoin, int* nrm, int* top, int* prism, int& flag) {
  // Column m - 1 lists the two base ends of side m, the first row for the first attempt: side 1
  // tries P5 and then P6, side 3 tries P4 and then P5.
  static constexpr int kEnd[2][3] = {{2, 1, 1}, {3, 3, 2}};
  flag = 0;
  if (prism[3] == prism[4] || prism[4] == prism[5] || prism[3] == prism[5]) {
    kline("  ## ERROR: CHKPRISM2: NOT A PRISM ");
    kprint("  PRISM ", prism[0], prism[1], prism[2], prism[3], prism[4], prism[5]);
    stop_gen_();
  }
  int cprism[6], cnrm[3], ctop[3];
  std::copy(prism, prism + 6, cprism);
  std::copy(nrm, nrm + 3, cnrm);
  std::copy(top, top + 3, ctop);
  auto restore = [&] {
    std::copy(cprism, cprism + 6, prism);
    std::copy(cnrm, cnrm + 3, nrm);
    std::copy(ctop, ctop + 3, top);
  };
  double q[3];
  int m = 0;
  deviaface_(coord, prism, q, m);
  kprint(" imin-best ", m);
  int typ = 0, iroff = 1;
  double vol[3] = {};
  for (int attempt = 0; attempt < 2 && iroff != 0; ++attempt) {
    // The first attempt has merged two points and may have left prism in compact form, so the
    // second must start from the saved six positions or pmergedg_ would find no pyramid.
    if (attempt > 0) restore();
    const int k = kEnd[attempt][m - 1];
    kprint(" chkprism2 merge ", prism[m + 2], " onto ", prism[k + 2]);
    int mflag = 0;
    // Which of the two points survives is decided by pmergedg_ from the flatness of the base; the
    // order of the arguments matters only for a tie. nrm and top are already in prism order and
    // need no exchange as in chkprism1_.
    pmergedg_(coord, nrm, top, prism, m + 3, k + 3, mflag);
    genvol_(coord, prism, typ, vol, iroff);
    iroff_line("  chkprism2: iroff ", iroff, typ, vol);
  }
  if (iroff != 0) {
    restore();
    flag = 1;
  }
  iroff_line(" chkprism2: iroff ", iroff, typ, vol);
  write_element("prism2.meshb", 0, npoin, coord, prism);
}

void buildprism_(int mpoin, int& npoin, Cols<double> coord, Cols<const int> faces, int nface, Vec1<const int> lfasu,
                 Vec1<const int> srfflag, int nsrf, Vec1<int> pmark, Vec1<int> lpoin, const LayerNormals& ln,
                 Cols<int> nordat, int nlnor, int mprism, int& nprism, Cols<int> prisms) {
  static constexpr int kFaces[6] = {609, 529, 530, 526, 640, 639};
  kline("  in buildprism ");
  for (const int n : {628, 631}) {
    if (n > nlnor) continue;
    kprint("  blcob ", n, " = ");
    for (int r = 1; r <= nordat.ld(); ++r) kprint("  ", nordat(r, n));
  }
  for (const int f : kFaces) {
    if (f > nface) continue;
    const int r = lfasu[f];
    // The range test comes first because r indexes the surface flags.
    if (r < 1 || r > nsrf || srfflag[r] != 1) continue;
    int place[3], chosen[3], top[3], prism[6], flag = 0;
    bestprism_(mpoin, npoin, coord, faces, Cols<const double>(ln.fanor, 3), pmark, lpoin, f, ln, nprism, place, chosen,
               top, prism, flag);
    kprintf("  prism %10d%10d%10d%10d%10d%10d\n", prism[0], prism[1], prism[2], prism[3], prism[4], prism[5]);
    kprint("  ibpt  ", top[0], top[1], top[2]);
    if (flag != 0) continue;
    // The test stands before the top points are recorded, so no normal is linked to a prism that
    // has no room in the list.
    if (nprism == mprism) {
      kprint("  ## ERROR: BUILDPRISM: INCREASE MPRISM ", mprism);
      stop_gen_();
    }
    // After a merge in chkprism3_ two entries of top are equal while chosen is unchanged, so both
    // normals then lead to the kept point. If P4 took the point of P5, the first two normals share
    // it.
    for (int k = 0; k < 3; ++k) nordat(2, chosen[k]) = top[k];
    ++nprism;
    for (int k = 1; k <= 6; ++k) prisms(k, nprism) = prism[k - 1];
    // The whole list is written again after each accepted prism, so the file on disk also covers a
    // run that stops at a later face.
    if (!gmfwrtblpris_("prism.meshb", npoin, nprism, coord, prisms)) gmf_debug_unwritten("prism.meshb");
  }
}
