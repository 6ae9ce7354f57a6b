/*
 * Carries the wall surfaces of a mesh through to a layer-sized volume metric in one call. It
 * builds the front tables, computes the wall field on them, updates and writes the metric of the
 * front points, then measures the distance from the volume points to the front and intersects the
 * volume metric with the layer law. The stages share the tables in t and overwrite them in place,
 * so their order is fixed: the wall field changes from logarithm to metric before its two uses,
 * and the face normals are reversed before the distance search.
 */
#include "kernel/layers/am_blsrcinit.hpp"

#include <algorithm>
#include <vector>

#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_blsrc.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "metric/am_impdist.hpp"
#include "metric/am_metexp.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void am_blsrcinit_(msh& m, Vec1<const int> iopt, Vec1<const int> iblref, int nref, Vec1<const int> coltyp, int ndom0,
                   Vec1<const double> hlay, BlSourceVolume& vol) {
  BlTables t;
  t.allocate(std::max(m.nface, 1), std::max({m.npmax, m.npoin, 1}), std::max(m.nface, 1));
  kprint(" am_blfrontbdy mlnor ", t.mlnor);
  t.nplay = 0;
  am_blprep_(m, t, iblref, nref, 1, coltyp, ndom0);
  am_blbody_(m, iopt, t, iblref, nref, 1, 1, hlay, coltyp);
  kprint(" nfabo,nedge,nlnor  ", t.nfabo, t.nbledg, t.nlnor);
  kprint(" blsrcmetsurf ");
  const Cols<const double> coord(m.coord, 3);
  am_blsrcmetsurf_(3, 4, 3, m.npoin, t.nfabo, coord, t.bfabo.c(4), t.counter, t.pstamp.v(), t.blmet.c(6));
  // The wall field in metric form at the front points (its logarithm has the eigenvalue 0 along the
  // flat frame's normal, which neither the intersection nor the interpolation below accepts).
  const Cols<double> wall = t.blmet.c(6);
  // A front point belongs to several triangles, so the points are marked first and each is
  // exponentiated once; a repeat would take the exponential of a finished metric. Entry 0 is
  // unused because points count from 1.
  std::vector<char> onfront(std::size_t(std::max(m.npoin, 0)) + 1, 0);
  for (int f = 1; f <= t.nfabo; ++f)
    for (int k = 1; k <= 3; ++k) onfront[std::size_t(t.bfabo.c(4)(k, f))] = 1;
  for (int v = 1; v <= m.npoin; ++v)
    if (onfront[std::size_t(v)]) getexpmet_(1, Cols<double>(wall.col(v), 6));

  // The front points: the wall metric on their normal, capped at the normal's height.
  const Cols<double> met(m.usrmet1, 6);
  const Cols<const int> lplay = t.lplay.c(kBlPlayLd);
  // The result is written back to the point's own metric, so a point listed with several normals
  // gathers the effect of each entry in turn.
  for (int i = 1; i <= t.nplay; ++i) {
    const int v = lplay(lplayw::point, i), j = lplay(lplayw::normal, i);
    if (v < 1 || j < 1) continue;
    const double* n = t.vnor.c(3).col(j);
    double a[6], res[6];
    am_alignsurfmet_(n, wall.col(v), a);
    int incl = 0;
    // When the intersection fails, the point's current metric is used instead, and the height cap
    // below still applies to it.
    if (intermet3_(met.col(v), a, res, incl) != 0) std::copy(met.col(v), met.col(v) + 6, res);
    metnorcor_(res, t.hnor.v()[j], n);
    std::copy(res, res + 6, met.col(v));
  }
  if (!gmfwrtmet_("surf.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten("surf.solb");
  if (!gmfwrtmshgeo_(&m, "surf.meshb", 3, m.npoin, 0, t.nfabo, coord, Cols<const int>(m.intmat, 4),
                     Cols<const int>(t.bfabo.data(), 4), Vec1<const int>(t.fabref.data()), 0,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten("surf.meshb");
  // fn writes into the storage that front.rface refers to further down, so the search sees the
  // reversed normals. The vertex normals in t.vnor are not touched.
  const Cols<double> fn = t.fabnor.c(3);
  for (int f = 1; f <= t.nfabo; ++f)
    for (int k = 1; k <= 3; ++k) fn(k, f) = -fn(k, f);

  // The intersections in am_hnormetbak_ need plain metrics, so vol.logmet is exponentiated here
  // and turned back into logarithms as the last step.
  getexpmet_(vol.npoin, vol.logmet);
  kprint(" calling impdissrf ");
  // The extra entry keeps the arrays non-empty for a mesh without points.
  const std::size_t nv = std::size_t(std::max(vol.npoin, 0)) + 1;
  std::vector<double> dist(nv), loc(3 * nv), grad(3 * nv), work(nv);
  std::vector<int> closest(nv), pmark(nv, 0), fstamp(std::size_t(std::max(t.nfabo, 1)), 0), esup2(nv + 1, 0);
  const int nfront = t.nfabo;
  // This counter goes with pmark and fstamp, separate from t.counter, which was used with the
  // point stamps of the tables.
  StampCounter counter;
  counter.attach(pmark.data(), &vol.npoin);
  counter.attach(fstamp.data(), &nfront);
  // There is room for four entries per tetrahedron, one per vertex, plus a spare that is not
  // announced: 10 tetrahedra give 41 entries and a passed length of 40.
  std::vector<int> esup1(4 * std::size_t(std::max(vol.nelem, 0)) + 1);
  LocSurface front;
  front.npoin = m.npoin, front.nface = t.nfabo, front.coord = coord;
  front.faces = Cols<const int>(t.bfabo.data(), 4);
  front.lfasu = Vec1<const int>(t.fabref.data());
  front.fsufa = Cols<const int>(t.levoi.data(), 4);
  front.rface = Cols<const double>(t.fabnor.data(), 3);
  int status = 0;
  impdistsrf_(vol.npoin, vol.nelem, int(esup1.size()) - 1, vol.coord, vol.intmat, front, vol.base, counter,
              Vec1<int>(pmark.data()), Vec1<int>(fstamp.data()), Vec1<double>(dist.data()),
              Cols<double>(loc.data(), 3), Vec1<int>(closest.data()), Vec1<int>(esup1.data()),
              Vec1<int>(esup2.data()), status);
  const double h0 = hlay[1];
  kprint(" sizlay(1) =  ", h0);
  // closest and loc, filled by the distance search, serve here as host triangle and interpolation
  // weights. The triangle's vertices index t.blmet, which is why the field had to be in metric
  // form at the front points.
  am_hnormetbak_(vol.npoin, vol.nelem, vol.coord, vol.intmat, Vec1<const double>(dist.data()), vol.logmet,
                 Cols<double>(grad.data(), 3), h0, 1.2, Cols<const int>(t.bfabo.data(), 4),
                 Cols<const double>(t.blmet.data(), 6), Cols<double>(loc.data(), 3), Vec1<const int>(closest.data()),
                 Vec1<double>(work.data()));
  getlogmet_(vol.npoin, vol.logmet);
}
