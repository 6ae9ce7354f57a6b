// Signed element volumes (six times the volume) of the four kinds, the volume test of one element,
// the grid volume checks, total volumes, the element-volume list, the volume ratio of neighbouring
// tetrahedra and the orientation of a whole tetrahedral grid.
#include <algorithm>

#include "gridlib/ug3/ug3_elem.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

using ug3::V3;

namespace {

// N comes from the length of the braced node list, so four nodes make a V3[4]. Nothing here
// compares N with kind, so each caller has to pair a kind with exactly its own number of nodes.
template <int N>
double vol_of_kind(int kind, const int (&n)[N], const double* x) {
  V3 p[N];
  ug3e::points(n, x, p);
  return ug3e::volume(kind, p);
}

// Hands back the raw status of volume_status, which check_kind_volumes below treats as a failure
// only when it is 1.
template <int N>
int vol_chk_of_kind(int kind, const int (&n)[N], double* w, const double* x, double tol) {
  V3 p[N];
  ug3e::points(n, x, p);
  return ug3e::volume_status(kind, p, tol, w);
}

const char* const vol_kind_header[4] = {"Checking Tets      : Elements          =%10i",
                                   "Checking Pyramids  : Elements          =%10i",
                                   "Checking Prisms    : Elements          =%10i",
                                   "Checking Hexs      : Elements          =%10i"};
const char* const vol_kind_fail[4] = {"VOL CHECK          : Tet Vol<0         @%-10i",
                                 "VOL CHECK          : Pyramid Vol<0     @%-10i",
                                 "VOL CHECK          : Prism Vol<0       @%-10i",
                                 "VOL CHECK          : Hex Vol<0         @%-10i"};

// The volume check over the given kinds (counts and rows; a kind of no elements is passed over).
int check_kind_volumes(int mmsg, const int* count, const int* const* conn, const double* x, double tol) {
  // Shared by the four kinds and never a reason to stop early: the loops run to the end so that
  // each failing element can be listed, and a single 325 covers them all.
  bool failed = false;
  for (int kind = 0; kind < 4; ++kind) {
    // Has to come before conn[kind] is used, since ug3_chkvol passes null rows for the kinds it
    // does not have.
    if (count[kind] <= 0) continue;
    // Headers appear at exactly 2, failure lines from 2 upwards, so with mmsg 3 the failures are
    // listed without headers.
    if (mmsg == 2) ug3::message(vol_kind_header[kind], count[kind]);
    V3 p[8];
    for (int e = 1; e <= count[kind]; ++e) {
      ug3e::load(kind, conn[kind], e, x, p);
      double w = 0;
      // Only status 1 counts as a failure here; ug3_write_volchk is stricter and counts every
      // nonzero status.
      if (ug3e::volume_status(kind, p, tol, &w) != 1) continue;
      failed = true;
      if (mmsg >= 2) ug3::message(vol_kind_fail[kind], e);
    }
  }
  if (!failed) {
    if (mmsg == 2) ug3::message("Checking           : Volume OK");
    return 0;
  }
  if (mmsg >= 2) ug3::error("*** ERROR 325 : found element with negative volume ***");
  return 325;
}

// The volumes are summed with their signs, so an inverted element lowers the total. A count of
// zero or less returns 0 without reading conn.
double vol_total_of_kind(int kind, int n, const int* conn, const double* x) {
  double sum = 0;
  V3 p[8];
  for (int e = 1; e <= n; ++e) {
    ug3e::load(kind, conn, e, x, p);
    sum += ug3e::volume(kind, p);
  }
  return sum;
}

}  // namespace

// The determinant of the three edge vectors leaving point 1. For the origin and the unit points on
// the x, y and z axes its size is 1, where the true volume is 1/6; exchanging any two points flips
// the sign.
double ug3_vol(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
               double x4, double y4, double z4) {
  const V3 p1{x1, y1, z1};
  return ug3e::det(V3{x2, y2, z2} - p1, V3{x3, y3, z3} - p1, V3{x4, y4, z4} - p1);
}

double ug3_tet_vol(int n1, int n2, int n3, int n4, const double* x) {
  return vol_of_kind(ug3e::tet, {n1, n2, n3, n4}, x);
}

double ug3_pyramid_vol(int n1, int n2, int n3, int n4, int n5, const double* x) {
  return vol_of_kind(ug3e::pyramid, {n1, n2, n3, n4, n5}, x);
}

double ug3_prism_vol(int n1, int n2, int n3, int n4, int n5, int n6, const double* x) {
  return vol_of_kind(ug3e::prism, {n1, n2, n3, n4, n5, n6}, x);
}

double ug3_hex_vol(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, const double* x) {
  return vol_of_kind(ug3e::hex, {n1, n2, n3, n4, n5, n6, n7, n8}, x);
}

int ug3_chk_tet_vol(int n1, int n2, int n3, int n4, double* w, const double* x, double tol) {
  return vol_chk_of_kind(ug3e::tet, {n1, n2, n3, n4}, w, x, tol);
}

int ug3_chk_pyramid_vol(int n1, int n2, int n3, int n4, int n5, double* w, const double* x, double tol) {
  return vol_chk_of_kind(ug3e::pyramid, {n1, n2, n3, n4, n5}, w, x, tol);
}

int ug3_chk_prism_vol(int n1, int n2, int n3, int n4, int n5, int n6, double* w, const double* x, double tol) {
  return vol_chk_of_kind(ug3e::prism, {n1, n2, n3, n4, n5, n6}, w, x, tol);
}

int ug3_chk_hex_vol(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, double* w, const double* x,
                    double tol) {
  return vol_chk_of_kind(ug3e::hex, {n1, n2, n3, n4, n5, n6, n7, n8}, w, x, tol);
}

int ug3_chkvol(int mmsg, int nelem, const int* iniel, const double* x, double tol) {
  // The zero counts keep the check away from the three null rows.
  const int count[4] = {nelem, 0, 0, 0};
  const int* const conn[4] = {iniel, nullptr, nullptr, nullptr};
  return check_kind_volumes(mmsg, count, conn, x, tol);
}

int ug3_chkvolm(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
                const int* inielc6, const int* inielc8, const double* x, double tol) {
  const int count[4] = {nelem, nelemc5, nelemc6, nelemc8};
  const int* const conn[4] = {iniel, inielc5, inielc6, inielc8};
  return check_kind_volumes(mmsg, count, conn, x, tol);
}

double ug3_tvol(int nelem, const int* iniel, const double* x) { return vol_total_of_kind(ug3e::tet, nelem, iniel, x); }

// The result is still six times the signed volume, so a caller wanting the geometric volume
// divides by 6.
double ug3_tvolm(int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
                 const int* inielc6, const int* inielc8, const double* x) {
  return vol_total_of_kind(ug3e::tet, nelem, iniel, x) + vol_total_of_kind(ug3e::pyramid, nelemc5, inielc5, x) +
         vol_total_of_kind(ug3e::prism, nelemc6, inielc6, x) + vol_total_of_kind(ug3e::hex, nelemc8, inielc8, x);
}

int ug3_volm(int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
             const int* inielc6, const int* inielc8, double** list, const double* x) {
  // Negative counts are clamped to 0 to agree with the loops below, which run no turns for them;
  // otherwise one negative count would shrink the block below what the other kinds write.
  const std::size_t n = std::size_t(std::max(nelem, 0)) + std::max(nelemc5, 0) + std::max(nelemc6, 0) +
                        std::max(nelemc8, 0);
  // A null *list asks for a new block, which stays with the caller. A list passed in is reused as
  // it is and must already hold n + 1 doubles, as its size cannot be tested here.
  if (!*list) {
    int err = 0;
    // Kept in a local until the test has passed, so *list remains null when the allocation fails.
    double* made = static_cast<double*>(ug_malloc(&err, (n + 1) * sizeof(double)));
    if (err > 0 || !made) return ug3::fail(100345, "unable to allocate required memory");
    *list = made;
  }
  double* v = *list;
  v[0] = 0;
  // Runs on across the kinds, giving one numbering of tetrahedra, pyramids, prisms, then
  // hexahedra. With 10 tetrahedra, pyramid 3 lands in v[13].
  std::size_t i = 0;
  const int count[4] = {nelem, nelemc5, nelemc6, nelemc8};
  const int* const conn[4] = {iniel, inielc5, inielc6, inielc8};
  V3 p[8];
  for (int kind = 0; kind < 4; ++kind)
    for (int e = 1; e <= count[kind]; ++e) {
      ug3e::load(kind, conn[kind], e, x, p);
      v[++i] = ug3e::volume(kind, p);
    }
  return 0;
}

// Returns the number of failing pairs, not of elements. flags entries are only ever set to 1, so
// the caller clears them beforehand.
int ug3_volrchk(int nelem, const int* ieliel, const int* iniel, int* flags, const double* x, double ratio) {
  int failing = 0;
  V3 p[4];
  for (int e = 1; e <= nelem; ++e) {
    bool have = false;
    double w1 = 0;
    for (int k = 0; k < 4; ++k) {
      const int n = ieliel[4 * std::size_t(e) + k];
      // Zero or less means no neighbour. Taking only lower-numbered neighbours compares each pair
      // once, from its higher-numbered side.
      if (n <= 0 || n >= e) continue;
      // The volume of e is computed at most once, and only if a lower neighbour exists. It must be
      // kept in w1 because p is overwritten by the neighbour's points.
      if (!have) {
        ug3e::load(ug3e::tet, iniel, e, x, p);
        w1 = ug3e::volume(ug3e::tet, p);
        have = true;
      }
      ug3e::load(ug3e::tet, iniel, n, x, p);
      const double w2 = ug3e::volume(ug3e::tet, p);
      // Written without a division, so zero volumes need no special case. With ratio 0.1, volumes
      // 2 and 30 give 2 - 3 < 0 and fail.
      if (std::min(w1, w2) - ratio * std::max(w1, w2) < 0) {
        flags[e] = 1;
        flags[n] = 1;
        ++failing;
      }
    }
  }
  return failing;
}

// Leaves iniel untouched on error 316, which is returned when volumes of both signs, or a zero
// volume, are present.
int ug3_sign(int nelem, int* iniel, const double* x) {
  if (nelem <= 0) return 0;
  double lo = 0, hi = 0;
  V3 p[4];
  for (int e = 1; e <= nelem; ++e) {
    ug3e::load(ug3e::tet, iniel, e, x, p);
    const double w = ug3e::volume(ug3e::tet, p);
    // The first element seeds both bounds; the starting zeros would otherwise hide a grid that is
    // entirely positive or entirely negative.
    lo = e == 1 ? w : std::min(lo, w);
    hi = e == 1 ? w : std::max(hi, w);
  }
  // signs compared, not their product, which two tiny volumes would take to 0
  if (!(lo > 0) && !(hi < 0)) return ug3::fail(316, "found element with negative volume");
  // A negative maximum means every volume is negative. Exchanging the first and third node of each
  // tetrahedron reverses its sign, so the whole grid turns positive.
  if (hi < 0)
    for (int e = 1; e <= nelem; ++e) std::swap(iniel[4 * std::size_t(e)], iniel[4 * std::size_t(e) + 2]);
  return 0;
}
