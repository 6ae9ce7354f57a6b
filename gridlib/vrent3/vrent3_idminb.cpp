// The surface-ID index of every boundary node (the ID of a generating face where it has one).
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_idminb(int nbface, int nidl, int nnodeb, const int* ibcibf, const int* idibf, const int* idl, int* idminb,
                   const int* inibf) {
  for (int i = 0; i <= nnodeb; ++i) idminb[i] = 0;
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) idminb[inibf[3 * f + k]] = idibf[f];
  for (int f = 1; f <= nbface; ++f)
    if (vrent3l::generating(ibcibf[f]))
      for (int k = 0; k < 3; ++k) idminb[inibf[3 * f + k]] = idibf[f];
  for (int i = 1; i <= nnodeb; ++i) {
    int j = 1;
    while (j < nidl && idl[j] != idminb[i]) ++j;
    idminb[i] = nidl > 0 ? j : 0;
  }
}
