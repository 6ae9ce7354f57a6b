/*
 * Turns each size source into a 6-value metric at a point and intersects it into the vertex
 * metrics of the record. vardoa_src2met picks the rule by source kind, vardoa_srcintersect merges
 * the result, and vardoa_applymshsrc_ drives the two over the boundary points first and then over
 * all vertices. Distance sources need vardoa_updatesource_ to have built their field beforehand;
 * without one they impose nothing. SourcePointSurfaces supplies the surface references around a
 * boundary point: its list() fills the buffer that matches() reads.
 */
#include "metric/vardoa_srceval.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_gradrec.hpp"
#include "metric/am_walldist.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// ln 1.5: the squared growth of the sizes per squared unit of distance outside a region.
constexpr double kSourceGrowth = 0.4054651081081644;
// The most surfaces a boundary point's triangle ball can show (the capacity of the ball walk).
constexpr int kPointSurfaces = 2056;

bool usable(const msh* mesh) { return mesh && mesh->sources && mesh->usrmet1 && mesh->coord; }

// Positions 0, 3 and 5 are the diagonal of the metric, 1, 2 and 4 the cross terms. Sizes 0.5, 1
// and 2 give 4, 1 and 0.25 on the diagonal. No size may be zero.
void diagonal(double* met, double hx, double hy, double hz) {
  met[0] = 1.0 / (hx * hx);
  met[1] = met[2] = met[4] = 0.0;
  met[3] = 1.0 / (hy * hy);
  met[5] = 1.0 / (hz * hz);
}

int region_metric(const SizeSource& s, double* met, double x, double y, double z) {
  if (s.active != 1) return 0;
  // Written as a negation so that a NaN size is refused along with zero and negative ones, before
  // any division by its square.
  for (double h : s.h)
    if (!(h > 0.0)) return 0;
  if (vardoa_isinbb(s.bbtype, s.bb, x, y, z)) {
    diagonal(met, s.h[0], s.h[1], s.h[2]);
    return 1;
  }
  double d = 0.0;
  // Only kinds 1 and 2 come this far, because vardoa_isinbb answers 1 for every other kind.
  if (s.bbtype == 1) {
    const double p[3] = {x, y, z};
    double q[3];
    vardoa_distbox(p, s.bb, q);
    d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
  } else {
    // bb[3] is the squared radius, hence the root: a centre at the origin, bb[3] = 4 and a point
    // at (5, 0, 0) give d = 5 - 2 = 3.
    const double dx = x - s.bb[0], dy = y - s.bb[1], dz = z - s.bb[2];
    d = std::sqrt(dx * dx + dy * dy + dz * dz) - std::sqrt(s.bb[3]);
  }
  // g is about 0.637 d. With h = 1 and d = 2 the size becomes about 2.27 and the metric entry
  // about 0.19.
  const double g = std::sqrt(kSourceGrowth * d * d);
  diagonal(met, s.h[0] + g, s.h[1] + g, s.h[2] + g);
  return 1;
}

}  // namespace

// A box is stored as lower and upper bound for each axis in turn, a sphere (kind 2) as centre and
// squared radius, so the sphere test needs no root.
int vardoa_isinbb(int bbtype, const double* bb, double x, double y, double z) {
  if (bbtype == 1)
    return bb[0] <= x && x <= bb[1] && bb[2] <= y && y <= bb[3] && bb[4] <= z && z <= bb[5] ? 1 : 0;
  if (bbtype == 2) {
    const double dx = x - bb[0], dy = y - bb[1], dz = z - bb[2];
    return dx * dx + dy * dy + dz * dz <= bb[3] ? 1 : 0;
  }
  return 1;
}

int vardoa_distbox(const double* point, const double* bb, double* nearest) {
  for (int k = 0; k < 3; ++k) {
    const double lo = bb[2 * k], hi = bb[2 * k + 1];
    // Clamps each coordinate on its own: the unit box and the point (2, 0.5, -1) give (1, 0.5, 0).
    // A point inside is its own nearest point.
    nearest[k] = point[k] < lo ? lo : std::min(point[k], hi);
  }
  return 1;
}

int vardoa_itpdist(const SizeSource& s, double& distance, double* gradient, int element, double* bary) {
  if (!s.elem || s.dist.empty() || s.grad.empty() || element < 1 || element > s.nelem || !bary) return 0;
  const double sum = std::fabs(bary[0]) + std::fabs(bary[1]) + std::fabs(bary[2]) + std::fabs(bary[3]);
  if (!(sum > 0.0)) return 0;
  // Weights (2, -1, 1, 0) have the magnitude sum 4 and become (0.5, 0.25, 0.25, 0), so the result
  // stays between the vertex values even for a point outside the tetrahedron.
  for (int i = 0; i < 4; ++i) bary[i] = std::fabs(bary[i]) / sum;
  const int* t = s.elem + 4 * std::size_t(element - 1);
  // Summed in locals: a vertex without a field value ends the loop early, and distance and
  // gradient must then still hold what the caller had. bary is already normalised by then.
  double d = 0.0, g[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    // Vertex numbers start at 1; a 0 wraps round to a huge unsigned value and fails the same test
    // as a number past the end.
    const std::size_t v = std::size_t(t[i] - 1);
    if (v >= s.dist.size()) return 0;
    d += bary[i] * s.dist[v];
    for (int k = 0; k < 3; ++k) g[k] += bary[i] * s.grad[3 * v + std::size_t(k)];
  }
  distance = d;
  for (int k = 0; k < 3; ++k) gradient[k] = g[k];
  return 1;
}

int vardoa_issurfsrc(const SizeSource& s) { return s.type <= 1 ? 1 : 0; }
int vardoa_isvolsrc(const SizeSource& s) { return s.type >= 2 ? 1 : 0; }
void vardoa_edgsrc_() {}
void vardoa_srclinmet_() {}

// element and bary are read by the distance kind alone, so callers serving other kinds may pass 0
// and a null pointer.
int vardoa_src2met(SizeSource& s, int element, double* bary, double* metric, double x, double y, double z) {
  switch (s.type) {
    case kSourceSurface:
    case kSourceVolume:
      return region_metric(s, metric, x, y, z);
    case kSourceLayer:
      std::printf(" Not implemented ! \n");
      return 0;
    case kSourceLibMetric:
      if (!vardoa_sourcelib(s) || !s.fun) return 0;
      // Callers reuse one buffer for all sources; clearing it keeps values of the previous source
      // out of entries the library function does not set.
      for (int k = 0; k < 6; ++k) metric[k] = 0.0;
      s.fun(metric, x, y, z);
      return 1;
    case kSourceLibDistance: {
      double d = 0.0, g[3];
      // Tested before vardoa_sourcelib, so a source without a field, or a point without a
      // background tetrahedron, does not cause the library to be opened.
      if (!s.elem || s.dist.empty() || element < 1 || element > s.nelem) return 0;
      if (!vardoa_sourcelib(s) || !s.distfun) return 0;
      if (!vardoa_itpdist(s, d, g, element, bary)) return 0;
      for (int k = 0; k < 6; ++k) metric[k] = 0.0;
      s.distfun(g[0], g[1], g[2], d, metric, x, y, z);
      return 1;
    }
    default:
      // Empty records and the edge-distance kind impose nothing.
      return 0;
  }
}

bool vardoa_srcintersect(double* met, const double* source) {
  // M - S diagonally dominant with a non-negative diagonal: M contains S, nothing to intersect (the
  // common case of a source coarser than the vertex metric, at a fraction of the decomposition).
  const double d[6] = {met[0] - source[0], met[1] - source[1], met[2] - source[2],
                       met[3] - source[3], met[4] - source[4], met[5] - source[5]};
  // Dominance in every row makes M - S positive semidefinite, so M asks for sizes no larger than S
  // in any direction. diag(4, 4, 4) against diag(1, 1, 1) leaves here.
  if (d[0] >= std::fabs(d[1]) + std::fabs(d[2]) && d[3] >= std::fabs(d[1]) + std::fabs(d[4]) &&
      d[5] >= std::fabs(d[2]) + std::fabs(d[4]))
    return false;
  double res[6];
  int incl = 0;
  // res is separate from met, so a failed intersection or a reported inclusion leaves the vertex
  // metric as it was.
  if (intermet3_(met, source, res, incl) != 0 || incl != 0) return false;
  for (int k = 0; k < 6; ++k) met[k] = res[k];
  return true;
}

// tri is indexed from 1, and 0 marks a vertex without a live triangle. The map is built once, so a
// change of the triangles calls for a new object.
SourcePointSurfaces::SourcePointSurfaces(msh& mesh)
    : m(mesh), tri(std::size_t(std::max(mesh.npoin, 0)) + 1, 0), refs(kPointSurfaces), faces(kPointSurfaces) {
  const Cols<const int> bface(m.bface, 4);
  for (int f = 1; f <= m.nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, f);
      if (v >= 1 && v <= m.npoin) tri[std::size_t(v)] = f;
    }
  }
}

bool SourcePointSurfaces::has_triangle(int v) const { return v >= 1 && v <= m.npoin && tri[std::size_t(v)] > 0; }

// Each call overwrites refs, so matches() has to be asked with the returned count before the next
// vertex is listed.
int SourcePointSurfaces::list(int v) {
  if (!has_triangle(v)) return 0;
  int n = 0, ierr = 0;
  srfspoin_(Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), v,
            tri[std::size_t(v)], kPointSurfaces, n, Vec1<int>(refs.data()), Vec1<int>(faces.data()), ierr);
  if (ierr == 2 || ierr == 101)
    std::printf("  ## WARNING: VARDOA SOURCES: THE SURFACES AROUND VERTEX %d CANNOT ALL BE LISTED \n", v);
  return std::max(n, 0);
}

bool SourcePointSurfaces::matches(const SizeSource& s, int n) const {
  if (s.ref.empty()) return true;
  for (int r : s.ref)
    for (int i = 0; i < n; ++i)
      if (refs[std::size_t(i)] == r) return true;
  return false;
}

void vardoa_applymshsrc_(msh* mesh, int& ierr) {
  ierr = 1;
  if (!usable(mesh)) return;
  msh& m = *mesh;
  SizeSource* src = vardoa_sources(mesh);
  const int nsrc = m.nsrc;
  const Cols<double> met(m.usrmet1, 6);
  const Cols<const double> coord(m.coord, 3);
  int ncorr = 0;
  double sm[6];
  // The surfaces of a boundary point are listed only when a source of the surface kinds names some.
  bool surface_kinds = false, by_reference = false;
  for (int i = 0; i < nsrc; ++i)
    if (src[i].type <= 1) surface_kinds = true, by_reference = by_reference || !src[i].ref.empty();
  SourcePointSurfaces ps(m);
  const Cols<const int> bconi(m.bconi, 6);
  for (int b = 1; surface_kinds && b <= m.nbpoi; ++b) {
    const int v = bconi(1, b);
    if (v < 1 || v > m.npoin) continue;
    // When no surface source names a reference the walk is saved: n = 0 is enough, as matches()
    // accepts an empty reference list whatever n is.
    const int n = by_reference ? ps.list(v) : 0;
    const double* x = coord.col(v);
    for (int i = 0; i < nsrc; ++i) {
      SizeSource& s = src[i];
      if (s.type > 1 || !ps.matches(s, n)) continue;
      if (vardoa_src2met(s, 0, nullptr, sm, x[0], x[1], x[2]) && vardoa_srcintersect(met.col(v), sm)) ++ncorr;
    }
  }
  const Cols<const double> coobk(m.coobk, 3);
  const Cols<const int> intbk(m.intbk, 4);
  for (int v = 1; v <= m.npoin; ++v) {
    int e = m.gerbk ? m.gerbk[v - 1] : 0;
    double w[4] = {0, 0, 0, 0};
    const double* x = coord.col(v);
    if (e >= 1 && e <= m.nelbk && m.coobk && m.intbk) {
      int nneg = 0, neg[4];
      isinbaktet_(x, coobk, intbk.col(e), w, nneg, neg);
    } else {
      // Element 0 makes the distance sources impose nothing, while volume and library-metric
      // sources still act on the vertex.
      e = 0;
    }
    for (int i = 0; i < nsrc; ++i) {
      SizeSource& s = src[i];
      if (s.type < 2) continue;
      // A fresh copy for each source, because vardoa_itpdist normalises the weights in place.
      double wi[4] = {w[0], w[1], w[2], w[3]};
      if (vardoa_src2met(s, e, wi, sm, x[0], x[1], x[2]) && vardoa_srcintersect(met.col(v), sm)) ++ncorr;
    }
  }
  std::printf(" number of correction(s) %d \n", ncorr);
  ierr = 0;
}

int vardoa_inidistsource(SizeSource& s, msh* mesh, int np, int ne, const double* coordb, const int* elemb,
                         const int* located) {
  if (!mesh || !mesh->bface || !mesh->lfasu) return 0;
  msh& m = *mesh;
  std::printf(" vardoa source : initialization distance source \n");
  const Cols<const int> bface(m.bface, 4);
  const Cols<const double> coord(m.coord, 3);
  std::vector<int> wall(std::size_t(std::max(m.nface, 0)) + 1, 0);
  int nwall = 0;
  for (int f = 1; f <= m.nface; ++f) {
    // Normals are refreshed for every live triangle, not for the walls alone, and this happens
    // even when the function later returns 0.
    double* n = m.nrmfa + 3 * std::size_t(f - 1);
    if (bface(1, f) <= 0) {
      n[0] = n[1] = n[2] = 0.0;
      continue;
    }
    gnorfa_(m.npoin, coord, bface.col(f), n);
    if (std::find(s.ref.begin(), s.ref.end(), m.lfasu[f - 1]) != s.ref.end()) {
      wall[std::size_t(f)] = 1;
      ++nwall;
    }
  }
  std::printf(" vardoa source : nfabo %d \n", nwall);
  if (nwall == 0 || np < 1 || ne < 1 || !coordb || !elemb || !located) return 0;
  const std::size_t nv = std::size_t(np);
  std::vector<double> dist(nv), loc(3 * nv);
  std::vector<int> closest(nv), esup2(nv + 2, 0), pmark(std::max(nv, std::size_t(m.npoin)), 0),
      fmark(std::size_t(m.nface), 0);
  int nesup = 0;
  // The count comes first because nesup gives the length of esup1.
  fcntsup1_(4, 4, ne, 0, np + 1, elemb, esup2.data(), nesup);
  std::vector<int> esup1(std::size_t(std::max(nesup, 1)));
  StampCounter counter;
  const int npm = int(pmark.size()), nfm = int(fmark.size());
  counter.attach(pmark.data(), &npm);
  counter.attach(fmark.data(), &nfm);
  int status = 0;
  impdistsrf0_(3, 4, np, ne, nesup, nesup, Cols<const double>(coordb, 3), Cols<const int>(elemb, 4), 0, 0, m.nface,
               coord, Vec1<const int>(located), bface, 0, Cols<const double>(m.nrmfa, 3), counter,
               Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), Vec1<const int>(wall.data() + 1),
               Vec1<double>(dist.data()), Cols<double>(loc.data(), 3), Vec1<int>(closest.data()),
               Vec1<int>(esup1.data()), Vec1<int>(esup2.data()), status);
  if (status != 0) return 0;
  std::vector<double> weight(nv);
  // loc is reused as output here, and what this call leaves in it becomes the gradient of the
  // source.
  gradrcvy_(0, ne, np, 0, Cols<const int>(elemb, 4), 0, Cols<const double>(coordb, 3),
            Vec1<const double>(dist.data()), Cols<double>(loc.data(), 3), Vec1<double>(weight.data()));
  // Swapped in only after both steps are done, so a failed build leaves the earlier field in
  // place. elemb is kept as a pointer and must outlive the use of the source.
  s.dist.swap(dist);
  s.grad.swap(loc);
  s.nelem = ne;
  s.elem = elemb;
  if (!gmfwrtmshgeo_(&m, "dist.meshb", 3, np, ne, m.nface, Cols<const double>(coordb, 3), Cols<const int>(elemb, 4),
                     bface, Vec1<const int>(m.lfasu), 0, Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten("dist.meshb");
  if (!gmfwrtsol_("dist.solb", 3, 1, np, Cols<const double>(s.dist.data(), 1))) gmf_debug_unwritten("dist.solb");
  return 1;
}

void vardoa_updatesource_(msh* mesh, int np, int ne, const double* coordb, const int* elemb, const int* located) {
  if (!usable(mesh)) return;
  SizeSource* src = vardoa_sources(mesh);
  // The result is not looked at: a source without a wall triangle keeps what it had and the loop
  // goes on.
  for (int i = 0; i < mesh->nsrc; ++i)
    if (src[i].type == kSourceLibDistance) vardoa_inidistsource(src[i], mesh, np, ne, coordb, elemb, located);
}
