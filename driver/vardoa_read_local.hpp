// Steps shared by the files of the reading stage (private to it).
#pragma once

struct Parser;
struct msh;

// Links the tetrahedra and the triangles, builds the surface topology, the normals, the ridges,
// the line topology, the corners and the boundary-point types, and checks the topology.
// `threads`: the threads of the linking of the tetrahedra and of the whole-mesh link check.
void vardoa_linkmesh(const Parser& o, msh& m, int threads = 1);
// The surface check (the body of vardoa_CheckSurf0).
void vardoa_checksurface(const Parser& o, msh& m);
// The curved road ("-pk" with a degree of at least 2) takes a planar triangle mesh in z = 0 without
// "-snew": anything else ends the run with the usage code (15) after a line naming the cause.
void vardoa_checkcurvedinput(const Parser& o, const msh& m);
