// Private helper of the surface operators: the mesh's running mark as a stamp counter.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace srfmark {

// Runs f(counter) with the mesh's running mark as a stamp counter over its three mark arrays (so that
// a wrap clears them) and puts the value back into m.imark.
template <class F>
void with_counter(CavMesh& m, F f) {
  StampCounter sc(m.imark);
  sc.attach(m.pmark, &m.npoin);
  sc.attach(m.lelem, &m.nelem);
  sc.attach(m.lface, &m.nface);
  f(sc);
  m.imark = sc.value;
}

}  // namespace srfmark
