// Helpers of the tests of the element measures, the face map and the quality reports: the element
// arrays of a test grid by kind, and what the reports printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

namespace ug3qual {

inline const int* rows(const fixtures::VolumeGrid& g, int kind) {
  switch (kind) {
    case 0: return g.iniel.data();
    case 1: return g.inielc5.data();
    case 2: return g.inielc6.data();
    default: return g.inielc8.data();
  }
}
inline int count(const fixtures::VolumeGrid& g, int kind) {
  const int n[4] = {g.nelem, g.nelemc5, g.nelemc6, g.nelemc8};
  return n[kind];
}

// W of element e of a kind through the kind's own routine.
inline double element_w(const fixtures::VolumeGrid& g, int kind, int e) {
  const int* n = rows(g, kind) + (kind == 0 ? 4 : kind == 1 ? 5 : kind == 2 ? 6 : 8) * e;
  const double* x = g.x.data();
  switch (kind) {
    case 0: return ug3_tet_vol(n[0], n[1], n[2], n[3], x);
    case 1: return ug3_pyramid_vol(n[0], n[1], n[2], n[3], n[4], x);
    case 2: return ug3_prism_vol(n[0], n[1], n[2], n[3], n[4], n[5], x);
    default: return ug3_hex_vol(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], x);
  }
}

// Every ordinary line printed since the capture began, one string.
inline std::string printed() {
  std::string all;
  for (const auto& l : uglines::messages()) all += l + "\n";
  return all;
}
inline std::string printed_errors() {
  std::string all;
  for (const auto& l : uglines::errors()) all += l + "\n";
  return all;
}
inline bool has_line(const std::string& line) {
  for (const auto& l : uglines::messages())
    if (l == line) return true;
  return false;
}

// A printf-formatted line, as the reports print it.
template <class... A>
std::string line(const char* format, A... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace ug3qual
