// The normals of the points where one normal cannot see every face: mirrored normal sets of the
// symmetry planes, the groups of layer faces that sharp edges separate around a point, one extra
// normal per group (multi-normals), the optimal-visibility normal of every point of a list, and the
// most visible point of a ball of tetrahedra.
#pragma once

#include "support/cols.hpp"

class StampCounter;
struct BlTables;

// Capacities fixed in the code.
inline constexpr int kMnorOpt = 800;     // normals of one point in optnorm_
inline constexpr int kMnorGroup = 100;   // normals of one group (and its mirror) in addmnorm_
inline constexpr int kMstackGroup = 100; // stack of the group walk
inline constexpr int kMlistGroup = 50;   // faces of a group in mulnorm_
inline constexpr int kMballGroup = 500;  // faces around a point in mulnorm_
inline constexpr int kMsymOpt = 100;     // symmetry references of one point in optnorm_
inline constexpr int kMostVisibleFaces = 200;  // outer faces of am_mostvisible_

// The face data of a layer surface: triangles (3 vertices a column), the faces across their edges
// (edge k opposite vertex k), their edge numbers and the tag of every edge (only tag 4 separates
// groups), the surface reference of every face, the unit face normals, and the layer code of every
// reference (1 a layer wall, -1 a symmetry plane, 0 neither).
struct BlFaceData {
  Cols<const int> faces, neigh, faedg;
  Vec1<const int> edgtg, fref, blcode;
  Cols<const double> fanor;
};

// Appends to the n normals of `dirs` their mirror images across the plane of face `isym` (edge from
// its vertex 1 to its vertex 2, normal fanor(isym)); past `cap` normals: "INCREASE MNOR" and the run
// ends (code 13).
void addsymnor_(const BlFaceData& d, Cols<const double> coord, int isym, int cap, int& n, double* dirs);

// The group of layer faces (layer code 1) around ip that `seed` reaches across edges through ip
// that are not of tag 4, `excl` left out; seed first. An empty group for a seed or capacity below 1.
// More than `cap` faces or a stack deeper than kMstackGroup: "INCREASE MSTACK" and code 13.
void blgroup_(const BlFaceData& d, int ip, int seed, int excl, int cap, Vec1<int> mark, StampCounter& counter,
              int& n, int* list);

// One extra normal for point ip from the group of nlist faces: their normals (mirrored across the
// symmetry face isym when positive) and their most visible direction, appended to the point's
// record (lplay, found through iplay) with the height of its first normal and scale 1.0. A direction
// that does not see the group, or a full record, only prints (the count stays); a missing first
// normal, a bad height, a bad link or a full normal table end the run (code 13).
void addmnorm_(const BlFaceData& d, Cols<const double> coord, BlTables& t, int ip, int nlist, const int* list,
               int isym);

// The multi-normals of the np points `pts` (germ face of each in `germ`): the faces around each
// point grouped by the tag-4 edges through it, one extra normal per group (addmnorm_); prints the
// number of normals added.
void mulnorm_(const BlFaceData& d, Cols<const double> coord, BlTables& t, int np, const int* pts, const int* germ,
              Vec1<int> fstamp, Vec1<int> mark, Vec1<int> group);

// The optimal-visibility normal of every record of `recs` (stride ld, vertex in word 1, output slot
// in word 4): the normals of the faces around it (esup1/esup2 by vertex; option 0 only faces of
// code not 0, option 1 all), mirrored across each of its symmetry references, and their most
// visible direction into out.col(slot); nout counts them. An option other than 0 or 1, a null face
// normal, a point without a face or a full set print their lines and end the run (code 13).
void optnorm_(int option, const BlFaceData& d, Cols<const double> coord, int ld, int nrec, const int* recs,
              Vec1<const int> esup1, Vec1<const int> esup2, Cols<double> out, int& nout);

// The most visible point of the ball of nball tetrahedra: the centre of the largest sphere inside
// the ball, on the inner side of all its outer faces (a linear programme). ierr 0 with the point,
// 1 without (no feasible point, unbounded, or more than kMostVisibleFaces outer faces, which also
// prints its line). `mark` (per tetrahedron) takes a fresh value of `counter`.
void am_mostvisible_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> mark,
                     StampCounter& counter, int nball, const int* ball, double* point, int& ierr);
