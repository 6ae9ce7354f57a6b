// Point reinsertion: every vertex lying inside the circumsphere of a neighbouring tetrahedron (the
// Delaunay criterion, Euclidean in mode 0, in the metric in mode 1) is taken out of the mesh and put
// back through the cavity operator into the cavity that the criterion selects around its ball.
//
// Stamps: one counter that only grows, one stamp per vertex (vstamp) and per tetrahedron (tstamp);
// an entity stamped with the current value is already visited. Each builder first raises the counter.
// Builders append to stack(1..nstack) (each vertex once per call, so a capacity of npoin suffices).
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// Thresholds of the criterion values (a value at most the threshold stacks the vertex).
inline constexpr double kReinsWholeIso = 0.999998000001;  // (1 - 1e-6)^2
inline constexpr double kReinsWholeAni = 0.95;
inline constexpr double kReinsFront = 0.9;

// The criterion value of vertex v against tetrahedron t: mode 0 |v - O|^2 / R^2 of the Euclidean
// circumsphere, mode 1 the anisotropic value of delcritfull_ with the metric of v.
double reinsvalue_(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, int t, int v);

// Whole-range builder: over the live tetrahedra ifirst..ilast, the vertices across their faces whose
// value against them is within the whole-mesh threshold of the mode.
void addreinstack_(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                   Cols<const int> esuel, int& stamp, Vec1<int> vstamp, Vec1<int> stack, int& nstack, int ifirst,
                   int ilast);

// Front builder: the front front(1..nfront) (capacity mfront) is widened once by the balls of the
// vertices on its border, then the vertices across the faces of its live tetrahedra whose value is
// within 0.9 are stacked. An empty front only raises the counter by 2. The widening stops at the
// capacity.
void addreinstackfro_(int mode, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                      Cols<const int> esuel, int& stamp, Vec1<int> vstamp, Vec1<int> tstamp, Vec1<int> stack,
                      int& nstack, int mfront, int& nfront, Vec1<int> front);

// The lists of a reinsertion run: the germ of each vertex, the stamps, the front of new tetrahedra
// (count and capacity), the stack (capacity npoin), one sliver flag per tetrahedron of the capacity
// and the deleted tetrahedra (count and capacity).
struct ReinsLists {
  Vec1<int> base;
  int stamp = 0;
  Vec1<int> vstamp, tstamp;
  int mfront = 0, nfront = 0;
  Vec1<int> front;
  Vec1<int> stack;
  Vec1<int> sliver;
  int mdel = 0, ndel = 0;
  Vec1<int> deleted;
};

// The result of a run: totals over every sweep, the last census.
struct ReinsCounts {
  int reinserted = 0, rejected = 0, tested = 0, removed = 0, n33 = 0, n42 = 0;
  double hmin = 1e20;
};

// Five passes of reinsertion over the mesh of c (mode 0 or 1, any other mode is refused with its
// message). Every domain reference c.coltet(1..nelem) is set to 1 first. The first pass starts from
// the front when it is not empty; each pass sweeps until a sweep leaves an empty stack or reinserts
// nothing, every later sweep working on the tetrahedra the previous one created. Deleted
// tetrahedra are compacted away beyond max(6e6, 4 npoin) of them or before the deleted list would
// overflow. Ends with the quality table and the census of slivers and smallest size.
void am_reinsert_(int mode, CavMesh& c, int* insiopt, double* insropt, CavWork& w, ReinsLists& l, ReinsCounts& out);
