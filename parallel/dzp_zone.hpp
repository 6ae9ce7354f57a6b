// The edge of the zone a worker leaves for the next pass.
//
// The kept part of a worker is final: no later pass changes it, and the next pass freezes the
// faces between it and the zone. A poor kept tetrahedron at that edge therefore stays poor, and
// so do the tetrahedra the next pass builds on its frozen faces. Where the metric is strongly
// stretched (sizes a hundred times smaller across a layer than along it) the frozen faces of the
// worker's own interface spoil more than the one layer of tetrahedra round them that the zone
// holds, and it is in the target's sizes that the spoilt part shows: beyond the zone lie
// tetrahedra of poor shape and edges far from unit length. The zone then takes the poor
// tetrahedra at its edge too, with the balls of their vertices, so that the cut passes through
// good tetrahedra of about unit edges and the next pass remeshes the others with their
// neighbourhood free.
#pragma once
#include <vector>

#include "support/cols.hpp"

struct msh;
struct TetBalls;

// Rounds of the growth: each takes the poor kept tetrahedra that share a vertex with the zone.
inline constexpr int kZoneRounds = 6;
// The printed quality (1 for the regular tetrahedron of the metric, larger is worse) above which
// a kept tetrahedron at the edge of the zone joins it: the mean ratio 0.5.
inline constexpr double kZoneWorst = 2.8284271247461903;
// The edge lengths in the metric (as the remeshing measures them) outside which a kept tetrahedron
// at the edge of the zone joins it: wider than the unit range [1/sqrt 2, sqrt 2], which the
// remeshing leaves some edges outside everywhere.
inline constexpr double kZoneShortest = 0.6;
inline constexpr double kZoneLongest = 1.7;

// The zone (`coltet` 1; the kept part 0) takes, round after round, every kept live tetrahedron
// that shares a vertex with it and is poor in the metric (`usrmet1`): its quality (the kernel's
// measure) worse than `worst` (printed scale), or an edge shorter than `shortest` or longer than
// `longest` (no length bound when `longest` is not above 0); with such a one, every tetrahedron
// round its vertices joins, and a poor tetrahedron that joined that way takes the balls of its
// own vertices in the next round. Returns the number of tetrahedra that joined the zone. An empty
// zone stays empty.
int dzp_growzone(msh& m, const TetBalls& balls, double worst = kZoneWorst, double shortest = kZoneShortest,
                 double longest = kZoneLongest, int rounds = kZoneRounds);

// Rounds of the notch filling below: each takes the kept tetrahedra that the rounds before left
// with two faces or more towards the zone.
inline constexpr int kNotchRounds = 16;
// The stretch of a vertex metric above which the filling below takes place: the cube of the mean
// of its eigenvalues over their product (1 where isotropic; 2 at sizes twice smaller in one
// direction than in the two others).
inline constexpr double kNotchStretch = 2.0;

// The zone (`coltet` 1; the kept part 0) takes every kept live tetrahedron with two faces or more
// towards it (face neighbours in `esuel`), round after round while one joins (at most `rounds`);
// then, once, the kept face neighbours of every zone tetrahedron with two faces or more towards
// the kept part, and the rounds of the first kind again; then, once, the kept tetrahedra round the
// vertices (`balls`) of every zone tetrahedron whose four vertices all lie on kept tetrahedra, and
// the rounds again. The next pass freezes the cut and its vertices. A kept tetrahedron jutting
// into the zone with two faces leaves an edge of the cut round which the kept part holds that one
// tetrahedron, and the next pass fills the rest of the turn round the frozen edge by two or three
// tetrahedra that are all the flatter as the jutting one is slim; a zone tetrahedron in a wedge of
// the kept part, or in a crevice where the cut folds back within one tetrahedron, leaves the next
// pass a place that only a tetrahedron on four frozen vertices can fill. In a thin layer of an
// anisotropic metric no later pass can mend either: on the 1M cube of the domain-split bench
// coarsened to the "linear" metric the two worst tetrahedra of the split at four workers (0.34 and
// 0.37, the serial worst 0.46) stood on two faces of one first-pass tetrahedron; with those filled
// the worst at four workers (0.44) filled such a wedge, and at eight workers (0.25) a crevice.
// The wedges are widened once only: widened again and again they spread the zone over the whole
// subdomain. Only tetrahedra with a vertex whose metric (`usrmet1`) is stretched beyond `stretch`
// take part: where the metric is about isotropic the next pass fills those places with tetrahedra
// of its own sizes, and on the refinement of the domain-split bench the filling everywhere left a
// fifth more tetrahedra to the later passes, for a tenth more work of the split and worst elements
// better on some cubes and worker counts, worse on others. Returns the number of tetrahedra that
// joined. An empty zone stays empty.
int dzp_fillzonenotches(msh& m, const TetBalls& balls, int rounds = kNotchRounds, double stretch = kNotchStretch);

// The zone (`coltet` 1; the kept part 0) takes the live tetrahedron on the far side of every
// triangle of the surfaces (`bface`, linked in `esuel`) that lies between two tetrahedra, a surface
// between materials or inside a domain, when the near one is in the zone, until no such triangle
// has one side kept and the other in the zone: the next pass remeshes such a triangle with both
// sides, where a cut through it would leave a copy on either side, remeshed apart. Returns the
// number of tetrahedra that joined.
int dzp_closezone(msh& m);

// The split's last mend.
//
// A kept part is final and every later pass freezes the faces between it and the zone it remeshes,
// with their vertices: a tetrahedron a worker kept worse than the late mend's bound stays so
// through every later pass, and one on such a face could not be mended with its vertices free.
// Once the passes are done, the road gathers the pieces that hold such a tetrahedron or its
// neighbours and remeshes the tetrahedra round it, old cuts and all, in one more subdomain.

// The kernel's quality of the tetrahedron of vertices e (4, from 1) in the vertex metrics `met`
// (kernel order), unscaled (larger is worse); the invalid quality for one that is flat or inverted
// or cannot be measured.
double dzp_tetquality(Cols<const double> x, Cols<const double> met, const int* e);

// The live tetrahedra of m worse than `worst` (printed scale) in the metric (`usrmet1`, the
// kernel's measure), increasing. With `piece` not 0, only those of that piece (`coltet`).
std::vector<int> dzp_poortets(const msh& m, double worst, int piece = 0);
// The worst quality (printed scale) of the live tetrahedra of m, of piece `piece` when it is not 0
// (`coltet`); 0 for none.
double dzp_worstquality(const msh& m, int piece = 0);
// What the remeshing reached where no frozen face held it, as the serial run remeshes: over the
// live tetrahedra (of piece `piece` (`coltet`) when it is not 0) with no vertex within `rings`
// rings of vertex balls of a face of a reference at or above `firstCut` (the cuts between pieces;
// one ring: no vertex on such a face), the worst quality (printed scale); `any` false (and the
// worst 0) for none.
struct AwayQuality {
  double worst = 0;
  bool any = false;
};
AwayQuality dzp_awayquality(const msh& m, int piece, int firstCut, int rings = 1);

// The zone of the last mend: the tetrahedra round the `seeds` (vertices), then `layers` - 1 times
// the tetrahedra round the vertices of those taken, so that the seeds and their neighbours are
// free in the zone. `zone` gets one flag per tetrahedron (1 in the zone); returns the zone's size.
int dzp_mendzone(const msh& m, const TetBalls& balls, const std::vector<int>& seeds, int layers,
                 std::vector<char>& zone);

// The reach of the zone from the interface, in unit lengths of the metric: two edges of the
// target's size, as the tetrahedra touching the interface with the balls of their vertices span
// where the worker's mesh has edges of about unit length there.
inline constexpr double kZoneReach = 2.0;

// The shortest edge of the unit range [1/sqrt 2, sqrt 2].
inline constexpr double kUnitShortest = 0.7071067811865476;

// The zone (`coltet` 1; the kept part 0) takes every kept live tetrahedron with a vertex nearer
// than `reach` to the fine part of the interface (the ends of the edges shorter than kUnitShortest
// of the live triangles of reference `itfref`, in `bface` and `lfasu`), the distance being the
// length in the metric (`usrmet1`) of the shortest path along edges. The next pass remeshes the
// zone between the frozen cuts of the kept parts on either side of the interface, and fills it
// with tetrahedra of unit edges only where it is a few edges of the target thick. The tetrahedra
// touching the interface and the balls of their vertices give that on a mesh of unit edges, not
// where the worker's mesh is graded from frozen interface faces finer than the target: on the 1M
// cube of the domain-split bench coarsened to sizes 0.045 to 0.075 the cut vertices lay 1 to 2.75
// unit lengths from the interface (most about 1.75, 3 and more on its refinement), the later
// passes remeshed slabs two or three edges thick between frozen cuts, and every pass left some
// four times the serial run's share of edges shorter than 1/sqrt 2, the split's share in range
// 0.16 to 0.29 points below the serial one (0.10 to 0.15 with the zone reaching two unit lengths
// from the fine faces). Returns the number of tetrahedra that joined; without an interface
// triangle shorter than the unit range nothing joins.
int dzp_widenzone(msh& m, const TetBalls& balls, int itfref, double reach = kZoneReach);

// Where no mesh of unit edges can follow the metric. Along a thin layer whose direction turns (a
// metric stretched across a curved surface), an edge of unit length along the layer at one end
// leaves it at the other: its far end lies off the layer by the turn times the stretch, in sizes
// across the layer. Where that offset over one unit length exceeds sqrt(kZoneLongest^2 - 1), the
// edge measured at its far end is longer than the zone's bound kZoneLongest: every tetrahedron
// there is poor by the zone's rule (dzp_growzone) in the serial output as in any other, and the
// zone's growth takes it wherever it reaches it. Per edge (a, b) of a live tetrahedron, with q the
// direction of the largest eigenvalue of a vertex metric (`usrmet1`), s = sqrt(largest / middle
// eigenvalue) its stretch and t the length in the metric of the edge's part across q (along the
// layer), the offset rate is (s - 1/s) sin(angle(q_a, q_b)) / t, the smaller of the two ends' (where
// the metric is about isotropic its direction is noise and s - 1/s about 0).
// `turning` gets one flag per tetrahedron (1 where one of its edges exceeds the bound); returns
// their number. Runs on `threads` threads (one below 2).
inline constexpr double kTurnOffset = 1.3747727084867520;  // sqrt(kZoneLongest^2 - 1)
static_assert(kTurnOffset * kTurnOffset + 1 - kZoneLongest * kZoneLongest < 1e-12 &&
              kZoneLongest * kZoneLongest - kTurnOffset * kTurnOffset - 1 < 1e-12);
int dzp_turningtets(const msh& m, std::vector<char>& turning, double bound = kTurnOffset, int threads = 1);
