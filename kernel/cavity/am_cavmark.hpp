// The running mark of a CavMesh as a stamp counter, for the cavity, volume and surface routines
// that walk the mesh with the topology services.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace volmark {

// Attaches the mesh's three mark arrays to sc (the counter of its running mark), so that a wrap
// of the counter clears them.
inline void attach_marks(CavMesh& m, StampCounter& sc) {
  sc.attach(m.pmark, &m.npoin);
  sc.attach(m.lelem, &m.nelem);
  sc.attach(m.lface, &m.nface);
}

// Runs f(counter) with the mesh's running mark as a stamp counter over its three mark arrays (so
// that a wrap clears them) and puts the value back into m.imark: the walks of the topology
// services stamp with it.
template <class F>
void with_counter(CavMesh& m, F f) {
  StampCounter sc(m.imark);
  attach_marks(m, sc);
  f(sc);
  m.imark = sc.value;
}

// A fresh mark value of the mesh.
inline int fresh_mark(CavMesh& m) {
  int v = 0;
  with_counter(m, [&](StampCounter& sc) { v = sc.fresh(); });
  return v;
}

}  // namespace volmark
