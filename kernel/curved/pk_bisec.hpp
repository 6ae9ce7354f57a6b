// Bisector directions of a curved cavity whose inserted point lies on the cavity's boundary: the
// unit direction, from the point, that halves the angle between two curved edges meeting there. The
// targets are the mid-edge nodes of the two edges; the bisector is the mean of the two unit
// directions towards them. Two aligned edges (a zero mean) take instead the perpendicular of the
// chord of the unit points that stays inside the current curved mesh, probed at a thousandth of the
// shorter edge on each side.
//
// Degenerate data ends the run (code 13): a background without a live triangle, a zero-length edge,
// or two perpendicular probes both inside the mesh (the point is then not on the boundary; the
// point form writes the whole curved mesh to "dbgbissec.meshb" first).
//
// ierro: 0 when a direction was found (the bisector or the one perpendicular inside the mesh), 9
// for a single boundary edge through the point (nwipo 1), 8 when neither perpendicular stays in the
// mesh (the direction is still written).
#pragma once

#include "kernel/curved/pk_toposubs.hpp"
#include "support/cols.hpp"

// At the point ipins, between the two existing edges through it recorded by the star builder
// (wipo: two records of (other vertex, mid-edge node)). nwipo <= 0: no bisector (ibissec 0,
// ierro 0); otherwise ibissec 1 unless nwipo is 1 or neither perpendicular stays in the mesh. germ: the face the
// probes are localised from.
void aux_getbissecipins_(const P2CavMesh& m, const P2Back& back, P2CavWork& w, int germ, int nwipo, const int* wipo,
                         int ipins, int iverb, int& ibissec, double* dir, int& ierro);

// For the mid-edge node ipoho of a new edge through ipins, shared by the two new triangles
// ftri[0], ftri[1] of the star (columns of bfacl / bfahl, nodes in the slots of bfaho): in each of
// them, the node of the other edge through ipins is a target.
void aux_getbisseccav_(const P2CavMesh& m, const P2Back& back, P2CavWork& w, int germ, int nwipo, int ipins,
                       int ipoho, const int* ftri, Cols<const int> bfacl, Cols<const int> bfahl, int iverb,
                       double* dir, int& ierro);
