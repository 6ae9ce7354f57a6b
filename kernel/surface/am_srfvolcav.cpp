/*
 * Turns a set of boundary triangles into the list of tetrahedra to rebuild with it, and grows such
 * lists around a vertex or an edge. The cavity routines look for triangle edges shared by two
 * stamped triangles and let addshell_ gather the tetrahedra around each. Membership is a stamp in
 * fstamp compared with the shared counter, so am_srf2volcav_ needs its triangles stamped just
 * before the call, while am_shellcavvol_ stamps them itself. The surface appenders share one walk
 * and take their mark from the caller.
 */
#include "kernel/surface/am_srfvolcav.hpp"

#include <cstdlib>
#include <memory>

#include "support/fatal.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"

namespace {

// The one-triangle volume cavity: the tetrahedra on the two sides of f.
void one_triangle(int f, Cols<const int> bface, Cols<const int> fsufa, int mesup, int& nesup, Vec1<int> esup) {
  const int side[2] = {bface(4, f), fsufa(4, f)};
  for (int t : side) {
    // 0 means no tetrahedron on that side, as for the second side of an ordinary boundary
    // triangle.
    if (t == 0) continue;
    if (nesup + 1 > mesup) {
      kprint("  ## ERROR: ADDSHELL: INCREASE MESUL ", mesup);
      kprint("  RE-COMPILATION NEEDED ");
      vardoa_internalexit_();
    }
    esup[++nesup] = t;
  }
}

}  // namespace

void am_srf2volcav_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                    Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp, int nfac,
                    Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup, int& ierr) {
  ierr = 0;
  nesup = 0;
  // The outputs are already reset here, so an empty cavity or a surface-only mesh returns an empty
  // list and no error.
  if (nelem < 1 || nfac < 1) return;
  // A lone triangle has no interior edge, so the loop below would find nothing for it.
  if (nfac == 1) {
    const int f = lfac[1];
    if (f >= 1 && f <= nface) one_triangle(f, bface, fsufa, mesup, nesup, esup);
    return;
  }
  // Read once: the shells raise the counter, the triangles keep this value.
  const int s = counter.value;
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (f < 1 || f > nface) continue;
    for (int k = 1; k <= 3; ++k) {
      // A negative link leads to the next triangle of a non-manifold chain; abs lets the shell be
      // taken across it too.
      const int t = std::abs(fsufa(k, f));
      // The range test must come before fstamp[t] is read. An unstamped neighbour means a border
      // edge, which survives. With triangles 12 and 30 sharing an edge, 12 handles it and 30 skips
      // it because 30 > 12.
      if (t == 0 || t > nface || fstamp[t] != s || f > t) continue;
      const int u = bface(kTriEdge[k - 1][0], f), v = bface(kTriEdge[k - 1][1], f);
      int jerr = 0;
      // The owner of f holds the edge (u, v), so it can start the shell; nesup runs on from one
      // edge to the next.
      addshell_(u, v, bface(4, f), nface, nelem, bface, fsufa, intmat, esuel, counter, tstamp, mesup, nesup, esup,
                jerr);
      if (jerr != 0) {
        kprint("  ## ERROR: ADDSHELL: FAILS ON ", u, v);
        ierr = 1;
        return;
      }
    }
  }
}

void srfvolcav_(int /*ip*/, int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa,
                Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp,
                Vec1<int> tstamp, int nfac, Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup, int& ierr) {
  am_srf2volcav_(nface, nelem, bface, fsufa, intmat, esuel, counter, fstamp, tstamp, nfac, lfac, mesup, nesup, esup,
                 ierr);
  if (ierr != 0) kprint(" ** ERROR: am_srf2volcav FAILED IN delselfa ");
}

void am_shellcavvol_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                     Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp, int nfac,
                     Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup, int& ierr) {
  ierr = 0;
  nesup = 0;
  // Stamping comes before the early returns, so the triangles are marked even when there are no
  // tetrahedra; s must be read after it to match the marks.
  am_marksrfcav_(counter, fstamp, nfac, lfac);
  const int s = counter.value;
  if (nelem < 1 || nfac < 1) return;
  if (nfac == 1) {
    const int f = lfac[1];
    if (f >= 1 && f <= nface) one_triangle(f, bface, fsufa, mesup, nesup, esup);
    return;
  }
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (f < 1 || f > nface) continue;
    for (int k = 1; k <= 3; ++k) {
      const int t = fsufa(k, f);
      // Border links (0) and non-manifold links (negative) both stop here, so no shell is started
      // across them.
      if (t <= 0 || t > nface || fstamp[t] != s || f > t) continue;
      const int u = bface(kTriEdge[k - 1][0], f), v = bface(kTriEdge[k - 1][1], f);
      addshell_(u, v, bface(4, f), nface, nelem, bface, fsufa, intmat, esuel, counter, tstamp, mesup, nesup, esup,
                ierr);
      if (ierr != 0) {
        kprint("  ## ERROR: AM_SHELLCAVVOL: ADDSHELL: FAILS ON ", u, v);
        return;
      }
    }
  }
}

void addball_(int ip, int germ, int /*nface*/, int nelem, Cols<const int> bface, Cols<const int> fsufa,
              Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> fstamp,
              Vec1<int> tstamp, int mesup, int& nesup, Vec1<int> esup, int& ierr) {
  ierr = 0;
  if (nelem < 1 || germ <= 0) return;
  int ball[kSrfVolBall], ipos[kSrfVolBall], lfac[kSrfVolBall], fpos[kSrfVolBall];
  int nball = 0, nfac = 0, jerr = 0;
  // A germ above nelem would index past the tetrahedra, so it is turned into a walk failure with
  // code 1.
  if (germ <= nelem) {
    ball3mc_(bface, fsufa, intmat, esuel, fstamp, tstamp, counter, ip, 0, germ, kSrfVolBall, nball, Vec1<int>(ball),
             Vec1<int>(ipos), kSrfVolBall, nfac, Vec1<int>(lfac), Vec1<int>(fpos), jerr);
  } else {
    jerr = 1;
  }
  if (jerr != 0) {
    kprint("  ## ERROR: ADDBALL: BALL3MC FAILS IN ADDSHLTET ", ip);
    printgermtet_(intmat, nelem, germ);
    ierr = jerr;
    return;
  }
  // The ball is first listed locally and then merged, so tetrahedra already in esup are not
  // repeated.
  if (!addnewtets_("  ## ERROR: ADDBALL: INCREASE MESUL ", counter, tstamp, nball, ball, mesup, nesup, esup)) ierr = 1;
}

namespace {

// The surface walk around ip from `germ` into a heap list (these routines are not on a hot road);
// appends the triangles that `keep` accepts and whose stamp is not imark. ierr as the routines say.
template <class Keep>
void surface_walk_into(int ip, int germ, Cols<const int> bface, Cols<const int> fsufa, int imark, Vec1<int> fstamp,
                       int mfac, int& nfac, Vec1<int> lfac, int& ierr, bool use_partial, Keep keep) {
  // One uninitialised block holds both lists: entries 0 to 4095 the triangles, 4096 to 8191 the
  // positions. Only the first nwalk triangles are read.
  auto work = std::make_unique_for_overwrite<int[]>(2 * std::size_t(kSrfVolSrfBall));
  int* walk = work.get();
  int* ipos = walk + kSrfVolSrfBall;
  int nwalk = 0, jerr = 0;
  ballfri_nm_(bface, fsufa, ip, germ, kSrfVolSrfBall, nwalk, Vec1<int>(walk), Vec1<int>(ipos), jerr);
  ierr = jerr;
  if (jerr != 0 && !use_partial) return;
  for (int j = 0; j < nwalk; ++j) {
    const int f = walk[j];
    // The stamp test also drops triangles appended by earlier calls with the same imark; those
    // refused by keep stay unstamped.
    if (fstamp[f] == imark || !keep(f)) continue;
    // Checked before stamping, so a triangle that does not fit is not marked as listed. Code 2
    // replaces any code of the walk.
    if (nfac + 1 > mfac) {
      nfac = mfac;
      ierr = 2;
      return;
    }
    fstamp[f] = imark;
    lfac[++nfac] = f;
  }
}

}  // namespace

void addballfr_(int ip, int germ, Cols<const int> bface, Cols<const int> fsufa, int imark, Vec1<int> fstamp,
                int mfac, int& nfac, Vec1<int> lfac, int& ierr) {
  surface_walk_into(ip, germ, bface, fsufa, imark, fstamp, mfac, nfac, lfac, ierr, false, [](int) { return true; });
}

void addshellfr_(int ip1, int ip2, int germ, Cols<const int> bface, Cols<const int> fsufa, int imark,
                 Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac, int& ierr) {
  // A triangle around ip1 lies on the edge exactly when it also holds ip2. An incomplete walk is
  // still used, with its code passed on.
  surface_walk_into(ip1, germ, bface, fsufa, imark, fstamp, mfac, nfac, lfac, ierr, true,
                    [&](int f) { return tri_vertex_pos(bface, f, ip2) != 0; });
}

void am_marksrfcav_(StampCounter& counter, Vec1<int> fstamp, int nfac, Vec1<const int> lfac) {
  // A fresh value makes all older stamps stale at once, without clearing fstamp.
  const int s = counter.fresh();
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = s;
}
