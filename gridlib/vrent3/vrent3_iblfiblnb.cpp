// Start faces of the walks around BL nodes on open edges of the BL face set.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_iblfiblnb(int nblf, const int* iblfiblf, int* iblfiblnb, const int* iniblf) {
  for (int i = 1; i <= nblf; ++i) {
    const int* n = iniblf + 3 * i;
    if (iblfiblf[3 * i] == 0) iblfiblnb[n[1]] = i;
    if (iblfiblf[3 * i + 1] == 0) iblfiblnb[n[2]] = i;
    if (iblfiblf[3 * i + 2] == 0) iblfiblnb[n[0]] = i;
  }
}
