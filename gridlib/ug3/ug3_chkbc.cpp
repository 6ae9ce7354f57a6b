// Grid BC flag rules: valid flags, the neighbours of fixed faces, closed embedded layer-generating
// objects, the inclusion angle of BL-intersecting faces, and groups that touch no layer.
#include <algorithm>
#include <vector>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

// Sorts boundary condition flags into classes, checks a triangulated surface against rules on
// those classes, and rewrites flags that do not fit. Faces and nodes count from 1, and slot 3 * f
// + k holds corner k of face f in inibf and, in ibfibf, the neighbour across the edge opposite
// that corner, with 0 or less for none. The functions that take mark_flag stop at the first fault
// when it is 0; otherwise they put -1 in ierribf for the faces at fault. The others, ug3_chkplane
// aside, edit ibcibf in place, so their order matters.
bool ug3_valid_bc_flag(int flag) {
  if (flag >= 990) return true;
  switch (flag) {
    case -306: case -305: case -206: case -205: case -106: case -105: case -100: case -6: case -5: case -2:
    case -1: case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 100: case 105: case 106:
      return true;
    default:
      return false;
  }
}

// Matches each negative flag that ug3_valid_bc_flag accepts except -2, which counts as
// layer-intersecting instead. A negative sign alone is therefore no test for a generating face.
bool ug3_bl_generating_flag(int flag) {
  switch (flag) {
    case -1: case -5: case -6: case -100: case -105: case -106: case -205: case -206: case -305: case -306:
      return true;
    default:
      return false;
  }
}

bool ug3_bl_intersecting_flag(int flag) { return flag == 2 || flag == 4 || flag == -2; }

namespace {

// A subset of the generating flags. An object that holds a face flagged -205, -206, -305 or -306
// is therefore not reported as closed by ug3_chkbc.
bool embedded_bl_generating(int flag) { return flag == -5 || flag == -6 || flag == -105 || flag == -106; }

// Of the layer-generating flags only -1 and -100 may border a fixed face, so a 7 next to a 2 or a
// -5 is an error.
bool fixed_neighbour_allowed(int flag) {
  return flag == 0 || flag == 1 || flag == 7 || flag == 100 || flag == -100 || flag == -1;
}

}  // namespace

// A null ibcibf passes, as there are no flags to test. With mark_flag 0 ierribf is not touched and
// may be null, which ug3_chkbsurf3 relies on.
int ug3_chkbc0(int mark_flag, int nbface, const int* ibcibf, int* ierribf) {
  if (!ibcibf) return 0;
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    if (ug3_valid_bc_flag(ibcibf[f])) continue;
    if (!mark_flag) return ug3::fail(343, "surface grid BC flags are not all set to valid values");
    ierribf[f] = -1;
    bad = true;
  }
  return bad ? ug3::fail(200307, "surface grid BC flags are not all set to valid values") : 0;
}

// Runs three tests and stops after the first that fails: valid flags, neighbours of faces flagged
// 7, closed objects. ug3_chkbc0 also clears ierribf, so the marks left behind belong to one kind
// of fault.
int ug3_chkbc(int mark_flag, int nbface, int nbo, const int* ibcibf, const int* ibfibf, const int* iboibf,
              int* ierribf) {
  if (!ibcibf) return 0;
  if (int code = ug3_chkbc0(mark_flag, nbface, ibcibf, ierribf)) return code;
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    if (ibcibf[f] != 7) continue;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0 || fixed_neighbour_allowed(ibcibf[g])) continue;
      if (!mark_flag) return ug3::fail(342, "fixed surface that intersects BL found adjacent to an invalid grid BC");
      ierribf[f] = ierribf[g] = -1;
      bad = true;
    }
  }
  if (bad) {
    ug3::fail(200305, "fixed surface that intersects BL found adjacent to an invalid grid BC");
    ug_error_message("*** neighbors of fixed surfaces may only be another fixed surface that ***");
    ug_error_message("*** intersects the BL region, a standard solid BL generating surface, or a ***");
    ug_error_message("*** standard solid surface ***");
    return 200305;
  }
  if (!iboibf || nbo < 1) return 0;
  // an object is closed and embedded layer-generating when none of its faces breaks the rule
  std::vector<char> has_faces(nbo + 1, 0), closed(nbo + 1, 1);
  // One failing face clears closed for its object for good. has_faces is needed beside it, because
  // an object number without faces keeps its initial 1 and would be reported.
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (o < 1 || o > nbo) continue;
    has_faces[o] = 1;
    bool ok = embedded_bl_generating(ibcibf[f]);
    for (int k = 0; k < 3 && ok; ++k) {
      int g = ibfibf[3 * f + k];
      // An open edge breaks the rule, as does a neighbour in another object or of another flag
      // class. Four faces of a tetrahedron, all flagged -5 and in object 1, pass on every edge, so
      // object 1 is reported.
      ok = g > 0 && iboibf[g] == o && embedded_bl_generating(ibcibf[g]);
    }
    if (!ok) closed[o] = 0;
  }
  bool found = false;
  for (int o = 1; o <= nbo; ++o) {
    if (!has_faces[o] || !closed[o]) continue;
    if (!mark_flag) return ug3::fail(345, "closed embedded transparent BL generating surface found");
    found = true;
  }
  if (!found) return 0;
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (o >= 1 && o <= nbo && has_faces[o] && closed[o]) ierribf[f] = -1;
  }
  return ug3::fail(200316, "closed embedded transparent BL generating surface found");
}

// Examines each edge between a layer-intersecting face f and a layer-generating face g, and fails
// when the angle between them exceeds the limit, unless an embedded face excuses it. ierribf stays
// untouched when the test does not apply, for example with embedded_type 1 or no intersecting
// face.
int ug3_chkblis(int mark_flag, int embedded_type, int nbface, const int* ibcibf, const int* ibfibf,
                const int* ibfin, double angle, int* ierribf, const int* inibf, const int* jbfin, const double* x) {
  if (embedded_type == 1 || angle == 0 || angle >= 180 || !ibcibf) return 0;
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = ug3_bl_intersecting_flag(ibcibf[f]);
  if (!any) return 0;
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  const double s = ug3::ssq_cos(angle);
  // The normals of two consistently oriented faces differ by 180 degrees minus the included angle,
  // hence the minus sign. Multiplying by the absolute value squares the cosine but keeps its sign.
  // For a limit of 120 degrees s is -0.25: a flat pair gives 1 > 0.25 and is wider, a right-angled
  // pair gives 0 and is not.
  auto wider = [s](ug3::V3 n, ug3::V3 m) {
    double d = ug3::dot(n, m);
    return d * std::fabs(d) > -s * ug3::norm2(n) * ug3::norm2(m);
  };
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    if (!ug3_bl_intersecting_flag(ibcibf[f])) continue;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0 || !ug3_bl_generating_flag(ibcibf[g])) continue;
      int a = inibf[3 * f + (k + 1) % 3], d = inibf[3 * f + (k + 2) % 3];
      ug3::V3 pp = ug3::node(x, inibf[3 * f + k]), pa = ug3::node(x, a), pd = ug3::node(x, d);
      ug3::V3 n = ug3::cross(pa - pp, pd - pp);
      int q = 0;
      // Finds the corner of g that is not on the shared edge from a to d.
      for (int v = 0; v < 3; ++v)
        if (inibf[3 * g + v] != a && inibf[3 * g + v] != d) q = inibf[3 * g + v];
      ug3::V3 pq = ug3::node(x, q);
      // A far corner behind the plane of f means more than 180 degrees on the side n points to, so
      // the pair fails without the angle test.
      bool fails = ug3::dot(n, pq - pa) < 0 || wider(n, ug3::cross(pq - pa, pd - pa));
      // A failing pair is excused once an embedded generating face at node a has a corner that
      // makes an acceptable angle with f. The faces come from the node-to-face map, so jbfin must
      // hold that map and not scratch values.
      for (int j = jbfin[a]; fails && j < jbfin[a + 1]; ++j) {
        int h = ibfin[j];
        if (h == f || h == g || !embedded_bl_generating(ibcibf[h])) continue;
        for (int v = 0; v < 3 && fails; ++v) {
          int r = inibf[3 * h + v];
          if (r == a || r == d) continue;
          if (!wider(n, ug3::cross(ug3::node(x, r) - pa, pd - pa))) fails = false;
        }
      }
      if (!fails) continue;
      if (!mark_flag) return ug3::fail(310, "surface that intersects BL found with a large included angle");
      ierribf[f] = ierribf[g] = -1;
      bad = true;
    }
  }
  return bad ? ug3::fail(200304, "surface that intersects BL found with a large included angle") : 0;
}

// Takes the layer-intersecting flags away from groups that share no node with a layer-generating
// face. A number in iblisibf outside 1 to *ngroup means the face has no group. node_work needs
// nnode + 1 entries and is overwritten.
void ug3_chkblisbc(int mode, int nbface, int* ngroup, int nnode, int* ibcibf, int* node_work, const int* iblisibf,
                   const int* inibf, int* irfibf) {
  if (*ngroup == 0) return;
  if (mode == 2 && irfibf)
    for (int f = 1; f <= nbface; ++f)
      if (ibcibf[f] == 7) irfibf[f] = 7;
  std::fill(node_work, node_work + nnode + 1, 0);
  bool any = false;
  for (int f = 1; f <= nbface; ++f) {
    if (!ug3_bl_generating_flag(ibcibf[f])) continue;
    any = true;
    for (int k = 0; k < 3; ++k) node_work[inibf[3 * f + k]] = 1;
  }
  // Without any generating face every group would count as untouched, so leaving here keeps the
  // flags and *ngroup as they were.
  if (!any) return;
  int n = *ngroup;
  std::vector<char> touches(n + 1, 0);
  for (int f = 1; f <= nbface; ++f) {
    int g = iblisibf[f];
    if (g < 1 || g > n) continue;
    for (int k = 0; k < 3; ++k)
      if (node_work[inibf[3 * f + k]]) touches[g] = 1;
  }
  int kept = n;
  // If group 2 of 3 is untouched, kept becomes 2 while iblisibf still holds 1, 2 and 3. The
  // numbering has to be built again before it is used with the new count.
  for (int g = 1; g <= n; ++g) kept -= !touches[g];
  for (int f = 1; f <= nbface; ++f) {
    int g = iblisibf[f];
    if (g < 1 || g > n || touches[g]) continue;
    // Mode 1 changes only flags 2, 4 and -2; any other mode sets the face to 1 whatever it held.
    if (mode == 1) {
      if (ibcibf[f] == 2) ibcibf[f] = 1;
      else if (ibcibf[f] == 4 || ibcibf[f] == -2) ibcibf[f] = 5;
    } else {
      ibcibf[f] = 1;
    }
  }
  *ngroup = kept;
}

namespace {

bool standard_flag(int flag) { return flag == 0 || flag == 1 || flag == 100; }

// (n . m)|n . m| >= s |n|^2 |m|^2: the two directions lie within the angle of s.
bool within(ug3::V3 n, ug3::V3 m, double s) {
  double d = ug3::dot(n, m);
  return d * std::fabs(d) >= s * ug3::norm2(n) * ug3::norm2(m);
}

// The faces of each surface ID from the smallest to the largest, in face order, that pass `take`.
template <class Take>
void faces_by_id(int nbface, const int* idibf, Take take, int* idmin, std::vector<int>& start, std::vector<int>& faces) {
  // A counting sort by surface ID. It reads idibf[1] before any loop, so nbface must be at least
  // 1, which both callers check.
  int lo = idibf[1], hi = idibf[1];
  for (int f = 1; f <= nbface; ++f) {
    lo = std::min(lo, idibf[f]);
    hi = std::max(hi, idibf[f]);
  }
  *idmin = lo;
  // Each ID in the span gets a slot, used or not, plus one end slot. For IDs 5, 9, 5 with all
  // faces taken, start becomes 0, 2, 2, 2, 2, 3 and faces becomes 1, 3, 2.
  const std::size_t range = std::size_t(hi - lo + 1);
  start.assign(range + 1, 0);
  for (int f = 1; f <= nbface; ++f)
    if (take(f)) ++start[std::size_t(idibf[f] - lo) + 1];
  for (std::size_t i = 1; i <= range; ++i) start[i] += start[i - 1];
  faces.resize(std::size_t(start[range]));
  // Write positions advance in a copy, so start still delimits each ID afterwards.
  std::vector<int> at(start.begin(), start.end() - 1);
  for (int f = 1; f <= nbface; ++f)
    if (take(f)) faces[std::size_t(at[std::size_t(idibf[f] - lo)]++)] = f;
}

}  // namespace

// Grows near-flat patches of standard faces, starting beside faces with a negative flag, and flags
// each patch 2, or 1 if it is too small. work and list are scratch arrays indexed from 1 to
// nbface.
void ug3_setbcp(int embedded_type, int nbface, int min_group, int* ibcibf, const int* ibfibf, const int* idibf,
                double angle, const int* inibf, int* work, int* list, const double* x) {
  if (angle == 0 || embedded_type == 0 || !ibcibf || !idibf) return;
  const double s = ug3::ssq_cos(angle);
  // States in work: -2 is closed to patches, 0 may join one, -1 may join or start one, and 1
  // belongs to the patch being built.
  for (int f = 1; f <= nbface; ++f) work[f] = standard_flag(ibcibf[f]) ? 0 : -2;
  bool any = false;
  for (int f = 1; f <= nbface; ++f) {
    if (ibcibf[f] >= 0) continue;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g > 0 && standard_flag(ibcibf[g])) {
        work[g] = -1;
        any = true;
      }
    }
  }
  if (!any) return;
  int cursor = 1;
  // cursor need not go back, since finished faces become -2 and none is set to -1 again.
  for (int round = 0; round < nbface; ++round) {
    while (cursor <= nbface && work[cursor] != -1) ++cursor;
    if (cursor > nbface) return;
    int seed = cursor;
    ug3::V3 n0 = ug3::face_normal(inibf, x, seed);
    work[seed] = 1;
    int head = 0, tail = 0;
    list[++tail] = seed;
    while (head < tail) {
      int f = list[++head];
      for (int k = 0; k < 3; ++k) {
        int g = ibfibf[3 * f + k];
        if (g <= 0 || idibf[g] != idibf[f] || (work[g] != 0 && work[g] != -1)) continue;
        // The comparison is with the seed, not the face just left, so a patch cannot creep round a
        // curve. With a limit of 12 degrees and faces turning 5 degrees each, those at 5 and 10
        // join and the one at 15 is refused.
        if (!within(n0, ug3::face_normal(inibf, x, g), s)) continue;
        work[g] = 1;
        list[++tail] = g;
      }
    }
    // list fills from index 1, so tail is the patch size. With min_group 3 a patch of two faces
    // gets 1, even if they held 0 or 100.
    int flag = tail >= min_group ? 2 : 1;
    for (int i = 1; i <= tail; ++i) {
      ibcibf[list[i]] = flag;
      work[list[i]] = -2;
    }
  }
}

// Resets a whole surface ID to 1 when one of its intersecting faces leans further than the limit
// from the mean normal of those faces.
void ug3_chkbcp1(int embedded_type, int nbface, int* ibcibf, const int* idibf, const int* inibf, const double* x,
                 double angle) {
  if (embedded_type != 1 || angle == 0 || !ibcibf || !idibf || nbface < 1) return;
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = ug3_bl_intersecting_flag(ibcibf[f]);
  if (!any) return;
  const double s = ug3::ssq_cos(angle);
  int lo = 0;
  std::vector<int> start, faces, all_start, all;
  faces_by_id(nbface, idibf, [&](int f) { return ug3_bl_intersecting_flag(ibcibf[f]); }, &lo, start, faces);
  // The span of IDs does not depend on the filter, so index i means the same ID in start and
  // all_start.
  faces_by_id(nbface, idibf, [](int) { return true; }, &lo, all_start, all);
  for (std::size_t i = 0; i + 1 < start.size(); ++i) {
    if (start[i] == start[i + 1]) continue;
    ug3::V3 sum;
    for (int j = start[i]; j < start[i + 1]; ++j) sum = sum + ug3::face_normal(inibf, x, faces[std::size_t(j)]);
    ug3::V3 mean = ug3::unit(sum);
    bool bent = false;
    for (int j = start[i]; j < start[i + 1] && !bent; ++j) {
      ug3::V3 m = ug3::face_normal(inibf, x, faces[std::size_t(j)]);
      double d = ug3::dot(mean, m);
      bent = d * std::fabs(d) < s * ug3::norm2(m);
    }
    if (bent)
      for (int j = all_start[i]; j < all_start[i + 1]; ++j) ibcibf[all[std::size_t(j)]] = 1;
  }
}

// Resets a whole surface ID to 1 when one of its intersecting faces runs on almost flat into a
// face that is not intersecting. IDs go from lowest to highest and ibcibf changes on the way, so
// an ID reset early counts as not intersecting for later ones.
void ug3_chkbcp2(int embedded_type, int nbface, int* ibcibf, const int* ibfibf, const int* idibf, const int* inibf,
                 double angle, const double* x) {
  if (embedded_type != 1 || angle == 0 || !ibcibf || !idibf || nbface < 1) return;
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = ug3_bl_intersecting_flag(ibcibf[f]);
  if (!any) return;
  const double s = ug3::ssq_cos(angle);
  int lo = 0;
  std::vector<int> start, faces;
  faces_by_id(nbface, idibf, [](int) { return true; }, &lo, start, faces);
  for (std::size_t i = 0; i + 1 < start.size(); ++i) {
    bool flat = false;
    for (int j = start[i]; j < start[i + 1] && !flat; ++j) {
      int f = faces[std::size_t(j)];
      if (!ug3_bl_intersecting_flag(ibcibf[f])) continue;
      for (int k = 0; k < 3 && !flat; ++k) {
        int g = ibfibf[3 * f + k];
        if (g <= 0 || ug3_bl_intersecting_flag(ibcibf[g])) continue;
        int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3], q = 0;
        for (int v = 0; v < 3; ++v)
          if (inibf[3 * g + v] != a && inibf[3 * g + v] != b) q = inibf[3 * g + v];
        ug3::V3 pp = ug3::node(x, inibf[3 * f + k]), pa = ug3::node(x, a), pb = ug3::node(x, b);
        ug3::V3 n1 = ug3::cross(pa - pp, pb - pp), n2 = ug3::cross(ug3::node(x, q) - pa, pb - pa);
        double d = ug3::dot(n1, n2);
        // For a limit of 150 degrees -s is 0.75: a coplanar pair gives 1 and is flat, a pair at
        // 120 degrees gives 0.25 and is not.
        flat = d * std::fabs(d) > -s * ug3::norm2(n1) * ug3::norm2(n2);
      }
    }
    if (flat)
      for (int j = start[i]; j < start[i + 1]; ++j) ibcibf[faces[std::size_t(j)]] = 1;
  }
}

// Returns 0 if the faces of the ID lie within the angle of the first one found, else -1. A null
// idibf takes all faces, and an ID without faces gives 0.
int ug3_chkplane(int id, int nbface, const int* idibf, const int* inibf, const double* x, double angle) {
  const double s = ug3::ssq_cos(angle);
  bool have = false;
  ug3::V3 n0;
  for (int f = 1; f <= nbface; ++f) {
    if (idibf && idibf[f] != id) continue;
    ug3::V3 n = ug3::face_normal(inibf, x, f);
    if (!have) {
      n0 = n;
      have = true;
    } else if (!within(n0, n, s)) {
      return -1;
    }
  }
  return 0;
}
