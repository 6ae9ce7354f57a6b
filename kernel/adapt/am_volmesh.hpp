// The records the volume remeshing routines share: the mesh as the cavity operator sees it with
// the per-vertex lists of the volume loop, and the background mesh of the metric interpolation.
//
// Arrays are the caller's 1-based columns; counts are read and written through the records, which
// the routines hand to each other without copying.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// (The background mesh of the metric interpolation, VolBack, is in kernel/locate/am_locvol.hpp.)

// The mesh of the volume loop. `cav` holds the mesh arrays, the counts, the marks (pmark, lelem,
// lface with imark) and the surface flags; the fields below are the volume loop's own.
struct VolMesh {
  CavMesh cav;
  int mpoin = 0;                  // vertex capacity
  int* base = nullptr;            // germ tetrahedron of each vertex
  int* colpoi = nullptr;          // vertex colour (0: free)
  int* lpoin = nullptr;           // per-vertex work
  int* gerbk = nullptr;           // background tetrahedron of each vertex
  const int* tagvol = nullptr;    // per domain: 1 remeshed
  int nsurf = 0;                  // number of surface references (entries of cav.srfflag)

  Cols<double> xyz() const { return cav.xyz(); }
  Cols<double> mets() const { return {cav.met, 6}; }
  Cols<int> tets() const { return cav.tets(); }
  Cols<int> vois() const { return cav.vois(); }
  // 1 when tetrahedron t is live and its domain is remeshed.
  bool remeshed(int t) const {
    return cav.intmat[std::size_t(t - 1) * 4] > 0 && tagvol[cav.coltet[t - 1] - 1] == 1;
  }
};

// Local edges of a tetrahedron in the form of the volume remeshing: the two vertices of the edge
// followed by the two others (the faces opposite those two hold the edge).
inline constexpr int kLnoed3[6][4] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4},
                                      {1, 4, 2, 3}, {2, 4, 3, 1}, {3, 4, 1, 2}};
// Face k of a tetrahedron (opposite vertex k).
inline constexpr const auto& kLnofa = kTetFace;
