// Metric kernels: operations on metric tensors, edge length in a varying metric, log-Euclidean
// interpolation, inclusion and intersection, size and anisotropy truncation, and the quality and
// edge-length tables of the log.
//
// A 3-D metric is 6 doubles m11, m12, m13, m22, m23, m33; a 2-D metric 3 doubles m11, m12, m22. The
// decomposed form is the one of uti_liblapack.hpp (ascending eigenvalues, eigenvectors as columns of a
// column-major 3x3 array). Field arrays (`coord`, `met`, `intmat`, `bface`, ...) are column views,
// entities numbered from 1. Small fixed arrays (a metric, a point, an eigenvector array) are plain
// pointers to their first entry.
#pragma once
#include <emmintrin.h>

#include <string_view>
#include <vector>

#include "support/uti_liblapack.hpp"
#include "support/cols.hpp"

// The invalid quality: 1e30 in single precision, widened.
inline constexpr double kQualInvalid = double(1e30f);  // 1.0000000150474662e30
// The inclusion tolerance: 1.01 in single precision, widened.
inline constexpr double kInclTol = double(1.01f);  // 1.0099999904632568
// 1 / (12 sqrt(3)): turns a stored tetrahedron quality into the printed one (1 for the regular
// tetrahedron); option thresholds in the printed scale are divided by it.
inline constexpr double kQualScale = 0.048112522432468816;

// Square root and maximum for the innermost kernels: one instruction each, no library call (the
// square root of a negative or NaN value is NaN, as usual).
inline double ksqrt(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }
inline double kmax(double a, double b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------------------------
// Tensors, frames and height targets.

// R diag(lambda) R^T as 6 values.
void getmet3_(const double* eigval, const double* eigvec, double* met);
// R diag(lambda) R^T as the 9 entries of a full column-major matrix.
void getmet_(double* full, const double* eigval, const double* eigvec);
// u^T M u and u^T M v (the first inline: the cavity criteria call it in their inner loops).
inline double tumu3_(const double* u, const double* m) {
  const double x = u[0], y = u[1], z = u[2];
  return m[0] * x * x + m[3] * y * y + m[5] * z * z + 2.0 * (m[1] * x * y + m[2] * x * z + m[4] * y * z);
}
double tumv3_(const double* u, const double* met, const double* v);
// The adjugate of M (det M times its inverse), in the same 6-value layout.
inline void metadj_(const double* m, double* adj) {
  adj[0] = m[3] * m[5] - m[4] * m[4];
  adj[1] = m[2] * m[4] - m[1] * m[5];
  adj[2] = m[1] * m[4] - m[2] * m[3];
  adj[3] = m[0] * m[5] - m[2] * m[2];
  adj[4] = m[1] * m[2] - m[0] * m[4];
  adj[5] = m[0] * m[3] - m[1] * m[1];
}
// det M.
double getdet3_(const double* met);
// The 2-D metric (u^T M u, u^T M v, v^T M v) of M in the tangents u, v.
void am_surfmet2uvmet_(const double* u, const double* v, const double* met, double* met2);
// Orthonormal frame of a normal: columns n, t1, t2 = n x t1 (identity for a null normal).
void frenet3_(const double* nor, double* frame);
// Squared height target of the smallest (methtar2_) or largest (methtar2best_) size of a metric.
double methtar2_(const double* met);
double methtar2best_(const double* met);
// Bounds the metric by the size h along the normal (intersection with n n^T / h^2). Returns 0 on
// success; 1 for a size that is not positive and finite, 2 when the intersection fails; on a
// failure the metric is left as it was.
int metnorcor_(double* met, double h, const double* nor);
// Makes metrics 1..n isotropic with the smallest size of each (b R R^T, b the largest |lambda|).
void aniso2iso_(int n, Cols<double> met);

// Printers.
void printmetric_(std::string_view name, const double* met);
// One line: name = [ x y z ].
void printcoord_(std::string_view name, const double* x);
void printmetricinfo_(const double* met);
void printfac_(std::string_view name, int i1, int i2, int i3);
void test_eigen_();
void test_eigen_met0_(const double* met);
void printmatrix_(std::string_view name, const double* mat);  // 3x3 column-major, printed by rows

// Fixed test values.
void getanisomet_(double* full);
void getunitelem_(double* coor, double* fullmets, int* elem);  // coor 3x4, fullmets 9x4, elem 4
double anafun_(double x, double y, double z);
void ganafun_(double* grad, double x, double y, double z);

// ---------------------------------------------------------------------------------------------
// Edge length in a metric. mode <= 1: geometric size variation (the remeshing rule), 2: mean of the
// end lengths, 3: Simpson with the mean metric at the midpoint; any other mode prints
// "  ## ERROR: GETLENEDG: WRONG DISTANCE FUNCTION " and ends the run (code 13).

double getlenedg_(const double* e, const double* m1, const double* m2, int mode);
double getlenedg3_(const double* p1, const double* m1, const double* p2, const double* m2, int mode);
double getlenedgquiet_(const double* p1, const double* m1, const double* p2, const double* m2,
                       int mode);
// Mode-1 length of P1 - P2, with the two end lengths (a negative quadratic form counts as 0).
double getlenedg4_(const double* p1, const double* m1, const double* p2, const double* m2,
                   double& l1, double& l2);
// Rejects a non-positive quadratic form with a report: returns 0 with l1 = l2 = 0.
double getlenedgfull_(const double* e, const double* m1, const double* m2, double& l1, double& l2,
                      int mode);
// Mode-1 length of the mesh edge p, q with the parameter t of the unit point (flag 0), or 0 and
// flag 1 when a quadratic form is not positive.
double getlenedg2_(Cols<const double> coord, Cols<const double> met, int p, int q, double& t,
                   int& flag);
// L-infinity lengths of v in M1 and M2.
void map2linf_(const double* v, const double* m1, const double* m2, double& linf1, double& linf2);
// The six edge vectors (3x6) of a tetrahedron in the local edge order, and 6V from them.
void gettetedg_(double* edg, const int* tet, Cols<const double> coord);
double gettetmap_(const double* edg);

// ---------------------------------------------------------------------------------------------
// Interpolation. A stencil is n vertex numbers `ip` with n weights `w`, used as given.

// Log-Euclidean interpolation of `met`; 1 <= n <= 8. The result may be a stencil slot. A stencil
// metric with an eigenvalue that is not positive and finite, or an interpolated metric that is not
// finite, ends the run with code 11 after the report.
void interpmet_(int n, const int* ip, Cols<const double> met, const double* w, double* res);

// The two halves of interpmet_, for callers that keep the logarithms of their stencil metrics: the
// logarithm lg (6) of the metric m of vertex v, with interpmet_'s report and end on an invalid one
// (false when the decomposition reported an error but the eigenvalues were usable); and the
// exponential of the weighted sum of n such logarithms into res. interpmet_ is the second over the
// first of each stencil vertex, to the last bit.
bool interpmetlogof_(int v, const double* m, double* lg);
void interpmetfromlogs_(int n, const double (*lg)[6], const double* w, double* res);
// The metric logarithms of vertices, one per slot with the vertex and the metric it came from (at
// most 2^bits slots: the table starts at 2^10 at the first use and doubles, emptied, each time it
// has computed as many logarithms as it has slots, so that a small mesh touches a small table): a
// vertex whose metric is the same to the last bit gets its
// logarithm back without a decomposition. `log_of` is interpmetlogof_ through the memo (a logarithm
// whose decomposition reported an error is not kept: false); `interpmet` is interpmet_ with the
// stencil logarithms through it, the same to the last bit. `closed_log_of` is symlog3_ (the closed
// form of the element measures) through the memo; one memo serves either log_of or closed_log_of,
// never both.
struct MetLogMemo {
  struct Slot {
    int v = 0;
    double m[6] = {}, lg[6] = {};
  };
  explicit MetLogMemo(int nbits = 16) : bits(nbits) {}
  std::vector<Slot> slots;
  int bits;
  int live_bits = 0;          // the table's size now (2^live_bits slots; 0 before the first use)
  std::size_t computed = 0;   // logarithms computed since the table last grew
  bool log_of(int v, const double* m, double* lg);
  bool closed_log_of(int v, const double* m, double* lg);
  // Asks the memory for the slot of vertex v ahead of its use (changes nothing).
  void prefetch(int v) const;
  void interpmet(int n, const int* ip, Cols<const double> met, const double* w, double* res);
};
// exp(sum w_i logmet(ip_i)); a result that is not finite ends the run with code 11.
void interpmetlog_(int n, const int* ip, Cols<const double> logmet, const double* w, double* res);
// Plain weighted sum of `met`; a result that is not finite ends the run with code 11.
void interpmetcheap_(int n, const int* ip, Cols<const double> met, const double* w, double* res);
// The point of the edge P1 P2 at metric length `target` from P1 (bisection). Returns 0 when found,
// 1 when the bisection gave up after its 100 steps (target not within the edge's length).
int interpmetdx_(const double* p1, const double* p2, const int* ip, Cols<const double> met,
                 double* w, double* res, double target);

// ---------------------------------------------------------------------------------------------
// Inclusion and intersection.

// res = M1 with incl = 1 when M1 contains M2 within the tolerance, else the intersection (incl 0).
// Returns the intersection kernel's error flag: 0, or 1 when it failed (res then unwritten).
int intermet3_(const double* m1, const double* m2, double* res, int& incl);
// The same from given decompositions; ierr receives the kernel's flag.
void intermet3_g_(const double* m1, const double* ev1, const double* r1, const double* m2,
                  const double* ev2, const double* r2, double* res, int& incl, int& ierr);
// res = 0.8660253882408142 (M1 + M2), flag 0 (1 when the result is not finite).
void intermet3cheap_(const double* m1, const double* m2, double* res, int& flag);
// Decomposes both metrics (outputs) and runs the inclusion test.
void metincl_(const double* m1, double* ev1, double* r1, const double* m2, double* ev2, double* r2,
              int& flag);
void metincl_g_(const double* m1, const double* ev1, const double* r1, const double* m2,
                const double* ev2, const double* r2, int& flag);
// Simultaneous reduction of a pair: along each eigenvector e_k of M1^-1 M2, m1[k] = e_k^T M1 e_k and
// m2[k] = e_k^T M2 e_k. A first metric that is not positive definite, or a failed eigenvector
// computation, ends the run with code 11 (ierr is set to 1 before).
void simrec3_(const double* m1, const double* m2, double* q1, double* q2, int& ierr);
void metparawrk3_(const double* m1, const double* m2, double* q1, double* q2, int& ierr);
// P = S1 S2 (two symmetric matrices in 6-value form), column-major.
void prodm_(const double* s1, const double* s2, double* p);

// ---------------------------------------------------------------------------------------------
// Truncation.

// Bounds every metric 1..np in place by the sizes hmin, hmax (inactive when not positive) and the
// anisotropy ratio aniso (inactive unless > 1); counts the eigenvalues cut to each bound.
void truncsize_(int np, double hmin, double hmax, double aniso, Cols<double> met, int& ncutmin,
                int& ncutmax);
// Intersects every metric with the bounding metric unless it already contains it; counts and prints
// the changed metrics.
void truncsizem_(int np, const double* bound, Cols<double> met, int& ncount);

// ---------------------------------------------------------------------------------------------
// Quality tables (qualities unnormalised, as stored by the quality routines).

void histelmqua_(int ne, Vec1<const double> qual, Cols<const int> intmat);
// stat: average, maximum, row-1 percentage, smallest minimal height, smallest 6V.
void histelmquamrk_(int ne, Vec1<const double> vol, Vec1<const double> qual,
                    Vec1<const double> hgt, Cols<const int> intmat, int stamp, Vec1<const int> mark,
                    double* stat);
void histelmquaint_(int ne, Vec1<const int> pmark, Vec1<const double> qual, Cols<const int> intmat);
void histelmvol_(int ne, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> vol);
void histfacqua_(int nfac, Vec1<const double> qual, Cols<const int> bface);
void histfacquamrk_(int nfac, Vec1<const double> qual, Cols<const int> bface, int stamp,
                    Vec1<const int> mark);
void histfacquafx_(int nfac, Vec1<const double> qual, Cols<const int> bface, Vec1<const int> lfasu,
                   Vec1<const int> surflag);

// Edge-length tables over nedg edges (2 vertex numbers each).
void histlenedg_(int nedg, Cols<const double> coord, Cols<const double> met, Cols<const int> edges,
                 int mode);
// stat: smallest and largest length, unit-length percentage, row-5 percentage.
void histlenedgstat_(int nedg, Cols<const double> coord, Cols<const double> met,
                     Cols<const int> edges, int mode, double* stat);
// The same table over part of the list, by the vertex marks: the volume edges (an end marked 0 or
// less), the surface edges (both ends marked 1 or more); the constrained table takes the surface
// edges. The first argument (vertex count) is not used.
void histlenedgvol_(int np, int nedg, Cols<const double> coord, Cols<const double> met,
                    Cols<const int> edges, Vec1<const int> mark, int mode);
void histlenedgsrf_(int np, int nedg, Cols<const double> coord, Cols<const double> met,
                    Cols<const int> edges, Vec1<const int> mark, int mode);
void histlenedgcon_(int np, int nedg, Cols<const double> coord, Cols<const double> met,
                    Cols<const int> edges, Vec1<const int> mark, int mode);

// The running state of one edge-length table: the Euclidean extremes of the edges seen, the metric
// extremes, sum and nine classes of the edges measured.
struct EdgeLenTable {
  int cnt[9] = {};
  int seen = 0, measured = 0;
  double sum = 0.0;
  double lmax = -1.0, lmin = double(1e30f), emax = -1.0, emin = double(1e30f);
  int lmaxe[2] = {0, 0}, lmine[2] = {0, 0}, emaxe[2] = {0, 0}, emine[2] = {0, 0};
  // Squared Euclidean length e2 of edge (a, b).
  void euclid(int a, int b, double e2);
  // Metric length of edge (a, b); a non-positive one prints the wrong-distance report with the end
  // points pa, pb and end metrics ma, mb and lies in the first class.
  void length(int a, int b, double len, const double* pa, const double* pb, const double* ma,
              const double* mb);
  // Percentage of c among n, in single precision; 0 when n < 1.
  double pct(int c, int n) const;
  // The table, percentages and average over n edges; with nothing measured no extreme line.
  void print(int n) const;
};
