/*
 * Enlarges a cavity with the balls of vertices on its outer faces that lie close to point ip in
 * the metric. One pass measures the lengths and queues the close vertices, and a second merges
 * their balls into lcav without repeats. The passes are linked by pstamp, which marks a vertex as
 * seen and also records a cavity tetrahedron that contains it.
 */
#include "kernel/cavity/am_lenselvo.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"

void lenselvo2_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> mark1,
                Cols<const double> met, Vec1<const int> mark2, Vec1<int> pstamp, Vec1<int> tstamp,
                StampCounter& counter, Vec1<const int> coltet, int mcav, int& ncav, Vec1<int> lcav, Vec1<int> work,
                int ip, int verbosity, int& ierr) {
  const int s = counter.fresh();
  double lmin = 1e30, lmax = 0.0, sum = 0.0;
  int nlen = 0;
  std::array<int, kCloseCap> close{};
  int nclose = 0;
  auto reset = [&] {
    // A stamp of s + t can exceed marks handed out later, so the queued points are brought back to
    // the counter's value.
    for (int i = 0; i < nclose; ++i) pstamp[close[std::size_t(i)]] = counter.value;
  };

  if (ncav >= 1) {
    const int ref = coltet[lcav[1]];
    for (int k = 1; k <= ncav; ++k) {
      const int t = lcav[k];
      if (intmat(1, t) <= 0 || coltet[t] != ref) {
        if (verbosity >= 1) kprint("INITIAL CAVITY WRONG (DETECTED BY lenselvo2)");
        ierr = 1;
        return;
      }
      // The whole cavity is marked before its faces are examined; otherwise a face shared with a
      // later member would count as outer.
      tstamp[t] = s;
    }
    const double* xp = coord.col(ip);
    const double* mp = met.col(ip);
    for (int k = 1; k <= ncav; ++k) {
      const int t = lcav[k];
      for (int f = 0; f < 4; ++f) {
        const int nb = esuel(f + 1, t);
        if (nb <= 0 || tstamp[nb] >= s || coltet[nb] != ref) continue;
        for (int j = 0; j < 3; ++j) {
          const int v = intmat(kTetFace[f][j], t);
          if (pstamp[v] >= s || mark1[v] > 0 || mark2[v] > 0) continue;
          // Stamping before the length test means a vertex shared by several faces is measured
          // once. With s = 500 and t = 42 the stamp is 542, and subtracting s later gives back 42
          // as the ball's germ.
          pstamp[v] = s + t;
          const double len = getlenedgquiet_(xp, mp, coord.col(v), met.col(v), 1);
          lmin = std::min(lmin, len);
          lmax = std::max(lmax, len);
          sum += len;
          ++nlen;
          const bool in = len <= kCloseLen;
          if (verbosity >= 2)
            kprintf("iesup = %d/%d ; l = %10.3f%s%5.3f%s\n", k, ncav, len, in ? " < " : " > ", kCloseLen,
                    in ? " : add point ball" : " : disregard point");
          if (!in) continue;
          if (nclose == kCloseCap) {
            if (verbosity >= 1) kprint("MPSUP insufficient in lenselvo2", kCloseCap);
            ierr = 2;
            reset();
            return;
          }
          close[std::size_t(nclose++)] = v;
        }
      }
    }
  }
  if (verbosity >= 1) kprint("cavity min, max, avg len:", lmin, lmax, nlen > 0 ? sum / double(nlen) : 0.0);

  if (nclose > 0) {
    // ball3_ is handed tstamp and the counter, so membership is kept in this sorted copy rather
    // than read from the marks.
    std::vector<int> member(&lcav[1], &lcav[1] + ncav);
    std::sort(member.begin(), member.end());
    for (int i = 0; i < nclose; ++i) {
      const int v = close[std::size_t(i)];
      const int germ = pstamp[v] - s;
      int nball = 0;
      ball3_(intmat, esuel, tstamp, counter, v, germ, mcav - ncav, nball, Vec1<int>(&lcav[ncav + 1]),
             Vec1<int>(&work[ncav + 1]), ierr);
      if (ierr != 0) {
        if (verbosity >= 1) kprint("ball3 ierro in lenselvo2", ierr);
        ierr = 1;
        reset();
        return;
      }
      int n = ncav;
      // Compacts in place, as n stays below j until a tetrahedron is kept: with lcav = 4, 9, 6 and
      // ball 9, 12, 4, 15, slots 4 and 5 receive 12 and 15 and ncav becomes 5.
      for (int j = ncav + 1; j <= ncav + nball; ++j) {
        const int t = lcav[j];
        const auto pos = std::lower_bound(member.begin(), member.end(), t);
        if (pos != member.end() && *pos == t) continue;
        member.insert(pos, t);
        ++n;
        lcav[n] = t;
        work[n] = work[j];
      }
      ncav = n;
    }
  }
  reset();
}
