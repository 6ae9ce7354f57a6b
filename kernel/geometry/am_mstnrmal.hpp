// The most-normal direction of a set of unit normals for the layer code: the direction whose
// smallest cosine with the normals is largest (the centre of the smallest spherical cap holding
// them), with the normalised mean as the quick answer when every normal is within about 25 degrees
// of it. Another routine than mostnormal_ (am_mostnormal.hpp), which searches exactly.
#pragma once

#include "support/cols.hpp"

// n normals, columns 1..n of `nors` (components 1..3; the leading dimension is the view's). status 0:
// `dir` is accepted (the mean, the bisector of a pair or the circumcentre of a triple that every
// other normal sees at least as well); 1: no candidate satisfies all normals, `dir` is then the
// normalised mean, or the null vector when the normals sum to zero or n is 0.
void mstnrmal_(Cols<const double> nors, int n, double* dir, int& status);
