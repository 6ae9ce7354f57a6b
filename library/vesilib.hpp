// The iso-line remeshing front end of the library: a host creates a record, parses its command line,
// loads a planar surface mesh (z = 0) with a scalar field, then asks for a planar mesh built on the
// critical points and Reeb-graph edges of the field, or on its iso-lines at five fixed values. Both
// roads write the gathered points and edges as "reeb-bdry.meshb" and the generated mesh as
// "reeb-domain.meshb". Every failure is a return code and a line; the host's process never ends here.
// Private to the library: the record holds the program's mesh and option records.
#pragma once
#include <cstdint>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

struct VesilibRecord {
  int32_t computeReeb = 0;     // "-compute-reeb"
  int32_t remeshIso = 0;       // "-remesh-iso"
  int32_t extremalPoints = 0;  // "-extremal-points"
  int32_t borderPoint = 0;     // "-ip-border", 0: none
  double isoMax = 1e20;        // "-iso-max"
  double isoMin = -1e20;       // "-iso-min"
  int32_t mcrit = 10000;       // capacity of the critical-point list
  int32_t ncrit = 0;
  std::vector<int32_t> lcrit, kcrit;  // entry i at [i]: point and kind
  msh surf{};                  // the input mesh and field
  msh gen{};                   // the generated mesh
  msh spare{};                 // cleared, not used
  Parser opt{};
  bool parser_set = false;
  VesilibRecord() = default;
  VesilibRecord(const VesilibRecord&) = delete;
  VesilibRecord& operator=(const VesilibRecord&) = delete;
  ~VesilibRecord();
};

void vesilib_IniParser(VesilibRecord* r);
// The driver's parser on the whole line, then the front end's own words (from the second).
int vesilib_Parser(int argc, char** argv, VesilibRecord* r, int (*help)() = nullptr);
// Reads the mesh and solution named in the options: 0 done, 1 null record, 2 a name missing or a
// file that cannot be read.
int vesilib_OpenMeshSolution(VesilibRecord* r);
// The critical-point road: 1 done (or a null record), 2 when the mesh has no field, leaves the plane
// z = 0 or gives no Reeb edge (nothing built).
int vesilib_XtremalPoints(VesilibRecord* r, double isomin, double isomax);
// The iso-line road at 1, -100, -300, -500, -700: codes as vesilib_XtremalPoints.
int vesilib_getisoLines(VesilibRecord* r);
// Appends point x as the next boundary point (bconi (p, 0, 0, kind, ref, 0)): 1, or 0 when it would
// reach the point or boundary-point capacity (or for a null record).
int vesilib_addmshpoint(msh* m, const double* x, int kind, int ref);
// Adds the edge (a, b) of type 1 and reference ref to the edge table: 1, or 0 when an end is outside
// 1..npoin or the table refuses it (with its line).
int vesilib_addmshedge(msh* m, int a, int b, int ref);
void vesilib_welcome();
