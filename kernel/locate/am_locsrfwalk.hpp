// Surface localisation walks: from a germ triangle near a point, find the triangle of a surface
// triangulation that holds the point's nearest point, that nearest point and its local coordinates.
// The walks measure candidate triangles with isinface2loc_ and move from the best one across the
// side or around the vertex where its nearest point was clamped, as long as the distance strictly
// falls.
//
// The surface: `coord` 3 doubles per vertex (leading dimension 3), `faces` and `fsufa` with one
// column per triangle (entries 1-3 the vertices / the triangle across side k, below 1 when the side
// cannot be crossed; a first vertex that is not positive marks a deleted triangle), `lfasu` the
// surface reference of each triangle, `rface` the unit normal of each triangle (3 doubles). `stamp`
// holds one visit stamp per triangle and is used with `counter` (never cleared).
//
// Results: `ifclo` the triangle found (0 when none), `bary` and `copro` its local coordinates and
// nearest point as isinface2loc_ returns them (unnormalised inside), `dist` the distance (1e25 when
// nothing was found) and `ierro` (0 success, 1 failure; the neighbourhood walk may return its
// neighbourhood search's code). `iref` >= 1 restricts the candidates to that surface reference.
// Every walk is bounded: more steps than there are triangles ends it with ierro 1 and a message.
// `idebug` = 1 prints traces and writes the surface with the point and what was found to
// "germ.meshb" (am_surloc0_, am_surloc1_: after a failure; am_surloc1q0_, am_surloc_: after every
// end). Nothing allocates; the candidate lists live on the stack.
#pragma once

#include <cstdint>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kSurlocBallCap = 2056;   // triangles of one vertex ball or neighbourhood
inline constexpr int kSurlocGuessCap = 1024;  // triangles of a ball of the guesses
inline constexpr int kSurlocNvoiLevel = 20;   // sides crossed by the neighbourhood walk

// The surface triangulation seen by the walks (views on caller-owned arrays).
struct LocSurface {
  int npoin = 0;
  int nface = 0;
  Cols<const double> coord;  // ld 3
  Cols<const int> faces;     // ld >= 3
  Vec1<const int> lfasu;
  Cols<const int> fsufa;     // same ld as faces
  Cols<const double> rface;  // ld 3; may be empty for the walks that compute normals
};

// The general walk with a normal test against the stored face normals (dot > 0.1, every candidate
// when `normal` is the zero vector). First candidates: the ball of the vertex of `ifage` nearest to
// `coop`, then (when none was accepted) the balls of vertices 2 and 3 of `ifage`. A side step onto
// another reference ends with ierro 1, unless the point lies on that side (within 1e-12 of its
// length: a line or corner point on the border of its surface), which ends with success.
void am_surloc0_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                 const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                 double& dist, int idebug, int& ierro);

// The older form with the caller's threshold `dotmin` (dot > dotmin, no zero-normal rule), also on
// the side steps, an early stop at an accepted candidate inside or closer than 1e-10, and retries
// from the germ's vertices in order of increasing distance. `ip` names the point (traces only).
void am_surloc00_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ip,
                  const double* normal, int iref, int ifage, double dotmin, int& ifclo, double* bary,
                  double* copro, double& dist, int idebug, int& ierro);

// The search over a list of germs: one walk of am_surloc00_ (threshold 0.1, every candidate for a
// zero `normal`) from `ifage`; when it fails, one walk from each triangle within three sides of the
// best triangle found (of `ifage` when none), up to the first walk that succeeds. A walk's result
// replaces the outputs only when strictly nearer; ierro is that of the last walk.
void am_surloc0old_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ip,
                    const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                    double& dist, int idebug, int& ierro);

// A depth-first search over a stack of at most 1024 triangles seeded with `ifage` (or, when the germ
// has another reference or fails the normal test, with the first triangle up to five sides away that
// passes both; none gives ierro 2). A triangle is measured when its dot with `normal` is at least the
// threshold (0.1, -1 for a zero `normal`) and its plane is not farther than the best distance; an
// accepted triangle pushes the triangles across its clamping side or around its clamping vertex. Ends
// at a distance at or below 1e-10 or an empty stack; ierro 1 when nothing was accepted. No traces.
void am_surloc01_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                  const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                  double& dist, int idebug, int& ierro);

// The same walk with face normals computed from the vertices, the strict test dot > 0 (a zero
// `normal` accepts nothing), and an early stop at an accepted candidate inside or closer than 1e-10.
// First candidates: the balls of vertices 1, 2, 3 of `ifage` in turn.
void am_surloc1_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                 const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                 double& dist, int idebug, int& ierro);

// As am_surloc1_, the candidates being the neighbourhood of the start triangle (up to 20 sides
// away, at most 2056 triangles) instead of a vertex ball.
void am_surloc1q0_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                   const double* normal, int iref, int ifage, int& ifclo, double* bary, double* copro,
                   double& dist, int idebug, int& ierro);

// The walk without normal test: first candidates the ball of `ivert` (iref < 1) or of the first
// vertex of `ifage` whose ball holds a triangle of reference `iref`; early stop as am_surloc1_; a
// side step may enter another reference.
void am_surloc_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop, int ivert,
                int iref, int ifage, int& ifclo, double* bary, double* copro, double& dist, int idebug,
                int& ierro);

// Germ guesses. am_guesssurloc1_: the triangle of the balls of the three vertices of `ifage` whose
// stored normal is best aligned with `normal` (first on ties). am_guesssurloc2_: the nearest
// triangle of those balls whose dot with `normal` is at least 0.99 times the best dot so far.
void am_guesssurloc1_(const LocSurface& s, const double* normal, int iref, int ifage, int& iguess, int& ierro);
void am_guesssurloc2_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, const double* coop,
                      const double* normal, int iref, int ifage, int& iguess, int& ierro);

// am_guesssurloc0_: over the ball of `ivert` around `ifage` only, the triangle nearest to `coop` by
// its plane distance whose dot with `normal` is at least 0.99 times the best dot so far.
void am_guesssurloc0_(const LocSurface& s, const double* coop, const double* normal, int iref, int ivert, int ifage,
                      int& iguess, int& ierro);

// The next triangle of a walk from `iface` by the local numbers `ineg` (1..3) of its nneg negative
// coordinates: one: the neighbour across that side (0 when stamped with `stampval` or, iref >= 1,
// of another reference; a value below 1 as it stands); two: one side drawn at random (from the
// caller's generator state `rng`) and taken when positive, unstamped and of the reference, else the
// other side's neighbour (0 when stamped, below 1 as it stands, no reference test). Another count
// prints " ## ERROR: NEXTFAC: STRANGE CONFIGURATION ", ierro 1 and iface 0.
void nextfac_(Cols<const int> fsufa, Vec1<const int> lfasu, int stampval, Vec1<const int> stamp, int iref, int nneg,
              const int* ineg, int& iface, int& ierro, std::uint64_t& rng);

// A germ of reference `iref` near `istart`: over neighbourhoods of 1 to 5 rings (at most 1024
// triangles), the first live triangle in breadth-first order with that reference whose stored
// normal has a dot with `dir` strictly above `threshold`; 0 when none.
void am_findfagerm_(const LocSurface& s, StampCounter& counter, Vec1<int> stamp, double threshold, int istart,
                    int iref, const double* dir, int& ifound);

// Unit normal (V2 - V1) x (V3 - V1) of the triangle with vertex numbers tri[0..2], the zero
// vector when degenerate.
void surfwalk_face_normal(Cols<const double> coord, const int* tri, double* n);
