// BL faces: counted, or numbered with their boundary faces, BL nodes and a face per BL node.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_iblnbiblf(int nbface, int* nblf, int nnodeb, const int* ibcibf, int* ibfiblf, int* iblfiblnb, int* ibnwk,
                      const int* iblnbinb, int* iniblf, const int* inibf) {
  if (*nblf == 0) {
    for (int f = 1; f <= nbface; ++f)
      if (vrent3l::generating(ibcibf[f])) ++*nblf;
    return;
  }
  for (int i = 0; i <= nnodeb; ++i) ibnwk[i] = 0;
  int n = 0;
  for (int f = 1; f <= nbface; ++f) {
    if (!vrent3l::generating(ibcibf[f])) continue;
    ibfiblf[++n] = f;
    for (int k = 0; k < 3; ++k) {
      ibnwk[inibf[3 * f + k]] = n;
      iniblf[3 * n + k] = inibf[3 * f + k];
    }
  }
  *nblf = n;
  for (int k = 3; k < 3 * (n + 1); ++k) iniblf[k] = iblnbinb[iniblf[k]];
  for (int i = 1; i <= nnodeb; ++i)
    if (iblnbinb[i] > 0) iblfiblnb[iblnbinb[i]] = ibnwk[i];
}
