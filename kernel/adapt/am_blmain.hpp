// The boundary-layer driver of the adaptation run.
#pragma once
#include <string_view>
#include <vector>

struct msh;
struct RefBook;
struct SrfPlaceBack;

// The reference capacity of the driver: a mesh with more surface references ends the run.
inline constexpr int kBlMaxSurfaceRefs = 6000;

// Returns at once when no boundary layer is requested (iopt(40) below 1). Otherwise corrects the
// layer option (iopt(43): 0, 1 or 2, else 0) and the layer count (iopt(41): 1 to 100, else 100)
// with their warnings, stops with code 13 on more than kBlMaxSurfaceRefs surface references, grows
// the seed walls to whole bodies when iopt(64) is 1, refuses a reference asked for as a wall that no
// live triangle carries (am_blcheckwalls_), selects the wall faces (live boundary triangles of a
// reference whose bsurf entry 1 is not 10 and entry 3 positive), gives their vertices colpoi 1 and counts
// the wall points (a point already at 1 counts too). No wall face: the info line, the adaptation
// goes on. Then runs the layer generation (inside "BLData.txt" when iopt(204) is 1), writes the
// layered mesh (its live triangles) under `name` (".meshb"/".mesh" cut as a suffix, ".bl.meshb" or
// ".bl.mesh" added) and extends the domain table of `book` (when given) to the domains the layers created. The points
// grown on the sides go on the boundary through `place` (null: they stay where proposed).
void am_blmain_(msh& m, std::string_view name = {}, RefBook* book = nullptr, const SrfPlaceBack* place = nullptr);

// The wall selection of the driver, on its own: the live boundary triangles of a wall reference,
// in increasing number, 4 integers each (vertices, then the triangle's number); their vertices get
// colpoi 1 (when the record has colpoi); nwp is the number of points with colpoi 1.
struct BlWallFaces {
  int nwall = 0;
  int nwp = 0;
  std::vector<int> faces;  // 4 per wall face
};
BlWallFaces am_blwall_(msh& m);

// Refuses layers grown from walls the mesh does not have: one line
// "  ## ERROR: AM_BLMAIN: NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE <r> (-bl-surf-ids)" for
// every one of the `count` references `ids` that no live boundary triangle carries (any number,
// within the surface references of the mesh or beyond), then the end of the run with code 15
// (invalid usage). Returns when every reference is carried.
void am_blcheckwalls_(const msh& m, const int* ids, int count);

// Refuses a first layer height `ds` that is not below the extent of the mesh (the diagonal of the
// box of its vertices): no layer can be built with it, and the layers would be lowered to the
// surface spacing or not grown. "  ## ERROR: AM_BLMAIN: THE INITIAL SPACING <ds> (<source>) IS NOT
// BELOW THE EXTENT <d> OF THE MESH: NO LAYER CAN BE BUILT WITH IT", then the end of the run with
// code 15. Returns for a smaller height (or none, 0).
void am_blcheckspacing_(const msh& m, double ds, const char* source);
