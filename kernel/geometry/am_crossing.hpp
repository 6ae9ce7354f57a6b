// Crossing tests of segments and triangles: proximity of two segments, a segment against a
// triangle, two triangles against each other, the exact intersection of two segments, and the
// splitting of crossing edges of a surface at their intersection.
//
// Points are 3 doubles. Triangles given by number are rows of a triangle array (entries 1-3 the
// vertices, leading dimension passed; a first entry below 1 marks a deleted triangle), vertices
// rows of coord (leading dimension ndimn). icross is 1 when a test finds a crossing, else 0;
// tcross a parameter of the crossing as each routine says. Arguments named `unused` are never read.
#pragma once

// Do segments P1P2 and Q1Q2 come within 1 % of the shorter one's length of each other? tcross is a
// parameter of the crossing (along Q1Q2 when both closest points lie inside, else along the segment
// an end point of the other was projected on, 1 for two touching end points).
void csd_sidcros_(const double* p1, const double* p2, const double* q1, const double* q2, int& icross,
                  double& tcross);

// Does segment Q1Q2 cross triangle T1T2T3? tcross is the fraction of the way from Q1 to Q2 at which
// it meets the plane (0.5 for a segment in the plane with an end inside the triangle; a crossing
// found on an edge returns that edge test's parameter).
void csd_volcros_(const double* t1, const double* t2, const double* t3, const double* q1, const double* q2,
                  int unused, int& icross, double& tcross);
// The same, examining a segment whose ends lie on one side only when one end is practically on the
// plane.
void csd_volcrosstri_(const double* t1, const double* t2, const double* t3, const double* q1, const double* q2,
                      int unused, int& icross, double& tcross);

// Does Q1 or Q2 lie inside the triangle, measured in its plane (on an edge counts, on a vertex does
// not)? tcross 0.5 when it does, else 0.
void csd_sidinfac_(const double* t1, const double* t2, const double* t3, const double* q1, const double* q2,
                   int& icross, double& tcross);

// Do triangles it1 and it2 cross (an edge of one against the other, both ways)?
void facecross_(int ndimn, int ld, int unused1, int unused2, int it1, int it2, const int* tris, const double* coord,
                int& icross);

// Exact intersection of segments A1A2 and B1B2: parameters s along A and t along B of their closest
// points; icross 1 when both lie in [0, 1] and the points are within 1e-5. Degenerate or parallel
// segments give ierro 1 after their report, s and t untouched.
void am_sidcros_(const double* a1, const double* a2, const double* b1, const double* b2, int& icross, double& s,
                 double& t, int& ierro);

// Squared length of edge (i, j); flag 1 (and length 0) when i = j.
void am_validedge_(int ndimn, int unused, const double* coord, int i, int j, double& len2, int& flag);

// Splits, pass after pass, every pair of crossing edges of the triangles (ntri of them) at their
// intersection when it lies farther than tol from the four end points: the point is appended to
// coord (npoin grows), both edges are marked deleted (first vertex 0) and four halves appended to
// the edge list (medge edges of 2 vertices, lemark one integer per edge). A point beyond mpoin or an
// edge beyond medge stops the work with ierro 1 after its message. Debug meshes "debug.meshb" and
// "debug-edge.meshb" are written after each pass that split edges.
void am_crossedge_(double tol, int ndimn, int ld, int unused1, int unused2, int mpoin, int& npoin, int ntri,
                   double* coord, const int* tris, int unused3, const int* lfasu, int medge, int& nedge, int* ledge,
                   int* lemark, int* pmark, int& ierro);
