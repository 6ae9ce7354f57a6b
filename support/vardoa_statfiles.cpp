/*
 * Turns run statistics into console text and LaTeX tables, and compares two eigenvalue methods on
 * one matrix. For a metric field, each tetrahedron's six values become three eigenvalues and then
 * two scalars, which go into a pair of accumulators; no result is printed until the whole field
 * has passed. The same bin-walking code then serves console and file, with the sink passed in as a
 * callable and the texts taken from parallel format tables. The functions keep no state between
 * calls.
 */
#include "support/vardoa_statfiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/am_chrono.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_ownfiles.hpp"

bool vardoa_voloptimnoreg_(const msh* mesh, std::string_view name, const int64_t* timer, const double* quality,
                           const double* length) {
  if (mesh == nullptr || mesh->self == nullptr) return false;
  char time[64] = " none ";
  if (timer != nullptr && *timer != 0) {
    double t[3] = {};
    fchrono2_gettimes_(timer, t);
    sprintsec(time, t[0]);
  }
  static constexpr const char* kFile = "vardoa_optim_noreg.txt";
  std::FILE* f = run_files_open_own(kFile, "VARDOA_VOLOPTIMNOREG", "w+", true);
  if (f == nullptr) {
    kprintf("  ## WARNING: CANNOT CREATE %s \n", kFile);
    return false;
  }
  const std::string label(name);
  // The percent escapes reach the file as \%, since a bare percent sign would start a comment in
  // LaTeX and swallow the rest of the row.
  std::fprintf(f,
               "%s & %s & %10.4lf & %8.2e & %5.2f \\%% & %8.2e & %8.2e & %8.2e & %8.2e & %5.2f \\%% & %5.2f \\%% & ",
               label.c_str(), time, quality[0], quality[1], quality[2], quality[3], quality[4], length[0], length[1],
               length[2], length[3]);
  std::fprintf(f, " {\\color{blue} %d }\\\\\n\\hline\n", 0);
  // Output is buffered, so a write error may show only when the stream is closed; the close
  // therefore decides the result.
  return std::fclose(f) == 0;
}

namespace {

// Twelve bins need eleven inner bounds: bin b covers kUpper[b - 1] up to but not including
// kUpper[b], and the last has no upper end. A change here must be matched in kind_of and in the
// format tables, which spell out 1 and 1e+06 as text.
constexpr int kBins = 12;
constexpr double kUpper[kBins - 1] = {2, 3, 4, 5, 10, 50, 100, 1000, 10000, 100000, 1000000};

// Running minimum, maximum, sum and histogram of one scalar. The start values 1e300 and 0 mean
// that min and max hold real data only after a first add, and that the values must not be
// negative.
struct Measure {
  double min = 1e300, max = 0.0, sum = 0.0;
  int count[kBins] = {};
  void add(double x) {
    min = std::min(min, x);
    max = std::max(max, x);
    sum += x;
    // A bound belongs to the bin above it: 7 passes 2, 3, 4 and 5 and stops at 10, which gives bin
    // 4, and exactly 5 lands there too. The negated comparison sends a NaN to the last bin.
    int b = 0;
    while (b < kBins - 1 && !(kUpper[b] > x)) ++b;
    ++count[b];
  }
};

// The printed lines and the table rows of one measure ("rat" or "quo"), bin by bin.
struct Formats {
  // Both arrays are indexed by kind_of. Entry 0 takes upper bound, count and percentage, entries 1
  // to 5 take the lower bound before these, and entry 6 takes count and percentage alone. The
  // conversions must agree with the calls in bins, because the compiler cannot check formats
  // picked at run time.
  const char* line[7];
  const char* row[7];
};
constexpr Formats kRatio{{"      1.00 < rat <   %4.2f  %8d   %5.2f %%  \n", "      %4.2f < rat <   %4.2f  %8d   %5.2f %%  \n",
                          "      %4.2f < rat <  %4.2f  %8d   %5.2f %%  \n", "     %4.2f < rat <  %4.2f  %8d   %5.2f %%  \n",
                          "     %4.2f < rat <  %3.0e  %8d   %5.2f %%  \n", "     %3.0e < rat <  %3.0e  %8d   %5.2f %%  \n",
                          "     1e+06 < rat         %8d   %5.2f %%  \n"},
                         {"      1 & $<$ rat $<$ &   %4.0f &  %8d  & %5.2f  \\%% \\\\  \n",
                          "      %4.0f & $<$ rat $<$  &  %4.0f &  %8d &  %5.2f   \\%% \\\\  \n",
                          "      %4.0f  & $<$ rat $<$ & %4.0f &  %8d  & %5.2f  \\%% \\\\  \n",
                          "     %4.0f  & $<$ rat $<$ & %4.0f & %8d &  %5.2f \\%% \\\\  \n",
                          "     %4.0f & $<$ rat $<$ & %3.0e & %8d  & %5.2f \\%%  \\\\ \n",
                          "     %3.0e & $<$ rat $<$ & %3.0e & %8d &  %5.2f \\%% \\\\ \n",
                          "     1e+06 &  $<$ rat  &   &    %8d  & %5.2f \\%% \\\\ \n"}};
constexpr Formats kQuotient{{"      1.00 < quo <   %4.2f  %8d   %5.2f %%  \n", "      %4.2f < quo <   %4.2f  %8d   %5.2f %%  \n",
                             "      %4.2f < quo <  %4.2f  %8d   %5.2f %%  \n", "     %4.2f < quo <  %4.2f  %8d   %5.2f %%  \n",
                             "     %4.2f < quo <  %3.0e  %8d   %5.2f %%  \n", "     %3.0e < quo <  %3.0e  %8d   %5.2f %%  \n",
                             "     1e+06 < quo         %10d   %5.2f %%  \n"},
                            {"      1 & $<$ quo $<$ &   %4.0f & %8d  & %5.2f \\%% \\\\ \n",
                             "      %4.0f & $<$ quo $<$ &   %4.0f & %8d  & %5.2f \\%% \\\\ \n",
                             "      %4.0f & $<$ quo $<$ &  %4.0f & %8d &  %5.2f \\%% \\\\ \n",
                             "     %4.0f & $<$ quo $<$ &  %4.0f & %8d  & %5.2f \\%% \\\\ \n",
                             "     %4.0f & $<$ quo $<$ &  %3.0e & %8d &  %5.2f \\%% \\\\ \n",
                             "     %3.0e & $<$ quo  $<$ & %3.0e & %8d &  %5.2f \\%% \\\\ \n",
                             "     1e+06 & $<$ quo  & &         %10d &  %5.2f \\%% \\\\ \n"}};

// The format of bin b: 0 [1, 2), 1 up to [4, 5), 2 [5, 10), 3 [10, 50), 4 [50, 100), 5 up to
// [1e5, 1e6), 6 the last.
int kind_of(int b) { return b == 0 ? 0 : b <= 3 ? 1 : b == 4 ? 2 : b == 5 ? 3 : b == 6 ? 4 : b <= 10 ? 5 : 6; }

// Writes the selected bins of m with the formats `fmt` (line or row) through `put`.
template <class Put>
void bins(const Measure& m, int n, const char* const* fmt, Put&& put) {
  for (int b = 0; b < kBins; ++b) {
    const double lower = b == 0 ? 1.0 : kUpper[b - 1];
    // Inner bins appear only while their lower bound is below the maximum: with a maximum of 7 the
    // list ends at [5, 10). Empty bins below that are still shown with a count of 0, and the first
    // bin is always shown.
    if (b > 0 && b < kBins - 1 && !(lower < m.max)) continue;
    if (b == kBins - 1 && m.count[b] == 0) continue;
    // The conversion to double comes before the division, so 3 of 8 gives 37.5 and not 0. n must
    // be positive.
    const double pct = double(m.count[b]) / n * 100.0;
    const int k = kind_of(b);
    if (k == 0)
      put(fmt[k], kUpper[0], m.count[b], pct);
    else if (k == 6)
      put(fmt[k], m.count[b], pct);
    else
      put(fmt[k], lower, kUpper[b], m.count[b], pct);
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class... A>
void kput(const char* fmt, A... a) {
  kprintf(fmt, a...);
}
template <class... A>
void fput(std::FILE* f, const char* fmt, A... a) {
  std::fprintf(f, fmt, a...);
}
#pragma GCC diagnostic pop

// The title goes through `out` as a format without arguments, so it must hold no conversion; each
// label must hold exactly one, for a double.
void summary(const char* title, const char* const labels[3], const Measure& m, int n, auto&& out) {
  out(title);
  out(labels[0], m.min);
  out(labels[1], m.max);
  out(labels[2], m.sum / n);
}

}  // namespace

int vardoa_metricratio(int verbosity, int latex, int n, const double* met) {
  Measure ratio, quotient;
  for (int i = 1; i <= n; ++i) {
    double ev[3] = {}, vec[9] = {};
    int ierr = 0;
    // The offset is computed in size_t, so six doubles per tetrahedron cannot overflow an int on a
    // large mesh. i itself counts from 1 because it is the number shown in the error line.
    eigen3e_(met + 6 * std::size_t(i - 1), ev, vec, ierr);
    // Written as a negated test so that a NaN is refused along with zero and negative values. It
    // must stay ahead of the divisions and square roots below.
    if (ierr != 0 || !(ev[0] > 0.0) || !(ev[1] > 0.0) || !(ev[2] > 0.0)) {
      kprintf("  ## ERROR: INVALID METRIC AT TET %d \n", i);
      kprintf("     EIGVAL = %12.8e  %12.8e  %12.8e\n", ev[0], ev[1], ev[2]);
      return 1;
    }
    double s = std::min({ev[0], ev[1], ev[2]}), l = std::max({ev[0], ev[1], ev[2]});
    // The middle eigenvalue is what remains of the sum, so no sort is needed. Eigenvalues 1, 4 and
    // 16 give 21 - 1 - 16 = 4, a ratio of sqrt(16 / 1) = 4 and a quotient of sqrt(256 / (1 * 4)) =
    // 8.
    const double mid = ev[0] + ev[1] + ev[2] - s - l;
    ratio.add(std::sqrt(l / s));
    quotient.add(std::sqrt(l * l / (s * mid)));
  }
  // An empty field succeeds without output or table file; going on would divide by zero for the
  // averages and print the start value of min.
  if (n < 1) return 0;
  static const char* const kRatioLabels[3] = {"     Minimum ratio           %12.4f\n", "     Maximum ratio           %12.4f\n",
                                              "     Average ratio           %12.4f\n"};
  static const char* const kQuoLabels[3] = {"     Minimum quotient        %12.4f\n", "     Maximum quotient        %12.4f\n",
                                            "     Average quotient        %12.4f\n"};
  auto kout = [](const char* fmt, auto... a) { kput(fmt, a...); };
  summary("\n  -- RESULTING TETRAHEDRON ANISOTROPIC RATIO \n", kRatioLabels, ratio, n, kout);
  if (verbosity > 4) {
    kprintf("\n     HISTOGRAMM\n");
    bins(ratio, n, kRatio.line, kout);
  }
  kprintf("\n");
  summary("\n  -- RESULTING TETRAHEDRON ANISOTROPIC QUOTIENT \n", kQuoLabels, quotient, n, kout);
  if (verbosity > 4) {
    kprintf("\n     HISTOGRAMM\n");
    bins(quotient, n, kQuotient.line, kout);
  }
  kprintf("\n");
  if (latex < 1) return 0;
  static constexpr const char* kFile = "ratio.tex";
  std::FILE* f = run_files_open_own(kFile, "VARDOA_METRICRATIO", "w+", true);
  if (f == nullptr) {
    kprintf("  ## WARNING: CANNOT CREATE %s \n", kFile);
    return 2;
  }
  kprintf("  %% %s CREATED\n", kFile);
  // Takes the same arguments as kout, which lets bins write table rows without knowing about the
  // file.
  auto fout = [f](const char* fmt, auto... a) { fput(f, fmt, a...); };
  std::fprintf(f, "NbrEnt %d \n", n);
  for (int pass = 0; pass < 2; ++pass) {
    const Measure& m = pass == 0 ? ratio : quotient;
    if (pass == 1) std::fprintf(f, "\n");
    fout(pass == 0 ? kRatioLabels[0] : kQuoLabels[0], m.min);
    fout(pass == 0 ? kRatioLabels[1] : kQuoLabels[1], m.max);
    fout(pass == 0 ? kRatioLabels[2] : kQuoLabels[2], m.sum / n);
    std::fprintf(f, "\\begin{tabular}{|lll||r|r|}\n");
    std::fprintf(f, "\\hline\n");
    bins(m, n, pass == 0 ? kRatio.row : kQuotient.row, fout);
    std::fprintf(f, "\\hline\n");
    std::fprintf(f, "\\end{tabular}\n");
  }
  return std::fclose(f) == 0 ? 0 : 2;
}

int tst_Eig3DJacobi(const double* a, double* v, double* d) {
  // Packs the upper triangle row by row (11, 12, 13, 22, 23, 33) from column storage, where entry
  // (r, c) sits at r + 3c. The rotations below start from all nine entries, so the two methods
  // agree only on a symmetric matrix.
  const double up[6] = {a[0], a[3], a[6], a[4], a[7], a[8]};
  double ev[3] = {}, vec[9] = {};
  eigen3_(up, ev, vec);
  // Jacobi rotations on a copy (w(r, c) at r + 3c, 0-based).
  double w[9], jv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) w[i] = a[i];
  auto at = [](double* m, int r, int c) -> double& { return m[r + 3 * c]; };
  int k = 0;
  for (; k < 1000; ++k) {
    const double a12 = std::fabs(at(w, 0, 1)), a13 = std::fabs(at(w, 0, 2)), a23 = std::fabs(at(w, 1, 2));
    // The threshold is absolute, not scaled to the size of the entries. A matrix that is already
    // diagonal leaves at once with k = 0, and the loop bound ends the search after 1000 rotations.
    if (!(std::max({a12, a13, a23}) > 1e-6)) break;
    int p = 0, q = 1;
    if (a23 > a12 && a23 > a13)
      p = 1, q = 2;
    else if (a13 > a12)
      p = 0, q = 2;
    const double wpp = at(w, p, p), wqq = at(w, q, q), wpq = at(w, p, q);
    // This angle makes the rotated (p, q) entry vanish: tan(2 theta) = 2 wpq / (wqq - wpp). Equal
    // diagonal entries would divide by zero, so they take pi/4 directly; a diagonal of 2, 2 with 1
    // beside it becomes 1, 3.
    const double theta = wpp == wqq ? 0.7853981633974483 : 0.5 * std::atan(2.0 * wpq / (wqq - wpp));
    const double c = std::cos(theta), s = std::sin(theta);
    // G: identity but G(p,p) = G(q,q) = c, G(p,q) = s, G(q,p) = -s; W = G^T W G, V = V G.
    double g[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t[9], n[9];
    at(g, p, p) = c, at(g, q, q) = c, at(g, p, q) = s, at(g, q, p) = -s;
    // First t = W G, then n = G^T t. Separate arrays are needed because a product done in place
    // would read entries it had already replaced.
    for (int r = 0; r < 3; ++r)
      for (int cc = 0; cc < 3; ++cc) {
        double x = 0.0;
        for (int j = 0; j < 3; ++j) x += at(w, r, j) * at(g, j, cc);
        at(t, r, cc) = x;
      }
    for (int r = 0; r < 3; ++r)
      for (int cc = 0; cc < 3; ++cc) {
        double x = 0.0;
        for (int j = 0; j < 3; ++j) x += at(g, j, r) * at(t, j, cc);
        at(n, r, cc) = x;
      }
    for (int i = 0; i < 9; ++i) w[i] = n[i];
    for (int r = 0; r < 3; ++r)
      for (int cc = 0; cc < 3; ++cc) {
        double x = 0.0;
        for (int j = 0; j < 3; ++j) x += at(jv, r, j) * at(g, j, cc);
        at(t, r, cc) = x;
      }
    for (int i = 0; i < 9; ++i) jv[i] = t[i];
  }
  // The two sets may list the same values in a different order: the Jacobi ones stay wherever the
  // rotations leave them on the diagonal.
  kprintf("  Eigvalues %lg %lg %lg Jacobi %lg %lg %lg k = %d \n", ev[0], ev[1], ev[2], w[0], w[4], w[8], k);
  for (int i = 0; i < 9; ++i) d[i] = 0.0;
  for (int i = 0; i < 3; ++i) d[i + 3 * i] = ev[i];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v[r + 3 * c] = vec[3 * r + c];
  return k;
}
