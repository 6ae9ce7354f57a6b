// The lines of a run with a CAD model: the model's edges. The angle test of the reader finds ridges
// wherever a coarse mesh of a curved face bends; a ridge that lies inside one model face (the same
// surface reference, a face of the model, on both sides of each of its edges) is no line of the
// run. Its edges leave the line table and its points that touch no other line become surface
// points of that face, so that the re-projection puts them on the face. Ridges along the borders
// of faces (two references) and the input mesh's own edges (a line reference) stay lines.
#pragma once
#include <cstdint>

struct msh;
struct Parser;

// Does nothing without a linked model. Returns the number of ridge edges taken out of the lines;
// when there are any, the lines, corners and point types of the boundary are set again.
int32_t cad_dropfaceridges(const Parser& o, msh& m);

// The lines that the mesh gives no reference (the borders between two surface references of a mesh
// without edges, ridges along them) take the model edge they follow: among the edges that bound
// both faces of the line edge (the one face of an open edge), the nearest to the edge's midpoint,
// within half the edge's length. The line points at their ends take that edge as their line.
// Returns the number of line edges named; does nothing without a linked model.
int32_t cad_namelines(const Parser& o, msh& m);
