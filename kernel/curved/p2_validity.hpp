// Validity of curved triangles and tetrahedra of any degree from the Bernstein (control)
// coefficients of their Jacobian determinant: corner coefficients are exact Jacobian values, the
// others only bound it, so a negative one is either decisive or, on request, refined by de Casteljau
// subdivision of the polynomial into smaller sub-elements, down to a fixed depth. Also the checks of single
// quadratic elements straight from the mesh arrays and the report of the invalid triangles of a
// planar quadratic mesh.
//
// Coefficient arrays follow the position order of p2_coefs.hpp (`posTri`, `posTet`). An edge array
// of degree n holds the n+1 coefficients along an edge from its end A to its end B: entry i is the
// coefficient of the multi-index (n-i)A + iB. A subdivision hands its sub-elements to the caller in `out`
// (cleared first; left empty when no subdivision is made): two edge arrays, or 3, 4 or 8 sub-element
// arrays one after another. No routine keeps state; calls on different data may run concurrently.
#pragma once

#include <cstdint>
#include <vector>

#include "support/cols.hpp"

// Refinement result that means invalid (or not decided within the depth).
inline constexpr double kJacInvalid = -30000.0;

// De Casteljau split of an edge array of degree n at the weights (w1, w2): out = left half (c0 ..
// split value) then right half (split value .. cn), 2n+2 values. n < 1 prints "no subdivision".
void SubdivideEdge(const double* c, std::vector<double>& out, int n, double w1, double w2);
// Split at the interior point (u, v, w): sub-triangle k has the point in place of vertex k.
void SubdivideTriangle3(const double* c, std::vector<double>& out, int n, double u, double v, double w);
// Split at the edge points m12, m23, m13 (weights u/(u+v), v/(u+v) ... ) into (V1, m12, m13),
// (m12, V2, m23), (m13, m23, V3), (m23, m13, m12).
void SubdivideTriangle4(const double* c, std::vector<double>& out, int n, double u, double v, double w);
// Weights outside 1e-6..0.999999 or a type other than 3 and 4 print a line and make no subdivision.
void SubdivideTriangle(int type, const double* c, std::vector<double>& out, int n, double u, double v, double w);
// Split at the interior point (u, v, w, t): sub-tetrahedron k has the point in place of vertex k.
void SubdivideTetra4(const double* c, std::vector<double>& out, int n, double u, double v, double w, double t);
// Split at the six edge points into the corner tetrahedra (V1, m12, m13, m14), (m12, V2, m23, m24),
// (m13, m23, V3, m34), (m14, m24, m34, V4) and the four tetrahedra of the inner octahedron around
// m12-m34: (m12, m14, m24, m34), (m12, m23, m24, m34), (m12, m13, m23, m34), (m12, m13, m14, m34).
void SubdivideTetra8(const double* c, std::vector<double>& out, int n, double u, double v, double w, double t);
void SubdivideTetra(int type, const double* c, std::vector<double>& out, int n, double u, double v, double w,
                    double t);

// Refinement results: positive (possibly +inf) proves the sub-element valid and is the smallest minimum
// kept on its smaller sub-elements; kJacInvalid or any negative value means invalid.
double CheckJacobianOnEdge(const double* c, int n, int depth, double w1, double w2);
double CheckJacobianOnTriangle(int type, const double* c, int n, int depth, double u, double v, double w);
double CheckJacobianOnTetra(int type, const double* c, int n, int depth, double u, double v, double w, double t);

// Element verdicts (0 valid, 1 invalid) of a triangle (Jacobian degree 2p-2, work: n+1 doubles) and
// of a tetrahedron (degree 3p-3, edgework n+1 and facework (n+1)(n+2)/2 doubles) of geometric degree
// p. A corner coefficient must be positive; a negative non-corner one is decisive unless flag is
// 1, which refines it.
int CheckTriangleValidity(int p, const double* coef, double* work, int16_t flag);
int CheckTetraValidity(int p, const double* coef, double* edgework, double* facework, int16_t flag);

// Single quadratic elements of coor (3 doubles a point, numbered from 1): iver the vertices, ihon
// the mid-edge nodes ((1,2), (2,3), (3,1) on a triangle, then (1,4), (2,4), (3,4) on a tetrahedron).
void am_checkval_p2tri_(const double* coor, const int* iver, const int* ihon, const int16_t& flag, int& verdict);
void am_checkval_p2tet_(const double* coor, const int* iver, const int* ihon, const int16_t& flag, int& verdict);

// Reports every live triangle (first vertex positive) of a planar quadratic mesh (tri: vertices,
// triho: mid-edge nodes, x and y read) with a negative Jacobian control coefficient or a corner one
// (the Jacobian at a vertex) that is not positive (at most 1e-12 times the square of the largest
// distance between two of its nodes: a flat triangle's zeros and their rounding), then prints and
// returns their count.
int am_p2trivalidity_(int ntri, Cols<const double> coor, Cols<const int> tri, Cols<const int> triho);
// Position (from 1) of (i, j, k) among the degree-n multi-indices; -1 after a line for bad input.
int poscc_(int n, int i, int j, int k);
// Node number (from 1) of the P2 triangle node (i, j, k); -1 after a line when i + j + k != 2.
int p2tribez2lag_(int8_t i, int8_t j, int8_t k);

// Orientation of a planar triangulation (x and y read): the sign of the summed signed area of its
// live triangles, +1 (counter-clockwise) when that sum is not negative.
int p2_planar_orientation_(int ntri, Cols<const double> coor, Cols<const int> tri);
// The live triangles of a planar straight triangulation that are flat or turned against `orient`:
// their doubled signed area times orient is at most 1e-12 times the square of their longest edge.
// Returns their number and the first of them in `first` (0 when none).
int p2_straight_invalid_(int ntri, Cols<const double> coor, Cols<const int> tri, int orient, int& first);
