// The preparation of a point move of the older layer code: edges of the tetrahedra around a vertex
// are swapped until every one of them stays valid with the vertex at its target. No run calls it.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Invalid tetrahedra one round may list.
inline constexpr int kSwap2MovList = 100;

// The mesh of swap2mov_: counts and capacities, the arrays the swaps rewrite, the stored measures of
// the tetrahedra, the point germs (tetrahedra, and boundary triangles of boundary points), the walk
// stamps with their counter and the swap mark per tetrahedron (1 on a tetrahedron made here).
struct Swap2MovMesh {
  int melem = 0, mpoin = 0, npoin = 0, nelem = 0;
  Cols<double> coord{nullptr, 3};
  Cols<double> met{nullptr, 6};  // the scratch slot takes the metric of the vertex
  Cols<int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4};
  Vec1<const int> lpoib;
  Vec1<double> volel, quael, hgt;
  Vec1<int> base, fbase, tstamp, smark;
  StampCounter* counter = nullptr;
};

// Swaps edges at ip until its ball (from its germ; capacity mball, into nball, ball, pos) is valid
// with ip at `target` (written into the scratch slot npoin + 1), judged by the quality criterion
// icrit and the shape threshold hthr. ierr 0: the ball admits the move; 1: the target is the point
// (a warning, no ball walked) or no swap helps (the swaps made stay); 2: iswitch 1 and vflag(ip)
// not 0; 3: ielem not live; 100: a failed ball walk. No scratch slot or more than kSwap2MovList
// invalid tetrahedra stop the run (code 13). A target that is not finite is refused with 1.
void swap2mov_(Swap2MovMesh& m, int ip, int ielem, const double* target, int icrit, double hthr, int iswitch,
               Vec1<const int> vflag, int mball, int& nball, Vec1<int> ball, Vec1<int> pos, int& ierr);
