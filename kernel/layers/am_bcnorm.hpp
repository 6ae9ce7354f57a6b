// Boundary conditions on the layer normals at the border of a layer wall: a normal of a point that
// touches a surface without a layer (a symmetry plane or any other boundary) is projected onto the
// plane of that one neighbouring surface, or turned along the ridge edge where two of them meet at
// the point, so that the layer is never extruded through the boundary. And the size rule of a
// leaning normal: its size is stretched so that its height above the wall faces stays the same.
//
// Triangles: bface (ld 4), fsufa (word k across local edge k), lfasu, fanor (unit normals); lcode:
// the layer code per reference (1 wall, -1 symmetry plane, 0 other). nbcsta, one record of ldst
// words per normal: word 1 the condition (0 free, 1 along a ridge edge, 2 in a surface), word 3 the
// triangle of the plane (2) or holding the ridge edge (1), word 4 the triangle across that edge.
#pragma once

#include "support/cols.hpp"

class StampCounter;

inline constexpr int kBcMref = 2000;   // neighbouring surfaces of one normal
inline constexpr int kBcMball = 500;   // triangles of a surface ball

// The conditions on every normal of the layer points of tag 2 or 3, or with an edge of tag 3
// (edgtg through faedg) in their surface ball. The ball of vertex v starts from the triangle
// germs(ivgerm(v)); fstamp and counter are its work. Prints the two counts. A failed ball, a full
// surface list, a null projected normal and a null ridge edge print their lines and end the run
// (code 13).
void bcnorm_(Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu, Cols<const int> fsufa,
             Vec1<const int> ivgerm, Vec1<const int> germs, Vec1<int> fstamp, StampCounter& counter,
             Vec1<const int> edgtg, Cols<const int> faedg, int ldbl, int ldst, int nbl, Vec1<const int> bldat,
             Cols<double> blnor, Vec1<int> nbcsta, Vec1<const double> blhgt, Cols<const double> fanor,
             Vec1<const int> lcode);

// The condition on normal n of vertex v whose surface ball (nball triangles `ball`) is given;
// nsurf and nridge count the normals put in a surface and along a ridge; flag is set to 0. The
// record of n is written as by bcnorm_ (an empty ball: word 1 = 0), other words left as they are.
void blbdry_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
             Vec1<const int> lcode, int v, int n, int nball, Vec1<const int> ball, int ldst, Vec1<const double> blhgt,
             Cols<double> blnor, Vec1<int> nbcsta, Cols<const double> fanor, int& nsurf, int& nridge, int& flag);

// The mean of h / (f.normal) over the wall triangles f of the ball that the normal sees; with none,
// the report, ierr = 1 and hcor = h.
void corsiz_(Vec1<const int> lfasu, Cols<const double> fanor, Vec1<const int> lcode, int v, int nball,
             Vec1<const int> ball, const double* normal, double h, double& hcor, int& ierr);
