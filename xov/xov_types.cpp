#include "xov/xov_types.hpp"

#include <cstdarg>
#include <cstdio>

void xov_writestatus(char* status, const char* fmt, ...) {
  if (!status) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(status, kXovStatusLen, fmt, ap);
  va_end(ap);
}

namespace {

enum Kind { kEdge, kTri, kQuad, kTet, kHex, kPyr, kPrism };

// Kind and degree of an element type code; false for the codes that are not elements.
bool kind_of(int type, Kind& kind, int& k) {
  switch (type) {
    case 3:
      kind = kEdge, k = 1;
      return true;
    case 4:
      kind = kTri, k = 1;
      return true;
    case 6:
      kind = kQuad, k = 1;
      return true;
    case 7:
      kind = kTet, k = 1;
      return true;
    case 8:
      kind = kPyr, k = 1;
      return true;
    case 9:
      kind = kPrism, k = 1;
      return true;
    case 10:
      kind = kHex, k = 1;
      return true;
    default:
      break;
  }
  // Degrees 2 to 4 at 11..31, degree 5 at 32..38, degrees 6 to 10 from 40 on, seven kinds each.
  int first = 0;
  if (type >= 11 && type <= 31) {
    k = 2 + (type - 11) / 7, first = 11 + 7 * (k - 2);
  } else if (type >= 32 && type <= 38) {
    k = 5, first = 32;
  } else if (type >= 40 && type <= 74) {
    k = 6 + (type - 40) / 7, first = 40 + 7 * (k - 6);
  } else {
    return false;
  }
  kind = static_cast<Kind>(type - first);
  return true;
}

}  // namespace

int xov_Typ2Siz(int type, char* status) {
  Kind kind{};
  int k = 0;
  if (!kind_of(type, kind, k)) {
    xov_writestatus(status, " xov_Typ2Siz is undefined for Typ %d !\n", type);
    return 0;
  }
  switch (kind) {
    case kEdge:
      return k + 1;
    case kTri:
      return (k + 1) * (k + 2) / 2;
    case kQuad:
      return (k + 1) * (k + 1);
    case kTet:
      return (k + 1) * (k + 2) * (k + 3) / 6;
    case kHex:
      return (k + 1) * (k + 1) * (k + 1);
    case kPyr:
      return (k + 1) * (k + 2) * (2 * k + 3) / 6;
    case kPrism:
      return (k + 1) * (k + 1) * (k + 2) / 2;
  }
  return 0;
}

namespace {
int type_of(int k, int kind_offset, int degree1) {
  if (k == 1) return degree1;
  if (k >= 2 && k <= 4) return 11 + 7 * (k - 2) + kind_offset;
  if (k == 5) return 32 + kind_offset;
  if (k >= 6 && k <= 10) return 40 + 7 * (k - 6) + kind_offset;
  return 0;
}
}  // namespace

int xov_EdgeType(int k) { return type_of(k, kEdge, 3); }
int xov_TriangleType(int k) { return type_of(k, kTri, 4); }
int xov_TetrahedronType(int k) { return type_of(k, kTet, 7); }

const int* xov_NodeOrdering(int kind, int k) {
#define VARDO_XOV_CASE(K)                                \
  case K:                                                \
    return kind == 1   ? P##K##EdgesOrdering.data()      \
           : kind == 2 ? P##K##TrianglesOrdering.data()  \
           : kind == 3 ? P##K##TetrahedraOrdering.data() \
                       : nullptr;
  switch (k) {
    VARDO_XOV_CASE(2)
    VARDO_XOV_CASE(3)
    VARDO_XOV_CASE(4)
    VARDO_XOV_CASE(5)
    VARDO_XOV_CASE(6)
    VARDO_XOV_CASE(7)
    VARDO_XOV_CASE(8)
    VARDO_XOV_CASE(9)
    VARDO_XOV_CASE(10)
    default:
      return nullptr;
  }
#undef VARDO_XOV_CASE
}
