// The "-reeb" road: the critical points of the mesh record's field on its boundary triangulation,
// then the remeshing along the level lines of four edges of a Reeb graph read from "reeb-graph.txt".
#pragma once
#include <vector>

struct msh;

// The Reeb graph file of the road, read from the working directory.
inline constexpr const char* kReebGraphFile = "reeb-graph.txt";

// Checks the input (a planar mesh in z = 0 without tetrahedra, with a scalar field; else code 15),
// reports the critical points and runs zub_xtremisomsh_. Returns after its last file is written.
void zub_reebroad_(msh& m);

// The Reeb-graph remesher (the record's counts grow with the points it inserts). A missing or
// invalid graph ends the run with code 14; an internal failure with code 13.
void zub_xtremisomsh_(msh& m);

// The zones between consecutive columns of a line table (column i at lines + (i - 1) ldcol: count,
// then nodes): a fan of triangles (reference 1 in the fourth entry) from a single node to a line,
// quadrilaterals between lines of equal counts; lines of different counts are reported and left.
// At most mrows triangles and mrows quadrilaterals in all.
void zub_reebzones_(const int* lines, int ldcol, int ncol, int mrows, int& ntri, std::vector<int>& tris, int& nquad,
                    std::vector<int>& quads);
