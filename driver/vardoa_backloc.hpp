// Localisation of the mesh's boundary on the background surface: the octrees over the background
// (vertices, line edges, triangles) and the pass that attaches every boundary point of the mesh to
// it (corners and end points to the nearest background boundary point, line points to the nearest
// line edge, surface points and every point left unattached to the hosting triangle), writing the
// attachment into words 2 and 3 of the point's bconi record and, in surface mode 3, the background
// metric into usrmet2 and the background normal into bconr.
#pragma once
#include <cstdint>

struct Parser;
struct msh;
struct BackMsh;

// The octree of the background vertices; it stays with the run after the pass.
struct PointOctree {
  int32_t noct = 0, ndim = 3, nrbox = 6, nlist = 60001, mocta = 3000002, nioct = 11;
  double shift[3] = {0, 0, 0};
  double scale = 1.0;
  double hoct[3] = {0, 0, 0};
  int32_t* octi = nullptr;
  int32_t* list1 = nullptr;
  int32_t* list2 = nullptr;
  double* octr = nullptr;
  int32_t* plink = nullptr;
};

// The octree of the bounding boxes of background line edges or triangles (lives during the pass).
struct BoxOctree {
  int32_t noct = 0, ndim = 3, nitem = 4, nrbox = 6, mwrk1 = 60001, mwrk2 = 120005, mwrk3 = 25600, nroct = 6;
  int32_t mwrk4 = 11, mwrk5 = 6, nioct = 25, mitem = 0;
  double shift[3] = {0, 0, 0};
  double scale = 1.0;
  double hoct[3] = {0, 0, 0};
  int32_t mocta = 0;
  int32_t* octi = nullptr;
  int32_t* work3 = nullptr;
  int32_t* work2a = nullptr;
  int32_t* work2b = nullptr;
  double* octr = nullptr;
  double* ibox = nullptr;
  int32_t* iflag = nullptr;
};

// Builds the point octree over the points whose lpob entry is not 0. 1 for a null record or no
// point, else the builder's status (0 on success). The coordinates are not changed (the octree is
// built on a scaled copy). A failed allocation ends the run with code 5.
int32_t vardoa_Octree(int32_t npoin, const int32_t* lpob, const double* coor, PointOctree* oct);
// The frame (origin, scale, extent) that maps coordinates into the point octree's unit cube.
struct OctFrame;
OctFrame vardoa_OctreeFrame(const PointOctree* oct);
// Frees the arrays (nulled). 0 for a null record, else 1.
int32_t vardoa_FreeOctree(PointOctree* oct);
// Box octrees over line edges or triangles (4 int32 per item, vertices first): the builder's status.
int32_t vardoa_EdgeOctree(int32_t npoin, const double* coor, int32_t nedge, const int32_t* edges, BoxOctree* oct);
int32_t vardoa_FaceOctree(int32_t npoin, const double* coor, int32_t nface, const int32_t* faces, BoxOctree* oct);
void vardoa_FreeEdgeOctree(BoxOctree* oct);
void vardoa_FreeFaceOctree(BoxOctree* oct);

// Fills a set-up background record from the "-back" mesh file, or from the boundary of `mesh`
// (reuse mode), or from the "-in" file when there is neither. Null options or record: nothing.
// The metric of a "-back" mesh "x.meshb" is read from "x.meshb.sol[b]", else from "x.sol[b]"; without
// one the metric comes from the options.
void vardoa_ReadBackMsh(const Parser* options, BackMsh* bak, msh* mesh);

// The geometric metric of a filled background record: every boundary point gets 1/L^2 times the
// identity, L the largest extent of box (xmin, xmax, ymin, ymax, zmin, zmax); with triangles and
// geotol > 0 the vertices of the triangles of the surfaces r (1..nflags) with flags[r - 1] != 0 get
// instead the metric of their quadric fits (surfqm0_, kernel/geometry/am_surfqm.hpp) with the
// relative tolerance geotol, sizes in [1e-30, L] and no anisotropy bound; the line edges of the
// background cut the fitted sheets. An empty box prints its warning and changes nothing.
void vardoa_BackMetric(const double* box, BackMsh* bak, int32_t nflags, const int32_t* flags, double geotol);

// The input line edges and the corners of the background, in background numbering (lpnew: new
// number of each source vertex): mode 0 from the open mesh file `file` (Edges; Corners then
// RequiredVertices), mode 1 from the mesh record (the feature edges of its edge table; its boundary
// points of type below 1). New arrays (std::free) of 3 int32 per edge (smaller vertex, larger
// vertex, reference) or one vertex per corner, their length in `count`.
int32_t* vardoa_bakEdg(int32_t mode, int64_t file, const msh* mesh, const int32_t* lpnew, int32_t& count);
int32_t* vardoa_bakCor(int32_t mode, int64_t file, const msh* mesh, const int32_t* lpnew, int32_t& count);

// The localisation pass. 0 when a record is null (nothing done), else 1. `flag` is not read. The
// point octree is built here and left to the caller (vardoa_FreeOctree).
int32_t vardoa_locateBak(int32_t flag, const Parser* options, PointOctree* poct, msh* mesh, BackMsh* bak);
