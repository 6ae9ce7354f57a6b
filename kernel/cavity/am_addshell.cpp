/*
 * Extends a cavity's tetrahedron list with the shell of edge ip1-ip2, found from a starting
 * tetrahedron. The shell is collected in local arrays first, then merged without duplicates, so a
 * failed search leaves the cavity list as it was.
 */
#include "kernel/cavity/am_addshell.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"

void printgermtet_(Cols<const int> intmat, int nelem, int germ) {
  if (germ >= 1 && germ <= nelem)
    kprint("  IELEM ", germ, "=", intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
  else
    kprint("  IELEM ", germ);
}

bool addnewtets_(const char* who, StampCounter& counter, Vec1<int> tstamp, int n, const int* tets, int mesup,
                 int& nesup, Vec1<int> esup) {
  // Stamping the present entries with a new value makes the duplicate test constant time without
  // clearing tstamp. With esup = 5, 7 and tets = 7, 9, 9, only one 9 is appended and nesup becomes
  // 3.
  const int s = counter.fresh();
  for (int j = 1; j <= nesup; ++j)
    if (esup[j] > 0) tstamp[esup[j]] = s;
  for (int j = 0; j < n; ++j) {
    const int t = tets[j];
    if (tstamp[t] == s) continue;
    // On overflow, entries appended earlier in this loop stay in esup and are counted in nesup.
    if (nesup + 1 > mesup) {
      kprint(who, mesup);
      kprint("  RE-COMPILATION NEEDED ");
      return false;
    }
    tstamp[t] = s;
    esup[++nesup] = t;
  }
  return true;
}

void addshell_(int ip1, int ip2, int germ, int /*nface*/, int nelem, Cols<const int> bface, Cols<const int> fsufa,
               Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> tstamp, int mesup,
               int& nesup, Vec1<int> esup, int& ierr) {
  ierr = 0;
  if (nelem < 1) return;
  int shell[kSrfVolShell], ledg[kSrfVolShell];
  int nshell = 0, nside = 0;
  // A germ outside 1..nelem cannot start the search and takes the same error path as a failed one.
  if (germ >= 1 && germ <= nelem) {
    shell3nmmc_(bface, fsufa, intmat, esuel, tstamp, counter, ip1, ip2, germ, kSrfVolShell, nshell, Vec1<int>(shell),
                Vec1<int>(ledg), ierr, 0, nside);
  } else {
    ierr = 1;
  }
  if (ierr != 0) {
    kprint("  ## ERROR: ADDSHELNNMC: SHELL3NMMC FAILS IN ADDSHLTET ", ip1, ip2);
    printgermtet_(intmat, nelem, germ);
    return;
  }
  // a full volume cavity ends the run
  if (!addnewtets_("  ## ERROR: ADDSHELL: INCREASE MESUL ", counter, tstamp, nshell, shell, mesup, nesup, esup))
    vardoa_internalexit_();
}
