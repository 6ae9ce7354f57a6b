// Solution writers of the display object: the fields of an object per kind and degree, the fields
// of one list under one keyword, and one keyword straight from a caller's array.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "meshio/gmflib.hpp"
#include "xov/xov_kinds.hpp"
#include "xov/xov_solution.hpp"

namespace {

// Writes solution fields to mesh-format files, either from an object's linked lists or directly
// from a caller's array. xov_WriteSolution opens the file, walks the family table and hands each
// list to xov_WriteSolAtEnt, which writes the fields of one degree under one keyword and raises
// the caller's running time and iteration. Those two values go out after the fields, once their
// maxima are known. xov_WriteSolutionFromArray does the same for a single keyword without an
// object. Both open the file themselves and end in finish, which closes it and turns a failed
// write or close into status 2.
struct WriteFamily {
  int plain;     // per-entity keyword
  // types and ho are parallel: fields from list types[d] are written under ho[d], so both must
  // keep the same element degree at the same index.
  int types[4];  // list of element degree 1..4
  int ho[4];     // high-order keywords of element degree 1..4
};

// In the writing order: edges, triangles, quadrilaterals, tetrahedra, pyramids, prisms, hexahedra.
constexpr WriteFamily kWriteFamilies[] = {
    {GmfSolAtEdges, {3, 11, 18, 25}, {104, 105, 106, 156}},
    {GmfSolAtTriangles, {4, 12, 19, 26}, {107, 108, 109, 157}},
    {GmfSolAtQuadrilaterals, {6, 13, 20, 27}, {110, 111, 112, 158}},
    {GmfSolAtTetrahedra, {7, 14, 21, 28}, {113, 114, 115, 159}},
    {GmfSolAtPyramids, {8, 16, 23, 30}, {116, 117, 118, 160}},
    {GmfSolAtPrisms, {9, 17, 24, 31}, {119, 120, 121, 161}},
    {GmfSolAtHexahedra, {10, 15, 22, 29}, {122, 123, 124, 162}},
};

// The pyramid keyword is tested by itself because the range test does not cover it.
bool is_plain(int kwd) { return kwd == GmfSolAtPyramids || (kwd >= GmfSolAtVertices && kwd <= GmfSolAtHexahedra); }

// 1: a high-order keyword of element degree 1; 2: of element degree 2 to 4; 0: neither.
int ho_class(int kwd) {
  for (const WriteFamily& f : kWriteFamilies)
    for (int d = 0; d < 4; ++d)
      if (f.ho[d] == kwd) return d == 0 ? 1 : 2;
  return 0;
}

// Constant fields on elements of degree 1 belong under the plain keyword, so keyword 104 with
// degree 0 is refused. Elements of degree 2 to 4 have no plain keyword, so 105 takes degree 0 as
// well.
bool accepted(int kwd, int deg) {
  if (deg == 0 && is_plain(kwd)) return true;
  const int c = ho_class(kwd);
  return (c == 1 && deg >= 1) || (c == 2 && deg >= 0);
}

const char* reason() { return errno ? std::strerror(errno) : "write error"; }

// Closes h; on a failed write or close, reports the file and the system's reason.
int finish(std::int64_t h, bool ok, const char* name, char* status) {
  if (!ok) {
    // Closing may change errno, so the cause of the earlier failure is kept for the message.
    const int saved = errno;
    GmfCloseMesh(h);
    errno = saved;
  } else {
    // Cleared so that a failed close is not reported with a stale reason.
    errno = 0;
    ok = GmfCloseMesh(h) == 1;
  }
  if (!ok) {
    xov_writestatus(status, "Cannot write solution file %s: %s\n", name, reason());
    return 2;
  }
  return 0;
}

}  // namespace

// Returns 0 when there is nothing to write and 2 on failure. The handle stays open in either case,
// since closing it is the caller's task.
int xov_WriteSolAtEnt(std::int64_t OutSol, int dimension, XovSolution* list, int keyword, int SolDeg, double* Tim,
                      int* Ite, char* status) {
  // An empty list succeeds before the other parameters are looked at, which lets callers pass
  // every list without testing it first.
  if (!list) return 0;
  if (!OutSol) {
    xov_writestatus(status, "Wrong OutSol     parameter on input\n");
    return 2;
  }
  if (SolDeg < 0) {
    xov_writestatus(status, "Wrong SolDeg     parameter on input\n");
    return 2;
  }
  if (!Tim) {
    xov_writestatus(status, "NULL (Tim)       parameter on input\n");
    return 2;
  }
  if (!Ite) {
    xov_writestatus(status, "NULL (Ite)       parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  // Tested before the fields are selected, so a non-empty list with an unsuitable keyword fails
  // even if it holds no field of this degree.
  if (!accepted(keyword, SolDeg)) {
    xov_writestatus(status, "Mismatch of a solution of degree %d with solution keyword\n", SolDeg);
    return 2;
  }
  std::vector<const XovSolution*> sel;
  for (const XovSolution* s = list; s; s = s->Next)
    if (s->Degree == SolDeg) sel.push_back(s);
  if (sel.empty()) return 0;
  // One keyword header carries a single entity count and node count for all its fields, so the
  // selected fields must agree on both.
  const int n = sel[0]->NbrEnt, m = sel[0]->NbrNod;
  for (const XovSolution* s : sel) {
    if (s->NbrEnt != n) {
      xov_writestatus(status,
                      "ERROR : Different number of entities for solutions of same degree at the same element\n");
      return 2;
    }
    if (s->NbrNod != m) {
      xov_writestatus(status, "ERROR : Different number of nodes for solutions of same degree at the same element\n");
      return 2;
    }
  }
  std::vector<int> kinds, widths;
  std::size_t g = 0;
  for (const XovSolution* s : sel) {
    // Only raised, never reset, so the maxima build up over successive calls that share the same
    // variables.
    if (s->Time > *Tim) *Tim = s->Time;
    if (s->Iteration > *Ite) *Ite = s->Iteration;
    kinds.push_back(s->Kind);
    widths.push_back(xov_solwidth(s->Kind, dimension));
    g += static_cast<std::size_t>(widths.back());
  }
  const int nf = static_cast<int>(sel.size());
  const bool plain = SolDeg == 0 && is_plain(keyword);
  // The high-order form of the header also needs the solution degree and the nodes per entity.
  const int ok = plain ? GmfSetKwd(OutSol, keyword, n, nf, kinds.data())
                       : GmfSetKwd(OutSol, keyword, n, nf, kinds.data(), SolDeg, m);
  if (!ok) {
    xov_writestatus(status, "Cannot write the solution keyword %s: %s\n", GmfKwdFmt[keyword][0], reason());
    return 2;
  }
  const std::size_t sm = static_cast<std::size_t>(m > 0 ? m : 0);
  std::vector<double> line(sm * g + 1);
  for (std::size_t e = 1; e <= static_cast<std::size_t>(n > 0 ? n : 0); ++e) {
    std::size_t at = 0;
    for (std::size_t f = 0; f < sel.size(); ++f) {
      // Values starts with a zeroed block, hence e from 1. With 4 nodes and a width of 3, a block
      // is 12 values and entity 1 starts at index 12. The line holds all nodes of one field before
      // the next field.
      const std::size_t blk = sm * static_cast<std::size_t>(widths[f]);
      std::memcpy(&line[at], &sel[f]->Values[e * blk], blk * sizeof(double));
      at += blk;
    }
    if (!GmfSetLinVal(OutSol, keyword, nullptr, 0, line.data(), static_cast<int>(line.size()), nullptr, 0)) {
      xov_writestatus(status, "Cannot write the solution keyword %s: %s\n", GmfKwdFmt[keyword][0], reason());
      return 2;
    }
  }
  return 0;
}

// SolDeg selects what is written: -2 the vertex fields only, -1 everything, 0 the constant element
// fields and the vertex fields, a positive value the high-order fields of that degree alone.
int xov_WriteSolution(XovObject* object, const char* SolFile, int SolDeg, char* status) {
  if (SolDeg < -2) {
    xov_writestatus(status, "Wrong SolDeg     parameter on input\n");
    return 2;
  }
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!SolFile) {
    xov_writestatus(status, "NULL (SolFile)   parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  const int dim = object->Dim == 2 ? 2 : 3;
  errno = 0;
  const std::int64_t h = GmfOpenMesh(SolFile, GmfWrite, 3, dim);
  if (!h) {
    xov_writestatus(status, "Cannot open mesh file %s\n", SolFile);
    return 2;
  }
  xov_writeinfo(status, "%s", SolFile);
  double tim = 0.;
  int ite = 0;
  bool ok = true;  // false once a write of the file itself failed
  // The message prefix separates a failed write from a refused list, and only the former makes the
  // whole file fail. The messages of xov_WriteSolAtEnt must therefore keep starting with "Cannot
  // write".
  auto put = [&](XovSolution* list, int kwd, int deg) {
    const int r = xov_WriteSolAtEnt(h, dim, list, kwd, deg, &tim, &ite, status);
    if (r && std::strncmp(status, "Cannot write", 12) == 0) ok = false;
    return r;
  };
  // Results are dropped on purpose of the pass: a refused pairing, such as keyword 104 at degree
  // 0, must not stop the remaining lists. Write failures are still remembered in ok.
  auto ho_pass = [&](int deg) {
    for (const WriteFamily& f : kWriteFamilies)
      for (int d = 0; d < 4; ++d) put(object->Sol[f.types[d]], f.ho[d], deg);
  };
  if (SolDeg == -2) {
    put(object->Sol[XovVertex], GmfSolAtVertices, 0);
  } else if (SolDeg == -1 || SolDeg == 0) {
    for (const WriteFamily& f : kWriteFamilies) {
      const int r = put(object->Sol[f.types[0]], f.plain, 0);
      // Only the full export stops at the first failure; with SolDeg 0 the remaining families are
      // still tried.
      if (r && SolDeg == -1) {
        finish(h, true, SolFile, status);
        return r;
      }
    }
    const int r = put(object->Sol[XovVertex], GmfSolAtVertices, 0);
    if (r && SolDeg == -1) {
      finish(h, true, SolFile, status);
      return r;
    }
    // Stays 0 for SolDeg 0, giving a single constant pass. For -1 it becomes the highest degree in
    // any element list, so a top of 3 gives passes 0, 1, 2 and 3.
    int top = 0;
    if (SolDeg == -1)
      for (const WriteFamily& f : kWriteFamilies)
        for (int t : f.types)
          for (const XovSolution* s = object->Sol[t]; s; s = s->Next)
            if (s->Degree > top) top = s->Degree;
    for (int d = 0; d <= top; ++d) ho_pass(d);
  } else {
    ho_pass(SolDeg);
  }
  // Zero counts as not set, so neither an iteration of 0 nor a time of 0 gets a keyword.
  if (ite != 0) {
    const std::int64_t it = ite;
    ok = ok && GmfSetKwd(h, GmfIterations, 1) && GmfSetLinVal(h, GmfIterations, &it, 1, nullptr, 0, nullptr, 0);
  }
  if (tim != 0.) ok = ok && GmfSetKwd(h, GmfTime, 1) && GmfSetLinVal(h, GmfTime, nullptr, 0, &tim, 1, nullptr, 0);
  return finish(h, ok, SolFile, status);
}

int xov_WriteSolutionFromArray(const char* MshFile, int dimension, int fieldCount, const int* SolTyp, int keyword,
                               int entityCount, int nodeCount, int degree, int nodesPerEntity, const double* Sol,
                               char* status) {
  if (!MshFile) {
    xov_writestatus(status, "NULL (MshFile)   parameter on input\n");
    return 2;
  }
  if (!SolTyp) {
    xov_writestatus(status, "NULL (SolTyp)    parameter on input\n");
    return 2;
  }
  if (!Sol) {
    xov_writestatus(status, "NULL (Sol)       parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  // All arguments are checked before the open, so a rejected call leaves an existing file
  // untouched.
  if (keyword < 1 || keyword > GmfMaxKwd || fieldCount < 1) {
    xov_writestatus(status, "Invalid solution keyword %d or field count %d\n", keyword, fieldCount);
    return 2;
  }
  errno = 0;
  const std::int64_t h = GmfOpenMesh(MshFile, GmfWrite, 3, dimension);
  if (!h) {
    xov_writestatus(status, "Cannot open mesh file %s\n", MshFile);
    return 2;
  }
  std::size_t s = 0;
  for (int f = 0; f < fieldCount; ++f) s += static_cast<std::size_t>(xov_solwidth(SolTyp[f], dimension));
  // Values per entity. Field widths 1 and 3 on 4 nodes give 16, so the entity at i = 2 starts at
  // Sol[32]. Unlike the object's arrays, Sol has no leading zeroed block.
  const std::size_t line = s * static_cast<std::size_t>(nodesPerEntity > 0 ? nodesPerEntity : 1);
  // A high-order keyword always needs its degree and node count; a plain one ignores them.
  const bool plain = degree < 1 && nodeCount < 2;
  bool ok = plain && is_plain(keyword)
                ? GmfSetKwd(h, keyword, entityCount, fieldCount, SolTyp)
                : GmfSetKwd(h, keyword, entityCount, fieldCount, SolTyp, degree > 0 ? degree : 0, nodesPerEntity);
  // A negative count writes no lines, and the first failed line ends the loop.
  for (std::size_t i = 0; ok && i < static_cast<std::size_t>(entityCount > 0 ? entityCount : 0); ++i)
    ok = GmfSetLinVal(h, keyword, nullptr, 0, &Sol[i * line], static_cast<int>(line), nullptr, 0);
  return finish(h, ok, MshFile, status);
}
