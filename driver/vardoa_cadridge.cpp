#include "driver/vardoa_cadridge.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

int32_t cad_dropfaceridges(const Parser& o, msh& m) {
  if (!m.cad.model || m.cad.nface < 1 || !m.efr || m.nbpoi < 1) return 0;
  Cols<const int32_t> bface(m.bface, 4), fsufa(m.fsufa, 4);
  Cols<int32_t> bconi(m.bconi, 6);
  Vec1<const int32_t> lfasu(m.lfasu), lpoib(m.lpoib);
  // The face of every boundary point that ends a dropped edge (0 for the others).
  std::vector<int32_t> face(std::size_t(m.nbpoi) + 1, 0);
  int32_t dropped = 0;
  for (int32_t t = 1; t <= m.nface; ++t) {
    if (bface(1, t) <= 0) continue;
    const int32_t s = lfasu[t];
    if (s < 1 || s > m.cad.nface) continue;
    for (int j = 1; j <= 3; ++j) {
      const int32_t k = fsufa(j, t);
      if (k <= t || lfasu[k] != s) continue;
      int32_t a = bface(kTriEdge[j - 1][0], t), b = bface(kTriEdge[j - 1][1], t);
      if (a > b) std::swap(a, b);
      Hash3Item* it = vardoa_findHash3Table(m.efr, a, b);
      // Detected ridges carry no line reference; the input's edges do.
      if (!it || it->typ == 0 || it->ref != 0) continue;
      it->typ = 0;
      ++dropped;
      for (const int32_t v : {a, b})
        if (lpoib[v] >= 1 && lpoib[v] <= m.nbpoi) face[std::size_t(lpoib[v])] = s;
    }
  }
  if (dropped == 0) return 0;
  // The line edges left at each point.
  std::vector<int32_t> nline(std::size_t(m.nbpoi) + 1, 0);
  int nrow = 0;
  int32_t* rows = vardoa_efrHash4Table(m.efr, nrow);
  const std::unique_ptr<int32_t, decltype(&std::free)> own_rows(rows, &std::free);
  if (nrow > 0 && !rows) vardoa_checkAlloc("line edges", nullptr);
  for (int e = 0; e < nrow; ++e)
    for (int k = 0; k < 2; ++k) {
      const int32_t v = rows[4 * std::size_t(e) + std::size_t(k)];
      if (v >= 1 && v <= m.npoin && lpoib[v] >= 1 && lpoib[v] <= m.nbpoi) ++nline[std::size_t(lpoib[v])];
    }
  // A point on no line any more is a surface point of its face; one still on lines is a line point
  // again (the corner steps below make corners of the ends and junctions that remain).
  int32_t freed = 0;
  for (int32_t p = 1; p <= m.nbpoi; ++p) {
    if (face[std::size_t(p)] == 0) continue;
    if (nline[std::size_t(p)] == 0) {
      bconi(4, p) = 2, bconi(5, p) = face[std::size_t(p)];
      ++freed;
    } else {
      bconi(4, p) = 1;
    }
  }
  vardoa_meshfeatures(o, m, false, nullptr);
  if (o.verbosity > 0)
    std::printf("  CAD model: %d detected ridge edges lie inside model faces and are no lines; %d points become "
                "surface points \n",
                dropped, freed);
  return dropped;
}
