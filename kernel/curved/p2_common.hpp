// Constants and small helpers shared by the curved code.
#pragma once

// Machine epsilon of doubles (2^-52): the threshold of Jacobian coefficients, determinants and
// second derivatives throughout the curved code.
inline constexpr double kCurvedEps = 2.220446049250313e-16;
// The quality normaliser 1/(2 sqrt 3) and the quality of an invalid or absent triangle.
inline constexpr double kP2QualNorm = 0.28867513459481287;
inline constexpr double kP2QualInvalid = 2.8867513459481287e29;

// Local edges of a triangle: edge k (0-based) joins vertices kTriEdgeVerts[k] (0-based), opposite
// vertex k; the mid-edge node of edge k sits in slot kTriEdgeHo[k] of the `bfaho` column.
inline constexpr int kTriEdgeVerts[3][2] = {{1, 2}, {2, 0}, {0, 1}};
inline constexpr int kTriEdgeHo[3] = {1, 2, 0};

inline double cross2d(const double* u, const double* v) { return u[0] * v[1] - u[1] * v[0]; }
