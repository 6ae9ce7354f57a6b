// Reading of the background surface: from the "-back" mesh file, or from the boundary of the input
// mesh (reuse mode), into a set-up background record with its boundary points, line edges, line
// topology, orientation, normals, metric and geometric support.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "cad/vardoa_cubicsupport.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "support/vardoa_lines.hpp"
#include "driver/vardoa_metopt.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "support/vardoa_renum.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_surfqm.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmf_diag.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_qsort.hpp"

namespace {

// Zero-filled, with room for at least one entry, so empty inputs need no special case. Later steps
// rely on the zeros, for example in the mark arrays.
template <class T>
T* take(std::size_t n, const char* name) {
  T* p = static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
  vardoa_checkAlloc(name, p);
  return p;
}

// Grows a calloc'd block to n entries, keeping its contents and zeroing the rest.
template <class T>
void grow(T*& p, std::size_t old_n, std::size_t n, const char* name) {
  // The block moves, so any view made over the old pointer is dead afterwards; views must be built
  // after growing. A smaller n cuts the contents.
  T* q = take<T>(n, name);
  if (p) std::memcpy(q, p, sizeof(T) * std::min(old_n, n));
  std::free(p);
  p = q;
}

// Accepts regular files only, following symbolic links; a directory or a pipe of that name counts
// as absent.
bool exists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The file form of the background: vertices, triangles, edges and corners.
struct FileMesh {
  // 0 means that no file is open; reuse mode leaves it so.
  std::int64_t h = 0;
  int version = 0, dim = 0;
  std::string name;
  // Closes the file when the record goes out of scope. Pass it by reference, since a copy would
  // close the same handle twice.
  ~FileMesh() {
    if (h) GmfCloseMesh(h);
  }
};

// On return the file is open, its dimension is 2 or 3 and its version is between 1 and 4; anything
// else has gone to vardoa_ioerror_.
void open_back_file(const std::string& given, FileMesh& f) {
  // a name that ends in a mesh ending names one file; a ".mesh" elsewhere in it is part of the name
  std::string ending;
  gmf_mesh_base(given, &ending);
  const bool tried_endings = ending.empty();
  std::vector<std::string> names;
  if (!tried_endings)
    names.push_back(given);
  else
    names = {given + ".meshb", given + ".mesh"};
  // The first name that opens wins, so for "bak" the file "bak.meshb" is preferred to "bak.mesh".
  for (const std::string& n : names) {
    f.h = GmfOpenMesh(n.c_str(), GmfRead, &f.version, &f.dim);
    if (f.h) {
      f.name = n;
      break;
    }
  }
  if (!f.h) {
    // why each file of the name that is there cannot be read (a pipe, a device, a damaged file)
    if (!gmf_explain_mesh(given)) {
      if (tried_endings)
        std::fprintf(stderr, "  ## ERROR: VARDO.A: MESH DATA FILE %s.mesh[b] NOT FOUND ! ", given.c_str());
      else
        std::fprintf(stderr, "  ## ERROR: VARDO.A: MESH DATA FILE %s NOT FOUND ! ", given.c_str());
    }
    vardoa_ioerror_();
  }
  std::printf("  Reading back mesh %s\n", f.name.c_str());
  // A 2D file goes on after its warning; the vertex reader fills in z as 0.
  if (f.dim == 2) {
    std::fprintf(stderr, "  ## WARNING: 2D MESHES PARTIALLY SUPPORTED !\n");
  } else if (f.dim != 3) {
    std::fprintf(stderr, "  ## ERROR: WRONG DIMENSION NUMBER. IGNORED\n");
    vardoa_ioerror_();
  }
  if (f.version < 1 || f.version > 4) {
    std::fprintf(stderr, "\n  ## ERROR: VARDO.A: WRONG MESH FORMAT VERSION. IGNORED\n");
    vardoa_ioerror_();
  }
}

// Reads `count` lines of a keyword of integers (nint per line) into rows of `ld` entries.
void read_int_lines(const FileMesh& f, int code, std::int64_t count, int nint, int ld, int32_t* rows) {
  // Returning here also avoids seeking to a keyword that the file does not hold.
  if (count <= 0) return;
  GmfGotoKwd(f.h, code);
  // The buffer limits nint to 8, and ld must be at least nint or the rows would overlap. Values
  // are read as 64-bit and narrowed when stored.
  std::int64_t v[8] = {};
  for (std::int64_t i = 0; i < count; ++i) {
    if (GmfGetLinVal(f.h, code, v, nint, nullptr, 0, nullptr, 0) != 1) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: INVALID DATA IN %s\n", f.name.c_str());
      vardoa_ioerror_();
    }
    for (int k = 0; k < nint; ++k) rows[std::size_t(i) * ld + std::size_t(k)] = int32_t(v[k]);
  }
}

// Background metric from the "-back" name: the name as given when it holds ".sol"; else the name
// followed by ".sol" or ".solb"; else, for a name ending in ".meshb" or ".mesh", the name without
// that ending followed by ".sol" or ".solb". Returns the reader's status (0 when nothing was read).
int read_back_metric(const std::string& back, int nread, BackMsh& b) {
  std::vector<std::string> bases;
  if (contains(back, ".sol")) {
    bases.push_back(back);
  } else {
    if (exists(back + ".sol") || exists(back + ".solb")) bases.push_back(back);
    for (const char* end : {".meshb", ".mesh"}) {
      const std::size_t l = std::strlen(end);
      // The strict size test stops a name that is nothing but an ending, such as ".mesh", from
      // giving an empty stem.
      if (back.size() > l && back.compare(back.size() - l, l, end) == 0) {
        const std::string stem = back.substr(0, back.size() - l);
        if (exists(stem + ".sol") || exists(stem + ".solb")) bases.push_back(stem);
        break;
      }
    }
  }
  // The first base with a non-zero status settles the result, so a file next to the full name
  // comes before one next to the stem. lpnew is passed because the file lists vertices in source
  // order while met follows the new numbers.
  for (const std::string& base : bases) {
    int status = 0;
    gmfreadmetname2_(base, nullptr, nread, Vec1<const int>(b.lpnew), Cols<double>(b.met, 6), status);
    if (status != 0) return status;
  }
  return 0;
}


// Source vertex v (1-based) to its new number; a number outside the vertices ends the run with the
// input code.
int32_t renumbered(const int32_t* lpnew, int32_t n, std::int64_t v) {
  // The value is still 64-bit here, so a huge number from the file fails the test instead of
  // wrapping into the valid range.
  if (v < 1 || v > n) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: INVALID VERTEX NUMBER %lld IN BACK MESH\n", (long long)v);
    vardoa_ioerror_();
  }
  return lpnew[v - 1];
}

}  // namespace

// The caller owns the result even when count is 0, because take still returns a block then.
int32_t* vardoa_bakEdg(int32_t mode, std::int64_t file, const msh* mesh, const int32_t* lpnew, int32_t& count) {
  count = 0;
  std::vector<int32_t> rows;
  if (mode == 0) {
    const std::int64_t n = file ? GmfStatKwd(file, GmfEdges) : 0;
    const std::int64_t nv = file ? GmfStatKwd(file, GmfVertices) : 0;
    if (n > 0) {
      GmfGotoKwd(file, GmfEdges);
      std::int64_t v[3] = {};
      for (std::int64_t i = 0; i < n; ++i) {
        if (GmfGetLinVal(file, GmfEdges, v, 3, nullptr, 0, nullptr, 0) != 1) vardoa_ioerror_();
        const int32_t a = renumbered(lpnew, int32_t(nv), v[0]), c = renumbered(lpnew, int32_t(nv), v[1]);
        // The ends are ordered after renumbering, since the new numbers may reverse them: source
        // ends 3 and 8 with new numbers 20 and 5 give the row (5, 20, reference).
        rows.insert(rows.end(), {std::min(a, c), std::max(a, c), int32_t(v[2])});
      }
    }
  } else if (mesh && mesh->efr) {
    int n = 0;
    int* t = vardoa_efrHash3Table(mesh->efr, n);
    for (int i = 0; i < n; ++i) {
      // Three numberings meet here: the table holds mesh vertices, lpoib turns them into boundary
      // point numbers, and lpnew turns those into background numbers. In reuse mode the source
      // vertices are the mesh's boundary points.
      const int32_t a = renumbered(lpnew, mesh->nbpoi, mesh->lpoib[t[3 * i] - 1]);
      const int32_t c = renumbered(lpnew, mesh->nbpoi, mesh->lpoib[t[3 * i + 1] - 1]);
      rows.insert(rows.end(), {std::min(a, c), std::max(a, c), t[3 * i + 2]});
    }
    std::free(t);
  }
  int32_t* out = take<int32_t>(rows.size(), "iedge");
  std::copy(rows.begin(), rows.end(), out);
  count = int32_t(rows.size() / 3);
  return out;
}

int32_t* vardoa_bakCor(int32_t mode, std::int64_t file, const msh* mesh, const int32_t* lpnew, int32_t& count) {
  count = 0;
  std::vector<int32_t> cor;
  if (mode == 0) {
    const std::int64_t nv = file ? GmfStatKwd(file, GmfVertices) : 0;
    // A vertex listed under both keywords appears twice in the result. The reader tolerates this:
    // the second time it only sets the type to 0 again.
    for (int code : {int(GmfCorners), int(GmfRequiredVertices)}) {
      const std::int64_t n = file ? GmfStatKwd(file, code) : 0;
      if (n <= 0) continue;
      GmfGotoKwd(file, code);
      std::int64_t v = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        if (GmfGetLinVal(file, code, &v, 1, nullptr, 0, nullptr, 0) != 1) vardoa_ioerror_();
        cor.push_back(renumbered(lpnew, int32_t(nv), v));
      }
    }
  } else if (mesh) {
    // The loop index is itself the source number here, so it goes straight into lpnew. Word 4 of
    // the record is the point type.
    for (int32_t k = 1; k <= mesh->nbpoi; ++k)
      if (mesh->bconi[std::size_t(k - 1) * std::size_t(mesh->ldbconi) + 3] < 1) cor.push_back(lpnew[k - 1]);
  }
  int32_t* out = take<int32_t>(cor.size(), "corner");
  std::copy(cor.begin(), cor.end(), out);
  count = int32_t(cor.size());
  return out;
}

namespace {
// A debug file opened for writing; one that cannot be is said with the system's reason and the
// run goes on.
std::int64_t open_debug(const char* name) {
  // Cleared first so that the message cannot report an old error; EIO stands in when the library
  // sets none.
  errno = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  if (!h && !(errno == EEXIST && run_files_is_input(name))) {  // an input of the run: already said
    std::printf("  ## ERROR: CANNOT CREATE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
    gmf_debug_unwritten(name);
  }
  return h;
}

void close_debug(std::int64_t h, const char* name) {
  errno = 0;
  // A status other than 1 is reported as an unwritten file, and the run goes on.
  if (GmfCloseMesh(h) == 1) return;
  std::printf("  ## WARNING: CANNOT WRITE FILE %s: %s\n", name, std::strerror(errno != 0 ? errno : EIO));
  gmf_debug_unwritten(name);
}

// The debug files of a high verbosity: "back.meshb" (the read vertices, the triangles, the line
// edges and the corners) and "back.solb" (the metric of the read vertices).
void write_back_debug(const BackMsh& b, int nread) {
  // Only the first nread vertices are written, in the new numbering; the nodes added by the
  // geometric support come after them and are left out.
  std::int64_t h = open_debug("back.meshb");
  if (!h) return;
  GmfSetKwd(h, GmfVertices, nread);
  for (int v = 0; v < nread; ++v)
    GmfSetLin(h, GmfVertices, b.coorb[3 * std::size_t(v)], b.coorb[3 * std::size_t(v) + 1], b.coorb[3 * std::size_t(v) + 2], 0);
  GmfSetKwd(h, GmfTriangles, b.nfacb);
  for (int f = 0; f < b.nfacb; ++f)
    GmfSetLin(h, GmfTriangles, b.bfasb[4 * std::size_t(f)], b.bfasb[4 * std::size_t(f) + 1], b.bfasb[4 * std::size_t(f) + 2],
              b.lfasb[f]);
  GmfSetKwd(h, GmfEdges, b.nedgb);
  for (int e = 0; e < b.nedgb; ++e) GmfSetLin(h, GmfEdges, b.inpoeb[4 * std::size_t(e)], b.inpoeb[4 * std::size_t(e) + 1], b.ledgb[e]);
  int ncor = 0;
  // The count has to be given before the lines, so this test must stay the same as the one that
  // writes them.
  for (int k = 0; k < b.nbpoib; ++k) ncor += b.bboni[6 * std::size_t(k) + 3] == 0;
  GmfSetKwd(h, GmfCorners, ncor);
  for (int k = 0; k < b.nbpoib; ++k)
    if (b.bboni[6 * std::size_t(k) + 3] == 0) GmfSetLin(h, GmfCorners, b.bboni[6 * std::size_t(k)]);
  close_debug(h, "back.meshb");
  h = open_debug("back.solb");
  if (!h) return;
  const int types[1] = {GmfSymMat};
  GmfSetKwd(h, GmfSolAtVertices, nread, 1, types);
  for (int v = 0; v < nread; ++v) {
    const double* m = &b.met[6 * std::size_t(v)];
    // Memory holds the upper triangle by rows (xx, xy, xz, yy, yz, zz), while the file wants xx,
    // xy, yy, xz, yz, zz. So (1, 2, 3, 4, 5, 6) is written as (1, 2, 4, 3, 5, 6).
    const double file[6] = {m[0], m[1], m[3], m[2], m[4], m[5]};
    GmfSetLin(h, GmfSolAtVertices, file);
  }
  close_debug(h, "back.solb");
}

}  // namespace

// Builds the whole record in a fixed order: vertices, renumbering, triangles, boundary points,
// line edges, orientation, normals, support and metric, each step reading arrays filled before it.
// The record must come fresh from vardoa_IniBackMsh, because array pointers are overwritten
// without being freed and ccomp is used without being allocated here.
void vardoa_ReadBackMsh(const Parser* options, BackMsh* bak, msh* mesh) {
  if (!options || !bak) return;
  const Parser& opt = *options;
  BackMsh& b = *bak;
  // A "-back" name wins over the mesh; the "-in" file is used only when there is neither.
  const bool from_file = opt.back != nullptr || mesh == nullptr;
  if (from_file && !opt.back && !opt.in) return;
  const std::string fname = opt.back ? opt.back : (opt.in ? opt.in : "");
  ChronoRecord timer;
  initTime(&timer);
  if (opt.verbosity > 0) {
    chrono(1, &timer);
    if (!from_file) std::printf("  The input mesh is used for point reprojection.\n");
  }

  // 3. Counts.
  FileMesh f;
  std::int64_t nvert = 0, ntri = 0;
  int tri_code = GmfTriangles;
  if (from_file) {
    open_back_file(fname, f);
    nvert = GmfStatKwd(f.h, GmfVertices);
    ntri = GmfStatKwd(f.h, GmfTriangles);
    // Curved triangles are looked for only when the file has no plain ones.
    if (ntri == 0) {
      ntri = GmfStatKwd(f.h, GmfTrianglesP3);
      tri_code = GmfTrianglesP3;
    }
    // A file without vertices ends the run, while one without triangles only warns and continues
    // with a count of 0, as line edges alone can still serve.
    if (nvert <= 0) {
      std::fprintf(stderr, "\n  ## ERROR: VARDO.A: NO VERTEX. IGNORED\n");
      std::fprintf(stderr, "    NUMBER OF VERTICES = %d\n", int(nvert));
      vardoa_ioerror_();
    }
    if (ntri <= 0) {
      std::fprintf(stderr, "\n  ## WARNING: VARDO.A: NO BOUNDARY FACES IGNORED\n");
      std::fprintf(stderr, "    NUMBER OF FACES = %d\n", int(ntri));
      ntri = 0;
    }
    // The counts are about to be narrowed to int32_t; the limit also leaves a little room for
    // sizes of count + 1.
    if (nvert > 0x7ffffff0 || ntri > 0x7ffffff0) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: MESH DATA FILE %s TOO LARGE\n", f.name.c_str());
      vardoa_ioerror_();
    }
  } else {
    nvert = mesh->nbpoi;
    // This is an upper bound in reuse mode: deleted faces are dropped later and nfacb is lowered
    // then.
    ntri = mesh->nface;
  }
  b.npoib = int32_t(nvert);
  b.nfacb = int32_t(ntri);
  const std::size_t nv = std::size_t(std::max<std::int64_t>(nvert, 0));
  const std::size_t nt = std::size_t(std::max<std::int64_t>(ntri, 0));

  // 4. First arrays.
  b.coorb = take<double>(nv * 3, "coorb");
  b.lpobb = take<int32_t>(nv, "bak->lpobb");
  b.bfasb = take<int32_t>(nt * 4, "bfasb");
  b.lfasb = take<int32_t>(nt, "lfasb");
  b.lfdob = take<int32_t>(nt, "lfdob");
  b.fsufb = take<int32_t>(nt * 4, "fsufb");
  b.rfacb = take<double>(nt * 3, "rfacb");
  b.base = take<int32_t>(nv, "base");
  b.stampb = 0;
  b.fmark = take<int32_t>(nt, "fmark");
  b.pmark = take<int32_t>(nv, "base");

  // 5. Vertices.
  if (from_file) {
    GmfGotoKwd(f.h, GmfVertices);
    std::int64_t ref = 0;
    double x[3] = {0, 0, 0};
    for (std::size_t i = 0; i < nv; ++i) {
      // Reset for each vertex because a 2D line fills only the first two values.
      x[2] = 0.0;
      if (GmfGetLinVal(f.h, GmfVertices, &ref, 1, x, f.dim == 2 ? 2 : 3, nullptr, 0) != 1) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: INVALID DATA IN %s\n", f.name.c_str());
        vardoa_ioerror_();
      }
      for (int k = 0; k < 3; ++k) b.coorb[3 * i + std::size_t(k)] = x[k];
    }
  } else {
    const msh& m = *mesh;
    for (std::size_t k = 0; k < nv; ++k) {
      // Boundary point k of the mesh becomes source vertex k of the background; its record gives
      // the mesh vertex that holds the coordinates.
      const int v = m.bconi[k * std::size_t(m.ldbconi)];
      for (int i = 0; i < 3; ++i) b.coorb[3 * k + std::size_t(i)] = m.coord[std::size_t(v - 1) * std::size_t(m.ldcoord) + std::size_t(i)];
    }
  }
  // 6. Bounding box.
  double box[6];
  // The box is kept to the end: it drives the renumbering and later the default metric.
  vardoa_boundingBox(b.npoib, b.coorb, box);
  // 7. Renumbering.
  std::vector<int32_t> lpold(nv + 1);
  // lpnew maps source numbers to new ones and stays in the record. From here on, source numbers
  // must pass through it before they index any array of the record.
  b.lpnew = take<int32_t>(nv + 1, "lpnew");
  if (opt.noSort == 0 && b.npoib > 0) {
    vardoa_HilbertReo(box, b.npoib, b.coorb, b.lpnew, lpold.data());
  } else {
    // Without sorting both maps are the identity, so the later steps need no separate path.
    for (int32_t i = 1; i <= b.npoib; ++i) b.lpnew[i - 1] = lpold[std::size_t(i - 1)] = i;
  }
  auto newnum = [&](int v) {
    if (v < 1 || v > b.npoib) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: INVALID VERTEX NUMBER %d IN BACK MESH\n", v);
      vardoa_ioerror_();
    }
    return b.lpnew[v - 1];
  };

  // 8. Triangles.
  std::vector<int32_t> tri(nt * 4);
  if (from_file) {
    if (tri_code == GmfTriangles) {
      read_int_lines(f, GmfTriangles, ntri, 4, 4, tri.data());
    } else {
      // Curved triangles: the three vertices and the reference (the nodes between are dropped).
      GmfGotoKwd(f.h, GmfTrianglesP3);
      // Each line holds 11 integers: the vertices are entries 0 to 2 and the reference is entry
      // 10.
      std::vector<std::int64_t> v(11);
      for (std::size_t i = 0; i < nt; ++i) {
        if (GmfGetLinVal(f.h, GmfTrianglesP3, v.data(), 11, nullptr, 0, nullptr, 0) != 1) vardoa_ioerror_();
        tri[4 * i] = int32_t(v[0]), tri[4 * i + 1] = int32_t(v[1]), tri[4 * i + 2] = int32_t(v[2]);
        tri[4 * i + 3] = int32_t(v[10]);
      }
    }
    for (std::size_t i = 0; i < nt; ++i) {
      int32_t t[3] = {newnum(tri[4 * i]), newnum(tri[4 * i + 1]), newnum(tri[4 * i + 2])};
      // Exchanging two vertices reverses the triangle, so (4, 7, 9) becomes (4, 9, 7). It is done
      // on the local copy, before switchTriIdx writes the row.
      if (opt.invBack == 1) std::swap(t[1], t[2]);
      switchTriIdx(t, &tri[4 * i]);
      // With one common reference, no triangle side separates two surfaces, so none becomes a line
      // edge for that reason.
      if (opt.ignoreSurfRef == 1) tri[4 * i + 3] = 1;
    }
  } else {
    const msh& m = *mesh;
    std::size_t n = 0;
    for (int32_t fa = 1; fa <= m.nface; ++fa) {
      const int32_t* t = &m.bface[std::size_t(fa - 1) * 4];
      // Faces whose first entry is not positive are skipped and the rest packed together; n then
      // becomes the real triangle count, at most nt.
      if (t[0] <= 0) continue;
      for (int k = 0; k < 3; ++k) tri[4 * n + std::size_t(k)] = newnum(m.lpoib[t[k] - 1]);
      tri[4 * n + 3] = m.lfasu[fa - 1];
      ++n;
    }
    b.nfacb = int32_t(n);
  }
  const std::size_t nfb = std::size_t(b.nfacb);
  std::vector<int32_t> order(nfb);
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices rather than rows, by first vertex. The sort is stable, so triangles with the
  // same first vertex keep their input order and the numbering is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t c) { return tri[4 * std::size_t(a)] < tri[4 * std::size_t(c)]; });
  // Until step 11, lpobb serves as a mark: 0 for a vertex not on the boundary, -1 for one that is
  // but has no number yet. nmark counts the distinct marked vertices, which gives the size of the
  // boundary arrays.
  std::fill(b.lpobb, b.lpobb + nv, 0);
  b.maxrefb = 0;
  int nmark = 0;
  for (std::size_t i = 0; i < nfb; ++i) {
    const int32_t* t = &tri[4 * std::size_t(order[i])];
    for (int k = 0; k < 3; ++k) b.bfasb[4 * i + std::size_t(k)] = t[k];
    b.bfasb[4 * i + 3] = 0;
    b.lfasb[i] = t[3];
    b.maxrefb = std::max(b.maxrefb, t[3]);
    for (int k = 0; k < 3; ++k)
      if (b.lpobb[t[k] - 1] == 0) {
        b.lpobb[t[k] - 1] = -1;
        ++nmark;
      }
  }
  // Swapping with an empty vector gives the memory back at once, which clear would not do.
  std::vector<int32_t>().swap(tri);
  std::vector<int32_t>().swap(order);

  // 9-10. Input line edges (smaller vertex, larger vertex, reference) and corners.
  std::vector<int32_t> inp, cor;
  {
    int32_t n = 0;
    int32_t* rows = vardoa_bakEdg(from_file ? 0 : 1, f.h, mesh, b.lpnew, n);
    inp.assign(rows, rows + 3 * std::size_t(n));
    std::free(rows);
    int32_t* corners = vardoa_bakCor(from_file ? 0 : 1, f.h, mesh, b.lpnew, n);
    cor.assign(corners, corners + n);
    std::free(corners);
  }
  const int ninp = int(inp.size() / 3);
  // Line edges may use vertices that no triangle touches, so these are marked and counted too. A
  // zero end is passed over here and stops the run in step 11.
  for (std::size_t i = 0; i < inp.size(); i += 3)
    for (int k = 0; k < 2; ++k)
      if (inp[i + std::size_t(k)] >= 1 && b.lpobb[inp[i + std::size_t(k)] - 1] == 0) {
        b.lpobb[inp[i + std::size_t(k)] - 1] = -1;
        ++nmark;
      }
  for (int32_t c : cor)
    if (b.lpobb[c - 1] == 0) {
      b.lpobb[c - 1] = -1;
      ++nmark;
    }
  b.nbpoib = nmark;

  // 11. Boundary points.
  b.bboni = take<int32_t>(std::size_t(nmark) * 6, "bak->bboni");
  b.bbonr = take<double>(std::size_t(nmark) * 5, "bak->bbonr");
  int nb = 0;
  // Gives the next boundary number and fills the record: vertex, two empty words, type, reference,
  // empty word. The order of calls therefore fixes the numbering.
  auto number = [&](int v, int type, int ref) {
    b.lpobb[v - 1] = ++nb;
    int32_t* r = &b.bboni[std::size_t(nb - 1) * 6];
    r[0] = v, r[1] = 0, r[2] = 0, r[3] = type, r[4] = ref, r[5] = 0;
  };
  auto check = [&](int v) {
    // A marked vertex is either still at -1 or has a number already given out; anything else means
    // the marks and the numbering disagree.
    const int l = b.lpobb[v - 1];
    if (l != -1 && (l < 1 || l > nb)) {
      std::printf(" **** internal fatal error \n");
      vardoa_internalexit_();
    }
    return l;
  };
  // Numbering goes through triangles (type 2), line edges (type 1) and corners (type 0), and each
  // later group lowers the type. A vertex on all three keeps the number from its triangle but ends
  // with type 0. Changing the order would let a weaker type win.
  for (std::size_t i = 0; i < nfb; ++i)
    for (int k = 0; k < 3; ++k) {
      const int v = b.bfasb[4 * i + std::size_t(k)];
      if (b.lpobb[v - 1] == -1) number(v, 2, b.lfasb[i]);
    }
  for (std::size_t i = 0; i < inp.size(); i += 3)
    for (int k = 0; k < 2; ++k) {
      const int v = inp[i + std::size_t(k)];
      if (v == 0) {
        std::printf(" ******* GROS PB \n");
        vardoa_internalexit_();
      }
      const int l = check(v);
      if (l == -1) {
        number(v, 1, inp[i + 2]);
      } else if (b.bboni[std::size_t(l - 1) * 6 + 3] == 2) {
        b.bboni[std::size_t(l - 1) * 6 + 3] = 1;
        b.bboni[std::size_t(l - 1) * 6 + 4] = inp[i + 2];
      }
    }
  for (int32_t c : cor) {
    const int l = check(c);
    if (l == -1)
      number(c, 0, 0);
    else
      b.bboni[std::size_t(l - 1) * 6 + 3] = 0;
  }

  // 12. Triangle neighbours.
  int32_t nopen = 0, nmulti = 0;
  // Has to come first: the line edge detection below reads these neighbours to find open and
  // non-manifold sides.
  vardoa_TopoSurf(b.npoib, b.nfacb, Cols<const int32_t>(b.bfasb, 4), Cols<int32_t>(b.fsufb, 4), nopen, nmulti);
  // 13-14. Line edges: input edges, open or non-manifold sides, sides between references.
  int nlin = 0;
  cntlin_(b.nfacb, Cols<const int>(b.fsufb, 4), Vec1<const int>(b.lfasb), nlin);
  // Room for every side that cntlin_ counts plus every input edge: 40 found sides and 10 input
  // edges give 50 entries.
  const int cap = nlin + ninp;
  b.inpoeb = take<int32_t>(std::size_t(cap) * 4, "bak->inpoeb");
  b.ledgb = take<int32_t>(std::size_t(cap), "bak->ledgb");
  b.mhshb = cap;
  // At least 10 hash heads, otherwise one for every ten edges: a capacity of 250 gives 25, and 40
  // gives 10.
  b.nhshb = std::max(10, cap / 10);
  b.hshed = take<int32_t>(std::size_t(b.nhshb), "bak->hshed");
  b.hshln = take<int32_t>(std::size_t(std::max(cap, 1)) * 2, "bak->hshln");
  int nedge = 0, nlink = 0;
  // Input edges go in first; nedge and nlink then run on into addrefedg_, which adds the sides
  // found on the triangles to the same table.
  if (ninp > 0)
    addinpedg_(ninp, Cols<const int>(inp.data(), 3), cap, nedge, Cols<int>(b.inpoeb, 4), Vec1<int>(b.ledgb), b.nhshb,
               cap, nlink, Vec1<int>(b.hshed), Cols<int>(b.hshln, 2));
  addrefedg_(b.nfacb, cap, nedge, Cols<const int>(b.bfasb, 4), Cols<const int>(b.fsufb, 4), Vec1<const int>(b.lfasb),
             Cols<int>(b.inpoeb, 4), Vec1<int>(b.ledgb), b.nhshb, cap, nlink, Vec1<int>(b.hshed), Cols<int>(b.hshln, 2));
  b.nedgb = nedge;
  std::vector<int32_t>().swap(inp);
  std::vector<int32_t>().swap(cor);
  // 15. Line topology.
  if (b.nedgb > 0) {
    // The references in ledgb are sorted along with the edges. This comes before vardoa_TopoLine,
    // since a later sort would move the rows it has just linked.
    vardoa_qsortEdg4(b.inpoeb, b.ledgb, b.nedgb);
    vardoa_TopoLine(b.npoib, b.nedgb, Cols<int32_t>(b.inpoeb, 4));
  }
  // 16. Point-to-edge lists.
  b.nlp2ed = 2 * b.nedgb;
  b.lp2ed = take<int32_t>(std::size_t(std::max(b.nlp2ed, 1)), "bak->lp2ed");
  b.hp2ed = take<int32_t>(nv, "bak->hp2ed");
  setlp2edge_(b.npoib, b.nbpoib, b.nedgb, Vec1<const int>(b.lpobb), Cols<int>(b.bboni, 6), Cols<const int>(b.inpoeb, 4),
              std::max(b.nlp2ed, 1), Vec1<int>(b.hp2ed), Vec1<int>(b.lp2ed));
  // 17. Edge marks.
  b.emark = take<int32_t>(std::size_t(std::max(b.nedgb, 1)), "bak->emark");
  // 18. Boundary-point completion.
  int32_t counts[3] = {0, 0, 0};
  setbconi4(b.npoib, b.nbpoib, b.nfacb, b.nedgb, Vec1<const int32_t>(b.lpobb), Cols<const int32_t>(b.bfasb, 4),
            Cols<const int32_t>(b.fsufb, 4), Vec1<const int32_t>(b.lfasb), Cols<const int32_t>(b.inpoeb, 4),
            Cols<int32_t>(b.bboni, 6), counts);
  std::fflush(stdout);

  // 20. Orientation and sub-domains.
  {
    std::vector<int> stack(nfb + 1);
    const int nsurf = mesh ? mesh->nsurf : 0;
    const Vec1<const int> tag(mesh ? mesh->tagsurf : nullptr);
    int nturn = 0, iflag = 0;
    // May reverse triangles, so it has to run before the normals are computed. The surface tags
    // are passed only when the mesh has them; otherwise the count is 0.
    chkdomorie_(b.nfacb, Cols<int>(b.bfasb, 4), Cols<int>(b.fsufb, 4), Vec1<const int>(b.lfasb), int(nfb) + 1,
                Vec1<int>(stack.data()), tag.data() ? nsurf : 0, tag, b.mcompb, b.ncompb, Cols<int>(b.ccomp, 2),
                Vec1<int>(b.lfdob), nturn, iflag);
    if (nturn > 0) std::printf("  ## WARNING: VARDO.A: %d/%d FACES RE-ORIENTED IN BACK MESH\n", nturn, b.nfacb);
    // When no component was found although there are triangles, the detection is repeated with a
    // tag count of 0.
    if (b.ncompb == 0 && b.nfacb > 0) {
      std::printf("  ## WARNING: VARDO.A: SUB-DOMAIN DETECTION RESTARTED ");
      chkdomorie_(b.nfacb, Cols<int>(b.bfasb, 4), Cols<int>(b.fsufb, 4), Vec1<const int>(b.lfasb), int(nfb) + 1,
                  Vec1<int>(stack.data()), 0, tag, b.mcompb, b.ncompb, Cols<int>(b.ccomp, 2), Vec1<int>(b.lfdob), nturn,
                  iflag);
    }
  }
  // 21. Normals.
  am_cheapnor3_(b.npoib, b.nfacb, b.nbpoib, Cols<const double>(b.coorb, 3), Cols<const int>(b.bfasb, 4),
                Cols<double>(b.rfacb, 3), Cols<const int>(b.bboni, 6), Cols<double>(b.bbonr, 5), b.stampb,
                Vec1<int>(b.pmark), Vec1<const int>(b.lpobb));
  // 22. Metric.
  b.met = take<double>(nv * 6, "bak->met");
  // 23. Room for the support.
  const int nread = b.npoib;
  // Upper bound on points after the support: each triangle may add 7 nodes (two on each side and
  // one inside) and each line edge 2. With 100 vertices, 196 triangles and 20 edges this is 100 +
  // 1372 + 40 = 1512.
  const std::size_t P = nv + 7 * nfb + 2 * std::size_t(b.nedgb);
  // The arrays indexed by point must all reach P together, because the support adds its nodes
  // behind the read vertices.
  grow(b.coorb, nv * 3, P * 3, "coorb");
  grow(b.lpobb, nv, P, "bak->lpobb");
  grow(b.pmark, nv, P, "base");
  grow(b.base, nv, P, "base");
  grow(b.met, nv * 6, P * 6, "bak->met");
  // Room for edges in the work table: three for each triangle plus the line edges, with the vertex
  // count as extra. The same example gives 100 + 588 + 20 = 708.
  const std::size_t N = nv + 3 * nfb + std::size_t(b.nedgb);
  std::vector<int32_t> w_edges(2 * (N + 1)), w_link(N + 1), w_heads(std::max(N, P) + 1);
  b.bfap3 = take<int32_t>((nfb + 1) * 7, "bfap3");
  b.bedp3 = take<int32_t>((std::size_t(b.nedgb) + 1) * 2, "bedp3");
  b.mp3fab = 7;
  b.mp3edb = 2;
  // The stamp returns to 0, so all the marks must be cleared with it or old ones could match new
  // stamps. For pmark the first nv entries are enough, as grow zeroed the rest.
  b.stampb = 0;
  std::fill(b.emark, b.emark + std::max(b.nedgb, 1), 0);
  std::fill(b.fmark, b.fmark + std::max<std::size_t>(nfb, 1), 0);
  std::fill(b.pmark, b.pmark + nv, 0);
  // 24. Lines cut at corners.
  am_splitlin_(b.nedgb, Vec1<const int>(b.lpobb), Cols<const int>(b.bboni, 6), Cols<int>(b.inpoeb, 4));
  // 25. Geometric support: cubic patches (after the smoothness cut of the lines), or flat ones with
  // "-linear-projection". A build that runs out of room has printed its message: the run ends there
  // rather than going on with a half-built support.
  if (opt.cubicProjection != 0) {
    // This cut changes the rows of inpoeb, so it must be done before the support reads them below.
    int ncut = 0;
    am_splitlinsmoo_(b.nedgb, Cols<const double>(b.coorb, 3), Vec1<const int>(b.lpobb), Cols<const int>(b.bboni, 6),
                     Cols<int>(b.inpoeb, 4), ncut);
    if (ncut > 0)
      std::printf("  ## WARNING VARDOA_BACKMESH : %d INPUT EDGES HAVE BEEN SPLIT TO ENSURE SMOOTHNESS IN P3 CAD \n",
                  ncut);
  }
  {
    // The build record holds views, not copies, so the kernel writes straight into the background
    // arrays. The three w_ tables are scratch and end with this function.
    CubicSupportBuild sb;
    sb.mpoin = int(P);
    sb.mpoib = b.nbpoib;
    sb.nfa = b.nfacb;
    sb.nedg = b.nedgb;
    sb.coord = Cols<double>(b.coorb, 3);
    sb.lpoib = Vec1<int>(b.lpobb);
    sb.bface = Cols<const int>(b.bfasb, 4);
    sb.fsufa = Cols<const int>(b.fsufb, 4);
    sb.norfa = Cols<double>(b.rfacb, 3);
    sb.bfap3 = Cols<int>(b.bfap3, 7);
    sb.ledge = Cols<const int>(b.inpoeb, 4);
    sb.ledgp3 = Cols<int>(b.bedp3, 2);
    sb.pmark = Vec1<int>(b.pmark);
    sb.emark = Vec1<int>(b.emark);
    sb.medge = int(N);
    sb.edges = Cols<int>(w_edges.data(), 2);
    sb.elink = Vec1<int>(w_link.data());
    sb.heads = Vec1<int>(w_heads.data());
    sb.bconi = Cols<const int>(b.bboni, 6);
    sb.bconr = Cols<const double>(b.bbonr, 5);
    sb.lfasu = Vec1<const int>(b.lfasb);
    sb.fmark = Vec1<int>(b.fmark);
    // np goes in as the number of read vertices and comes back with the support nodes added. nread
    // keeps the first value, which the metric and the debug files need.
    int np = b.npoib, ierr = 0;
    if (opt.cubicProjection != 0)
      am_cadp3_(sb, np, b.stampb, ierr);
    else
      am_cadp1_(sb, np, b.stampb, ierr);
    b.npoib = np;
    if (ierr != 0) {
      std::printf("  ## ERROR: VARDOA_BACKMESH: THE GEOMETRIC SUPPORT OF THE BACKGROUND SURFACE CANNOT BE BUILT \n");
      vardoa_internalexit_();
    }
  }
  // 26. Metric of the read vertices.
  int status = 0;
  // A metric file is looked for only beside a "-back" name. In the other modes, or when nothing
  // was read, status stays 0 and the options supply the metric.
  if (opt.back) status = read_back_metric(opt.back, nread, b);
  if (status == 0) vardoa_setmetric0(&opt, box, nread, b.met);
  // 27. End.
  if (opt.verbosity > 0) {
    chrono(2, &timer);
    std::printf("  Reading background mesh   ");
    printChrono(&timer);
  }
  if (opt.verbosity > 1) write_back_debug(b, nread);
  std::fflush(stdout);
}

// Works in two stages: a uniform metric on every boundary point, then a curvature fit written over
// it where the vertex lies on a triangle. Needs a record filled by vardoa_ReadBackMsh, since it
// reads the neighbours, normals and line edges.
void vardoa_BackMetric(const double* box, BackMsh* bak, int32_t nflags, const int32_t* flags, double geotol) {
  if (!box || !bak) return;
  BackMsh& b = *bak;
  const double L = std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  // Written as a negation so that a NaN extent is also caught.
  if (!(L > 0.0)) {
    std::printf("  ## WARNING: VARDO.A: EMPTY BOX: THE BACKGROUND METRIC IS KEPT\n");
    return;
  }
  // A box of 4 by 2 by 1 gives L = 4 and m0 = 0.0625.
  const double m0 = 1.0 / (L * L);
  const Cols<const int> bboni(b.bboni, 6), bfasb(b.bfasb, 4);
  const Vec1<int> base(b.base);
  for (int ib = 1; ib <= b.nbpoib; ++ib) {
    const int v = bboni(1, ib);
    // Clearing the boundary points is enough, because every vertex of a triangle is one of them. A
    // value still 0 after the sweeps below means that the vertex is on no triangle.
    base[v] = 0;
    double* m = b.met + 6 * std::size_t(v - 1);
    // Entries 0, 3 and 5 are the diagonal of the six stored values.
    m[0] = m[3] = m[5] = m0;
    m[1] = m[2] = m[4] = 0.0;
  }
  // Without triangles or a positive tolerance, the uniform metric is the final result.
  if (b.nfacb < 1 || !(geotol > 0.0)) return;
  // The first sweep gives each vertex some triangle, and the second replaces it with one of a
  // selected surface. A vertex on unselected triangle 5 and selected triangle 2 gets 5, then 2, so
  // its fit starts from the selected side.
  for (int f = 1; f <= b.nfacb; ++f)
    if (bfasb(1, f) > 0)
      for (int j = 1; j <= 3; ++j) base[bfasb(j, f)] = f;
  std::vector<int> selected(std::size_t(std::max(nflags, 1)), 0);
  // A null flags array selects no surface.
  for (int r = 1; r <= nflags; ++r) selected[std::size_t(r - 1)] = flags && flags[r - 1] != 0 ? 1 : 0;
  for (int f = 1; f <= b.nfacb; ++f) {
    const int r = b.lfasb[f - 1];
    if (bfasb(1, f) > 0 && r >= 1 && r <= nflags && selected[std::size_t(r - 1)])
      for (int j = 1; j <= 3; ++j) base[bfasb(j, f)] = f;
  }
  // The line edges of the background as the feature edges of the fits.
  struct EdgeTable {
    // Owned by this small type so that the table is freed when the function returns.
    Hash3Table* t = nullptr;
    ~EdgeTable() { vardoa_freeHash3Table(t); }
  } table;
  table.t = vardoa_newHash3Table(std::max(b.nedgb, 1), std::max(b.nedgb, 1));
  if (!table.t) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: CANNOT ALLOCATE %s ADR %p \n", "the background edge table", nullptr);
    vardoa_memoryexit_();
  }
  const Cols<const int> inpoeb(b.inpoeb, 4);
  for (int e = 1; e <= b.nedgb && b.inpoeb; ++e) {
    const int i1 = inpoeb(1, e), i2 = inpoeb(2, e);
    // The ends are put in increasing order because the row of an edge may hold them either way
    // round.
    vardoa_addHash3Table(table.t, std::min(i1, i2), std::max(i1, i2), 1, 0);
  }
  SurfMesh edges{&b, table.t};
  // Local stamps are used instead of the record's pmark and fmark, so stampb and its marks stay as
  // they were. The point array covers npoib, which includes the support nodes.
  std::vector<int> pstamp(std::size_t(std::max(b.npoib, 1)), 0), fstamp(std::size_t(b.nfacb), 0);
  StampCounter counter;
  counter.attach(pstamp.data(), &b.npoib);
  counter.attach(fstamp.data(), &b.nfacb);
  SurfqmLaw law;
  law.m0 = m0;
  law.eps = geotol;
  law.hmin = 1e-30;
  law.hmax = L;
  law.law = 1;
  law.ratio = -1.0;
  int nwarn = 0;
  for (int ib = 1; ib <= b.nbpoib; ++ib) {
    const int v = bboni(1, ib);
    // A vertex on no triangle has nothing to fit and keeps the uniform metric.
    if (base[v] <= 0) continue;
    double dev = 0.0, hgt = 0.0;
    int ierr = 0;
    // Starts from the triangle stored in base and writes into the six metric entries of the
    // vertex, over the uniform values.
    surfqm0_(edges, Cols<const double>(b.coorb, 3), bfasb, Vec1<const int>(b.lfasb), Cols<const int>(b.fsufb, 4),
             Cols<const double>(b.rfacb, 3), Vec1<const int>(b.lpobb), Vec1<int>(pstamp.data()),
             Vec1<int>(fstamp.data()), counter, nflags, Vec1<const int>(selected.data()), v, base[v], law,
             b.met + 6 * std::size_t(v - 1), dev, hgt, nwarn, ierr);
  }
}
