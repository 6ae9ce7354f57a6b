// Element quality, volumes, areas and heights, and element and mesh statistics.
//
// Qualities are stored unnormalised, larger is worse: a regular tetrahedron of the metric measures
// 12 sqrt(3), an equilateral triangle 2 sqrt(3); an element that cannot be measured gets
// kQualInvalid (1e30 in single precision). 6V is six times the signed volume (P2-P1 x P3-P1).(P4-P1);
// h2 the squared minimal height. A tetrahedron or triangle whose first vertex number is not
// positive is deleted: the range routines skip it and leave its result entries untouched.
//
// Criteria of the tetrahedron routines: 1 metric quality, 2 Euclidean dihedral (minus the cosine of
// the largest dihedral angle). An undefined criterion prints its message and ends the run (code 13).
// The metric quality is the mean ratio in the plain mean of the four vertex metrics, except for a
// tetrahedron worse than 1.6 (printed scale) in it and worse than 3 in the log-Euclidean mean of
// metrics that turn from vertex to vertex: it gets the worse of the two values (the plain mean
// overrates elements where anisotropic metrics turn; the reasons and the tests that decide when the
// second mean is taken are in am_qual.cpp).
#pragma once
#include <string_view>

#include "kernel/quality/am_cavvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/cols.hpp"

// ---- quality --------------------------------------------------------------------------------

// Tetrahedra iel1..iel2. iflag: 0, 1 (last flagged had 6V <= 0) or 2 (h2 below htar2).
void qualtet_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord,
              Cols<const double> met, Vec1<double> vol, Vec1<double> qua, Vec1<double> hgt, int& iflag,
              int icrit, double htar2, MetLogMemo* logs = nullptr);
// One tetrahedron p1..p4. `logs` and `qdecided` as for qualtet0vq_.
void qualtet0_(int p1, int p2, int p3, int p4, Cols<const double> coord, Cols<const double> met,
               double& vol, double& qua, double& hgt, int& iflag, int icrit, double htar2,
               MetLogMemo* logs = nullptr, double qdecided = kQualInvalid);
// 6V and quality of one tetrahedron p1..p4 under criterion 1, without the height: the values of
// qualtet0_; returns 1 when 6V <= 0, else 0. `logs`, when given, keeps the vertex metric logarithms
// of the quality for the next calls (the same values; a memo used for nothing else). A caller that
// only compares a quality worse than `qdecided` with qdecided may say so: such a tetrahedron may get
// a smaller value that is still worse than qdecided (the plain-mean one).
int qualtet0vq_(int p1, int p2, int p3, int p4, Cols<const double> coord, Cols<const double> met, double& vol,
                double& qua, MetLogMemo* logs = nullptr, double qdecided = kQualInvalid);
// Criterion 1 on one tetrahedron p1..p4 with the height tested before the quality: the flag and the
// values of qualtet0_, except that a tetrahedron flagged 1 or 2 gets no quality (qua untouched) and
// one flagged 1 no height. `logs` as for qualtet0vq_.
int qualtet0hq_(int p1, int p2, int p3, int p4, Cols<const double> coord, Cols<const double> met, double htar2,
                double& vol, double& qua, double& hgt, MetLogMemo* logs = nullptr);
// As qualtet_ with one flag per tetrahedron; criterion 1 only.
void qualtetswap_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord,
                  Cols<const double> met, Vec1<double> vol, Vec1<double> qua, Vec1<double> hgt,
                  Vec1<int> iflag, int icrit, double htar2);
// Volumes and heights only (Q = 0 for a valid tetrahedron) under criterion 1; criterion 2 as qualtet_.
void qualtetcav_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol,
                 Vec1<double> qua, Vec1<double> hgt, int& iflag, int icrit, double htar2);
// Tetrahedron k under criterion 1 with the squared edge lengths cached in a caller-owned edge table:
// head pairs (smaller vertex, first entry) 1..nhead of capacity mhead, and chained entries
// 1..nnext of capacity mnext (other vertex, next entry or 0, squared length in the mean metric of
// the edge's ends). A full table prints its INCREASE line and ends the run (code 13).
void qualtetlochsh_(int k, Cols<const int> intmat, Cols<const double> coord, Cols<const double> met,
                    double& vol, double& qua, int mhead, int& nhead, Cols<int> head, int mnext, int& nnext,
                    Vec1<int> other, Vec1<int> next, Vec1<double> len2, int& flag);
// Boundary triangles if1..if2: Euclidean area and quality in the averaged metric.
void qualfa_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Cols<const double> met,
             Vec1<double> area, Vec1<double> qua, int icrit);
void qualfa2_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Cols<const double> met,
              Vec1<double> area, Vec1<double> qua, double& qworst, int icrit);
void qualfa0_(int p1, int p2, int p3, Cols<const double> coord, Cols<const double> met, double& area,
              double& qua, int icrit);
// The metric in which the tetrahedron (4 vertex numbers) is regular with unit edges; ierr 1 when the
// system is singular.
void metoftet_(Cols<const double> coord, const int* tet, double* met, int& ierr);

// The quality of the tetrahedron `tet` (4 vertex numbers) in the mean of its vertices' full-matrix
// metrics (9 per vertex, a 3x3 matrix row by row, not necessarily symmetric): S^(3/2) /
// (12 sqrt(3) sqrt|det M| |6V|), S the sum of the squared edge lengths in M; 1 for a regular
// tetrahedron of the metric whatever its orientation, larger is worse, 1e9 when the metric volume
// is zero. A mean matrix with det M <= 0 prints "  ## ERROR: GETTETGEOINFO: INVALID METRIC " and the
// matrix, and goes on with |det M|.
double getelmqua_(const int* tet, Cols<const double> coord, Cols<const double> fullmet);

// ---- volumes, areas, heights ----------------------------------------------------------------

double volsimp_(const double* p1, const double* p2, const double* p3, const double* p4);
void voltetloc0_(int p1, int p2, int p3, int p4, Cols<const double> coord, double& vol, double& hgt,
                 int& iflag);
void voltetloc_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol,
                int iprt, int& ierr);
void voltet_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol,
             double& vmin, double& vmax, int iprt, int& nerr);
// The live tetrahedra iel1..iel2 inside the boundary layer between the colours ilay1 and ilay2
// (isinbl_ over the lower layer's triangles bface, fsufa, their germs vface and the layer colours
// and links blcol, blnxt): mark 1 and quality 1.0, counted in `count` (cleared on entry); the others
// quality 0.0, their marks untouched.
void quabl_(int iel1, int iel2, Cols<const int> intmat, Cols<const int> bface, Cols<const int> fsufa,
            Vec1<const int> vface, Vec1<const int> blcol, Vec1<const int> blnxt, int ilay1, int ilay2, Vec1<int> mark,
            Vec1<double> qual, int& count);
void voltetloc2_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol,
                 int& iflag, int& nneg, double& vmin, double& hmin);
// The cavity test: flag 1 for a non-positive (counted) or numerically flat (not counted) volume,
// 2 for a squared height below htar2; hlast the last h2 computed (-1 if none).
void voltetloc3_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol,
                 int& iflag, int& nneg, double& hlast, double htar2);
void airfa_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Vec1<double> area,
            double& amin, double& amax);
void airfaloc_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Vec1<double> area);
void nortri3_(Cols<const double> coord, int p1, int p2, int p3, double& zero, double* nor);
// Unit normal (c - a) x (b - a) of the triangle (a, b, c), the opposite of its right-hand normal (into
// the mesh for a boundary triangle ordered outwards); the zero vector for a degenerate triangle.
// `unused` is never read.
void gnorfa_out_(int unused, Cols<const double> coord, int a, int b, int c, double* nor);
// Unit face normals (3x4) and the feet of the four heights (3x4); ierr 1 on a null face.
void tetheight_(Cols<const double> coord, const int* tet, double* edg, double* nrm, double* feet, int& ierr);
void optheight_(Cols<const double> coord, const int* tet, double* nrm, double* pts, int* marks, double dist,
                int& ierr);

// ---- statistics -----------------------------------------------------------------------------

void statmetric2_(int np, Vec1<const int> pmark, Cols<const double> met, double& hmin, double& htar,
                  double& hminmrk, double& htar2);
void statmetric_(int np, Vec1<const int> list, Cols<const double> met, double& hmin, double& htar);
void statmesh_(Vec1<const int> iopt, int iprint, int iel1, int iel2, Cols<const int> intmat,
               Vec1<const int> pmark, Vec1<const double> hgt, double htar);
// Per-element measures: edg 3x6 work, nrm 3x4, feet 3x4, dots 6, faceq 4, lens 6.
void statelem_(Cols<const double> coord, Cols<const double> met, const int* tet, double* edg, double* nrm,
               double* feet, double* dots, double* faceq, double* lens, int& ierr);
void eleminfo_(Cols<const double> coord, Cols<const double> met, const int* tet, int& ierr);
void clasedgf_(Cols<const double> coord, const int* tri, double* len2, int* pairs);
void clasedgfr_(Cols<const double> coord, Cols<const double> met, const int* tri, double* len, int* pairs,
                int* order, int mode);
void isort_(int dir, int n, int* a);
void sortr3_(double& a, double& b, double& c);
