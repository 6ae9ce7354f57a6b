/*
 * Pairs the corners of two surface triangulations by position and then the lines that join them.
 * am_findbkcad_ collects the corners of both sides, sorts the background ones into buckets with
 * findbkcad_cell, and looks up each front corner in its own bucket. The matched corners fix the
 * ends of the background lines, and inseg_ traces how the front line points project on them. One
 * box, widened by the corners of both sides before the first cell is computed, makes cell numbers
 * comparable between the surfaces.
 */
#include "kernel/locate/am_findbkcad.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// 1e-12 as a single-precision constant: the squared distance below which two corners coincide.
constexpr double kCornerTol2 = static_cast<double>(1e-12f);
// Compared with a squared length, so a segment of about 3.2e-8 or shorter counts as null.
constexpr double kNullSegment2 = 1e-15;
constexpr int kDeplineMref = 500;

double corner_dist2(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

struct CornerBox {
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  // False until the first point, which then sets both bounds; without it the zero defaults would
  // pull the origin into the box.
  bool set = false;
  void widen(const double* p) {
    for (int i = 0; i < 3; ++i) {
      if (!set || p[i] < lo[i]) lo[i] = p[i];
      if (!set || p[i] > hi[i]) hi[i] = p[i];
    }
    set = true;
  }
};

[[noreturn]] void too_many_corners() {
  kprint("  ## ERROR : FINDBKCAD: INCREASE MCORN ", kFindbkcadCorners);
  vardoa_internalexit_();
}

// The projection of inseg_ without its trace lines.
double project(const double* p, const double* a, const double* b, double* pn, double& d2) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Keeps the division below away from a zero length. The caller gets d2 back and can tell this
  // case from a true lambda of 0.
  if (d2 <= kNullSegment2) {
    for (int i = 0; i < 3; ++i) pn[i] = a[i];
    return 0.0;
  }
  const double lambda = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / d2;
  for (int i = 0; i < 3; ++i) pn[i] = a[i] + lambda * d[i];
  return lambda;
}

}  // namespace

int findbkcad_cell(const double* p, const double* bmin, const double* bmax) {
  int idx[3];
  for (int i = 0; i < 3; ++i) {
    const double ext = bmax[i] - bmin[i];
    // On an axis from 0 to 2, p at 0.5 gives 16 * 0.5 / 2 = 4. A point at the upper bound gives
    // 16, which the clamp brings back to 15.
    int c = ext > 0.0 ? int(kFindbkcadCells * (p[i] - bmin[i]) / ext) : 0;
    c = std::clamp(c, 0, kFindbkcadCells - 1);
    idx[i] = c;
  }
  // Front and background corners pass through the same rule, so merging the first two x cells
  // cannot part a pair. Indices (0, 2, 1) become (1, 2, 1) and give 1 + 32 + 256 = 289.
  if (idx[0] == 0) idx[0] = 1;
  return idx[0] + kFindbkcadCells * idx[1] + kFindbkcadCells * kFindbkcadCells * idx[2];
}

void inseg_(const double* p, const double* a, const double* b, double* pn, double& lambda) {
  double d2 = 0.0;
  lambda = project(p, a, b, pn, d2);
  if (d2 <= kNullSegment2) {
    kprint("  ## ERROR: INSEG: NULL SEGMENTS ");
    kprint("  NORM EDGE**2   = ", d2);
  }
  kprint(" A   ", a[0], a[1], a[2]);
  kprint(" B   ", b[0], b[1], b[2]);
  kprint(" P   ", p[0], p[1], p[2]);
  kprint(" Pn  ", pn[0], pn[1], pn[2]);
  kprint(" lbd ", lambda);
}

void am_findbkcad_(const CadSurface& front, Cols<const int> bconi, int nbpoi, const CadSurface& back, int mboun,
                   int mline, int* match, int& nline, int* dlinf, int* lplinf, int* dlinb, int* lplinb, int* workf,
                   int* workb, int& ierr) {
  ierr = 0;
  nline = 0;
  std::fill(match, match + 2 * std::size_t(front.npoin), 0);
  std::vector<int> fcorn, bcorn;
  fcorn.reserve(64);
  bcorn.reserve(64);
  CornerBox box;
  // The box starts from the first boundary point whatever its type, so it is set even when no
  // corner follows.
  if (nbpoi >= 1) box.widen(front.coord.col(bconi(1, 1)));
  // 1. The front corners.
  for (int b = 1; b <= nbpoi; ++b) {
    if (bconi(4, b) > 0) continue;
    if (int(fcorn.size()) == kFindbkcadCorners) too_many_corners();
    const int v = bconi(1, b);
    fcorn.push_back(v);
    box.widen(front.coord.col(v));
  }
  // 2. The background corners: the vertices where two or more lines leave.
  std::fill(workb, workb + back.npoin, 0);
  int lref[2 * kDeplineMref];
  for (int f = 1; f <= back.nface; ++f) {
    const Cols<const int>& bf = back.q->bface;
    if (bf(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bf(k, f);
      if (workb[v - 1] != 0) continue;
      int nref = 0, err = 0;
      depline_(*back.q, v, f, kDeplineMref, nref, lref, err);
      if (err != 0) {
        kprint("  ## ERROR: FINDBKCAD: DEPLINE FAIL FOR POINT ", v);
        kprint("  BACKGROUND POINT, GERM FACE IS ", f);
        kprint("FACE ", f, "[", bf(1, f), bf(2, f), bf(3, f), "]");
      } else if (nref >= 2) {
        if (int(bcorn.size()) == kFindbkcadCorners) too_many_corners();
        bcorn.push_back(v);
        box.widen(back.coord.col(v));
      }
      // Set after a depline_ failure too: each vertex is examined from the first live triangle
      // that shows it and not again from its other triangles.
      workb[v - 1] = 1;
    }
  }
  const int nfc = int(fcorn.size()), nbc = int(bcorn.size());
  // Matching checks only that each front corner finds a partner, so an extra background corner has
  // to be caught by the counts here.
  if (nfc != nbc) {
    kprint("  ## ERROR: FINDBKCAD: DISCRETE CAD ARE DIFFERENT ");
    kprint("  NOT THE SAME NUMBER OF CORNERS ! ", nfc, nbc);
    ierr = 1;
    return;
  }
  // 3. The background corners sorted by bucket cell (counts and running sums).
  constexpr int kNcell = kFindbkcadCells * kFindbkcadCells * kFindbkcadCells;
  std::vector<int> start(kNcell + 1, 0), sorted(std::size_t(nbc), 0), cell(std::size_t(nbc), 0);
  for (int c = 0; c < nbc; ++c) {
    cell[std::size_t(c)] = findbkcad_cell(back.coord.col(bcorn[std::size_t(c)]), box.lo, box.hi);
    // Counts are stored one slot late so that the running sum turns them into starts. Counts 0, 2,
    // 1 for cells 0 to 2 give starts 0, 0, 2, 3: cell 1 owns sorted[0] and sorted[1], cell 2 owns
    // sorted[2].
    ++start[std::size_t(cell[std::size_t(c)]) + 1];
  }
  for (int c = 0; c < kNcell; ++c) start[std::size_t(c) + 1] += start[std::size_t(c)];
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int c = 0; c < nbc; ++c) sorted[std::size_t(fill[std::size_t(cell[std::size_t(c)])]++)] = bcorn[std::size_t(c)];
  }
  // 4. Each front corner matched with the nearest background corner of its cell.
  int nmatch = 0;
  double dmax = 0.0;
  for (const int v : fcorn) {
    const double* p = front.coord.col(v);
    const int c = findbkcad_cell(p, box.lo, box.hi);
    int best = 0;
    double bd = 0.0;
    for (int j = start[std::size_t(c)]; j < start[std::size_t(c) + 1]; ++j) {
      const double d = corner_dist2(p, back.coord.col(sorted[std::size_t(j)]));
      if (best == 0 || d < bd) {
        best = sorted[std::size_t(j)];
        bd = d;
      }
    }
    if (best != 0 && bd < kCornerTol2) {
      match[2 * std::size_t(v - 1)] = best;
      ++nmatch;
      dmax = std::max(dmax, std::sqrt(bd));
    }
  }
  // A single unmatched corner ends the run, after both corner lists are printed; a match of 0 in
  // the front list shows which one it was.
  if (nmatch < nfc) {
    kprint("  ## ERROR: FINDBKCAD: CANNOT FIND CORNERS POINTS ");
    kprint("  see bucket ");
    kprint(nfc, " end-points in front ");
    for (const int v : fcorn) {
      const double* p = front.coord.col(v);
      kprintf(" corner %10d%20.12f%20.12f%20.12f%10d\n", v, p[0], p[1], p[2], match[2 * std::size_t(v - 1)]);
    }
    kprint(nbc, " end-points in back  ");
    for (const int v : bcorn) {
      const double* p = back.coord.col(v);
      kprintf("corner %10d%20.12f%20.12f%20.12f\n", v, p[0], p[1], p[2]);
    }
    vardoa_internalexit_();
  }
  kprint(nmatch, " end-points interpolated, max. dist. ", dmax);
  // 5. The front lines, and the background lines between the matched corners.
  int ntplf = 0;
  am_lincad_(*front.q, front.npoin, front.nface, mboun, mline, nline, ntplf, dlinf, lplinf, workf, ierr);
  for (int l = 0; l < nline; ++l) {
    const int* d = dlinf + 4 * l;
    const int pa = lplinf[d[0] - 1], pb = lplinf[d[1] - 1];
    // Both line ends must be matched corners, because their partners become the ends of the
    // background line.
    for (const int p : {pa, pb}) {
      const int m = match[2 * std::size_t(p - 1)];
      if (m < 1) {
        kprint("  ## ERROR: FINDBKCAD: INVALID SEED FOR CORNER ");
        kprint("  POINT IN FRONT MESH ", p);
        kprint("  POINT IN BACK  MESH ", m);
        vardoa_internalexit_();
      }
    }
    // On input to am_lincad2_ the first two entries are the vertex numbers of the end corners.
    // Afterwards they are read as first and last positions in lplinb, as in dlinf.
    int* e = dlinb + 4 * l;
    e[0] = match[2 * std::size_t(pa - 1)];
    e[1] = match[2 * std::size_t(pb - 1)];
    e[2] = d[2];
    e[3] = d[3];
  }
  int ntplb = 0;
  am_lincad2_(*back.q, back.npoin, back.nface, mboun, nline, ntplb, dlinb, lplinb, workb, ierr);
  if (nline >= 1) {
    if (!gmfwrt1lin_("dline.mesh", 3, front.npoin, front.coord, dlinf, lplinf)) gmf_debug_unwritten("dline.mesh");
    if (!gmfwrt1lin_("bline.mesh", 3, back.npoin, back.coord, dlinb, lplinb)) gmf_debug_unwritten("bline.mesh");
  }
  // 6. The trace: every interior front line point projected on every background segment.
  for (int l = 0; l < nline; ++l) {
    const int* d = dlinf + 4 * l;
    const int* e = dlinb + 4 * l;
    kprint(" line ", l + 1, " front ", d[0], d[1], d[2], d[3]);
    kprint(" line ", l + 1, " back  ", e[0], e[1], e[2], e[3]);
    {
      KLine line;
      line.text(" back-points    ");
      for (int k = e[0]; k <= e[1]; ++k) line.integer(lplinb[k - 1]);
      line.flush_line();
    }
    // The two ends are skipped, since they are the matched corners. With d[0] 3 and d[1] 7,
    // positions 4, 5 and 6 are projected.
    for (int i = d[0] + 1; i < d[1]; ++i) {
      const int ip = lplinf[i - 1];
      const double* p = front.coord.col(ip);
      for (int k = e[0]; k < e[1]; ++k) {
        const int ia = lplinb[k - 1], ib = lplinb[k];
        kprint(" poin   ", ip);
        kprint(" in bak ", ia, ib);
        double pn[3], lambda = 0.0;
        inseg_(p, back.coord.col(ia), back.coord.col(ib), pn, lambda);
        kprint(" lambda ", lambda);
        // Both ends are widened by 1e-10 so that rounding at a segment end still counts as inside.
        // The three branches only print; no result is stored from them.
        if (lambda > -1e-10 && lambda < 1.0000000001) {
          kprint(" point ", ip, " in seg ", ia, ib, " lambda ", lambda);
        } else if (lambda >= 1.0000000001) {
          kprint("  goto next ");
        } else {
          kprint(" une erreur ? => take previous one ");
        }
        bystep_();
      }
    }
  }
}
