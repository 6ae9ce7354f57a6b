/*
 * Maps points across rigid periodic conditions and uses that map to pair the triangles and
 * vertices of two periodic surfaces. Pairing takes one unpaired seed triangle at a time, locates
 * the image of its centroid on the partner surface, then spreads the match from neighbour to
 * neighbour, so the location walk runs once per seed. The partner arrays pface and ppoin carry the
 * state from one step of the spread to the next. Entries are written on the seed's own surface, so
 * the opposite direction gets its own seeds. The chain walks and the edge sort at the end work
 * independently of the pairing.
 */
#include "kernel/geometry/am_periosrf.hpp"

#include <cmath>
#include <cstddef>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// The rotation matrix of the angles, row by row.
void rotation(double a, double b, double g, double* m) {
  // With gamma = pi/2 and the other angles 0 the rows are (0,1,0), (-1,0,0), (0,0,1), so the point
  // (1,0,0) goes to (0,-1,0).
  const double sa = std::sin(a), ca = std::cos(a);
  const double sb = std::sin(b), cb = std::cos(b);
  const double sg = std::sin(g), cg = std::cos(g);
  m[0] = cb * cg, m[1] = ca * sg - sa * sb * cg, m[2] = ca * sb * cg + sa * sg;
  m[3] = -cb * sg, m[4] = ca * cg + sa * sb * sg, m[5] = sa * cg - ca * sb * sg;
  m[6] = -sb, m[7] = -sa * cb, m[8] = ca * cb;
}

inline double dist2(const double* a, const double* b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// The surface on the other side of condition k from surface s.
inline int partner_surface(const int* condi, int s) { return condi[0] == s ? condi[1] : condi[0]; }

// The range test comes first, so neighbour links that are 0 or negative can be passed in directly
// without reading outside the table. A first vertex that is not positive marks a dead triangle.
bool live(const LocSurface& s, int f) { return f >= 1 && f <= s.nface && s.faces(1, f) > 0; }

}  // namespace

void periocrd_(int, int, const int* condi, const double* condr, int ref, const double* p, double* q, int& ierr) {
  ierr = 0;
  const int r1 = condi[0], r2 = condi[1], type = condi[2];
  if (type != 1 && type != 2) {
    kprint("  ## ERROR: PERIOCRD: INVALID PERIODICITY TYPE ", type);
    kline("  CORRECT YOUR DATA ");
    ierr = 1;
    return;
  }
  if (ref != r1 && ref != r2) {
    kprint("  ## ERROR: PERIOCRD: INVALID SURFACE/LINE ", ref);
    kprint("  PERIODIC SURFACES/LINES ARE ", r1, r2);
    vardoa_internalexit_();
  }
  // A condition that pairs a reference with itself takes the forward map, since the first entry is
  // the one compared.
  const bool forward = ref == r1;
  if (type == 1) {
    const double s = forward ? 1.0 : -1.0;
    for (int c = 0; c < 3; ++c) q[c] = p[c] + s * condr[c];
    return;
  }
  double m[9];
  rotation(condr[3], condr[4], condr[5], m);
  // The offset from the centre is taken before q is written, so p and q may be the same array.
  const double d[3] = {p[0] - condr[0], p[1] - condr[1], p[2] - condr[2]};
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = forward ? m[3 * i] * d[0] + m[3 * i + 1] * d[1] + m[3 * i + 2] * d[2]
                   : m[i] * d[0] + m[3 + i] * d[1] + m[6 + i] * d[2];  // the transpose: the exact inverse
  for (int c = 0; c < 3; ++c) q[c] = condr[c] + r[c];
}

void ordpface_(const int* condi, const double* condr, int ref, Cols<const double> coord, Vec1<int> ppoin,
               const int* a, const int* b, int* match) {
  bool taken[3] = {false, false, false};
  // Known partners are matched in a full pass before any distance is measured, so a nearest-point
  // choice cannot claim a vertex of b that belongs to a later vertex of a. If ppoin sends a(1) to
  // b(2) and a(3) to b(1), match becomes 2, 0, 1 and b(3) is the one candidate left for a(2).
  for (int k = 0; k < 3; ++k) {
    match[k] = 0;
    const int pa = ppoin[a[k]];
    for (int j = 0; j < 3; ++j)
      if (!taken[j] && pa != 0 && pa == b[j]) {
        match[k] = j + 1;
        taken[j] = true;
        break;
      }
  }
  for (int k = 0; k < 3; ++k) {
    if (match[k] != 0) continue;
    double img[3];
    int ierr = 0;
    periocrd_(3, 6, condi, condr, ref, coord.col(a[k]), img, ierr);
    if (ierr != 0) {
      kline("  ## ERROR: ORDPFACE: CANNOT COMPUTE PERIODIC POINT ");
      continue;
    }
    int best = 0;
    // This bounds a squared distance. A candidate at 1e30 or beyond, or one that is not a number,
    // is never chosen, and the vertex then keeps match 0.
    double dbest = 1e30;
    for (int j = 0; j < 3; ++j) {
      if (taken[j]) continue;
      const double d = dist2(img, coord.col(b[j]));
      if (d < dbest) {
        dbest = d;
        best = j + 1;
      }
    }
    if (best == 0) continue;
    match[k] = best;
    // Storing the partner at once lets the neighbouring triangles that share this vertex find it
    // by number instead of by distance.
    ppoin[a[k]] = b[best - 1];
    taken[best - 1] = true;
  }
}

void am_setpsfcdt_(const LocSurface& s, StampCounter& counter, Vec1<int> fstamp, int nsurf, Cols<int> bsurf,
                   int ldi, int ldr, int ncond, const int* condi, const double* condr, Vec1<int> pface,
                   Vec1<int> ppoin, Vec1<int> front) {
  // Both outputs are cleared before the early return, so without conditions the caller still gets
  // zeros.
  for (int f = 1; f <= s.nface; ++f) pface[f] = 0;
  for (int v = 1; v <= s.npoin; ++v) ppoin[v] = 0;
  if (ncond <= 0) return;
  auto cdti = [&](int k) { return condi + std::size_t(k - 1) * std::size_t(ldi); };
  auto cdtr = [&](int k) { return condr + std::size_t(k - 1) * std::size_t(ldr); };
  auto surf_of = [&](int f) { return s.lfasu[f]; };
  auto cond_of = [&](int surf) { return surf >= 1 && surf <= nsurf ? bsurf(1, surf) : 0; };

  for (int r = 1; r <= nsurf; ++r) bsurf(2, r) = 0, bsurf(4, r) = 0;
  for (int f = 1; f <= s.nface; ++f) {
    if (!live(s, f)) continue;
    const int r = surf_of(f);
    if (r < 1 || r > nsurf) continue;
    ++bsurf(2, r);
    if (bsurf(4, r) == 0) bsurf(4, r) = f;
  }

  auto count_line = [&](const char* text, int r) { kprint(text, r, " = ", r >= 1 && r <= nsurf ? bsurf(2, r) : 0); };
  auto face_line = [&](int f, int r) { kprint(" face ", f, "=", s.faces(1, f), s.faces(2, f), s.faces(3, f), r); };

  // Seeds are taken in triangle order; a seed that could not be paired is not taken again.
  int cursor = 0;
  for (;;) {
    int f = 0, k = 0;
    for (int g = cursor + 1; g <= s.nface && f == 0; ++g) {
      if (!live(s, g) || pface[g] != 0) continue;
      const int c = cond_of(surf_of(g));
      if (c >= 1 && c <= ncond) f = g, k = c;
    }
    if (f == 0) break;
    // The cursor moves before the tests below, so each continue passes on to a later seed. A
    // failed seed still has pface 0 and would otherwise be picked again without end.
    cursor = f;
    const int s1 = surf_of(f);
    const int s2 = partner_surface(cdti(k), s1);
    kprint();
    kprint(" periodic condition ", k, " surface ", s1, s2);
    count_line(" number of face for surf ", s1);
    count_line(" number of face for surf ", s2);
    // n1 is at least 1 because the seed itself was counted. Equal counts therefore also prove that
    // s2 lies in 1..nsurf and has a live triangle, which the reads of bsurf(4, s2) and of face f2
    // rely on.
    const int n1 = bsurf(2, s1), n2 = s2 >= 1 && s2 <= nsurf ? bsurf(2, s2) : 0;
    if (n1 != n2) {
      kline("  ## ERROR: AM_SETPSFCDT: INVALID PERIODIC CONDITION ");
      kprint("  PERIODIC CONDITION ", k, " SURFACES ", s1, s2);
      kline("  DO NOT HAVE THE SAME NUMBER OF FACES ");
      count_line("  NUMBER OF FACE FOR SURF ", s1);
      count_line("  NUMBER OF FACE FOR SURF ", s2);
      vardoa_errorexit_();
    }
    const int f2 = bsurf(4, s2);
    face_line(f, s1);
    face_line(f2, s2);

    double g[3] = {0, 0, 0}, gi[3];
    for (int j = 1; j <= 3; ++j)
      for (int c = 0; c < 3; ++c) g[c] += s.coord(c + 1, s.faces(j, f)) / 3.0;
    int ierr = 0;
    // Passing the seed's own reference selects the direction: a seed on the second surface of the
    // condition goes through the backward map.
    periocrd_(ldi, ldr, cdti(k), cdtr(k), s1, g, gi, ierr);
    if (ierr != 0) {
      kline("  ## ERROR: PERIOCRD: CANNOT COMPUTE PERIODIC POINT COORDINATES");
      continue;
    }
    int fp = 0, ierro = 0;
    double bary[3], copro[3], d = 0.0;
    am_surloc_(s, counter, fstamp, gi, 0, s2, f2, fp, bary, copro, d, 0, ierro);
    kprint(" initial distance ", d, "   ");
    // fp starts at 0, which live rejects, so a walk that leaves it unset counts as a failure too.
    if (ierro != 0 || !live(s, fp)) {
      kline("  ## WARNING: AM_SETPSFCDT: CANNOT LOCATE PERIODIC POINT ");
      continue;
    }
    // The tolerance is relative to how far the centroid was moved: for a displacement of 10, a
    // distance above 1e-5 is reported. This is a warning only, and the pairing still starts from
    // fp.
    if (1e-6 * std::sqrt(dist2(gi, g)) < d) {
      kline("  ## WARNING: AM_SETPSFCDT: CHECK YOUR PERIODIC CONDITION ");
      kprint("  PERIODIC POINT FAR FROM GIVEN SURFACE ", d);
      kprint(" face ", f, " localized in ", fp);
      if (!gmfwrtmshbakfnd_("germ.meshb", 3, s.npoin, s.nface, s.coord, s.faces, s.lfasu, gi, copro))
        gmf_debug_unwritten("germ.meshb");
    }

    // Propagation across the edges whose opposite vertices were matched.
    pface[f] = fp;
    // The queue restarts for each seed. A triangle receives its pface entry when it is pushed and
    // is skipped from then on, so it enters at most once and s.nface entries are enough.
    int head = 1, tail = 1;
    front[tail++] = f;
    while (head < tail) {
      const int F = front[head++], Fp = pface[F];
      int match[3];
      ordpface_(cdti(k), cdtr(k), s1, s.coord, ppoin, s.faces.col(F), s.faces.col(Fp), match);
      for (int e = 1; e <= 3; ++e) {
        // Link e crosses the edge opposite vertex e, so a matched vertex also names the matched
        // edge. With match 2, 3, 1, the neighbour across edge 1 of F is paired with the neighbour
        // across edge 2 of Fp.
        const int j = match[e - 1];
        if (j == 0) continue;
        const int N = s.fsufa(e, F), Np = s.fsufa(j, Fp);
        if (!live(s, N) || !live(s, Np) || pface[N] != 0) continue;
        // The spread must stay inside the two surfaces of this condition, since triangles beyond
        // their borders may follow another condition or none.
        if (surf_of(N) != s1 || surf_of(Np) != s2) continue;
        pface[N] = Np;
        front[tail++] = N;
      }
    }
  }

  // This waits until the seeds are exhausted because a triangle whose own seeding failed may still
  // be reached by the spread from a later one. The unpaired triangles are all listed before the
  // run ends.
  bool missing = false;
  for (int f = 1; f <= s.nface; ++f) {
    if (!live(s, f) || pface[f] != 0) continue;
    const int c = cond_of(surf_of(f));
    if (c < 1 || c > ncond) continue;
    kprint("  ## ERROR: AM_SETPSFCDT: PERIODICITY MISSING FOR FACE ", f);
    missing = true;
  }
  if (missing) {
    kline("  ## ERROR: AM_SETPSFCDT: WRONG PERIODIC CONDITION ");
    kline("  CHECK YOU INPUT ");
    vardoa_errorexit_();
  }
}

namespace {

// The walk shared by persrf_ and persrfline_: visit(record) for each record of the chain from s.
template <class Visit>
void chain_walk(Cols<const int> values, Cols<const int> chain, int s, int cap, int& n, Vec1<int> list, int& code,
                const Visit& visit) {
  n = 0;
  code = 0;
  int cur = s;
  for (;;) {
    // With cap = 4 three records fit: a chain of three closes with code 0, while a fourth record
    // gives code 1. A link below 1 also gives code 1, and n then keeps the partial count.
    if (cur < 1 || n + 1 >= cap) {
      code = 1;
      return;
    }
    list[++n] = values(1, cur);
    visit(cur);
    cur = chain(2, cur);
    // Closure is tested after following the link, so s is listed once and a record linked to
    // itself gives n = 1. A loop that never returns to s is ended by the capacity test.
    if (cur == s) return;
  }
}

}  // namespace

void persrf_(Cols<const int> values, Cols<const int> chain, int s, int cap, int& n, Vec1<int> list, int& code) {
  chain_walk(values, chain, s, cap, n, list, code, [](int) {});
}

void persrfline_(Cols<const int> values, Cols<const int> chain, int s, int e, int cap, int& n, Vec1<int> list,
                 int& code) {
  bool met = e == s;
  chain_walk(values, chain, s, cap, n, list, code, [&](int r) { met = met || r == e; });
  // Only a closed chain has its count cleared; with code 1 the partial count stays, whether or not
  // e was met.
  if (code == 0 && !met) n = 0;
}

void clasedg_(Cols<const double> coord, Cols<const double> met, const int* tet, double* len, int* pairs, int mode) {
  static constexpr int kEdge[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  int items[6];
  for (int i = 0; i < 6; ++i) {
    // The table holds local vertices 1 to 4, hence the shift by one into tet; the vertex numbers
    // read from tet index coord and met directly.
    const int a = tet[kEdge[i][0] - 1], b = tet[kEdge[i][1] - 1];
    double e[3];
    for (int c = 1; c <= 3; ++c) e[c - 1] = coord(c, b) - coord(c, a);
    len[i] = getlenedg_(e, met.col(a), met.col(b), mode);
    items[i] = i;
  }
  // items carries the edge numbers through the sort so that the pairs can follow the lengths:
  // items[0] = 5 afterwards means that len[0] belongs to edge (3,4).
  edgsort_(0, 6, len, items);
  for (int i = 0; i < 6; ++i) {
    pairs[2 * i] = kEdge[items[i]][0];
    pairs[2 * i + 1] = kEdge[items[i]][1];
  }
}

// The incoming value is overwritten, not scaled; the caller does the multiplication.
void am_invquaelem_(double& value) { value = kQualScale; }

void am_projpoincad_() {}
