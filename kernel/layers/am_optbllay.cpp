/*
 * Improves the edge lengths of the interface surface in repeated passes. am_optbllay_ first checks
 * the neighbour links of the live faces, then in each pass has bllonedgfr_ measure the edges in
 * the metric and list the long and short ones, sorts both lists and hands them to am_bladap_ to
 * change the surface. An edge is named by a face and its local edge number, so the lists are valid
 * only until the surface changes and are rebuilt every pass. fndvoifromedge_ is a separate lookup
 * of the face recorded for an edge in a small table.
 */
#include "kernel/layers/am_optbllay.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/layers/am_bladap.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_qsort.hpp"

namespace {

// Decides whether face i reports its edge j or leaves it to the neighbour k. Normally the lower
// number reports: between faces 4 and 9 it is face 4. If face 9 has reference -1 it claims all its
// edges, and face 4 stands back.
bool taken(Cols<const int> itfvoi, Vec1<const int> itfref, int i, int j) {
  if (itfref[i] == -1) return true;
  const int k = itfvoi(j, i);
  return k < 1 || (k >= i && itfref[k] >= 0);
}

double edge_length(Cols<const double> coord, Cols<const double> met, int p, int q) {
  double e[3];
  for (int d = 0; d < 3; ++d) e[d] = coord(d + 1, p) - coord(d + 1, q);
  const double l2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  // The test is on the squared length, so it catches edges shorter than 1e-15. The 0.0 returned
  // makes such an edge a short one for any rshort from 0 up.
  if (l2 < 1e-30) {
    kprint("  ## WARNING: LONEDGFR: INVALID TRIANGLES ");
    kprint("  EDGE SIZE IS ", std::sqrt(l2));
    kprint("  REPORT CASE ");
    return 0.0;
  }
  return getlenedg_(e, met.col(p), met.col(q), 1);
}

// The live interface faces with the listed long (reference 1) and short (reference 2) edges.
void write_itf_len(const char* name, const msh& m, const BlInsCtx& c, int nelon, const int* lelon, int nesho,
                   const int* lesho) {
  const Cols<const int> bf = c.itf.bfabo;
  std::vector<int> tris, refs, to(std::size_t(*c.itf.nfabo) + 1, 0);
  for (int f = 1; f <= *c.itf.nfabo; ++f) {
    if (bf(1, f) <= 0) continue;
    tris.insert(tris.end(), {bf(1, f), bf(2, f), bf(3, f), 0});
    refs.push_back(c.itf.fabref[f]);
    // Dead faces are not written, so the listed edges need the new numbers: if face 2 of 3 is
    // dead, face 3 is written as 2.
    to[std::size_t(f)] = int(refs.size());
  }
  auto remap = [&](int n, const int* list) {
    std::vector<int> out(2 * std::size_t(n) + 2, 0);
    for (int k = 0; k < n; ++k) {
      out[2 * std::size_t(k)] = to[std::size_t(list[2 * k])];
      out[2 * std::size_t(k) + 1] = list[2 * k + 1];
    }
    return out;
  };
  const std::vector<int> l1 = remap(nelon, lelon), l2 = remap(nesho, lesho);
  if (!gmfwrtmshsurflen_(name, 3, m.npoin, int(refs.size()), Cols<const double>(m.coord, 3),
                         Cols<const int>(tris.data(), 4), Vec1<const int>(refs.data()), nelon, nesho,
                         Cols<const int>(l1.data(), 2), Cols<const int>(l2.data(), 2)))
    gmf_debug_unwritten(name);
}

}  // namespace

void bllonedgfr_(Cols<const double> coord, Cols<const double> met, int nitface, Cols<const int> itffa,
                 Cols<const int> itfvoi, Vec1<const int> itfref, double rlong, double rshort, int medge, int& nelon,
                 int* lelon, double* dlelon, int& nesho, int* lesho, double* dlesho, int* istat, double* rstat,
                 int& ntaken, int& iover) {
  nelon = nesho = ntaken = iover = 0;
  for (int k = 0; k < 4; ++k) istat[k] = 0, rstat[k] = 0.0;
  // Stays at 1e25 when no edge is taken, so the minimum means something only if ntaken is above 0.
  rstat[1] = 1e25;
  // Single-precision constants widened to double, which differ slightly from 0.71 and 1.41 written
  // as doubles. Both bounds are excluded from the count.
  const double lo = double(0.71f), hi = double(1.41f);
  for (int i = 1; i <= nitface; ++i) {
    if (itffa(1, i) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      if (!taken(itfvoi, itfref, i, j)) continue;
      const double len =
          edge_length(coord, met, itffa(kTriEdge[j - 1][0], i), itffa(kTriEdge[j - 1][1], i));
      ++ntaken, ++istat[0];
      rstat[0] = std::max(rstat[0], len), rstat[1] = std::min(rstat[1], len);
      if (len > lo && len < hi) ++istat[3];
      int* n = nullptr;
      int* list = nullptr;
      double* dl = nullptr;
      if (len >= rlong) {
        n = &nelon, list = lelon, dl = dlelon, ++istat[1];
      } else if (len <= rshort) {
        n = &nesho, list = lesho, dl = dlesho, ++istat[2];
      } else {
        continue;
      }
      // Each list has its own room for medge edges. The first edge that does not fit ends the
      // whole scan, so both lists and the statistics then cover only the faces visited so far.
      if (*n >= medge) {
        kprint("  ## ERROR: LONEDGFR: INCREASE MEDGE ", medge);
        iover = 1;
        return;
      }
      list[2 * *n] = i, list[2 * *n + 1] = j, dl[*n] = len;
      ++*n;
    }
  }
}

// Each row of tab holds two end points and a face, and the direction of the edge is ignored. A row
// without a face (below 1) returns that value with iedge 0; otherwise iedge is the edge's local
// number in the face. A row naming a face that lacks the edge ends the run, while an edge in no
// row prints the table and returns 0.
int fndvoifromedge_(int a, int b, Cols<const int> faces, const int tab[4][3], int& iedge) {
  iedge = 0;
  for (int r = 0; r < 4; ++r) {
    const int u = tab[r][0], v = tab[r][1], f = tab[r][2];
    if (!((u == a && v == b) || (u == b && v == a))) continue;
    if (f < 1) return f;
    for (int k = 1; k <= 3; ++k) {
      const int p = faces(kTriEdge[k - 1][0], f), q = faces(kTriEdge[k - 1][1], f);
      if ((p == a && q == b) || (p == b && q == a)) {
        iedge = k;
        return f;
      }
    }
    kprint(" point ", u, v, " Face ", f);
    kprint(" face ", faces(1, f), faces(2, f), faces(3, f));
    kprint(" ### TOPOLOGY ERROR ");
    vardoa_internalexit_();
  }
  kprint(" ##### unfound !!!!", a, b);
  for (int r = 0; r < 4; ++r) kprint(tab[r][0], tab[r][1], tab[r][2]);
  return 0;
}

void am_optbllay_(BlInsCtx& c, const SrfPlaceBack* place, const double* dwallbak, int lwork, int* iwork,
                  double* dwork) {
  msh& m = *c.mesh;
  const Cols<const int> bf = c.itf.bfabo, lv = c.itf.levoi;
  const Vec1<const int> ref = c.itf.fabref;
  // The scan and the adaptation both follow neighbour links, so an inconsistent one ends the run
  // before anything is changed.
  for (int i = 1; i <= *c.itf.nfabo; ++i) {
    if (bf(1, i) <= 0) continue;
    int ierr = 0;
    chkfavoi_(bf, lv, ref, i, ierr);
    if (ierr != 0) vardoa_internalexit_();
  }
  const bool dumps = bl_debug_meshes(bl_verbosity(m.iopt));
  if (dumps) write_itf_len("opt_intsurf_ini.meshb", m, c, 0, nullptr, 0, nullptr);
  const Cols<const double> coord(m.coord, 3), met(m.usrmet1, 6);
  for (int pass = 1; pass <= kBlOptMaxPasses; ++pass) {
    // A quarter of lwork, as iwork holds two lists of two integers per edge. With lwork 1000,
    // medge is 250, lesho starts at 500 in iwork and dlesho at 250 in dwork.
    const int medge = lwork / 4;
    int* lelon = iwork;
    int* lesho = iwork + 2 * std::size_t(medge);
    double* dlelon = dwork;
    double* dlesho = dwork + medge;
    int nelon = 0, nesho = 0, istat[4], ntaken = 0, iover = 0;
    double rstat[4];
    // iover is not tested: after an overflow the pass works on the edges gathered so far.
    bllonedgfr_(coord, met, *c.itf.nfabo, bf, lv, ref, kBlLongEdge, kBlShortEdge, medge, nelon, lelon, dlelon, nesho,
                lesho, dlesho, istat, rstat, ntaken, iover);
    c_sortlen_dec_(dlelon, lelon, nelon);
    c_sortlen_inc_(dlesho, lesho, nesho);
    kprint("   ### nelon, nesho ", nelon, nesho);
    if (dumps) {
      write_itf_len("opt_intsurf_len.meshb", m, c, nelon, lelon, nesho, lesho);
      if (!gmfwrtmet_("opt_intsurf_len.solb", 3, m.npoin, met)) gmf_debug_unwritten("opt_intsurf_len.solb");
    }
    int nmod = 0;
    am_bladap_(c, place, dwallbak, nelon, lelon, dlelon, nesho, lesho, dlesho, nmod);
    // Another pass makes sense only if this one changed something, had edges to treat and the
    // interface was not lost; kBlOptMaxPasses bounds the rest.
    if (nmod <= 0 || (nelon == 0 && nesho == 0) || c.itf_lost) break;
  }
  if (dumps && !gmfwrtmshgeo2col_(&m, "smoo_2.meshb", 3, m.npoin, m.nelem, m.nface, coord, Cols<const int>(m.intmat, 4),
                         Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi, Cols<const int>(m.bconi, 6),
                         Vec1<const int>(m.colpoi), Vec1<const int>(m.coltet)))
    gmf_debug_unwritten("smoo_2.meshb");
}
