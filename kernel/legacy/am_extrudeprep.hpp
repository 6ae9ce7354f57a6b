// Preparation of the layer normals for the older extrusion: the dihedral angle at a surface edge,
// the unit vector of an edge, the corner height correction of the normals, the grouping of the
// triangles around a point that share one normal, and the addition of a further normal (a
// multi-normal) to a point from such a group. Layer data as in kernel/legacy/am_prismgeo.hpp;
// fanor the unit normal of each boundary triangle, pointing into the domain. Entities from 1;
// the plain stops print their lines and end the run (code 13).
#pragma once

#include "support/cols.hpp"

class StampCounter;

// The dihedral angle in degrees at local edge k (opposite vertex k) of triangle f, seen from the
// domain: 180 flat, below 180 folded towards the domain. An open edge or a neighbour that does not
// link back gives 180 and ierr 1 (ierr untouched otherwise).
double angedge_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor,
                int f, int k, int& ierr);
// The edge (a, b) holding ip as (ip, other) and its unit vector from ip; ierr 1 for a zero length
// (the raw difference is returned).
void edgvec_(Cols<const double> coord, int ip, int a, int b, int* edge, double* vec, int& ierr);
// The first normal of every layer point ending a surface edge of type 4 or 5 gets the factor
// norfac of its corner height (corsiz0_ over the layer triangles of its ball), the height never
// raised past 1.41 times its size. Each point is treated once.
void am_cornorsiz_(int nedge, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor,
                   Vec1<const int> fflag, StampCounter& counter, Vec1<int> pmark, Vec1<int> fmark,
                   Cols<const int> edge, Vec1<const int> etype, Cols<const int> bldat, int nbp,
                   Vec1<const int> lpobl, Cols<const double> norvec, Vec1<const double> norlen, Vec1<double> norfac);
// The triangles around ip flooded from f0 (f0 first, then in joining order) across the edges at ip
// towards triangles of flag 0 other than fx: never across an edge of type 4 (fedge gives the edge
// of each local edge, etype its type); with mode 1, a triangle whose normal is 0.7 or less in
// cosine from f0's is refused (refused = 1) unless the edge has type 5. group holds mstack.
void blgroup0_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> fedge, Vec1<const int> etype,
               Cols<const double> fanor, Vec1<const int> fflag, StampCounter& counter, Vec1<int> fmark, int ip,
               int mode, int f0, int fx, int mstack, int& ngroup, int* group, int& refused);
// The same flood with the edge types replaced by the dihedral angle: never across an edge folded
// past 240 degrees; the normal test of mode 1 on every triangle.
void blgroup1_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Cols<const double> fanor,
               Vec1<const int> fflag, StampCounter& counter, Vec1<int> fmark, int ip, int mode, int f0, int fx,
               int mstack, int& ngroup, int* group, int& refused);

// The layer-normal store a multi-normal is added to: bldat (row 3 the count, rows 4.. the normals of
// each layer point), nordat per normal, norvec, norlen, norfac; nlnor of mlnor normals in use.
struct NormalStore {
  Cols<int> bldat;
  int nbp = 0;
  Cols<int> nordat;
  Cols<double> norvec;
  Vec1<double> norlen, norfac;
  int mlnor = 0, nlnor = 0;
};

// A further normal of point ip for its triangle group (nf triangles): the common direction of
// their normals and of their mirrors in the nsym symmetry planes (symedge: 2 points of each plane,
// symnor its unit normal), height hlay(min(la, lb)); nordat (kind, symval, 0, 0, 0, ip). No
// common direction, or a full column: the report and nothing added.
void addmnorm0_(Cols<const double> coord, Cols<const double> fanor, NormalStore& ns, Vec1<const int> lpobl, int la,
                const double* hlay, int lb, int ip, int nf, const int* group, int nsym, int symval,
                Cols<const int> symedge, Cols<const double> symnor);

// The disabled older extrusion entry: its line, then the run ends (code 13).
[[noreturn]] void extrudebl_();
