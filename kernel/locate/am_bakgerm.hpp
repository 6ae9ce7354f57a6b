// Background germs: the first element of a localisation walk on the background surface, found with
// the octrees built over the background's boundary vertices, boundary triangles and line edges.
// Each search tries boxes k = 0, 1, 2, ... centred on the point's octree coordinates
// s = (P - origin) * scale, of half-width 4 k times the smallest octant extent along each axis, and
// measures exactly every candidate of the first box that yields one.
//
// Results are set at entry: the vertex `ipclo`, triangle `ifac` or edge `iedge` found (0 = none),
// the distance and `ierro` (0 = success); the closest point and its weights are written only when a
// germ is taken. Every search has a bound on the number of boxes it tries. No search ends the run.
#pragma once

#include <vector>

#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kGermMclop = 50000;  // candidate vertices of the point search
inline constexpr int kGermMcloo = 6400;   // leaves and edges of the edge searches
inline constexpr int kGermMaxPointTries = 1000;
inline constexpr int kGermMaxEdgeTries = 101;

// The frame of the octrees: a point P is searched at (P - origin) * scale; `ext` is the smallest
// octant extent along each axis (oct_box_).
struct OctFrame {
  double origin[3] = {0, 0, 0};
  double scale = 1.0;
  double ext[3] = {1, 1, 1};
};

// A point octree (locta: kLdPointOct integers per octant, bocta: 6 doubles per octant).
struct PointOctView {
  const int* locta = nullptr;
  const double* bocta = nullptr;
};

// A face or edge octree (locfa: ldoct integers per octant, boxoc: 6 doubles per octant).
struct FaceOctView {
  int ldoct = kLdFaceOct;
  const int* locfa = nullptr;
  const double* boxoc = nullptr;
};

// Work lists of the searches, sized once by the caller and reused.
struct GermWork {
  GermWork() : lclop(kGermMclop), lcloo(kGermMcloo), lclof(kGermMcloo) {}
  std::vector<int> lclop;
  std::vector<int> lcloo, lclof;
  OctPointQueryWork pq;
};

// Nearest background boundary vertex. With the type test on (itypetest = 1) only vertices whose
// bboni entry 4 equals `itype` count; with the normal test on only those whose normal (bbonr
// entries 3-5) has a positive dot with `normal`. `dist2` the squared distance.
void am_prjpoin_(int itypetest, int inortest, Cols<const double> coorb, Cols<const double> bbonr,
                 Vec1<const int> lpobb, Cols<const int> bboni, const PointOctView& oct, const OctFrame& fr,
                 int iver, int itype, const double* coop, const double* normal, int& ipclo, double& dist2,
                 int& ierro, GermWork& work);

// Nearest background triangle (of surface `isurf` when isurf >= 1). `lcloo` and `lclof` are the
// caller's two work lists of `mclof` entries. Results: ifac, ipclo (the vertex of largest weight),
// copro, dist and dist2 (the same distance), bary (isinface2loc_'s local coordinates), ierro.
void am_findgermfac_(int nface, Cols<const double> coorb, Cols<const int> bfasb, Vec1<const int> lfasb,
                     Cols<const double> rfacb, StampCounter& counter, Vec1<int> stamp, const FaceOctView& oct,
                     const OctFrame& fr, int mclof, int* lcloo, int* lclof, int iver, int isurf,
                     const double* coop, int& ifac, int& ipclo, double* copro, double& dist, double& dist2,
                     double* bary, int& ierro);

// Nearest background line edge (inpoeb: 4 integers per edge, the two ends first). Results: iedge,
// ipclo (the end of larger weight), dist, copro, w = (weight of the first end, of the second), ierro.
void am_findgermedg_(int nedge, Cols<const double> coorb, Cols<const int> inpoeb, const FaceOctView& oct,
                     const OctFrame& fr, const double* coop, int& iedge, int& ipclo, double& dist, double* copro,
                     double* w, int& ierro, GermWork& work);
// The same among the edges whose line reference (ledgb) equals `iref` (>= 1), widening the box
// until one of them has been measured.
void am_findgermedgtopo_(int nedge, Cols<const double> coorb, Cols<const int> inpoeb, Vec1<const int> ledgb,
                         const FaceOctView& oct, const OctFrame& fr, int iref, const double* coop, int& iedge,
                         int& ipclo, double& dist, double* copro, double* w, int& ierro, GermWork& work);
// The same among the edges of any other reference, in the point's own octant only.
void am_findgermedgnoref_(int nedge, Cols<const double> coorb, Cols<const int> inpoeb, Vec1<const int> ledgb,
                          const FaceOctView& oct, const OctFrame& fr, int iref, const double* coop, int& iedge,
                          int& ipclo, double& dist, double* copro, double* w, int& ierro, GermWork& work);

// The distinct triangles of surface `isurf` (any when < 1) in the listed leaves (0-based list of
// ncloo leaves), marked with a fresh stamp, into lclof (room for mclof). ierro 1 when full.
void transfaocisurf_(const FaceOctView& oct, int ncloo, const int* lcloo, int isurf, Vec1<const int> lfasb,
                     StampCounter& counter, Vec1<int> stamp, int mclof, int& nclof, int* lclof, int& ierro);

struct LocSurface;

// Orientation of the background surface against the current boundary, component by component: the
// centroid of the first current triangle of each component (first_cur, ncur of them) is located on
// the background (back, whose faces and neighbours are bfasb and fsufb) from the germ of its first
// vertex with the normal-tested surface walk; when the triangle found faces the other way, its
// background component (comp_back, first triangles first_back) is turned over as a whole and the
// number of turned triangles is printed and added to nturned. A component whose centroid is not
// located is left as it is, with a warning. Different component counts change nothing. germ (per
// background vertex) is rewritten; stamp/counter serve the walk; stack (mstack) and lwork (one per
// background triangle) are work.
void am_backori_(int ncur, Vec1<const int> first_cur, Cols<const double> coord, Cols<const int> bface,
                 Vec1<const int> lfasu, int nback, Vec1<const int> first_back, Vec1<const int> comp_back,
                 const LocSurface& back, Cols<int> bfasb, Cols<int> fsufb, Vec1<int> germ, StampCounter& counter,
                 Vec1<int> stamp, int mstack, Vec1<int> stack, Vec1<int> lwork, int& nturned);

struct BackLines;

// The background seen by the projections: the surface, its boundary-point tables (bbonr ld 5,
// bboni ld 6: entry 4 the type, 0 corner, 1 line, 2 surface; entry 5 the line or surface
// reference), the germ triangle of each vertex (0 = none) and the point octree with its frame.
struct PrjBack {
  LocSurface surf;
  Cols<const double> bbonr;
  Vec1<const int> lpobb;
  Cols<const int> bboni;
  Vec1<const int> germ;
  PointOctView oct;
  OctFrame fr;
};

// Projection of `coop` (normal `normal`, surface reference `iref`, any when < 1) onto the background
// surface. Boxes k = 1, 2, ... give candidate vertices, each measured once per call (vstamp, one per
// vertex): a boundary vertex with a germ, of surface `iref` (a surface point by its reference, a
// corner or line point by a triangle of that reference in its surface ball) whose normal has a
// positive dot with `normal`. From the nearest one the normal-tested surface walk runs (fstamp, one
// per triangle); a failed walk widens the box by ten steps. With iswitch 0 copro first takes the
// vertex's position. Results: ifac, ipclo (its vertex of largest weight), copro, bary, dist and
// ierro (0 success, 1 failure with its message). The search ends once its box holds the octree.
void am_prjsurf_(const PrjBack& b, StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, int iver,
                 const double* coop, const double* normal, int iref, int iswitch, int& ifac, int& ipclo,
                 double* copro, double* bary, double& dist, int& ierro, GermWork& work);

// The variant that starts two surface walks (normal and reversed normal) from every new candidate
// vertex with a germ, boxes from k = 0, the nearest triangle over all walks of the first box that
// yields one winning. No triangle found (or a failed octree query) returns ierro 1 after its
// message and the debug surface "germ.meshb"; it never ends the run.
void am_prjsurf0_(const PrjBack& b, StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, int iver,
                  const double* coop, const double* normal, int iref, int& ifac, int& ipclo, double* copro,
                  double* bary, double& dist, int& ierro, GermWork& work);

// Projection onto the background line between the surfaces ref1 and ref2 of the point: the nearest
// new candidate vertex with a germ (with itypetest 1 of a type not above `itype`; a corner having
// triangles of both surfaces in its surface ball, any other a normal of positive dot with `normal`),
// boxes k = 0 .. 10000, then the line walk am_linloc_ from it (vstamp and emark as it takes them).
// Results: iedge, copro, w (weights of the edge's ends), dist, ierro (0 success).
void am_prjline_(const PrjBack& b, const BackLines& lines, StampCounter& counter, Vec1<int> vstamp,
                 Vec1<int> fstamp, Vec1<int> emark, int itypetest, int iver, int itype, const double* coop,
                 const double* normal, int ref1, int ref2, int& iedge, double* copro, double* w, double& dist,
                 int& ierro, GermWork& work);
