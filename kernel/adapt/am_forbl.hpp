// The moving mode of the numerical driver (driver mode 4): instead of adapting, the wall of a mesh
// that already carries boundary layers is given target positions, and the extrusion measures how
// far the layer points can travel towards them.
#pragma once

struct msh;

// Reads "body.surf" into the record's bsurf table, selects the wall faces (live boundary triangles
// of a reference whose bsurf entry 1 is not 10 and entry 3 positive), writes the wall distance of
// every point as "dist.solb" (into dispw), resets every colour to 0 and gives the wall points
// colpoi 1, numbers them in increasing point order, reads their targets from the mesh file that
// "vardo.inp.file" names (vertex i is the target of point i), writes the displacement field as
// "nask-disp.solb" (zero off the wall and for a wall point without a target), prints the volume
// and area bounds, and hands over to the extrusion measure (am_extrbl_), which ends the run with
// status 0. No wall face, an unreadable target or an unwritten file end the run with code 13.
[[noreturn]] void am_forbl_(msh& m);
