// Geometric support of the boundary: the flat support built from the boundary triangulation, and
// the evaluation and projection operations on a support (cubic Bezier triangles over the boundary
// triangles, cubic Bezier curves over the line edges), which serve a flat support unchanged, and
// its conversions into the node positions of cubic and quadratic curved triangles.
//
// A support over np points, nfa boundary triangles and nedg line edges appends control points to
// the point array: two per line edge (line by line), two per boundary edge that is not a line edge
// (in the order of the boundary edge list), then one per triangle (triangle f gets np' + f). `bfap3`
// holds 7 point numbers per triangle: b1, b2 on edge V1V2 (near V1, near V2), b3, b4 on V2V3, b5, b6
// on V3V1, b7 inside; `ledgp3` 2 per line edge (c1 near its first vertex, c2 near its second).
// In the flat support every edge control point lies at a third of its edge and b7 at the centroid.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The arrays of a support build.
struct SupportBuild {
  int mpoin = 0;           // point capacity (coord, lpoib, pmark)
  int mpoib = 0;           // boundary-point capacity: one line holds at most mpoib + 1 points
  int nfa = 0;             // boundary triangles
  int nedg = 0;            // line edges
  Cols<double> coord;      // ld 3, control points appended
  Vec1<int> lpoib;         // 0 written for every appended point
  Cols<const int> bface;   // ld >= 3; a first vertex not positive marks a deleted triangle
  Cols<const int> fsufa;   // same ld as bface
  Cols<double> norfa;      // ld 3, out: unit triangle normals
  Cols<int> bfap3;         // ld 7, out
  Cols<const int> ledge;   // ld 4: the two vertices, then the continuation at each (< 1: a line end)
  Cols<int> ledgp3;        // ld 2, out
  Vec1<int> pmark;         // point marks (mpoin)
  Vec1<int> emark;         // line-edge marks (nedg)
  int medge = 0;           // capacity of the boundary edge list
  Cols<int> edges;         // ld 2, medge + 1 columns: work
  Vec1<int> elink;         // medge + 1: work
  Vec1<int> heads;         // mpoin: work (chain heads of the edge list)
};

// Builds the flat support. `np` is raised by the appended points; `stamp` is the mark counter of
// pmark and emark. ierr 1 when the point capacity is too small or the boundary edge list full
// (nothing past the line control points is written then). Inconsistent line tables print their
// lines and stop the run (exit code 13).
void am_cadp1_(SupportBuild& sb, int& np, int& stamp, int& ierr);

// Point S and unit normal of the patch (V = tri[0..2], b = cp[0..6]) at the weights (divided by
// their sum). A zero derivative cross product leaves the normal unnormalised.
void am_p3eval_(double w1, double w2, double w3, Cols<const double> coord, const int* tri, const int* cp,
                double* xyz, double* nor);
// Newton projection of X onto one patch from the weights given (at most 11 updates). ierr 1 on a
// singular step (xyz = the current point, weights and normal not written).
void am_invp3eval_(double& w1, double& w2, double& w3, Cols<const double> coord, const int* tri, const int* cp,
                   const double* X, double* xyz, double* nor, int& ierr);

// The surface the projection walks on.
struct SupportSurface {
  Cols<const double> coord;  // ld 3
  Cols<const int> bface;     // ld >= 3
  Cols<const int> fsufa;
  Cols<const double> rface;  // ld 3: unit normals of the flat triangles
  Cols<const int> bfap3;     // ld 7
};
// Projection of X onto the support from the germ triangle `itri` (in/out) with its weights (in/out),
// moving once to the triangles around a vertex (weight >= 0.9999) or across an edge (weight <=
// 0.0001) when that brings the answer nearer with a normal within a dot of 0.2. `nor` in/out.
void am_ginvp3eval_(const SupportSurface& s, StampCounter& counter, Vec1<int> stamp, const double* X, int& itri,
                    double& w1, double& w2, double& w3, double* xyz, double* nor, int& ierr);

// Point G and unit tangent (from Pb towards Pa) of the curve of a line edge at the weights.
void am_p3evallin_(double wa, double wb, Cols<const double> coord, const int* ends, const int* cps, double* xyz,
                   double* tan);
// Newton projection of X onto one curve (at most 11 updates; stops when the distance does not fall).
void am_invp3evallin_(double& wa, double& wb, Cols<const double> coord, const int* ends, const int* cps,
                      const double* X, double* xyz, double* tan, int& ierr);
// The same on line edge `iedge` of the tables (ledge: ld 4, ledgp3: ld 2).
void am_ginvp3evallin_(Cols<const double> coord, Cols<const int> ledge, Cols<const int> ledgp3, const double* X,
                       int iedge, double& wa, double& wb, double* xyz, double* tan, int& ierr);

// ---- conversions for the curved-surface writers -------------------------------------------------

// Point Q of the quadratic Bezier triangle with vertices tri[0..2] and edge control points
// mid[0..2] (edges V1V2, V2V3, V3V1) at the weights (divided by their sum); nor is set to 0.
void am_p2eval_(double w1, double w2, double w3, Cols<const double> coord, const int* tri, const int* mid,
                double* xyz, double* nor);
// The quadratic Bezier triangle that matches the patch at its vertices and edge midpoints: out holds
// 6 points (18 doubles): V1, V2, V3, then the control points of V1V2, V2V3, V3V1.
void am_p3top2_(Cols<const double> coord, const int* tri, const int* cp, double* out);
// Cubic Lagrange node positions of the support: `out` receives, for points 1..np, the vertices
// copied, every line-edge control point moved onto its curve at a third and two thirds of the way,
// every other triangle control point onto its patch at its Lagrange position, and every point that no
// line edge or live triangle reaches copied unchanged. Each point is computed once: its mark takes a
// fresh value of `stamp`.
void am_p3bez2p3lag_(int np, int nedg, int nfa, Cols<const double> coord, Cols<const int> ledge,
                     Cols<const int> ledgp3, Cols<const int> bface, Cols<const int> bfap3, Cols<double> out,
                     int& stamp, Vec1<int> pmark);
// The quadratic mesh of the support: one node per edge at the middle of its curve, numbered np1 + 1,
// ... (np2 the last; np1 at least the largest vertex number), shared by the line edge and the
// triangles that hold the edge. `out` receives the vertices of the live line edges and triangles and
// the new nodes (room for np1 + nedg + 3 nfa points); ednode (one per line edge) and trinode (3 per
// triangle: the nodes of V1V2, V2V3, V3V1) the node numbers. Points that no line edge or triangle
// reaches are not written. pmark/stamp: each vertex is copied once.
void am_p3bez2p2lag_(int nedg, int nfa, Cols<const double> coord, Cols<const int> ledge, Cols<const int> ledgp3,
                     Cols<const int> bface, Cols<const int> bfap3, int np1, int& np2, Cols<double> out,
                     Vec1<int> ednode, Cols<int> trinode, int& stamp, Vec1<int> pmark);
