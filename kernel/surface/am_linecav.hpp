// Adjustment of the border of a surface cavity before a new boundary point N is connected to it.
//
// Every border edge (u, v) of the cavity becomes a triangle (u, v, N) of the new fan. Where that fan
// triangle would follow the surface worse than the triangle behind the edge, the triangle behind
// joins the cavity, and the growth goes on from the triangles added, sweep after sweep. It never
// crosses a ridge, an open or a non-manifold edge, and it stops at the capacity of the cavity list.
#pragma once
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The largest number of sweeps of the border adjustment.
inline constexpr int kLineCavSweeps = 21;

// Grows the surface cavity lfac(1..nfac) (capacity mfac) of the new point ipnew. The approximation
// value of a triangle is the smallest of 1 and the dot products of its unit normal with the surface
// normals at its vertices (getfacenormalp3_ with the reference of the cavity triangle examined).
// Across a border edge (u, v) of cavity triangle f the triangle g behind joins when the fan triangle
// (u, v, ipnew) is worse than f at the second decimal and below the bound `tol`. Border edges at
// ipnew and the line edges lline(1..2, 1..nline) between two line points or corners make no fan
// triangle and never grow. The stamp counter is raised once; the cavity triangles carry its value.
// Trace lines with idebug 1. ierr: 0 done; 1 the cavity list is full, or a surface normal could not
// be found (the sweeps then go on, and the 1 stays unless a later stop sets its own code); 2 growth
// needed across an open or non-manifold edge; 3 growth needed across a ridge; 5 still growing after
// 21 sweeps. The triangles appended before a stop stay listed.
void am_linecav_(msh* mesh, double tol, const SrfBoundary& m, Cols<const int> bface, Cols<const int> fsufa,
                 Vec1<const int> lfasu, StampCounter& counter, Vec1<int> fstamp, const SrfBackground& b, int ipnew,
                 int nline, Cols<const int> lline, int mfac, int& nfac, Vec1<int> lfac, int idebug, int& ierr);
