/*
 * Collects the shell of an edge with shell3_ and appends to the list the members not yet in it,
 * using a stamp per tetrahedron as the membership test.
 */
#include "kernel/layers/am_addshltet.hpp"

#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void addshltet2_(int a, int b, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> stamp, int cap, int& n, int* list, int& ierr) {
  ierr = 0;
  std::vector<int> shell(kShlTetMshell + 2, 0), ledg(kShlTetMshell + 2, 0);
  int nsh = 0, open = 0, st[2] = {}, sf[2] = {};
  shell3_(intmat, esuel, stamp, counter, a, b, germ, kShlTetMshell, nsh, Vec1<int>(shell.data()),
          Vec1<int>(ledg.data()), ierr, 0, open, st, sf);
  if (ierr != 0) {
    kprint("  ## ERROR: SHELL3 FAILS IN ADDSHLTET ", a, b);
    if (germ >= 1) kprint("  IELEM ", germ, intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
    return;
  }
  // The fresh value is taken after shell3_, which works on the same stamp array; list members
  // marked earlier could lose their mark there.
  const int s = counter.fresh();
  for (int i = 0; i < n; ++i)
    if (list[i] > 0) stamp[list[i]] = s;
  if (nsh == 0 && n > 0) germ = list[n - 1];
  for (int i = 0; i < nsh; ++i) {
    const int e = shell[std::size_t(i)];
    germ = e;
    if (stamp[e] == s) continue;
    // Testing before the write keeps n at or below cap.
    if (n >= cap) {
      kprint("  ## ERROR: ADDSHLTET2: INCREASE MESUL ", cap);
      kprint("  RE-COMPILATION NEEDED ");
      vardoa_internalexit_();
    }
    list[n++] = e;
    stamp[e] = s;
  }
}
