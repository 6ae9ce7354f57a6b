// The walk around a BL node through its BL faces. Private to the folder.
#pragma once

namespace vrent3l {

// Visits the BL faces around node b from face f0: visit(f, p, q) with the face's nodes taken in
// cyclic order from b as (b, p, q); the walk crosses the edge (q, b), which ends at b, to the next face and stops
// when it comes back to f0, meets an open edge or has taken nblf steps. The number of faces
// visited.
template <class F>
int walk_around(int b, int f0, int nblf, const int* iblfiblf, const int* iniblf, F visit) {
  int f = f0, visited = 0;
  for (int step = 0; f > 0 && step < nblf; ++step) {
    const int* n = iniblf + 3 * f;
    const int k = n[0] == b ? 0 : n[1] == b ? 1 : n[2] == b ? 2 : -1;
    if (k < 0) break;
    const int p = n[(k + 1) % 3], q = n[(k + 2) % 3];
    visit(f, p, q);
    ++visited;
    f = iblfiblf[3 * f + (k + 1) % 3];  // across the edge (q, b), opposite p
    if (f == f0) break;
  }
  return visited;
}

}  // namespace vrent3l
