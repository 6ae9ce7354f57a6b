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

using Kind = xov_detail::Family;

// Kind and degree of an element type code; false for the codes that are not elements.
bool kind_of(int type, Kind& kind, int& k) {
  switch (type) {
    case 3:
      kind = xov_detail::kEdge, k = 1;
      return true;
    case 4:
      kind = xov_detail::kTri, k = 1;
      return true;
    case 6:
      kind = xov_detail::kQuad, k = 1;
      return true;
    case 7:
      kind = xov_detail::kTet, k = 1;
      return true;
    case 8:
      kind = xov_detail::kPyr, k = 1;
      return true;
    case 9:
      kind = xov_detail::kPrism, k = 1;
      return true;
    case 10:
      kind = xov_detail::kHex, k = 1;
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
    default:
      break;
    case xov_detail::kEdge:
      return k + 1;
    case xov_detail::kTri:
      return (k + 1) * (k + 2) / 2;
    case xov_detail::kQuad:
      return (k + 1) * (k + 1);
    case xov_detail::kTet:
      return (k + 1) * (k + 2) * (k + 3) / 6;
    case xov_detail::kHex:
      return (k + 1) * (k + 1) * (k + 1);
    case xov_detail::kPyr:
      return (k + 1) * (k + 2) * (2 * k + 3) / 6;
    case xov_detail::kPrism:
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

int xov_EdgeType(int k) { return type_of(k, xov_detail::kEdge, 3); }
int xov_TriangleType(int k) { return type_of(k, xov_detail::kTri, 4); }
int xov_TetrahedronType(int k) { return type_of(k, xov_detail::kTet, 7); }

const int* xov_FamilyOrdering(int fam, int k) {
  if (k < 1 || k > 10) return nullptr;
  switch (fam) {
    case xov_detail::kEdge: return EdgesOrderingPtr[k];
    case xov_detail::kTri: return TrianglesOrderingPtr[k];
    case xov_detail::kQuad: return QuadrilateralsOrderingPtr[k];
    case xov_detail::kTet: return TetrahedraOrderingPtr[k];
    case xov_detail::kHex: return HexahedraOrderingPtr[k];
    case xov_detail::kPyr: return PyramidsOrderingPtr[k];
    case xov_detail::kPrism: return PrismsOrderingPtr[k];
    default: return nullptr;
  }
}

const int* xov_NodeOrdering(int kind, int k) {
  if (k < 2) return nullptr;
  return kind == 1   ? xov_FamilyOrdering(xov_detail::kEdge, k)
         : kind == 2 ? xov_FamilyOrdering(xov_detail::kTri, k)
         : kind == 3 ? xov_FamilyOrdering(xov_detail::kTet, k)
                     : nullptr;
}
