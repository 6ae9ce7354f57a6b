/*
 * Interpolates a wall-distance field in the tetrahedral mesh, fits a stretch factor per primary
 * normal to it, resolves layer stacks to their wall point and walks the front around the layer
 * points. am_blsmonordis_ drives am_blbakdis_, first to bracket a factor and then to bisect it;
 * the other two functions stand apart. What they share is bldat, in records of ldbl words with the
 * primary normal in word 4. Both front walks test membership by comparing with a fresh stamp, so
 * the stamp arrays need no clearing between calls.
 */
#include "kernel/layers/am_bldist.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/locate/am_locvol.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void am_blbakdis_(const double* p, int& tet, double& value, const WalkMesh& m, Vec1<int> tstamp,
                  StampCounter& counter, WalkRandom& rng, Vec1<const double> field, int& ierr) {
  ierr = 0;
  value = 0.0;
  int ielem = 0, iface = 0, lerr = 0;
  double w[4] = {0, 0, 0, 0};
  am_search0_(1, p, tet, m, tstamp, counter, rng, ielem, w, iface, lerr);
  if (ielem < 1 || lerr != 0) {
    ierr = 1;
    return;
  }
  // Set before the weights are checked: a failed search leaves the caller's tet alone, while a
  // failure on the weight sum below has already moved it.
  tet = ielem;
  double s = 0.0;
  // Weights 0.6, 0.5, -0.1, 0 become 0.6, 0.5, 0, 0 with sum 1.1, hence 0.545 and 0.455 after
  // division: the value stays within the range of the four vertex values. fmax also turns a NaN
  // weight into 0, so four NaN weights end in the failure below.
  for (double& x : w) s += (x = std::fmax(x, 0.0));
  if (!(s > 0.0)) {
    ierr = 1;
    return;
  }
  for (int k = 0; k < 4; ++k) value += w[k] / s * field[m.intmat(k + 1, ielem)];
}

void am_blsmonordis_(const WalkMesh& m, Vec1<int> tstamp, StampCounter& counter, WalkRandom& rng, int nfront,
                     Cols<const int> front, Vec1<int> vstamp, Vec1<const int> vref, Vec1<const double> hdes, int ldbl,
                     int nlayer, Vec1<const int> bldat, Cols<const double> blnor, Vec1<double> hnor, Vec1<double> fac,
                     Vec1<const double> wdist, Vec1<const int> base, Vec1<const double> field, int& ierr, int& ierr2) {
  ierr = ierr2 = 0;
  // Kept in t for the whole loop, since the same counter is handed to every search and its current
  // value cannot stand in for this stamp.
  const int t = counter.fresh();
  for (int f = 1; f <= nfront; ++f)
    if (front(1, f) > 0)
      for (int k = 1; k <= 3; ++k) vstamp[front(k, f)] = t;
  for (int i = 1; i <= nlayer; ++i) {
    // Records count from 1: with ldbl 6, record 3 has its vertex in word 13 and its normal in word
    // 16.
    const int v = bldat[(i - 1) * ldbl + 1], n = bldat[(i - 1) * ldbl + 4];
    if (v < 1 || vstamp[v] != t || n < 1) continue;
    // Set before any probe, so a point whose probe gets lost, in either loop, leaves with factor
    // 1.
    fac[n] = 1.0;
    const double L = hdes[vref[v]];
    hnor[n] = L;
    const double target = wdist[v] + L;
    // The field at the factor s, false when the probe is not located.
    auto probe = [&](double s, double& value) {
      double p[3];
      for (int d = 1; d <= 3; ++d) p[d - 1] = m.coord(d, v) + s * L * blnor(d, n);
      // A local copy: each probe starts again from the vertex's own tetrahedron and base stays
      // unchanged.
      int tet = base[v], lerr = 0;
      am_blbakdis_(p, tet, value, m, tstamp, counter, rng, field, lerr);
      if (lerr == 0) return true;
      ierr = 1;
      kprint("## WARNING am_blsmonordis : Cannot project point.");
      return false;
    };
    double lower = 0.0, upper = 1.0, value = 0.0;
    bool over = false, lost = false;
    // Keeps lower at the last factor that fell short. If 1 and 1.5 fall short and 2.25 passes the
    // target, the bracket is 1.5 to 2.25; if 1 already passes, it is 0 to 1.
    for (int it = 0; it < 10 && !over; ++it) {
      if (!probe(upper, value)) {
        lost = true;
        break;
      }
      if (value > target) {
        over = true;
      } else if (it == 9 && value == target) {
        over = true;  // the tenth probe on the target: bisect
      } else {
        lower = upper;
        upper *= 1.5;
      }
    }
    if (lost) continue;
    if (!over) {
      // The tenth probe was at 1.5^9, about 38.4; upper has grown once more since, so the stored
      // 57.7 was never probed itself.
      fac[n] = upper;
      kprint("## WARNING am_blsmonordis : Cannot achieve desired wall distance for point ", v);
      continue;
    }
    double mid = 0.5 * (lower + upper);
    // Ten halvings cut the bracket by 1024. Without a probe inside the tolerance the last midpoint
    // is kept, with no warning.
    for (int it = 0; it < 10; ++it) {
      mid = 0.5 * (lower + upper);
      if (!probe(mid, value)) {
        lost = true;
        break;
      }
      // With a positive L, a probe on the target leaves here, so the last branch below is left for
      // a value that compares neither way, such as NaN.
      if (std::fabs(value - wdist[v] - L) < 0.01 * L) break;
      if (value < target) {
        lower = mid;
      } else if (value > target) {
        upper = mid;
      } else {
        kprint("## ERROR am_blsmonordis : bug, to check.");
        vardoa_internalexit_();
      }
    }
    if (!lost) fac[n] = mid;
  }
}

void gbnorlink_(int ldbl, int nbl, Vec1<const int> colour, Vec1<const int> bldat, Vec1<const int> blprv, int x,
                int& wall, int& nrm) {
  wall = nrm = 0;
  const int c = colour[x];
  if (c <= 0) return;
  auto record = [&](int w, const char* what) {
    const int k = std::abs(blprv[w]);
    if (k == 0 || k > nbl) {
      kprint("  ## ERROR: GNORLINK: ", what, w);
      kprint("  INDEX RETURNED ", k, " MUST BE ", 1, nbl);
      vardoa_internalexit_();
    }
    return k;
  };
  int w = x;
  // Only a wall point's blprv is a record number, so a point higher up must first be walked down
  // to colour 1. From colour 3 two links suffice, and the loop allows three.
  if (c >= 2) {
    int cur = x;
    w = 0;
    // each link goes one layer down: more steps than the colour of x is a cycle
    for (int step = 0; step < c && w == 0; ++step) {
      const int p = blprv[cur];
      if (p <= 0) {
        kprint("  ## ERROR: GNORLINK: WRONG LINK TO BLPRV ", cur);
        kprint("  PREV IS ", p, " COLOR ", cur, " = ", colour[cur]);
        vardoa_internalexit_();
      }
      if (colour[p] == 1) w = p;
      cur = p;
    }
    if (w == 0) {
      kprint("  ## ERROR: GNORLINK: CYCLE OF BLPRV LINKS FROM ", x);
      kprint("  STEPS ", c, " LAST ", cur);
      vardoa_internalexit_();
    }
  }
  // The sign of a wall point's link is dropped in record. Word 4 is returned as stored, without
  // the check for values below 1 that the other functions make.
  const int k = record(w, c >= 2 ? "WRONG LINK TO BLPRV " : "WRONG LINK TO BLDAT ");
  wall = w;
  nrm = bldat[(k - 1) * ldbl + 4];
}

int am_blsmonorbfabo_(Cols<const double> coord, int npoin, int nfront, Cols<const int> front, Cols<const int> fvoi,
                      Vec1<const int> frefs, Vec1<const int> vref, Vec1<const int> ivrec, int ldtab, Vec1<const int> tab,
                      Vec1<int> fgerm, StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, int ldbl, int nlayer,
                      Vec1<const int> bldat, Vec1<const int> vmap, Cols<const double> vnor, int& ierr, int& ierr2) {
  constexpr int kMball = 500;
  ierr = ierr2 = 0;
  std::vector<double> work(std::size_t(npoin) + 1, 0.0);
  const int t = counter.fresh();
  for (int f = 1; f <= nfront; ++f) {
    if (front(1, f) <= 0) continue;
    fstamp[f] = t;
    // Only vertices of live triangles get a germ. The rest keep the caller's value, which must not
    // be positive, or the test before ballfr_ would take it for a germ; a layer point without one
    // ends the run.
    for (int k = 1; k <= 3; ++k) vstamp[front(k, f)] = t, fgerm[front(k, f)] = f;
  }
  std::vector<int> ball(kMball + 2), pos(kMball + 2);
  int treated = 0;
  for (int i = 1; i <= nlayer; ++i) {
    const int v = bldat[(i - 1) * ldbl + 1], n = bldat[(i - 1) * ldbl + 4];
    if (v < 1 || n < 1) continue;
    // The zero test comes first because ivrec 0 means no record and would index before the start
    // of tab.
    if (ivrec[v] != 0 && tab[(ivrec[v] - 1) * ldtab + 4] == 2) continue;
    int nball = 0, berr = fgerm[v] > 0 ? 0 : 1;
    if (berr == 0)
      ballfr_(front, fvoi, fstamp, counter, v, fgerm[v], kMball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
              berr);
    if (berr != 0 || nball > kMball) {
      ierr = 1;
      kprint("  ## ERROR: BALLFR: BALLFR FAILS ");
      kprint("  FOR POINT ", v);
      vardoa_internalexit_();
    }
    // A fresh stamp per point counts a neighbour shared by two ball triangles once. It overwrites
    // the front stamp t, which is not tested again after this.
    const int s = counter.fresh();
    int nneig = 0;
    for (int b = 0; b < nball; ++b) {
      const int f = ball[std::size_t(b)];
      if (f > nfront) {
        kprint("## ERROR am_blsmonorbfabo : ifabo larger than nfabo");
        continue;
      }
      if (front(1, f) <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int w = front(k, f);
        if (w == v || vstamp[w] == s) continue;
        vstamp[w] = s;
        ++nneig;
        // its representative (the mapped vertex, else itself) would enter an average that no
        // output receives: it is not formed
        (void)(vmap[w] > 0 ? vmap[w] : w);
      }
    }
    (void)nneig;
    ++treated;
  }
  // vstamp goes out as the loop left it: t, or the stamp of the last point that met the vertex as
  // a neighbour.
  gmfwrtmshblsurfref_("intsurf-dissmo.meshb", 3, npoin, nfront, coord, vref, vnor, counter.value, vstamp, front, frefs);
  gmfwrtsol_("intsurf-dissmo.solb", 3, 1, npoin, Cols<const double>(work.data() + 1, 1));
  kprint("Normals updated : ", treated, "out of ", nlayer);
  bystep_();
  return treated;
}
