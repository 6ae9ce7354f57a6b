// Small vector and element helpers of the point-move family.
#pragma once
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

// r = a x b.
void crosprod3_(const double* a, const double* b, double* r);
// norm = |u|; n = u / norm, or the zero vector when norm is 0. n may be u.
void normvec3_(const double* u, double* n, double& norm);
// Signed volume of (p1, p2, p3, p4).
void qvol_(Cols<const double> coord, int p1, int p2, int p3, int p4, double& vol);
// 6V of (p1, p2, p3, p4); flag 1 when 6V lies below the rounding bound of its triple product.
void qvol2_(Cols<const double> coord, int p1, int p2, int p3, int p4, double& vol6, int& flag);

struct CavMesh;
struct CavLists;
struct CavWork;
class StampCounter;

// Merges the two vertices of an edge through the cavity operator: the vertex to remove (an interior
// one; p2 first when both are) is collapsed onto the other with its ball as the cavity and the
// height target switched off in the options. code 1 when the vertices are not their own images in
// `map`, the germ is deleted, both are boundary points or no candidate succeeds; else 0 with ndel
// the number of tetrahedra deleted. `stamp` and `counter` serve the ball walk.
void merptovemetcav_(int p1, int p2, int germ, Vec1<const int> map, CavMesh& m, int* insiopt, double* insropt,
                     CavLists& cav, CavWork& w, Vec1<int> stamp, StampCounter& counter, int& code, int& ndel);

// Smoothing candidates: a position for vertex ip from its ball, without moving it. flag 0 done, 1
// nothing to average. Ball tetrahedra come with the local index 1..4 of ip in each.
// Volume move target: the weighted mean of the points at the regular-tetrahedron height above each
// face opposite ip (weights min(vele1, 1e4)).
void am_optimsmooqua_(int ip, int nball, const int* ball, const int* ipos, Cols<const int> intmat,
                      Cols<const double> coord, Cols<const double> met, Vec1<const double> vele1, double* pos,
                      int& flag);
// The metric-height form: for each ball entry the point above the centroid of the face opposite ip
// (unit normal of gnorfa_ in face order) at the unit-tetrahedron height sqrt(2/3) in the metric
// 0.25 M_p + 0.25 (M_a + M_b + M_c), M_p re-interpolated from the background logarithms at each
// candidate (am_search0_ from hint(ip), which follows the tetrahedron found) and the height
// corrected up to 10 times until its metric length was within 1% of sqrt(2/3); a failed location
// keeps the previous candidate. The target is the mean of the candidates weighted by
// min(vele1, 1e4). ierr: the state of the last location (0 found, 1 not), or 2 for an empty ball or
// a zero weight sum (pos not written). The vertex count and the unused argument are not read.
void am_optimsmooquanl_(int npoin, int unused, Cols<const double> coord, Cols<const double> met,
                        Cols<const int> intmat, Vec1<const double> vele1, int ip, int nball, const int* ball,
                        const int* ipos, double* pos, const VolBack& bk, Vec1<int> hint, int& ierr);
// Surface move target: the apexes of the unit equilateral triangles erected in each ball triangle on
// the edge opposite ip (weights min(facqua, 1e4)). facnor: the unit normal of each triangle.
void am_optimsmooquasrf_(int ip, int nball, const int* ball, const int* ipos, Cols<const int> bface,
                         Cols<const double> coord, Cols<const double> met, Cols<const double> facnor,
                         Vec1<const double> facqua, double* pos, int& flag);
// Length move target: the mean, weighted by 1/l, of the points at metric length 1 from each
// neighbour of ip along its edge. Each neighbour counts once (visit stamps).
void am_optimsmoolen_(int ip, int nball, const int* ball, const int* ipos, Cols<const int> intmat,
                      Cols<const double> coord, Cols<const double> met, Vec1<int> pstamp, int& stamp, double* pos,
                      int& flag);
// Boundary move target: the mean of the points at the equilateral-triangle height above the centroid
// of every ball face on the boundary (esuel < 1) or between two domains, along the face's unit
// normal (tetrahedron metric the mean of its four vertices); each such face prints its surface
// reference (" lfasu      ") or the neighbour's domain ("  vol domain "). flag 1 with no such face.
// With a target, the ball (npoin vertices) goes to "optim.meshb" with the point at the regular
// tetrahedron height above the last such face, joined to ip.
void am_optimsmoosrf_(int ip, int npoin, int nball, const int* ball, Cols<const int> intmat, Cols<const int> esuel,
                      Vec1<const int> lfasu, Vec1<const int> coltet, Cols<const double> coord, Cols<const double> met,
                      double* pos, int& flag);
