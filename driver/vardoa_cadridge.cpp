/*
 * Decides which line edges a CAD model supports and which model edge each of them follows.
 * cad_dropfaceridges clears unreferenced line edges whose two triangles lie on the same model
 * face, then recounts the lines at the points it touched to give them a new type. cad_namelines
 * takes unreferenced line edges, narrows the model edges to those that bound the faces on both
 * sides and records the nearest one. Both work directly on the line table m.efr and on the point
 * records in bconi.
 */
#include "driver/vardoa_cadridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_occ.hpp"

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
      // This passes a shared edge once, from its lower triangle, and drops open edges (k of 0 or
      // less) before lfasu is read at k.
      if (k <= t || lfasu[k] != s) continue;
      int32_t a = bface(kTriEdge[j - 1][0], t), b = bface(kTriEdge[j - 1][1], t);
      if (a > b) std::swap(a, b);
      Hash3Item* it = vardoa_findHash3Table(m.efr, a, b);
      // Detected ridges carry no line reference; the input's edges do.
      if (!it || it->typ == 0 || it->ref != 0) continue;
      // The record stays in the table; typ 0 marks it as no line, and the test above and
      // cad_namelines both skip it.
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
  // Listed only after the loop above has finished, so that the counts reflect the dropped edges.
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
  // Example: a chain v0-v1-v2-v3 inside a face is dropped, and v0 sits on a border line. v1, v2
  // and v3 have no line left and become type 2 with that face; v0 still counts its border edges
  // and becomes type 1. Points that ended no dropped edge keep their record.
  for (int32_t p = 1; p <= m.nbpoi; ++p) {
    if (face[std::size_t(p)] == 0) continue;
    if (nline[std::size_t(p)] == 0) {
      bconi(4, p) = 2, bconi(5, p) = face[std::size_t(p)];
      ++freed;
    } else {
      bconi(4, p) = 1;
    }
  }
  // Has to follow the loop, which gives type 1 to touched corners as well.
  vardoa_meshfeatures(o, m, false, nullptr);
  if (o.verbosity > 0)
    std::printf("  CAD model: %d detected ridge edges lie inside model faces and are no lines; %d points become "
                "surface points \n",
                dropped, freed);
  return dropped;
}

namespace {

// The model edges (numbers from 1, sorted) that bound each model face.
std::vector<std::vector<int32_t>> face_edges(const msh& m) {
  // The topology calls hand back edge objects, not numbers, so the object's address is the key.
  std::unordered_map<const void*, int32_t> number;
  for (int32_t e = 1; e <= m.cad.nedge; ++e) number[m.cad.edges[e - 1]] = e;
  std::vector<std::vector<int32_t>> out(std::size_t(m.cad.nface) + 1);
  for (int32_t f = 1; f <= m.cad.nface; ++f) {
    int nloop = 0;
    ego* loops = nullptr;
    // The children of a face are its loops and those of a loop its edges. A face that cannot be
    // read keeps an empty list, so the lines beside it find no candidate.
    if (EG_getTopology(static_cast<ego>(m.cad.faces[f - 1]), nullptr, nullptr, nullptr, nullptr, &nloop, &loops,
                       nullptr) != eg::SUCCESS)
      continue;
    std::vector<int32_t>& list = out[std::size_t(f)];
    for (int l = 0; l < nloop; ++l) {
      int n = 0;
      ego* edges = nullptr;
      if (EG_getTopology(loops[l], nullptr, nullptr, nullptr, nullptr, &n, &edges, nullptr) != eg::SUCCESS) continue;
      for (int k = 0; k < n; ++k)
        if (const auto it = number.find(edges[k]); it != number.end()) list.push_back(it->second);
    }
    // The intersection in cad_namelines needs sorted lists. An edge can bound a face twice, as a
    // seam does: 3, 7, 3, 5 becomes 3, 5, 7.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return out;
}

}  // namespace

int32_t cad_namelines(const Parser& o, msh& m) {
  if (!m.cad.model || m.cad.nface < 1 || m.cad.nedge < 1 || !m.efr || m.nbpoi < 1) return 0;
  Cols<const int32_t> bface(m.bface, 4), fsufa(m.fsufa, 4);
  Cols<const double> x(m.coord, 3);
  Cols<int32_t> bconi(m.bconi, 6);
  Vec1<const int32_t> lfasu(m.lfasu), lpoib(m.lpoib);
  const std::vector<std::vector<int32_t>> edges_of = face_edges(m);
  auto face_list = [&](int32_t s) -> const std::vector<int32_t>* {
    return s >= 1 && s <= m.cad.nface ? &edges_of[std::size_t(s)] : nullptr;
  };
  int32_t named = 0, unnamed = 0;
  std::vector<int32_t> candidates;
  for (int32_t t = 1; t <= m.nface; ++t) {
    if (bface(1, t) <= 0) continue;
    for (int j = 1; j <= 3; ++j) {
      const int32_t k = fsufa(j, t);
      // Each shared edge once, from its lower triangle; open edges from their one triangle.
      if (k < 0 || (k > 0 && k < t)) continue;
      int32_t a = bface(kTriEdge[j - 1][0], t), b = bface(kTriEdge[j - 1][1], t);
      if (a > b) std::swap(a, b);
      Hash3Item* it = vardoa_findHash3Table(m.efr, a, b);
      if (!it || it->typ == 0 || it->ref != 0) continue;
      const std::vector<int32_t>* f1 = face_list(lfasu[t]);
      // An open edge is matched against its own face twice, which leaves all edges of that face as
      // candidates.
      const std::vector<int32_t>* f2 = k > 0 ? face_list(lfasu[k]) : f1;
      if (!f1 || !f2) continue;
      candidates.clear();
      // Faces bounded by {1, 2, 5, 9} and {2, 5, 7} leave the candidates 2 and 5.
      std::set_intersection(f1->begin(), f1->end(), f2->begin(), f2->end(), std::back_inserter(candidates));
      const double* pa = x.col(a);
      const double* pb = x.col(b);
      const double mid[3] = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
      const double reach = 0.5 * std::hypot(pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]);
      int32_t best = 0;
      // Starting at the reach makes one comparison serve both as limit and as search for the
      // minimum. For an edge of length 2 the reach is 1: candidates at 0.4 and 0.1 give the
      // second, one at 1.2 alone gives none. On a tie the higher number wins.
      double dbest = reach;
      for (const int32_t e : candidates) {
        double y[3] = {mid[0], mid[1], mid[2]}, te = 0.0;
        int32_t ierr = 1;
        cad_projline_(&m, e, te, y, ierr);
        const double d = std::hypot(y[0] - mid[0], y[1] - mid[1], y[2] - mid[2]);
        if (ierr == 0 && d <= dbest) dbest = d, best = e;
      }
      if (best == 0) {
        ++unnamed;
        continue;
      }
      // A non-zero reference also protects the edge from cad_dropfaceridges, which drops
      // unreferenced edges only.
      it->ref = best;
      ++named;
      for (const int32_t v : {a, b}) {
        const int32_t p = lpoib[v];
        // Only points of type 1 take the number; other types, such as corners, keep their entry. A
        // point between two named edges ends up with the one named last.
        if (p >= 1 && p <= m.nbpoi && bconi(4, p) == 1) bconi(5, p) = best;
      }
    }
  }
  if (o.verbosity > 0 && named + unnamed > 0)
    std::printf("  CAD model: %d line edges without reference follow model edges and take their numbers, %d do not \n",
                named, unnamed);
  return named;
}
