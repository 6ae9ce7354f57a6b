// The intersecting surface each boundary node stays on, and its projection mode.
#include "gridlib/vrent3/vrent3_lines.hpp"

// Gives each boundary node the surface number of the last intersecting face that touches it. In
// mode 1 a BL node without such a face holds minus its BL number instead, and the later passes
// derive mprojbn from further surfaces and open edges, each reading the marks of the pass before.
void vrent3_iblisinb(int mode, int nbface, int niblis, int nnodeb, const int* ibfibf, const int* iblisibf,
                     int* idefbn, int* mprojbn, const int* iblnbinb, const int* inibf) {
  for (int i = 0; i <= nnodeb; ++i) idefbn[i] = 0;
  if (mode == 1)
    for (int i = 0; i <= nnodeb; ++i) {
      if (i > 0 && iblnbinb[i] > 0) idefbn[i] = -iblnbinb[i];
      mprojbn[i] = 0;
    }
  for (int f = 1; f <= nbface; ++f)
    if (iblisibf[f] > 0)
      for (int k = 0; k < 3; ++k) idefbn[inibf[3 * f + k]] = iblisibf[f];
  if (mode != 1) return;
  for (int f = 1; f <= nbface; ++f) {
    const int c = iblisibf[f];
    if (c <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int i = inibf[3 * f + k];
      if (idefbn[i] > 0 && idefbn[i] != c) mprojbn[i] = c;
    }
  }
  // The temporary -1 marks surface nodes shared with a face on no intersecting surface; it counts
  // as set in the open-edge test and becomes 0 at the end.
  for (int f = 1; f <= nbface; ++f) {
    if (iblisibf[f] >= 1) continue;
    for (int k = 0; k < 3; ++k) {
      const int i = inibf[3 * f + k];
      if (idefbn[i] > 0 && mprojbn[i] == 0) mprojbn[i] = -1;
    }
  }
  const int open = niblis + 1;
  for (int f = 1; f <= nbface; ++f) {
    if (iblisibf[f] <= 0) continue;
    const int* n = inibf + 3 * f;
    // Copied before the edge loop so that marks written for one open edge cannot change the test
    // of the next.
    const int before[3] = {mprojbn[n[0]], mprojbn[n[1]], mprojbn[n[2]]};
    for (int e = 0; e < 3; ++e) {
      if (ibfibf[3 * f + e] > 0) continue;
      const int a = (e + 1) % 3, b = (e + 2) % 3;  // edge e runs between the two other nodes
      const bool a_set = before[a] != 0 && before[a] != open, b_set = before[b] != 0 && before[b] != open;
      if (a_set && b_set) continue;
      mprojbn[n[a]] = open;
      mprojbn[n[b]] = open;
    }
  }
  for (int i = 1; i <= nnodeb; ++i)
    if (mprojbn[i] == -1) mprojbn[i] = 0;
}
