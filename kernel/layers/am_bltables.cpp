/*
 * Gives the layer tables their storage from three capacities and ties the visit stamps to the
 * counter; a failed allocation prints the size asked for and ends the run.
 */
#include "kernel/layers/am_bltables.hpp"

#include "kernel/layers/am_normal_chain.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void vardoa_blarray_failed(std::size_t bytes) {
  kprint("  ## ERROR: VARDO.A: CANNOT ALLOCATE THE BOUNDARY-LAYER TABLES, BYTES ", static_cast<long long>(bytes));
  vardoa_memoryexit_();
}

void BlTables::allocate(int mfabo_, int mpoin_, int mface) {
  mfabo = mfabo_, mpoin = mpoin_;
  // Three sides per face bound the number of edges even when no side is shared.
  mbledg = 3 * mfabo, mplay = mpoin, mlnor = mpoin;
  // Widened before the products below, so that 4 * f is not computed in int.
  const std::size_t f = std::size_t(mfabo), p = std::size_t(mpoin);
  bfabo.reset(4 * f), levoi.reset(4 * f), fabref.reset(f), fabflg.reset(f);
  lfanor.reset(3 * f), fabedg.reset(3 * f), fabnor.reset(3 * f);
  bledg.reset(2 * std::size_t(mbledg)), bledtyp.reset(std::size_t(mbledg));
  lplay.reset(kBlPlayLd * p), nconv.reset(p), nconc.reset(p), iplay.reset(p);
  lnor.reset(lnorw::size * p), vnor.reset(3 * p), hnor.reset(p), wnor.reset(p);
  laypoi.reset(p), iparent.reset(p), ichild.reset(p), inorpt.reset(p), bakelm.reset(p), pstamp.reset(p);
  fbase.reset(p), fagerm.reset(p), inscode.reset(p);
  vnor0.reset(3 * p), dwall.reset(p), held.reset(p), blmet.reset(6 * p);
  wall = BlWall();
  wall.germ.reset(p);
  bf2fabo.reset(std::size_t(mface)), fstamp.reset(std::size_t(mface)), bstamp.reset(f);
  wball.assign(5002, 0), wpos.assign(5002, 0), wdirs.assign(3 * 800, 0.0);
  // Comes after the resets: they free the old arrays, so a second call must drop the old pointers
  // and attach the new ones.
  counter.detach_all();
  npstamp = mpoin, nfstamp = mface, nbstamp = mfabo;
  counter.attach(pstamp.data(), &npstamp);
  counter.attach(fstamp.data(), &nfstamp);
  counter.attach(bstamp.data(), &nbstamp);
}

