/*
 * Computes triangle normals, quadrilateral flatness and the volumes of prisms and pyramids, and
 * builds the prism over a wall face. Prism and pyramid volumes are cut into tetrahedra by fixed
 * tables and go through measures() to voltetloc_. The two polynomial routines bring the lower
 * points to the front by an even reordering, then expand the tetrahedron's determinant in powers
 * of the extrusion parameter, with extrusion() supplying the moving part. A face prism takes a
 * layer point per vertex from layer_point(), then a normal from normal_of(), and reads the upper
 * point off that normal. Nothing is kept between calls.
 */
#include "kernel/legacy/am_prismgeo.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

void cross(const double* a, const double* b, double* r) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

double triple(const double* a, const double* b, const double* c) {
  double w[3];
  cross(a, b, w);
  return dot3(w, c);
}

// The measures of ntet tetrahedra given by local positions into pts (point numbers), through the
// volume service with its printing off; ierr 1 when one is not positive.
void measures(Cols<const double> x, const int* pts, const int (*local)[4], int ntet, double* vol, int& ierr) {
  // Room for three tetrahedra, so ntet may be at most 3. The places in local count from 1, hence
  // the - 1 when they index pts.
  int tets[12];
  for (int t = 0; t < ntet; ++t)
    for (int j = 0; j < 4; ++j) tets[4 * t + j] = pts[local[t][j] - 1];
  voltetloc_(1, ntet, Cols<const int>(tets, 4), x, Vec1<double>(vol), 0, ierr);
  // The negated test also raises ierr for a NaN measure, which a test for vol[t] <= 0.0 would let
  // through.
  for (int t = 0; t < ntet; ++t)
    if (!(vol[t] > 0.0)) ierr = 1;
}

// The point order within a row fixes the sign of its measure. On the right prism over (0,0,0),
// (1,0,0), (0,1,0) with height 1 the three rows give 1, 1 and 1, together six times the volume
// 0.5.
constexpr int kPrismSplit[3][4] = {{1, 2, 3, 4}, {5, 3, 4, 6}, {4, 2, 3, 5}};
// Cuts the base along its diagonal from place 1 to place 3; both halves share the apex at place 5.
constexpr int kPyramSplit[2][4] = {{1, 2, 3, 5}, {1, 3, 4, 5}};

// The extrusion vector e' = s (q - f) of an upper point q and its factor s.
double extrusion(Cols<const double> x, Vec1<const int> blprv, int q, const double* fnor, int iscal, double* e) {
  sub3(x.col(q), x.col(blprv[q]), e);
  const double ne = dot3(fnor, e);
  // The scaled vector rises above the face by the full length of e. With fnor (0,0,1) and e
  // (3,0,4), s = 5 / 4 = 1.25 and e becomes (3.75,0,5). A vector lying in the face or pointing
  // below it keeps factor 1, as the quotient would be infinite or negative.
  const double s = iscal == 1 && ne > 0.0 ? std::sqrt(dot3(e, e)) / ne : 1.0;
  for (int i = 0; i < 3; ++i) e[i] *= s;
  return s;
}

// The layer point of ip, or the wrong-link stop.
int layer_point(const LayerNormals& ln, Cols<const int> fc, int iface, int ip) {
  const int b = std::abs(ln.lpobl[ip - 1]);
  // b becomes a column of bldat in normal_of(), so it has to be within 1..nbp before it leaves
  // here.
  if (b < 1 || b > ln.nbp) {
    kline("  ## ERROR: BESTPRISM: WRONG LINK TO BL-POINT ");
    kprint("  FACE ", iface, "=", fc(1, iface), fc(2, iface), fc(3, iface));
    stop_gen_();
  }
  return b;
}

// The normal of vertex ip of face iface: its first one (place 4) with multi 0 or a single normal,
// else the best of its normals (place j); 0 when it has none usable.
int normal_of(const LayerNormals& ln, Cols<const double> x, int iface, int ip, int b, int multi, int& place) {
  const Cols<const int> bl(ln.bldat, ln.ldbl), nd(ln.nordat, ln.ldnor);
  const Cols<const double> nv(ln.norvec, 3), fa(ln.fanor, 3);
  const int n = bl(3, b);
  if (n <= 0) return 0;
  // In this branch place is the row of bldat, 4; in the search below it is the position 1..n in
  // the list. The first normal is therefore reported as 4 here and as 1 there.
  if (n == 1 || multi == 0) {
    place = 4;
    return bl(4, b) > 0 ? bl(4, b) : 0;
  }
  // Starting at 1.0 with a strict comparison limits the choice to 0 < c < 2 and leaves ties with
  // the earlier normal.
  double best = 1.0;
  int pick = 0;
  for (int j = 1; j <= n; ++j) {
    const int e = bl(3 + j, b), p = nd(2, e);
    double c = 0.0;
    if (p == 0) {
      // No point is inserted along this normal yet, so its direction is compared with the face
      // normal instead of a height.
      c = dot3(fa.col(iface), nv.col(e));
    } else if (p < 0) {
      kline(" ## INTERNAL ERROR: WRONG CODE IN BLDAT ");
      kprint(" POINT ", ip);
      stop_gen_();
    } else {
      const double h = ln.norlen[e - 1];
      // h divides the height below, so zero, negative and NaN sizes stop here.
      if (!(h > 0.0)) {
        kline("  ## ERROR: SELECNORM: NULL NORMAL SIZE ");
        kprint("  POINT ", ip, " NORMAL ", e, " SIZE ", h);
        stop_gen_();
      }
      double d[3];
      sub3(x.col(p), x.col(ip), d);
      // Height of the inserted point above the face, relative to the normal's own height; 1 is
      // ideal. Ratios 0.5 and 1.2 miss it by 0.5 and 0.2, so the second normal wins.
      c = dot3(d, fa.col(iface)) / h;
    }
    if (std::fabs(1.0 - c) < best && c > 0.0) {
      best = std::fabs(1.0 - c);
      pick = j;
    }
  }
  if (pick == 0) {
    kline("  ## ERROR: SELECNORM: CANNOT FIND A NORMAL ");
    kprint("  POINT IP ", ip);
    stop_gen_();
  }
  place = pick;
  return bl(3 + pick, b);
}

}  // namespace

void grnofa2_(const double* p1, const double* p2, const double* p3, double* nor, double& area) {
  double u[3], w[3], n[3];
  sub3(p2, p1, u);
  sub3(p3, p1, w);
  // The second edge comes first in the product, which sets the side the normal points to: (0,0,0),
  // (1,0,0), (0,1,0) gives (0,0,-1) and area 0.5.
  cross(w, u, n);
  const double s = dot3(n, n);
  if (s > 0.0) {
    const double l = std::sqrt(s);
    for (int i = 0; i < 3; ++i) nor[i] = n[i] / l;
    area = 0.5 * l;
  } else {
    nor[0] = nor[1] = nor[2] = kNoNormal;
    area = 0.0;
  }
}

void grnofa_(const double* p1, const double* p2, const double* p3, double* nor) {
  double area = 0.0;
  grnofa2_(p1, p2, p3, nor, area);
}

void grnofa3_(int ldcoor, int, int i1, int i2, int i3, const double* coord, double* nor, double& area) {
  const Cols<const double> x(coord, ldcoor);
  grnofa2_(x.col(i1), x.col(i2), x.col(i3), nor, area);
}

void qualquad_(int ldcoor, int, const double* coord, const int* quad, double* qual, double* area) {
  const Cols<const double> x(coord, ldcoor);
  const double *k = x.col(quad[0]), *l = x.col(quad[1]), *m = x.col(quad[2]), *n = x.col(quad[3]);
  double na[3], nb[3], aa = 0, ab = 0;
  grnofa2_(k, l, m, na, aa);
  grnofa2_(k, m, n, nb, ab);
  // Coplanar triangles with the same orientation give 0, a right-angled fold gives 1. A triangle
  // without area brings kNoNormal into the product, so in the plane z = 0 the entry grows to about
  // 1e12.
  qual[0] = std::fabs(1.0 - dot3(na, nb));
  area[0] = aa + ab;
  grnofa2_(k, l, n, na, aa);
  grnofa2_(l, m, n, nb, ab);
  qual[1] = std::fabs(1.0 - dot3(na, nb));
  area[1] = aa + ab;
}

void volprism_(int ldcoor, int, const double* coord, const int* prism, double* vol, int& ierr) {
  measures(Cols<const double>(coord, ldcoor), prism, kPrismSplit, 3, vol, ierr);
}

void volprism2_(int ldcoor, int unused, const double* coord, const int* prism, double* vol, int& ierr, int idbg) {
  volprism_(ldcoor, unused, coord, prism, vol, ierr);
  if (idbg != 1) return;
  const Cols<const double> x(coord, ldcoor);
  // The points are copied in prism order so that the places 1..6 of kPrismSplit number them
  // directly.
  double pts[18];
  for (int p = 0; p < 6; ++p)
    for (int i = 0; i < 3; ++i) pts[3 * p + i] = x(i + 1, prism[p]);
  if (!gmfwrtprism1_("prisme1.meshb", pts, &kPrismSplit[0][0])) gmf_debug_unwritten("prisme1.meshb");
  bystep_();
}

void volpyram_(int ldcoor, int, const double* coord, const int* pyram, double* vol, int& ierr) {
  measures(Cols<const double>(coord, ldcoor), pyram, kPyramSplit, 2, vol, ierr);
}

void cmpprism_(int* p, int& itype) {
  const int p1 = p[0], p2 = p[1], p3 = p[2], p4 = p[3], p5 = p[4], p6 = p[5];
  auto set = [p](int a, int b, int c, int d, int e) {
    p[0] = a, p[1] = b, p[2] = c, p[3] = d, p[4] = e, p[5] = 0;
  };
  // This test has to come first, since three equal upper points would also satisfy p4 == p5 and
  // end as a pyramid. Points are compared by number, so two distinct points at the same position
  // do not count as merged.
  if (p4 == p5 && p5 == p6) {
    itype = 3;
    set(p1, p2, p3, p4, 0);
  } else if (p4 == p5) {
    // The apex is the lower point beneath one of the merged upper points, and the base is the side
    // quadrilateral away from it. On a right prism of height 1 with P5 merged into P4, this base
    // order gives volpyram_ two positive measures.
    itype = 2;
    set(p1, p3, p6, p4, p2);
  } else if (p4 == p6) {
    itype = 2;
    set(p2, p5, p4, p3, p1);
  } else if (p5 == p6) {
    itype = 2;
    set(p1, p4, p5, p2, p3);
  } else {
    itype = 1;
  }
}

void permtyp2_(int, const int* blcol, const int* tet, int* tetp) {
  const Vec1<const int> col(blcol);
  int n1 = 0, n2 = 0;
  for (int i = 0; i < 4; ++i) n1 += col[tet[i]] == 1, n2 += col[tet[i]] == 2;
  // One fitting count is enough to pass; the colour checks after the swaps stop the rest. Colours
  // 1, 1, 2, 0 pass here and stop at the check of the last two places.
  if (n1 != 2 && n2 != 2) {
    kprint("  ## ERROR: PERMTYP2: INVALID CONFIG ", n1, n2);
    stop_gen_();
  }
  int t[4] = {tet[0], tet[1], tet[2], tet[3]}, nswap = 0;
  // Each upper point in the first two places is exchanged with the next lower point after it.
  // Colours (2,1,2,1) on points (a,b,c,d) go through (b,a,c,d) to (b,d,c,a) in two swaps.
  for (int i = 0; i < 2; ++i) {
    if (col[t[i]] != 2) continue;
    for (int j = i + 1; j < 4; ++j)
      if (col[t[j]] == 1) {
        std::swap(t[i], t[j]);
        ++nswap;
        break;
      }
  }
  // An odd number of swaps would reverse the sign of the measure; exchanging the two upper points
  // makes the permutation even again.
  if (nswap % 2 == 1) std::swap(t[2], t[3]);
  if (col[t[0]] != 1 || col[t[1]] != 1) {
    kline("  ## ERROR : PERMUTATION 2");
    stop_gen_();
  }
  if (col[t[2]] != 2 || col[t[3]] != 2) {
    kline("  ## ERROR : PERMUTATION 3");
    stop_gen_();
  }
  for (int i = 0; i < 4; ++i) tetp[i] = t[i];
}

void volparatyp3_(int iscal, int, int, const double* coord, const int* blprv, const int* blcol, const int* tet,
                  const double* fnor, int* tetp, double* poly, double* cfac) {
  const Cols<const double> x(coord, 3);
  const Vec1<const int> col(blcol), prv(blprv);
  int n1 = 0, n2 = 0, low = 0;
  for (int i = 0; i < 4; ++i) {
    if (col[tet[i]] == 1) ++n1, low = i;
    n2 += col[tet[i]] == 2;
  }
  if (n1 != 1 || n2 != 3) {
    kline("  ## ERROR: VOLPARATYP3: INVALID CONFIG ");
    stop_gen_();
  }
  int t[4] = {tet[0], tet[1], tet[2], tet[3]};
  if (low > 0) {
    std::swap(t[0], t[low]);
    // The second swap undoes the sign change of the first. With the lower point at place 3,
    // (a,b,c,d) becomes (c,b,d,a).
    std::swap(t[2], t[3]);
  }
  const double* a = x.col(t[0]);
  double r[3][3], e[3][3];
  for (int q = 0; q < 3; ++q) {
    cfac[q] = extrusion(x, prv, t[q + 1], fnor, iscal, e[q]);
    // Relative to the fixed point a, upper point q lies at r[q] + t e[q]: r[q] leads to its wall
    // point, e[q] is the scaled extrusion.
    sub3(x.col(prv[t[q + 1]]), a, r[q]);
  }
  double r12[3], r1e2[3], e1r2[3], e12[3];
  cross(r[0], r[1], r12);
  cross(r[0], e[1], r1e2);
  cross(e[0], r[1], e1r2);
  cross(e[0], e[1], e12);
  double mix[3];
  for (int i = 0; i < 3; ++i) mix[i] = r1e2[i] + e1r2[i];
  // Expands ((r0 + t e0) x (r1 + t e1)) . (r2 + t e2) by powers of t. poly[0] is the measure with
  // the upper points on the wall, and the sum of the four entries is the measure at t = 1.
  poly[0] = dot3(r12, r[2]);
  poly[1] = dot3(r12, e[2]) + dot3(mix, r[2]);
  poly[2] = dot3(mix, e[2]) + dot3(e12, r[2]);
  poly[3] = dot3(e12, e[2]);
  for (int i = 0; i < 4; ++i) tetp[i] = t[i];
}

void volparatyp2_(int iscal, int, int, const double* coord, const int* blprv, const int* blcol,
                  const int* tet, const double* fnor, int* tetp, double* poly, double* cfac) {
  const Cols<const double> x(coord, 3);
  const Vec1<const int> prv(blprv);
  int t[4];
  // Must come first: the lines below take t[0] and t[1] as fixed wall points and t[2] and t[3] as
  // the moving ones.
  permtyp2_(0, blcol, tet, t);
  const double* a = x.col(t[0]);
  double r1[3], r2[3], r3[3], e2[3], e3[3];
  sub3(x.col(t[1]), a, r1);
  cfac[0] = extrusion(x, prv, t[2], fnor, iscal, e2);
  cfac[1] = extrusion(x, prv, t[3], fnor, iscal, e3);
  sub3(x.col(prv[t[2]]), a, r2);
  sub3(x.col(prv[t[3]]), a, r3);
  // The edge r1 joins two fixed points and does not depend on t, so the determinant has degree 2
  // and poly gets three entries.
  poly[0] = triple(r1, r2, r3);
  poly[1] = triple(r1, r2, e3) + triple(r1, e2, r3);
  poly[2] = triple(r1, e2, e3);
  for (int i = 0; i < 4; ++i) tetp[i] = t[i];
}

void getfaprism_(int ldface, const double* coord, const int* faces, const LayerNormals& ln, const int* lpoin, int multi,
                 int iface, int* place, int* chosen, int* top, int* prism, int& ierr) {
  const Cols<const double> x(coord, 3);
  const Cols<const int> fc(faces, ldface), nd(ln.nordat, ln.ldnor);
  // Exchanging f2 and f3 makes (P2 - P1) x (P3 - P1) point along the grnofa2_ normal of (f1, f2,
  // f3), so upper points on that side give the first tetrahedron of volprism_ a positive measure.
  const int order[3] = {fc(1, iface), fc(3, iface), fc(2, iface)};
  int pl[3] = {0, 0, 0}, ch[3] = {0, 0, 0}, tp[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const int ip = order[k];
    const int b = layer_point(ln, fc, iface, ip);
    const int e = normal_of(ln, x, iface, ip, b, multi, pl[k]);
    if (e == 0) {
      // the outputs of the vertices before this one, as they were chosen
      for (int q = 0; q < k; ++q) place[q] = pl[q], chosen[q] = ch[q], top[q] = tp[q];
      // ierr is left alone on success, so the caller has to clear it beforehand. prism is not
      // written on this path.
      ierr = 1;
      return;
    }
    ch[k] = e;
    tp[k] = nd(2, e);
  }
  for (int k = 0; k < 3; ++k) {
    // normal_of() may choose a normal that has no point yet, but a prism needs three upper points.
    if (tp[k] == 0) {
      kline("  ## ERROR: GETPRISM: A POINT NORMAL NOT INSERTED ");
      stop_gen_();
    }
    // The upper point must stand for itself; one that lpoin sends to another point is not followed
    // but stops the run.
    if (lpoin[tp[k] - 1] != tp[k]) {
      kline(" follow the link -> debug todo ");
      stop_gen_();
    }
  }
  for (int k = 0; k < 3; ++k) place[k] = pl[k], chosen[k] = ch[k], top[k] = tp[k];
  for (int k = 0; k < 3; ++k) prism[k] = order[k], prism[k + 3] = tp[k];
}

void simufaprism_(int ldface, const double* coord, const int* faces, const LayerNormals& ln, int multi, int iface,
                  int* chosen, int& ierr) {
  const Cols<const double> x(coord, 3);
  const Cols<const int> fc(faces, ldface);
  ierr = 0;
  int ch[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    // Vertices are taken in face order, so chosen[1] belongs to f2 here but to f3 in getfaprism_.
    // Whether a point is inserted along the chosen normal is not checked.
    const int ip = fc(k + 1, iface);
    const int b = layer_point(ln, fc, iface, ip);
    int place = 0;
    ch[k] = normal_of(ln, x, iface, ip, b, multi, place);
    if (ch[k] == 0) {
      for (int q = 0; q < k; ++q) chosen[q] = ch[q];
      ierr = 1;
      return;
    }
  }
  for (int k = 0; k < 3; ++k) chosen[k] = ch[k];
}
