// Relocation of the new mid-edge nodes of a curved star: up to three candidates per node (1 the
// position of least curved metric length, by the Newton minimiser; 2 a bisector position, never
// built; 3 the straight midpoint), nine configurations per new triangle, elimination of the invalid
// ones (a Jacobian control coefficient at or below jmin times the doubled straight area), the edge
// consistency between the two triangles of a node, and a greedy min-max choice of one
// configuration per triangle; the chosen positions and metrics are written into the mesh. The
// mesh's point count is not touched: the configurations are evaluated on a private copy.
#pragma once

#include "kernel/curved/pk_toposubs.hpp"

// Ranks of the node of edge (ipoin, ipins) in tri1 and (n > 1) tri2: 1 when ipoin is at local
// position 1, or at 2 with ipins at 1; else 2.
void aux_get_movehonode_rank_(int n, const int* tri1, const int* tri2, int ipoin, int ipins, int* rank);

// Quality modes: 1 anisotropic quality Q; 2 max(La, Lb) - 1e-6 / min(La, Lb); 3 Q w1 + (mode 2) w2;
// 4 La^p + Lb^p; 5 Q w1 + (La^p + Lb^p) w2 with qpar = (p, w1, w2). ierro 7 for a triangle left
// without a configuration; 5, 6 for a step back inside the background that fails; a localisation
// code for a midpoint or a cost evaluation that fails. itermax is set to 100.
void proto_movehonodes_(P2CavMesh& m, const P2Back& back, P2CavWork& w, int ipins, int iverb, double jmin,
                        int& itermax, int mode, const double* qpar, int& ierro);
