// Neighbour-consistency checks around one tetrahedron; a failing check writes "debug.meshb".
#include "kernel/cavity/am_loccav.hpp"

#include "meshio/am_inout_dbg.hpp"

#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"

namespace {

constexpr const auto& kFace = kTetFace;

bool same3(const int* a, const int* b) {
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i] == b[j]) {
        ++n;
        break;
      }
  return n == 3;
}

bool same2(int a, int b, int c, int d) { return (a == c && b == d) || (a == d && b == c); }

struct Ctx {
  Cols<const int> intmat, esuel, bface, fsufa;
  Vec1<const int> lfasu;
  void tet(int t) const {
    kprint("  Tet  = [", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t), "], num ", t);
    kprint("  Voi  = [", esuel(1, t), esuel(2, t), esuel(3, t), esuel(4, t), "]");
  }
  void tri(int f) const {
    kprint("  Face = [", bface(1, f), bface(2, f), bface(3, f), bface(4, f), "], num ", f, " Ref = ", lfasu[f]);
    kprint("  Voi  = [", fsufa(1, f), fsufa(2, f), fsufa(3, f), fsufa(4, f), "]");
  }
};

// Whether face k (0..3) of t, which names triangle f, passes the full check below with nothing to
// report, by the same tests in the same terms.
bool plainly_bounded(int nelem, int nface, Cols<const int> intmat, Cols<const int> bface, Cols<const int> fsufa, int t,
                     int k, int f) {
  if (f > nface) return false;
  const int* tf = bface.col(f);
  if (tf[0] < 1) return false;
  const int s = fsufa(4, f);
  if (s > 0 && (s > nelem || intmat(1, s) < 1)) return false;
  const int fv[3] = {intmat(kFace[k][0], t), intmat(kFace[k][1], t), intmat(kFace[k][2], t)};
  // a triangle of other vertices is passed over
  if (!same3(fv, tf)) return true;
  if (!((tf[3] == t || s == t) && tf[3] != s)) return false;
  for (int i = 1; i <= 3; ++i) {
    const int g = fsufa(i, f);
    if (g <= 0 || g > nface) continue;
    if (bface(1, g) == 0) return false;
    const int a = tf[kTriEdge[i - 1][0] - 1], b = tf[kTriEdge[i - 1][1] - 1];
    bool ok = false;
    for (int j = 1; j <= 3 && !ok; ++j)
      ok = fsufa(j, g) == f && same2(a, b, bface(kTriEdge[j - 1][0], g), bface(kTriEdge[j - 1][1], g));
    if (!ok) return false;
  }
  return true;
}

// Whether each face of t has a tetrahedron neighbour whose first face listing t back has the same
// three vertices: the common case, which passes the check below with nothing to report. A vertex
// of the face must be one of the neighbour's other three. With `Triangles` a face on a triangle
// passes as plainly_bounded says; without, it is left to the full check like any other tetrahedron
// (a broken link).
template <bool Triangles>
inline __attribute__((always_inline)) bool plainly_linked(int nelem, int nface, Cols<const int> intmat,
                                                          Cols<const int> esuel, Cols<const int> bface,
                                                          Cols<const int> fsufa, int t) {
#ifdef __SSE2__
  // The same test four lanes at a time: tv against each rotation of the neighbour's vertices
  // tells which of t's vertices the neighbour holds, and one compare with the vertex opposite the
  // link back tells which of them it holds there.
  const __m128i tn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(esuel.col(t)));
  const __m128i low = Triangles ? _mm_cmpeq_epi32(tn, _mm_setzero_si128()) : _mm_cmpgt_epi32(_mm_set1_epi32(1), tn);
  if (_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpgt_epi32(tn, _mm_set1_epi32(nelem)))) != 0) return false;
  const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(intmat.col(t)));
  const __m128i self = _mm_set1_epi32(t);
  alignas(16) int nb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(nb), tn);
  for (int k = 0; k < 4; ++k) {
    if (Triangles && nb[k] < 0) {
      if (!plainly_bounded(nelem, nface, intmat, bface, fsufa, t, k, -nb[k])) return false;
      continue;
    }
    const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(esuel.col(nb[k])));
    const int back = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(vn, self)));
    if (back == 0) return false;
    const int* vp = intmat.col(nb[k]);
    const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vp));
    __m128i held = _mm_cmpeq_epi32(tv, vv);
    held = _mm_or_si128(held, _mm_cmpeq_epi32(tv, _mm_shuffle_epi32(vv, _MM_SHUFFLE(0, 3, 2, 1))));
    held = _mm_or_si128(held, _mm_cmpeq_epi32(tv, _mm_shuffle_epi32(vv, _MM_SHUFFLE(1, 0, 3, 2))));
    held = _mm_or_si128(held, _mm_cmpeq_epi32(tv, _mm_shuffle_epi32(vv, _MM_SHUFFLE(2, 1, 0, 3))));
    const __m128i opposite = _mm_cmpeq_epi32(tv, _mm_set1_epi32(vp[__builtin_ctz(unsigned(back))]));
    const int face = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(opposite, held)));
    if ((face | (1 << k)) != 0xF) return false;
  }
  return true;
#else
  const int* tn = esuel.col(t);
  for (int k = 0; k < 4; ++k) {
    const int v = tn[k];
    if (Triangles && v < 0) {
      if (!plainly_bounded(nelem, nface, intmat, bface, fsufa, t, k, -v)) return false;
    } else if (v <= 0 || v > nelem || face_linked_back(intmat, esuel, t, k) < 0) {
      return false;
    }
  }
  return true;
#endif
}

// The tetrahedra with a face on a triangle, a few, in one place out of the sweep's loop.
__attribute__((noinline)) bool plainly_linked_on_triangles(int nelem, int nface, Cols<const int> intmat,
                                                           Cols<const int> esuel, Cols<const int> bface,
                                                           Cols<const int> fsufa, int t) {
  return plainly_linked<true>(nelem, nface, intmat, esuel, bface, fsufa, t);
}

void check(bool strict, std::string_view label, int nelem, int nface, Cols<const int> intmat,
           Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int t,
           int& ierr) {
  ierr = 0;
  if (t < 1 || t > nelem || intmat(1, t) < 1) return;
  if (plainly_linked<false>(nelem, nface, intmat, esuel, bface, fsufa, t)) return;
  const Ctx c{intmat, esuel, bface, fsufa, lfasu};
  auto msg = [&](const char* body) {
    kline(std::string("  ## ERROR: ") + (strict ? "CHKVOI2: " : "CHKVOI: ") + body);
  };
  for (int k = 1; k <= 4; ++k) {
    const int v = esuel(k, t);
    const int fv[3] = {intmat(kFace[k - 1][0], t), intmat(kFace[k - 1][1], t), intmat(kFace[k - 1][2], t)};
    if (v == 0) {
      kprint(strict ? "  ## ERROR: CHKVOI2: WRONG FACE POINTER OR VOIS " : "  ## ERROR: WRONG FACE POINTER OR VOIS ",
             v);
      c.tet(t);
      ierr = 1;
      break;
    }
    if (v < 0) {
      const int f = -v;
      if (f > nface) {
        kprint(strict ? "  ## ERROR: CHKVOI2: WRONG FACE POINTER OR VOIS " : "  ## ERROR: WRONG FACE POINTER OR VOIS ",
               v);
        c.tet(t);
        ierr = 1;
        break;
      }
      if (!strict) {
        if (bface(1, f) < 1) {
          kprint("  ## ERROR: FACE POINTER TO A DELETED FACE ", f);
          c.tri(f);
          c.tet(t);
          ierr = 1;
          break;
        }
        const int s = fsufa(4, f);
        if (s > 0 && (s > nelem || intmat(1, s) < 1)) {
          kprint("  ## ERROR: FACE POINTER TO A DELETED TET ", f);
          c.tri(f);
          if (s <= nelem) c.tet(s);
          ierr = 1;
          break;
        }
        if (!same3(fv, bface.col(f))) continue;
        if (!((bface(4, f) == t || s == t) && bface(4, f) != s)) {
          kprint("  ## ERROR: CHKVOI: WRONG FACE/TET POINTER FOR TET/FACE ", t, f);
          c.tet(t);
          if (s > 0) c.tet(s);
          c.tri(f);
          ierr = 1;
        }
      } else {
        const bool vs = same3(fv, bface.col(f));
        if (bface(4, f) != t || !vs) {
          kprint("  ## ERROR: CHKVOI2: WRONG FACE/TET POINTER FOR TET/FACE ", t, f);
          c.tet(t);
          c.tri(f);
          ierr = 1;
          if (!vs) continue;
        }
      }
      bool stop = false;
      for (int i = 1; i <= 3; ++i) {
        const int g = fsufa(i, f);
        if (strict) {
          const char* bad = g < 1           ? "  ## ERROR: CHKVOI2: INVALID NEIGBOR "
                            : g > nface     ? "  ## ERROR: CHKVOI2: INVALID NEIGBOR OUT OF BOUND "
                            : g == f        ? "  ## ERROR: CHKVOI2: INVALID NEIGBOR SAME NUMBER "
                                            : nullptr;
          if (bad != nullptr) {
            kline(bad);
            c.tri(f);
            ierr = 1;
            stop = true;
            break;
          }
        } else if (g <= 0 || g > nface) {
          continue;
        }
        if (bface(1, g) == 0) {
          msg("INVALID POINTER TO FACE, POINTER TO A DELETED FACE ");
          c.tri(f);
          c.tri(g);
          ierr = 1;
        }
        const int a = bface(kTriEdge[i - 1][0], f), b = bface(kTriEdge[i - 1][1], f);
        bool ok = false;
        for (int j = 1; j <= 3 && !ok; ++j)
          ok = fsufa(j, g) == f && same2(a, b, bface(kTriEdge[j - 1][0], g), bface(kTriEdge[j - 1][1], g));
        if (!ok) {
          msg("A NEIG. FOUND BUT NOT IN RIGHT PLACE ");
          c.tri(f);
          c.tri(g);
          msg("UN-SYMMETRIC DATA BASE FOR FACE");
          c.tri(f);
          c.tri(g);
          ierr = 1;
        }
      }
      if (stop) break;
      continue;
    }
    if (v > nelem) {
      msg("UN-SYMMETRIX VOIS DATA BASE ");
      c.tet(t);
      ierr = 1;
      continue;
    }
    bool found = false;
    for (int i = 1; i <= 4 && !found; ++i) {
      if (esuel(i, v) != t) continue;
      const int gv[3] = {intmat(kFace[i - 1][0], v), intmat(kFace[i - 1][1], v), intmat(kFace[i - 1][2], v)};
      if (same3(fv, gv)) {
        found = true;
      } else {
        msg("A NEIG. FOUND BUT NOT IN RIGHT PLACE ");
        c.tet(t);
        c.tet(v);
        ierr = 1;
      }
    }
    if (!found) {
      msg("UN-SYMMETRIX VOIS DATA BASE ");
      c.tet(t);
      c.tet(v);
      ierr = 1;
    }
  }
  if (ierr != 0)
    kprint(strict ? "  ## ERROR CATHED BY CHKVOI2 (NONE BLOCKING) " : "  ## ERROR CATCHED BY CHKVOI (BLOCKING) ",
           label);
}

}  // namespace

namespace {
// The whole mesh of a failed check, for inspection.
void dump(int npoin, int nelem, int nface, Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
          Vec1<const int> lfasu) {
  if (!gmfwrtmsh2_("debug.meshb", coord.ld(), npoin, nelem, nface, coord, intmat, bface, lfasu))
    gmf_debug_unwritten("debug.meshb");
}
}  // namespace

void chkvoi_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord, Cols<const int> intmat,
             Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int t,
             int& ierr) {
  check(false, label, nelem, nface, intmat, esuel, bface, fsufa, lfasu, t, ierr);
  if (ierr != 0) dump(npoin, nelem, nface, coord, intmat, bface, lfasu);
}

namespace {
// The full check of a tetrahedron that failed the sweep's quick test: 1 when it is faulty. One
// passed over would have passed silently or is not checked: the same either way.
__attribute__((noinline)) int check_unless_skipped(std::string_view label, int npoin, int nelem, int nface,
                                                   Cols<const double> coord, Cols<const int> intmat,
                                                   Cols<const int> esuel, Cols<const int> bface,
                                                   Cols<const int> fsufa, Vec1<const int> lfasu,
                                                   Vec1<const int> skip, int t) {
  if (skip.data() != nullptr && skip[t] != 0) return 0;
  int ierr = 0;
  chkvoi_(label, npoin, nelem, nface, coord, intmat, esuel, bface, fsufa, lfasu, t, ierr);
  return ierr != 0 ? 1 : 0;
}
}  // namespace

int chkvoi_all_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
                Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, bool first_only, Vec1<const int> skip) {
  // The neighbours of an element lie anywhere in a large table, so the sweep asks for the rows of
  // the neighbours of the element kAhead further on while it checks this one; the misses overlap.
  // A prefetch changes no result.
  constexpr int kAhead = 16;
  int nbad = 0;
  for (int t = 1; t <= nelem; ++t) {
    if (t + kAhead <= nelem) {
      const int* ahead = esuel.col(t + kAhead);
      for (int k = 0; k < 4; ++k)
        if (unsigned(ahead[k] - 1) < unsigned(nelem)) {
          __builtin_prefetch(esuel.col(ahead[k]));
          __builtin_prefetch(intmat.col(ahead[k]));
        }
    }
    if (intmat(1, t) < 1 || plainly_linked<false>(nelem, nface, intmat, esuel, bface, fsufa, t) ||
        plainly_linked_on_triangles(nelem, nface, intmat, esuel, bface, fsufa, t))
      continue;
    nbad += check_unless_skipped(label, npoin, nelem, nface, coord, intmat, esuel, bface, fsufa, lfasu, skip, t);
    if (first_only && nbad > 0) break;
  }
  return nbad;
}

void chkvoi2_(std::string_view label, int npoin, int nelem, int nface, Cols<const double> coord,
              Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
              Vec1<const int> lfasu, int t, int& ierr) {
  check(true, label, nelem, nface, intmat, esuel, bface, fsufa, lfasu, t, ierr);
  if (ierr != 0) dump(npoin, nelem, nface, coord, intmat, bface, lfasu);
}
