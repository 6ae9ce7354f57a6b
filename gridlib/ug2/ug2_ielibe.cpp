// Boundary recovery of a 2-D grid: the triangle that carries each boundary edge, found without a
// node-to-triangle map by sweeps over sets of edges that share no node, and the neighbour-map
// entries that name the boundary edges.
#include <algorithm>

#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

// Looks for the triangle whose side runs along each boundary edge, in the edge's direction or
// against it, and writes signed entries for those sides into the neighbour map. ug2_ielibe0
// searches in passes with list and tags as scratch space, ug2_ielibe runs it for one or both
// directions and edits ieliel as the mode asks, and ug2_ielibe2 works backwards, reading the
// triangles from the negative entries. Edges, triangles and nodes count from 1.
void ug2_ielibe0(int direction, int nbedge, int nelem, int nnode, const int* inibe, const int* iniel, int* list,
                 int* tags, int* ielibe) {
  auto p_of = [&](int g) { return direction > 0 ? inibe[2 * g] : inibe[2 * g + 1]; };
  auto q_of = [&](int g) { return direction > 0 ? inibe[2 * g + 1] : inibe[2 * g]; };
  std::fill(ielibe, ielibe + std::max(nbedge, 0) + 1, 0);
  for (int g = 1; g <= nbedge; ++g) list[g] = g;
  int taken = 0;
  // The first untaken edge finds its nodes free, so a pass takes at least one edge and nbedge
  // passes are enough.
  for (int pass = 0; pass < nbedge && taken < nbedge; ++pass) {
    // 1. a set of untaken edges that share no node
    std::fill(tags + 1, tags + nnode + 1, 1);
    const int begin = taken + 1;
    for (int p = begin; p <= nbedge; ++p) {
      const int g = list[p], a = inibe[2 * g], b = inibe[2 * g + 1];
      if (tags[a] != 1 || tags[b] != 1) continue;
      // taken + 1 never exceeds p here, so the swap moves a skipped edge back behind the set,
      // where the next pass finds it.
      std::swap(list[p], list[++taken]);
      tags[a] = tags[b] = 0;
    }
    // 2. their nodes carry their numbers, every other node a value no edge has
    for (int v = 1; v <= nnode; ++v) tags[v] = nbedge + v;
    for (int p = begin; p <= taken; ++p) tags[inibe[2 * list[p]]] = tags[inibe[2 * list[p] + 1]] = list[p];
    // 3. the triangles whose side runs as one of them
    for (int t = 1; t <= nelem; ++t)
      for (int k = 0; k < 3; ++k) {
        const int v = iniel[3 * t + (k + 1) % 3], w = iniel[3 * t + (k + 2) % 3];
        const int g = tags[v];
        // Equal tags up to nbedge mean that v and w both belong to edge g; the last two tests
        // check the direction. If several triangles match, the highest number stays.
        if (g <= nbedge && tags[w] == g && p_of(g) == v && q_of(g) == w) ielibe[g] = t;
      }
  }
}

namespace {

// The side of triangle t that carries edge g.
int side_of(const int* iniel, const int* inibe, int t, int g) {
  // A side has the number of the node opposite it. Triangle t must carry g, because 2 is returned
  // without a test.
  auto on = [&](int v) { return v == inibe[2 * g] || v == inibe[2 * g + 1]; };
  if (!on(iniel[3 * t])) return 0;
  if (!on(iniel[3 * t + 1])) return 1;
  return 2;
}

}  // namespace

int ug2_ielibe(int mode, int mmsg, int nbedge, int nelem, int nnode, int* nunrec, int* ieliel, const int* inibe,
               const int* iniel, int* list, int* tags, int* ielibe_rev, int* ielibe, int* ierribe) {
  ug2_ielibe0(1, nbedge, nelem, nnode, inibe, iniel, list, tags, ielibe);
  if (mode == 1) ug2_ielibe0(-1, nbedge, nelem, nnode, inibe, iniel, list, tags, ielibe_rev);
  int missing = 0;
  for (int g = 1; g <= nbedge; ++g)
    if (!ielibe[g]) ++missing;
  *nunrec = missing;
  int result = 0;
  if (!missing) {
    if (mmsg == 2) ug3::message("Boundary Recovery  : Unrecovered Edges =%10i", 0);
    if (mode == -1) ug2_ielibe0(-1, nbedge, nelem, nnode, inibe, iniel, list, tags, ielibe_rev);
    for (int g = 1; g <= nbedge; ++g) {
      const int t = ielibe[g];
      // In mode -1 the entry is the negated triangle across the edge, or 0 if none was found;
      // otherwise edge 7 is stored as -7.
      ieliel[3 * t + side_of(iniel, inibe, t, g)] = mode == -1 ? -ielibe_rev[g] : -g;
    }
    if (mode != 1 && mode != -1) return 0;
    for (int g = 1; g <= nbedge; ++g) {
      const int t = ielibe_rev[g];
      if (!t) {
        ierribe[g] = -1;
        result = 200207;
        continue;
      }
      ieliel[3 * t + side_of(iniel, inibe, t, g)] = mode == 1 ? 0 : -ielibe[g];
    }
    return result;
  }
  // With an edge missing, mode -1 leaves ieliel untouched and reports the count through *nunrec.
  if (mode == -1) return 0;
  if (mode == 0) {
    for (int g = 1; g <= nbedge; ++g)
      if (!ielibe[g]) ierribe[g] = -1;
    return 200208;
  }
  // Clearing the old negative entries first keeps numbers of edges that are no longer recovered
  // out of the map.
  if (mode == 2)
    for (int i = 3; i < 3 * nelem + 3; ++i)
      if (ieliel[i] < 0) ieliel[i] = 0;
  if (mmsg == 2) ug3::message("Boundary Recovery  : Unrecovered Edges =%10i", missing);
  for (int g = 1; g <= nbedge; ++g)
    if (const int t = ielibe[g]) ieliel[3 * t + side_of(iniel, inibe, t, g)] = -g;
  if (mode == 1)
    for (int g = 1; g <= nbedge; ++g) {
      if (!ielibe[g]) continue;
      const int t = ielibe_rev[g];
      if (!t) {
        ierribe[g] = -1;
        result = 200209;
        continue;
      }
      ieliel[3 * t + side_of(iniel, inibe, t, g)] = 0;
    }
  return result;
}

int ug2_ielibe2(int nbedge, int nelem, const int* ieliel, int* ielibe) {
  std::fill(ielibe, ielibe + std::max(nbedge, 0) + 1, 0);
  for (int t = 1; t <= nelem; ++t)
    for (int k = 0; k < 3; ++k) {
      const int g = -ieliel[3 * t + k];
      // An entry -7 in triangle 12 gives ielibe[7] = 12; zero and positive neighbour entries fail
      // the range test.
      if (g >= 1 && g <= nbedge) ielibe[g] = t;
    }
  for (int g = 1; g <= nbedge; ++g)
    if (!ielibe[g]) return ug3::fail(213, "error in boundary element to boundary edge connectivity");
  return 0;
}
