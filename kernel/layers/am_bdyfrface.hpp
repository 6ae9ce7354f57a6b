// The boundary front of a layer: from the triangles of the seed surfaces, every boundary triangle
// of the same body reached across triangle neighbours without crossing an imprint surface, and the
// references reached turned into walls.
#pragma once

#include "support/cols.hpp"

struct StampCounter;

// `bcref`: 4 integers per surface reference 1..nref, word 1 its type (type 10 never seeds), word 3
// its layer attribute (positive a seed wall, -1 an imprint surface the walk does not cross, 0 none);
// every reference reached gets attribute 1. The triangles collected go to `bfabo` (their three
// vertices, then the triangle's number; capacity mfabo, nfabo of them), each once; `stamp` (one per
// triangle) takes a fresh value of `counter`; `stack` (capacity mstack) is work. A list that
// exceeds its capacity prints its line and ends the run (code 13).
void bdyfrface_(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, StampCounter& counter,
                Vec1<int> stamp, int mfabo, int& nfabo, Cols<int> bfabo, int nref, Cols<int> bcref, int mstack,
                int* stack);
