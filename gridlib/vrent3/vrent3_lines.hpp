// Error lines of the boundary-layer library and its process-wide state. Private to the folder.
#pragma once

#include <cmath>
#include <cstdio>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_print.hpp"
#include "gridlib/vrent3/vrent3.hpp"

namespace vrent3l {

using ugl::fail;

// floor(v + 1/2), symmetric about zero.
inline int round_half(double v) { return v >= 0 ? int(std::floor(v + 0.5)) : -int(std::floor(0.5 - v)); }

inline int no_memory(int code) { return fail(code, "unable to allocate required memory"); }

// A face that generates the layer: the generating kinds and the internal codes derived from them.
inline bool generating(int flag) {
  switch (flag) {
    case -1: case -5: case -6: case -100: case -105: case -106: case -205: case -206: case -305: case -306:
      return true;
    default:
      return false;
  }
}

// A face the layer slides along: BL-intersecting.
inline bool intersecting(int flag) { return flag == 2 || flag == 4 || flag == -2; }
// A face that does not fix a BL node.
inline bool bl_side(int flag) { return generating(flag) || intersecting(flag) || flag == 7; }

// The first n in [lo, hi] for which keep(n) is false, hi + 1 when none; keep holds on a prefix.
template <class F>
int first_failing(int lo, int hi, F keep) {
  int a = lo, b = hi + 1;  // keep holds below a, fails at b
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (keep(m)) a = m + 1;
    else b = m;
  }
  return a;
}

// Everything the library keeps between calls, in one record.
struct State {
  int mode = 0;
  UG_Param_Struct* param = nullptr;
  int param_owned = 0;
  VRENT3_Mesh_Struct* mesh = nullptr;  // element k-1: P order k
  int np = 0;
  VRENT3_P2_Mesh_Comp_Struct* p2 = nullptr;
  VRENT3_BL_Struct* bl = nullptr;
  VRENT3_BL_Work_Struct* blw = nullptr;
  VRENT3_BLM_Work_Struct* blm = nullptr;
};

State& state();

// A named int or double of the library's record (0 when absent).
inline int ipar(const char* name) {
  int v = 0;
  if (state().param) ug_get_int_param(name, &v, state().param);
  return v;
}
inline double dpar(const char* name) {
  double v = 0;
  if (state().param) ug_get_double_param(name, &v, state().param);
  return v;
}

}  // namespace vrent3l
