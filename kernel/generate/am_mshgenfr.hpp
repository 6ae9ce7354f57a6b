// Generation of a planar triangle mesh inside a closed boundary: the boundary points and the typed
// edges of the mesh's global edge table go in, a conforming triangulation of the region they
// enclose comes out as the mesh's boundary triangles. A square box of two triangles around the
// points, every point inserted by the cavity operator in a uniform isotropic metric (strided passes
// over the points in the order of the point filter), the boundary edges the insertion missed
// forced by re-meshing the triangles the segment crosses, the triangles coloured into components
// between typed edges, the outer ones removed, and a full compaction. The domain lies in one plane
// of normal (0, 0, 1). Everything lives in the mesh record given and in heap work arrays owned by
// the call, so calls on different records may run at once.
#pragma once
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/lazy_array.hpp"

struct msh;

// The point filter of the generation: octant records of 11 integers and 6 reals. The records are
// zeroed lazily: only the octants the filter makes are touched.
struct GenFilter {
  int mocta = 0, nocta = 0;
  LazyArray<int> locta;
  LazyArray<double> bocta;
  explicit GenFilter(int m) : mocta(m), locta(std::size_t(m) * 11 + 11), bocta(std::size_t(m) * 6 + 6) {}
};

// The mesh record as the generator's steps see it: the cavity operator's view of the record, the
// cavity options and work lists, and the stamp counter of the triangle marks.
struct GenMesh {
  msh& m;
  CavMesh cav;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  CavWork work;
  StampCounter counter;
  int verbosity = 0;
  explicit GenMesh(msh& rec);
  // Copies the counts and the stamp back into the record.
  void sync();
};

// Generates the mesh. mode 2 (a CAD face) writes no debug dump. status: 0 done, 1 points not inserted (also after a box
// capacity failure), 2 boundary edges not forced, 3 not enough memory; memflag: the cavity
// operator's last memory flag (1 after a box capacity failure).
void am_mshgenfr_(msh& m, int mode, int& status, int& memflag);

// The box of two triangles around points 1..npoin (4 points and 4 boundary points appended, every
// metric the isotropic metric of the square's side); status and memflag 1 on a capacity failure
// (with its message), nothing added.
void am_mshboxfr_(GenMesh& g, int& status, int& memflag);
// Bounding box (xmin, xmax, ymin, ymax, zmin, zmax) of points 1..n (n >= 1).
void am_box_(int n, Cols<const double> coord, double* box);

// The insertion order: points with germ 0 that do not coincide with an earlier point (within 1e-14
// of the largest extent; a duplicate gets germ -j, j the earlier point, and its message), in index
// order, then the points already in the provisional mesh. Fills the filter with every accepted
// point; level[i] is the depth + 1 of the octant that took list entry i (points to insert only).
void am_sortinsert_(GenMesh& g, GenFilter& filter, int& nlist, std::vector<int>& level, std::vector<int>& list);

// Inserts the listed points in passes of strides 7, 3, 1, 1, ... (stop after a stride-1 pass that
// rejected or inserted nothing). flag: per point, set to 1 at insertion (the protection of the
// cavity reductions). Returns the number of listed points left with germ 0; memflag as above.
int gensrftess_(GenMesh& g, GenFilter& filter, int nlist, const std::vector<int>& list, std::vector<int>& flag,
                int& memflag);

// Forces the boundary edges rows(1..nrow) (4 integers a row, the two ends first) with their
// references and types into the triangulation and types them in the edge table; returns the number
// still missing (each reported). dump: an edge without a starting triangle writes the mesh to
// "surf.meshb" / "surf.solb" (off for CAD faces, which are meshed side by side).
int forsrftess_(GenMesh& g, int nrow, const std::vector<int>& rows, const std::vector<int>& refs,
                const std::vector<int>& types, bool dump);

// The triangle around P (from its germ) that the segment P -> Q leaves through the edge opposite P;
// istart 0 when there is none. ierr 1, with its message, for an invalid germ or a failed walk
// around P.
void depselfa_(GenMesh& g, int P, int Q, int& istart, int& ierr);
// The triangles the segment towards Q crosses, grown from istart across edges not through Q, not
// ridges, between triangles of one reference, where the triangle (edge, Q) turns away (cosine at
// most 0.1) from the crossed one: lfac(1..nfac), at most mfac (the growth stops there).
void forselfa_(GenMesh& g, int Q, int istart, int mfac, int& nfac, std::vector<int>& lfac);
// Trims the surface cavity lfac(1..nfac) of ip so that ip can be joined to each of its border
// edges: a triangle leaves when it holds a flagged vertex inside the cavity, a ridge edge towards
// another cavity triangle, or a border edge (not through ip) whose triangle with ip makes a cosine
// below 0.1 with it. debug 1 prints the removals. Returns the count left, packed in order.
int am_fredcavfor_(GenMesh& g, int ip, int nfac, std::vector<int>& lfac, const std::vector<int>& flag, int debug);
