// Re-projection of the boundary onto the best geometry the run has, before the surface is
// remeshed: every corner stays, every line point goes onto the background lines (then onto their
// cubic support, through the projection plug-in's "cadline" and onto its CAD edge), every surface
// point onto the background surface (then onto its cubic support, through "cadsurf" and onto its
// CAD face). The CAD targets come from the localisation of the boundary on the linked model
// (vardoa_updatecad_); without a model they are left out. A vertex is never simply
// displaced: its surface ball becomes a surface cavity for the vertex at its target, the volume
// cavity is built around it and the cavity operator re-meshes both with the vertex at its new
// position (a Steiner point under it when the operator refuses), so every tetrahedron stays valid.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/locate/am_locline.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

struct msh;

// The mesh of the surface stage besides the cavity operator's record: the capacities of vertices and
// boundary points, the germs (a tetrahedron and a boundary triangle per vertex), the surfaces
// (tagsurf per reference: 1 adapted; fxsurf written as its complement and handed to the cavity
// operator), the domain flags read through coltet (1 adapted) and an optional per-vertex frozen
// mark (null: none), the background volume and background germs of the Steiner points.
struct SrfStageMesh {
  CavMesh* cav = nullptr;
  int mpoin = 0, mboun = 0;
  Vec1<int> base{nullptr}, fbase{nullptr};
  int nsurf = 0;
  Vec1<const int> tagsurf{nullptr};
  Vec1<int> fxsurf{nullptr};
  Vec1<const int> tagvol{nullptr};
  Vec1<const int> frozen{nullptr};
  const VolBack* bk = nullptr;
  Vec1<int> gerbk{nullptr};
};

// The re-projection onto the geometry g (its surface g.srf is required; without lines every line
// point is rejected). Options iopt(71), (80), (93), (224), dopt(1), (84) (1-based). Passes over the boundary points repeat until a pass rejects nothing or projects nothing;
// a point within 1e-12 of its target is left (still waiting). pmark: one work integer per vertex
// (the projection mark). qf, qe: the caller's quality bounds (not read). ierr 1 when the spare
// vertex or boundary-point slot needed for a move is beyond the capacities (the moves made stay),
// else 0. Plug-in answers with a zero or non-finite normal are refused like a declined point.
void am_projcad_(msh* mesh, const int* iopt, const double* dopt, SrfStageMesh& s, const SrfPlaceBack& g,
                 Vec1<int> pmark, double& qf, double& qe, int& ierr);
