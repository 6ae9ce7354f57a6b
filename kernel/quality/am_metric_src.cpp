/*
 * Reads volume size sources from a side file, tightens the vertex metrics with them, and
 * separately measures how many surface edges have a metric length near one. The source path has
 * three stages: the file is read whole into memory, its lines become fixed records of nine reals,
 * and the records are converted once into squared radii and inverse squared sizes before the
 * vertex loop. Metrics are changed in place, source after source in file order, so a later source
 * works on the result of the earlier ones. The efficiency index only reads the metrics, and needs
 * its surface germs rebuilt before it can list edges around a vertex.
 */
#include "kernel/quality/am_metric_src.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout_side.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// Mode-1 length of x(i) - x(j) between the end metrics, quadratic forms clamped at 0 and the
// equal-lengths tolerance 1e-6 taken as a double.
double surface_length(const double* pi, const double* mi, const double* pj, const double* mj) {
  const double e[3] = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
  const double l1 = ksqrt(kmax(0.0, tumu3_(e, mi)));
  const double l2 = ksqrt(kmax(0.0, tumu3_(e, mj)));
  // Near-equal lengths leave here because the quotient below tends to 0/0; two zero lengths also
  // stop here and give 0.
  if (std::fabs(l1 - l2) <= 1e-6 * l1) return l1;
  // Logarithmic mean of the end lengths: 2 and 1 give 1 / ln 2, about 1.443. If just one of them
  // is 0, the logarithm is infinite and the result is 0.
  return (l1 - l2) / std::log(l1 / l2);
}

// A volume size source: type 1 sphere (x, y, z, r, 0, 0, hx, hy, hz), type 2 box (xmin, ymin,
// zmin, xmax, ymax, zmax, hx, hy, hz).
struct VolSource {
  int type = 0;
  // Entries 6 to 8 are read as sizes, but hold 1/h^2 by the time vertices are tested.
  double r[9] = {};
};

constexpr int kMaxSources = 1000;

bool inside(const VolSource& s, const double* p) {
  if (s.type == 1) {
    const double dx = p[0] - s.r[0], dy = p[1] - s.r[1], dz = p[2] - s.r[2];
    return dx * dx + dy * dy + dz * dz <= s.r[3];  // r already squared
  }
  for (int k = 0; k < 3; ++k)
    if (!(s.r[k] <= p[k] && p[k] <= s.r[k + 3])) return false;
  return true;
}

}  // namespace

void readvolsource_(int capacity, int& n, int* kind, double* records) {
  n = 0;
  // a file there is taken whole or refused: a pipe, a directory, or a line longer than a line of
  // a side file holds ends the run with the file code before a source is stored
  constexpr const char* kFile = "adap.vol";
  int err = 0;
  std::FILE* f = vardoa_openpresent(kFile, "r", err);
  // A null handle with err still 0 means there is no file, which is the quiet return below; a
  // nonzero err is fatal.
  if (!f && err != 0) {
    kprintf("  ## ERROR: READVOLSOURCE: CANNOT READ SIDE FILE %s : %s \n", kFile,
            vardoa_openreadwhy(kFile, err).c_str());
    vardoa_ioerror_();
  }
  if (!f) return;
  // the lines of the list, up to the first that begins with no number (that one included)
  std::vector<std::string> lines;
  std::string text;
  for (LineRead r; (r = vardoa_readline(f, text, std::size_t(kSideLineMost))) != LineRead::end;) {
    if (r == LineRead::too_long) {
      std::fclose(f);
      kprintf("  ## ERROR: READVOLSOURCE: %s LINE %zu: LONGER THAN THE %d BYTES A LINE OF THIS FILE HOLDS \n", kFile,
              lines.size() + 1, kSideLineMost);
      vardoa_ioerror_();
    }
    lines.push_back(text);
    double first = 0.0;
    // The line that ends the list has already been stored, so the parsing loop meets it too and
    // stops there.
    if (text[0] != '#' && std::sscanf(text.c_str(), "%lf", &first) < 1) break;
  }
  std::fclose(f);
  kline("  % adap.vol OPENED ");
  myflush_(6);
  int line = 0;
  for (const std::string& t : lines) {
    ++line;
    const char* buf = t.c_str();
    double v[9];
    const int got = std::sscanf(buf, "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                &v[6], &v[7], &v[8]);
    // sscanf gives EOF, a negative count, on a blank line; it is folded into 0 so the line counts
    // as one without numbers.
    const int nread = got == EOF ? 0 : got;
    if (nread == 7 || nread == 9) {
      if (n < capacity) {
        double* r = records + 9 * std::size_t(n);
        if (nread == 7) {
          // Moves the radius from last place to entry 3, so that both kinds keep their sizes in 6
          // to 8: "0 0 0 1 1 2 5" becomes (0, 0, 0, 5, 0, 0, 1, 1, 2).
          const double rec[9] = {v[0], v[1], v[2], v[6], 0, 0, v[3], v[4], v[5]};
          std::copy(rec, rec + 9, r);
          kind[n] = 1;
        } else {
          std::copy(v, v + 9, r);
          kind[n] = 2;
        }
        ++n;
      } else {
        kprintf("  ## WARNING: READVOLSOURCE: LINE %d IGNORED, MORE SOURCES THAN THE CAPACITY %d \n", line, capacity);
      }
    }
    if (buf[0] != '#' && nread < 1) break;
  }
  kprintf("   %d sources read \n", n);
  myflush_(6);
}

void vardoa_surf_freesurfz_() {}

void geteffidx_() {}

void geteffidxs_(int npoin, int nface, const Cols<const double>& coord, const Cols<const double>& met,
                 const Cols<const int>& bface, const Cols<const int>& fsufa, Vec1<int> fbase, Vec1<const int> rep,
                 const EffIdxWork& work, double& effidx) {
  constexpr double kLow = double(0.71f), kHigh = double(1.41f);
  finittime_();
  fchrono_();
  setbasefr_(npoin, nface, bface, fbase);
  long long nedge = 0, neff = 0;
  for (int i = 1; i <= npoin; ++i) {
    if (rep[i] != i) continue;
    const int germ = fbase[i];
    if (germ <= 0) continue;  // not on a live triangle: no surface edge here
    int nfsup = 0, nedg2 = 0, nedg = 0, ierr = 0;
    edgefr2_(bface, fsufa, work.pstamp, work.fstamp, *work.counter, i, germ, work.mfsup, nfsup, work.fsup,
             work.fpos, nedg2, work.mbedg, nedg, work.lnei, work.lfac, ierr);
    if (ierr != 0 || nedg2 < 0) {
      kprint("  ## ERROR: GETEFFIDX: CANNOT CREATE EDGES ");
      kprint("            SURROUNDING POINT");
      kprint("  POINT ID IS ", i);
      vardoa_internalexit_();
    }
    for (int k = 1; k <= nedg; ++k) {
      const int j = work.lnei[k];
      // An edge is taken only from its lower-numbered end, which keeps it from being counted again
      // at the other.
      if (j <= i) continue;
      ++nedge;
      const double len = surface_length(coord.col(i), met.col(i), coord.col(j), met.col(j));
      if (len >= kLow && len <= kHigh) ++neff;
    }
  }
  effidx = nedge > 0 ? double(neff) / double(nedge) : 0.0;
  kline("  ---------------------- ");
  kprintf("   Current surface efficiency index  %12.4f\n", effidx);
  myflush_(6);
  kline("  ---------------------- ");
}

void applysource_(int npoin, const Cols<const double>& coord, const Cols<double>& met) {
  std::vector<int> kinds(kMaxSources);
  std::vector<double> records(9 * std::size_t(kMaxSources));
  int n = 0;
  readvolsource_(kMaxSources, n, kinds.data(), records.data());
  if (n <= 0) return;
  std::vector<VolSource> src(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    src[std::size_t(i)].type = kinds[std::size_t(i)];
    std::copy(records.begin() + 9 * i, records.begin() + 9 * (i + 1), src[std::size_t(i)].r);
  }
  kprint(" nsources", int(src.size()));
  for (VolSource& s : src) {
    for (int k = 6; k < 9; ++k) {
      // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
      if (!(s.r[k] > 0.0)) {
        kprint("  ## ERROR: INVALID SOURCE SIZE ", s.r[k]);
        kline("  FORMAT IS x y x hx hy hz r");
        vardoa_internalexit_();
      }
      // A size h becomes the metric eigenvalue 1/h^2, for example 0.5 becomes 4.
      s.r[k] = 1.0 / (s.r[k] * s.r[k]);
    }
    // Only for spheres: in a box record entry 3 is xmax.
    if (s.type == 1) s.r[3] *= s.r[3];
  }
  long long ncorr = 0;
  for (int j = 1; j <= npoin; ++j) {
    const double* p = coord.col(j);
    double* m = met.col(j);
    for (const VolSource& s : src) {
      if (!inside(s, p)) continue;
      // Counts per source, so a vertex inside two sources adds 2.
      ++ncorr;
      const double sm[6] = {s.r[6], 0, 0, s.r[7], 0, s.r[8]};
      double res[6];
      int incl = 0;
      // The result is copied only when the kernel succeeded and really intersected; after a
      // failure res is unwritten and the vertex keeps its metric.
      if (intermet3_(m, sm, res, incl) == 0 && incl == 0) std::copy(res, res + 6, m);
    }
  }
  kprint(ncorr, " points corrected (volume source) ");
}
