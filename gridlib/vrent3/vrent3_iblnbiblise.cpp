// Side edges of the BL face set: where the layer meets an intersecting surface or an open edge.
#include "gridlib/vrent3/vrent3_lines.hpp"

// Collects directed edges between two BL nodes by running the same tests twice: the first pass
// counts and resizes both arrays, the second fills them from entry 1.
int vrent3_iblnbiblise(int nbface, int* nblise, const int* ibcibf, const int* ibfibf, int** ibfiblise, int** iblise,
                       const int* iblnbinb, const int* inibf) {
  if (nbface <= 0) {
    *nblise = 0;
    return 0;
  }
  constexpr int order[3] = {2, 0, 1};  // edges 3, 1, 2: node 1 to 2, 2 to 3, 3 to 1
  for (int pass = 0; pass < 2; ++pass) {
    int n = 0;
    for (int f = 1; f <= nbface; ++f) {
      if (!(vrent3l::generating(ibcibf[f]) || ibcibf[f] == 4)) continue;
      for (int e : order) {
        const int a = iblnbinb[inibf[3 * f + (e + 1) % 3]], b = iblnbinb[inibf[3 * f + (e + 2) % 3]];
        if (a <= 0 || b <= 0) continue;
        const int g = ibfibf[3 * f + e];
        int first = 0, second = 0, border = 0;
        // An edge shared with an intersecting face is stored reversed, b to a, with that neighbour
        // as border. An open edge keeps the direction of f and has border f only for flag 4,
        // otherwise 0.
        if (g > 0 && vrent3l::intersecting(ibcibf[g])) {
          first = b;
          second = a;
          border = g;
        } else if (g <= 0) {
          first = a;
          second = b;
          border = ibcibf[f] == 4 ? f : 0;
        } else {
          continue;
        }
        ++n;
        if (pass == 1) {
          (*ibfiblise)[n] = border;
          (*iblise)[2 * n] = first;
          (*iblise)[2 * n + 1] = second;
        }
      }
    }
    if (pass == 0) {
      int err = 0;
      // Each new block is stored at once, so the caller's pointer is current even if the other
      // request fails.
      auto* p = static_cast<int*>(ug_realloc(&err, *ibfiblise, sizeof(int) * (std::size_t(n) + 1)));
      if (p) *ibfiblise = p;
      auto* q = static_cast<int*>(ug_realloc(&err, *iblise, sizeof(int) * 2 * (std::size_t(n) + 1)));
      if (q) *iblise = q;
      if (err) return vrent3l::no_memory(102706);
    }
    *nblise = n;
  }
  return 0;
}
