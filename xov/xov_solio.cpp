// Solution files of the display object: every per-entity and high-order solution keyword checked
// against the mesh's counts and hung on its kind's list, high-order fields moved to the display
// nodes when the file gives their node positions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "meshio/gmflib.hpp"
#include "xov/xov_kinds.hpp"
#include "xov/xov_object.hpp"

namespace {


// One row of the keyword table that drives xov_OpenSolution. The columns types and ho are indexed
// by element degree minus 1, and the position keywords of higher degrees follow positions one by
// one. For triangles of degree 2 this gives high-order keyword 108, entity kind 12 and position
// keyword 167 + 1 = 168.
struct SolFamily {
  const char* name;
  int plain;     // per-entity keyword
  int types[4];  // kind of element degree 1..4 (the first is the plain keyword's kind)
  int ho[4];     // high-order keywords of element degree 1..4, 0 for none
  int positions;  // node-position keyword of element degree 1
  char letter;
};

const SolFamily kSolFamilies[] = {
    {"Vertices", GmfSolAtVertices, {1, 0, 0, 0}, {0, 0, 0, 0}, 0, 'P'},
    {"Edges", GmfSolAtEdges, {3, 11, 18, 25}, {104, 105, 106, 156}, 163, 'P'},
    {"Triangles", GmfSolAtTriangles, {4, 12, 19, 26}, {107, 108, 109, 157}, 167, 'P'},
    {"Quadrilaterals", GmfSolAtQuadrilaterals, {6, 13, 20, 27}, {110, 111, 112, 158}, 171, 'Q'},
    {"Tetrahedra", GmfSolAtTetrahedra, {7, 14, 21, 28}, {113, 114, 115, 159}, 175, 'P'},
    {"Pyramids", GmfSolAtPyramids, {8, 16, 23, 30}, {116, 117, 118, 160}, 179, 'P'},
    {"Prisms", GmfSolAtPrisms, {9, 17, 24, 31}, {119, 120, 121, 161}, 183, 'P'},
    {"Hexahedra", GmfSolAtHexahedra, {10, 15, 22, 29}, {122, 123, 124, 162}, 187, 'Q'},
};


// Holds the records read so far, by entity kind, until the whole file has been accepted. Any early
// return runs the destructor, which releases them and leaves the object's lists as they were.
struct Pending {
  XovSolution* list[kXovKinds] = {};
  ~Pending() {
    for (XovSolution* l : list) xov_freesol(l);
  }
};

// Last record of a list, null for an empty one. The callers write through the result at once, so
// they pass only non-empty lists.
XovSolution* tail(XovSolution* s) {
  while (s && s->Next) s = s->Next;
  return s;
}

}  // namespace

// Reads one solution keyword into one record per field, put ahead of list in field order, and
// returns the new head. Every failure returns list itself, so a caller that passed null gets null
// back. The values of entity i start at slot i, counted from 1; slot 0 is allocated but left
// unset.
XovSolution* xov_ReadSolution(std::int64_t mesh, XovSolution* list, int keyword, int fieldCount, int solutionSize,
                              double time, const int* fieldKinds, int entityCount, int degree, int nodesPerEntity,
                              int dimension, int iteration, char* status) {
  if (solutionSize < 1) {
    std::printf("Warning: the size of the solution is invalid \n");
    std::printf("Please check your solution file \n");
    std::printf("In particular, check that your type of each solution is good \n");
    std::printf("1 for a scalar, 2 for a vector, 3 for symmetric matrix and 4 for a full matrix \n");
    return list;
  }
  std::vector<int> width(static_cast<std::size_t>(fieldCount > 0 ? fieldCount : 0));
  int sum = 0;
  for (int f = 0; f < fieldCount; ++f) {
    // A kind without a width only warns here and adds nothing to the sum, so the size test that
    // follows decides whether the keyword is refused.
    width[static_cast<std::size_t>(f)] = xov_solwidth(fieldKinds[f], dimension);
    if (!width[static_cast<std::size_t>(f)]) std::printf("Warning: the following solution type is unkown   %d \n", fieldKinds[f]);
    sum += width[static_cast<std::size_t>(f)];
  }
  // Every node carries all the fields, one after the other. With 6 nodes and fields of widths 1
  // and 3, an entity must therefore have 6 * 4 = 24 values.
  if (fieldCount < 1 || solutionSize != nodesPerEntity * sum) {
    xov_writestatus(status, "Invalid size of solution for Type %s : %d and it should be %d \n",
                    keyword >= 1 && keyword <= GmfMaxKwd ? GmfKwdFmt[keyword][0] : "?", nodesPerEntity * sum,
                    solutionSize);
    return list;
  }
  const std::size_t ne = static_cast<std::size_t>(entityCount), nn = static_cast<std::size_t>(nodesPerEntity);
  const std::size_t ss = static_cast<std::size_t>(solutionSize);
  // Records in file order, ahead of the old list; nothing is attached unless every step succeeds.
  XovSolution* head = list;
  std::vector<XovSolution*> recs(static_cast<std::size_t>(fieldCount));
  bool ok = true;
  // Each record is put in front of the previous one, so going from the last field to the first
  // leaves field 0 at the head.
  for (int f = fieldCount - 1; f >= 0 && ok; --f) {
    XovSolution* s = xov_addsol(head);
    if (!s) {
      ok = false;
      break;
    }
    // The record joins the chain before its values are allocated, so the release loop finds it
    // even when that allocation fails.
    head = s;
    recs[static_cast<std::size_t>(f)] = s;
    s->OwnsValues = 1;
    s->Dim = dimension;
    s->NbrEnt = entityCount;
    s->Kind = fieldKinds[f];
    s->Iteration = iteration;
    s->Degree = degree;
    s->NbrNod = nodesPerEntity;
    s->Time = time;
    s->Values = static_cast<double*>(
        std::malloc(sizeof(double) * (ne + 1) * nn * static_cast<std::size_t>(width[static_cast<std::size_t>(f)])));
    if (!s->Values) ok = false;
  }
  std::vector<double> line;
  if (ok && entityCount > 0) {
    // Running out of memory becomes an ordinary failure here; an exception leaving the function
    // would skip the release of the records already chained.
    try {
      line.resize((ne + 1) * ss);
    } catch (const std::exception&) {
      ok = false;
    }
    // The block reader gets the addresses of the first and last entity, ss doubles apart per
    // entity, so entity i lands at line[i * ss]. With no entities this is skipped and the records
    // stay empty.
    ok = ok && GmfGetBlock(mesh, keyword, 1, entityCount, 0, nullptr, nullptr, GmfDoubleVec, solutionSize, &line[ss],
                           &line[ss * ne]) == 1;
  }
  if (!ok) {
    xov_writestatus(status, "Cannot read the solution keyword %s\n",
                    keyword >= 1 && keyword <= GmfMaxKwd ? GmfKwdFmt[keyword][0] : "?");
    // Release the records made here, leaving the old list.
    while (head != list) {
      XovSolution* next = head->Next;
      // The record is cut off first so that freeing it cannot run on down the chain into the
      // caller's list.
      head->Next = nullptr;
      xov_freesol(head);
      head = next;
    }
    return list;
  }
  // Offset of the current field within the values of one node. With 6 nodes and widths 1 and 3,
  // the second field has off = 1: component 2 of node 1 of entity 2 is read from line[2 * 24 + 1 *
  // 4 + 1 + 2] = line[55] and stored in v[(2 * 6 + 1) * 3 + 2] = v[41].
  std::size_t off = 0;
  for (int f = 0; f < fieldCount; ++f) {
    const std::size_t w = static_cast<std::size_t>(width[static_cast<std::size_t>(f)]);
    double* v = recs[static_cast<std::size_t>(f)]->Values;
    for (std::size_t i = 1; i <= ne; ++i)
      for (std::size_t k = 0; k < nn; ++k)
        for (std::size_t c = 0; c < w; ++c) v[(i * nn + k) * w + c] = line[i * ss + k * (ss / nn) + off + c];
    off += w;
  }
  return head;
}

// Returns 0 once the file's records are on the object's lists and 2 on a refusal, which leaves
// those lists unchanged. Records go from xov_ReadSolution to Pending and reach the object only
// after the last keyword has been checked. They are placed ahead of earlier ones, so opening a
// second file shifts the index of the records already there.
int xov_OpenSolution(XovObject* object, const char* solutionName, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!solutionName) {
    xov_writestatus(status, "NULL (Solution Name) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  if (std::strlen(solutionName) >= kXovNameLen) {
    xov_writestatus(status, "Solution file name too long (more than %d characters)\n", kXovNameLen - 1);
    return 2;
  }
  char name[kXovNameLen], opened[kXovNameLen];
  std::snprintf(name, kXovNameLen, "%s", solutionName);
  // A mesh name can be given for its solution: "case.meshb" is cut to "case", to which the
  // extensions are then added.
  if (char* cut = std::strstr(name, ".mesh")) *cut = 0;
  int ver = 0, dim = 0;
  XovGmfFile f;
  f.h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  std::snprintf(opened, kXovNameLen, "%s", name);
  // The name is tried as it stands first. Extensions are added only when it has no ".sol" in it,
  // the binary form before the text form.
  if (!f.h && !std::strstr(name, ".sol")) {
    for (const char* ext : {".solb", ".sol"}) {
      // snprintf returns the length it needed, so a result of kXovNameLen or more means the name
      // was cut short and must not be opened.
      if (std::snprintf(opened, kXovNameLen, "%s%s", name, ext) >= kXovNameLen) {
        xov_writestatus(status, "Solution file name too long (more than %d characters)\n", kXovNameLen - 1);
        return 2;
      }
      if ((f.h = GmfOpenMesh(opened, GmfRead, &ver, &dim))) break;
    }
  }
  if (!f.h) {
    xov_writestatus(status, "Cannot open solution file %s.[sol[b]]\n", name);
    return 2;
  }
  xov_writeinfo(status, "%s", opened);
  // The widths of vectors and matrices are worked out from the object's dimension, so a file of
  // another dimension would be split into wrong fields.
  if (dim != object->Dim) {
    xov_writestatus(status, "Invalid solution dimension %d should be %d \n", dim, object->Dim);
    return 2;
  }
  double time = 0.;
  int iteration = 0;
  // Time and iteration are optional; both stay 0 when the file lacks them. They are read before
  // the loop because every record is stamped with them.
  if (GmfStatKwd(f.h, GmfTime) > 0 && GmfGotoKwd(f.h, GmfTime)) {
    std::int64_t ints[1];
    GmfGetLinVal(f.h, GmfTime, ints, 1, &time, 1, nullptr, 0);
  }
  if (GmfStatKwd(f.h, GmfIterations) > 0 && GmfGotoKwd(f.h, GmfIterations)) {
    std::int64_t it = 0;
    double r[1];
    if (GmfGetLinVal(f.h, GmfIterations, &it, 1, r, 1, nullptr, 0)) iteration = static_cast<int>(it);
  }
  Pending pending;
  std::vector<int> kinds(GmfMaxTyp + 1);
  for (const SolFamily& fam : kSolFamilies) {
    for (int d = 0; d <= 4; ++d) {
      // d = 0: the per-entity keyword; d = 1..4: the high-order keyword of that element degree.
      const int kwd = d == 0 ? fam.plain : fam.ho[d - 1];
      if (!kwd) continue;
      const int type = fam.types[d == 0 ? 0 : d - 1];
      char label[64];
      if (d == 0)
        std::snprintf(label, sizeof label, "solAt%s", fam.name);
      else
        std::snprintf(label, sizeof label, "HosolAt%s%c%d", fam.name, fam.letter, d);
      int nf = 0, ss = 0, deg = 0, nn = 1;
      const std::int64_t nl = d == 0 ? GmfStatKwd(f.h, kwd, &nf, &ss, kinds.data())
                                     : GmfStatKwd(f.h, kwd, &nf, &ss, kinds.data(), &deg, &nn);
      XovSolution* just = nullptr;
      if (nl > 0) {
        // Solutions are matched to entities by position alone, so the counts must be equal. A
        // keyword that is absent or has no lines is passed over.
        if (nl != object->Nbr[type]) {
          xov_writestatus(status, "Invalid number of solution  %lld should be %d for %s \n", static_cast<long long>(nl),
                          object->Nbr[type], label);
          return 2;
        }
        for (int i = 0; i < nf; ++i)
          if (kinds[static_cast<std::size_t>(i)] < 1 || kinds[static_cast<std::size_t>(i)] > 4) {
            xov_writestatus(status, "Invalid solution type %d for %s (1 to 4 expected)\n",
                            kinds[static_cast<std::size_t>(i)], label);
            return 2;
          }
        if (d == 0) deg = 0, nn = 1;
        // The null list keeps this keyword's records apart from the others until their node
        // positions have been dealt with. When the read fails, just stays null and nothing is
        // queued for this keyword.
        just = xov_ReadSolution(f.h, nullptr, kwd, nf, ss, time, kinds.data(), object->Nbr[type], deg, nn,
                                object->Dim, iteration, status);
      }
      if (d > 0) {
        const int pk = fam.positions + d - 1;
        const std::int64_t np = GmfStatKwd(f.h, pk);
        if (np > 0) {
          if (nl <= 0) {
            xov_writestatus(status, "%sNodesPositions without its solution keyword %s\n", label, label);
            xov_freesol(just);
            return 2;
          }
          // There must be one position for each node of the solution. The records are not yet in
          // pending at this point, so each return here has to free just itself.
          if (np != nn) {
            xov_writestatus(status, "Invalid number of solution reference nodes  %lld should be %d for %sNodesPositions \n",
                            static_cast<long long>(np), nn, label);
            xov_freesol(just);
            return 2;
          }
          if (just) xov_ConvertHOSolutionInPelmoBasis(f.h, pk, just);
        }
      }
      if (just) {
        // The per-entity keyword and the high-order one of degree 1 share a kind, so a list can be
        // filled twice: for triangles, the records of keyword 107 end up ahead of those of the
        // plain keyword.
        tail(just)->Next = pending.list[type];
        pending.list[type] = just;
      }
    }
  }
  for (int t = 0; t < kXovKinds; ++t)
    if (XovSolution* s = pending.list[t]) {
      // Nothing in this loop can fail, so the object gets either all the records or none. Clearing
      // the pending entry keeps the destructor from freeing what the object now holds.
      tail(s)->Next = object->Sol[t];
      object->Sol[t] = s;
      pending.list[t] = nullptr;
    }
  return 0;
}
