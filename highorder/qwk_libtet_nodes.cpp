// The four fixed node sets of the display program (P2 tetrahedron, P2, P3 and P4 triangles), in
// its node order: barycentric values, 1/3 and 2/3 the doubles nearest them.
#include <algorithm>
#include <iterator>

#include "highorder/qwk_libtet.hpp"

namespace {

constexpr double t1 = 0.3333333333333333, t2 = 0.6666666666666666;

// Ten nodes of four values: the corners, then the midpoints of edges (0,1), (1,2), (0,2), (0,3),
// (1,3) and (2,3). The fifth node, 0.5 0.5 0 0, is halfway between corners 0 and 1.
constexpr double kP2Tet[40] = {1,   0,   0,   0,   0,   1,   0,   0,   0,   0,   1,   0,   0,   0,
                               0,   1,   0.5, 0.5, 0,   0,   0,   0.5, 0.5, 0,   0.5, 0,   0.5, 0,
                               0.5, 0,   0,   0.5, 0,   0.5, 0,   0.5, 0,   0,   0.5, 0.5};

constexpr double kP2Tri[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0.5, 0, 0, 0.5, 0.5, 0.5, 0, 0.5};

// After the corners the edge nodes run round the contour 0-1, 1-2, 2-0, so node 7, counted from 0,
// is t1 0 t2, nearer corner 2. The zeros must stay exact, since qwk_WritePkMesh2D finds edge nodes
// by comparing with 0.0.
constexpr double kP3Tri[30] = {1, 0,  0,  0,  1,  0,  0,  0,  1,  t2, t1, 0,  t1, t2, 0,
                               0, t2, t1, 0,  t1, t2, t1, 0,  t2, t2, 0,  t1, t1, t1, t1};

constexpr double kP4Tri[45] = {1,    0,    0,    0,    1,    0,    0,    0,    1,    0.75, 0.25, 0,    0.5,  0.5,  0,
                               0.25, 0.75, 0,    0,    0.75, 0.25, 0,    0.5,  0.5,  0,    0.25, 0.75, 0.25, 0,    0.75,
                               0.5,  0,    0.5,  0.75, 0,    0.25, 0.5,  0.25, 0.25, 0.25, 0.5,  0.25, 0.25, 0.25, 0.5};

}  // namespace

// refNod must have room for 40 doubles; the copy is given no length to check against.
int qwk_CreateP2TetPelmoGeometry(double* refNod) {
  std::copy(std::begin(kP2Tet), std::end(kP2Tet), refNod);
  return 1;
}

int qwk_CreateP2TriPelmoGeometry(double* refNod) {
  std::copy(std::begin(kP2Tri), std::end(kP2Tri), refNod);
  return 1;
}

int qwk_CreateP3TriPelmoGeometry(double* refNod) {
  std::copy(std::begin(kP3Tri), std::end(kP3Tri), refNod);
  return 1;
}

int qwk_CreateP4TriPelmoGeometry(double* refNod) {
  std::copy(std::begin(kP4Tri), std::end(kP4Tri), refNod);
  return 1;
}
