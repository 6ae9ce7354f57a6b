// Full 3x3 column-major matrices of the metric routines (private to the quality library).
#pragma once

namespace mat3 {

// The full matrix of a 6-value symmetric tensor (m11, m12, m13, m22, m23, m33).
inline void full3(const double* m, double* f) {
  f[0] = m[0]; f[3] = m[1]; f[6] = m[2];
  f[1] = m[1]; f[4] = m[3]; f[7] = m[4];
  f[2] = m[2]; f[5] = m[4]; f[8] = m[5];
}

// c = a b.
inline void mul3(const double* a, const double* b, double* c) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      c[i + 3 * j] = a[i] * b[3 * j] + a[i + 3] * b[1 + 3 * j] + a[i + 6] * b[2 + 3 * j];
}

}  // namespace mat3
