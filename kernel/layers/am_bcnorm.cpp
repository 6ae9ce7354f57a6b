/*
 * Bends the layer normals at the border of a wall so that they follow the neighbouring surfaces.
 * bcnorm_ walks the layer points, builds the triangle ball of each, decides whether the point
 * needs treatment and passes its normals to condition; blbdry_ enters the same routine with a ball
 * supplied by its caller. condition lists the non-wall surfaces that bind the normal, then leaves
 * it free, projects it on one plane or turns it along a ridge edge. corsiz_ is separate and
 * corrects a size for the lean of a normal.
 */
#include "kernel/layers/am_bcnorm.hpp"

#include <cmath>
#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace bcnorm_impl {

constexpr double kCos45 = 0.70710678118654;
// Local edge k joins the two vertices other than k, matching word k of fsufa.
constexpr int kBcEdge[3][2] = {{2, 3}, {1, 3}, {1, 2}};

// The neighbouring surfaces of one normal: reference, representing triangle and product.
struct SurfList {
  std::vector<int> ref, tri;
  std::vector<double> dot;
  int n = 0;
  SurfList() : ref(kBcMref), tri(kBcMref), dot(kBcMref) {}
  int find(int s) const {
    for (int i = 0; i < n; ++i)
      if (ref[std::size_t(i)] == s) return i;
    return -1;
  }
};

// The condition on normal n of vertex v; its record is written, the rest left.
void condition(SurfList& sl, Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
               Vec1<const int> lfasu, Vec1<const int> lcode, int v, int n, int nball, Vec1<const int> ball,
               int ldst, Vec1<const double> blhgt, Cols<double> blnor, Vec1<int> nbcsta, Cols<const double> fanor,
               int& nsurf, int& nridge) {
  int* st = &nbcsta[(n - 1) * ldst + 1];
  double* nv = blnor.col(n);
  // bcnorm_ reuses one list for all normals, so the count is reset here and the entries of the
  // previous normal are overwritten.
  sl.n = 0;
  for (int i = 1; i <= nball; ++i) {
    const int f = ball[i], s = lfasu[f];
    if (lcode[s] == 1) continue;
    const double d = dot3(nv, fanor.col(f));
    const int at = sl.find(s);
    if (at >= 0) {
      // Each surface is represented by its triangle with the smallest product among those
      // compared; on a tie the later triangle wins.
      if (sl.dot[std::size_t(at)] >= d) sl.tri[std::size_t(at)] = f, sl.dot[std::size_t(at)] = d;
      continue;
    }
    // A surface binds the normal when the angle between the normals exceeds 45 degrees: a product
    // of 0.9 leaves an ordinary surface out, while a symmetry plane (code -1) is listed at any
    // angle.
    if (!(d < kCos45 || lcode[s] == -1)) continue;
    if (sl.n >= kBcMref) {
      kprint("  ## ERROR : BLBDRY: INCREASE MREF ");
      kprint("  RE-COMPILATION NEEDED ", kBcMref);
      vardoa_internalexit_();
    }
    sl.ref[std::size_t(sl.n)] = s, sl.tri[std::size_t(sl.n)] = f, sl.dot[std::size_t(sl.n)] = d;
    ++sl.n;
  }
  if (sl.n == 0) {
    st[0] = 0;
    return;
  }
  if (sl.n == 1) {
    const int f = sl.tri[0];
    const double d = sl.dot[0];
    // Subtracting the part along the unit face normal leaves the part in the plane: (0.6, 0, 0.8)
    // against (1, 0, 0) gives (0, 0, 0.8), normalised to (0, 0, 1).
    for (int k = 0; k < 3; ++k) nv[k] -= d * fanor(k + 1, f);
    const double l2 = dot3(nv, nv);
    if (!(l2 > 0.0)) {
      kprint("  ## ERROR: BLBDRY: CREATING A NULL NORMAL ");
      kprint("  IP ", v);
      vardoa_internalexit_();
    }
    const double l = std::sqrt(l2);
    for (int k = 0; k < 3; ++k) nv[k] /= l;
    st[0] = 2, st[2] = f;
    ++nsurf;
    return;
  }
  for (int i = 1; i <= nball; ++i) {
    const int f = ball[i], s = lfasu[f];
    if (lcode[s] == 1 || sl.find(s) < 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // A ridge edge separates two different surfaces, neither of them a wall; the one across need
      // not be in the list.
      if (g <= 0 || lcode[lfasu[g]] == 1 || lfasu[g] == s) continue;
      const int a = bface(kBcEdge[k - 1][0], f), b = bface(kBcEdge[k - 1][1], f);
      if (a != v && b != v) continue;
      const int w = a == v ? b : a;
      const double e[3] = {coord(1, w) - coord(1, v), coord(2, w) - coord(2, v), coord(3, w) - coord(3, v)};
      const double l2 = dot3(e, e);
      if (!(l2 > 0.0)) {
        kprint("  ## ERROR: BLBDRY: A CORRECTION FAILED ");
        kprint("  POINT ", v, " NORMAL ", nv[0], nv[1], nv[2]);
        vardoa_internalexit_();
      }
      const double l = std::sqrt(l2);
      // Edges pointing away from the normal are skipped, and the first edge that passes is used,
      // so the result depends on the order of the ball. With no such edge the normal and its
      // record stay as they were.
      if (dot3(nv, e) / l <= 0.0) continue;
      for (int d = 0; d < 3; ++d) nv[d] = e[d] / l;
      st[0] = 1, st[2] = f, st[3] = g;
      kprintf("   blbdry : ip %10d  projection on line %10d%10d bl-size %12.8f\n", v, v, w, blhgt[n]);
      ++nridge;
      return;
    }
  }
}

}  // namespace bcnorm_impl

using bcnorm_impl::SurfList;

void bcnorm_(Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu, Cols<const int> fsufa,
             Vec1<const int> ivgerm, Vec1<const int> germs, Vec1<int> fstamp, StampCounter& counter,
             Vec1<const int> edgtg, Cols<const int> faedg, int ldbl, int ldst, int nbl, Vec1<const int> bldat,
             Cols<double> blnor, Vec1<int> nbcsta, Vec1<const double> blhgt, Cols<const double> fanor,
             Vec1<const int> lcode) {
  kprint("  ");
  kprint("  Applying normals boundary conditions ");
  int nsurf = 0, nridge = 0;
  SurfList sl;
  std::vector<int> ball(kBcMball + 2), pos(kBcMball + 2);
  for (int b = 1; b <= nbl; ++b) {
    // The record holds the vertex, its tag, its number of normals, then the normal numbers.
    const int* rec = &bldat[(b - 1) * ldbl + 1];
    const int v = rec[0];
    if (v < 1 || rec[2] < 1) continue;
    const int gi = ivgerm[v];
    const int germ = gi > 0 ? germs[gi] : 0;
    int nball = 0, ierr = germ > 0 ? 0 : 1;
    if (ierr == 0)
      ballfr_(bface, fsufa, fstamp, counter, v, germ, kBcMball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
              ierr);
    if (ierr != 0 || nball > kBcMball) {
      kprint("  ## ERROR: BCNORM: BALLFR FAILS ");
      kprint("  FOR POINT ", v);
      vardoa_internalexit_();
    }
    const Vec1<const int> bl(ball.data());
    bool treat = rec[1] == 2 || rec[1] == 3;
    for (int i = 1; i <= nball && !treat; ++i)
      for (int k = 1; k <= 3 && !treat; ++k) {
        const int e = faedg(k, bl[i]);
        treat = e > 0 && edgtg[e] == 3;
      }
    if (!treat) continue;
    for (int i = 1; i <= rec[2]; ++i) {
      const int n = rec[2 + i];
      if (n < 1) continue;
      // condition writes few words, and none when no ridge edge fits, so stale values would
      // survive without this clearing.
      for (int w = 1; w <= ldst; ++w) nbcsta[(n - 1) * ldst + w] = 0;
      bcnorm_impl::condition(sl, coord, bface, fsufa, lfasu, lcode, v, n, nball, bl, ldst, blhgt, blnor, nbcsta,
                             fanor, nsurf, nridge);
    }
  }
  kprint(nsurf, " Normals projected on surfaces ");
  kprint(nridge, " Normals projected on ridges   ");
}

void blbdry_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
             Vec1<const int> lcode, int v, int n, int nball, Vec1<const int> ball, int ldst, Vec1<const double> blhgt,
             Cols<double> blnor, Vec1<int> nbcsta, Cols<const double> fanor, int& nsurf, int& nridge, int& flag) {
  flag = 0;
  if (nball <= 0) {
    nbcsta[(n - 1) * ldst + 1] = 0;
    return;
  }
  SurfList sl;
  bcnorm_impl::condition(sl, coord, bface, fsufa, lfasu, lcode, v, n, nball, ball, ldst, blhgt, blnor, nbcsta, fanor,
                         nsurf, nridge);
}

void corsiz_(Vec1<const int> lfasu, Cols<const double> fanor, Vec1<const int> lcode, int v, int nball,
             Vec1<const int> ball, const double* normal, double h, double& hcor, int& ierr) {
  ierr = 0;
  double sum = 0.0;
  int k = 0;
  for (int i = 1; i <= nball; ++i) {
    const int f = ball[i];
    if (lcode[lfasu[f]] != 1) continue;
    const double c = dot3(fanor.col(f), normal);
    // Faces turned away or edge-on are left out, which also avoids dividing by zero. With h = 1
    // and cosines 0.5 and 1 the terms are 2 and 1 and the mean is 1.5.
    if (c > 0.0) sum += h / c, ++k;
  }
  if (k > 0) {
    hcor = sum / k;
    return;
  }
  kprint("  ## ERROR: SIZCOR: A SIZE CORRECTION FAILED ");
  kprint("  POINT ", v, " NBR. FACES ", nball);
  kprint("  NBR OF BL-FACES SCANNED ", k);
  ierr = 1;
  hcor = h;
}
