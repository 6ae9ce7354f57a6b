// Vertex degrees of a tetrahedral mesh, and the breadth-first layers of its vertices from seeds.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The ball work of the degree walks (capacity mesup tetrahedra, with their positions).
struct DegreeWork {
  int mesup = 0;
  Vec1<int> esup, ipos;
  Vec1<int> tstamp;  // per tetrahedron, on `counter`
  StampCounter* counter = nullptr;
};

// Rebuilds the germs `base` and prints the smallest and largest volume degree of the interior
// vertices and boundary degree of the boundary vertices (lpoib not 0); the minima start at mindeg,
// the maxima at 0. A vertex whose degree walk fails counts under "  nerror        ".
void am_optdeg_(int npoin, int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> lpoib,
                Vec1<int> base, DegreeWork& w, int mindeg);

// Rebuilds the germs and stores in deg(i) the boundary degree of every vertex i with map(i) = i and
// mark(i) not 0 (a failed walk stores nothing).
void am_optdegfr_(int npoin, int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> base,
                  Vec1<const int> map, Vec1<const int> mark, Vec1<int> deg, DegreeWork& w);

// Breadth-first layers over the adjacency (neighbours of v: adj(start(v) .. start(v + 1) - 1)) from
// the seeds seeds(1, 1..r) (leading dimension of the seed table as given): layer(v) 1 for a seed,
// one more than its finder for a vertex reached, 0 unreached. list(1..n): the vertices in the order
// reached; n is returned.
int am_votopolen_(int np, Cols<const int> seeds, int r, Vec1<const int> start, Vec1<const int> adj, Vec1<int> list,
                  Vec1<int> layer);
