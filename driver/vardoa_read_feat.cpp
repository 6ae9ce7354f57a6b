// Linking and surface features of the mesh just read: neighbours and face attachment, surface
// topology, normals, ridges, lines, corners and boundary-point types, and the topology check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/vardoa_lines.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_read_local.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"

namespace {

// Records the edge (a, b) with `type` in the global edge table: an edge already there takes the type
// when it has none, and the multi-connected type (2) whatever it had; a new one is added with
// reference `ref`. Returns 1 when the edge was not a feature edge before. (The cavity operator
// keeps the cycle of the triangles round an edge of type 2 only: an input line where a surface
// between materials meets the boundary, typed 1 by its Edges, came out of a split of its
// neighbour linked as an edge of two triangles, and the next cavity there stopped the run.)
int type_edge(msh& m, int32_t a, int32_t b, int type, int ref) {
  if (a > b) std::swap(a, b);
  Hash3Item* it = vardoa_findHash3Table(m.efr, a, b);
  if (it) {
    const bool feature = it->typ != 0;
    if (!feature || type == 2) it->typ = type;
    return feature ? 0 : 1;
  }
  const int r = vardoa_addHash3Table(m.efr, a, b, type, ref);
  if (r == 1) {
    std::printf("  ## ERROR: VARDO.A: CANNOT ADD EDGE %d %d TO THE EDGE TABLE \n", a, b);
    vardoa_memoryexit_();
  }
  return 1;
}

// Says, one line per wall, where the ridge detection found the wall faceted too coarsely for its
// fits to tell a smooth turn from a crease (am_addridge_): the edges it took as ridges there, which
// the run keeps, and those it kept smooth on fits that do not hold the vertices around them, whose
// points may lie off the true wall. With ridges taken, the line gives the ridge angle below which
// they are none (their largest fold counts no more).
void say_coarse_walls(const std::vector<CoarseWallFolds>& coarse) {
  for (std::size_t r = 0; r < coarse.size(); ++r) {
    const CoarseWallFolds& c = coarse[r];
    if (c.ridges == 0 && c.kept == 0) continue;
    std::printf("  ## WARNING: AM_ADDRIDGE: WALL %d IS FACETED TOO COARSELY FOR THE FITS TO TELL A SMOOTH TURN FROM A "
                "CREASE: %d EDGES TAKEN AS RIDGES AND %d KEPT SMOOTH FOLD BY UP TO %.0f DEGREES AS THE FACETS BESIDE "
                "THEM DO; ",
                int(r), c.ridges, c.kept, std::ceil(std::max(c.ridge_fold, c.kept_fold)));
    if (c.ridges > 0)
      std::printf("ITS MODEL (-cad) KEEPS THE TRUE WALL, -rdg-tol %d OR -nosurfridge A WALL WITHOUT THESE RIDGES \n",
                  int(std::ceil(180.0 - c.ridge_fold)) - 1);
    else
      std::printf("ITS POINTS MAY LIE OFF THE TRUE WALL, WHICH ITS MODEL (-cad) KEEPS \n");
  }
}

}  // namespace

void vardoa_linkmesh(const Parser& o, msh& m, int threads) {
  Cols<int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  // The checks below name vertices and tetrahedra as the input file numbers them: the reader's
  // renumbering still holds.
  FileNumbering file;
  file.lpoin = m.lpoin;
  file.npoin = m.npoin;
  file.leold = m.leold;
  file.nelem = m.nelem;
  if (m.nelem > 0) {
    LinkCounts c;
    link_fresh_mesh(m.npoin, m.nelem, m.nface, Cols<const int>(m.intmat, 4), Cols<int>(m.esuel, 4), bf, nb,
                    Vec1<int>(m.lfasu), Vec1<int>(m.lface), o.verbosity, c, &file, threads);
  } else {
    for (int32_t t = 1; t <= m.nface; ++t) bf(4, t) = nb(4, t) = 0;
  }
  vardoa_meshfeatures(o, m, true, &file);
  TopoChecks checks;
  checks.threads = threads;
  check_fresh_mesh(checks, m.nface, m.nelem, Vec1<const int>(m.lpoib), Cols<const int>(m.bface, 4),
                   Cols<const int>(m.fsufa, 4), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), &file);
}

void vardoa_meshfeatures(const Parser& o, msh& m, bool ridges, const FileNumbering* file) {
  // Corners and line ends are counted as the boundary points that the feature steps turn into
  // corners (ends, branches and turns alike).
  auto corners = [&m]() {
    int64_t n = 0;
    for (int32_t b = 1; b <= m.nbpoi; ++b) n += m.bconi[6 * std::size_t(b - 1) + 3] == 0;
    return n;
  };
  const int64_t before = corners();
  Cols<int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  SurfaceTopo st;
  st.npoin = m.npoin;
  st.nface = m.nface;
  st.nelem = m.nelem;
  st.bface = bf;
  st.fsufa = nb;
  st.lfasu = Vec1<const int>(m.lfasu);
  st.intmat = Cols<const int>(m.intmat, 4);
  st.esuel = Cols<const int>(m.esuel, 4);
  st.ledge = Vec1<int>(m.ledge);
  st.lface = Vec1<int>(m.lface);
  st.nsurf = m.nsurf;
  st.tagsurf = Vec1<const int>(m.tagsurf);
  st.ccomp = Cols<int>(m.ccomp, 2);
  st.verbosity = o.verbosity;
  st.subdomain = o.skipDomainCheck != 0;
  st.set_edge_type = [&m](int a, int b, int type) { type_edge(m, a, b, type, 0); };
  st.file = file;
  int result[3] = {0, 0, 0};
  zub_toposurf(st, result);
  m.ncomp = st.ncomp;
  SurfMesh sm{m.self, m.efr};
  Cols<const double> x(m.coord, 3);
  Cols<double> norfa(m.nrmfa, 3);
  if (ridges) {
    std::fill_n(m.pmark, m.npoin, 0);
    am_cheapnor2_(m.npoin, m.nface, m.nbpoi, x, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), norfa,
                  Cols<const int>(m.bconi, 6), Cols<double>(m.bconr, 5), m.stamp, Vec1<int>(m.pmark),
                  Vec1<const int>(m.lpoib));
  }
  if (ridges && o.surfRidges == 1) {
    int nadd = 0;
    std::vector<CoarseWallFolds> coarse(std::size_t(std::max(m.nsurf, 0)) + 1);
    am_addridge_(sm, m.nbpmax, m.nbpoi, m.nface, m.nsurf, x, Vec1<int>(m.lpoib), Cols<int>(m.bconi, 6),
                 Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), norfa,
                 Vec1<const int>(m.tagsurf), nadd, o.ridgeTol, coarse.data());
    if (o.verbosity > 0) std::printf("  Ridge detection : %lld edges added \n", (long long)nadd);
    // with a model, the ridges inside its faces are dropped once it is loaded (cad_dropfaceridges)
    if (o.cad == nullptr) say_coarse_walls(coarse);
  }
  am_setglohshefrtyp1_(sm, m.npoin, m.nbpoi, m.nface, Vec1<int>(m.lpoib), Cols<int>(m.bconi, 6),
                       Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu));
  int nedge = 0;
  int32_t* rows = vardoa_efrHash4Table(m.efr, nedge);
  const std::unique_ptr<int32_t, decltype(&std::free)> own_rows(rows, &std::free);
  if (nedge > 0 && !rows) vardoa_checkAlloc("line edges", nullptr);
  if (nedge > 0) vardoa_TopoLine(m.npoin, nedge, Cols<int32_t>(rows, 4));
  if (o.lineRidges == 1) {
    std::vector<int> straight(std::size_t(std::max(m.nbpoi, 1)), 0);
    int ncor = 0;
    am_addcorner_(m.nbpoi, nedge, x, Vec1<const int>(m.lpoib), Cols<int>(m.bconi, 6), Cols<const int>(rows, 4),
                  Vec1<int>(straight.data()), ncor);
    if (o.verbosity > 0) std::printf("  Corner detection : %lld corners/end-points added\n", (long long)(corners() - before));
  } else if (o.verbosity > (ridges ? 0 : 2)) {
    std::printf("  Detection of corners is not active.\n");
  }
  if (o.surfRidges != 1 && o.verbosity > (ridges ? 0 : 2)) std::printf("  Detection of ridges is not active.\n");
  am_setglohshefr_(sm, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu));
  int32_t counts[3];
  setbconi4(m.npoin, m.nbpoi, m.nface, nedge, Vec1<const int32_t>(m.lpoib), Cols<const int32_t>(m.bface, 4),
            Cols<const int32_t>(m.fsufa, 4), Vec1<const int32_t>(m.lfasu), Cols<const int32_t>(rows, 4),
            Cols<int32_t>(m.bconi, 6), counts);
}
