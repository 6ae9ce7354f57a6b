// The record's views for the vertex moves of the optimisation passes: its visit stamp counters,
// the mesh as the moves see it and the background they localise in.
#pragma once
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The counter of the record's visit stamps (vertices, tetrahedra, triangles), from m.stamp.
StampCounter mesh_counter(msh& m);

// One fresh value of the record's visit stamp counter, stored back in m.stamp.
int fresh_mesh_stamp(msh& m);

// The record's visit stamps (vertices, tetrahedra, triangles) and those of its background.
struct MoveCounters {
  StampCounter mesh, back;
  explicit MoveCounters(msh& m);
  void store(msh& m) const;
};

// The mesh of m for the moves: domains with tagvol(d) = 1 and surface references with
// tagsurf(r) = 1 may change (tagsurf left empty for a volume pass).
MoveMesh move_mesh(msh& m, Vec1<const int> tagvol, StampCounter& c, Vec1<const int> tagsurf = {});

// The background of m for the moves, its walks stamped with c and randomised by rng.
MoveBack move_back(msh& m, StampCounter& c, WalkRandom& rng);
