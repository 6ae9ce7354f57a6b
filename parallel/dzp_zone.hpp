// The edge of the zone a worker leaves for the next pass.
//
// The kept part of a worker is final: no later pass changes it, and the next pass freezes the
// faces between it and the zone. A poor kept tetrahedron at that edge therefore stays poor, and
// so do the tetrahedra the next pass builds on its frozen faces. Where the metric is strongly
// stretched (sizes a hundred times smaller across a layer than along it) the frozen faces of the
// worker's own interface spoil more than the one layer of tetrahedra round them that the zone
// holds: the zone then takes the poor tetrahedra at its edge too, with the balls of their
// vertices, so that the cut passes through good tetrahedra and the next pass remeshes the poor
// ones with their neighbourhood free.
#pragma once

struct msh;
struct TetBalls;

// Rounds of the growth: each takes the poor kept tetrahedra that share a vertex with the zone.
inline constexpr int kZoneRounds = 6;
// The printed quality (1 for the regular tetrahedron of the metric, larger is worse) above which
// a kept tetrahedron at the edge of the zone joins it: the mean ratio 0.5.
inline constexpr double kZoneWorst = 2.8284271247461903;

// The zone (`coltet` 1; the kept part 0) takes, round after round, every kept live tetrahedron
// that shares a vertex with it and whose quality in the metric (`usrmet1`, the kernel's measure)
// is worse than `worst` (printed scale), with every tetrahedron round the vertices of such a one;
// a poor tetrahedron that joined that way takes the balls of its own vertices in the next round.
// Returns the number of tetrahedra that joined the zone. An empty zone stays empty.
int dzp_growzone(msh& m, const TetBalls& balls, double worst = kZoneWorst, int rounds = kZoneRounds);
