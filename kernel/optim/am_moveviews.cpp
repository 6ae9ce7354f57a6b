/*
 * Wraps the record's raw arrays in typed views and stamp counters, so that the vertex moves work
 * directly on the record's storage. The counters keep their own copy of the stamp value, which
 * must be written back to the record once the stamping ends. The mesh and background views keep
 * pointers to counters owned by the caller.
 */
#include "kernel/optim/am_moveviews.hpp"

#include "support/vardoa_msh.hpp"

StampCounter mesh_counter(msh& m) {
  StampCounter c(m.stamp);
  c.attach(m.pmark, &m.npoin);
  c.attach(m.lelem, &m.nelem);
  c.attach(m.lface, &m.nface);
  return c;
}

int fresh_mesh_stamp(msh& m) {
  StampCounter c = mesh_counter(m);
  const int s = c.fresh();
  m.stamp = c.value;
  return s;
}

// A background stamp array that is null is not attached, so a record without one can still be
// used.
MoveCounters::MoveCounters(msh& m) : mesh(mesh_counter(m)), back(m.bkcount) {
  if (m.tmrbk) back.attach(m.tmrbk, &m.nelbk);
  if (m.fmrbk) back.attach(m.fmrbk, &m.nfabk);
}

// Needed on early returns too, or later passes would reuse stamp values already written in the
// arrays.
void MoveCounters::store(msh& m) const {
  m.stamp = mesh.value;
  m.bkcount = back.value;
}

// The counts are copied here, so a view built before the mesh grows keeps the old ones; c must
// outlive the view.
MoveMesh move_mesh(msh& m, Vec1<const int> tagvol, StampCounter& c, Vec1<const int> tagsurf) {
  MoveMesh v;
  v.npoin = m.npoin, v.mpoin = m.npmax, v.nelem = m.nelem, v.nface = m.nface;
  v.coord = Cols<double>(m.coord, 3);
  v.met = Cols<double>(m.usrmet1, 6);
  v.intmat = Cols<const int>(m.intmat, 4), v.esuel = Cols<const int>(m.esuel, 4);
  v.bface = Cols<const int>(m.bface, 4), v.fsufa = Cols<const int>(m.fsufa, 4);
  v.lfasu = Vec1<const int>(m.lfasu), v.coltet = Vec1<const int>(m.coltet), v.lpoib = Vec1<const int>(m.lpoib);
  v.bconi = Cols<int>(m.bconi, 6), v.bconr = Cols<double>(m.bconr, 5);
  v.velem = Vec1<double>(m.velem), v.vele1 = Vec1<double>(m.vele1), v.helem = Vec1<double>(m.helem);
  v.facare = Vec1<double>(m.hface1), v.facqua = Vec1<double>(m.hface2);
  v.facnor = Cols<double>(m.nrmfa, 3);
  v.tagvol = tagvol, v.tagsurf = tagsurf;
  v.gerbk = Vec1<int>(m.gerbk);
  v.tstamp = Vec1<int>(m.lelem), v.fstamp = Vec1<int>(m.lface);
  v.counter = &c;
  return v;
}

MoveBack move_back(msh& m, StampCounter& c, WalkRandom& rng) {
  MoveBack b;
  b.walk = background_walk(m);
  b.surf = LocSurface{m.npobk, m.nfabk, Cols<const double>(m.coobk, 3), Cols<const int>(m.bfabk, 4),
                      Vec1<const int>(m.lfabk), Cols<const int>(m.fsubk, 4), Cols<const double>(m.rfabk, 3)};
  b.logmet = Cols<const double>(m.metbk, 6);
  b.tstamp = Vec1<int>(m.tmrbk), b.fstamp = Vec1<int>(m.fmrbk);
  b.counter = &c;
  b.rng = &rng;
  return b;
}
