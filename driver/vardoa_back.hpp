// The background of a run: the background surface record `bak` (a triangulated surface with its
// boundary points, line edges, corners, metric and geometric support) and the background-volume
// block of the mesh record (a whole tetrahedral mesh, owned or borrowed). Also the small topology
// builders of surfaces and lines used by the background reader and others.
#pragma once
#include <cstdint>

#include "support/cols.hpp"
#include "support/vardoa_lines.hpp"

struct Parser;
struct msh;

// The background surface record. Arrays are heap blocks (std::malloc family) owned by the record,
// null until allocated; entity numbers stored in them are 1-based.
struct BackMsh {
  int32_t mdimb = 0, mfacb = 0, mmetb = 0, mbonib = 0, mbonrb = 0;
  int32_t npoib = 0, nbpoib = 0, nfacb = 0;
  int32_t mp3fab = 0, mp3edb = 0;
  double* coorb = nullptr;
  int32_t* bfasb = nullptr;
  int32_t* fsufb = nullptr;
  int32_t* lfasb = nullptr;
  int32_t* lfdob = nullptr;
  int32_t* lpobb = nullptr;
  int32_t* bboni = nullptr;
  double* bbonr = nullptr;
  int32_t* lpnew = nullptr;
  double* met = nullptr;
  double* rfacb = nullptr;
  int32_t maxrefb = 0;
  int32_t mcompb = 0, ncompb = 0;
  int32_t* ccomp = nullptr;  // 800,000 bytes
  int32_t* base = nullptr;
  int32_t stampb = 0;
  int32_t* fmark = nullptr;
  int32_t* pmark = nullptr;
  int32_t* emark = nullptr;
  int32_t nedgb = 0;
  int32_t* inpoeb = nullptr;
  int32_t* ledgb = nullptr;
  int32_t nlp2ed = 0;
  int32_t* lp2ed = nullptr;
  int32_t* hp2ed = nullptr;
  int32_t nhshb = 0, mhshb = 0;
  int32_t* hshed = nullptr;
  int32_t* hshln = nullptr;
  int32_t* bedp3 = nullptr;
  int32_t* bfap3 = nullptr;
};

inline constexpr int32_t kBackCompCapacity = 100000;
inline constexpr std::size_t kBackCompBytes = 800000;

// Clears a record and allocates its component buffer (code 5 when that fails). Null: nothing.
void vardoa_IniBackMsh(BackMsh* bak);
// Frees every array of the record, pointers nulled, counts kept. Null: nothing.
void vardoa_FreeBackMsh(BackMsh* bak);
// Sets up the background-volume block of `msh`: borrowed from `source` when given, else owned
// arrays sized by the mesh's current counts. 0 for null options or mesh, else 1; a missing array
// ends the run with code 5.
int32_t vardoa_iniBakVol(const Parser* options, msh* mesh, msh* source);
// Fills the block from the mesh itself through the kernel's set-up; `other` must be null (else
// code 15). Returns the set-up's status.
int32_t vardoa_setBakVol(const Parser* options, msh* mesh, msh* other);

// The triangle neighbours of the background surface (vardoa_TopoSurf on its triangles); 0 for a
// record without triangles.
int32_t vardoa_TopoBack(BackMsh* bak);
// Boundary-layer and symmetry surfaces first, each group by increasing first vertex.
void vardoa_vrentfaceordering(const Parser* options, int32_t nface, int32_t* faces);
// Debug report of a mesh and its metric (6 per point): element qualities and their ranges, the
// tables of edge lengths in the metric, of triangle qualities and of tetrahedron qualities, the
// triangle qualities written to "quality.tri.solb" and the tetrahedron qualities to
// "quality.tet.solb"; then the run stops (a plain stop, code 13).
[[noreturn]] void vardoa_Quality(msh* mesh, const double* met);
