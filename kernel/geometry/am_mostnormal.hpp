// The most visible direction of a set of unit normals: the unit vector d that maximises the smallest
// dot product d.n_i over the set (the direction that sees every face around a point as well as
// possible).
#pragma once

#include "support/cols.hpp"

// n normals, column i of nors (components 1..3 read; the leading dimension is that of the view), of
// the point ip. status 0: dir sees every normal; 1: some normal j has d.n_j <= 0 or undefined (unseen
// = the last such j, dir still returned, the null vector when no candidate exists); 2: the exact
// search is worse than the relaxed estimate (dir returned null). A set whose sum is the null vector
// has no mean and two opposite normals no bisector: such sets go to the exact search, such pairs are
// not candidates, and the final check reports what dir does not see. ip = 0 prints one line a normal
// with its visibility. An empty set gives a null dir and status 1; above 64 normals the work vectors
// come from the heap.
void mostnormal_(int ip, int n, Cols<const double> nors, double* dir, int& unseen, int& status);
