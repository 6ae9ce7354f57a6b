// What an entity type code means: vertices, degree, integers per node, name, solution code and node
// order of its kind, all read from the one map of xov_types.hpp.
#include "xov/xov_types.hpp"

namespace {

// Family and degree of an element code an object can hold (degree 1 to 4).
bool stored_kind(int type, int& fam, int& degree) { return xov_ElementKind(type, fam, degree) && degree <= 4; }

// Place of a family in the order of the solution codes: edge, triangle, quadrilateral, tetrahedron,
// pyramid, prism, hexahedron.
constexpr int kSolutionPlace[xov_detail::kFamilies] = {0, 1, 2, 3, 6, 4, 5};

}  // namespace

int xov_Typ2SizElt(int type, char* status) {
  int fam = 0, k = 0;
  if (!xov_ElementKind(type, fam, k)) {
    xov_writestatus(status, " xov_Typ2SizElt is undefined for Typ %d !\n", type);
    return 0;
  }
  return xov_detail::vertex_count(fam);
}

int xov_Typ2NbrBezCoe(int type, char* status) {
  int fam = 0, k = 0;
  if (!stored_kind(type, fam, k)) {
    xov_writestatus(status, " xov_Typ2NbrBezCoe is undefined for Typ %d !\n", type);
    return 0;
  }
  // An edge's order stores one integer per node; it counts as two, its barycentric pair.
  return fam == xov_detail::kEdge ? 2 : xov_detail::coords(fam);
}

int xov_Typ2Deg(int type) {
  int fam = 0, k = 0;
  return stored_kind(type, fam, k) ? k : 0;
}

int xov_EntTyp2SolTyp(int type, char* status) {
  int fam = 0, k = 0;
  if (!stored_kind(type, fam, k)) {
    xov_writestatus(status, " xov_EntTyp2SolTyp is undefined for Typ %d !\n", type);
    return 0;
  }
  return 100 + 7 * (k - 1) + kSolutionPlace[fam];
}

int xov_SolTyp2NbrNod(int solutionType, int degree) {
  if (solutionType < 100 || solutionType > 127) return 0;
  const int d = degree;
  switch ((solutionType - 100) % 7) {
    case 0: return d + 1;
    case 1: return (d + 1) * (d + 2) / 2;
    case 2: return (d + 1) * (d + 1);
    case 3: return (d + 1) * (d + 2) * (d + 3) / 6;
    case 4: return (d + 1) * (d + 2) * (2 * d + 3) / 6;
    case 5: return (d + 1) * (d + 1) * (d + 2) / 2;
    default: return (d + 1) * (d + 1) * (d + 1);
  }
}

const int* xov_Typ2Ordering(int type, char* status) {
  if (!status) return nullptr;
  int fam = 0, k = 0;
  if (!stored_kind(type, fam, k)) {
    xov_writestatus(status, " xov_Typ2Ordering is undefined for Typ %d !\n", type);
    return nullptr;
  }
  return xov_FamilyOrdering(fam, k);
}

const char* xov_GetTypeString(int type) {
  static constexpr const char* kNames[40] = {
      " Any       type   ", " Vertex           ", nullptr,
      " Edge             ", " Triangle         ", nullptr,
      " Quadrilateral    ", " Tetrahedra       ", " Pyramid          ",
      " Prism            ", " Hexahedra        ", " P2 Edge          ",
      " P2 Triangle      ", " Q2 Quadrilateral ", " P2 Tetrahedra    ",
      " Q2 Hexahedra     ", " P2 Pyramid       ", " P2 Prism         ",
      " P3 Edge          ", " P3 Triangle      ", " Q3 Quadrilateral ",
      " P3 Tetrahedra    ", " Q3 Hexahedra     ", " P3 Pyramid       ",
      " P3 Prism         ", " P4 Edge          ", " P4 Triangle      ",
      " Q4 Quadrilateral ", " P4 Tetrahedra    ", " Q4 Hexahedra     ",
      " P4 Pyramid       ", " P4 Prism         ", nullptr,
      nullptr,              nullptr,              nullptr,
      nullptr,              nullptr,              nullptr,
      " Reference        "};
  if (type < 0 || type >= 40 || !kNames[type]) return "unknown type";
  return kNames[type];
}

int xov_GetAnyType() { return 0; }
int xov_GetVertexType() { return 1; }
int xov_GeRefType() { return 39; }
#define VARDO_XOV_TYPE_GETTER(S, P, C) \
  int xov_Get##S##Type() { return C; }
VARDO_XOV_ELEMENT_KINDS(VARDO_XOV_TYPE_GETTER)
#undef VARDO_XOV_TYPE_GETTER
