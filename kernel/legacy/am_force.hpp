// The forced layer mesher's small tools: the ray-triangle crossing of a wanted layer edge, the
// line-plane and line-line solvers, the edge split at a given position (no metric) and the record
// of the best and second-best candidate edges of the column alignment. No run calls them.
#pragma once
#include "kernel/cavity/am_locsplit.hpp"
#include "support/cols.hpp"

// Smallest |D . n| of a ray crossing a plane, and smallest |det| of the line-line system (1e-6 and
// 1e-12 as single-precision values).
inline constexpr double kForceParallel = double(1e-6f);
inline constexpr double kForceLineDet = double(1e-12f);

// The crossing of the ray P0 + t D (t > 0) with the triangle (t1, t2, t3): itype 0 none (parallel,
// behind or outside), 1 inside (ivert the nearest vertex, iedge its two largest-weight vertices),
// 2 on the edge iedge, 3 at the vertex ivert; bary the signed barycentric weights, x the crossing,
// area the doubled area and nrm the unit normal. A flat triangle gives ierr 1 (nrm the raw normal,
// area 0).
void edgefa_(const double* p0, const double* d, int t1, int t2, int t3, Cols<const double> coord, int& itype,
             int* iedge, int& ivert, double* bary, double* x, double& t, double& area, double* nrm, int& ierr);

// The parameter t where P0 + t D meets the plane through q with normal n; ierr 1 (t 0) when
// |D . n| is below kForceParallel.
void lineface_(const double* p0, const double* d, const double* q, const double* n, double& t, int& ierr);

// The closest points P1 + s D1 and P2 + t D2 of two lines; ierr 1 with s and t untouched when the
// lines are parallel within kForceLineDet.
void lineline_(const double* p1, const double* d1, const double* p2, const double* d2, double& s, double& t,
               int& ierr);

// One candidate edge of the column alignment: its far vertex, its index in the edge list, its
// length, its deviation from the normal and the tetrahedron holding it.
struct ForceCandidate {
  int iv = 0, k = 0;
  double len = 0.0, dev = 0.0;
  int elem = 0;
};

// Moves the best candidate to the second and records (iv, k, len, dev, ledel(k)) as the best.
void blminedg_(int iv, int k, double dev, double len, Vec1<const int> ledel, ForceCandidate& best,
               ForceCandidate& second);

// Splits the edge (p1, p2) held by ielem at x: the new point npoin + 1 with its ball (lball, with
// the point's local index in lnball, nball entries; mball its capacity). ierr 0 done, 1 no room
// (imem 1 when the point, element or ball capacity is the cause) or a failed shell walk, 2 a
// boundary edge, 4 a half of non-positive or unreliable volume; nothing but the coordinates of the
// unused slot npoin + 1 changes on a refusal. The new elements get emark 0 and their six-fold
// volume in elvol; the new point lpoin = itself, pmark 0 and lpoib 0.
void newptgeo_(SplitMesh& m, int p1, int p2, int ielem, const double* x, int mball, int& nball, Vec1<int> lball,
               Vec1<int> lnball, SplitWork& w, int& imem, int& ierr);
