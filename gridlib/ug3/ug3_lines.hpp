// Formatted progress and error lines of the 3-D grid layer, and the small vector helpers its
// geometric routines share. Private to the folder.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "gridlib/ug/ug.hpp"

namespace ug3 {

inline void message(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void message(const char* format, ...) {
  char text[2 * UG_PATH_SIZE + 200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ug_message(text);
}

inline void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void error(const char* format, ...) {
  char text[2 * UG_PATH_SIZE + 200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ug_error_message(text);
}

// An error line of the layer: "*** ERROR <code> : <text> ***".
inline int fail(int code, const char* text) {
  error("*** ERROR %i : %s ***", code, text);
  return code;
}

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 node(const double* x, int i) { return {x[3 * i], x[3 * i + 1], x[3 * i + 2]}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm2(V3 a) { return dot(a, a); }
inline V3 unit(V3 a) {
  double l = std::sqrt(norm2(a));
  return l > 0 ? (1.0 / l) * a : a;
}
// The signed squared cosine of an angle given in degrees.
inline double ssq_cos(double degrees) {
  double c = std::cos(degrees * (std::atan(1.0) / 45.0));
  return c * std::fabs(c);
}
// Area vector (P2 - P1) x (P3 - P1) of face f.
inline V3 face_normal(const int* inibf, const double* x, int f) {
  V3 p1 = node(x, inibf[3 * f]), p2 = node(x, inibf[3 * f + 1]), p3 = node(x, inibf[3 * f + 2]);
  return cross(p2 - p1, p3 - p1);
}
// Local position of node n in face f, or -1.
inline int position(const int* inibf, int f, int n) {
  for (int k = 0; k < 3; ++k)
    if (inibf[3 * f + k] == n) return k;
  return -1;
}

}  // namespace ug3
