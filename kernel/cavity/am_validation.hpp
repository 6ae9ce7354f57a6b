// The developer's self-test of the topology walks and the cavity operator on the current mesh.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// Prints the triangle and tetrahedron tables, inserts a surface point at 0.3333 times the vertex
// sum of boundary triangle 1 through the cavity operator (cavity: that triangle and its one or two
// tetrahedra), checks the internal surfaces, rebuilds the germs `base`, writes "ite1.meshb", grows
// the multi-component ball of the new point (1025 tetrahedra, 512 triangles), re-meshes that ball
// once more around vertex 1, writes "ite2.meshb" and ends the run normally (code 3). mpoin and mbpoi
// are the vertex and boundary-point capacities: without room for one more the run ends (code 13).
// The triangle stamps are m.lface, the tetrahedron stamps m.lelem, on the counter m.imark.
[[noreturn]] void am_validation_(CavMesh& m, int mpoin, int mbpoi, Vec1<int> base, CavWork& w);

// Placeholders of the older frontal generator: they do nothing.
void am_vfrontal_();
void am_inifront_();
