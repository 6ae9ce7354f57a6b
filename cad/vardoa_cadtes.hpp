// Tessellation of a CAD face in its parameter plane: an adaptive quadtree over the face's parameter
// rectangle, a quad split in four until the surface over it is flat enough in space (its centre
// within tol of the mean of its corners and within eps of the radius of curvature there, or within
// hmin/2), each vertex with its point, curvature and curvature metrics, and a conforming
// triangulation that fans every hanging vertex around its quad's centre. Vertices sit on a 2^30
// grid over the parameter rectangle so that shared corners and side midpoints are found exactly.
#pragma once
#include <cstdint>

#include "cad/vardoa_occ.hpp"

struct HybridHashTable;

struct CadTess {
  double umin = 0, umax = 0, vmin = 0, vmax = 0;  // the face's range widened by 1e-8
  int mvert = 0, nvert = 0;
  uint32_t* iuv = nullptr;  // 2 per vertex: grid positions
  double* xyz = nullptr;    // 3 per vertex
  double* curv = nullptr;   // the larger absolute principal curvature
  double* met = nullptr;    // 6 per vertex: the 3-D curvature metric
  double* uvmet = nullptr;  // 3 per vertex: (m11, m12, m22) in the parameter plane
  double* nor = nullptr;    // 3 per vertex: the unit normal
  int mquad = 0, nquad = 0;
  int* quads = nullptr;     // 4 per quad: corners counter-clockwise in (u,v)
  int* qcentre = nullptr;   // the vertex at each quad's centre
  int* qlevel = nullptr;    // depth in the quadtree
  int mtri = 0, ntri = 0;
  int* tris = nullptr;      // 4 per triangle: three vertices and a free entry
  int mqueue = 0, nqueue = 0, qpos = 0;
  int* queue = nullptr;     // quads still to examine
  HybridHashTable* mid = nullptr;  // quad side (smaller vertex first) -> midpoint vertex
  ego face = nullptr;
  // Set by the caller before vardoa_CadTess. The budget: at most maxvert vertices (0: 2^19), past
  // which the quads stay as they are (capped is then 1) rather than the tessellation failing. A
  // boundary cut finer than the face: nfine positions (u, v, their spacing in space) in `fine`;
  // quads near one are split until they are at most three times its spacing across, as long as that spacing is
  // below a quarter of the face's own size there, so that the points of a coarse face grade from
  // its fine boundary instead of leaving it one fan of long triangles. The caller owns `fine`.
  int maxvert = 0;
  int capped = 0;
  const double* fine = nullptr;
  int nfine = 0;
  double* gsize = nullptr;  // 1 per vertex: the spacing of the grading it was placed for (0: none)
};

// Builds the tessellation of `face` (k the curvature degree, aniso the law of the curvature metric,
// tol > 0 the absolute deviation, eps the relative one, hmin (negative: none), hmax, rmax the
// metric bounds): 0, or a non-zero status (1 for a refused face or tol <= 0, or a quad whose
// deviation is not finite: coordinates past the range of doubles). The record's budget, and its
// fine boundary when set, are read (see CadTess). Memory that cannot be had for its lists (here or in
// vardoa_GenTessMesh) ends the run with code 5: a sound face is no damaged one.
int vardoa_CadTess(int k, ego face, int aniso, CadTess* tess, double tol, double eps, double hmin, double hmax,
                   double rmax);
// Appends the vertex at grid position iuv: 0, or 1 when the lists cannot grow, the face cannot
// be evaluated there (or gives a point or derivative that is not finite) or the tessellation
// already holds its budget of vertices.
int vardoa_AddCadTessVert(int k, CadTess* tess, const uint32_t* iuv, int aniso, double eps, double hmin, double hmax,
                          double rmax);
// Triangulates the quads (each side's hanging midpoints fanned around the quad's centre): 0, or 1
// when the triangle list cannot grow.
int vardoa_GenTessMesh(CadTess* tess);
// Splits triangle `tri` (centre, side[0], side[1]) at the side's midpoint when there is one, and
// so on recursively: 0, or 1 when the list cannot grow.
int vardoa_CheckTessTri(CadTess* tess, int tri, const int* side);
// Recomputes every vertex's metrics at degree k, without the size bounds of the building.
void vardoa_setTessMetric(int k, int aniso, CadTess* tess, double eps, double hmin, double hmax, double rmax);
// Writes "<name>.mesh" (in space when `space` is not 0, else in the parameter plane) and
// "<name>.sol" with the matching metrics. Returns 1.
int vardoa_PrintCadTess(int space, const char* name, const CadTess* tess);
// Frees every list and the midpoint table; capacities and counts go to 0. 1 for a null record.
int vardoa_FreeCadTess(CadTess* tess);
