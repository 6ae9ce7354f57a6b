// Point filter: an octree of the points accepted so far by a loop that creates points, and the
// keep-or-reject tests that read it. A candidate is rejected when its metric length to an accepted
// point is at most 0.71.
//
// The filter is four caller-owned items: `locta` (ldoct = 11 integers per octant), `bocta` (ldbox = 6
// doubles per octant), the count `nocta` of octants in use (octant 1 is the root) and the capacity
// `mocta` of both tables, which the caller sizes from its mesh. An octant record holds, in slots
// 1..ldoct-3, the numbers of the points of a leaf or, in slots 1..8, the eight children of a split
// octant; slot ldoct-2 its position among its parent's children (0 for the root), ldoct-1 its parent
// (0 for the root), ldoct the point count of a leaf or -1 once split. A box is xmin, xmax, ymin,
// ymax, zmin, zmax. Child k of an octant is 1 + (x >= xm) + 2 (y >= ym) + 4 (z >= zm), (xm, ym, zm)
// the middle of its box: a point on a middle plane goes to the high child. The eight children of a
// split occupy eight consecutive octant numbers. Points are located by their coordinates only, so a
// point outside the root box lands in the border leaf on its side.
//
// The filter holds point numbers into the caller's `coord` (ndimn = 3 doubles per point, x y z) and,
// for the tests, `met` (6 doubles per point, m11 m12 m13 m22 m23 m33). Nothing keeps state between
// calls and nothing here allocates but the work lists of the neighbour searches (see
// OctPointQueryWork: a caller that tests many candidates passes one). Arguments named `unused` are
// accepted and not read. ierr is 0 on success, 1 on failure.
//
// Depth: a leaf is never split below kMaxOctDepth levels (2^-40 of the root's extent). A point that
// arrives in a full leaf at that depth lies within that distance of the leaf's points and is left
// out with a warning (ierr 0): its twins answer for it, and identical points cannot use up the
// octants.
#pragma once

#include "kernel/locate/am_octree.hpp"
#include "kernel/topo/am_toponm.hpp"

// Metric length at or below which an accepted point rejects a candidate.
inline constexpr double kFilterLen = 0.71;
// Octant lists of one neighbour search.
inline constexpr std::size_t kFilterSearchCap = 256000;

// ---- the filter octree ---------------------------------------------------------------------------

// One empty root over `box` (2 x ndimn doubles, xmin xmax ymin ymax zmin zmax): nocta = 1. ierr 1,
// with a message, for record lengths outside 11 <= ldoct <= 104, ldbox < 6, ndimn < 3 or mocta < 1.
void emptypoifilter_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta,
                     const double* box, int& ierr);

// A root over the bounding box of points 1..npoin (getbb_, no margin) filled with points 1..npoin in
// order; stops at the first insertion that fails (the points inserted so far stay).
void inipoifilter_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta, int npoin,
                   const double* coord, int& ierr);

// As inipoifilter_, but inserts only the points whose mask entry (one per point) is not 0; the box
// still covers all npoin points.
void inipoifilterbb_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int* locta, double* bocta,
                     int npoin, const double* coord, const int* mask, int& ierr);

// Inserts point ipoin (coordinates coord(1..3, ipoin)); a full leaf is split as long as 8 octants
// remain, else "  ## ERROR: INSPOIFILTER: INCREASE MOCTA " with mocta, ierr 1, the point not inserted
// and the filter unchanged but for the splits already made. A record longer than the split list
// gives "  ## ERROR: INSPOIFILTER: INCREASE MPOLO " and ierr 1; so does an octant count outside
// 1..mocta (a filter not set up).
void inspoifilter_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int unused_npoin, int ipoin,
                   const double* coord, int* locta, double* bocta, int& ierr);

// The same, with the depth of the leaf that takes the point (root 0).
void inspoifilterlev_(int ndimn, int ldoct, int ldbox, int mocta, int& nocta, int unused_npoin, int ipoin,
                      const double* coord, int* locta, double* bocta, int& level, int& ierr);

// The leaf reached from the root by the position (3 doubles).
int ioctapoi_(int ldoct, int ldbox, int unused_nocta, const double* pos, const int* locta, const double* bocta);

// Drops every point that is not a vertex of a live element (first vertex > 0) of elements 1..nelem
// (ldelem integers each, the first four the vertices). lstamp holds one stamp per point, advanced
// through `counter`; nrem is the number of points dropped.
void cmppoifilter_(int ldelem, int ldoct, int nocta, int unused, int nelem, int* locta, StampCounter& counter,
                   int* lstamp, const int* elems, int& nrem);

// Drops the points first+1..last whose base entry (one per point) is not positive: the candidates
// whose insertion failed. Each is looked up in the leaf of its coordinates.
void cmppoifilterbase_(int unused1, int ndimn, int ldoct, int ldbox, int unused2, int first, int last,
                       int unused3, int* locta, const double* bocta, const double* coord, const int* base,
                       StampCounter& counter, int* lstamp, int unused4, int& nrem);

// Every held number n > bound becomes newid(n) (one entry per point); a number whose new number is
// not positive is dropped. Numbers up to bound stay.
void setnewpoiidfilter_(int ldoct, int nocta, int bound, int unused, int* locta, const int* newid);

// Keeps only the boundary points (lpoib(n) > 0) that are corners, end points or line points (entry 4
// of their bconi column, ldbconi integers per boundary point, at most 1); nrem counts the others.
void remsrfpoifilter_(int unused1, int ldbconi, int ldoct, int nocta, int unused2, int unused3, const int* lpoib,
                      const int* bconi, int* locta, int& nrem);

// Removes every occurrence of ipoin from the leaf of the position; ierr 1 (filter unchanged) when that
// leaf does not hold it, ierr left as it was on success.
void rempoifilter_(int unused1, int ldoct, int ldbox, int unused2, int unused3, int* locta, const double* bocta,
                   int ipoin, const double* pos, int& ierr);

// ---- keep-or-reject tests --------------------------------------------------------------------------
//
// The neighbour searches walk the octants that meet a search box (boxlo, boxhi, closed) level by
// level, with lists of kFilterSearchCap octants; an overflow prints " please increase mhelp in sub
// closp30," (or mochk) and " needed at least:" with the number, and gives ierr 1 with tested 0.
// `tested` is the number of points in the leaves before the one that answered (all points met when
// none did).

// Metric length of p1 p2 for the neighbour searches: the logarithmic mean of the lengths in m1 and m2
// (equal within 1e-12 on the squares), 0 when a square is not positive, 10 when both exceed 2.
double getlenedgfast3_(const double* p1, const double* m1, const double* p2, const double* m2);

// ikeep 1 when no accepted point lies within metric length 0.71 of the candidate (xyz, metric mxyz),
// else 0. The candidate's leaf first (getlenedg3_), then the points of the leaves met by the box of
// the candidate's metric ball enlarged by 1.1 (getlenedgfast3_). A search overflow gives ierr 1 and
// ikeep 0.
void keeppoint_(int ndimn, int ldoct, int ldbox, int unused_mocta, int unused_nocta, int unused_npoin,
                const double* coord, const double* met, const double* xyz, const double* mxyz, const int* locta,
                const double* bocta, int& ikeep, int& ierr, OctPointQueryWork* work = nullptr);

// The neighbour phase of keeppoint_ over a given box.
void filcloser_(int unused_ndimn, int ldoct, int ldbox, int unused_npoin, int unused_nocta, const double* coord,
                const double* met, const int* locta, const double* bocta, const double* xyz, const double* mxyz,
                const double* boxlo, const double* boxhi, int& tested, int& ikeep, int& ierr,
                OctPointQueryWork* work = nullptr);

// keeppoint_ for a surface candidate with unit normal `nor`: an accepted point counts only if it is a
// boundary point (lpoib > 0) whose normal (bconr entries 3..5, ldbconr doubles per boundary point)
// faces the same side (dot product > 0) or that is a corner, end or line point (bconi entry 4 <= 1).
// The search box is that of the metric ball in the tangent plane, 1.2 times its largest size along
// the normal. iprej is the accepted point that rejected in the candidate's leaf (0 otherwise).
void keeppointsurf_(int ndimn, int ldoct, int ldbox, int unused_mocta, int unused_nocta, int ldbconi, int ldbconr,
                    int unused_npoin, int unused, const double* coord, const int* lpoib, const int* bconi,
                    const double* bconr, const double* met, const double* xyz, const double* mxyz,
                    const double* nor, const int* locta, const double* bocta, int& ikeep, int& iprej, int& ierr,
                    OctPointQueryWork* work = nullptr);

// The neighbour phase of keeppointsurf_ over a given box.
void filclosersurf_(int unused_ndimn, int ldoct, int ldbox, int ldbconi, int ldbconr, int unused1, int unused2,
                    int unused_nocta, const double* coord, const int* lpoib, const int* bconi, const double* bconr,
                    const double* met, const int* locta, const double* bocta, const double* xyz,
                    const double* mxyz, const double* nor, const double* boxlo, const double* boxhi, int& tested,
                    int& ikeep, int& ierr, OctPointQueryWork* work = nullptr);

// ikeep = -p for the first accepted point p of the candidate's leaf within squared distance 1e-30 of
// xyz, else 1. ierr 0.
void keeppointgeo_(int ndimn, int ldoct, int ldbox, int unused1, int unused2, int unused3, const double* coord,
                   const double* xyz, const int* locta, const double* bocta, int& ikeep, int& ierr);

// The nearest accepted point of the candidate's leaf (the first of equal distances) and its squared
// distance; 0 and 1e30 for an empty leaf. ierr 0.
void keepcloser_(int ndimn, int ldoct, int ldbox, int unused1, int unused2, int unused3, const double* coord,
                 const double* xyz, const int* locta, const double* bocta, int& iclose, double& dist2, int& ierr);

// A live element (0 < e <= nelem, first vertex > 0; ldelem integers each) that elpoi (one element per
// point) attaches to an accepted point near xyz: the candidate's leaf, then boxes of 1, 2, 4, .. 32
// times that leaf's extents around xyz. The first such point in search order answers, not the
// nearest. ielem 0 and ierr 1 when none is found (or a search overflowed).
void findbaseoct_(int unused1, int ldelem, int ldoct, int ldbox, int unused_nocta, int unused2, int nelem,
                  const double* unused_coord, const int* elpoi, const int* elems, const double* xyz, int& ielem,
                  const int* locta, const double* bocta, int& ierr, OctPointQueryWork* work = nullptr);

// One search of findbaseoct_ in a given box.
void findbaseoctcloser_(int unused1, int ldelem, int ldoct, int ldbox, int unused_nocta, int unused2, int nelem,
                        const double* unused_coord, const int* elpoi, const int* elems, const double* xyz,
                        int& ielem, const int* locta, const double* bocta, const double* boxlo,
                        const double* boxhi, int& tested, int& ierr, OctPointQueryWork* work = nullptr);

// The (u, v) (uv: 2 doubles per point) of the nearest accepted point (the last of equal distances):
// the candidate's leaf, then boxes of 1, 2, 4, 8, 16 times that leaf's extents. ierr 0 when found,
// 1 when not.
void uvguess_(int ndimn, int ldoct, int ldbox, int unused1, int unused_nocta, int unused_npoin, const double* coord,
              const double* uv, const double* xyz, double* uvg, const int* locta, const double* bocta, int& ierr,
              OctPointQueryWork* work = nullptr);

// One search of uvguess_ in a given box, over all points of the leaves met; ncount is set to 0.
void uvguesscloser_(int unused_ndimn, int ldoct, int ldbox, int unused1, int unused_nocta, const double* coord,
                    const double* uv, const int* locta, const double* bocta, const double* xyz, double* uvg,
                    const double* boxlo, const double* boxhi, int& tested, int& ncount, int& ierr,
                    OctPointQueryWork* work = nullptr);

// ---- variants ------------------------------------------------------------------------------------

// Euclidean test in the candidate's leaf only: ikeep 0 when an accepted point lies within squared
// distance 1e-6, else 1. ierr 0.
void keeppointcad_(int ndimn, int ldoct, int ldbox, int unused1, int unused2, int unused3, const double* coord,
                   const double* unused_met, const double* xyz, const int* locta, const double* bocta, int& ikeep,
                   int& ierr);

// keeppoint_ / filcloser_ that also list, while nlist < mlist, the points of the neighbour phase that
// did not reject the candidate (nlist set to 0 first).
void keeppointlist_(int ndimn, int ldoct, int ldbox, int unused_mocta, int unused_nocta, int unused_npoin,
                    const double* coord, const double* met, const double* xyz, const double* mxyz, const int* locta,
                    const double* bocta, int& ikeep, int mlist, int& nlist, int* list, int& ierr,
                    OctPointQueryWork* work = nullptr);
void filcloserlist_(int unused_ndimn, int ldoct, int ldbox, int unused_npoin, int unused_nocta,
                    const double* coord, const double* met, const int* locta, const double* bocta,
                    const double* xyz, const double* mxyz, const double* boxlo, const double* boxhi, int& tested,
                    int& ikeep, int mlist, int& nlist, int* list, int& ierr, OctPointQueryWork* work = nullptr);

// keeppoint_ / filcloser_ printing " testing with " point " len " length for every point tested.
void keeppointdebug_(int ndimn, int ldoct, int ldbox, int unused_mocta, int unused_nocta, int unused_npoin,
                     const double* coord, const double* met, const double* xyz, const double* mxyz,
                     const int* locta, const double* bocta, int& ikeep, int& ierr,
                     OctPointQueryWork* work = nullptr);
void filcloserdebug_(int unused_ndimn, int ldoct, int ldbox, int unused_npoin, int unused_nocta,
                     const double* coord, const double* met, const int* locta, const double* bocta,
                     const double* xyz, const double* mxyz, const double* boxlo, const double* boxhi,
                     int& tested, int& ikeep, int& ierr, OctPointQueryWork* work = nullptr);

// Box query without metric: the numbers of all points of the leaves met by [lo, hi] (the box query
// of the point octree, closp30_, on the filter).
inline void filcloser0_(int unused1, int ldoct, int ldbox, int mclop, int& nclop, int unused2, int* lclop,
                        const int* locta, const double* bocta, const double* lo, const double* hi, int& ierr,
                        int iprint, OctPointQueryWork* work = nullptr) {
  closp30_(unused1, ldoct, ldbox, mclop, nclop, unused2, lclop, locta, bocta, lo, hi, ierr, iprint, work);
}
