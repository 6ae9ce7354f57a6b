// One relaxation sweep of the free points of a mesh towards unit edge lengths in each point's own
// metric, with the moved points relocated in a background mesh on request, and the mean
// displacement between two coordinate sets.
#pragma once
#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

// Every point i = 1..np is copied from (coor0, met0) to (coor1, met1); a free point with neighbours
// (adjacency: the neighbours of i are adj[start[i]] .. adj[start[i + 1] - 1]) then moves to
// 0.9 x_i + 0.1 mean(x_i + (1 - 1/U_j) (x_j - x_i)), U_j the length of edge (i, j) in M_i (a
// neighbour with U_j below 1e-10 gives nothing; one that is i itself or at distance 1e-16 or less is
// reported and skipped). A point is fixed when lfix(i) is not 0, or lfix2(i) is not 0 while ifix is
// above 0. With irelo not 0 a moved point is located in the background `bk` from host(i): found, its
// metric becomes the interpolation of the background logarithms there and host(i) the tetrahedron;
// not found, it keeps its copied metric and counts one error. All targets read coor0 and met0 only.
// Prints " nerror  " 0 and the number of failed locations.
void optpoin_(int np, Vec1<const int> lfix, Vec1<const int> lfix2, int ifix, Cols<const double> coor0,
              Cols<double> coor1, Cols<const double> met0, Cols<double> met1, Vec1<const int> start,
              Vec1<const int> adj, int irelo, const VolBack& bk, Vec1<int> host);

// The mean over points 1..n (n >= 1) of the Euclidean distance between their positions in c1 and c2.
double respoi_(int n, Cols<const double> c1, Cols<const double> c2);
