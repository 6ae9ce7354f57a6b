// The size sources turned into metrics and intersected into the vertex metrics: a source can only
// make the metric finer. Which sources act where:
//   kind                  all boundary points   all vertices   new boundary point   new volume point
//   1 surface             by reference          no             by reference         no
//   2 volume              no                    yes            no                   yes
//   4 library metric      no                    yes            yes                  yes
//   5 library distance    no                    yes            no                   yes
// "By reference": a source without references acts on every boundary point, one with references on
// the points of those surfaces. The surface sources after a surface adaptation (kinds 1 and 4):
// vardoa_applysurfsrc_ (metric/vardoa_srfsrc.hpp); at single new points: metric/vardoa_usrmet.hpp.
#pragma once
#include "metric/vardoa_source.hpp"

struct msh;

// The metric (6 values, order of met) that one source imposes at (x, y, z): 1 when it imposes one, 0
// otherwise. Surface and volume sources: diag(1/h^2) inside their region (borders included), the
// sizes growing by sqrt(ln 1.5) per unit of distance outside it. Library sources call their
// function (the library is opened on first use); a distance source interpolates its distance field
// in the background tetrahedron `element` with the weights `bary` (4, any scale and sign; replaced
// by their magnitudes over their sum) and imposes nothing without field or element.
int vardoa_src2met(SizeSource& s, int element, double* bary, double* metric, double x, double y, double z);

// 1 when the point lies in the region (always for kind 0).
int vardoa_isinbb(int bbtype, const double* bb, double x, double y, double z);
// The point of the box bb nearest to `point`; returns 1.
int vardoa_distbox(const double* point, const double* bb, double* nearest);
// The distance and its gradient at the point from a distance source's field (normalising bary in
// place); 0, outputs untouched, without field or with an element outside 1..nelem.
int vardoa_itpdist(const SizeSource& s, double& distance, double* gradient, int element, double* bary);
int vardoa_issurfsrc(const SizeSource& s);  // type <= 1
int vardoa_isvolsrc(const SizeSource& s);   // type >= 2
// Entry points for sources on edges and for the metric of line points: nothing.
void vardoa_edgsrc_();
void vardoa_srclinmet_();

// Intersects `met` (in and out) with `source`: true when the metric changed.
bool vardoa_srcintersect(double* met, const double* source);

// All sources on all vertices of the record's metric (usrmet1): the surface kinds on the boundary
// points by reference, the others on every vertex with its background tetrahedron. Prints
// " number of correction(s) %d \n". ierr 1 (nothing done) without record or table, else 0.
void vardoa_applymshsrc_(msh* mesh, int& ierr);

// The distance fields of every distance source over the background mesh (np vertices, ne
// tetrahedra, 4 vertex numbers each, borrowed by the sources), the walls being the boundary
// triangles of the record whose reference the source lists; `located` gives the background
// tetrahedron of each vertex of the record. Writes "dist.meshb" and "dist.solb" for each field.
void vardoa_updatesource_(msh* mesh, int np, int ne, const double* coordb, const int* elemb, const int* located);
// The same for one source: 1 when a field was built, 0 when the source has no wall triangle.
int vardoa_inidistsource(SizeSource& s, msh* mesh, int np, int ne, const double* coordb, const int* elemb,
                         const int* located);

// The surfaces around each boundary point of the record, for the application routines: the
// vertex-to-triangle map and the list of one point (a point whose surfaces cannot all be listed is
// reported and listed as far as possible).
struct SourcePointSurfaces {
  explicit SourcePointSurfaces(msh& m);
  // The surface references around vertex v (triangle germ from the map); 0 entries without one.
  int list(int v);
  bool has_triangle(int v) const;
  bool matches(const SizeSource& s, int n) const;

  msh& m;
  std::vector<int> tri, refs, faces;
};
