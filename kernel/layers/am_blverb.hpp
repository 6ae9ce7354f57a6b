// How much the boundary-layer road tells at a given verbosity: its debug meshes from verbosity 3 on,
// its traces of every cavity, swap and tetrahedron from verbosity 4 on. Below that a run prints its
// per-layer summaries and writes only its statistics files.
#pragma once
#include "kernel/topo/am_iopt.hpp"

inline constexpr int kBlDebugMeshVerbosity = 3, kBlTraceVerbosity = 4;

inline bool bl_debug_meshes(int verbosity) { return verbosity >= kBlDebugMeshVerbosity; }
inline bool bl_traces(int verbosity) { return verbosity >= kBlTraceVerbosity; }
inline int bl_verbosity(const int* iopt) { return iopt != nullptr ? at(iopt, Iopt::verbosity) : 0; }
