// The faces of a tetrahedron by local vertex, one definition for every layer (the GMF readers and
// the domain split below the kernel take them from here too).
#pragma once

// Face k of a tetrahedron is opposite its vertex k: (3,2,4), (1,3,4), (2,1,4), (1,2,3); seen in
// this order its normal points into the tetrahedron, so (face, vertex k) is positive.
inline constexpr int kTetFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
// The same faces with their normal pointing out of the tetrahedron, each starting from the vertex
// the cavity faces are built from.
inline constexpr int kTetFaceOutward[4][3] = {{3, 4, 2}, {1, 4, 3}, {2, 4, 1}, {1, 3, 2}};
// The same faces as the other three vertices in increasing order (not oriented).
inline constexpr int kTetFaceAscending[4][3] = {{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}};
