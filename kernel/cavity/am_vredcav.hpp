// The reduction of a cavity to the tetrahedra that the ball of its apex may replace, used before
// the cavity operator re-meshes a cavity around an existing or a new vertex.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// The 4-2 sliver test of the tetrahedron tet (four vertices): exactly four of the six products of
// the unit normals of the two faces at an edge below -ang and two above ang.
bool tetsliver42_(Cols<const double> coord, const int* tet, double ang);

// Reduces the cavity elsup(1..nesup) of apex `ipoi` so that every new tetrahedron (cavity face, ipoi)
// is valid and, with the options of the set (qemax, remsliver, angsliver, norempts, noremconspts,
// remhtar), good enough; htar2 is the squared height target (-1: none). Tetrahedra at positions
// 1..nprot are protected: ierro 1 when one of them would have to go, else 0 (nesup may become 0).
// colpoi: per-vertex reference, read with noremconspts. Marks: lelem and pmark with m.imark.
// With `keep`, started for ipoi, the measures of the new tetrahedra that passed under criterion 1
// with a quality bound are kept there (for the cavity operator's quality checks), and a face of a
// tetrahedron rechecked after a neighbour left passes again from its entry. `logs` keeps the vertex
// metric logarithms of the quality (as for qualtet0vq_).
void am_vredcav_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, Vec1<const int> colpoi,
                 int ipoi, double htar2, int nprot, int& nesup, Vec1<int> elsup, int& ierro,
                 ApexMeasures* keep = nullptr, MetLogMemo* logs = nullptr);
