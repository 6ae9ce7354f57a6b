// Matching the discrete CAD of a front surface (its corners and the lines between them) with the
// same description extracted from a background surface: every front corner must coincide with a
// background corner (squared distance below 1e-12), and each front line then gets the background
// line between the matched corners.
#pragma once

#include "kernel/locate/am_dcadline.hpp"
#include "support/cols.hpp"

inline constexpr int kFindbkcadCorners = 2000;  // corners of each surface
inline constexpr int kFindbkcadCells = 16;      // bucket cells per axis over the box of the corners

// A surface triangulation with its coordinates and line queries.
struct CadSurface {
  int npoin = 0;
  int nface = 0;
  Cols<const double> coord;  // ld >= 3
  const LineQuery* q = nullptr;
};

// The bucket cell (0 .. 16^3 - 1) of point p in the box [bmin, bmax]: per axis the integer part of
// 16 (p - bmin) / (bmax - bmin), 16 taken as 15 and, for x, 0 taken as 1 (a flat axis gives 0).
int findbkcad_cell(const double* p, const double* bmin, const double* bmax);

// The projection of p on the line through a and b: the foot pn = a + lambda (b - a) and lambda (not
// clamped), with the trace lines " A   ", " B   ", " P   ", " Pn  ", " lbd ". A segment of squared
// length at most 1e-15 prints "  ## ERROR: INSEG: NULL SEGMENTS " and gives the foot a and lambda 0.
void inseg_(const double* p, const double* a, const double* b, double* pn, double& lambda);

// The front corners are its boundary points of type (bconi entry 4) 0 or below (entry 1 their
// vertex; nbpoi points); the background corners the vertices where depline_ finds two or more lines.
// Different corner counts: the message and ierr 1. A front corner without a background corner at
// it: the corner listing and the run ends (exit code 13). Then the front lines (am_lincad_ into
// dlinf, lplinf; nline of them) and the background lines between the matched corners (am_lincad2_
// into dlinb, lplinb), the first of each written to "dline.mesh" and "bline.mesh", and a trace of the
// front line points projected on the background line segments. `match` holds 2 integers per front
// vertex (entry 1 the background corner); workf and workb one integer per front / background vertex;
// mboun and mline the capacities of the point lists and line tables of both surfaces.
void am_findbkcad_(const CadSurface& front, Cols<const int> bconi, int nbpoi, const CadSurface& back, int mboun,
                   int mline, int* match, int& nline, int* dlinf, int* lplinf, int* dlinb, int* lplinb, int* workf,
                   int* workb, int& ierr);
