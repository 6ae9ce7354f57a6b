// Metric point filter: the point-filter octree (the `locta` / `octbox` records of am_filpoi.hpp)
// with, beside it, one equivalent metric per octant that is no larger than the metric of any point
// below it, so that one length measured against an octant's box bounds every point of its subtree.
//
// Caller-owned tables, octants and points numbered from 1, octant 1 the root:
//  - locta (n integers per octant, n = 11: 8 slots), octbox (ldbox >= 6 doubles per octant): as the
//    live filter; the split values of a split octant are the upper bounds of its child 1, and a leaf
//    may hold n-3 points.
//  - eqmet (18 doubles per octant): the metric m11 m12 m13 m22 m23 m33, its eigenvalues l1 <= l2 <= l3
//    and their eigenvectors (entries 10-12, 13-15, 16-18). The isotropic mode keeps entry 7 only.
//    An empty octant holds 1e-9 times the identity (entries 1-9).
//  - anisoct (n-2 integers per octant): one flag per slot (a leaf: anisopt of its point; a split
//    octant: the subtree flag of the child), entry n-2 the subtree flag (1 when some point below is
//    anisotropic).
//  - per point: coord (3), met (6), eigvals (3, increasing), eigvec (9, three columns), anisopt.
// ianiso (IANISO): 0 one isotropic size per octant, 1 axis-wise ellipsoid, 2 simultaneous
// reduction. isoshort != 0: a member flagged isotropic combines by the sphere rule. Arguments named
// `unused` are not read.
#pragma once

#include <vector>

// Records of the filter.
inline constexpr int kLdEqMet = 18;
// Search stack of the closeness checks.
inline constexpr int kMchk = 256000;
// Length above which an anisotropic ordering drops a child: 0.71 in single precision.
inline constexpr double kFilterLenF = double(0.71f);

// ---- combination rules -----------------------------------------------------------------------------

// Sphere rule: vals(i) = min(vals(i), lam).
void resolvesphell_(const double& lam, double* vals);
// Axis-wise rule: the octant's (veco, valo) lowered along its axes 2 and 3 to the member's metric.
void resolve2ell_(const double* vecm, const double* valm, const double* veco, double* valo);
// Simultaneous-reduction rule: (veco, valo) becomes the largest metric below both in the member's
// reduced frame. trace & 1 prints the steps. A member eigenvalue of 0 or less prints "NEGATIVE
// EIGENVALUES GIVEN" with id1 id2 and the values, leaves the octant as it was and returns 1; else 0.
int resolve2ell2_(const double* vecm, const double* valm, double* veco, double* valo, int trace, int id1, int id2);
// out = upper triangle (m11 m12 m13 m22 m23 m33) of p a p^T (iflag 1) or p^T a p; a, p by columns.
void mconjp_(const double* a, const double* p, double* out, int iflag);
// Full symmetric 3x3 (by columns) of a 6-value metric.
void expandmet_(const double* m, double* a);

// ---- equivalent metrics ----------------------------------------------------------------------------

// Entry 7 of octant iocta: itype 1 leaf, 2 split octant; itask 1 from scratch, else after the member
// of slot iocl (a leaf: its last point) changed. ierr 0.
void equivmet_iso_(int n, int unused_ldbox, int unused_nocta, int unused, const double* eigvals,
                   const double* unused_eigvec, const int* locta, const double* unused_octbox, double* eqmet,
                   int iocta, int iocl, int itype, int itask, int& ierr);
// Entries 1-18 of octant iocta by the rule of ianiso (1 axis-wise, else simultaneous reduction);
// irebuild 1 when an update after a change was redone from scratch. An update of a leaf after a
// change with ianiso neither 1 nor 2 prints "IANISO NEITHER 1 NOR 2 " and ends the run (code 13).
void equivmet_aniso_(int n, int unused_ldbox, int unused_nocta, int unused, const double* eigvals,
                     const double* eigvec, const int* locta, const double* unused_octbox, double* eqmet,
                     const int* anisopt, const int* anisoct, int iocta, int iocl, int itype, int itask, int ianiso,
                     int isoshort, int& irebuild);
// Flags of the ancestors of iocta raised from its subtree flag.
void updtanisoeqmet_(int n, int unused, const int* locta, int* anisoct, int iocta);
// Every octant's flags and equivalent metric, bottom up, then the line "Skipped s octants (p%)".
// octstamp: one stamp per octant, istamp raised by 1; octstack of capacity mstack >= nocta, else
// "INCREASE MSTACK TO MATCH NOCTA" and ierr 1.
void equivmetsoct_(int n, int unused_ldbox, int nocta, int unused1, int unused2, const double* eigvals,
                   const double* eigvec, const int* locta, const double* unused_octbox, double* eqmet,
                   const int* anisopt, int* anisoct, int* octstamp, int& istamp, int mstack, int* octstack,
                   int ianiso, int isoshort, int& ierr);

// ---- insertion -------------------------------------------------------------------------------------

// Inserts point ipoin: a full leaf is split at its box middle (isplitmid 1) or at the median of its
// points, kept in the middle half of the box on each axis (a median at a box's edge, as points that
// arrive in sweep order give, would deepen the tree by one level per split); every new child gets its flags and equivalent metric and the split octant is rebuilt from
// them; then the leaf that takes the point and all its ancestors are brought up to date (flags only
// with isoshort > 0). ierr 1 with "  ## ERROR: INSPOIFILTER: INCREASE MPOLO " (n-3 > 101), "  ##
// ERROR: INSPOIFILTER: INCREATSE MOCTA " (fewer than 8 free octants; earlier splits stay), or for a
// non-finite coordinate or a metric that is not positive definite (nothing stored). A full leaf whose
// box is within 2^-kMaxOctDepth of the root's extents on every axis (depth kMaxOctDepth for middle
// splits) takes nothing: the point is left out with a warning, ierr 0.
void inspoifileqmet_(int ldcoor, int n, int ldbox, int mocta, int& nocta, int unused, int ipoin,
                     const double* coord, const double* eigvals, const double* eigvec, int* locta, double* octbox,
                     double* eqmet, const int* anisopt, int* anisoct, int isplitmid, int ianiso, int isoshort,
                     int& ierr, int& irebuild);
// Update after a change of a point's metric: not available. "   OCTANT INVALID" (ierr 1), "
// OCTANT SHOULD HAVE CONTAINED POINT" (ierr 2), or, for a leaf that holds points, "UPDATE
// updatefiltermet EXIT()" and the end of the run (code 13).
void updatefiltermet_(int n, int ldbox, int nocta, int unused1, const double* coord, int unused2, int unused3,
                      const int* locta, const double* octbox, const double* eqmet, int ipoin, int unused4, int& ierr);
// a(1..n) in decreasing order (2 <= n <= 8); "SORTUPTO8R ERROR  n= " for n <= 0.
void sortupto8r_(double* a, int n);
// list(1..n) reordered so that key(list(i)) (key indexed from 1) decreases.
void sortupto8rf_(int* list, const double* key, int n);

// ---- closeness checks ------------------------------------------------------------------------------

// Reusable search stack of the checks; cap is the largest number of octants it may hold.
struct FilMetWork {
  std::vector<int> stack;
  int cap = kMchk;
};

// ikeep 1 when no accepted point lies within metric length 0.71 of the candidate (xyz, mxyz), else 0:
// the candidate's leaf (getlenedg3_), then a depth-first search pruned by the equivalent metrics.
// nchk: split octants expanded, of which with the isotropic ordering. ierr 1 (ikeep 0) on a search
// stack overflow ("INCREASE MCHK").
void keeppolocmet_(int n, int ldbox, int unused1, int nocta, int unused2, const double* coord, const double* met,
                   int unused3, int& ncount, const double* xyz, const double* mxyz, int unused4, const int* locta,
                   const double* octbox, const double* eqmet, int unused5, const int* anisoct, int ianiso,
                   int isoshort, int& ikeep, int* nchk, int& ierr, FilMetWork* work = nullptr);
// The same pruned by one isotropic bound d2max (the largest squared size over the points).
void keeppoglomet_(int n, int ldbox, int unused1, int nocta, int unused2, const double* coord, const double* met,
                   double d2max, const double* xyz, const double* mxyz, int unused3, int unused4, const int* locta,
                   const double* octbox, int& ikeep, int unused5, int& ierr, FilMetWork* work = nullptr);
// The searches alone; ikeep 2 on entry asks for trace lines.
void filcloserloc_(int n, int ldbox, int unused1, int nocta, const double* coord, const double* met, int unused2,
                   int& ncount, const int* locta, const double* octbox, const double* eqmet, const double* xyz,
                   const double* mxyz, int unused3, int unused4, const int* anisoct, int ianiso, int isoshort,
                   int& ikeep, int* nchk, int& ierr, FilMetWork* work = nullptr);
void filcloserglo_(int n, int ldbox, int unused1, int nocta, const double* coord, const double* met,
                   const int* locta, const double* octbox, const double* xyz, const double* mxyz, double d2max,
                   int& ikeep, int& ierr, FilMetWork* work = nullptr);
// Pushes the children of octant iocta that may hold a point within reach, nearest on top. A child
// is dropped when sqrt(lam) times the Euclidean distance from the candidate to its box exceeds 0.71
// (aniso: 0.71 in single precision), lam the smaller of the candidate's smallest eigenvalue and the
// bound of the points below: 1/s, or (aniso) the child's smallest equivalent eigenvalue (an empty
// child is dropped). The metric length of the log-mean rule is at least the smaller of the two end
// lengths, so no point within 0.71 is lost. ierr 1 and "INCREASE MCHK" when the kept children do not
// fit in mchk.
void sort_children_(int n, int ldbox, int unused, const int* locta, const double* octbox, int mchk, int& nstack,
                    int* stack, const double* xyz, const double* mxyz, double s, int iocta, int& ierr);
void sort_children_aniso_(int n, int ldbox, int unused, const int* locta, const double* octbox, const double* eqmet,
                          int mchk, int& nstack, int* stack, const double* xyz, const double* mxyz, int iocta,
                          int& ierr);
// q = the point of box (xmin xmax ymin ymax zmin zmax) nearest to p.
void projptbox_(const double* p, const double* box, double* q);

// ---- tools -----------------------------------------------------------------------------------------

// Leaves of octants 1..nocta: largest, mean and smallest depth (root leaf 1), count, mean points per
// leaf, depth weighted by points (a mean over nothing is 0).
void octstats_(int n, int nocta, const int* locta, int& maxdep, double& meandep, int& mindep, int& nleaf,
               double& meanpts, double& wdep);
// Metric length (getlenedg3_ of kind `mode`) from xyz to the nearest point of octant iocta's box,
// measured with the octant's equivalent metric.
double distprect_(int unused, int ldbox, const double* octbox, const double* eqmet, int iocta, const double* xyz,
                  const double* mxyz, int mode);
// Turns np points and their metrics by theta about the vertical axis through the middle of their
// x-y bounding box.
void rotate_mesh_(int np, double* coord, double* met, double theta);
