/*
 * Nothing is converted here: one entry only compares a face capacity with a computed need and
 * reports a shortage, the other is empty.
 */
#include "kernel/legacy/am_hybrid.hpp"

#include "support/kprint.hpp"

void am_hybdrid_(const void*, const void*, const void*, int mface, const void*, int na, int nb, const void*,
                 const void*, const void*, const void*, const void*, const void*, const void*, const void*,
                 int& ierr) {
  ierr = 0;
  const long long need = (long long)na + 2LL * nb;  // no overflow for any two counts
  // With na 10 and nb 5 the need is 20: mface 20 passes, 19 is refused.
  if (need <= mface) return;
  kline("  ## ERROR: AM_HYBRID: CANNOT CONVERT HYBRID MESH ");
  kprintf("  MFACE TO SMALL %d\n", mface);
  kprintf("  NEEDED %lld\n", need);
  kline("  RE-RUN WITH -mem OPTION ");
  ierr = 1;
}

void am_impmsh_() {}
