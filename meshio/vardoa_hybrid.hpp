// Hybrid meshes: the quadrilaterals, pyramids, prisms and hexahedra of a mixed input, and the
// tetrahedra of the domains named by "-hybrid-domn-ids", are kept aside while the tetrahedra are
// adapted, and merged back when the output is written.
//
// Between the kept part and the adapted part lies the interface: the triangular faces of kept
// elements that no other kept element and no input boundary triangle covers. It joins the
// tetrahedral mesh as boundary triangles of a reference of its own (the largest surface reference
// plus one), put on the "-keep-surf-ids" list so that the adaptation leaves it alone; its vertices
// carry interface numbers in `colpoi`, by which the merge finds them again. Input boundary
// triangles that bound the kept part ("recycled") leave the tetrahedral mesh and come back in the
// output; so do input triangles given on the interface itself, whose place in the tetrahedral mesh
// the interface triangles take.
//
// Record fields (driver/vardoa_msh.hpp): counts nquad, nq5 (constrained tetrahedra), npyr, npri,
// nhex with capacities nquamax, nq5max, npyrmax, nprimax, nhexmax; arrays quael (4 per
// quadrilateral), lqasu, q5el (4 vertices and the reference), pyrel (5), priel (6), hexel (8),
// with the input references of the last three in pyrref, priref, hexref; nverhyb, the kept
// vertices; and the merge data below. The element arrays hold mesh vertex
// numbers after vardoa_ReadHybrid and kept-vertex numbers (1..nverhyb) after vardoa_HybridTopo.
#pragma once
#include <cstdint>

struct HybridHashTable;
struct Parser;
struct msh;

// The merge data kept by vardoa_HybridTopo, held in the record's hybrid output slots.
struct HybridMerge {
  int32_t nkept = 0;       // kept vertices (nverhyb)
  int32_t nrecycled = 0;   // recycled triangles
  int32_t itfRef = 0;      // reference of the interface triangles
  double* coord = nullptr;   // 3 per kept vertex
  int32_t* ref = nullptr;    // per kept vertex: its interface number, or 0
  int32_t* number = nullptr; // per kept vertex: its number in the mesh at the split
  int32_t* tri = nullptr;    // 4 per recycled triangle: kept-vertex numbers and reference
};
HybridMerge vardoa_hybridMerge(const msh& mesh);

// Reads the hybrid part of the input open in `file` (its vertices already in the record, `lpoin`
// set). Returns the table of the constrained references (items of type 1 keyed by one reference)
// for the tetrahedron reader, which leaves those tetrahedra out; null when no list is given or the
// mesh has no hybrid part (and at once for a handle not above 0). Degenerate hexahedra (last three
// vertices equal: a pyramid; last two: a prism) are kept as what they are. Ends the run with code
// 5 when an array cannot be had or a count is beyond 32 bits, with code 14 when a keyword cannot
// be read through or an element has a vertex outside 1..npoin. The caller frees the table
// (uti_FreeHybridHashTable).
HybridHashTable* vardoa_ReadHybrid(int64_t file, Parser* opt, msh* mesh);

// Builds the interface of the kept part, writes the kept part to "hybrid.meshb", keeps the merge
// data, turns the element arrays into kept-vertex numbers, appends the interface triangles to
// `bface` (vertices in increasing order, the interface reference in the fourth slot) after taking
// the recycled ones out of the list (the others keep their order, `nface` shrinks by their number),
// and appends the interface reference to opt's "-keep-surf-ids".
// Run after the boundary triangles are read, while `bface` holds the references. Nothing when the
// record has no kept element or the split is done already. Ends the run with code 5 when the
// interface does not fit the triangle capacity or the kept vertices do not fit the work list.
void vardoa_HybridTopo(Parser* opt, msh* mesh);

// Writes the complete mixed mesh to `name`, in the version the size rule of the other writers gives:
// the kept vertices, then the adapted vertices off the interface; quadrilaterals, pyramids, prisms,
// hexahedra with their input references; the constrained tetrahedra, then the adapted ones with the
// input reference of their domain; the recycled then the adapted boundary triangles (interface
// triangles left out).
// `lpoin` receives the output number of every adapted vertex. Returns 1 when written, 0 when the
// file cannot be created or written (reported). An interface vertex that no kept vertex carries
// ends the run with code 13.
int vardoa_HybridWrite(const char* name, msh* mesh);

// Number of tetrahedra of the file whose reference is listed in "-hybrid-domn-ids"; the table of
// those references goes to *table (the caller frees it). 0 and null without options, record, list
// or tetrahedra.
int vardoa_CountConstrainedTet(int64_t file, Parser* opt, msh* mesh, HybridHashTable** table);
