/*
 * Checks the links from points to boundary points against the records and rebuilds the list of
 * points in use; faults are printed and counted, and the caller decides what follows.
 */
#include "kernel/layers/am_checklink.hpp"

#include "support/kprint.hpp"

int checklink_(std::string_view name, int npoin, int nboun, int, Vec1<const int> lpoib, Cols<const int> bconi) {
  int faults = 0;
  for (int ip = 1; ip <= npoin; ++ip)
    if (lpoib[ip] > nboun) {
      kprint("  ## ERROR ", name, " CHKLIN ", ip, lpoib[ip], nboun);
      ++faults;
    }
  for (int ip = 1; ip <= npoin; ++ip) {
    const int ib = lpoib[ip];
    // A number above nboun was reported in the first pass and lies outside the records to read.
    if (ib <= 0 || ib > nboun || bconi(1, ib) == ip) continue;
    kprint("  ## ERROR: ", name, " CHKLIN: IP ", ip, " LPOIB ", ib);
    kprint("  BCONI(1,LPOIB(IP)) = ", bconi(1, ib));
    ++faults;
  }
  return faults;
}

void blsetlpoin_(int, int, int npoin, int nelem, int, Cols<const int> intmat, int, Vec1<int> lpoin) {
  for (int ip = 1; ip <= npoin; ++ip) lpoin[ip] = 0;
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) lpoin[intmat(k, e)] = intmat(k, e);
  }
}
