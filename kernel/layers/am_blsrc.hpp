// Metrics of the boundary layer from the wall: the wall metric of the front triangles in the flat
// frame, and a layer-law metric from the wall distance.
#pragma once

#include "support/cols.hpp"

class StampCounter;
struct LocSurface;

// blmet (6 per point, 1..npoin, overwritten): at every vertex of a front triangle the area-weighted
// mean of the logarithms of the triangles' implied metrics (unit edges), each written in the flat
// frame (the triangle's normal turned onto e_z); zero elsewhere. A triangle of zero area, or one
// whose implied metric cannot be solved for, adds nothing. `tags` (per point) takes one fresh value
// of `counter`.
void am_blsrcmetsurf_(int ldc, int ldf, int unused, int npoin, int nfabo, Cols<const double> coord,
                      Cols<const int> bfabo, StampCounter& counter, Vec1<int> tags, Cols<double> blmet);

// The layer index of the geometric law of first height h0 and ratio r at wall distance d: the
// integer part of ln(((d (r - 1) + h0) / h0) / r) / ln r, at least 0.
int am_bllayerindex_(double d, double h0, double r);

// Every point's metric `met` intersected with the layer metric of its wall distance `dist`: the
// background metric interpolated in the host triangle `host` of the point (bakmet on the vertices
// of baktri, weights `local`, clipped to 0 and renormalised in place), its eigenvectors turned so
// that e_z goes to the direction of the distance gradient (recovered on the tetrahedra into
// `grad`; a zero gradient turns nothing), its smallest
// eigenvalue replaced by max(1/h^2, the two others) with h = h0 r^N (N = am_bllayerindex_).
// A point without host triangle (host 0) keeps its metric.
void am_hnormetbak_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> dist,
                    Cols<double> met, Cols<double> grad, double h0, double r, Cols<const int> baktri,
                    Cols<const double> bakmet, Cols<double> local, Vec1<const int> host, Vec1<double> work);

// Per triangle of `tris` (vertices in entries 1-3): logs (ln l1, ln l2, 0) of its implied metric and
// its frame (E1, E2, N by columns: the eigenvectors in the triangle's plane and their cross product,
// not turned). ierr: the solver's flag of the last triangle (1 for a degenerate one, whose entries
// are then zero).
void bfacemetlog_(int ldc, int ldf, int, int, int ntri, Cols<const double> coord, Cols<const int> tris,
                  Cols<double> logs, Cols<double> frames, int, int& ierr);

// Entries of the layer size sources that do nothing.
void am_blsrcfrontpoin_();
void am_blsrcmetpoin_();

// The metric at point x (number ip, for the message) from the wall field blmet: x located on the
// wall surface (with its face normals) from the germ triangle (in/out), the field interpolated at its foot (weights clipped
// and renormalised), its smallest eigenvalue (the flat-frame normal) given the size 0.1 and the two
// others exponentiated, the result turned from e_z to the direction from the foot to x (not turned
// for a point on the wall, whose direction is zero). dist -1, tri 0 and ierr 1 when the germ is not
// a triangle of the wall or the location fails.
void am_setblmet_(const LocSurface& wall, StampCounter& counter, Vec1<int> stamp, Cols<const double> blmet,
                  int& germ, int ip, const double* x, double& dist, int& tri, double* dir, double* met, int& ierr);

// A direction at point ip: the boundary normal (bconr entries 3 to 5) of a boundary point, else the
// direction field dirbk of the background tetrahedron host(ip) weighted by the point's absolute
// barycentric coordinates; an interior point without host prints " invalid back " and gets zero.
void am_bldir_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> bconr, Cols<const double> bcoord,
               Cols<const int> btets, Vec1<const int> host, Cols<const double> dirbk, int ip, double* dir);
