// The match between a mesh and its CAD model, checked before adapting: surface reference s must be
// model face s and line reference l model edge l. A mesh whose references name other faces (a
// renumbered mesh, another model) would be projected onto the wrong geometry; the run refuses it.
#pragma once
#include <cstdint>

struct msh;
struct Parser;

// Does nothing without a linked model, or when the surface is not adapted ("-nosurf": nothing is
// projected). For each surface reference, a sample of its triangles
// (at most a few dozen, spread over the reference) is projected onto the face of that number: the
// reference matches when most of the sampled centroids lie within half their triangle's
// longest edge of the face. Line references are checked the same way on their edges' midpoints
// against the model edge of that number. Mismatched references are named in one line each for
// surfaces and lines and the run ends with the input code; line edges without a reference (their
// points stay on the discrete surface) are counted in a warning.
void cad_checkreferences(const Parser& o, msh& m);
