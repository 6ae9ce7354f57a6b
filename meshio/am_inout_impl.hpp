// Internals shared by the kernel-callable file routines of meshio/ and by the readers above it that
// link what they read (kernel/topo/am_inout_full.cpp).
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "meshio/gmflib.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace inout {

// Working copies of names hold the name, the ending tried and a terminating zero.
inline constexpr std::size_t kNameBuf = 2056;

inline bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// True when `name` with `extra` more characters still fits a working copy of `cap` bytes.
inline bool fits(std::string_view name, std::size_t extra, std::size_t cap = kNameBuf) {
  return name.size() + extra + 1 <= cap;
}

// The name up to its first zero, as a caller with a hidden length may pad it.
inline std::string_view trimmed(std::string_view name) {
  const std::size_t z = name.find('\0');
  return z == std::string_view::npos ? name : name.substr(0, z);
}

// The line of a file that could not be written through: "  ## ERROR: CANNOT WRITE FILE <name>:
// <reason>" (WARNING for a debug file), the reason from strerror (an i/o error when unknown).
void report_write_failure(const std::string& name, int err, bool warning);

// An open GMF file, closed when it goes out of scope.
class GmfFile {
 public:
  GmfFile() = default;
  GmfFile(const GmfFile&) = delete;
  GmfFile& operator=(const GmfFile&) = delete;
  // A file written and left open is closed here; a write that failed on the way (a full disk, an
  // i/o error) then prints a warning naming the file (the writers end through finish()).
  ~GmfFile() {
    if (h_ != 0 && writing_ && !close()) report_write_failure(name_, err_, true);
    close();
  }
  // Reading: version and dimension come back; false when the file does not open.
  bool open_read(const std::string& name) {
    close();
    h_ = GmfOpenMesh(name.c_str(), GmfRead, &ver_, &dim_);
    if (h_ != 0) name_ = name;
    return h_ != 0;
  }
  bool open_write(const std::string& name, int ver, int dim) {
    close();
    errno = 0;
    h_ = GmfOpenMesh(name.c_str(), GmfWrite, ver, dim);
    err_ = errno;
    ver_ = ver;
    dim_ = dim;
    writing_ = h_ != 0;
    if (h_ != 0) name_ = name;
    return h_ != 0;
  }
  // Closes the file; false when a file being written could not be written through (the system's
  // reason is kept for err()).
  bool close() {
    bool ok = true;
    if (h_ != 0) {
      errno = 0;
      ok = GmfCloseMesh(h_) == 1 || !writing_;
      if (!ok) err_ = errno;
    }
    h_ = 0;
    writing_ = false;
    return ok;
  }
  // The end of a writer: closes the file and prints the line naming it when the file could not be
  // written through (a WARNING for a debug dump, else an ERROR); the writer returns the result to
  // its caller.
  bool finish(bool warning = false) {
    if (h_ == 0) return false;
    const std::string n = name_;
    if (close()) return true;
    report_write_failure(n, err_, warning);
    return false;
  }
  // The system's reason of the last failure to open or write (an errno value, 0 when unknown).
  int err() const { return err_; }
  std::int64_t h() const { return h_; }
  int ver() const { return ver_; }
  int dim() const { return dim_; }
  const std::string& name() const { return name_; }

 private:
  std::int64_t h_ = 0;
  int ver_ = 0, dim_ = 0, err_ = 0;
  bool writing_ = false;
  std::string name_;
};

// Text files: opened with `mode`, false after the "cannot create" lines; closed by finish_text,
// false after the "cannot write" warning when a line did not reach the file.
std::FILE* open_text(const std::string& name, const char* mode);
bool finish_text(std::FILE* f, const std::string& name);

// Opens the first of the candidates that opens; false when none does.
bool open_first(GmfFile& f, std::initializer_list<std::string> names);

// Opens a file for writing; on failure prints the "cannot create" line, then a line naming the
// file and the system's reason, and returns false.
bool create(GmfFile& f, const std::string& name, int ver, int dim);
// Those two lines alone, for a file a writer cannot even name (err: the system's reason, 0 when
// unknown).
void report_create_failure(const std::string& name, int err);

// Statistics of a solution keyword: line count, fields, values per line and field types.
struct SolStat {
  std::int64_t count = 0;
  int nfields = 0, nvals = 0;
  std::vector<int> types;
  int first_type() const { return nfields > 0 ? types[0] : 0; }
};
SolStat stat_sol(const GmfFile& f, int code);

// Reads the next line of a solution keyword into `vals` (room for nvals values); false on a read
// failure.
inline bool get_sol_line(const GmfFile& f, int code, double* vals, int nvals) {
  return GmfGetLinVal(f.h(), code, nullptr, 0, vals, nvals, nullptr, 0) == 1;
}

// Version of a solution file of n lines of 6 reals (the metric writers' rule).
int metric_version(int n);

// Kernel tensor (m11, m12, m13, m22, m23, m33) to a file line (m11, m12, m22, m13, m23, m33),
// in 3-D 6 values, in 2-D the first 3.
inline void kernel_to_file(const double* m, double* line) {
  line[0] = m[0];
  line[1] = m[1];
  line[2] = m[3];
  line[3] = m[2];
  line[4] = m[4];
  line[5] = m[5];
}

// Element and vertex sections shared by the mesh writers.
// Vertices with a reference per vertex (ref(i)); in 2-D the third coordinate is skipped.
template <class R>
void put_vertices(GmfFile& f, int npoin, Cols<const double> coord, R ref) {
  GmfSetKwd(f.h(), GmfVertices, npoin);
  for (int i = 1; i <= npoin; ++i) {
    if (f.dim() == 2) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), ref(i));
    else GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), ref(i));
  }
}

// Every tetrahedron as it stands, reference 0.
inline void put_all_tets(GmfFile& f, int nelem, Cols<const int> intmat) {
  GmfSetKwd(f.h(), GmfTetrahedra, nelem);
  for (int k = 1; k <= nelem; ++k)
    GmfSetLin(f.h(), GmfTetrahedra, intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), 0);
}

// Every triangle with its reference.
inline void put_triangles(GmfFile& f, int nface, Cols<const int> bface, Vec1<const int> lfasu) {
  GmfSetKwd(f.h(), GmfTriangles, nface);
  for (int t = 1; t <= nface; ++t) GmfSetLin(f.h(), GmfTriangles, bface(1, t), bface(2, t), bface(3, t), lfasu[t]);
}

// The boundary faces of the tetrahedra k that are live (first vertex positive) and kept
// (keep(k)): fn(t) for each triangle t = -esuel(j, k), in tetrahedron then face order (a triangle of
// an internal surface is met twice). Returns how many were met.
template <class Keep, class Fn>
long long each_live_boundary_face(int nelem, Cols<const int> intmat, Cols<const int> esuel, Keep keep, Fn fn) {
  long long n = 0;
  for (int k = 1; k <= nelem; ++k) {
    if (intmat(1, k) <= 0 || !keep(k)) continue;
    for (int j = 1; j <= 4; ++j)
      if (esuel(j, k) < 0) {
        ++n;
        fn(-esuel(j, k));
      }
  }
  return n;
}

// A surface-boundary edge: ends a, b, seen from triangle t across its edge to g (0: open edge).
struct SurfaceEdge {
  int a, b, t, g;
};

// The surface-boundary edges of the triangles t with use(t): open edges and edges between two
// surfaces, each taken once from its smaller triangle.
template <class Use>
std::vector<SurfaceEdge> surface_edges(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                                       Use use) {
  std::vector<SurfaceEdge> edges;
  for (int t = 1; t <= nface; ++t) {
    if (!use(t)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, t);
      if (!(g == 0 || (g > 0 && t < g && lfasu[t] != lfasu[g]))) continue;
      const int a = k == 1 ? bface(2, t) : bface(1, t);
      const int b = k == 3 ? bface(2, t) : bface(3, t);
      edges.push_back({a, b, t, g});
    }
  }
  return edges;
}

// Whether a 3-D mesh file holds exactly the given counts of vertices, tetrahedra and triangles;
// prints the reader's error line when it does not.
inline bool mesh_counts_match(GmfFile& f, int nvert, int ntet, int ntri) {
  if (f.dim() != 3) {
    std::fprintf(stderr, "  ## ERROR: GMFREADMESH: WRONG DIMENSION NUMBER. IGNORED\n");
    return false;
  }
  const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices), nt = GmfStatKwd(f.h(), GmfTetrahedra),
                     nf = GmfStatKwd(f.h(), GmfTriangles);
  if (nv != nvert) {
    kprintf("  ## ERROR: GMFREADMESH: WRONG NUMBER OF POINTS %lld %d\n", (long long)nv, nvert);
    return false;
  }
  if (nt != ntet) {
    kprintf("  ## ERROR: GMFREADMESH: WRONG NUMBER OF TETRAHEDRA %lld %d\n", (long long)nt, ntet);
    return false;
  }
  if (nf != ntri) {
    kprintf("  ## ERROR: GMFREADMESH: WRONG NUMBER OF TRIANGLE %lld %d\n", (long long)nf, ntri);
    return false;
  }
  return true;
}

}  // namespace inout
