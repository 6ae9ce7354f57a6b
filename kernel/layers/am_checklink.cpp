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
    if (ib <= 0 || ib > nboun || bconi(1, ib) == ip) continue;
    kprint("  ## ERROR: ", name, " CHKLIN: IP ", ip, " LPOIB ", ib);
    kprint("  BCONI(1,LPOIB(IP)) = ", bconi(1, ib));
    ++faults;
  }
  return faults;
}
