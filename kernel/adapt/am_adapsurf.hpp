// The edge-based surface adaptation: the boundary edges too long (sqrt(2) or more in the metric)
// and too short (1/sqrt(2) or less) are listed, collapsed, split and their triangles swapped, then
// only the edges of the triangles that changed are listed again, cycle after cycle until a cycle
// changes nothing. Three phases: collapse with swaps; split with swaps on the triangles that touch
// a line or a corner; split with swaps everywhere. The surface is then smoothed frontally and
// swapped towards the background surface, and the mesh compacted. Every change goes through the
// cavity operator inside the edge operators, so the volume mesh stays valid.
#pragma once
#include "kernel/surface/am_srfcoll.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srfsplit.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "support/cols.hpp"

#include <memory>
#include <vector>

struct msh;

// The bounds of the edge lists.
inline constexpr double kAdapLong = 1.4142135623730951;
inline constexpr double kAdapShort = 0.7071067811865476;
// The cycle limit of a phase (at most limit + 2 cycles run).
inline constexpr int kAdapCycles = 2000;
// Counters of the error tables (one per error code).
inline constexpr int kAdapCodes = 1100;

// The proximity tests of the split's new points: the feature edges of a list of triangles (those of
// the split edge, then those of the surface cavity); the metric distance to the vertices of the
// border of the surface cavity (at most 128 listed); the distance of a line point to the ends of the
// line edges of its cavity.
SrfPointFilters am_adapfilters_();

struct FaceSwapWork;

// What the cycles of the phases share: the operators' mesh and work, their cavity options, the
// per-surface flags, the edge lists and the front, the operators' own counters (added to) with
// their error tables, and the lister's report arrays (irep, rrep: 10 entries each).
struct SrfCycleState {
  msh* mesh = nullptr;  // handed to the lister
  SrfEdgeMesh* m = nullptr;
  int* insiopt = nullptr;
  double* insropt = nullptr;
  Vec1<const int> tagsurf{nullptr}, fxsurf{nullptr};
  int verb = 0;       // iopt(71)
  double geo = 0.8;   // the swaps' geometric tolerance, dopt(84)
  SrfEdgeLists* el = nullptr;
  SrfFront* front = nullptr;
  SrfEdgeWork* ops = nullptr;
  FaceSwapWork* swaps = nullptr;
  SrfOpCounts* col = nullptr;  // collapses
  SrfOpCounts* ins = nullptr;  // splits
  int* nswap = nullptr;        // swaps and their refusals
  int* nswrej = nullptr;
  SrfErrTable swperr;
  int* irep = nullptr;
  double* rrep = nullptr;
};

// The operators' own work of a surface loop: their cavity options, counters and error tables
// (`ncodes` codes each; the counters are wired to the tables by the loop), their work records and
// the lister's report arrays. `state` hands them to the cycles with the loop's mesh, flags, lists
// and front.
struct SrfCycleWork {
  explicit SrfCycleWork(int ncodes);
  ~SrfCycleWork();
  int insiopt[kInsIoptLen] = {};
  double insropt[kInsRoptLen] = {};
  std::vector<int> errins, errcol, errswp;
  SrfOpCounts col, ins;
  int nswap = 0, nswrej = 0;
  std::unique_ptr<SrfEdgeWork> ops;
  std::unique_ptr<FaceSwapWork> swaps;
  int irep[4] = {0, 0, 0, 0};  // of the last listing: measured, long, short, near unit
  double rrep[4] = {0, 0, 0, 0};

  SrfCycleState state(msh* mesh, SrfEdgeMesh& m, Vec1<const int> tagsurf, Vec1<const int> fxsurf, int verb,
                      double geo, SrfEdgeLists& el, SrfFront* front);
};

// The four totals of the surface adaptation.
struct SrfCycleTotals {
  int inserted = 0, removed = 0, swapped = 0, moved = 0;
};

// The long (length >= hlong) and short (<= hshort) edge lists of the triangles of the first front
// list (all boundary triangles when it is empty) in lister mode `mode` (kEdgeAll ...); status
// becomes 1 when a list is full.
void am_adapsurflist_(SrfCycleState& s, int mode, double hlong, double hshort, int& status);

// The cycle loop of one phase, on the lists the caller built: each cycle runs the enabled operators
// in the order collapse, split, swap, smoothing (adding their counts to the totals; after each of
// the first three a status of 1 ends the loop), then ends the loop when the cycle changed nothing
// or more than `limit` cycles ran (at most limit + 2 cycles), prints its line at verbosity 1 or
// more ("  %10d in front %10d removed %10d inserted %10d swapped %10d rejected ") and lists again
// the edges of the triangles the cycle touched, emptying the front.
void am_adapsurffront_(SrfCycleState& s, int mode, double hlong, double hshort, bool split, bool collapse, bool swap,
                       bool smooth, int limit, SrfCycleTotals& tot, int& status);

// The edge-based adaptation of the surfaces r with tagsurf(r) = 1 (nsurf references) on the
// operators' mesh m (m.cav.srfflag is set to fxsurf, the complement of tagsurf, which the geometric
// swaps read too). The options iopt(50) (split phases), (51) (collapse phase), (52) (geometric
// swaps), (53) (smoothing), (55), (71), (80), (84), (87), (89), (93), dopt(1), (84); iopt(80)
// becomes -1 when no surface is to be adapted or a triangle has a surface reference below 1.
// el: the long and short edge lists (capacity el.medge each); front: the two lists of the
// triangles the operators create (capacity m.cav.mface each). qf, qe: the caller's quality pair,
// set to -1.9 and -1.0. status: 0, or 1 when a list filled up or an operator ran out of room (the
// caller then skips the volume stage). The mesh comes back fully compacted, the surface germs
// m.base rebuilt.
void am_adapsurf_(msh* mesh, int* iopt, double* dopt, SrfEdgeMesh& m, int nsurf, Vec1<const int> tagsurf,
                  Vec1<int> fxsurf, SrfEdgeLists& el, SrfFront& front, double& qf, double& qe, int& status);
