/*
 * Appends the tetrahedra around an edge to a caller's list without duplicates. One routine does
 * the work: it settles a germ, has shell3_ walk the shell into a stack buffer, stamps the list,
 * then appends what is unstamped. The other three entries only choose where the germ comes from
 * and which message a full list prints.
 */
#include "kernel/cavity/am_addshltet.hpp"

#include <array>

#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/kprint.hpp"

void addshltetx_(int a, int b, int nsrch, Vec1<const int> srch, int& germ, std::string_view full,
                 Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> stamp, int cap,
                 int& n, Vec1<int> list, int& ierr) {
  ierr = 0;
  // A null srch, not nsrch 0, selects the given germ; a non-null srch with nsrch 0 finds nothing
  // and ends in ierr 1.
  if (srch.data() != nullptr) {
    germ = 0;
    for (int i = 1; i <= nsrch && germ == 0; ++i) {
      const int t = srch[i];
      if (t <= 0) continue;
      int hit = 0;
      // With a and b distinct, two matches mean both ends are vertices: for edge (7, 9), vertices
      // 3 7 5 9 give hit 2.
      for (int k = 1; k <= 4; ++k) hit += intmat(k, t) == a || intmat(k, t) == b;
      if (hit == 2) germ = t;
    }
    if (germ == 0) {
      kline("  ## ERROR: ADDSHLTET: ADDING A NOT CONNECTED ");
      kline("  EDGE TO THE INITAL SET ");
      kprint("  EDGE ", a, b);
      ierr = 1;
      return;
    }
  }
  std::array<int, kShlTetMshell + 1> shell, ledg;  // on the stack: called per edge
  int nsh = 0, open = 0, st[2] = {}, sf[2] = {};
  shell3_(intmat, esuel, stamp, counter, a, b, germ, kShlTetMshell, nsh, Vec1<int>(shell.data()),
          Vec1<int>(ledg.data()), ierr, 0, open, st, sf);
  if (ierr != 0) {
    kprint("  ## ERROR: SHELL3 FAILS IN ADDSHLTET ", a, b);
    if (germ >= 1) kprint("  IELEM ", germ, intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
    return;
  }
  // The walk shares this stamp array and counter, so the list is stamped after it, with a new
  // value.
  const int s = counter.fresh();
  // Non-positive entries stay in the list but cannot index stamp.
  for (int i = 1; i <= n; ++i)
    if (list[i] > 0) stamp[list[i]] = s;
  if (n >= 1) germ = list[n];
  for (int i = 0; i < nsh; ++i) {
    const int e = shell[std::size_t(i)];
    // Set before the duplicate test, so germ advances even when nothing is appended.
    germ = e;
    if (stamp[e] == s) continue;
    if (n >= cap) {
      kprint(full, cap);
      kline("  RE-COMPILATION NEEDED ");
      stop_gen_();
    }
    list[++n] = e;
    stamp[e] = s;
  }
}

void addshltet2_(int a, int b, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> stamp, int cap, int& n, Vec1<int> list, int& ierr) {
  addshltetx_(a, b, 0, Vec1<const int>(), germ, "  ## ERROR: ADDSHLTET2: INCREASE MESUL ", intmat, esuel, counter,
              stamp, cap, n, list, ierr);
}

void addshltet_(int a, int b, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> stamp,
                int cap, int& n, Vec1<int> list, int nsrch, Vec1<const int> srch, int& ierr) {
  int germ = 0;
  addshltetx_(a, b, nsrch, srch, germ, "  ## ERROR: ADDSHLTET: INCREASE MESUL ", intmat, esuel, counter, stamp, cap, n,
              list, ierr);
}

void addshltet3_(int a, int b, int germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> stamp, int cap, int& n, Vec1<int> list, int& ierr) {
  addshltetx_(a, b, 0, Vec1<const int>(), germ, "  ## ERROR: ADDSHLTET2: INCREASE MESUL ", intmat, esuel, counter,
              stamp, cap, n, list, ierr);
}
