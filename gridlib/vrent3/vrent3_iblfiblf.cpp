// The neighbouring BL face across each edge of every BL face, 0 across an open edge.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_iblfiblf(int nbface, int nblf, const int* ibfiblf, const int* ibfibf, int* iblfibf, int* iblfiblf) {
  for (int f = 0; f <= nbface; ++f) iblfibf[f] = 0;
  for (int i = 1; i <= nblf; ++i) iblfibf[ibfiblf[i]] = i;
  for (int i = 1; i <= nblf; ++i)
    for (int k = 0; k < 3; ++k) {
      const int g = ibfibf[3 * ibfiblf[i] + k];
      iblfiblf[3 * i + k] = g > 0 && g <= nbface ? iblfibf[g] : 0;
    }
}
