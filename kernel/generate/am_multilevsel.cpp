// Reference metrics and the point selection of one level of the multilevel generator.
#include <algorithm>
#include <ctime>

#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "metric/am_metric_dens.hpp"
#include "support/kprint.hpp"

namespace {

// Builds reference metrics with enlarged small sizes and selects the candidate points that keep
// their distance in them. The factor search raises fac until the mesh is coarse enough for the
// target density; each later selection lowers it again, so the levels run from coarse to fine and
// end with every remaining candidate. An accepted candidate enters the octree filter at once and
// can reject those after it, so the result depends on the candidate order. The caller carries fac,
// the filter and the insertion states from one level to the next. A separate brute-force check
// compares a filtered set with the distance rule.
double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The reference rule of one vertex: e the eigenvalues, r the reference eigenvalues; the anisotropy
// flag is returned.
int reference_rule(const double* e, double fac, double* r) {
  // Eigenvalues are inverse squared sizes, so dividing by fac lengthens a size by its square root.
  // With fac 4, {100, 50, 30} becomes {25, 25, 25} with flag 0, and {100, 50, 1} becomes {25,
  // 12.5, 1} with flag 1.
  int imax, imid;
  if (e[0] >= e[1] && e[0] >= e[2]) {
    imax = 0;
    imid = e[2] <= e[1] ? 1 : 2;
  } else if (e[1] >= e[0] && e[1] >= e[2]) {
    imax = 1;
    imid = e[2] <= e[0] ? 0 : 2;
  } else {
    imax = 2;
    imid = e[1] <= e[0] ? 0 : 1;
  }
  // The three indices are 0, 1 and 2 and sum to 3, which leaves the remaining one.
  const int imin = 3 - imax - imid;
  r[0] = e[0], r[1] = e[1], r[2] = e[2];
  const double big = e[imax] / fac;
  r[imax] = big;
  if (r[imin] >= big) {
    r[0] = r[1] = r[2] = big;
    return 0;
  }
  if (big <= e[imid]) {
    r[imid] = e[imid] / fac;
    // Dividing the middle value can take it below the smallest, and the smallest then follows:
    // {100, 40, 20} with fac 4 gives {25, 10, 10}.
    r[imin] = std::min(r[imin], r[imid]);
  }
  return 1;
}

void apply_rule(int np, const double* eigvec, const double* eigval, double* refval, double* refmet, int* aniso,
                double fac) {
  // Each vertex starts from its original eigenvalues, so applying the rule again with another fac
  // replaces the former result and does not compound it.
  for (int v = 0; v < np; ++v) {
    double r[3];
    const int flag = reference_rule(eigval + 3 * std::size_t(v), fac, r);
    if (refval != nullptr) std::copy(r, r + 3, refval + 3 * std::size_t(v));
    if (aniso != nullptr) aniso[v] = flag;
    getmet3_(r, eigvec + 9 * std::size_t(v), refmet + 6 * std::size_t(v));
  }
}

// Density of the mesh under the reference metric.
double density(const LevelDensityMesh& d, const double* refmet) {
  return metdens_(Cols<const double>(d.coord, 3), d.ntet, d.nface, Cols<const int>(d.intmat, 4),
                  Cols<const int>(d.bface, 4), Cols<const double>(refmet, 6));
}

// The factor loop of the first-level search (fac already set to its start).
void factor_search(const LevelDensityMesh& d, const double* eigvec, const double* eigval, int* aniso, double facmax,
                   double step, double& dens, double dentar, double& fac, double* refmet, double* refval, bool print,
                   int& ierr) {
  int iter = 0;
  for (;;) {
    // The factor grows before it is tried, so the starting value itself is never tested: from 0.5
    // with step 2 the trials are 2, 8 and 32. The step must exceed 1 for facmax to bound the loop.
    fac *= step * step;
    if (fac > facmax) {
      // Here fac is already past facmax, while the metrics and dens still belong to the last
      // factor tried, if there was one.
      ierr = 2;
      return;
    }
    ++iter;
    if (print) kprintf("Iteration %3d enmetthres enlarging with factor %15.1f\n", iter, fac);
    apply_rule(d.np, eigvec, eigval, refval, refmet, aniso, fac);
    dens = density(d, refmet);
    if (print) kprintf("              enmetthres mesh density obtained %15.1f\n", dens);
    if (dens <= dentar) return;
  }
}

}  // namespace

void enmeteig_(int np, const double* eigvec, const double* eigval, double* refval, double* refmet, int* aniso,
               double fac) {
  apply_rule(np, eigvec, eigval, refval, refmet, aniso, fac);
}

void enmetei0_(int np, const double* eigvec, const double* eigval, double* refmet, double fac) {
  apply_rule(np, eigvec, eigval, nullptr, refmet, nullptr, fac);
}

void enmeteigmk_(int np, const double* eigvec, const double* eigval, int* marks, int mark, double* refmet,
                 double fac, int& count) {
  count = 0;
  for (int v = 0; v < np; ++v) {
    const double* e = eigval + 3 * std::size_t(v);
    int imin, imax;
    if (e[0] <= e[1] && e[0] <= e[2]) {
      imin = 0;
      imax = e[1] <= e[2] ? 2 : 1;
    } else if (e[1] <= e[0] && e[1] <= e[2]) {
      imin = 1;
      imax = e[0] <= e[2] ? 2 : 0;
    } else {
      imin = 2;
      imax = e[0] <= e[1] ? 1 : 0;
    }
    double r[3] = {e[0], e[1], e[2]};
    const double big = e[imax] / fac;
    // The smallest eigenvalue decides: with fac 4, {100, 50, 30} becomes 25 three times and is
    // marked, while {100, 50, 1} becomes {25, 50, 1}, its middle value untouched. Vertices that
    // are not marked keep their former entry in marks.
    if (big <= e[imin]) {
      r[0] = r[1] = r[2] = big;
      ++count;
      marks[v] = mark;
    } else {
      r[imax] = big;
    }
    getmet3_(r, eigvec + 9 * std::size_t(v), refmet + 6 * std::size_t(v));
  }
}

void enmetthres_(const LevelDensityMesh& d, int& istamp, const double* eigvec, const double* eigval, int* aniso,
                 double facmax, double step, double& dens, double dentar, double& fac, double* refmet, double* refval,
                 int iverb, int& ierr) {
  ++istamp;
  ierr = 0;
  // The first factor tried is therefore step squared, not 1.
  if (fac <= 0.0) fac = 1.0;
  factor_search(d, eigvec, eigval, aniso, facmax, step, dens, dentar, fac, refmet, refval, iverb > 0, ierr);
}

void enmetfil_(const LevelDensityMesh& d, int& istamp, const int* state, const double* eigvec, const double* eigval,
               double facmax, double step, double& dens, double dentar, double& fac, double* refmet, double* refval,
               int npold, int ninserted, int msel, int& nsel, int* selected, LevelFilter& f, int* aniso, int iverb,
               int& done, int istras, int istrad, int& ierr) {
  // One call delivers one level: it sets the factor, rebuilds what the filter derives from the
  // metric, then tests and inserts the candidates in index order, and repeats with a smaller
  // factor while none is taken. The octree is filled but not emptied here.
  done = 0;
  nsel = 0;
  ierr = 0;
  int inaniso = 0, ilocmet = 0;
  switch (istrad) {
    case 1: break;
    case 4: inaniso = 0, ilocmet = 1; break;
    case 5: inaniso = 1, ilocmet = 1; break;
    case 6: inaniso = 2, ilocmet = 1; break;
    // An unknown strategy leaves before fac, the stamp or the filter is touched.
    default:
      kprint("  ## ERROR: ENMETFIL: INVALID FILTER STRATEGY ", istrad);
      ierr = 1;
      return;
  }
  kprint("inaniso, ilocmet", inaniso, ilocmet);
  const int np = d.np;
  int kstat[2][2] = {{0, 0}, {0, 0}};  // [keep][count]
  int nexam = 0;
  double tkeep = 0.0, tins = 0.0, d2max = 0.0;
  OctPointQueryWork qwork;
  const Cols<const double> rm(refmet, 6), xyz(d.coord, 3);
  auto stats = [&]() {
    kprint("kstat", kstat[0][0], kstat[0][1], kstat[1][0], kstat[1][1], kstat[0][0] + kstat[1][0]);
    // These ratios are only printed; as floating-point divisions they survive a zero count.
    const float nrej = float(nexam - nsel), nk = float(nsel);
    kprint("rstat 1", double(float(kstat[0][0]) / nrej), double(float(kstat[0][1]) / nrej));
    kprint("rstat 2", double(float(kstat[1][0]) / nk), double(float(kstat[1][1]) / nk));
    kprint("istat(2)/istat(1)*100", double(100.0f * float(kstat[0][1]) / float(kstat[0][0])));
    kprint("istat(2)/istat(1)*100", double(100.0f * float(kstat[1][1]) / float(kstat[1][0])));
    kprint("tkeep tins", tkeep, tins);
  };
  auto terminated = [&]() { kprintf("enmetfil terminated with fac = %8.1f and %d new points\n", fac, nsel); };
  // False for one pass only, so that the factor just found by the search is used before any
  // lowering.
  bool lower = true;
  if (fac < 0.0) {
    // Half is the start so that the first trial is step squared over 2.
    fac = 0.5;
    istamp += 2;
    factor_search(d, eigvec, eigval, aniso, facmax, step, dens, dentar, fac, refmet, refval, iverb > 1, ierr);
    if (iverb >= 1) kprintf("enmetfil first iteration, dentar = %15.1f got fac = %8.1f\n", dentar, fac);
    if (ierr == 2) {
      stats();
      return;
    }
    lower = false;
  } else {
    ++istamp;
  }
  // Ends with a non-empty level, with done set or with an error. A step above 1 brings fac down to
  // 1 in the end, so empty levels cannot repeat forever.
  for (;;) {
    if (lower) {
      fac /= step * step;
      // With step 2, fac 8 goes to 2 and then to 0.5, which is clamped to 1 and sets done; the
      // reference metrics are not rebuilt then, since the keep tests are skipped.
      if (fac <= 1.0) {
        fac = 1.0;
        done = 1;
      } else {
        apply_rule(np, eigvec, eigval, refval, refmet, aniso, fac);
      }
      if (iverb >= 1) kprintf("enmetfil trying with fac = %8.1f\n", fac);
    }
    lower = true;
    if (done == 0) {
      const double t0 = cpu_seconds();
      kprint("Computing reference metrics.");
      if (ilocmet == 0) {
        d2max = 0.0;
        for (int v = 0; v < np; ++v) {
          const double* r = refval + 3 * std::size_t(v);
          // The inverse of the smallest eigenvalue is the largest squared size at the vertex; the
          // maximum is printed and not used in the tests.
          d2max = std::max(d2max, 1.0 / std::min({r[0], r[1], r[2]}));
        }
        kprint("d2max", d2max);
      } else {
        if (f.work == nullptr || f.lwork < f.mocta + f.nocta) {  // the stamps and the stack do not fit
          kprint("  ## ERROR: ENMETFIL: INCREASE THE EQUIVALENT-METRIC WORK ", f.lwork, f.mocta + f.nocta);
          ierr = 1;
          stats();
          return;
        }
        // The work array is split in two: the first mocta cells hold stamps and the rest, at least
        // nocta cells by the test above, is the stack.
        const int mstack = f.lwork - f.mocta;
        // The equivalent metrics derive from refval, which changed with fac, so they are
        // recomputed before any candidate is tested.
        equivmetsoct_(f.ldoct, f.ldbox, f.nocta, 0, 0, refval, eigvec, f.locta, f.octbox, f.eqmet, aniso,
                      f.anisoct, f.work, istamp, mstack, f.work + f.mocta, inaniso, 1, ierr);
        if (ierr > 0) {
          stats();
          return;
        }
      }
      kprint("DONE.", cpu_seconds() - t0);
    }
    // A trace of at most 20 octants with no effect on the selection: flag 1 multiplies three
    // entries, any other flag cubes the first of them.
    if (f.eqmet != nullptr && f.anisoct != nullptr) {
      const int nint = f.ldoct - 2;
      for (int io = 1; io <= std::min(20, f.nocta); ++io) {
        const double* e = f.eqmet + kLdEqMet * std::size_t(io - 1);
        const double v = f.anisoct[std::size_t(io - 1) * nint + 8] == 1 ? e[6] * e[7] * e[8] : e[6] * e[6] * e[6];
        kprint("iocta, v", io, 1.0 / v);
      }
    }
    // Restarts with each factor tried, while kstat and the two times add up over the whole call.
    nexam = 0;
    for (int ip = npold + 1; ip <= np && ierr == 0; ++ip) {
      if (state[ip - 1] > 0) continue;
      ++nexam;
      // Stays 1 when done is set, so each candidate not yet inserted is taken without a test.
      int ikeep = 1;
      if (done == 0) {
        const double t0 = cpu_seconds();
        if (ilocmet == 0) {
          keeppoint_(3, f.ldoct, f.ldbox, f.mocta, f.nocta, np, d.coord, refmet, xyz.col(ip), rm.col(ip), f.locta,
                     f.octbox, ikeep, ierr, &qwork);
        } else {
          int ncount = 0, nchk[2] = {0, 0};
          keeppolocmet_(f.ldoct, f.ldbox, 0, f.nocta, 0, d.coord, refmet, 0, ncount, xyz.col(ip), rm.col(ip), 0,
                        f.locta, f.octbox, f.eqmet, 0, f.anisoct, inaniso, 1, ikeep, nchk, ierr, &f.search);
          const int k = ikeep > 0 ? 1 : 0;
          kstat[k][0] += nchk[0];
          kstat[k][1] += nchk[1];
        }
        tkeep += cpu_seconds() - t0;
        if (ierr > 0) break;
      }
      if (ikeep <= 0) continue;
      // The capacity is tested before the point is stored or inserted, so at code 100 the list and
      // the filter hold the same new points.
      if (nsel >= msel) {
        ierr = 100;
        break;
      }
      selected[nsel++] = ip;
      // Inserting right after the selection lets the following candidates be tested against this
      // point too; left until after the loop, two close candidates could both be kept.
      const double t0 = cpu_seconds();
      if (ilocmet == 0) {
        inspoifilter_(3, f.ldoct, f.ldbox, f.mocta, f.nocta, np, ip, d.coord, f.locta, f.octbox, ierr);
      } else {
        int irebuild = 0;
        inspoifileqmet_(3, f.ldoct, f.ldbox, f.mocta, f.nocta, 0, ip, d.coord, refval, eigvec, f.locta, f.octbox,
                        f.eqmet, aniso, f.anisoct, istras, inaniso, 1, ierr, irebuild);
      }
      tins += cpu_seconds() - t0;
    }
    if (ierr > 0) {
      if (iverb >= 1) terminated();
      stats();
      return;
    }
    // Nothing is left for another level once all candidates are accounted for, even with fac above
    // 1: np 1000, npold 400, 450 inserted earlier and 150 selected now make 600.
    if (ninserted + nsel == np - npold) done = 1;
    if (done == 1) {
      if (iverb >= 1) {
        kprintf("enmetfil reached original metric; npfro = %d\n", nsel);
        terminated();
      }
      break;
    }
    // An empty level is not returned; the loop lowers fac and tries the same candidates again.
    if (nsel > 0) {
      if (iverb >= 1) terminated();
      break;
    }
  }
  stats();
}

void verifyfro_(int np, int npold, const int* keepnew, const int* keepold, const double* met, const double* coord,
                int nfront, const int* front, int* vstamp, int& istamp, int mlist, int& nlist, int* list, int& ierr) {
  // A fresh stamp marks the front without clearing vstamp, provided its older entries are below
  // it.
  const int s = ++istamp;
  ierr = 0;
  const Cols<const double> xyz(coord, 3), mm(met, 6);
  for (int k = 0; k < nfront; ++k) vstamp[front[k] - 1] = s;
  auto close = [&](int a, int b) {
    return getlenedgfast3_(xyz.col(a), mm.col(a), xyz.col(b), mm.col(b)) <= kLevelLen;
  };
  // The first conflict found ends the check, before any search for wrongly filtered vertices.
  for (int k = 0; k < nfront; ++k) {
    const int fv = front[k];
    for (int j = 1; j <= npold; ++j)
      if (keepold[j - 1] > 0 && close(fv, j)) {
        ierr = 1;
        return;
      }
    for (int j = npold + 1; j <= np; ++j)
      if (j != fv && keepnew[j - 1] > 0 && close(fv, j)) {
        // A front vertex may itself be marked as kept, so it is not compared with itself.
        ierr = 2;
        return;
      }
  }
  for (int i = npold + 1; i <= np; ++i) {
    // Kept and front vertices need no reason for being left out; each other new vertex must have a
    // close neighbour that explains its rejection.
    if (keepnew[i - 1] > 0 || vstamp[i - 1] >= s) continue;
    bool rightly = false;
    for (int j = 1; j <= npold && !rightly; ++j) rightly = keepold[j - 1] > 0 && close(i, j);
    for (int j = npold + 1; j <= np && !rightly; ++j)
      rightly = j != i && (keepnew[j - 1] > 0 || vstamp[j - 1] == s) && close(i, j);
    // The loop above recognises front vertices by stamp among the new ones only; this one also
    // covers a front entry numbered npold or less.
    for (int k = 0; k < nfront && !rightly; ++k) rightly = close(i, front[k]);
    if (rightly) continue;
    // Entries are appended after the nlist already given, which is not reset here. Code 3 lets the
    // scan go on to list further vertices, while a full list replaces it with 4 and stops.
    if (nlist >= mlist) {
      ierr = 4;
      return;
    }
    ierr = 3;
    list[nlist++] = i;
    kprint("ipoin wrongfully filtered? ", i);
  }
}
