// BL faces: their boundary faces, BL nodes, neighbours and start faces, and the intersecting face
// of every BL node.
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

void vrent3_iblfiblf(int nbface, int nblf, const int* ibfiblf, const int* ibfibf, int* iblfibf, int* iblfiblf) {
  for (int f = 0; f <= nbface; ++f) iblfibf[f] = 0;
  for (int i = 1; i <= nblf; ++i) iblfibf[ibfiblf[i]] = i;
  for (int i = 1; i <= nblf; ++i)
    for (int k = 0; k < 3; ++k) {
      const int g = ibfibf[3 * ibfiblf[i] + k];
      iblfiblf[3 * i + k] = g > 0 && g <= nbface ? iblfibf[g] : 0;
    }
}

void vrent3_iblfiblnb(int nblf, const int* iblfiblf, int* iblfiblnb, const int* iniblf) {
  for (int i = 1; i <= nblf; ++i) {
    const int* n = iniblf + 3 * i;
    if (iblfiblf[3 * i] == 0) iblfiblnb[n[1]] = i;
    if (iblfiblf[3 * i + 1] == 0) iblfiblnb[n[2]] = i;
    if (iblfiblf[3 * i + 2] == 0) iblfiblnb[n[0]] = i;
  }
}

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

void vrent3_idmiblnb(int nblnb, int* idmiblnb, const int* idminb, const int* inbiblnb) {
  for (int b = 1; b <= nblnb; ++b) idmiblnb[b] = idminb[inbiblnb[b]];
}
