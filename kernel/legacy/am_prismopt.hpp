// Height correction of the older prism layer by volume maximisation, and its diagnostics: the
// parameter along the extrusion at which a layer tetrahedron's volume polynomial is largest, the
// shortening of the extrusions of the prisms that hold a bad tetrahedron, and the printed volumes of
// every layer prism with their sampled values along the extrusion.
//
// Volumes are measures M = ((b - a) x (c - a)) . (d - a), six times the signed volume; an upper
// point q moves along the extrusion as f + t s (q - f), f = blprv(q), s its scale factor (see
// volparatyp3_ in kernel/legacy/am_prismgeo.hpp). Entities are numbered from 1; arguments named
// `unused` are not read. The plain stops print their lines and end the run (code 13).
#pragma once

#include "support/cols.hpp"

// The layer mesh the correction and the diagnostics read: tetrahedra nele0 + 1..nelem are the
// layer's, each wall triangle (flag 1, reference below refoff) carries one layer element.
struct PrismOptMesh {
  int mpoin = 0, npoin = 0, npoin0 = 0, nelem = 0, nele0 = 0, nface = 0;
  Cols<double> coord;                 // 3 per point
  Cols<const int> intmat, esuel, bface;
  Vec1<double> velem;                 // measure per tetrahedron
  Vec1<const int> lfasu;              // reference per triangle
  Cols<const double> fanor;           // unit layer-side normal per triangle
  Vec1<const int> srfflag;            // per reference, 1 on a layer surface
  int nref = 0;                       // references 1..nref in srfflag
  int refoff = 0;
  Vec1<const int> blprv, blnxt, blcol, lprism;
  Cols<const int> bldat;              // per layer point: row 1 the wall point, row 4 its normal
  int nbp = 0;
  Vec1<double> norlen;                // height per normal
  Vec1<const int> esup1, esup2;       // triangles around p: esup1(esup2(p)..esup2(p + 1) - 1)
};

// The parameter tmax at which V(t) = poly(1) + poly(2) t + ... (npoly 3 or 4 coefficients) is
// largest for the tetrahedron tetp (the npoly == 3 ? 2 : 1 lower points first, colour 1, then the
// upper ones, colour 2) and vmax = V(tmax): ierr 0 for a critical point, with xyz4 the four points
// at tmax (upper points scaled by cfac, ncfac 2 or 3 factors); ierr 1 when V needs no correction
// (tmax 1). A polynomial not positive at its parameter stops. idbg 1 prints the volumes and writes
// "optprism.mesh" with the prism `prism` (6 points).
void getoptco_(int unused, Cols<const double> coord, Vec1<const int> blprv, Vec1<const int> blcol, const int* tetp,
               int npoly, const double* poly, int ncfac, const double* cfac, const int* prism, double* xyz4,
               double& tmax, double& vmax, int idbg, int& ierr);

// xyz4 the points of tet; "optprism.mesh" with the prism and them.
void dbgcoop_(int unused, Cols<const double> coord, const int* tet, double* xyz4, const int* prism);

// Shortens the extrusions so that the upper tetrahedra of the prisms holding a bad tetrahedron get
// their largest volume: tface(f) the parameter of each wall triangle's prism (1.0 for a good prism,
// for a triangle off the layer surfaces and, reported, for an element of fewer than three
// tetrahedra), each upper point pulled to the smallest parameter of the triangles around its wall
// point, norlen scaled alike, the layer measures recomputed and "blpart.cut.meshb" written.
void optlayer_min_(PrismOptMesh& m, Vec1<double> tface);

// For every wall triangle of the layer surfaces: the measures of its prism's tetrahedra, the volume
// polynomials of the two upper ones with the parameter getoptco_ finds, and their sampled volumes
// (minvoltet_). Changes nothing in the mesh.
void histprism_(const PrismOptMesh& m);

// The measure of tetrahedron tets(which) (3 or 2) of the prism on wall triangle iface sampled at 14
// parameters of the extrusion, each sample written to "teth.<l>.mesh"; vol (14 doubles) the measures.
void minvoltet_(const PrismOptMesh& m, int iface, const int* tets, int which, const int* prism, double* vol);
