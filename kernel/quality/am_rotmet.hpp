// Rotations between tangent planes: a vector, the columns of a frame or a metric turned by the
// smallest rotation that carries one unit direction onto another.
//
// The rule shared by every routine: for directions a and b, k = a x b, s = |k|, c = a.b. When
// s > 1e-6 the rotation about k/s by the angle whose cosine is c and sine s is applied; otherwise
// (a and b parallel or opposite, or one of them zero) nothing turns. A metric (6 doubles m11, m12,
// m13, m22, m23, m33) keeps its eigenvalues and has its eigenvectors turned: M' = R M R^T. A frame is
// 9 doubles, three columns. Every routine reads its input completely before writing, so the output
// may be the input itself.
#pragma once

// s (k x x) + c x + (1 - c)(k.x) k: x turned about the unit axis k (neither k nor c^2 + s^2 is checked).
void am_rotvec_(double c, double s, const double* k, const double* x, double* out);
// x turned by the rotation that carries a onto b (target first).
void am_rotmetvec_(const double* b, const double* a, const double* x, double* out);
// Each column of the frame turned by the rotation that carries a onto b (target first).
void am_rotmet_(const double* b, const double* a, const double* frame, double* out);
// The metric turned by the rotation that carries a onto b (source first); ierr 0. A direction whose
// squared length is off 1 by more than 1e-6 copies the metric and, unless both are zero, prints the
// invalid-direction line and sets ierr to 1.
void am_alignsurfmet2_(const double* a, const double* b, const double* met, double* out, int& ierr);
// The metric turned from the flat frame (normal e_z) into the tangent plane of n (n not checked).
void am_alignsurfmet_(const double* n, const double* met, double* out);
