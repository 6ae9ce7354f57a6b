// Clean-up tools for a surface mesh held in a mesh record (boundary triangles `bface`, their
// neighbours `fsufa`, points `coord`), for surfaces built from CAD tessellations or other outside
// sources: merging close points, removing degenerate and duplicated triangles, repairing crossing
// triangles, and the retired self-intersection check. Nothing else in the program calls them.
//
// The box is (xmin, xmax, ymin, ymax, zmin, zmax) of the points. The unnamed Parser arguments are not
// read.
#pragma once

struct msh;
struct Parser;

// Prints "\n  Checking surface mesh auto-intersection ", sets ierr to 0 and hands the triangles to
// the retired crossing-face detector, which says so and ends the run (code 13).
[[noreturn]] void vardoa_checkSurface(msh* mesh, int* ierr, Parser* opt);

// Merges every point lying within eps * L of an earlier kept point (L the largest extent of the
// box, 1 when not positive) into it: the record's `lpoin` maps each point to its image and the
// triangles' vertices are replaced by their images; merged points stay in the point list and
// triangles that became degenerate stay for vardoa_selfduplicated. Prints
// " %10d points filtered %10d kept eps = %lg absolute eps %lg \n". 1, or 0 for a null record.
int vardoa_selfcloser(const double box[6], Parser* opt, msh* mesh, double eps);

// Deletes (first vertex set to 0) every triangle with two equal vertices or with the three vertices
// of an earlier kept triangle in any order. Prints " %10d faces  filtered %10d kept \n". 1, or 0 for
// a null record.
int vardoa_selfduplicated(Parser* opt, msh* mesh);

// Passes over all pairs of live triangles that are not neighbours, each crossing pair repaired
// locally by inserting the crossing point around the triangles (both then left alone for the pass;
// the mesh is written to "reorder-check.meshb" at each crossing). A pass prints
// " %10d self intersections corrected\n" with the points it added; passes repeat while one finds a
// crossing, at most 20 of them (a crossing that cannot be repaired is found again by every pass).
// The points need room for the new ones (npmax), the triangles too (nfamax); the triangles' visit
// stamps are the record's `lface` with its `stamp`. 1, or 0 for a null record.
int vardoa_selfintersect(const double box[6], Parser* opt, msh* mesh);

// Does nothing; returns 1.
int vardoa_selfremesh();
