// Pieces of the domain split without pinched vertices.
//
// A piece whose tetrahedra round a vertex fall apart into groups that touch only at the vertex, or
// whose boundary triangles round it make two fans, is pinched there: the surface stage of the
// worker that remeshes it walks round the vertex through one fan only and cannot find the faces of
// the other (its normal search then prints its "should stop" blocks and gives up on the point).
// The helpers below give the whole ball of such a vertex to one piece, round after round.
#pragma once
#include <vector>

struct msh;

// The tetrahedra around every vertex of m (elements surrounding points, from 1): those of vertex
// v are esup1[esup2[v - 1] .. esup2[v] - 1].
struct TetBalls {
  std::vector<int> esup1, esup2;
  explicit TetBalls(const msh& m);
};

// The zone a worker leaves for the next pass (`coltet` 1, the part it keeps 0) takes the whole
// ball of every vertex where it or the kept part is pinched. Returns the number of balls taken.
int dzp_unpinchzone(msh& m, const TetBalls& balls);
// The pieces of a re-split (`coltet`) without a pinched vertex: the ball of a vertex where one is
// pinched goes to the piece that holds most of its tetrahedra (the smallest id on a tie). Returns
// the number of balls given (none for a single piece).
int dzp_unpinchpieces(msh& m);
