#include "kernel/cavity/am_locvol_front.hpp"

#include <initializer_list>

#include "kernel/topo/am_lnum.hpp"

namespace {

// Appends v to the list unless it carries s (then stamped); false when the list is full.
bool add_vertex(int v, int s, Vec1<int> vstamp, int mvert, int& nvert, Vec1<int> vert) {
  if (vstamp[v] == s) return true;
  if (nvert >= mvert) return false;
  vstamp[v] = s;
  vert[++nvert] = v;
  return true;
}

bool holds_stamped(Cols<const int> intmat, int e, Vec1<const int> vstamp, int s) {
  for (int k = 1; k <= 4; ++k)
    if (vstamp[intmat(k, e)] == s) return true;
  return false;
}

}  // namespace

void findinifr_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, Vec1<const int> eflag, Vec1<int> done, StampCounter& counter,
                Vec1<int> vstamp, Vec1<int> tstamp, int mvert, int& nvert, Vec1<int> vert, int mfront, int& nfront,
                Vec1<int> front, int& ierr) {
  nvert = nfront = ierr = 0;
  for (int e = 1; e <= nelem; ++e) done[e] = 0;
  const int s = counter.fresh();
  auto add3 = [&](int a, int b, int c) {
    return add_vertex(a, s, vstamp, mvert, nvert, vert) && add_vertex(b, s, vstamp, mvert, nvert, vert) &&
           add_vertex(c, s, vstamp, mvert, nvert, vert);
  };
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int owner = bface(4, f);
    if (owner <= 0) continue;
    for (const int t : {owner, fsufa(4, f)}) {
      if (t <= 0 || eflag[t] != 0) continue;
      if (!add3(bface(1, f), bface(2, f), bface(3, f))) {
        ierr = 1;
        return;
      }
    }
  }
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0 || eflag[e] == 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int g = esuel(k, e);
      if (g <= 0 || eflag[g] != 0) continue;
      if (!add3(intmat(kTetFace[k - 1][0], e), intmat(kTetFace[k - 1][1], e), intmat(kTetFace[k - 1][2], e))) {
        ierr = 1;
        return;
      }
    }
  }
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0 || eflag[e] != 0 || !holds_stamped(intmat, e, vstamp, s)) continue;
    if (nfront >= mfront) {
      ierr = 1;
      return;
    }
    front[++nfront] = e;
    tstamp[e] = s;
  }
}

void findnxtfr_(Vec1<int> reach, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> eflag,
                Vec1<int> done, StampCounter& counter, Vec1<int> vstamp, Vec1<int> tstamp, int mvert, int& nvert,
                Vec1<int> vert, int mfront, int& nfront, Vec1<int> front, int& ierr) {
  ierr = 0;
  const int s1 = counter.take(2), s2 = s1 + 1;
  nvert = 0;
  if (nfront <= 0) {
    nfront = 0;
    return;
  }
  for (int i = 1; i <= nfront; ++i) done[front[i]] = 1;
  for (int i = 1; i <= nfront; ++i) {
    const int t = front[i];
    if (intmat(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int m = esuel(k, t);
      if (m <= 0 || eflag[m] != 0 || done[m] != 0) continue;
      for (int q = 0; q < 3; ++q) {
        const int v = intmat(kTetFace[k - 1][q], t);
        if (vstamp[v] == s1) continue;
        if (nvert >= mvert) {
          ierr = 1;
          return;
        }
        vstamp[v] = s1;
        reach[v] = m;
        vert[++nvert] = v;
      }
    }
  }
  nfront = 0;
  for (int i = 1; i <= nvert; ++i) {
    const int v = vert[i];
    vstamp[v] = s2;
    if (nfront >= mfront) {
      ierr = 1;
      return;
    }
    front[++nfront] = reach[v];
    tstamp[reach[v]] = s2;
  }
  for (int i = 1; i <= nfront; ++i) {
    const int t = front[i];
    for (int k = 1; k <= 4; ++k) {
      const int g = esuel(k, t);
      if (g <= 0 || tstamp[g] == s2 || done[g] != 0 || eflag[g] != 0) continue;
      if (!holds_stamped(intmat, g, vstamp, s2)) continue;
      if (nfront >= mfront) {
        ierr = 1;
        return;
      }
      front[++nfront] = g;
      tstamp[g] = s2;
    }
  }
}
