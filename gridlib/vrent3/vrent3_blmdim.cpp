// How many elements, side faces and boundary nodes the merge adds, from the column heights.
#include <algorithm>
#include <cstdlib>

#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

// The slot of the neighbour of BL face f with the same pairing value, -1 when none.
int partner_slot(int f, const int* ibcibf, const int* ibfibf, const int* iqibf) {
  const int q = std::abs(iqibf[f]);
  for (int k = 0; k < 3; ++k) {
    const int g = ibfibf[3 * f + k];
    if (g > 0 && g != f && vrent3l::generating(ibcibf[g]) && std::abs(iqibf[g]) == q) return k;
  }
  return -1;
}

}  // namespace

void vrent3_blmdim(int mblelc, int nbface, int* ntet_new, int* npyr_new, int* nprism_new, int* nhex_new, int nblise,
                   int* ndup, int* nquad_new, int* ntria_new, const int* ibcibf, const int* ibfibf,
                   const int* ibfiblise, int* iblstat, const int* iblise, const int* iblnbinb, const int* inibf,
                   int* iqibf) {
  long long ntet = 0, npyr = 0, nprism = 0, nhex = 0, nquad = 0, ntria = 0, nnew = 0;
  auto height = [&](int v) { return std::abs(iblstat[iblnbinb[v]]); };
  for (int f = 1; f <= nbface; ++f) {
    if (!vrent3l::generating(ibcibf[f])) continue;
    int h[3] = {height(inibf[3 * f]), height(inibf[3 * f + 1]), height(inibf[3 * f + 2])};
    std::sort(h, h + 3);
    ntet += h[2] - h[1];
    npyr += h[1] - h[0];
    nprism += h[0] - 1;
  }
  if (mblelc == 2 && iqibf) {
    for (int f = 1; f <= nbface; ++f) {
      if (!vrent3l::generating(ibcibf[f]) || iqibf[f] <= 0) continue;
      const int k = partner_slot(f, ibcibf, ibfibf, iqibf);
      if (k < 0) continue;  // no partner: prisms there
      const int g = ibfibf[3 * f + k];
      // g's node off the shared edge (the edge's nodes are f's nodes k+1 and k+2)
      const int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3];
      int u = 0;
      for (int j = 0; j < 3; ++j)
        if (inibf[3 * g + j] != a && inibf[3 * g + j] != b) u = inibf[3 * g + j];
      const int h1 = std::min({height(inibf[3 * f]), height(inibf[3 * f + 1]), height(inibf[3 * f + 2])});
      nhex += std::max(std::min(h1, u ? height(u) : 1) - 1, 0);
      iqibf[f] = -iqibf[f];
      iqibf[g] = -std::abs(iqibf[g]);
    }
    for (int f = 1; f <= nbface; ++f) iqibf[f] = std::abs(iqibf[f]);
    nprism -= 2 * nhex;
  }
  for (int s = 1; s <= nblise; ++s) {
    const int a = std::abs(iblstat[iblise[2 * s]]), b = std::abs(iblstat[iblise[2 * s + 1]]);
    nquad += std::min(a, b) - 1;
    ntria += std::abs(a - b);
  }
  // the columns over side-edge nodes lie on the side faces: each counted once
  for (int pass = 0; pass < 2; ++pass)
    for (int s = 1; s <= nblise; ++s) {
      const int n = iblise[2 * s + pass];
      if (ibfiblise[s] == 0 || iblstat[n] < 0) continue;
      nnew += iblstat[n] - 1;
      iblstat[n] = -iblstat[n];
    }
  for (int s = 1; s <= nblise; ++s)
    for (int j = 0; j < 2; ++j) iblstat[iblise[2 * s + j]] = std::abs(iblstat[iblise[2 * s + j]]);
  if (mblelc == 0) {
    ntet += 2 * npyr + 3 * nprism;
    npyr = nprism = nhex = 0;
    ntria += 2 * nquad;
    nquad = 0;
  }
  *ntet_new = int(ntet);
  *npyr_new = int(npyr);
  *nprism_new = int(nprism);
  *nhex_new = int(nhex);
  *ndup = int(nnew);
  *nquad_new = int(nquad);
  *ntria_new = int(ntria);
}
