#include "driver/vardoa_read.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_cadmesh.hpp"
#include "driver/vardoa_elements.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_gen.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/vardoa_lines.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read_local.hpp"
#include "support/vardoa_renum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmf_diag.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/vardoa_hybrid.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/am_chrono.hpp"
#include "support/am_hash.hpp"
#include "support/fatal.hpp"
#include "support/tpool.hpp"
#include "support/uti_tool.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_qsort.hpp"

int64_t vardoa_largestReferenceTaken(int64_t carriers) {
  constexpr int64_t kFewestReferencesTaken = 1000000;
  return std::max<int64_t>(kFewestReferencesTaken, 4 * carriers);
}

namespace {

char* heap_copy(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

template <class T>
T* take(std::size_t n) {
  return static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
}

// A GMF mesh open for reading, closed with the object.
struct InputFile {
  int64_t h = 0;
  int version = 0, dim = 0;
  ~InputFile() {
    if (h) GmfCloseMesh(h);
  }
};

// One line of an element keyword: n integers (vertices and reference).
bool get_ints(int64_t h, int code, int64_t* v, int n) { return GmfGetLinVal(h, code, v, n, nullptr, 0, nullptr, 0) == 1; }

// A keyword whose lines cannot be read as its count says: the file and the entity are named.
[[noreturn]] void bad_file(const std::string& file, const char* what, int64_t line) {
  std::printf("  ## ERROR: VARDO.A: CANNOT READ %s %lld OF THE MESH FILE %s: THE FILE IS INVALID (FEWER LINES THAN "
              "ITS COUNT, OR LINES THAT ARE NOT NUMBERS) \n",
              what, (long long)line, file.c_str());
  vardoa_ioerror_();
}

// The boundary point of vertex p, created with the given type and reference when it has none.
// Returns its number.
int32_t new_boundary_point(msh& m, int32_t p, int32_t entry2, int32_t type, int32_t ref) {
  if (m.nbpoi >= m.nbpmax) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n");
    std::fprintf(stderr, "  %10d Vertex \n  %10d Boundary Vertices   \n  %10d Tetrahedra   \n  %10d Triangles \n",
                 m.npoin, m.nbpoi, m.nelem, m.nface);
    vardoa_memoryexit_();
  }
  const int32_t b = ++m.nbpoi;
  Cols<int32_t> bi(m.bconi, 6);
  Cols<double> br(m.bconr, 5);
  bi(1, b) = p;
  bi(2, b) = entry2;
  bi(3, b) = 0;
  bi(4, b) = type;
  bi(5, b) = ref;
  bi(6, b) = 0;
  for (int k = 1; k <= 5; ++k) br(k, b) = 0.0;
  m.lpoib[p - 1] = b;
  return b;
}


// Faces of the tetrahedra when the file has no triangle: every free face and every face between
// two domains, reference 1.
void faces_from_tets(msh& m) {
  Cols<const int32_t> t(m.intmat, 4);
  Cols<int32_t> e(m.esuel, 4);
  std::vector<int32_t> head(std::size_t(3) * std::size_t(std::max(m.npoin, 1)));
  std::vector<int32_t> link(std::size_t(4) * std::size_t(std::max(m.nelem, 1)));
  int nfree = 0;
  invois_(int(head.size()), m.nelem, int(link.size()), t, e, Vec1<int>(head.data()), Vec1<int>(link.data()), nfree);
  Cols<int32_t> f(m.bface, 4);
  for (int32_t i = 1; i <= m.nelem; ++i)
    for (int k = 0; k < 4; ++k) {
      const int32_t n = e(k + 1, i);
      if (n > 0 && m.coltet[n - 1] == m.coltet[i - 1]) continue;
      if (m.nface >= m.nfamax) {
        std::printf("  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n");
        std::printf("  USE -mem TO INCREASE MEMORY\n");
        std::printf("  %10d Vertex \n  %10d Tetrahedra   \n  %10d Triangles\n", m.npoin, m.nelem, m.nface + 1);
        vardoa_memoryexit_();
      }
      const int32_t nf = ++m.nface;
      for (int j = 0; j < 3; ++j) f(j + 1, nf) = t(kTetFaceAscending[k][j], i);
      f(4, nf) = 1;
      m.lfasu[nf - 1] = 1;
    }
  for (int32_t i = 1; i <= m.nelem; ++i)
    for (int k = 1; k <= 4; ++k) e(k, i) = 0;
  std::printf("   %d FACES CREATED  \n", m.nface);
}

// The entities of the input mesh file.
struct FileSource : MeshSource {
  FileSource(int64_t h, const std::string& opened) {
    file = h;
    name = opened;
    dim = 0;
    vertices = GmfStatKwd(h, GmfVertices);
    tetrahedra = GmfStatKwd(h, GmfTetrahedra);
    triangles = GmfStatKwd(h, GmfTriangles);
    edges = GmfStatKwd(h, GmfEdges);
    required = GmfStatKwd(h, GmfRequiredVertices);
    corners = GmfStatKwd(h, GmfCorners);
  }
  bool readVertices(double* coord, int32_t* refs) override {
    const int64_t nv = vertices;
    return GmfGetBlock(file, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, dim, &coord[0],
                       &coord[3 * std::size_t(nv - 1)], GmfInt, &refs[0], &refs[std::size_t(nv - 1)]) == 1;
  }
  static int code(Kind kind) {
    switch (kind) {
      case Tetrahedra: return GmfTetrahedra;
      case Edges: return GmfEdges;
      case RequiredVertices: return GmfRequiredVertices;
      case Corners: return GmfCorners;
    }
    return 0;
  }
  static int width(Kind kind) { return kind == Tetrahedra ? 5 : kind == Edges ? 3 : 1; }
  bool begin(Kind kind) override { return GmfGotoKwd(file, code(kind)) == 1; }
  bool row(Kind kind, int64_t* v) override { return get_ints(file, code(kind), v, width(kind)); }
  void readTriangles(Parser* o, msh* m, HashTable* table) override { vardoa_readtri(file, o, m, table); }
};

// The tetrahedra of a file read in one block and renumbered on `src.threads` threads of a pool,
// as the row by row reading keeps them when every one is sound (their vertices in range and
// distinct); false, with nothing kept, when one is not (the row by row reading then names it) or
// the block or the pool cannot be had.
bool read_tets_on_threads(const MeshSource& src, msh& m, int64_t nt, bool tetRefs) {
  // Fewest tetrahedra per thread: below that starting the threads costs more than the renumbering.
  constexpr int64_t kTetsPerThread = 20000;
  if (nt < 2 * kTetsPerThread || nt > INT32_MAX) return false;
  std::vector<int32_t> rows;
  try {
    rows.resize(5 * std::size_t(nt));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (GmfGetBlock(src.file, GmfTetrahedra, 1, nt, 0, nullptr, nullptr, GmfIntVec, 5, &rows[0],
                  &rows[5 * std::size_t(nt - 1)]) != 1)
    return false;
  struct Renumber {
    const int32_t* rows;
    msh* m;
    int64_t nv;
    bool tetRefs;
    std::atomic<bool> sound{true};
  } r{rows.data(), &m, src.vertices, tetRefs};
  const PlainBody body = [](int first, int last, int, void* arg) {
    Renumber& r = *static_cast<Renumber*>(arg);
    Cols<int32_t> tet(r.m->intmat, 4);
    for (int k = first; k <= last; ++k) {
      const int32_t* v = r.rows + 5 * std::size_t(k - 1);
      bool ok = true;
      for (int j = 0; j < 4; ++j) ok = ok && v[j] >= 1 && v[j] <= r.nv;
      for (int a = 0; a < 4 && ok; ++a)
        for (int b = a + 1; b < 4; ++b) ok = ok && v[a] != v[b];
      if (!ok) {
        r.sound.store(false, std::memory_order_relaxed);
        return;
      }
      const int32_t in[4] = {r.m->lpoin[v[0] - 1], r.m->lpoin[v[1] - 1], r.m->lpoin[v[2] - 1], r.m->lpoin[v[3] - 1]};
      switchTetIdx(in, tet.col(k));
      r.m->coltet[k - 1] = r.tetRefs ? v[4] : 0;
      r.m->leold[k - 1] = k;
    }
  };
  if (!LaunchOnOwnPool(int(std::min<int64_t>(src.threads, nt / kTetsPerThread)), int(nt), body, &r) ||
      !r.sound.load())
    return false;
  m.nelem = int32_t(nt);
  return true;
}

// Ends the run with the topology code, naming the first tetrahedron of non-positive volume (a sign
// trusted beyond rounding) in the file's numbering.
[[noreturn]] void refuse_tangled_mesh(const msh& m) {
  const Cols<const double> coord(m.coord, 3);
  const Cols<const int> tets(m.intmat, 4);
  const FileNumbering file{m.lpoin, m.npoin, m.leold, m.nelem};
  for (int k = 1; k <= m.nelem; ++k) {
    double det = 0.0;
    int doubtful = 0;
    chkvoltet_(coord, tets(1, k), tets(2, k), tets(3, k), tets(4, k), det, doubtful);
    if (doubtful == 1 || det > 0.0) continue;
    int v[4] = {tets(1, k), tets(2, k), tets(3, k), tets(4, k)};
    file.vertices(v, 4);
    std::printf("  ## ERROR: VARDO.A: TETRAHEDRON %d (VERTICES %d %d %d %d) HAS A NEGATIVE VOLUME: THE MESH FOLDS "
                "OVER ITSELF (-orient-vol TURNS SUCH TETRAHEDRA OVER) \n",
                file.tet(k), v[0], v[1], v[2], v[3]);
    break;
  }
  vardoa_invalidtopo_();
}

// Both surfaces of every periodic surface condition stay as they are through the run (no point is
// inserted, collapsed or moved on them or their lines, no face swapped): until the two surfaces
// are remeshed as one, that is what keeps each point of one with its image on the other.
void freeze_periodic_surfaces(msh& m) {
  const PeriodicStore ps = vardoa_periodicStore(m, 1);
  if (!ps.ncond || !ps.condi || !m.tagsurf) return;
  const Cols<const int> ci(ps.condi, 3);
  for (int c = 1; c <= *ps.ncond; ++c) {
    for (int j = 1; j <= 2; ++j)
      if (ci(j, c) >= 1 && ci(j, c) <= m.nsurf) m.tagsurf[ci(j, c) - 1] = 0;
    std::printf("  periodic condition %d : surfaces %d %d kept as they are \n", c, ci(1, c), ci(2, c));
  }
}

// Tables of the run indexed by a surface or a line reference run from 1 to the largest reference
// (the surface switches, the periodic and boundary-layer records, the kernel's flags per surface):
// a reference far beyond what the mesh can carry would size them by its value alone, and a single
// triangle of reference 2e9 would ask for tens of gigabytes. The largest reference taken is the
// larger of a million and four times the triangles and edges of the mesh; a larger one is refused,
// naming it and the file, before any such table is made.
// `what` is "SURFACE" or "LINE"; `code` the exit code of the run when the reference is refused: 7
// for a surface reference, whose closing line then names the bound rather than the references
// below 1.
void refuse_sparse_reference(const char* what, int64_t largest, int64_t carriers, const std::string& file, int code) {
  const int64_t taken = vardoa_largestReferenceTaken(carriers);
  if (largest <= taken) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "  ## ERROR: VARDOA_READMESH: %s REFERENCE %lld OF %s IS ABOVE %lld, THE LARGEST REFERENCE TAKEN FOR "
               "%lld TRIANGLES AND EDGES: THE TABLES BY REFERENCE WOULD BE SIZED BY IT. RENUMBER THE REFERENCES \n",
               what, (long long)largest, file.c_str(), (long long)taken, (long long)carriers);
  vardoa_exit(code, code == 7 ? FatalCause::reference_too_large : FatalCause::code_message);
}

}  // namespace

namespace {

// The name given with "-in" loses its ending and the ".meshb" file of the name is read first, else
// the ".mesh" one: a user who named one file and finds the other read, perhaps another mesh, is
// told, with both names.
void warn_other_file_read(const char* named, const std::string& opened) {
  if (!named || opened == named) return;
  const std::string n = named;
  auto ends = [&](const char* suffix) {
    const std::size_t k = std::strlen(suffix);
    return n.size() > k && n.compare(n.size() - k, k, suffix) == 0;
  };
  if (!ends(".mesh") && !ends(".meshb")) return;  // a name without ending names no one file
  // The ".meshb" file named was tried first: it was passed over, and the user is told why.
  if (ends(".meshb")) {
    const std::string why = gmf_unreadable_reason(n);
    if (!why.empty()) {
      std::printf("  ## WARNING: VARDOA_READMESH: %s NAMED, %s READ: %s CANNOT BE READ: %s \n", named, opened.c_str(), named,
                  why.c_str());
      return;
    }
  }
  std::printf("  ## WARNING: VARDOA_READMESH: %s NAMED, %s READ (THE .meshb FILE OF A NAME IS READ FIRST) \n", named,
              opened.c_str());
}

}  // namespace

RefOptions ref_options(const Parser& o) {
  RefOptions r;
  auto list = [](IdList& l, const int32_t* ids, int32_t n) {
    l.given = n > 0;
    if (ids && n > 0) l.ids.assign(ids, ids + n);
  };
  list(r.adap_domn_ids, o.adapDomnIds, o.adapDomnIdsCount);
  list(r.keep_domn_ids, o.keepDomnIds, o.keepDomnIdsCount);
  list(r.adap_surf_ids, o.adapSurfIds, o.adapSurfIdsCount);
  list(r.keep_surf_ids, o.keepSurfIds, o.keepSurfIdsCount);
  list(r.adap_line_ids, o.adapLineIds, o.adapLineIdsCount);
  list(r.keep_line_ids, o.keepLineIds, o.keepLineIdsCount);
  list(r.bl_sym_ids, o.blSymIds, o.blSymIdsCount);
  list(r.bl_surf_ids, o.blSurfIds, o.blSurfIdsCount);
  list(r.discard_hessian_domn_ids, o.discardHessianDomnIds, o.discardHessianDomnIdsCount);
  list(r.blend_domn_ids, o.blendDomnIds, o.blendDomnIdsCount);
  list(r.recover_surf_ids, o.recoverSurfIds, o.recoverSurfIdsCount);
  list(r.geoapp_surf_ids, o.geoappSurfIds, o.geoappSurfIdsCount);
  r.recover_allsurf_ids = o.recoverAllSurf == 1;
  r.geoapp_allsurf_ids = o.geoappAllSurf == 1;
  if (o.periodicSurf) r.periodic_surf = o.periodicSurf;
  if (o.periodicLine) r.periodic_line = o.periodicLine;
  return r;
}

void vardoa_outputname(const char* in, const char* out, char* result, int room) {
  std::string inEnding;
  const std::string inBase = gmf_mesh_base(in ? in : "", &inEnding);
  std::string o = out ? std::string(out) : inBase + ".o";
  std::string ending;
  gmf_mesh_base(o, &ending);
  if (ending.empty()) o += inEnding.empty() ? ".meshb" : inEnding;
  std::snprintf(result, std::size_t(room), "%s", o.c_str());
}

bool vardoa_outputmade(const Parser& o) {
  if (!o.out || !*o.out) return true;
  if (!o.in || !*o.in) return false;
  // the name as the parser makes it ("<input>.o") or as the reader settles it, with its ending
  char settled[4096];
  vardoa_outputname(o.in, nullptr, settled, int(sizeof settled));
  const std::string out = o.out;
  return out == settled || out == std::string(o.in) + ".o" || out == gmf_mesh_base(o.in) + ".o";
}

ProbedMesh::~ProbedMesh() {
  if (h) GmfCloseMesh(h);
}

bool vardoa_probeMesh(const std::string& path, ProbedMesh& probed) {
  chrono(1, &probed.timer);
  if (probed.h) GmfCloseMesh(probed.h);
  probed.h = GmfOpenMesh(path.c_str(), GmfRead, &probed.version, &probed.dim);
  probed.name = probed.h ? path : std::string();
  chrono(2, &probed.timer);
  return probed.h != 0;
}

void vardoa_ReadMesh(Parser* opt, msh* mesh, int32_t frozenCount, const int32_t* frozenSurfs, ProbedMesh* probed,
                     int threads) {
  if (!opt || !mesh) return;
  Parser& o = *opt;
  msh& m = *mesh;
  if (!o.in) {
    if (!o.cad) return;
    if (o.pk > 4) {
      std::printf("  ## ERROR: VARDO.A: -pk %d : CURVED FACE MESHES OF A CAD MODEL TAKE A DEGREE OF 2 TO 4 \n", o.pk);
      vardoa_invalidusage_();
    }
    cad_meshmodel(&o, &m);
    std::fflush(stdout);
    vardoa_normalexit_();
  }
  ChronoRecord timer;
  initTime(&timer);
  chrono(0, &timer);
  if (probed) timer = probed->timer;  // the probe's opening is part of the reading
  chrono(1, &timer);

  // Opening and names: the file the probe kept open when it is the one of this name.
  InputFile f;
  std::string opened = std::string(o.in) + ".meshb";
  if (probed && probed->h && (probed->name == opened || probed->name == std::string(o.in) + ".mesh")) {
    f.h = probed->h;
    f.version = probed->version;
    f.dim = probed->dim;
    opened = probed->name;
    probed->h = 0;
  } else {
    f.h = GmfOpenMesh(opened.c_str(), GmfRead, &f.version, &f.dim);
  }
  if (!f.h) {
    opened = std::string(o.in) + ".mesh";
    f.h = GmfOpenMesh(opened.c_str(), GmfRead, &f.version, &f.dim);
  }
  if (!f.h) {
    gmf_refuse_mesh(o.in);
    vardoa_ioerror_();
  }
  if (o.verbosity > 0) std::printf("\n  -- Reading mesh file.\n  %s opened\n", opened.c_str());
  warn_other_file_read(o.inNamed, opened);
  char* copy = heap_copy(opened);
  {
    std::string outname = "noname.meshb";
    if (copy) {
      char buf[4096];
      vardoa_outputname(copy, o.out, buf, sizeof buf);
      outname = buf;
      std::free(o.in);
      o.in = copy;
    }
    std::free(o.out);
    o.out = heap_copy(outname);
  }
  FileSource src(f.h, opened);
  src.dim = f.dim;
  src.threads = threads;
  vardoa_readsource(&o, &m, src, frozenCount, frozenSurfs);
  vardoa_checkcurvedinput(o, m);
  // The CAD bytes the file carries, then the file is closed.
  {
    int nbytes = 0;
    char* bytes = GmfReadByteFlow(f.h, &nbytes);
    std::free(m.cad.bytes);
    m.cad.bytes = bytes;
    m.cad.nbytes = bytes ? nbytes : 0;
    if (m.cad.nbytes > 0) std::printf("  ****** number of bytes read in mesh file %d \n", m.cad.nbytes);
    const int64_t h = f.h;
    f.h = 0;
    if (GmfCloseMesh(h) == 0) std::fprintf(stderr, "  ## ERROR: CANNOT CLOSE MESH FILE %s ! \n", opened.c_str());
  }
  vardoa_readfields(&o, &m, src.box, &timer, false, src.threads);
  std::fflush(stdout);
}

void vardoa_readsource(Parser* opt, msh* mesh, MeshSource& src, int32_t frozenCount, const int32_t* frozenSurfs) {
  Parser& o = *opt;
  msh& m = *mesh;
  const bool file = src.file != 0;
  if (src.dim == 2) {
    std::fprintf(stderr, "  ## WARNING: 2D MESHES PARTIALLY SUPPORTED !\n");
    m.dim = 2;
  } else if (src.dim != 3) {
    std::fprintf(stderr, "  ## ERROR: WRONG DIMENSION NUMBER. IGNORED\n");
    vardoa_ioerror_();
  } else {
    m.dim = 3;
  }

  // Counts and capacities.
  const int64_t nv = src.vertices;
  const int64_t nt = src.tetrahedra;
  const int64_t ntri = src.triangles;
  const int64_t ntp3 = file ? GmfStatKwd(src.file, GmfTrianglesP3) : 0;
  const int64_t nquad = file && o.splitHybridDomn == 1 ? GmfStatKwd(src.file, GmfQuadrilaterals) : 0;
  const int64_t nedges = src.edges;
  const int64_t ntriall = ntri + 9 * ntp3;
  if (nv > INT32_MAX || nt > INT32_MAX || ntriall > INT32_MAX) vardoa_checkMeshCounts(m, nv, nt, ntriall);
  if (nv < 1) {
    std::fprintf(stderr, "  ## ERROR: NO VERTEX. IGNORED\n");
    vardoa_ioerror_();
  }
  // Vertices alone, or with edges, leave nothing to adapt: refused, never written back empty, unless
  // a generator makes the mesh from them.
  const bool hybrid = file && (GmfStatKwd(src.file, GmfQuadrilaterals) > 0 || GmfStatKwd(src.file, GmfPyramids) > 0 ||
                               GmfStatKwd(src.file, GmfPrisms) > 0 || GmfStatKwd(src.file, GmfHexahedra) > 0);
  if (nt < 1 && ntriall < 1 && !hybrid && o.gen == 0) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: THE MESH %s HAS NO TETRAHEDRON AND NO TRIANGLE \n", src.name.c_str());
    vardoa_ioerror_();
  }
  // A record that names no keyword is stepped over: in a volume mesh that lost its tetrahedra it is
  // most likely their damaged keyword, and the run would remesh the surface alone as if that were
  // what the file holds.
  std::string unknown;
  int64_t unknownAt = -1;
  if (file && GmfUnknownKwd(src.file, unknown, unknownAt)) {
    if (m.dim == 3 && nt < 1 && !hybrid) {
      std::printf("  ## ERROR: VARDO.A: THE MESH FILE %s HOLDS NO TETRAHEDRON AND \"%s\" AT BYTE %lld, WHICH NAMES NO "
                  "KEYWORD: A DAMAGED KEYWORD, THE FILE IS INVALID \n",
                  src.name.c_str(), unknown.c_str(), (long long)unknownAt);
      std::fflush(stdout);
      vardoa_ioerror_();
    }
    std::printf("  ## WARNING: VARDO.A: THE MESH FILE %s HOLDS \"%s\" AT BYTE %lld, WHICH NAMES NO KEYWORD: WHAT "
                "FOLLOWS IT UP TO THE NEXT KEYWORD IS NOT READ \n",
                src.name.c_str(), unknown.c_str(), (long long)unknownAt);
  }
  if (nt < 1) std::fprintf(stderr, "  ## WARNING: NO TETRAHEDRON\n");
  if (ntriall < 1) std::fprintf(stderr, "  ## WARNING: NO BOUNDARY FACES.\n");
  vardoa_checkMeshCounts(m, nv, nt, ntriall);
  m.npoin = int32_t(nv);
  m.nelem = 0;
  m.nface = 0;
  m.nbpoi = 0;

  // Vertices in one block, then their order.
  vardoa_checkAlloc("msh->coord", m.coord);
  vardoa_checkAlloc("msh->lpoin", m.lpoin);
  vardoa_checkAlloc("msh->colpoi", m.colpoi);
  std::vector<int32_t> refver, lpold;
  try {
    refver.resize(std::size_t(nv));
    lpold.resize(std::size_t(nv));
  } catch (const std::bad_alloc&) {
    vardoa_checkAlloc(refver.empty() ? "RefVer" : "lpold", nullptr);
  }
  const int d = m.dim;
  if (!src.readVertices(m.coord, refver.data())) bad_file(src.name, "THE VERTICES", nv);
  if (d == 2)
    for (int64_t i = 0; i < nv; ++i) m.coord[3 * std::size_t(i) + 2] = 0.0;
  for (int64_t i = 0; i < 3 * nv; ++i)
    if (!std::isfinite(m.coord[std::size_t(i)])) {
      std::printf("  ## ERROR: VARDO.A: VERTEX %lld HAS A COORDINATE THAT IS %s \n", (long long)(i / 3 + 1),
                  std::isnan(m.coord[std::size_t(i)]) ? "NOT A NUMBER" : "INFINITE");
      vardoa_ioerror_();
    }
  double* box = src.box;
  vardoa_boundingBox(m.npoin, m.coord, box);
  if (o.verbosity > 0 && file)
    std::printf("  Bounding box : %lg %lg %lg %lg %lg %lg \n", box[0], box[1], box[2], box[3], box[4], box[5]);
  else if (o.verbosity > 0)
    std::printf("  bounding box x: %lg %lg y: %lg %lg z: %lg %lg \n", box[0], box[1], box[2], box[3], box[4], box[5]);
  if (o.boundaryFirst == 1 && file) {
    std::vector<int32_t> tria(std::size_t(std::max<int64_t>(ntri, 1)) * 4);
    if (ntri > 0 && GmfGetBlock(src.file, GmfTriangles, 1, ntri, 0, nullptr, nullptr, GmfIntVec, 4, &tria[0],
                                &tria[4 * std::size_t(ntri - 1)]) != 1)
      bad_file(src.name, "THE TRIANGLES", ntri);
    for (int32_t& v : tria)
      if (v < 0) v = 0;
    // the boundary-first order marks the references of the walls in a table by reference: the
    // references are checked before it is sized, with the bound and line of the triangles' check
    {
      int64_t largest = 0;
      for (int64_t t = 0; t < ntri; ++t) largest = std::max<int64_t>(largest, tria[4 * std::size_t(t) + 3]);
      refuse_sparse_reference("SURFACE", largest, ntriall + 2 * nquad + nedges, src.name, 7);
    }
    vardoa_putBoundaryVerticesFirst(tria.data(), ntri, box, o.blSurfIds, o.blSurfIdsCount, o.blSymIds, o.blSymIdsCount,
                                    m.npoin, m.coord, m.lpoin, lpold.data());
  } else if (o.noSort == 0) {
    vardoa_HilbertReo(box, m.npoin, m.coord, m.lpoin, lpold.data(), src.threads);
  } else {
    for (int32_t i = 1; i <= m.npoin; ++i) m.lpoin[i - 1] = lpold[std::size_t(i - 1)] = i;
  }
  for (int32_t i = 1; i <= m.npoin; ++i) m.colpoi[i - 1] = refver[std::size_t(lpold[std::size_t(i - 1)] - 1)];
  std::vector<int32_t>().swap(refver);

  // The hybrid part kept aside, and the references of the tetrahedra it keeps.
  struct KeptRefs {
    HybridHashTable* t = nullptr;
    ~KeptRefs() { uti_FreeHybridHashTable(t); }
  } kept;
  if (o.splitHybridDomn == 0 && file) kept.t = vardoa_ReadHybrid(src.file, &o, &m);

  // Tetrahedra.
  std::free(m.lenew);
  std::free(m.leold);
  m.lenew = take<int32_t>(std::size_t(nt));
  m.leold = take<int32_t>(std::size_t(nt));
  vardoa_checkAlloc("lenew", m.lenew);
  vardoa_checkAlloc("leold", m.leold);
  vardoa_checkAlloc("msh->intmat", m.intmat);
  vardoa_checkAlloc("msh->coltet", m.coltet);
  {
    int64_t bad = 0, repeated = 0;
    Cols<int32_t> tet(m.intmat, 4);
    const bool block = src.threads > 1 && file && !kept.t && read_tets_on_threads(src, m, nt, o.useTetRef == 1);
    if (!block && nt > 0 && !src.begin(MeshSource::Tetrahedra)) bad_file(src.name, "THE TETRAHEDRA", 0);
    int64_t v[5];
    for (int64_t k = 1; k <= nt && !block; ++k) {
      if (!src.row(MeshSource::Tetrahedra, v)) bad_file(src.name, "TETRAHEDRON", k);
      bool ok = true;
      for (int j = 0; j < 4; ++j) ok = ok && v[j] >= 1 && v[j] <= nv;
      if (!ok) {
        ++bad;
        if (bad <= 15)
          std::fprintf(stderr, "  ## ERROR: VARDO.A: TETRAHEDRON %d = [%d %d %d %d ] HAS OUT OF BOUND VERTICES \n", int(k),
                      int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        if (bad == 15) std::fprintf(stderr, "  --- NO MORE ERRORS PRINTED \n");
        continue;
      }
      // A tetrahedron that names one vertex twice has no volume and no faces: said here, in the
      // file's own numbering, before the renumbered checks would meet it.
      for (int a = 0; a < 4 && ok; ++a)
        for (int b = a + 1; b < 4 && ok; ++b)
          if (v[a] == v[b]) {
            if (repeated < 15)
              std::fprintf(stderr, "  ## ERROR: VARDO.A: TETRAHEDRON %lld = [%lld %lld %lld %lld ] REPEATS VERTEX %lld \n",
                           (long long)k, (long long)v[0], (long long)v[1], (long long)v[2], (long long)v[3],
                           (long long)v[a]);
            ok = false;
          }
      if (!ok) {
        ++repeated;
        continue;
      }
      const int32_t ref = int32_t(v[4]);
      if (kept.t && uti_HybridHashTabFind(kept.t, 1, 1, &ref)) continue;
      const int32_t in[4] = {m.lpoin[v[0] - 1], m.lpoin[v[1] - 1], m.lpoin[v[2] - 1], m.lpoin[v[3] - 1]};
      const int32_t e = ++m.nelem;
      switchTetIdx(in, tet.col(e));
      m.coltet[e - 1] = o.useTetRef == 1 ? int32_t(v[4]) : 0;
      m.leold[e - 1] = int32_t(k);
    }
    if (bad > 0) std::printf("  ## %lld TETRAHEDRA DISCARDED \n", (long long)bad);
    if (repeated > 0) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: %lld TETRAHEDRA WITH A REPEATED VERTEX \n", (long long)repeated);
      vardoa_invalidtopo_();
    }
    if (o.noSort == 0 && m.nelem > 1) {
      // leold carries the file line of each kept tetrahedron.
      vardoa_qsortTet2(m.intmat, m.leold, m.coltet, m.nelem, src.threads);
    }
    for (int32_t i = 1; i <= m.nelem; ++i) m.lenew[m.leold[i - 1] - 1] = i;
  }
  if (o.ignoreVol == 1) m.nelem = 0;
  if (o.splitHybridDomn == 1 && file) {
    vardoa_readpyr(src.file, &o, &m);
    vardoa_readpri(src.file, &o, &m);
    vardoa_readhex(src.file, &o, &m);
  }

  // Domains and orientation.
  {
    RefOptions ro = ref_options(o);
    RefBook book;
    book.nelem = m.nelem;
    book.coltet = m.coltet;
    zub_hashrefdomn(&ro, &book);
    m.ndom = book.ndom;
    std::free(m.domap);
    m.domap = take<int32_t>(std::size_t(book.ndom));
    vardoa_checkAlloc("domap", m.domap);
    std::copy(book.distinct_refs.begin(), book.distinct_refs.end(), m.domap);
    m.ndomap = book.ndom;
    const int nbad = orient_fresh_mesh(m.npoin, m.nelem, Cols<const double>(m.coord, 3), Cols<int>(m.intmat, 4),
                                       Vec1<double>(m.velem), o.orientVol == 1, src.threads);
    // Some tetrahedra inverted and the others not: the mesh folds over itself (a vertex moved past
    // its neighbours), and no remeshing of it can be valid. Turning them over is the user's call.
    // A run that remeshes nothing meets them at the check of its result instead, which names them
    // in the numbering of the file it would have written.
    const bool remeshes = o.noSurf == 0 || o.vol != -1;
    if (nbad > 0 && o.orientVol != 1 && remeshes) refuse_tangled_mesh(m);
  }

  // Triangles.
  vardoa_checkAlloc("msh->bface", m.bface);
  vardoa_checkAlloc("msh->lfasu", m.lfasu);
  {
    const int room = int(std::min<int64_t>(std::max<int64_t>(ntri + 2 * nquad, 1), INT32_MAX));
    struct TableGuard {
      HashTable* t;
      ~TableGuard() {
        if (t) vardoa_FreeHashTable(t);
      }
    } guard{vardoa_NewHashTable(room, room)};
    HashTable* table = guard.t;
    vardoa_checkAlloc("duplicate face table", table);
    src.readTriangles(&o, &m, table);
    m.ldcubic = 7;
    std::free(m.bfap3);
    m.bfap3 = take<int32_t>(std::size_t(7) * std::size_t(std::max(m.nface, 1)));
    vardoa_checkAlloc("msh->bfap3", m.bfap3);
    if (ntp3 > 0) {
      if (GmfGotoKwd(src.file, GmfTrianglesP3) != 1) bad_file(src.name, "THE CUBIC TRIANGLES", 0);
      static const int piece[9][3] = {{0, 3, 8}, {3, 4, 9}, {3, 9, 8}, {8, 9, 7}, {9, 6, 7},
                                      {7, 6, 2}, {9, 5, 6}, {9, 4, 5}, {4, 1, 5}};
      int64_t v[11];
      for (int64_t k = 0; k < ntp3; ++k) {
        if (!get_ints(src.file, GmfTrianglesP3, v, 11)) bad_file(src.name, "CUBIC TRIANGLE", k + 1);
        for (const auto& p : piece) {
          int32_t tri[4];
          for (int j = 0; j < 3; ++j) tri[j] = (v[p[j]] < 1 || v[p[j]] > nv) ? 0 : int32_t(v[p[j]]);
          tri[3] = int32_t(v[10]);
          vardoa_addsubtri(m.npoin, k, &o, &m, nullptr, tri);
        }
      }
    }
    if (o.splitHybridDomn == 1 && file) vardoa_readqua(src.file, &o, &m, table);
  }
  {
    int64_t largest = 0;
    for (int32_t i = 1; i <= m.nface; ++i)
      if (m.bface[4 * std::size_t(i - 1)] >= 1) largest = std::max<int64_t>(largest, m.bface[4 * std::size_t(i - 1) + 3]);
    refuse_sparse_reference("SURFACE", largest, int64_t(m.nface) + nedges, src.name, 7);
  }
  if (m.nface == 0 && nquad == 0 && m.nelem > 0) faces_from_tets(m);
  if (o.checkSurf == 1) vardoa_checksurface(o, m);
  if (o.boundaryFirst == 1 && file) {
    vardoa_vrentfaceordering(&o, m.nface, m.bface);
  } else if (o.noSort == 0 && m.nface > 1) {
    // by their first vertex, those of one vertex in the order they came
    vardoa_stableSortRows4(
        m.bface, std::size_t(m.nface), [](const int32_t* a, const int32_t* b) { return a[0] < b[0]; }, cmp_idx);
  }
  if (o.splitHybridDomn == 0 && file) vardoa_HybridTopo(&o, &m);

  // Boundary points of the triangles.
  vardoa_checkAlloc("msh->lpoib", m.lpoib);
  vardoa_checkAlloc("msh->bconi", m.bconi);
  vardoa_checkAlloc("msh->bconr", m.bconr);
  std::fill_n(m.lpoib, m.npoin, 0);
  int32_t nsurf = 0;
  {
    Cols<int32_t> bf(m.bface, 4);
    for (int32_t i = 1; i <= m.nface; ++i) {
      if (bf(1, i) < 1) {
        m.lfasu[i - 1] = 1;
        continue;
      }
      const int32_t r = bf(4, i);
      m.lfasu[i - 1] = r;
      bf(4, i) = 0;
      nsurf = std::max(nsurf, r);
      for (int j = 1; j <= 3; ++j)
        if (m.lpoib[bf(j, i) - 1] == 0) new_boundary_point(m, bf(j, i), 0, 2, r);
    }
  }

  // Edges.
  int32_t nline = 0;
  {
    const int n1 = int(std::min<int64_t>(3 * int64_t(m.nfamax), INT32_MAX));
    const int n2 = int(std::min<int64_t>(3 * (int64_t(m.nface) + nedges), INT32_MAX));
    gloinihashefr_(&m, n1, n2);
    if (o.ignoreEdges == 1) {
      if (nedges > 0) std::printf("  ## WARNING: IGNORING %lld EDGES \n", (long long)nedges);
    } else if (nedges > 0) {
      if (!src.begin(MeshSource::Edges)) bad_file(src.name, "THE EDGES", 0);
      Cols<int32_t> bi(m.bconi, 6);
      int64_t v[3];
      for (int64_t k = 1; k <= nedges; ++k) {
        if (!src.row(MeshSource::Edges, v)) bad_file(src.name, "EDGE", k);
        if (v[0] < 1 || v[0] > nv || v[1] < 1 || v[1] > nv || v[0] == v[1]) continue;
        const int32_t a = m.lpoin[v[0] - 1], b = m.lpoin[v[1] - 1], r = int32_t(v[2]);
        nline = std::max(nline, r);
        const int rec[4] = {a, b, 1, r};
        int ierr = 0;
        glovaddhashefr_(&m, rec, ierr);
        if (ierr == 1) {
          std::printf("  ## ERROR: VARDO.A: CANNOT ADD EDGE %d %d %d \n", int(v[0]), int(v[1]), r);
          vardoa_memoryexit_();
        }
        for (const int32_t p : {a, b}) {
          const int32_t bp = m.lpoib[p - 1];
          if (bp == 0) {
            new_boundary_point(m, p, 1, 1, r);
          } else if (bi(4, bp) == 2) {
            bi(2, bp) = 1;
            bi(4, bp) = 1;
            bi(5, bp) = r;
          } else if (bi(4, bp) == 1) {
            ++bi(2, bp);
            if (bi(5, bp) != r || bi(2, bp) > 2) bi(4, bp) = 0;
          }
        }
      }
    }
  }
  refuse_sparse_reference("LINE", nline, int64_t(m.nface) + nedges, src.name, 14);
  // "-gen2d": the mesh inside the boundary, its components the surfaces, linked like a read one
  if (o.gen == 2) {
    if (!(o.hmax > 0.0 && o.hmax < 1e30) && !o.met && !o.sol && !o.source)
      vardoa_addOption("  ## WARNING: VARDOA: -gen2d WITHOUT A SIZE CONNECTS THE BOUNDARY POINTS ONLY", "-hmax",
                       std::string("-in ") + (o.in ? o.in : "mesh") + " -gen2d -hmax 0.1");
    vardoa_gen2d(m, o.sd, o.verbosity);
    for (int32_t i = 1; i <= m.nface; ++i) nsurf = std::max(nsurf, m.lfasu[i - 1]);
  }
  m.nsurf = nsurf;
  m.nline = nline;
  {
    RefOptions ro = ref_options(o);
    RefBook book;
    zub_updateadapsurf(&ro, &book, std::max(nsurf, 1), std::max(nline, 1));
    std::free(m.tagsurf);
    m.tagsurf = take<int32_t>(std::size_t(std::max(nsurf, 1)) + 1);
    vardoa_checkAlloc("tagsurf", m.tagsurf);
    for (int32_t s = 0; s < nsurf && std::size_t(s) < book.tagsurf.size(); ++s) m.tagsurf[s] = book.tagsurf[std::size_t(s)];
    for (int32_t i = 0; i < frozenCount && frozenSurfs; ++i)
      if (frozenSurfs[i] >= 1 && frozenSurfs[i] <= nsurf) m.tagsurf[frozenSurfs[i] - 1] = 0;
    if (m.nverhyb > 0 && nsurf > 0) m.tagsurf[nsurf - 1] = 0;
    // The periodic and boundary-layer records of the references, and the condition files.
    zub_updateperiodiccdt(&ro, &m);
    freeze_periodic_surfaces(m);
  }
  if (o.verbosity > 0 && !file) {
    std::printf("  %10d Vertex \n  %10d Boundary Vertices   \n  %10d Tetrahedra   \n  %10d Triangles  \n"
                "  %10d Edges  \n  %10d Surface(s) \n",
                m.npoin, m.nbpoi, m.nelem, m.nface, int(o.ignoreEdges == 1 ? 0 : nedges), m.nsurf);
  } else if (o.verbosity > 0) {
    if (m.npoin > 0) std::printf("  Points          : %10d\n", m.npoin);
    if (m.nbpoi > 0) std::printf("  Boundary points : %10d\n", m.nbpoi);
    if (m.nelem > 0) std::printf("  Tetrahedra      : %10d\n", m.nelem);
    if (m.nface > 0) std::printf("  Triangles       : %10d\n", m.nface);
    const int64_t ned = o.ignoreEdges == 1 ? 0 : nedges;
    if (ned > 0) std::printf("  Edges           : %10d\n", int(ned));
    if (m.nsurf > 0) {
      std::printf("  Surface ids     : %10d\n", m.nsurf);
      std::printf("  Line    ids     : %10d\n", m.nline);
    }
  }

  // Linking, surface topology and features.
  vardoa_linkmesh(o, m, src.threads);

  // Required vertices and corners.
  {
    Cols<int32_t> bi(m.bconi, 6);
    const int64_t nreq = src.required;
    int64_t required = 0, badreq = 0;
    if (nreq > 0 && !src.begin(MeshSource::RequiredVertices)) bad_file(src.name, "THE REQUIRED VERTICES", 0);
    int64_t v[1];
    for (int64_t k = 1; k <= nreq; ++k) {
      if (!src.row(MeshSource::RequiredVertices, v)) bad_file(src.name, "REQUIRED VERTEX", k);
      if (v[0] < 1 || v[0] > nv) {
        ++badreq;
        if (badreq <= 9)
          std::printf("  ## WARNING : INVALID REQUIRED VERTEX ID %d MUST BE IN [%d,%d] \n", int(v[0]), 1, m.npoin);
        if (badreq == 10) std::printf("  ## WARNING: NO MORE WARNINGS PRINTED\n");
        continue;
      }
      ++required;
      const int32_t p = m.lpoin[v[0] - 1];
      const int32_t bp = m.lpoib[p - 1];
      if (bp == 0)
        new_boundary_point(m, p, 1, -1, 0);
      else
        bi(4, bp) = bi(4, bp) == 0 ? -2 : -1;
    }
    const int64_t ncor = src.corners;
    if (file && (o.ignoreEdges == 1 || o.ignoreCorners == 1)) {
      if (ncor > 0) std::printf("  ## WARNING: IGNORING %lld CORNERS  \n", (long long)ncor);
    } else if (ncor > 0) {
      if (!src.begin(MeshSource::Corners)) bad_file(src.name, "THE CORNERS", 0);
      int64_t lonely = 0;
      for (int64_t k = 1; k <= ncor; ++k) {
        if (!src.row(MeshSource::Corners, v)) bad_file(src.name, "CORNER", k);
        if (v[0] < 1 || v[0] > nv) {
          std::printf("  ## WARNING : INVALID CORNERS ID %d MUST BE IN [%d,%d] \n", int(v[0]), 1, m.npoin);
          continue;
        }
        const int32_t p = m.lpoin[v[0] - 1];
        const int32_t bp = m.lpoib[p - 1];
        if (bp == 0) {
          ++lonely;
          if (lonely <= 9)
            std::fprintf(stderr, "  ## WARNING: CORNER POINT %d NOT CONNECTED TO A SURFACE COMPONENT (TRIANGLE/EDGE) \n",
                         int(v[0]));
          if (lonely == 10) std::fprintf(stderr, "  ## WARNING: NO MORE WARNINGS PRINTED\n");
          new_boundary_point(m, p, 1, 0, 0);
        } else if (bi(4, bp) != -2) {
          bi(4, bp) = bi(4, bp) == -1 ? -2 : 0;
        }
      }
      if (lonely >= 10) std::fprintf(stderr, "  ## WARNING: %d CORNER POINTS KEPT WITHOUT A SURFACE COMPONENT\n", int(lonely));
    }
    if (o.verbosity > 0 && required > 0) std::printf("  %10d Points required  \n", int(required));
  }

}
