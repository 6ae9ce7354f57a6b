// Removal of the Steiner points of a generated mesh: the ball of each is re-meshed through the
// cavity operator as the ball of one of its boundary vertices, its edges reconnected one by one when
// no vertex takes the whole ball.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// Reductions of one ball tried before a Steiner point is given up.
inline constexpr int kSteinerMaxReductions = 64;

// Tries to remove every vertex numbered npnost + 1 .. m.npoin that is not a boundary point and
// holds a live germ: its ball (from the germ) goes to its best reconnection vertex
// (bstinsvolcav_) through insmetgen_; with none, am_cavreduball_ reduces the ball and the attempt
// starts again from the germ it returns, at most kSteinerMaxReductions times (a vertex stopped on
// that bound is reported and rejected). The tetrahedra of the domains whose tagvol is 1 are marked
// in m.lelem for the quality tables before and after; "before-optim.meshb" and "before-optim.solb"
// are written at every call. The operator runs with its own options (constrained tetrahedra and
// surfaces, volume only, no growth) and every one of the nsurf surfaces blocked. nrem and nrej: the
// points removed and the points tried and kept; both are printed.
void am_remsteiner0_(CavMesh& m, int nsurf, Vec1<const int> tagvol, int npnost, CavWork& w, int& nrem, int& nrej);

// The diagnostics and the removal around bad tetrahedra: prints the thin tetrahedra (squared
// smallest height at most htar2, with the metric length of their shortest height and their
// normalised quality), the interior vertices within metric length 0.3 of the surface (located from
// the triangles of their tetrahedra; warned about when their tetrahedron is thin), then, for every
// tetrahedron present at the start of the removal, of a selected domain and of normalised quality
// above qtarn, tries its vertices in order: the ball of a vertex goes to its best reconnection
// vertex when that halves the ball's worst quality (strictly), after which the next tetrahedron is
// taken; otherwise a ball whose boundary holds more than 16 points (11 for a boundary point) is
// reduced edge by edge. fnorm (3 per triangle) receives the unit normals of the live triangles.
// The quality tables, the debug files and the options are those of am_remsteiner0_.
void am_remsteiner_(CavMesh& m, int nsurf, Vec1<const int> tagvol, double htar2, double qtarn, Cols<double> fnorm,
                    CavWork& w);
