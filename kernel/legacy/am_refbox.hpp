// The refinement box below a body in a supersonic free stream: the points that lie in the Mach cones
// opening downstream of the body are marked, and a per-element value is cleared outside them.
//
// Frame of the flow: x' = e1 . x, y' = e2 . x, z' = v . x with v the unit velocity (no translation).
// The body's faces are projected onto a 2-D grid of square bins across the flow; bins are numbered
// row by row from 1 (b = iy nbinx + ix + 1) and placed by their centre (refbox_bin_centre). The
// stages are reported on standard output and left as point-listing files: "body.faces",
// "remaining.bins.0001" to ".0003" and "marked.points" (with ".pNNNN" after the first and the last
// when the run record `mppinfo` says several processes; null: one process).
//
// Arrays are column views, entities from 1. `chstate` is the free-stream state: density, velocity
// x, y, z, pressure. The two plain stops (no usable velocity, a bin grid that cannot be sized) print
// their lines and end the run through the return point (code 13).
#pragma once
#include <cstdint>

#include "support/cols.hpp"

inline constexpr int kRefBoxBins = 1600;  // target (and capacity) of the bin grid

// The bin grid: nbinx columns, nbiny rows from the origin xy0, rdxy bins per unit length.
struct BinGrid {
  int nbinx = 0, nbiny = 0, nbins = 0;
  double xy0[2] = {0, 0};
  double rdxy[2] = {0, 0};
};

// Centre (x, y) of bin b.
void refbox_bin_centre(int b, int nbinx, const double* xy0, const double* rdxy, double& x, double& y);

// The flow frame of the velocity of chstate: elocb (3 x 3, column-major) holds e1, e2, v as columns,
// rmbef = rmaft = 0; printed. A velocity shorter than 1e-12 or not finite stops the run.
void trrotinfi_(const double* chstate, double* rmbef, double* elocb, double* rmaft);

// Sizes a grid of fewer than mbins bins over the rectangle xminv..xmaxv (dxbin > 1e-14: the desired
// bin size) with 5 % margin; xminv becomes the origin. A grid that cannot be sized, or mbins below 1,
// stops the run.
void makebin2dp_(int mbins, double dxbin, int& nbinx, int& nbiny, int& nbins, double* xminv,
                 const double* xmaxv, double* rdxy);

// The bins met by the faces with lfmark 1 (widened by fac of their x'y' extent): lbfill 1, with the
// lowest and highest z' of those faces in zbmin and zbmax (coord: flow-frame coordinates).
void mimxzbins_(int nface, int nbinx, int nbiny, int nbins, const double* xy0, const double* rdxy, double fac,
                Vec1<int> lbfill, Vec1<double> zbmin, Vec1<double> zbmax, Cols<const int> bface,
                Vec1<const int> lfmark, Cols<const double> coord);

// lfmark 1 for the faces of a body surface (lfasu > 0 and entry 3 of lsurfat positive), else 0.
void markbodyfac_(int nface, Vec1<const int> lfasu, Vec1<int> lfmark, Cols<const int> lsurfat);

// lpmark 1 at the vertices of the marked faces, else 0; lpbody their ascending list (npmfa long).
void gtmrkfacpnts_(int npoin, int nface, int& npmfa, Cols<const int> bface, Vec1<const int> lfmark,
                   Vec1<int> lpmark, Vec1<int> lpbody);

// Per coordinate, the smallest and largest value over the points of lplst (the largest double and
// its negative for an empty list).
void rmimxptslst_(int ndimn, int nplst, Vec1<const int> lplst, Cols<const double> coord, double* xmin,
                  double* xmax);

// The direction that maximises the smallest dot product with the n vectors of vnor (3 each), with
// that score (1 for no vector, which gives the zero direction).
void bestnoco_(int n, const double* vnor, double& cosmin, double& bx, double& by, double& bz);

// The listing writers; false after the "cannot create" (or "cannot write") lines, or the line of a
// symbolic link held under the listing's name (never written through). No marked face
// or point: the message lines, no file, true.
bool outmarkfac_(int npoin, int nface, Cols<const int> bface, Vec1<const int> lfmark, Vec1<int> lpren,
                 Vec1<int> lpinv, Cols<const double> coord, const int32_t* mppinfo);
bool outmarkpts_(int npoin, Vec1<const int> lpmark, Cols<const double> coord, const int32_t* mppinfo);
bool outrembinz_(int nbin, int nbinx, int ipass, Vec1<const int> lbin, Vec1<const double> zbin, const double* xy0,
                 const double* rdxy);

// The refinement box. lpmark (out, npoin): 1 inside the box; lpbody, lpwrk1, lpwrk2: npoin work
// integers; lfmark (out, nface): the body faces; plen: a length per point (read at body points);
// coortr (out): the flow-frame coordinates; relem (nelem): set to 0 for every element with a vertex
// outside the box; lsurfat: 4 integers per surface reference.
// ierr 0: the run went through or ended at one of its reported early returns (no Mach cone, no body
// point, no filled bin, no candidate); 1: the input was refused before anything was marked or
// written (a body face that is deleted or names a point outside 1..npoin, a body point whose plen
// is not a positive finite length: its line names plen and the point); 2: a listing could not be
// written (a listing name held by a symbolic link is refused, not written through). A free-stream state that is not finite stops the run like a missing velocity.
void hrefbxssflow_(int npoin, int nface, int nelem, Cols<const int> bface, Vec1<const int> lfasu,
                   Cols<const int> intmat, Vec1<int> lpmark, Vec1<int> lpbody, Vec1<int> lpwrk1, Vec1<int> lpwrk2,
                   Vec1<int> lfmark, const double* chstate, Cols<const double> coord, Vec1<const double> plen,
                   Cols<double> coortr, Vec1<double> relem, Cols<const int> lsurfat, const int32_t* mppinfo,
                   int& ierr);
