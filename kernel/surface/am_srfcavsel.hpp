// Two ways of shaping the surface cavity of a new boundary point besides the metric Delaunay-like
// reduction: by the metric proximity of the existing vertices, and by the quality of the fan of a
// point inserted on a line.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"
#include "support/cols.hpp"

// Reasons of lenselfa_ besides 0.
inline constexpr int kLenSelLowerType = 1;  // a vertex of lower type than the point is too close
inline constexpr int kLenSelCorner = 2;     // a corner is too close to a new corner

// Grows the surface cavity lfac[0..nfac-1] (capacity mfac) of the new point ip: every border vertex
// v within metric length `bound` of ip that is not of lower type than ip (nor a corner next to a new
// corner) brings its surface ball into the cavity, and the scan starts again over the grown list;
// a closer vertex of lower type sets the reason kLenSelLowerType, a corner next to a new corner
// kLenSelCorner. Then the volume cavity esup[0..nesup-1] (capacity mesup) of the surface cavity.
// ierr: that of the volume cavity; a surface ball that cannot be listed ends the run after
// "  ## ERROR: BALLFR_NM FAILS IN INSNEWPSURF ".
void lenselfa_(SrfEdgeMesh& m, int ip, double bound, int mfac, int& nfac, int* lfac, int mesup, int& nesup, int* esup,
               int& reason, int& ierr);

// The fan of point ip over its cavity lfac[0..nfac-1], with the line edges lines(1..2, 1..nline):
// when `extend`, a neighbour g across a border edge (u, v) joins the cavity when the two triangles
// ip would make with g's other edges both face within 60 degrees of (ip, u, v) and are no worse
// than it (edges on lines, through ip or on ridges excluded). Returns the worst quality of the final
// fan (0 for an empty cavity). A neighbour joins only while the list (capacity mfac) has room.
// An inconsistent neighbour relation ends the run after "  ## ERROR: QUASELFA: INVALID TOPO ".
double quaselfalin_(SrfEdgeMesh& m, int ip, bool extend, int nline, Cols<const int> lines, int mfac, int& nfac,
                   int* lfac);
