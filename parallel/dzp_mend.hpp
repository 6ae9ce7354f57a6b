// The reach of the split's last mend across the pieces.
//
// The last mend remeshes the tetrahedra round those that workers kept worse than its bound, old
// cuts and all. They lie in pieces of every pass, and the layers of vertex balls round them cross
// the cuts into the pieces beside: through the vertices of a cut, which carry one global id in
// every piece that holds them. Of the pieces read, only the tetrahedra within the layers go on to
// the mend: the pieces stay on disk as they are, and the final gather leaves the zone out of them
// (`PiecePart`).
#pragma once
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "parallel/dzp_io.hpp"

struct MendReach {
  struct Reached {
    PieceBlocks blocks;        // the piece's vertices and tetrahedra as read
    std::vector<char> within;  // per tetrahedron: within the layers
  };
  std::map<int, Reached> pieces;  // the pieces reached (a tetrahedron of theirs within), by number
  // The positions of the vertices of the poor tetrahedra, and those of the vertices reached whose
  // tetrahedra all lie within the layers (in every piece), both sorted.
  std::vector<std::array<double, 3>> seeds, whole;
};

// The tetrahedra of the pieces `pieces` of `base` within `layers` layers of vertex balls round the
// vertices of the tetrahedra of the pieces `poor` worse than `worst` (printed scale, in their
// metric): the balls of the poor ones' vertices, then those of the vertices of the tetrahedra
// taken, in every piece that holds the vertex (by its global id). The pieces are read on `threads`
// threads of a pool. False, with the line naming the file, when a piece cannot be read; no seed
// when no listed piece holds a poor tetrahedron.
bool dzp_mendreach(std::string_view base, const std::vector<int>& pieces, const std::vector<int>& poor, double worst,
                   int layers, int threads, MendReach& out);
