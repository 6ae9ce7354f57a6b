// BL node numbering: generating BL nodes first, BL nodes on a standard face last.
#include "gridlib/vrent3/vrent3_lines.hpp"

// Marks nodes of generating faces with 1, changes those that also touch a face rejected by bl_side
// to -1, and then numbers the two groups in separate sweeps.
void vrent3_iblnbinb(int nbface, int* nblnb, int* ngen, int nnodeb, const int* ibcibf, int* iblnbinb,
                     const int* inibf) {
  for (int i = 0; i <= nnodeb; ++i) iblnbinb[i] = 0;
  for (int f = 1; f <= nbface; ++f)
    if (vrent3l::generating(ibcibf[f]))
      for (int k = 0; k < 3; ++k) iblnbinb[inibf[3 * f + k]] = 1;
  for (int f = 1; f <= nbface; ++f)
    if (!vrent3l::bl_side(ibcibf[f]))
      for (int k = 0; k < 3; ++k)
        if (iblnbinb[inibf[3 * f + k]] == 1) iblnbinb[inibf[3 * f + k]] = -1;
  int n = 0;
  for (int i = 1; i <= nnodeb; ++i)
    if (iblnbinb[i] == 1) iblnbinb[i] = ++n;
  *ngen = n;
  // Counting continues: with ngen 5, the first -1 node becomes 6.
  for (int i = 1; i <= nnodeb; ++i)
    if (iblnbinb[i] == -1) iblnbinb[i] = ++n;
  *nblnb = n;
}
