/*
 * Groups the triangles and the line edges by reference, projects a spread-out sample of each group
 * onto the model entity of the same number and ends the run when a group does not fit. The
 * template mismatched does the counting, sampling and voting for both kinds, with the reference
 * lookup and the distance test passed in as lambdas. Triangles and lines are both judged before
 * anything is reported as an error, so one run names the mismatches of both kinds.
 */
#include "driver/vardoa_cadrefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "driver/vardoa_parser.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kSamples = 16;       // items checked per reference
constexpr double kReach = 0.5;     // allowed distance, in item sizes (well above a facet's sag)

double dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Per reference: the items seen, the sampled ones and how many of these lie near the model entity.
struct Tally {
  // count is complete after a first pass and fixes the stride; seen advances during the second
  // pass and picks the items.
  int64_t count = 0, seen = 0;
  int sampled = 0, near = 0;
};

// Samples every stride-th item of each reference and judges it with `near`; returns the references
// (in increasing order) that do not match: out of [1, nmodel] or most samples far.
template <class Ref, class Near>
std::vector<int> mismatched(int64_t nitem, int nmodel, Ref ref_of, Near near) {
  int top = 0;
  for (int64_t i = 1; i <= nitem; ++i) top = std::max(top, ref_of(i));
  std::vector<Tally> t(std::size_t(top) + 1);
  for (int64_t i = 1; i <= nitem; ++i)
    if (const int r = ref_of(i); r > 0) ++t[std::size_t(r)].count;
  for (int64_t i = 1; i <= nitem; ++i) {
    const int r = ref_of(i);
    if (r < 1 || r > nmodel) continue;
    Tally& a = t[std::size_t(r)];
    // With 100 items the stride is 6: items 0, 6, ..., 90 are judged and the cap of 16 stops item
    // 96. With 31 items the stride is 1 and the first 16 are judged.
    const int64_t stride = std::max<int64_t>(1, a.count / kSamples);
    if (a.seen++ % stride != 0 || a.sampled >= kSamples) continue;
    ++a.sampled;
    a.near += near(i, r) ? 1 : 0;
  }
  std::vector<int> bad;
  // Half is not enough: 8 near of 16 is a mismatch, 9 of 16 passes. References above nmodel were
  // never sampled, so they need their own test.
  for (int r = 1; r <= top; ++r)
    if (t[std::size_t(r)].count > 0 && (r > nmodel || 2 * t[std::size_t(r)].near <= t[std::size_t(r)].sampled))
      bad.push_back(r);
  return bad;
}

// The references of a message, the first 40 of a longer list followed by "...".
std::string listed(const std::vector<int>& refs) {
  std::string s;
  for (std::size_t i = 0; i < refs.size() && i < 40; ++i) {
    s += ' ';
    s += std::to_string(refs[i]);
  }
  if (refs.size() > 40) s += " ...";
  return s;
}

}  // namespace

void cad_checkreferences(const Parser& o, msh& m) {
  if (!m.cad.model || m.cad.nface < 1 || o.noSurf != 0) return;
  Cols<const double> x(m.coord, 3);
  Cols<const int32_t> bface(m.bface, 4);
  Vec1<const int32_t> lfasu(m.lfasu);
  // A dead triangle (first vertex not positive) reports reference 0, which keeps it out of the
  // tally.
  const std::vector<int> faces = mismatched(
      m.nface, m.cad.nface, [&](int64_t t) { return bface(1, int32_t(t)) > 0 ? int(lfasu[int32_t(t)]) : 0; },
      [&](int64_t t, int s) {
        double c[3] = {0, 0, 0}, edge = 0.0;
        for (int k = 1; k <= 3; ++k) {
          const double* p = x.col(bface(k, int32_t(t)));
          const double* q = x.col(bface(k % 3 + 1, int32_t(t)));
          edge = std::max(edge, dist(p, q));
          for (int i = 0; i < 3; ++i) c[i] += p[i] / 3.0;
        }
        // y goes in as the centroid and comes back as the projected point, so c must stay
        // untouched for the distance.
        double uvn[5] = {0, 0, 0, 0, 0}, y[3] = {c[0], c[1], c[2]};
        int32_t ierr = 1;
        cad_projsurf_(&m, s, 0, uvn, y, ierr);
        return ierr == 0 && dist(y, c) <= kReach * edge;
      });
  int nrow = 0;
  int* rows = m.efr ? vardoa_efrHash3Table(m.efr, nrow) : nullptr;
  const std::unique_ptr<int, decltype(&std::free)> own_rows(rows, &std::free);
  if (nrow > 0 && !rows) vardoa_checkAlloc("line edges", nullptr);
  auto row = [&](int64_t e, int k) { return rows[3 * std::size_t(e - 1) + std::size_t(k)]; };
  const std::vector<int> lines = mismatched(
      nrow, m.cad.nedge, [&](int64_t e) { return row(e, 2); },
      [&](int64_t e, int l) {
        const double *a = x.col(row(e, 0)), *b = x.col(row(e, 1));
        double c[3] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])}, y[3] = {c[0], c[1], c[2]}, t = 0;
        int32_t ierr = 1;
        cad_projline_(&m, l, t, y, ierr);
        return ierr == 0 && dist(y, c) <= kReach * dist(a, b);
      });
  // mismatched skips reference 0, so these edges are counted here; they cause a warning and do not
  // end the run.
  int64_t unnamed = 0;
  for (int e = 1; e <= nrow; ++e) unnamed += row(e, 2) == 0;
  if (unnamed > 0 && o.verbosity > 0)
    std::printf("  ## WARNING: VARDO.A: %lld LINE EDGES NAME NO CAD EDGE: THEIR POINTS STAY ON THE DISCRETE SURFACE \n",
                static_cast<long long>(unnamed));
  if (faces.empty() && lines.empty()) return;
  const char* model = o.cad ? o.cad : "of the mesh file";
  if (!faces.empty())
    std::printf("  ## ERROR: VARDO.A: SURFACE REFERENCES%s DO NOT MATCH THE FACES OF THE CAD MODEL %s \n",
                listed(faces).c_str(), model);
  if (!lines.empty())
    std::printf("  ## ERROR: VARDO.A: LINE REFERENCES%s DO NOT MATCH THE EDGES OF THE CAD MODEL %s \n",
                listed(lines).c_str(), model);
  // The messages must leave the buffer before the run is ended.
  std::fflush(stdout);
  vardoa_ioerror_();
}
