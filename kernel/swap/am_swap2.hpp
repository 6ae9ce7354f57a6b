// The cavity of a vertex to reinsert: the tetrahedra around seed tetrahedra whose circumsphere,
// measured in the metric, holds the vertex, within one domain.
#pragma once
#include "kernel/cavity/am_genins.hpp"

// Grows the seed list cav.elsup(1..nesup) layer by layer with the neighbours, of the same domain as
// the tetrahedron they are reached from, whose circumsphere holds vertex ip (delcrit_, in the sum of
// the metrics of ip and of the four vertices, when icrit is 1; delcritiso_ otherwise). A
// tetrahedron that fails the test may be tested again from another face. A fresh mark of the mesh
// (m.imark) stamps the cavity in m.lelem and ip in m.pmark. iflag is set to 0.
// ierr: 0 when the cavity is built; 1 when the seeds lie in several domains (nothing grown) or when
// the list reaches cav.mesup (it then holds the tetrahedra gathered so far).
void delselvoswp_(CavMesh& m, int ip, int icrit, CavLists& cav, int& iflag, int& ierr);
