// Layer normals rebuilt from a wall-distance field (one distance to the wall per vertex): from every
// point where a mesh edge crosses the iso-surface of the field at a distance X a ray is shot back
// down the field's gradient over a length 2 X; the wall triangle it reaches gives the gradient
// direction to the primary normals of its three vertices. The ray is followed through the
// tetrahedra by a pipe walk, which lists the tetrahedra a segment crosses and says where it ends.
//
// Tetrahedra: intmat and esuel (ld 4; esuel(k, e) the neighbour across the face opposite vertex k,
// minus the boundary triangle at the boundary), base a germ tetrahedron per vertex. bldat: one record
// of ldbl words per layer point, word 1 the vertex, word 2 non-zero to leave the point alone, word 4
// the primary normal; blprv(v) of a wall vertex is plus or minus its record (0 for none).
#pragma once

#include <vector>

#include "support/cols.hpp"

class StampCounter;

// Statuses of the pipe walk.
inline constexpr int kPipeInside = 0;    // the target lies in the last tetrahedron (or equals the start)
inline constexpr int kPipeNoStart = 1;   // no tetrahedron around the start vertex lets the segment out
inline constexpr int kPipeBoundary = 2;  // the segment reaches the boundary (the triangle when known)
inline constexpr int kPipeNoExit = 3;    // no exit from the ball of the nearest vertex: the walk gives up
inline constexpr int kPipeBeyond = 5;    // a tetrahedron is left beyond the segment's length

inline constexpr int kPipeMball = 5000;  // tetrahedra of a vertex ball
inline constexpr int kDistnormMpipe = 1000;

// The mesh of the walks. coord has room for mpoin vertices: the walk stores its target in the slot
// npoin + 1 (not counted). tstamp (per tetrahedron) and pstamp (per vertex) with counter are the work
// of the vertex balls, the boundary-edge tests and the edge list.
struct PipeMesh {
  int mpoin = 0, npoin = 0, nelem = 0;
  Cols<double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4};
  Vec1<const int> base{nullptr};
  Vec1<int> tstamp{nullptr}, pstamp{nullptr};
  StampCounter* counter = nullptr;
};

// The lists of one walk, sized once and reused from walk to walk.
struct PipeWork {
  std::vector<int> ball = std::vector<int>(kPipeMball + 1), pos = std::vector<int>(kPipeMball + 1);
};

// The pipe of the segment from p to t, started at vertex a (b, the other end of its edge, is only
// printed) in tetrahedron `tet` that holds a: npipe tetrahedra in pipe, each with the distance from
// p at which the segment leaves it in dpipe (the full length for a last one that holds t), every one
// stamped with a fresh value of pcounter in pstamp. near is the vertex nearest to the last face
// crossing (tet when p equals t), bary the four values of the last point-in-tetrahedron test, ifabo
// the boundary triangle reached (0 when none or unknown), status one of the kPipe codes. A walk
// that finds no exit restarts from the ball of the nearest vertex; a restart that has gained nothing
// since the last one ends the walk (kPipeNoExit). No room for the target vertex, more than mpipe
// tetrahedra (the pipe is written to "pipe.meshb") and a failed ball print their lines and end the
// run (code 13).
void am_pipevolsh_(PipeMesh& m, PipeWork& w, int a, int b, int tet, const double* p, const double* t, int& near,
                   double* bary, int mpipe, int& npipe, Vec1<int> pipe, Vec1<double> dpipe, StampCounter& pcounter,
                   Vec1<int> pstamp, int& ifabo, int& status);

// The primary normals of the layer points rebuilt from the field at the distance x (x <= 0: nothing
// is done or printed). grad receives the field's gradient (weight is the recovery's work); ledge
// and ltet the mesh edges and a tetrahedron of each (capacity medge); tstamp (per tetrahedron) and
// count (per vertex) are work, cleared here. A ray that reaches a triangle f whose reference has
// wall(lfasu(f)) == 1 adds its unit direction to the primary normal of each vertex of f with a layer
// record whose word 2 is 0; at the end every normal of a point not left alone is normalised (when
// longer than 1e-3). Prints the counts of untouched, uncorrected/corrected points and of the rays
// that failed. A full edge list prints its lines and ends the run (code 13).
void distnorm_(PipeMesh& m, Cols<const int> bface, Vec1<const int> lfasu, double x, Vec1<const double> field,
               Cols<double> grad, int ldbl, int nlayer, Vec1<const int> bldat, Vec1<const int> blprv,
               Cols<double> blnor, Vec1<const int> wall, Vec1<double> weight, int medge, Cols<int> ledge,
               Vec1<int> ltet, Vec1<int> tstamp, Vec1<int> count);
