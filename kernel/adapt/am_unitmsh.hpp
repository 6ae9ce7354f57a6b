// Remeshing to unit edge lengths in the metric: the surface stage (mode 1), the volume stage
// (mode 2), or both in one call (any other mode).
#pragma once

#include "support/cols.hpp"

struct msh;
struct AdaptRun;
struct SrfBackground;
struct SrfPlaceBack;

// The stage driver. `status` is set to 0 on entry and to 1 by a surface stage that meets a fatal
// condition, which then skips the volume stage. The surface stage (surface adaptation on, iopt(80)
// at least 1) runs a coarsening volume pass, the re-projection of the boundary and up to five runs
// of the edge-based surface adaptation, or with "-snew" (iopt(88) not 0) the global surface road of
// am_unitmsh_snew.hpp. The volume stage needs point capacity +
// tetrahedron capacity <= the work length (else it ends the run, code 13).
void am_unitmsh_(msh& m, int mode, int first, AdaptRun& run, int& status);

// The volume stage alone: iopt(95) other than 1 ends the run with code 15 after its two lines, a
// work length below point capacity + tetrahedron capacity with code 13; then the volume loop (its
// local-work form with `locwk`) and its timer line.
void am_unitmshvol_(msh& m, AdaptRun& run, bool locwk);

// The metric background surface of new boundary points: the boundary of the record's background
// volume, its triangle stamps on `counter`.
class StampCounter;
SrfBackground am_srfmetback_(msh& r, StampCounter& counter);

// The late mend of the finished volume mesh (after its optimisation), for the worst tetrahedra of
// the adapted domains, quality worse than 3 (printed scale). First, with surface adaptation on,
// their surface points on adapted surfaces slide in their wall, through the target move
// movptoemet_, kept only when the worst tetrahedron of the point's shell gets better (the volume
// optimisation never moves a boundary point): in its plane where every boundary triangle around
// the point lies in one plane, else, inside one curved surface, to targets put back onto the run's
// background surface (run.back; not with a CAD model, the projection plug-in or the chord
// tolerance). Then those worse than
// 5 whose vertex lies beside an edge of its opposite face (a cap) re-mesh the vertex's ball with
// the edge's shell by the cavity operator from a point at the vertex's foot on the edge, kept only
// when every new tetrahedron is better: an interior vertex moves there (on an interior edge); with
// surface adaptation on and a tetrahedron worse than 8, a wall point of a flat wall gives way to a
// new point of its wall there (on an edge of its wall triangle inside that wall). Then those with an edge shorter than 0.7071 in
// the metric offer the interior
// ends of that edge to the gated collapse remvolworst_ (no boundary triangle changes). Last, the
// tetrahedra worse than 2.5 move their interior points towards the apex that makes them regular in
// their mean metric, through movptoemet_ with the same shell gate, a target taken only when the point keeps at
// least as many edges in the unit range; a point of the 16 worst of them, when all four of its
// tetrahedron's vertices are interior, that no such target moves
// gets a round of finer steps in the unit range widened by 15 % (each of its edges ends in
// [0.6149, 1.6263] or no farther from it than it was). Returns the wall points moved plus the caps collapsed plus
// the vertices removed plus the interior points moved. When it is not 0, the work list m.ledg1(1..nnew)
// (capacity m.nwmax) holds the seeds of the optimisation that follows: the tetrahedra made and
// those of the moved shells, then every other live tetrahedron still worse than the bound; the
// deleted tetrahedra are left for that optimisation's compaction. At verbosity 2 and more it
// prints one line of counts.
int am_unitmshworst_(msh& m, AdaptRun& run, int& nnew);
// The bound of the late mend: the quality (printed scale, 1 for the regular tetrahedron) above
// which a finished mesh's tetrahedron is mended.
inline constexpr double kLateMendWorst = 3.0;

// Where the late mend stands: the worst stored quality (larger is worse) of the live tetrahedra it
// may list (those of the domains d with tagvol[d] = 1; in a subdomain run none with a vertex of a
// held one) and how many of them are worse than its bound (3 on the printed scale).
struct MendStanding {
  double worst = 0.0;
  int bad = 0;
};
MendStanding am_unitmshworststanding_(const msh& m, Vec1<const int> tagvol);

// The sag off a curved wall of the straight edge from xa to xb, from the wall's unit normals na and
// nb at its ends (null where an end carries none of the wall's own, a line point or a corner, say):
// on a circular arc a chord of length L at the angle b to the tangent plane of an end sags
// (L / 2) tan(b / 2), b taken at the end where it is largest. 0 on a flat wall; -1 when neither end
// has a normal.
double am_chordsag_(const double* xa, const double* xb, const double* na, const double* nb);

// Whether the swap of the wall edge x[0] x[1] of two wall triangles to x[2] x[3], their opposite
// vertices, sags off the wall no more than the five edges of the two triangles (am_chordsag_, the
// normals n[i] at x[i], null where there is none): so on a flat wall and along a cylinder, where a
// quadrilateral's diagonals sag as its sides do, but not on a sphere's long diagonal. False when
// the new edge has no normal at either end. The late mend's wall-edge swap takes a new edge longer
// than the long bound and than the edge it replaces only when this holds, and under the chord
// tolerance ("-geotol") any new edge only when this holds.
bool am_wallswapsag_(const double* const x[4], const double* const n[4]);

// Where new boundary points go: the run's background surface (metsrf: the metric background's,
// null: that one too) and lines, with their stamps.
SrfPlaceBack am_srfplacement_(msh& r, AdaptRun& run, const SrfBackground* metsrf);

// The unit-length step of the local-work run: mode 1 the surface phase, 2 the volume phase, any
// other both. `counter` is cleared; `stop` is set to 0 on entry and skips the volume phase when a
// surface phase sets it. The surface phase (iopt(80) at least 1) runs between the scaling of the
// surface metric (am_doscalesrfmetric_) and its restoration with the re-interpolation of the
// boundary metrics from the background surface (am_unscalesrfmetric_; no scaling without a
// background surface), its timer line always printed. The volume phase (iopt(90) at least 1, tetrahedra, iopt(84) not 1) runs am_unitmshvol_
// with the local-work loop.
void am_unitmsh_locwk_(msh& m, int& counter, int mode, int first, AdaptRun& run, int& stop);

// The surface phase of that step inside the scaling: the coarsening pass of the local-work volume
// loop, then up to five runs of the edge-based surface adaptation while the surface size sources
// still correct metrics (iopt(88) 0) or the "-snew" road. `stop` 1 when a surface operator met a
// fatal condition.
void am_unitmshsrf_locwk_(msh& m, AdaptRun& run, int& stop);

// The line pass alone on the record: its boundary lines remeshed to its metric (usrmet1) against
// the run's background, every surface of the record's tags; the counts go back into the record.
void am_unitmshline_(msh& m, AdaptRun& run);
