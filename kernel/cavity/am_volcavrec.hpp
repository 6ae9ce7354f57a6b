// Reconnection of a volume cavity: its re-meshing as the ball of one of its own boundary vertices.
// The boundary of a cavity is the one bryvolcav_ collects: boundary triangles lfac (vertices in
// bface order, normal out of the mesh), pairs (local face k, cavity tetrahedron t) towards the
// tetrahedra outside, and boundary points. The tetrahedron a triangle (a, b, c) forms with a vertex
// o is (a, c, b, o); the one a pair (k, t) forms with o is (face k of t in face order, o). A test
// tetrahedron is measured by qualtet0_ under criterion 1 without height target and is invalid when
// flagged or when its 6V is not positive.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// The largest vele1 of the tetrahedra list(1..n) and its position in the list (the first on ties;
// position 1, and the value of entry 1 or 0, for a list of fewer than two).
void qworstvolcav_(int n, Vec1<const int> list, Vec1<const double> vele1, double& qworst, int& ipos);

// The worst quality of the reconnection of the boundary (lfac(1..nfac), pairs(1..npair)) to ip,
// skipping the triangles and faces that hold ip. ierr 0, or 2 at the first invalid tetrahedron
// (after the line "quav iroff, vele0" with the flag and 6V). ip < 1 returns at once (0, 0).
void quavolcav_(Cols<const double> coord, Cols<const double> met, Cols<const int> bface, Cols<const int> intmat,
                int nfac, Vec1<const int> lfac, int ip, int npair, Cols<const int> pairs, double& qworst, int& ierr);

// The best reconnection vertex among cand(1..ncand) (entries below 1 skipped): the one of smallest
// worst quality, the first on ties. A candidate invalid against a boundary triangle is negated in
// the list; one invalid only against a pair face is dropped and left as it is. ibest 0 and qbest
// 1e30 when none survives, with ierr 1; else ierr 0.
void bstinsvolcav_(Cols<const double> coord, Cols<const double> met, Cols<const int> bface, Cols<const int> intmat,
                   int nfac, Vec1<const int> lfac, int ncand, Vec1<int> cand, int npair, Cols<const int> pairs,
                   int& ibest, double& qbest, int& ierr);

struct RemSelWork;

// The best reconnection vertex with the correction of the cavity: for each candidate of
// cand(1..ncand), in order, the initial cavity (the tetrahedra of init(1..ninit), entries (t, k);
// the boundary triangles across face k start the cavity's triangle list) is corrected for it by the
// operator's first step (with ivolonly set) and reduced by am_vredcav_ (height target htar2, the initial tetrahedra protected), its
// boundary is collected (lfac, pairs with their capacities; cand itself takes the boundary points,
// capacity mpts, the candidates being copied first) and the worst quality of its reconnection is
// measured; a candidate failing any of these is dropped. The smallest worst quality wins (ties: the
// first). ierr 100 with no candidate left; else ibest, qbest, and, when qbest lies below qref, the
// cavity of ibest rebuilt in cav (first step, enlargement remselvo_ with the vertex flags lpoib and
// colpoi, reduction); a rebuild that fails prints "THIS SHOULD NEVER HAPPEN (bstinsvolinccav)" and
// ends the run (code 13). A reconnection found invalid prints "quav iroff, vele0" and leaves ierr 2
// unless a later candidate wins.
void bstinsvolinccav_(int insdum, int* insiopt, double* insropt, CavMesh& m, CavWork& w, RemSelWork& sel,
                      Vec1<const int> colpoi, double htar2, int ninit, Cols<const int> init, CavLists& cav,
                      int ncand, Vec1<int> cand, int mpts, int mfac, Vec1<int> lfac, int mpair, Cols<int> pairs,
                      double qref, int& ibest, double& qbest, int& ierr);

// Capacities of the shell reduction of a Steiner point.
inline constexpr int kRedShell = 2056;  // tetrahedra of one shell, and boundary triangles
inline constexpr int kRedPairs = 1024;
inline constexpr int kRedPoints = 512;

// Reduces the ball of the Steiner point ip (ball(1..nball)) edge by edge: for each live ball
// tetrahedron and each of its three edges (ip, q), the shell of the edge is re-meshed by the cavity
// operator as the ball of the best reconnection vertex of its boundary (ip and q excluded); the
// first success moves on to the next ball tetrahedron. mode 2 measures each shell against its own
// worst quality instead of the ball's, and with mode above 0 a best reconnection worse than that
// reference skips the remaining edges of the tetrahedron. Every vertex of each new tetrahedron takes
// it as its germ in `base`. nsucc: the reconnections made; ielem: a live tetrahedron holding ip
// among those the last one created (0 when none). The ball's qualities are read from m.vele1.
void am_cavreduball_(int mode, int ip, int nball, Vec1<const int> ball, CavMesh& m, const int* insiopt,
                     const double* insropt, CavWork& w, Vec1<int> base, int& nsucc, int& ielem);
