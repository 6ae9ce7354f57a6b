// The generation roads of the numerical driver: "-gen2d" meshes the planar region inside the
// boundary of the record, "-gen3d" fills the box around its points with tetrahedra.
#pragma once

struct msh;

// "-gen2d", on the boundary as read, before the linking: refuses (code 15, with the line at fault)
// a record with tetrahedra or with a point off the plane z = constant of its first point; ends with
// code 13 when the generator fails. On success the record holds the triangles, and every point kept
// its reference and metric and the file numbering (lpoin) follows the points.
// subdomains: 1 keeps every inner sub-domain ("-sd"); verbosity: the run's.
void vardoa_gen2d(msh& m, int subdomains, int verbosity);
// "-gen3d": ends with the generator's code (5 or 14) when it refuses; otherwise the record holds the
// tessellation and its metric, ready to be written.
void vardoa_gen3d(msh& m);
