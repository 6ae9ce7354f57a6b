/*
 * Answers type-code and node-order queries by looking them up in the constant tables of the
 * header, and formats the failure messages. A bad code or degree comes back as 0 or null, so
 * callers must test the result before using it.
 */
#include "xov/xov_types.hpp"

#include <cstdarg>
#include <cstdio>

void xov_writestatus(char* status, const char* fmt, ...) {
  if (!status) return;
  va_list ap;
  va_start(ap, fmt);
  // Longer messages are cut to fit, terminator included; status must really have kXovStatusLen
  // bytes.
  std::vsnprintf(status, kXovStatusLen, fmt, ap);
  va_end(ap);
}

int xov_nullparam(char* status, const char* name) {
  xov_writestatus(status, "NULL (%s)   parameter on input\n", name);
  return 2;
}

int xov_Typ2Siz(int type, char* status) {
  int kind = 0, k = 0;
  if (!xov_ElementKind(type, kind, k)) {
    xov_writestatus(status, " xov_Typ2Siz is undefined for Typ %d !\n", type);
    return 0;
  }
  // Type 14 maps to a tetrahedron of degree 2, giving 3 * 4 * 5 / 6 = 10 nodes.
  return xov_detail::node_count(kind, k);
}

int xov_EdgeType(int k) { return xov_ElementType(xov_detail::kEdge, k); }
int xov_TriangleType(int k) { return xov_ElementType(xov_detail::kTri, k); }
int xov_TetrahedronType(int k) { return xov_ElementType(xov_detail::kTet, k); }

const int* xov_FamilyOrdering(int fam, int k) {
  // Keeps k inside the 11-entry pointer arrays, whose entry 0 is null.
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
  // Degree 1 is refused here although its tables exist; xov_FamilyOrdering rejects k above 10.
  if (k < 2) return nullptr;
  return kind == 1   ? xov_FamilyOrdering(xov_detail::kEdge, k)
         : kind == 2 ? xov_FamilyOrdering(xov_detail::kTri, k)
         : kind == 3 ? xov_FamilyOrdering(xov_detail::kTet, k)
                     : nullptr;
}
