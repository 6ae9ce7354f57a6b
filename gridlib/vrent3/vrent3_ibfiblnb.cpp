// The last intersecting boundary face at the foot of every BL node.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_ibfiblnb(int nblnb, int nbface, int* ibfiblnb, const int* iblisibf, const int* iblnbinb,
                     const int* inibf) {
  for (int b = 1; b <= nblnb; ++b) ibfiblnb[b] = 0;
  for (int f = 1; f <= nbface; ++f)
    if (iblisibf[f] > 0)
      for (int k = 0; k < 3; ++k) {
        const int b = iblnbinb[inibf[3 * f + k]];
        if (b > 0) ibfiblnb[b] = f;
      }
}
