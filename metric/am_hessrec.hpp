// The Hessian recovery dispatch, the Zienkiewicz-Zhu entry and the boundary-layer Hessian
// correction.
//
// Every recovery of a volume mesh takes the same argument list, in this order: the gradient mode (1
// recover the gradients; 0 the gradient array already holds them), the numbers of tetrahedra,
// vertices, edges and boundary triangles, the tetrahedra `intmat`, the edge list (2 vertex numbers
// per edge), the boundary triangles `bface`, `coord`, the field (one value per vertex), `lpoib`, the
// gradients (3 per vertex), the Hessians (6 per vertex, order of `met`), a per-vertex weight array
// and a per-vertex work array. Each method reads the entries it needs (am_hessrec_l2.hpp,
// am_hessrec_lsq.hpp).
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Recovery methods: L2 projection ("-l2proj", the default), Green formula ("-green"), least squares
// ("-lsq"), Zienkiewicz-Zhu ("-zz"), and Hessians read with the solution.
inline constexpr int kHessL2 = 1, kHessGreen = 2, kHessLsq = 3, kHessZZ = 4, kHessRead = 10;

// Prints the method and runs it; kHessRead leaves the gradients and Hessians as they are. An unknown
// method ends the run with code 13 after "  ## ERROR: HESSRCVY: WRONG METHOD CHOICE ".
void hessrcvy_(int method, int mode, int ne, int np, int nedge, int nface, Cols<const int> intmat,
               Cols<const int> ledge, Cols<const int> bface, Cols<const double> coord, Vec1<const double> field,
               Vec1<const int> lpoib, Cols<double> grad, Cols<double> hess, Vec1<double> weight,
               Vec1<double> work);

// The Zienkiewicz-Zhu recovery is not available: prints its banner and "  FATAL NOT IMPLEMENTED ",
// then ends the run with code 13; no array is touched.
[[noreturn]] void hessrcvyzz_(int mode);

// Boundary-layer correction: the Hessians of the nlist listed vertices are nullified, then rebuilt
// as means of Hessians carried over from the vertices just outside the layer (through their
// boundary triangle `facebl`, 0 for none), propagated along the wall (dist <= 0) and finally taken
// from each vertex's own boundary triangle. `marker` and `counter` are per-vertex work: on return the
// marker is -1 everywhere but at the listed vertices that received nothing (+1, zero Hessian), the
// counter 0 at the listed vertices. The stamp counter takes a fresh value that marks the listed
// vertices. Only the Hessians of listed vertices change.
void hessblcor_(int np, int nedge, Cols<const int> ledge, Cols<const int> bface, int nlist,
                Vec1<const int> list, Cols<double> hess, Vec1<double> marker, Vec1<double> counter,
                Vec1<const double> dist, Vec1<const int> facebl, StampCounter& stamp, Vec1<int> stamps);
