// Octrees over the background mesh, part one: the transform of coordinates into the unit cube, the
// smallest octant extents of a built octree, and the point octree (build with marks, insertion of
// one point, box queries).
//
// Normalised space: a point x maps to (x - shift) * (1 / scale), every coordinate set of an octree
// build lying inside the unit cube. The point octree keeps, per octant, `ldoct` integers in `locta`
// (entries 1..ldoct-3 the points of a leaf or, entries 1..8, the children of a split octant;
// ldoct-2 its position in its parent, ldoct-1 its parent, ldoct the point count or -1 once split)
// and 6 doubles in `bocta` (xmin, xmax, ymin, ymax, zmin, zmax). Octant 1 is the root, the unit
// cube; children come in blocks of eight, child 1 + a + 2b + 4c with a = 1 for the upper half in x
// (a point on a middle plane goes to the upper half), b in y, c in z.
//
// All tables belong to the caller; nothing keeps state between calls. Arguments named `unused` are
// not read.
#pragma once

#include <cstddef>
#include <vector>

// Record lengths used by every caller.
inline constexpr int kLdPointOct = 11;
inline constexpr int kLdOctBox = 6;
// Octants are never split below this depth (extent 2^-40 of the unit cube, about 1e-12): points
// that close are taken as coincident, so a cluster of them costs a bounded chain of splits.
inline constexpr int kMaxOctDepth = 40;

// Writes v in the form 0.dddddddd E+xx, right-aligned in 16 characters (the exponent form of the
// octree messages). `out` has room for at least 32 characters.
void oct_fmt_e(char* out, double v);

// ---- transform into the unit cube ----------------------------------------------------------------

// Computes shift (ndimn doubles) and scale from points 1..npoin (leading dimension ndimn; x, y and,
// for ndimn >= 3, z) and maps them in place. The longest axis spans [0.05/1.1, 1.05/1.1]. With
// npoin <= 0 the scale is 1.1 and the shift is meaningless. An ndimn below 2 stops the run.
void scacof_(int ndimn, int npoin, double* coord, double* shift, double& scale);
// Forward and backward transforms with a kept shift and scale.
void trafco_(int ndimn, int npoin, double* coord, const double* shift, double scale);
void trabco_(int ndimn, int npoin, double* coord, const double* shift, double scale);
// Smallest extent along each axis over octants 1..nocta (extents that are 0 are skipped; the root's
// extent when nocta <= 0).
void oct_box_(int unused_ldoct, int ldbox, int nocta, const int* unused_locta, const double* bocta,
              double* ext);

// ---- point octree ----------------------------------------------------------------------------------

// Builds the octree of the points whose mark is not 0, in increasing order, into locta/bocta
// (capacity mocta octants; only the octants in use are written) and writes the leaf of each inserted
// point into lpoct. ierro = 0 on success, 1 when the table ran full (the build stops; what is in is
// kept) or when points closer than the depth bound allows were left out (their twins are in the
// octree; the first is reported, the count is printed at the end). A record length below 11 or above
// 104 stops the run (exit code 13). `shift` and `scale` only serve the physical position printed
// for a failing point.
void ocpoprback_(int ndimn, int ldoct, int ldbox, int mocta, int unused, int& nocta, int npoin,
                 int* locta, int* lpoct, const int* marks, const double* coord, double* bocta,
                 const double* shift, double scale, int& ierro);

// Inserts point ipoin into an octree whose root the caller has set up (root box, nocta = 1, root
// record cleared). ierro = 1 when the table is full or the point is left out by the depth bound.
void ocpnw3an_(int ndimn, int ldoct, int ldbox, int mocta, int unused, int& nocta, int npoin, int ipoin,
               int* locta, const double* coord, double* bocta, int& ierro);

// Work lists of the box queries. A caller that queries many times keeps one and passes it; without
// it each query makes its own.
struct OctPointQueryWork {
  std::vector<int> cur, next, leaf;
};

// The non-empty leaves whose box meets the closed box [lo, hi], level by level from the root (taken
// without a box test), the children of an octant in order 1 to 8, into work.leaf; none for an empty
// root. The octant lists hold at most `cap` entries: when the leaves and the current level, or the
// children of the current level, would pass it, ierro = 1 and work.leaf is emptied, after the lines
// " please increase mhelp in sub closp30," (or mochk) and " needed at least:" when iprint is 1.
// Shared by the point octree and the point filter.
void octleaves_(int ldoct, int ldbox, const int* locta, const double* bocta, const double* lo,
                const double* hi, std::size_t cap, int iprint, OctPointQueryWork& work, int& ierro);

// Every point of a non-empty leaf whose box meets the query box [lo, hi] (closed), leaves level by
// level from the root, points in arrival order; lclop has room for mclop. The lists of octants are
// capped at 50001 entries; a cap or mclop reached gives ierro = 1 (nclop = 0 for the octant lists,
// the points copied so far for mclop) with messages when iprint is 1.
void closp30_(int unused1, int ldoct, int ldbox, int mclop, int& nclop, int unused2, int* lclop,
              const int* locta, const double* bocta, const double* lo, const double* hi, int& ierro,
              int iprint, OctPointQueryWork* work = nullptr);
// The same, skipping the points whose mark equals `stamp` (the capacity test counts them).
void closp30mrk_(int unused1, int ldoct, int ldbox, int mclop, int& nclop, int unused2, int* lclop,
                 const int* locta, const double* bocta, const double* lo, const double* hi, int stamp,
                 const int* marks, int& ierro, int iprint, OctPointQueryWork* work = nullptr);
