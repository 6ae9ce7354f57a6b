// Surface fields from volume fields: each surface node takes the value of the element node at the
// same place of the face it comes from.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "xov/xov_facetables.hpp"
#include "xov/xov_types.hpp"

namespace {

using xov_detail::kQuad;
using xov_detail::kTri;
using xov_detail::node_count;

// 1 triangle, 2 quadrilateral, 0 another surface kind.
int surface_family(int type) {
  switch (type) {
    case 4: case 12: case 19: case 26: return 1;
    case 6: case 13: case 20: case 27: return 2;
    default: return 0;
  }
}

// Nodes per element of a solution type's family at degree p; 0 for another code.
int volume_nodes(int solutionType, int p) {
  // The 28 codes repeat the seven families in the order of fam, so the remainder alone picks the
  // family: 110 gives 10 % 7 = 3, a tetrahedron. The degree comes from p, not from the code.
  if (solutionType < 100 || solutionType > 127) return 0;
  constexpr int fam[7] = {xov_detail::kEdge, kTri, kQuad, xov_detail::kTet, xov_detail::kPyr, xov_detail::kPrism,
                          xov_detail::kHex};
  return node_count(fam[(solutionType - 100) % 7], p);
}

// Sends the text to stderr as well as to status. It is passed through "%s" so that a percent sign
// in it is not read as a format.
void fault(char* status, const char* msg) {
  std::fputs(msg, stderr);
  xov_writestatus(status, "%s", msg);
}

// Surface node count of a surface kind at degree p, or -1 after "wrong degree in input".
int surface_nodes(int surfaceType, int p, char* status) {
  const int sf = surface_family(surfaceType);
  // Degrees 0 to 10 are accepted, and only the two surface families are tested: another kind gives
  // 0 nodes whatever p is, so -1 always means that a message has been written.
  if (sf && (p < 0 || p > 10)) {
    fault(status, "wrong degree in input\n");
    return -1;
  }
  return sf == 1 ? node_count(kTri, p) : sf == 2 ? node_count(kQuad, p) : 0;
}

// One record more than surfaceCount, because surface entities count from 1; record 0 stays zero.
double* zeroed(int surfaceCount, int ns) {
  const std::size_t n = (static_cast<std::size_t>(surfaceCount) + 1) * static_cast<std::size_t>(ns);
  // calloc may return null for a size of zero, so at least one double is requested and null can
  // only mean a failed allocation.
  return static_cast<double*>(std::calloc(n ? n : 1, sizeof(double)));
}

// Local node positions of one face within its element, in the order of the face. Goes from
// solution type to entity type to family and degree; null when that type is not a volume kind.
const int* face_list(int solutionType, int p, int face, int* count) {
  int fam = 0, deg = 0;
  const int type = xov_SolTyp2EntTyp(solutionType, p);
  return xov_VolumeTypeFamily(type, fam, deg) ? xov_FaceNodes(fam, deg, face, count) : nullptr;
}

// Elements count from 1. A negative count means the size of the field is unknown, and then only
// the lower bound is tested.
bool element_ok(int e, int count, char* status) {
  if (e >= 1 && (count < 0 || e <= count)) return true;
  char msg[160];
  std::snprintf(msg, sizeof msg, "element %d is outside the volume field (%d elements)\n", e, count);
  fault(status, msg);
  return false;
}

// Position in the triangle order of degree p of each (a, b): index a * (p + 1) + b.
std::vector<int> tri_places(int p) {
  // Pairs with a + b > p are no node of the triangle and keep -1. For p = 2 the node (1, 0, 1) is
  // stored at 1 * 3 + 0 = 3.
  std::vector<int> at(static_cast<std::size_t>((p + 1) * (p + 1)), -1);
  const int* o = xov_FamilyOrdering(kTri, p);
  for (int j = 0, n = node_count(kTri, p); j < n; ++j) at[static_cast<std::size_t>(o[3 * j] * (p + 1) + o[3 * j + 1])] = j;
  return at;
}
std::vector<int> quad_places(int p) {
  std::vector<int> at(static_cast<std::size_t>((p + 1) * (p + 1)), -1);
  const int* o = xov_FamilyOrdering(kQuad, p);
  for (int j = 0, n = node_count(kQuad, p); j < n; ++j) at[static_cast<std::size_t>(o[2 * j] * (p + 1) + o[2 * j + 1])] = j;
  return at;
}

// Places in the face's order of the surface nodes of one record; false after its message.
bool orient(int sf, int p, const XovFaceOrigin& r, const std::vector<int>& places, std::vector<int>& y, char* status) {
  const int n = static_cast<int>(y.size());
  if (sf == 1) {
    const int t[3] = {r.Ori0, r.Ori1, r.Ori2};
    bool perm = true;
    // Comparing each word with the next, cyclically, covers the three pairs, so passing means a
    // permutation of 0, 1, 2.
    for (int i = 0; i < 3; ++i) perm = perm && t[i] >= 0 && t[i] <= 2 && t[i] != t[(i + 1) % 3];
    if (!perm) {
      fault(status, " #ERROR :posTri indices outside 0 to 2 or repeated\n");
      return false;
    }
    const int* o = xov_FamilyOrdering(kTri, p);
    for (int i = 0; i < n; ++i) {
      // The words say which of the node's three indices serves as a, b and c in the face. With p =
      // 2 and words 1, 2, 0, node (2, 0, 0) gives a = 0, b = 0, c = 2 and takes places[0].
      const int a = o[3 * i + t[0]], b = o[3 * i + t[1]], c = p - a - b;
      if (a < 0 || b < 0 || c < 0 || a > p || b > p) {
        fault(status, " #ERROR :posTri wrong coefficients in input\n");
        return false;
      }
      y[static_cast<std::size_t>(i)] = places[static_cast<std::size_t>(a * (p + 1) + b)];
    }
    return true;
  }
  if (sf == 2) {
    // Ori0 and Ori1 tell whether the two indices are exchanged, Ori2 counts quarter turns from 0
    // to 3.
    const bool f01 = r.Ori0 == 0 && r.Ori1 == 1, f10 = r.Ori0 == 1 && r.Ori1 == 0;
    if ((!f01 && !f10) || r.Ori2 < 0 || r.Ori2 > 3) {
      std::printf("invalid Qua2New !!\n");
      xov_writestatus(status, "invalid Qua2New !!\n");
      return false;
    }
    const int* o = xov_FamilyOrdering(kQuad, p);
    for (int k = 0; k < n; ++k) {
      int i = o[2 * k], j = o[2 * k + 1];
      // The exchange comes before the turn, and the order matters. For p = 3, one turn and node
      // (1, 0), the plain case gives (3, 1); exchanged first, it gives (2, 0).
      if (f10) std::swap(i, j);
      int I = i, J = j;
      switch (r.Ori2) {
        case 1: I = p - j, J = i; break;
        case 2: I = p - i, J = p - j; break;
        case 3: I = j, J = p - i; break;
        default: break;
      }
      if (I < 0 || J < 0 || I > p || J > p) {
        fault(status, " #ERROR :posQua wrong coefficients in input\n");
        return false;
      }
      y[static_cast<std::size_t>(k)] = places[static_cast<std::size_t>(I * (p + 1) + J)];
    }
    return true;
  }
  // For a kind of neither family y is empty, as surface_nodes gave 0, so nothing is written here.
  for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = i;
  return true;
}

}  // namespace

// Fills the field of newly made faces. These already follow the node order of the element's local
// face, so values are copied in list order with no orientation step. The result has surfaceCount +
// 1 records and is released by the caller with free; null is returned on failure.
double* xov_GetCreatedSurfaceSolutionFromVolumeSolution(int degree, int solutionType, const double* volumeValues,
                                                        int surfaceType, int surfaceCount, const int* createdFaces,
                                                        char* status, int volumeEntityCount) {
  const int p = degree;
  const int ns = surface_nodes(surfaceType, p, status);
  if (ns < 0 || surfaceCount < 0) return nullptr;
  double* out = zeroed(surfaceCount, ns);
  if (!out) return nullptr;
  const std::size_t nv = static_cast<std::size_t>(volume_nodes(solutionType, p));
  const std::size_t sns = static_cast<std::size_t>(ns);
  for (std::size_t i = 0; i < static_cast<std::size_t>(surfaceCount); ++i) {
    // Records of createdFaces start at 0 while those of out start at 1, hence the i + 1 below. The
    // first int of a record is not read: every element is looked up in the one field given.
    const int e = createdFaces[3 * i + 1], f = createdFaces[3 * i + 2];
    if (!element_ok(e, volumeEntityCount, status)) {
      std::free(out);
      return nullptr;
    }
    // At degree 0 an element has a single value, which the face takes whole; no face node list is
    // needed.
    if (p == 0) {
      if (ns) out[(i + 1) * sns] = volumeValues[e];
      continue;
    }
    int count = 0;
    const int* list = face_list(solutionType, p, f, &count);
    // The counts differ when, for example, a quadrilateral face of a prism is asked for as a
    // triangle.
    if (!list || count != ns) {
      fault(status, "incompatibility between surface and volume entities\n");
      std::free(out);
      return nullptr;
    }
    for (std::size_t k = 0; k < sns; ++k)
      out[(i + 1) * sns + k] = volumeValues[static_cast<std::size_t>(e) * nv + static_cast<std::size_t>(list[k])];
  }
  return out;
}

// Fills the field of existing surface entities from several volume fields. Unlike a created face,
// such an entity may start at another corner or run the other way round, so each record's
// orientation words are applied through orient. Entities whose VolTyp matches no entry of
// volumeIds keep zeros. The caller releases the result with free.
double* xov_GetSurfaceSolutionFromVolumeSolution(int degree, const int* solutionTypes, double* const* volumeValues,
                                                 const int* volumeIds, int volumeCount, int surfaceType,
                                                 int surfaceCount, const XovFaceOrigin* faces, char* status,
                                                 const int* volumeEntityCounts) {
  const int p = degree;
  const int ns = surface_nodes(surfaceType, p, status);
  if (ns < 0 || surfaceCount < 0) return nullptr;
  double* out = zeroed(surfaceCount, ns);
  if (!out) return nullptr;
  const int sf = surface_family(surfaceType);
  // The place table depends only on family and degree, so it is built once for all records; degree
  // 0 never reaches orient and needs none.
  const std::vector<int> places = p >= 1 ? (sf == 1 ? tri_places(p) : quad_places(p)) : std::vector<int>();
  std::vector<int> y(static_cast<std::size_t>(ns));
  const std::size_t sns = static_cast<std::size_t>(ns);
  // Releases the partly filled array, so a caller gets either a complete field or null.
  auto fail = [&]() -> double* {
    std::free(out);
    return nullptr;
  };
  for (int u = 0; u < volumeCount; ++u) {
    const std::size_t nv = static_cast<std::size_t>(volume_nodes(solutionTypes[u], p));
    const double* vals = volumeValues[u];
    const int limit = volumeEntityCounts ? volumeEntityCounts[u] : -1;
    for (std::size_t s = 1; s <= static_cast<std::size_t>(surfaceCount); ++s) {
      const XovFaceOrigin& r = faces[s];
      // Each volume field scans all surface records and handles those with its own id. If an id
      // occurs twice in volumeIds, the later field overwrites the earlier.
      if (r.VolTyp != volumeIds[u]) continue;
      const int e = r.VolEnt;
      if (!element_ok(e, limit, status)) return fail();
      if (p == 0) {
        if (ns) out[s * sns] = vals[e];
        continue;
      }
      int count = 0;
      const int* list = face_list(solutionTypes[u], p, r.VolFac, &count);
      // Must precede orient: y has ns entries whose values index list, which is valid only when
      // the face has just as many nodes.
      if (!list || count != ns) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "incompatibility between surface and volume entities sizFac %d nbrNod %d because deg is %d\n",
                      list ? count : 0, ns, p);
        fault(status, msg);
        return fail();
      }
      if (!orient(sf, p, r, places, y, status)) return fail();
      // Two lookups: y[i] is the place in the face of surface node i, and list turns that into a
      // position in the element's record.
      for (std::size_t i = 0; i < sns; ++i)
        out[s * sns + i] = vals[static_cast<std::size_t>(e) * nv + static_cast<std::size_t>(list[y[i]])];
    }
  }
  return out;
}
