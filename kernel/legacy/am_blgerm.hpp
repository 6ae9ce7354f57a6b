// Layer colouring of the older layer code: the three tetrahedra of a layer prism (lower triangle
// a, b, c with the points a', b', c' above: T1 three lower vertices and one upper, T2 two and two,
// T3 one and three) take the layer number in coltet; coloured tetrahedra leave a set whose rest
// must stay face-connected; the germs are refreshed after a layer insertion. No run calls them.
//
// A point is lower for layer L when 0 < blcol <= L, upper when blcol = L + 1; blprv and blnxt give
// the point directly below and above on its layer normal.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Work stack of remcoltet_.
inline constexpr int kRemColStack = 1000;

// The layer links and the tetrahedra of the colouring.
struct BlColour {
  Vec1<const int> blprv, blnxt, blcol;
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4};
  Vec1<int> coltet;
  int debug = 0;
};

// Colours with L the other two tetrahedra of the prism whose first tetrahedron is t1 (its upper
// vertex the local vertex iup; the lower triangle the face opposite it). A prism collapsed onto the
// upper vertex colours nothing; t1 itself is not coloured.
void blcolortet_(const BlColour& c, int layer, int t1, int iup);

// The step from a candidate second tetrahedron t2 (two lower and two upper vertices standing on
// the lower triangle p1, p2, p3) to the third: t2 is coloured, then the neighbour across the face
// opposite its lower vertex under an upper one (stored back into t2) is coloured when it has one
// lower and three upper vertices standing on the triangle. Any other configuration stops silently;
// a deleted third tetrahedron is reported.
void blcolortet2_(const BlColour& c, int& t2, int p1, int p2, int p3, int layer);

// Drops from the set list(1..n) every tetrahedron with a non-zero drop entry (its entry becomes 0)
// and checks the rest is face-connected: ierr 0, 1 (nothing left) or 2 (not connected), each
// reported. The stamp always goes up by 2; more than kRemColStack tetrahedra on the stack stop the
// run (code 13).
void remcoltet_(Cols<const int> esuel, int& stamp, Vec1<int> mark, Vec1<const int> drop, int n, Vec1<int> list,
                int& ierr);

// The germs after a layer insertion (tetrahedra nelem0 + 1 .. nelem, triangles nface0 + 1 .. nface:
// each new triangle's vertices must be boundary points, else the run stops with code 13), then,
// with icol 0, the ball of ip (capacity mball, into nball, ball, pos): each ball tetrahedron of
// three vertices of colour L and one of L + 1 is coloured with L and starts the colouring of its
// prism, and every coloured ball tetrahedron gives its colour to its boundary triangles (fcol). A
// failed ball walk stops the run.
void updatebase_(const BlColour& c, int layer, int icol, int nelem0, int nelem, int nface0,
                 int nface, int ip, Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase, Cols<const int> bface,
                 Vec1<int> fcol, Vec1<int> tstamp, StampCounter& counter, int mball, int& nball, Vec1<int> ball,
                 Vec1<int> pos);

// ---------------------------------------------------------------------------------------------
// Germ cavities of layer points

// Capacity of the balls and surface balls of the germ cavities.
inline constexpr int kBlGermBall = 1000;

// The mesh of the germ cavities: bconi and bconr columns of lbconi and lbconr entries (entry 4 of
// bconi the point type), the layer colours of tetrahedra and points, the marks of tetrahedra and
// triangles with their counter, and the point and boundary-point counts with their capacities.
// nelem, nface, lfasu (the triangle references) and iopt serve only the stage dumps of point 113
// (iopt null: none).
struct BlGermMesh {
  int mpoin = 0, npoin = 0, mboun = 0, nboun = 0, lbconi = 6, lbconr = 5;
  int nelem = 0, nface = 0;
  Vec1<const int> lfasu;
  const int* iopt = nullptr;
  Cols<double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> coltet, blcol;
  Vec1<int> lpoib, lpoin;
  Cols<int> bconi{nullptr, 6};
  Cols<double> bconr{nullptr, 5};
  Vec1<int> tmark, fmark;
  StampCounter* counter = nullptr;
};

// The ball of ip (from germ) as a germ cavity: with mode 1 without its coloured tetrahedra, the rest
// face-connected (else ierr 1 or 2 with the report naming `upper`, and empty lists); the cavity's
// boundary triangles, each face in order (a triangle between two cavity tetrahedra twice). A
// failed ball walk stops the run (code 13).
void redublgerm0_(BlGermMesh& m, int mode, int ip, int germ, int upper, int& ncav, Vec1<int> cav, int& nfcav,
                  Vec1<int> fcav, int& ierr);

// The germ cavity of the point above ip: with newpt a new point npoin + 1 (with, for a boundary
// point and ibdry not 0, a new boundary point copying ip's columns, its type one less) placed at
// 1.2 h along nrm; with newpt 0 the given point `newp` moved to exactly h along it. The cavity: the
// ball tetrahedra (uncoloured only with filter), the surface-ball triangles of a new boundary point
// (with filter, not those whose three vertices are at colours L and L - 1, colour 0 being outside
// the layers: at layer 1 only those whose three vertices are at colour 1). For point 113 at the
// stage-dump verbosity (3 and above) "ballcol.meshb", "ball.meshb", "ballfr.meshb" and
// "smoo_3.meshb" show the cavity, the surface ball and the coloured mesh. Full capacities and
// failed walks stop the run (code 13).
void creablgerm_(BlGermMesh& m, int newpt, int filter, int ip, int gface, int gtet, int layer, double h,
                 const double* nrm, int ibdry, int& newp, int& newb, int& ncav, Vec1<int> cav, int& nfcav,
                 Vec1<int> fcav);

// The unfinished insertion beyond a target point: the new point (and boundary point) of ip placed
// at 1.2 times the way to `target`, the cavity of redublgerm0_, then the line " stop replace
// insgeogen by insmetgen " and the end of the run (code 13).
void insblpoint_(BlGermMesh& m, int mode, int ip, int gtet, int target, int& newp, int& newb, int& ncav,
                 Vec1<int> cav, int& nfcav, Vec1<int> fcav, int& ierr);
