// Octree over caller-owned tables of vertices, edges and triangles: built once by OctNewOctree,
// queried for the nearest item of a kind, the items near a box and the projection of a point onto
// an item, freed as a whole by OctFreeOctree.
//
// Tables. Each kind is given by its count and the addresses of its items 1 and 2; item k lies at
// item 1 + (k - 1) x stride, the stride being the difference of the two addresses (the address of
// item 2 is not read when the count is below 2). Kind 0 is vertices (an item begins with x, y, z as
// three doubles), kind 1 edges (an item begins with two int32 vertex numbers), kind 2 triangles
// (three int32 vertex numbers). Kinds 3 to 7 are accepted and not indexed: every query for them
// finds nothing. The tables stay owned by the caller and must outlive the octree; edges and
// triangles must name vertices 1..nv.
//
// Structure. The octree box is a cube of 1.02 times the largest extent of the vertices, centred on
// their bounding box shifted by eps (2^-23 times that extent) in every coordinate. An item is filed
// in every leaf it meets (closed boxes, so a vertex on a mid-plane goes into the leaves on both
// sides). Every leaf that receives an item is split down to the grid level L; below it a leaf is
// split while the count of one kind reaches its item limit (20, or 20 times the shape of its
// triangles, at most 255), down to level 10. A grid of N^3 cells (N = 2^L) gives the nearest
// search its start cell in constant time.
//
// An octree is read-only after construction except for the stamps, the queue and the flags that
// the queries use: one octree serves one query at a time. No locks.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- record ------------------------------------------------------------------------------------

struct OctLink {
  int32_t kind;  // 0 vertex, 1 edge, 2 triangle
  int32_t item;  // number from 1
  OctLink* next;
};

struct OctOctant {
  union {
    OctLink* links;    // leaf: head of its item links
    OctOctant* sons;   // split: its group of eight children
  };
  uint8_t nv, ned, ntri;  // items of each kind filed here (saturate at 255)
  uint8_t level;          // root 0
  uint8_t split;
  uint8_t mean;   // running mean shape of its triangles
  uint8_t limit;  // item limit
};

// A grid cell: the octant that represents it and the stamp of the query that last queued it.
struct OctCell {
  OctOctant* oct;
  uint32_t stamp;
  uint8_t i, j, k;
};

struct OctMemBlock {
  int64_t size;
  void* adr;
  OctMemBlock* next;
};

// A segment: end points, unit direction (left as it is when the length is 0) and length.
struct OctSeg {
  double a[3], b[3], u[3], len;
};

// A triangle: its vertices, unit normal of (P2 - P1) x (P3 - P1) (left as it is when its squared
// length is below 2^-1022), edges e1 = (P2, P3), e2 = (P3, P1), e3 = (P1, P2) and shape value
// trunc(sqrt(Lmax^2 / area)) (1 for an equilateral triangle, more for a stretched one; at most 127).
struct OctTri {
  double p[3][3];
  double n[3];
  OctSeg e[3];
  int shape;
};

struct OctTable {
  int32_t count;
  const char* base;  // item 1
  std::ptrdiff_t stride;
};

// Scratch of the builder and the queries: the three indexed tables and the flag array of the box
// query (one byte per item number).
struct OctWork {
  OctTable tab[3];
  uint8_t* flag;
};

struct OctMsh {
  uint32_t stamp;       // query stamp, +1 per nearest search
  int32_t free_groups;  // octant groups left in the current block
  int32_t level, grid;  // grid level L and size N = 2^L
  int64_t bytes;        // bytes of every block listed in `mem`
  double eps, step;     // tolerance, grid step
  double lo[3], hi[3];  // octree box
  OctOctant root;
  OctOctant* block;  // next free group of the current octant block
  OctCell* cells;    // cell (i, j, k) is element (i N + j) N + k
  OctCell** queue;   // N^3 entries
  OctWork* work;
  OctLink* free_links;
  OctMemBlock* mem;
};

// ---- construction and release -------------------------------------------------------------------

// Builds the octree over the eight (count, item 1, item 2) triples and returns its handle (the
// address of its record). A failed allocation ends the run (code 5) naming it.
int64_t OctNewOctree(int nv, const void* ver1, const void* ver2, int ned, const void* edg1, const void* edg2,
                     int ntri, const void* tri1, const void* tri2, int n3, const void* it31, const void* it32,
                     int n4, const void* it41, const void* it42, int n5, const void* it51, const void* it52,
                     int n6, const void* it61, const void* it62, int n7, const void* it71, const void* it72);
int64_t octnewoctreef77_(const int& nv, const void* ver1, const void* ver2, const int& ned, const void* edg1,
                         const void* edg2, const int& ntri, const void* tri1, const void* tri2, const int& n3,
                         const void* it31, const void* it32, const int& n4, const void* it41, const void* it42,
                         const int& n5, const void* it51, const void* it52, const int& n6, const void* it61,
                         const void* it62, const int& n7, const void* it71, const void* it72);

// Frees every block of the octree and its record; returns the bytes the blocks took (0 for a null
// handle).
int64_t OctFreeOctree(int64_t octree);
int64_t octfreeoctreef77_(const int64_t& octree);

// ---- queries ------------------------------------------------------------------------------------

// The item of `kind` nearest to `point` (0 when none lies strictly within `maxdist`; maxdist <= 0
// means no limit) and its distance (maxdist, or sqrt of the largest double, when none). Ties keep the
// item met first.
int OctGetNearest(int64_t octree, int kind, const double* point, double* distance, double maxdist);
int octgetnearestf77_(const int64_t& octree, const int& kind, const double* point, double& distance,
                      const double& maxdist);

// The numbers of at most `max` items of `kind` filed in the leaves that meet the box [lo, hi] (eps
// tolerance), each once; returns their count. `list` holds `max` entries.
int OctGetBoundingBox(int64_t octree, int kind, int max, int* list, const double* lo, const double* hi);
int octgetboundingboxf77_(const int64_t& octree, const int& kind, const int& max, int* list, const double* lo,
                          const double* hi);

// Projects `point` onto item `item` of `kind` into `out`: 1 at a vertex, 2 inside an edge, 3 inside a
// triangle; 0 (out untouched) for another kind or an item number outside the table.
int OctProjectVertex(int64_t octree, const double* point, int kind, int item, double* out);

// ---- geometric tests (eps: the octree's tolerance) --------------------------------------------

void OctSetSeg(OctSeg& s, const double* a, const double* b);
void OctSetTri(OctTri& t, const double* p1, const double* p2, const double* p3);

// Q on the segment: its projection R on the line lies within eps of Q and strictly between the ends
// or within eps of one.
bool VerInsEdg(const OctSeg& e, const double* q, double eps);
// Q within eps of the triangle's plane and its projection inside the triangle or on an edge.
bool VerInsTri(const OctTri& t, const double* q, double eps);
// Whether edges e and f meet; x the meeting point (the first end of e, of f, on the other when they
// are collinear).
bool EdgIntEdg(const OctSeg& e, const OctSeg& f, double* x, double eps);
// Whether the edge meets face f (0 x = lo, 1 x = hi, 2 y = lo, 3 y = hi, 4 z = lo, 5 z = hi) of the
// box [lo, hi]; x the meeting point.
bool EdgIntQad(const double* lo, const double* hi, int f, const OctSeg& e, double* x, double eps);
// Whether the triangle meets the closed box [lo, hi].
bool TriIntHex(const OctTri& t, const double* lo, const double* hi, double eps);

// Squared distances from p to a segment and to a triangle, as the nearest search measures them.
double DisVerEdg(const OctSeg& e, const double* p);
double DisVerTri(const OctTri& t, const double* p);

// Box of child c (bit 0 upper half in x, bit 1 in y, bit 2 in z) of the octant of box [lo, hi].
inline void SetSonCrd(const double* lo, const double* hi, int c, double* slo, double* shi) {
  for (int d = 0; d < 3; ++d) {
    const double mid = 0.5 * (lo[d] + hi[d]);
    if (c >> d & 1) {
      slo[d] = mid, shi[d] = hi[d];
    } else {
      slo[d] = lo[d], shi[d] = mid;
    }
  }
}
