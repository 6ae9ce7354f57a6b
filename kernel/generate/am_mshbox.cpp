/*
 * Wraps the point set in a box three times its extent along each axis and writes that box into the
 * caller's arrays. Capacities are tested first, so a refusal leaves no corner, face or tetrahedron
 * behind. The corners go after the existing points, while tetrahedra and faces start with local
 * numbers 1..8, which lets the topology routines work in tables of 64 entries, and are shifted to
 * point numbers afterwards. The edge table, the corner normals and the final neighbour check rely
 * on the shifted numbers.
 */
#include "kernel/generate/am_mshbox.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/topo/am_topo.hpp"
#include "metric/am_metexp.hpp"
#include "support/am_bbox.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Corner k (1..8) as (x, y, z) choices: 0 the low end, 1 the high end.
constexpr int kCorner[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}};
// Entries are corner numbers of kCorner. On the unit cube each row gives det(v2-v1, v3-v1, v4-v1)
// = 1, a volume of 1/6, so the six fill the cube; swapping two vertices in a row would turn that
// tetrahedron inside out.
constexpr int kBoxTets[6][4] = {{8, 5, 7, 2}, {5, 2, 8, 1}, {6, 2, 4, 3}, {7, 5, 6, 2}, {5, 4, 6, 2}, {4, 5, 1, 2}};
// Two consecutive rows make one side, and each row turns so that its normal points out of the box:
// 5, 6, 4 gives +x. The references and the corner normals below depend on this order and
// orientation.
constexpr int kBoxFaces[12][3] = {{5, 6, 4}, {6, 3, 4}, {7, 6, 5}, {8, 7, 5}, {2, 1, 4}, {3, 2, 4},
                                  {2, 6, 7}, {3, 6, 2}, {1, 2, 8}, {2, 7, 8}, {4, 1, 5}, {5, 1, 8}};

}  // namespace

void am_mshbox_(msh& m, int mpoin, int mboun, int melem, int& npoin, int& nboun, int& nelem, Cols<double> coord,
                Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<double> met, Cols<int> intmat,
                Cols<int> esuel, BoxFaces& box, int& ierr1, int& ierr2) {
  nelem = 0;
  box.nfacg = 0;
  auto refuse = [&](const char* what, int cap, int need) {
    kprint(what, cap);
    kprint("  NEEDED ", need);
    ierr1 = ierr2 = 1;
  };
  if (npoin + 8 > mpoin) return refuse("  ## ERROR: AM_MSHBOX: INCREASE MPOIN ", mpoin, npoin + 8);
  if (nboun + 8 > mboun) return refuse("  ## ERROR: AM_MSHBOX: INCREASE MBOUN ", mboun, nboun + 8);
  if (box.mfacg < 12) return refuse("  ## ERROR: AM_MSHBOX: INCREASE MFACG ", box.mfacg, 12);
  if (melem < 6) return refuse("  ## ERROR: AM_MSHBOX: INCREASE MELEM ", melem, 6);
  kprint(" npoin ", npoin);
  double bb[6];
  getbb_(npoin, Cols<const double>(coord.data(), 3), bb);
  double lo[3], hi[3], side = 0.0;
  // The half width h is 1.5 times the extent: points from 0 to 2 give c = 1, h = 3 and a box from
  // -2 to 4. A zero extent would make side 0 and the corner metric infinite, so am_mshgen_ turns
  // flat sets away before calling.
  for (int a = 0; a < 3; ++a) {
    const double c = 0.5 * (bb[2 * a] + bb[2 * a + 1]), h = 1.5 * (bb[2 * a + 1] - bb[2 * a]);
    lo[a] = c - h, hi[a] = c + h;
    side = a == 0 ? 2.0 * h : std::min(side, 2.0 * h);
  }
  // The old counts stay the base of the numbering until npoin and nboun are raised, after the
  // topology is built.
  const int p0 = npoin, b0 = nboun;
  for (int k = 1; k <= 8; ++k) {
    const int p = p0 + k, b = b0 + k;
    for (int a = 0; a < 3; ++a) coord(a + 1, p) = kCorner[k - 1][a] != 0 ? hi[a] : lo[a];
    lpoib[p] = b;
    bconi(1, b) = p;
    for (int i = 2; i <= 6; ++i) bconi(i, b) = 0;
    for (int i = 1; i <= 5; ++i) bconr(i, b) = 0.0;
    sethmax3_(met.col(p), 1.0 / (side * side));
  }
  const Cols<int> fac(box.faces.data(), 4), fnei(box.fnei.data(), 4);
  // Faces 1 and 2 get reference 1, faces 11 and 12 get reference 6.
  for (int f = 1; f <= 12; ++f) {
    for (int i = 1; i <= 3; ++i) fac(i, f) = kBoxFaces[f - 1][i - 1];
    fac(4, f) = 0;
    for (int i = 1; i <= 4; ++i) fnei(i, f) = 0;
    box.fref[std::size_t(f - 1)] = (f + 1) / 2;
  }
  for (int e = 1; e <= 6; ++e)
    for (int i = 1; i <= 4; ++i) intmat(i, e) = kBoxTets[e - 1][i - 1], esuel(i, e) = 0;
  // topology on the local numbers 1..8
  int head[64], link[64], nfree = 0;
  invois_(64, 6, 64, Cols<const int>(intmat.data(), 4), esuel, Vec1<int>(head), Vec1<int>(link), nfree);
  int nmiss = 0, nreor = 0, nint = 0, nunat = 0;
  tetofa_(64, 6, 12, 64, Cols<const int>(intmat.data(), 4), esuel, fac, fnei, Vec1<int>(head), Vec1<int>(link),
          nmiss, nreor, nint, nunat);
  int nopen = 0;
  invoif_(64, 64, 12, Cols<const int>(fac.data(), 4), fnei, Vec1<int>(head), Vec1<int>(link), nopen);
  // Only vertex numbers move: with p0 = 100 corner 8 becomes point 108, while the entries of esuel
  // and fnei and the fourth row of fac name tetrahedra or faces and stay as they are.
  for (int f = 1; f <= 12; ++f)
    for (int i = 1; i <= 3; ++i) fac(i, f) += p0;
  for (int e = 1; e <= 6; ++e)
    for (int i = 1; i <= 4; ++i) intmat(i, e) += p0;
  SurfMesh sm = surf_mesh_of(m);
  am_setglohshefr_(sm, 12, Cols<const int>(fac.data(), 4), Cols<const int>(fnei.data(), 4),
                   Vec1<const int>(box.fref.data()));
  nboun += 8, npoin += 8;
  box.nfacg = 12;
  nelem = 6;
  // corner normals: the normalised sum of the normals of the faces around each corner
  const Cols<const double> x(coord.data(), 3);
  for (int f = 1; f <= 12; ++f) {
    const int t[3] = {fac(1, f), fac(2, f), fac(3, f)};
    double n[3];
    gnorfa_(3, x, t, n);
    for (int i = 0; i < 3; ++i)
      for (int a = 0; a < 3; ++a) bconr(3 + a, lpoib[t[i]]) += n[a];
  }
  // A corner whose normals sum to zero cannot be normalised; it is reported and left as it is, and
  // the build goes on.
  for (int b = b0 + 1; b <= nboun; ++b) {
    double* n = &bconr(3, b);
    const double l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (l2 > 0.0) {
      const double l = std::sqrt(l2);
      for (int a = 0; a < 3; ++a) n[a] /= l;
      continue;
    }
    const int p = bconi(1, b), f = bconi(6, b);
    kline("  ## ERROR: AM_MSHBOX: UNCONNECTED BOUNDARY POINT ? ");
    kprint("  POINT ", p, " LPOIB ", b, " NRM =", l2);
    if (f >= 1 && f <= 12) {
      kprint("  FACE ", f, fac(1, f), fac(2, f), fac(3, f));
      kprint("  LINK TO BDRY ", lpoib[fac(1, f)], lpoib[fac(2, f)], lpoib[fac(3, f)]);
    }
    kline("  => CHECK SURFACE ORIENTATION ");
  }
  for (int e = 1; e <= 6; ++e) {
    int ierr = 0;
    chkvoi2_("AM_MSHBOX", npoin, 6, 12, x, Cols<const int>(intmat.data(), 4), Cols<const int>(esuel.data(), 4),
             Cols<const int>(fac.data(), 4), Cols<const int>(fnei.data(), 4), Vec1<const int>(box.fref.data()), e,
             ierr);
    if (ierr != 0) vardoa_internalexit_();
  }
}
