// Hybrid meshes: reading the kept part, building its interface with the tetrahedra, writing the
// mixed mesh back.
#include "meshio/vardoa_hybrid.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"
#include "support/fatal.hpp"
#include "support/tetface.hpp"
#include "support/uti_tool.hpp"

namespace {

constexpr int kMaxMessages = 15;
constexpr int kRefType = 1;   // items of the reference tables
constexpr int kFaceType = 1;  // items of the face table
constexpr int kTetSide = 1;   // a kept triangular face that a free tetrahedron has too

struct TableDeleter {
  void operator()(HybridHashTable* t) const { uti_FreeHybridHashTable(t); }
};
using OwnedTable = std::unique_ptr<HybridHashTable, TableDeleter>;

[[noreturn]] void unreadable(const char* keyword) {
  std::fprintf(stderr, "  ## ERROR: VARDO.A: CANNOT READ %s IN MESH FILE \n", keyword);
  vardoa_ioerror_();
}

int64_t keyword_count(int64_t file, int code, const char* keyword) {
  const int64_t n = GmfStatKwd(file, code);
  if (n < 0) unreadable(keyword);
  if (n > INT32_MAX / 8) {
    std::printf("  ## ERROR: VARDO.A: THE MESH IS TOO BIG TO BE ADDRESSED WITH 32 BITS INTEGER  \n");
    std::printf("  ## ERROR: VARDO.A: USE 64BITS INTEGER VERSION.   \n");
    vardoa_memoryexit_();
  }
  return n;
}

void goto_keyword(int64_t file, int code, const char* keyword) {
  if (!GmfGotoKwd(file, code)) unreadable(keyword);
}

void get_line(int64_t file, int code, const char* keyword, int64_t* ints, int nints) {
  if (!GmfGetLinVal(file, code, ints, nints, nullptr, 0, nullptr, 0)) unreadable(keyword);
}

int32_t* alloc_ints(int64_t count, int width, const char* name) {
  auto* p = static_cast<int32_t*>(std::calloc(std::size_t(std::max<int64_t>(count, 1)) * std::size_t(width), sizeof(int32_t)));
  vardoa_checkAlloc(name, p);
  return p;
}

// Element lines whose vertices fall outside the mesh: reported (15 lines at most) and refused at
// the end of the reading, since the kept part must be written back whole.
struct BadVertices {
  int64_t count = 0;
  bool check(const int64_t* v, int nv, int32_t npoin, const char* kind, int64_t number) {
    bool ok = true;
    for (int k = 0; k < nv; ++k) ok = ok && v[k] >= 1 && v[k] <= npoin;
    if (ok) return true;
    if (count < kMaxMessages) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: %s %lld HAS OUT OF BOUND VERTICES \n", kind, (long long)number);
      if (count + 1 == kMaxMessages) std::fputs("  --- NO MORE ERRORS PRINTED \n", stderr);
    }
    ++count;
    return false;
  }
};

// Mesh number of file vertex v (checked to be in 1..npoin).
int32_t mapped(const msh& m, int64_t v) { return m.lpoin[std::size_t(v - 1)]; }

// The table of the listed references, and the number of tetrahedra of the file that carry one.
OwnedTable constrained_refs(int64_t file, const Parser& opt, int64_t ntet, int64_t& count) {
  count = 0;
  const int n = opt.hybridDomnIdsCount;
  OwnedTable t(uti_NewHybridHashTable(std::max(n, 1), std::max(n, 1)));
  vardoa_checkAlloc("hybrid reference table", t.get());
  for (int i = 0; i < n; ++i) {
    const int r = opt.hybridDomnIds[i];
    if (!uti_HybridHashTabFind(t.get(), kRefType, 1, &r) && !uti_AddHybridHashTab(t.get(), kRefType, 1, 1, &r))
      vardoa_checkAlloc("hybrid reference table", nullptr);
  }
  goto_keyword(file, GmfTetrahedra, "Tetrahedra");
  for (int64_t i = 0; i < ntet; ++i) {
    int64_t l[5];
    get_line(file, GmfTetrahedra, "Tetrahedra", l, 5);
    const int r = int(std::clamp<int64_t>(l[4], INT32_MIN, INT32_MAX));
    if (l[4] == r && uti_HybridHashTabFind(t.get(), kRefType, 1, &r)) ++count;
  }
  return t;
}

bool listed(const HybridHashTable* t, int64_t ref) {
  const int r = int(std::clamp<int64_t>(ref, INT32_MIN, INT32_MAX));
  return t && ref == r && uti_HybridHashTabFind(t, kRefType, 1, &r);
}

void sort_key(int32_t* k, int n) { std::sort(k, k + n); }

}  // namespace

HybridMerge vardoa_hybridMerge(const msh& m) {
  HybridMerge h;
  h.nkept = m.nverhyb;
  h.nrecycled = m.nhybout[0];
  h.itfRef = m.nhybout[1];
  h.coord = static_cast<double*>(m.hybout[0]);
  h.ref = static_cast<int32_t*>(m.hybout[1]);
  h.number = static_cast<int32_t*>(m.hybout[2]);
  h.tri = static_cast<int32_t*>(m.hybout[3]);
  return h;
}

// ---- Reading ------------------------------------------------------------------------------------

HybridHashTable* vardoa_ReadHybrid(int64_t file, Parser* opt, msh* mesh) {
  if (file <= 0 || !mesh || !mesh->self) return nullptr;
  msh& m = *mesh;
  const int64_t nqua = keyword_count(file, GmfQuadrilaterals, "Quadrilaterals");
  const int64_t npyr = keyword_count(file, GmfPyramids, "Pyramids");
  const int64_t npri = keyword_count(file, GmfPrisms, "Prisms");
  const int64_t nhex = keyword_count(file, GmfHexahedra, "Hexahedra");
  const int64_t ntet = keyword_count(file, GmfTetrahedra, "Tetrahedra");
  if (!m.lpoin && (nqua + npyr + npri + nhex + ntet) > 0) vardoa_checkAlloc("msh->lpoin", nullptr);

  OwnedTable refs;
  int64_t nconstrained = 0;
  if (opt && ntet > 0 && opt->hybridDomnIdsCount > 0 && opt->hybridDomnIds) {
    refs = constrained_refs(file, *opt, ntet, nconstrained);
    if (nconstrained > 0 && opt->verbosity > 0) std::printf("  %d tets are constrained.\n", int(nconstrained));
  }
  if (nqua + nconstrained + npyr + npri + nhex == 0) return nullptr;

  // Degenerate hexahedra are pyramids (last three vertices equal) or prisms (last two).
  int64_t hexPyr = 0, hexPri = 0, hexHex = 0;
  if (nhex > 0) {
    goto_keyword(file, GmfHexahedra, "Hexahedra");
    for (int64_t i = 0; i < nhex; ++i) {
      int64_t l[9];
      get_line(file, GmfHexahedra, "Hexahedra", l, 9);
      if (l[5] == l[6] && l[6] == l[7]) ++hexPyr;
      else if (l[6] == l[7]) ++hexPri;
      else ++hexHex;
    }
  }

  // The arrays of the hybrid part, owned by the record from here on.
  std::free(m.quael), std::free(m.lqasu), std::free(m.q5el), std::free(m.pyrel), std::free(m.priel), std::free(m.hexel);
  std::free(m.pyrref), std::free(m.priref), std::free(m.hexref);
  m.quael = m.lqasu = m.q5el = m.pyrel = m.priel = m.hexel = nullptr;
  m.pyrref = m.priref = m.hexref = nullptr;
  m.nquad = m.nq5 = m.npyr = m.npri = m.nhex = 0;
  m.nquamax = int32_t(std::max<int64_t>(nqua, 1));
  m.nq5max = int32_t(std::max<int64_t>(nconstrained, 1));
  m.npyrmax = int32_t(std::max<int64_t>(npyr + hexPyr, 1));
  m.nprimax = int32_t(std::max<int64_t>(npri + hexPri, 1));
  m.nhexmax = int32_t(std::max<int64_t>(hexHex, 1));
  m.quael = alloc_ints(m.nquamax, 4, "msh->quael");
  m.lqasu = alloc_ints(m.nquamax, 1, "msh->lqasu");
  m.q5el = alloc_ints(m.nq5max, 5, "msh->tetel");
  m.pyrel = alloc_ints(m.npyrmax, 5, "msh->pyrel");
  m.priel = alloc_ints(m.nprimax, 6, "msh->priel");
  m.hexel = alloc_ints(m.nhexmax, 8, "msh->hexel");
  m.pyrref = alloc_ints(m.npyrmax, 1, "msh->pyrref");
  m.priref = alloc_ints(m.nprimax, 1, "msh->priref");
  m.hexref = alloc_ints(m.nhexmax, 1, "msh->hexref");

  BadVertices bad;
  auto store = [&](int32_t* row, const int64_t* l, int nv) {
    for (int k = 0; k < nv; ++k) row[k] = mapped(m, l[k]);
  };
  // The elements keep their input references: a solver tells its material zones by them.
  auto ref32 = [](int64_t r) { return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX)); };
  if (nhex > 0) {
    goto_keyword(file, GmfHexahedra, "Hexahedra");
    for (int64_t i = 0; i < nhex; ++i) {
      int64_t l[9];
      get_line(file, GmfHexahedra, "Hexahedra", l, 9);
      if (!bad.check(l, 8, m.npoin, "HEXAHEDRON", i + 1)) continue;
      if (l[5] == l[6] && l[6] == l[7]) {
        m.pyrref[m.npyr] = ref32(l[8]);
        store(m.pyrel + 5 * std::size_t(m.npyr++), l, 5);
      } else if (l[6] == l[7]) {
        const int64_t p[6] = {l[0], l[1], l[2], l[4], l[5], l[6]};
        m.priref[m.npri] = ref32(l[8]);
        store(m.priel + 6 * std::size_t(m.npri++), p, 6);
      } else {
        m.hexref[m.nhex] = ref32(l[8]);
        store(m.hexel + 8 * std::size_t(m.nhex++), l, 8);
      }
    }
  }
  if (nconstrained > 0) {
    goto_keyword(file, GmfTetrahedra, "Tetrahedra");
    for (int64_t i = 0; i < ntet; ++i) {
      int64_t l[5];
      get_line(file, GmfTetrahedra, "Tetrahedra", l, 5);
      if (!listed(refs.get(), l[4]) || m.nq5 >= m.nq5max) continue;
      if (!bad.check(l, 4, m.npoin, "TETRAHEDRON", i + 1)) continue;
      int32_t* row = m.q5el + 5 * std::size_t(m.nq5++);
      store(row, l, 4);
      row[4] = int32_t(l[4]);
    }
  }
  if (npyr > 0) {
    goto_keyword(file, GmfPyramids, "Pyramids");
    for (int64_t i = 0; i < npyr; ++i) {
      int64_t l[6];
      get_line(file, GmfPyramids, "Pyramids", l, 6);
      if (!bad.check(l, 5, m.npoin, "PYRAMID", i + 1)) continue;
      m.pyrref[m.npyr] = ref32(l[5]);
      store(m.pyrel + 5 * std::size_t(m.npyr++), l, 5);
    }
  }
  if (npri > 0) {
    goto_keyword(file, GmfPrisms, "Prisms");
    for (int64_t i = 0; i < npri; ++i) {
      int64_t l[7];
      get_line(file, GmfPrisms, "Prisms", l, 7);
      if (!bad.check(l, 6, m.npoin, "PRISM", i + 1)) continue;
      m.priref[m.npri] = ref32(l[6]);
      store(m.priel + 6 * std::size_t(m.npri++), l, 6);
    }
  }
  if (nqua > 0) {
    goto_keyword(file, GmfQuadrilaterals, "Quadrilaterals");
    for (int64_t i = 0; i < nqua; ++i) {
      int64_t l[5];
      get_line(file, GmfQuadrilaterals, "Quadrilaterals", l, 5);
      if (!bad.check(l, 4, m.npoin, "QUADRILATERAL", i + 1)) continue;
      store(m.quael + 4 * std::size_t(m.nquad), l, 4);
      m.lqasu[m.nquad++] = ref32(l[4]);
    }
  }
  if (bad.count > 0) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: %lld HYBRID ELEMENT(S) WITH OUT OF BOUND VERTICES \n",
                 (long long)bad.count);
    vardoa_ioerror_();
  }
  if (m.nquad + m.nq5 + m.npyr + m.npri + m.nhex > 0) {
    std::printf("  hybrid  %10d quadrilaterals \n", m.nquad);
    std::printf("  hybrid  %10d tetrahedra \n", m.nq5);
    std::printf("  hybrid  %10d pyramids \n", m.npyr);
    std::printf("  hybrid  %10d prisms \n", m.npri);
    std::printf("  hybrid  %10d hexahedra \n", m.nhex);
  }
  return refs.release();
}

int vardoa_CountConstrainedTet(int64_t file, Parser* opt, msh* mesh, HybridHashTable** table) {
  if (table) *table = nullptr;
  if (!opt || !mesh || file <= 0 || opt->hybridDomnIdsCount <= 0 || !opt->hybridDomnIds) return 0;
  const int64_t ntet = keyword_count(file, GmfTetrahedra, "Tetrahedra");
  if (ntet == 0) return 0;
  int64_t count = 0;
  OwnedTable t = constrained_refs(file, *opt, ntet, count);
  if (table) *table = t.release();
  return int(count);
}

// ---- Interface ----------------------------------------------------------------------------------

namespace {

// Faces of each kept kind, by positions of the element's vertices.
struct FaceList {
  int ntri, nqua;
  int tri[4][3];
  int qua[6][4];
};
constexpr FaceList kPrismFaces{2, 3, {{0, 1, 2}, {3, 4, 5}}, {{0, 1, 3, 4}, {1, 2, 4, 5}, {0, 2, 3, 5}}};
constexpr FaceList tet_faces() {
  FaceList f{4, 0, {}, {}};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j) f.tri[k][j] = kTetFaceAscending[k][j] - 1;
  return f;
}
constexpr FaceList kTetFaces = tet_faces();
constexpr FaceList kPyramidFaces{4, 1, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {0, 3, 4}}, {{0, 1, 2, 3}}};
constexpr FaceList kHexFaces{
    0, 6, {}, {{0, 1, 2, 3}, {0, 1, 4, 5}, {0, 3, 4, 7}, {1, 2, 5, 6}, {2, 3, 6, 7}, {4, 5, 6, 7}}};

[[noreturn]] void no_space() {
  std::printf("  ## ERROR: NOT ENOUGH SPACE TO STORE HYBRID MESH \n");
  vardoa_memoryexit_();
}

struct Split {
  msh& m;
  HybridHashTable* faces;
  int32_t* local;  // kept-vertex number of each mesh vertex, 0 when not kept

  void meet(int32_t v) {
    if (v < 1 || v > m.npoin) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: HYBRID ELEMENT WITH INVALID VERTEX %d \n", v);
      vardoa_ioerror_();
    }
    if (m.pmark[v - 1] == 1) return;
    if (m.nverhyb >= m.nwmax || !m.ledge) no_space();
    m.pmark[v - 1] = 1;
    m.ledge[m.nverhyb] = v;
    local[v] = ++m.nverhyb;
  }

  // Records one face of element `e` (numbered within its kind). A face stores its key, its first
  // element, its second one and a third value, `kTetSide` when a free tetrahedron has it too.
  void face(const int32_t* key, int klen, int32_t e) {
    if (HybridHashItem* it = uti_HybridHashTabFind(faces, kFaceType, klen, key)) {
      it->vals[klen + 1] = e;
      return;
    }
    add(key, klen, e, 0);
  }
  void add(const int32_t* key, int klen, int32_t first, int32_t second) {
    int32_t vals[7];
    std::copy(key, key + klen, vals);
    vals[klen] = first;
    vals[klen + 1] = second;
    vals[klen + 2] = 0;
    if (!uti_AddHybridHashTab(faces, kFaceType, klen + 3, klen, vals)) vardoa_checkAlloc("hybrid face table", nullptr);
  }

  void elements(const int32_t* rows, int ld, int nv, int32_t count, const FaceList& f) {
    for (int32_t e = 1; e <= count; ++e) {
      const int32_t* v = rows + std::size_t(e - 1) * std::size_t(ld);
      for (int k = 0; k < nv; ++k) meet(v[k]);
      for (int i = 0; i < f.ntri; ++i) {
        int32_t key[3] = {v[f.tri[i][0]], v[f.tri[i][1]], v[f.tri[i][2]]};
        sort_key(key, 3);
        face(key, 3, e);
      }
      for (int i = 0; i < f.nqua; ++i) {
        int32_t key[4] = {v[f.qua[i][0]], v[f.qua[i][1]], v[f.qua[i][2]], v[f.qua[i][3]]};
        sort_key(key, 4);
        face(key, 4, e);
      }
    }
  }

  template <class Fn>
  void each_face(Fn&& fn) const {
    for (int b = 0; b < faces->nbuck; ++b)
      for (HybridHashItem* it = faces->heads[b]; it; it = it->next) fn(*it);
  }
};

// A kept triangular face on the interface: no second kept element and no input triangle bounding
// the kept part there, and a free tetrahedron has it (or an input triangle is given on it). A face
// that no tetrahedron has and the file gives no triangle for is an open face of the kept part: it
// stays out of the tetrahedral mesh, whose boundary it is not, and gets a boundary triangle of its
// own in the kept part and the mixed mesh.
bool on_interface(const HybridHashItem& it) { return it.klen == 3 && it.vals[4] == 0 && it.vals[5] != 0; }
bool open_face(const HybridHashItem& it) { return it.klen == 3 && it.vals[4] == 0 && it.vals[5] == 0; }

// The open face `it` (sorted vertices, first element vals[3] within its kind) turned outward from
// its element: the element is the first of the prisms, constrained tetrahedra and pyramids of that
// number holding the three vertices (only one kind can: two elements on the face would close it),
// and the triangle turns counter-clockwise seen from outside, away from the element's centre.
void outward_open_face(const msh& m, const HybridHashItem& it, int32_t* tri) {
  std::copy(it.vals, it.vals + 3, tri);
  const int32_t e = it.vals[3];
  const struct {
    const int32_t* rows;
    int ld, nv;
    int32_t count;
  } kinds[] = {{m.priel, 6, 6, m.npri}, {m.q5el, 5, 4, m.nq5}, {m.pyrel, 5, 5, m.npyr}};
  for (const auto& k : kinds) {
    if (k.rows == nullptr || e < 1 || e > k.count) continue;
    const int32_t* v = k.rows + std::size_t(e - 1) * std::size_t(k.ld);
    int held = 0;
    for (int i = 0; i < 3; ++i) held += std::count(v, v + k.nv, tri[i]) > 0;
    if (held != 3) continue;
    double c[3] = {0, 0, 0};
    for (int i = 0; i < k.nv; ++i)
      for (int d = 0; d < 3; ++d) c[d] += m.coord[3 * std::size_t(v[i] - 1) + std::size_t(d)] / k.nv;
    const double* a = m.coord + 3 * std::size_t(tri[0] - 1);
    const double* b = m.coord + 3 * std::size_t(tri[1] - 1);
    const double* q = m.coord + 3 * std::size_t(tri[2] - 1);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (n[0] * (c[0] - a[0]) + n[1] * (c[1] - a[1]) + n[2] * (c[2] - a[2]) > 0) std::swap(tri[1], tri[2]);
    return;
  }
}

void renumber(int32_t* rows, int ld, int nv, int32_t count, const int32_t* local) {
  for (std::size_t e = 0; e < std::size_t(count); ++e)
    for (int k = 0; k < nv; ++k) rows[e * std::size_t(ld) + std::size_t(k)] = local[rows[e * std::size_t(ld) + std::size_t(k)]];
}

// Writes the kept part in kept-vertex numbers (the merge itself works from memory); a file that
// cannot be created or written is said with the system's reason and the run goes on.
// The file is written under a temporary name and takes its own at the end, so that a file of that
// name from an earlier run is replaced whole (a run's own side file, not a debug dump it keeps).
void write_kept_part(const char* name, const msh& m, const Split& s, int32_t nitf, int32_t nrec, int32_t nopen,
                     int32_t itfRef, int32_t openRef) {
  StagedOutputs staged;
  // a fixed name: the run's own file, never written through a link or over a file of the run's;
  // the run does not read it back (the merge keeps the part in memory): a refusal is a warning
  const OwnNamedFiles own("VARDO.A", true);
  errno = 0;
  const int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  if (!h) {
    std::printf(" file : %s not found, ignored for merge \n", name);
    if (errno == EEXIST && run_files_refused(name)) return;  // its line is out
    std::printf("  ## ERROR: CANNOT CREATE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EINVAL));
    gmf_debug_unwritten(name);
    return;
  }
  const int32_t* local = s.local;
  bool ok = GmfSetKwd(h, GmfVertices, int64_t(m.nverhyb)) == 1;
  for (int32_t k = 0; ok && k < m.nverhyb; ++k) {
    const int32_t v = m.ledge[k];
    const int64_t ref = m.colpoi[v - 1];
    ok = GmfSetLinVal(h, GmfVertices, &ref, 1, m.coord + 3 * std::size_t(v - 1), 3, nullptr, 0) == 1;
  }
  auto block = [&](int code, const int32_t* rows, int ld, int nv, int32_t count, const int32_t* refs) {
    if (!ok || count <= 0) return;
    ok = GmfSetKwd(h, code, int64_t(count)) == 1;
    for (std::size_t e = 0; ok && e < std::size_t(count); ++e) {
      int64_t l[9];
      for (int k = 0; k < nv; ++k) l[k] = local[rows[e * std::size_t(ld) + std::size_t(k)]];
      l[nv] = !refs ? 0 : ld > nv ? rows[e * std::size_t(ld) + std::size_t(nv)] : refs[e];
      ok = GmfSetLinVal(h, code, l, nv + 1, nullptr, 0, nullptr, 0) == 1;
    }
  };
  block(GmfQuadrilaterals, m.quael, 4, 4, m.nquad, m.lqasu);
  std::printf("  interface reference %d \n", itfRef);
  if (ok && int64_t(nitf) + nrec + nopen > 0) {
    ok = GmfSetKwd(h, GmfTriangles, int64_t(nitf) + nrec + nopen) == 1;
    s.each_face([&](const HybridHashItem& it) {
      if (!ok || it.klen != 3 || it.vals[4] > 0) return;
      int64_t l[4];
      if (open_face(it)) {
        int32_t tri[3];
        outward_open_face(m, it, tri);
        for (int k = 0; k < 3; ++k) l[k] = local[tri[k]];
        l[3] = openRef;
      } else if (on_interface(it)) {
        for (int k = 0; k < 3; ++k) l[k] = local[it.vals[k]];
        l[3] = itfRef;
      } else {
        const int32_t* t = m.bface + 4 * std::size_t(-it.vals[4] - 1);
        for (int k = 0; k < 3; ++k) l[k] = local[t[k]];
        l[3] = t[3];
      }
      ok = GmfSetLinVal(h, GmfTriangles, l, 4, nullptr, 0, nullptr, 0) == 1;
    });
  }
  block(GmfTetrahedra, m.q5el, 5, 4, m.nq5, m.q5el);
  block(GmfPyramids, m.pyrel, 5, 5, m.npyr, m.pyrref);
  block(GmfPrisms, m.priel, 6, 6, m.npri, m.priref);
  block(GmfHexahedra, m.hexel, 8, 8, m.nhex, m.hexref);
  errno = 0;
  if (GmfCloseMesh(h) != 1 || !ok) {
    std::printf("  ## ERROR: CANNOT WRITE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
    gmf_debug_unwritten(name);
  } else if (!staged.commit()) {
    gmf_debug_unwritten(name);
  }
}

}  // namespace

void vardoa_HybridTopo(Parser* opt, msh* mesh) {
  if (!mesh || !mesh->self) return;
  msh& m = *mesh;
  const int64_t work = 3 * (int64_t(m.npri) + m.npyr) + 2 * int64_t(m.nquad) + 4 * (int64_t(m.nq5) + m.nhex);
  if (work <= 0 || m.nverhyb > 0) return;
  if (!m.pmark || !m.colpoi || !m.coord || !m.bface) vardoa_checkAlloc("msh->pmark", nullptr);

  std::unique_ptr<int32_t[]> local(new (std::nothrow) int32_t[std::size_t(m.npmax) + 1]());
  vardoa_checkAlloc("local vertex numbers", local.get());
  std::fill(m.pmark, m.pmark + m.npoin, 0);
  std::fill(m.colpoi, m.colpoi + m.npoin, 0);
  const int64_t nkept = int64_t(m.npri) + m.nq5 + m.npyr + m.nhex + m.nquad;
  OwnedTable faces(uti_NewHybridHashTable(int(std::min<int64_t>(nkept, INT32_MAX)), int(std::min<int64_t>(work, INT32_MAX))));
  vardoa_checkAlloc("hybrid face table", faces.get());
  Split s{m, faces.get(), local.get()};

  if (m.dim == 2)
    for (int32_t q = 0; q < m.nquad; ++q)
      for (int k = 0; k < 4; ++k) s.meet(m.quael[4 * std::size_t(q) + std::size_t(k)]);
  s.elements(m.priel, 6, 6, m.npri, kPrismFaces);
  std::puts(" end prism topo ");
  std::puts(" tetrahedra topo ");
  s.elements(m.q5el, 5, 4, m.nq5, kTetFaces);
  std::puts(" end tetrahedra topo ");
  std::puts(" pyramid topo ");
  s.elements(m.pyrel, 5, 5, m.npyr, kPyramidFaces);
  std::puts(" end pyramid topo ");
  s.elements(m.hexel, 8, 8, m.nhex, kHexFaces);
  std::puts(" quad topo ");

  // Input quadrilaterals close the quadrilateral faces they match.
  for (int32_t q = 1; q <= m.nquad; ++q) {
    int32_t key[4];
    std::copy(m.quael + 4 * std::size_t(q - 1), m.quael + 4 * std::size_t(q), key);
    for (int32_t v : key)
      if (v < 1 || v > m.npoin) s.meet(v);  // refused there
    sort_key(key, 4);
    if (HybridHashItem* it = uti_HybridHashTabFind(s.faces, kFaceType, 4, key)) {
      if (it->vals[5] != 0) std::printf("  --> quad set  %d \n", it->vals[5]);
      it->vals[5] = q;
    } else {
      s.add(key, 4, q, 0);
    }
  }
  std::puts(" end quad topo ");
  std::printf(" tri topo %d \n", m.nface);

  // The kept faces that free tetrahedra have too: the interface, whether or not the file gives
  // triangles on it. Only faces of kept vertices are looked up.
  for (int32_t e = 1; e <= m.nelem; ++e) {
    const int32_t* t = m.intmat + 4 * std::size_t(e - 1);
    if (t[0] < 1) continue;
    for (const auto& f : kTetFaces.tri) {
      int32_t key[3] = {t[f[0]], t[f[1]], t[f[2]]};
      bool kept = true;
      for (int32_t v : key) kept = kept && v >= 1 && v <= m.npoin && m.pmark[v - 1] == 1;
      if (!kept) continue;
      sort_key(key, 3);
      if (HybridHashItem* it = uti_HybridHashTabFind(s.faces, kFaceType, 3, key)) it->vals[5] = kTetSide;
    }
  }

  // Input boundary triangles on kept faces are recycled: they bound the kept part and come back
  // in the output. One given on the interface leaves the tetrahedral mesh too, where the interface
  // triangle takes its place, and comes back in the output with its own reference (a solver's
  // boundary condition on that surface).
  int32_t maxRef = 0;
  for (int32_t i = 1; i <= m.nface; ++i) {
    const int32_t* t = m.bface + 4 * std::size_t(i - 1);
    if (t[0] < 1) continue;
    maxRef = std::max(maxRef, t[3]);
    int32_t key[3] = {t[0], t[1], t[2]};
    sort_key(key, 3);
    if (HybridHashItem* it = uti_HybridHashTabFind(s.faces, kFaceType, 3, key)) {
      if (it->vals[4] != 0) std::printf("  --> tri set  %d \n", it->vals[4]);
      if (it->vals[4] == 0 && it->vals[5] != 0)
        it->vals[5] = -i;
      else
        it->vals[4] = -i;
    }
  }
  std::puts(" end tri topo ");
  std::puts(" computing boundary nbr. of faces  ");

  int32_t nitf = 0, nrec = 0, ngiven = 0, missing = 0, nnum = 0, nopen = 0;
  s.each_face([&](HybridHashItem& it) {
    if (it.klen == 3) {
      if (open_face(it)) {
        ++nopen;
      } else if (on_interface(it)) {
        ++nitf;
        ngiven += it.vals[5] < 0;
        for (int k = 0; k < 3; ++k)
          if (m.colpoi[it.vals[k] - 1] == 0) m.colpoi[it.vals[k] - 1] = ++nnum;
      } else if (it.vals[4] < 0) {
        ++nrec;
      }
    } else if (it.klen == 4) {
      if (it.vals[5] == 0) ++missing;
    } else {
      std::printf("  ## error : hash tab invalid size %d \n", int(it.klen));
    }
  });
  if (missing > 0) std::printf("  ## ERROR: VARDOA: HYBRID: MISSING %d QUADRILATERALS FACE IN THE MESH \n", missing);
  std::printf(" number of interface faces  %d  recycled  %d \n", nitf, nrec);
  // An open face would leave the mixed mesh without a boundary there: it gets a boundary triangle
  // of its own reference, past the interface's.
  const int32_t itfRef = maxRef + 1, openRef = itfRef + 1;
  if (nopen > 0)
    std::printf("  ## WARNING: VARDOA: HYBRID: %d FACES OF THE KEPT ELEMENTS HAVE NO BOUNDARY TRIANGLE IN THE FILE: "
                "THEY GET ONE OF REFERENCE %d \n",
                nopen, openRef);
  if (ngiven > 0) std::printf("  %d boundary triangles of the input lie on the interface \n", ngiven);
  if (int64_t(nitf) + m.nface > m.nfamax) no_space();

  std::printf(" NbrVerHyb part %d max Ref %d \n", m.nverhyb, maxRef);
  write_kept_part("hybrid.meshb", m, s, nitf, nrec, nopen, itfRef, openRef);

  // The merge data.
  const int32_t K = m.nverhyb;
  auto* kc = static_cast<double*>(std::calloc(std::size_t(std::max(K, 1)) * 3, sizeof(double)));
  vardoa_checkAlloc("hybrid vertices", kc);
  m.hybout[0] = kc;
  m.hybout[1] = alloc_ints(K, 1, "hybrid vertex references");
  m.hybout[2] = alloc_ints(K, 1, "hybrid vertex numbers");
  m.hybout[3] = alloc_ints(int64_t(nrec) + ngiven + nopen, 4, "hybrid triangles");
  HybridMerge h = vardoa_hybridMerge(m);
  for (int32_t k = 0; k < K; ++k) {
    const int32_t v = m.ledge[k];
    std::copy(m.coord + 3 * std::size_t(v - 1), m.coord + 3 * std::size_t(v), kc + 3 * std::size_t(k));
    h.ref[k] = m.colpoi[v - 1];
    h.number[k] = v;
  }
  // The input triangle a face recycles (on the kept part's boundary or on the interface), or 0.
  auto given = [](const HybridHashItem& it) {
    if (it.klen != 3) return 0;
    return it.vals[4] < 0 ? -it.vals[4] : it.vals[5] < 0 ? -it.vals[5] : 0;
  };
  int32_t stored = 0;
  s.each_face([&](const HybridHashItem& it) {
    const int32_t i = given(it);
    if (i == 0) return;
    const int32_t* t = m.bface + 4 * std::size_t(i - 1);
    int32_t* r = h.tri + 4 * std::size_t(stored++);
    for (int k = 0; k < 3; ++k) r[k] = local[t[k]];
    r[3] = t[3];
  });
  s.each_face([&](const HybridHashItem& it) {
    if (!open_face(it)) return;
    int32_t tri[3];
    outward_open_face(m, it, tri);
    int32_t* r = h.tri + 4 * std::size_t(stored++);
    for (int k = 0; k < 3; ++k) r[k] = local[tri[k]];
    r[3] = openRef;
  });
  std::printf(" nfahy %d <> %d \n", stored, nrec + ngiven + nopen);
  m.nhybout[0] = stored;
  m.nhybout[1] = itfRef;
  renumber(m.quael, 4, 4, m.nquad, local.get());
  renumber(m.q5el, 5, 4, m.nq5, local.get());
  renumber(m.pyrel, 5, 5, m.npyr, local.get());
  renumber(m.priel, 6, 6, m.npri, local.get());
  renumber(m.hexel, 8, 8, m.nhex, local.get());

  // The tetrahedral mesh: recycled triangles out, interface triangles in. The recycled ones bound
  // the kept part only, so they leave the list for good: a hole in it would be a triangle without
  // vertices for every later reader of the boundary.
  s.each_face([&](const HybridHashItem& it) {
    if (const int32_t i = given(it)) m.bface[4 * std::size_t(i - 1)] = 0;
  });
  int32_t live = 0;
  for (int32_t i = 0; i < m.nface; ++i) {
    const int32_t* t = m.bface + 4 * std::size_t(i);
    if (t[0] < 1) continue;
    if (live != i) std::copy(t, t + 4, m.bface + 4 * std::size_t(live));
    ++live;
  }
  m.nface = live;
  const int32_t before = m.nface;
  s.each_face([&](const HybridHashItem& it) {
    if (!on_interface(it)) return;
    int32_t* t = m.bface + 4 * std::size_t(m.nface++);
    std::copy(it.vals, it.vals + 3, t);
    t[3] = itfRef;
  });
  // The kept vertices' marks have served; the record's marks start clean for the kernel.
  for (int32_t k = 0; k < K; ++k) m.pmark[m.ledge[k] - 1] = 0;

  // the interface is kept as it is, when the kept part meets the tetrahedra at all
  if (opt && m.nface > before) {
    auto* list = static_cast<int32_t*>(std::realloc(opt->keepSurfIds, sizeof(int32_t) * std::size_t(opt->keepSurfIdsCount + 1)));
    vardoa_checkAlloc("keep-surf-ids", list);
    list[opt->keepSurfIdsCount++] = itfRef;
    opt->keepSurfIds = list;
  }
}

// ---- Mixed output -------------------------------------------------------------------------------

int vardoa_HybridWrite(const char* name, msh* mesh) {
  if (!name || !mesh || !mesh->self) return 0;
  msh& m = *mesh;
  const HybridMerge h = vardoa_hybridMerge(m);
  const int32_t K = h.nkept;

  // Output numbers: kept vertices 1..K; an interface vertex of the adapted mesh takes its kept
  // vertex's number; every other adapted vertex the next one.
  OwnedTable byItf(uti_NewHybridHashTable(std::max(K, 1), std::max(K, 1)));
  vardoa_checkAlloc("hybrid interface table", byItf.get());
  for (int32_t k = 1; k <= K; ++k) {
    const int32_t r = h.ref[k - 1];
    if (r == 0 || uti_HybridHashTabFind(byItf.get(), kRefType, 1, &r)) continue;
    const int32_t vals[2] = {r, k};
    if (!uti_AddHybridHashTab(byItf.get(), kRefType, 2, 1, vals)) vardoa_checkAlloc("hybrid interface table", nullptr);
  }
  int32_t next = K, itfVertices = 0;
  for (int32_t i = 1; i <= m.npoin; ++i) {
    const int32_t r = m.colpoi[i - 1];
    if (r > 0) {
      const HybridHashItem* it = uti_HybridHashTabFind(byItf.get(), kRefType, 1, &r);
      if (!it) {
        std::printf("  ## ERROR: CANNOT FIND CORREPONDING VERTEX %d \n", r);
        vardoa_internalexit_();
      }
      m.lpoin[i - 1] = it->vals[1];
      ++itfVertices;
    } else {
      m.lpoin[i - 1] = ++next;
    }
  }
  auto out_number = [&](int32_t v) {
    if (v < 1 || v > m.npoin) {
      std::printf("  ## ERROR: VARDO.A: INVALID VERTEX %d IN THE ADAPTED MESH \n", v);
      vardoa_internalexit_();
    }
    return int64_t(m.lpoin[v - 1]);
  };
  // An adapted tetrahedron carries its domain; the domain table gives the domain's input reference.
  auto domain_ref = [&](int32_t e) -> int64_t {
    const int32_t d = m.coltet ? m.coltet[e] : 0;
    return m.domap && d >= 1 && d <= m.ndomap ? m.domap[d - 1] : 0;
  };
  int64_t ntet = 0, ntri = 0;
  for (int32_t e = 0; e < m.nelem; ++e) ntet += m.intmat[4 * std::size_t(e)] > 0;
  for (int32_t f = 0; f < m.nface; ++f)
    ntri += m.bface[4 * std::size_t(f)] > 0 && m.lfasu[f] != h.itfRef;

  // The version by the size rule of the other writers, the kept elements counted by their line
  // widths in tetrahedron lines and quadrilaterals in triangle lines.
  const int64_t nvOut = int64_t(K) + m.npoin - itfVertices;
  const int64_t tetLines = m.nq5 + ntet + (6 * int64_t(m.npyr) + 7 * int64_t(m.npri) + 9 * int64_t(m.nhex) + 4) / 5;
  const int64_t triLines = h.nrecycled + ntri + (5 * int64_t(m.nquad) + 3) / 4;
  auto clamp32 = [](int64_t n) { return int(std::min<int64_t>(n, INT32_MAX)); };
  const int version = GetFilVer(clamp32(nvOut), clamp32(tetLines), clamp32(triLines));
  errno = 0;
  const int64_t file = GmfOpenMesh(name, GmfWrite, version, 3);
  if (!file) {
    std::printf(" file : %s not found, ignored for merge \n", name);
    std::printf("  ## ERROR: CANNOT CREATE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EINVAL));
    return 0;
  }
  bool ok = GmfSetKwd(file, GmfVertices, nvOut) == 1;
  const int64_t zero = 0;
  for (int32_t k = 0; ok && k < K; ++k)
    ok = GmfSetLinVal(file, GmfVertices, &zero, 1, h.coord + 3 * std::size_t(k), 3, nullptr, 0) == 1;
  for (int32_t i = 0; ok && i < m.npoin; ++i)
    if (m.colpoi[i] <= 0) ok = GmfSetLinVal(file, GmfVertices, &zero, 1, m.coord + 3 * std::size_t(i), 3, nullptr, 0) == 1;

  auto kept = [&](int code, const int32_t* rows, int ld, int nv, int32_t count, const int32_t* refs, int refAt) {
    for (std::size_t e = 0; ok && e < std::size_t(count); ++e) {
      int64_t l[9];
      for (int k = 0; k < nv; ++k) l[k] = rows[e * std::size_t(ld) + std::size_t(k)];
      l[nv] = refs ? refs[e] : refAt >= 0 ? rows[e * std::size_t(ld) + std::size_t(refAt)] : 0;
      ok = GmfSetLinVal(file, code, l, nv + 1, nullptr, 0, nullptr, 0) == 1;
    }
  };
  if (ok && m.nquad > 0) ok = GmfSetKwd(file, GmfQuadrilaterals, int64_t(m.nquad)) == 1;
  kept(GmfQuadrilaterals, m.quael, 4, 4, m.nquad, m.lqasu, -1);
  if (ok && m.npyr > 0) ok = GmfSetKwd(file, GmfPyramids, int64_t(m.npyr)) == 1;
  kept(GmfPyramids, m.pyrel, 5, 5, m.npyr, m.pyrref, -1);
  if (ok && m.npri > 0) ok = GmfSetKwd(file, GmfPrisms, int64_t(m.npri)) == 1;
  kept(GmfPrisms, m.priel, 6, 6, m.npri, m.priref, -1);
  if (ok && m.nhex > 0) ok = GmfSetKwd(file, GmfHexahedra, int64_t(m.nhex)) == 1;
  kept(GmfHexahedra, m.hexel, 8, 8, m.nhex, m.hexref, -1);

  if (ok && m.nq5 + ntet > 0) ok = GmfSetKwd(file, GmfTetrahedra, m.nq5 + ntet) == 1;
  kept(GmfTetrahedra, m.q5el, 5, 4, m.nq5, nullptr, 4);
  for (int32_t e = 0; ok && e < m.nelem; ++e) {
    const int32_t* t = m.intmat + 4 * std::size_t(e);
    if (t[0] <= 0) continue;
    const int64_t l[5] = {out_number(t[0]), out_number(t[1]), out_number(t[2]), out_number(t[3]), domain_ref(e)};
    ok = GmfSetLinVal(file, GmfTetrahedra, l, 5, nullptr, 0, nullptr, 0) == 1;
  }
  if (ok && h.nrecycled + ntri > 0) ok = GmfSetKwd(file, GmfTriangles, h.nrecycled + ntri) == 1;
  kept(GmfTriangles, h.tri, 4, 3, h.nrecycled, nullptr, 3);
  for (int32_t f = 0; ok && f < m.nface; ++f) {
    const int32_t* t = m.bface + 4 * std::size_t(f);
    if (t[0] <= 0 || m.lfasu[f] == h.itfRef) continue;
    const int64_t l[4] = {out_number(t[0]), out_number(t[1]), out_number(t[2]), m.lfasu[f]};
    ok = GmfSetLinVal(file, GmfTriangles, l, 4, nullptr, 0, nullptr, 0) == 1;
  }
  errno = 0;
  if (GmfCloseMesh(file) != 1 || !ok) {
    std::printf("  ## ERROR: CANNOT WRITE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
    return 0;
  }
  return 1;
}
