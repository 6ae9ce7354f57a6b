// Kernel-callable readers of metrics, directions, meshes, target positions and numbered solutions.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>
#include <new>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "meshio/gmf_diag.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_openread.hpp"

using namespace inout;

namespace {

// Working copy of a name with room for `extra` more characters; false when absent or too long.
bool copy_name(std::string_view name, std::size_t extra, std::string& out, std::size_t cap = kNameBuf) {
  name = trimmed(name);
  if (name.empty() || !fits(name, extra, cap)) return false;
  out.assign(name);
  return true;
}

// Metric and direction names: as they are with a solution ending, else .sol then .solb.
bool open_sol_name(GmfFile& f, const std::string& n) {
  if (ends_with(n, ".sol") || ends_with(n, ".solb")) return f.open_read(n);
  return open_first(f, {n + ".sol", n + ".solb"});
}

// Mesh names: as they are with a mesh ending, else .meshb then .mesh.
bool open_mesh_name(GmfFile& f, const std::string& n) {
  if (ends_with(n, ".mesh") || ends_with(n, ".meshb")) return f.open_read(n);
  return open_first(f, {n + ".meshb", n + ".mesh"});
}

// The first word of "vardo.inp.file"; false when there is no such file or it holds no word. A file
// there that cannot be read (a pipe, a directory), or a first word longer than a name holds (it
// is refused, never cut into another name), ends the run with the file code after a line saying
// why.
bool side_file_name(std::string& out) {
  constexpr const char* kFile = "vardo.inp.file";
  int err = 0;
  std::FILE* in = vardoa_openpresent(kFile, "r", err);
  if (in == nullptr && err != 0) {
    kprintf("  ## ERROR: CANNOT READ FILE %s : %s \n", kFile, vardoa_openreadwhy(kFile, err).c_str());
    vardoa_ioerror_();
  }
  if (in == nullptr) return false;
  out.clear();
  int c = std::getc(in);
  while (c != EOF && std::isspace(c)) c = std::getc(in);
  // a name holds kNameBuf - 1 characters; one more says the word is longer
  for (; c != EOF && !std::isspace(c) && out.size() < kNameBuf; c = std::getc(in)) out += char(c);
  std::fclose(in);
  if (out.size() == kNameBuf) {
    kprintf("  ## ERROR: %s: ITS FIRST WORD IS LONGER THAN THE %zu CHARACTERS A FILE NAME HOLDS \n", kFile,
            kNameBuf - 1);
    vardoa_ioerror_();
  }
  return !out.empty();
}

void float_warning(const GmfFile& f) {
  if (f.ver() == 1) kline("  ## WARNING: SOLUTION IN FLOAT, MAY LOST IN PRECISION ");
}

// A tensor in the kernel's order that is a metric: finite and positive definite. The test is the
// LDL^T factorisation of the tensor scaled by its largest entry (no overflow or underflow on finite
// input), each pivot above a relative tolerance of its diagonal entry: far above the rounding of
// the factorisation, so that a strongly anisotropic metric passes, while an indefinite or singular
// tensor, whose diagonal may be positive, is refused.
bool plausible_metric(const double* m) {
  double big = 0.0;
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(m[k])) return false;
    big = std::fmax(big, std::fabs(m[k]));
  }
  if (!(m[0] > 0.0 && m[3] > 0.0 && m[5] > 0.0)) return false;
  const double a11 = m[0] / big, a12 = m[1] / big, a13 = m[2] / big, a22 = m[3] / big, a23 = m[4] / big,
               a33 = m[5] / big;
  constexpr double kTol = 64.0 * std::numeric_limits<double>::epsilon();
  const double d1 = a11;  // positive, as checked above
  const double l21 = a12 / d1, l31 = a13 / d1;
  const double d2 = a22 - l21 * a12;
  if (!(d2 > kTol * a22)) return false;
  const double l32 = (a23 - l31 * a12) / d2;
  const double d3 = a33 - l31 * a13 - l32 * l32 * d2;
  return d3 > kTol * a33;
}

// Isotropic size h to its tensor; true when h is a valid size (positive; NaN is not).
bool iso_to_met(double h, double* m) {
  const double v = 1.0 / std::fmax(h * h, 1e-20);
  m[0] = v, m[1] = 0.0, m[2] = 0.0, m[3] = v, m[4] = 0.0, m[5] = v;
  return h > 0.0;
}

// A file line of a symmetric-matrix field to the kernel's order: 3-D exchanges the 3rd and 4th
// values, 2-D (a, b, c) becomes (a, b, 0, c, 0, 1).
void sym_to_met(const double* v, int dim, double* m) {
  if (dim == 2) {
    m[0] = v[0], m[1] = v[1], m[2] = 0.0, m[3] = v[2], m[4] = 0.0, m[5] = 1.0;
  } else {
    m[0] = v[0], m[1] = v[1], m[2] = v[3], m[3] = v[2], m[4] = v[4], m[5] = v[5];
  }
}

// One line of a metric of `type` (GmfSca or GmfSymMat) as the kernel's tensor m; whether the
// tensor is valid.
bool take_metric_line(int type, int dim, const double* line, double* m) {
  if (type == GmfSca) return iso_to_met(line[0], m);
  sym_to_met(line, dim, m);
  return plausible_metric(m);
}

// The message of the invalid-th invalid line, line k (h its isotropic size): the first 14 are
// named, the 15th says that no more are.
void say_invalid_metric(int type, int invalid, long long k, double h) {
  if (invalid < 15) {
    if (type == GmfSca)
      kprintf("  ## WARNING: GMFREADMET2: INVALID ISOTROPIC METRIC h = %lf AT VERTEX %lld \n", h, k);
    else
      kprintf("  ## WARNING: GMFREADMET2: INVALID METRIC AT VERTEX %lld \n", k);
  }
  if (invalid == 15) kline("  NO MORE ERRORS PRINTED ");
}

void say_bad_vertex(long long k, int v) {
  kprintf("  ## ERROR: GMFREADMET2: INVALID VERTEX NUMBER %d FOR LINE %lld \n", v, k);
}

// Fewest lines per thread of a metric read on threads: below that starting the threads costs more.
constexpr int kLinesPerThread = 20000;

// The lines of a metric of `type` (GmfSca or GmfSymMat, nvals values a line, the keyword reached)
// read at once and taken on `threads` threads of a pool, each on its own range of lines, with the
// messages of one pass in its order: the invalid tensors (the first 14 named), then a line whose
// vertex is out of range, which ends the reading (invalid is then -1). False, with nothing
// printed, when the lines cannot be read at once or the pool cannot be had: the keyword is then
// reached again for a pass line by line.
bool read_metric_on_threads(const GmfFile& f, int type, int npoin, int nvals, Vec1<const int> lpoin,
                            Cols<double> met, int& invalid, int threads) {
  threads = std::min(threads, npoin / kLinesPerThread);
  if (threads < 2 || nvals < 1) return false;
  std::vector<double> block;
  try {
    block.resize(std::size_t(npoin) * std::size_t(nvals));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (GmfGetBlock(f.h(), GmfSolAtVertices, 1, npoin, 0, nullptr, nullptr, GmfDoubleVec, nvals, &block[0],
                  &block[std::size_t(npoin - 1) * std::size_t(nvals)]) != 1) {
    GmfGotoKwd(f.h(), GmfSolAtVertices);
    return false;
  }
  constexpr int kNamed = 15;  // invalid lines a range keeps: enough to reach the last one named
  struct Part {
    int bad = 0;  // the first line whose vertex is out of range, or 0
    int invalid = 0, named = 0;
    int lines[kNamed] = {};
  };
  struct Take {
    int type, dim, npoin, nvals, threads;
    const double* block;
    Vec1<const int> lpoin;
    Cols<double> met;
    std::vector<Part> parts;
  } t{type, f.dim(), npoin, nvals, threads, block.data(), lpoin, met, std::vector<Part>(std::size_t(threads))};
  const PlainBody body = [](int first, int last, int, void* arg) {
    Take& t = *static_cast<Take*>(arg);
    for (int part = first; part <= last; ++part) {
      Part& p = t.parts[std::size_t(part - 1)];
      const LineRange lines = part_lines(t.npoin, part, t.threads);
      for (int k = lines.first; k <= lines.last; ++k) {
        const int v = t.lpoin[k];
        if (v < 1 || v > t.npoin) {
          p.bad = k;
          break;
        }
        const double* line = t.block + std::size_t(k - 1) * std::size_t(t.nvals);
        if (take_metric_line(t.type, t.dim, line, t.met.col(v))) continue;
        if (p.named < kNamed) p.lines[p.named++] = k;
        ++p.invalid;
      }
    }
  };
  if (!LaunchOnOwnPool(threads, threads, body, &t)) {
    GmfGotoKwd(f.h(), GmfSolAtVertices);
    return false;
  }
  invalid = 0;
  for (const Part& p : t.parts) {
    for (int i = 0; i < p.named; ++i) {
      const int k = p.lines[i];
      say_invalid_metric(type, ++invalid, k, block[std::size_t(k - 1) * std::size_t(nvals)]);
    }
    invalid += p.invalid - p.named;
    if (p.bad != 0) {
      say_bad_vertex(p.bad, lpoin[p.bad]);
      invalid = -1;
      return true;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void gmfreadmetname2_(std::string_view name, const msh* mesh, int npoin, Vec1<const int> lpoin, Cols<double> met,
                      int& status, int threads) {
  status = 0;
  std::string n;
  if (!copy_name(name, 5, n) || lpoin.data() == nullptr || met.data() == nullptr) return;
  GmfFile f;
  if (!open_sol_name(f, n)) return;
  // A metric of another dimension than the mesh's is refused: its tensors do not describe the
  // mesh's directions, and no entry may be made up for a missing one.
  if (mesh != nullptr && mesh->dim >= 2 && f.dim() != mesh->dim) {
    kprintf("  ## ERROR: GMFREADMET2: METRIC FILE %s OF DIMENSION %d FOR A MESH OF DIMENSION %d \n",
            f.name().c_str(), f.dim(), mesh->dim);
    return;
  }
  const SolStat s = stat_sol(f, GmfSolAtVertices);
  if (s.count != npoin) {
    kprintf("  ## ERROR: GMFREADMET2: WRONG NUMBER OF POINTS %lld %d\n", (long long)s.count, npoin);
    return;
  }
  std::vector<double> line(std::size_t(s.nvals > 0 ? s.nvals : 1));
  const int type = s.first_type();
  bool ok = true;
  int invalid = 0;
  if (type == GmfSca || type == GmfSymMat) {
    kprintf("  %% %s OPENED netot=%d, npoin=%d\n", f.name().c_str(), s.nvals, npoin);
    if (type == GmfSymMat && f.dim() != 2 && f.dim() != 3) {
      kprintf("  ## ERROR: GMFREADMET2: WEONG DIMENSION %d, FILE IS IGNORED \n", f.dim());
      ok = false;  // nothing read: never report such a metric as read
    } else if (!GmfGotoKwd(f.h(), GmfSolAtVertices)) {
      ok = false;
    }
    const bool taken = ok && read_metric_on_threads(f, type, npoin, s.nvals, lpoin, met, invalid, threads);
    if (taken) ok = invalid >= 0;
    for (long long k = 1; ok && !taken && k <= npoin; ++k) {
      if (!get_sol_line(f, GmfSolAtVertices, line.data(), s.nvals)) {
        kprintf("  ## ERROR: GMFREADMET2: CANNOT READ LINE %lld \n", k);
        ok = false;
        break;
      }
      const int v = lpoin[int(k)];
      if (v < 1 || v > npoin) {
        say_bad_vertex(k, v);
        ok = false;
        break;
      }
      if (!take_metric_line(type, f.dim(), line.data(), met.col(v))) say_invalid_metric(type, ++invalid, k, line[0]);
    }
  } else {
    kprintf("  ## ERROR: GMFREADMET2: WRONG SOLUTION TYPE %d (MUST BE 1(iso) or 3(aniso))\n", type);
    ok = false;
  }
  float_warning(f);
  std::fflush(stdout);
  f.close();
  if (ok && invalid == 0) status = 1;
}

void gmfreaddirname2_(std::string_view name, const msh*, int npoin, Vec1<const int> lpoin, Cols<double> dir,
                      int& status) {
  status = 0;
  std::string n;
  if (!copy_name(name, 5, n) || lpoin.data() == nullptr || dir.data() == nullptr) return;
  GmfFile f;
  if (!open_sol_name(f, n)) return;
  const SolStat s = stat_sol(f, GmfSolAtVertices);
  if (s.count != npoin) {
    kprintf("  ## ERROR: GMFREADDIR2: WRONG NUMBER OF POINTS %lld %d\n", (long long)s.count, npoin);
    return;
  }
  if (s.nvals < 6) {
    kprintf("  ## ERROR: GMFREADDIR2: WRONG NUMBER OF SOLUTION FIELDS %d (MUST BE AT LEAST 6)\n", s.nvals);
    return;
  }
  std::vector<double> line(std::size_t(s.nvals));
  kprintf("  %% %s OPENED netot=%d, npoin=%d\n", f.name().c_str(), s.nvals, npoin);
  if (!GmfGotoKwd(f.h(), GmfSolAtVertices)) return;
  for (long long k = 1; k <= npoin; ++k) {
    const int v = lpoin[int(k)];
    if (!get_sol_line(f, GmfSolAtVertices, line.data(), s.nvals)) {
      kprintf("  ## ERROR: GMFREADDIR2: CANNOT READ LINE %lld \n", k);
      return;
    }
    if (v < 1 || v > npoin) {
      kprintf("  ## ERROR: GMFREADDIR2: INVALID VERTEX NUMBER %d FOR LINE %lld \n", v, k);
      return;
    }
    for (int j = 1; j <= 6; ++j) dir(j, v) = line[std::size_t(j - 1)];
  }
  float_warning(f);
  std::fflush(stdout);
  status = 1;
}

namespace {

// Why the solution file of `name` (as given, else with ".solb" or ".sol") cannot be opened, when
// one is there: a line that tells a damaged or refused file from a missing one.
void explain_solution(std::string_view name) {
  const std::string n(trimmed(name));
  for (const std::string& f : {n, n + ".solb", n + ".sol"}) {
    const std::string why = gmf_unreadable_reason(f);
    if (why.empty()) continue;
    kprintf("  ## ERROR: %s IS INVALID: %s \n", f.c_str(), why.c_str());
    return;
  }
}

}  // namespace

void vardoa_readInputMetric(std::string_view name, const msh* mesh, int npoin, Vec1<const int> lpoin,
                            Cols<double> met, int threads) {
  int status = 0;
  gmfreadmetname2_(name, mesh, npoin, lpoin, met, status, threads);
  if (status == 1) return;
  kprintf("  ## ERROR: INVALID INPUT METRIC FILE %s \n", std::string(trimmed(name)).c_str());
  explain_solution(name);
  vardoa_invalidmetric_();
}

void vardoa_readInputDirection(std::string_view name, int npoin, Vec1<const int> lpoin, Cols<double> dir) {
  int status = 0;
  gmfreaddirname2_(name, nullptr, npoin, lpoin, dir, status);
  if (status == 1) return;
  kprintf("  ## ERROR: INVALID INPUT DIRECTION FILE %s \n", std::string(trimmed(name)).c_str());
  explain_solution(name);
  vardoa_invalidmetric_();
}

// ---------------------------------------------------------------------------------------------
// Older metric readers.

namespace {

struct OldReader {
  const char* prefix;      // message prefix of the count and field checks
  bool check_count;        // the line count must equal npoin (else: at most npoin)
  bool check_values;       // NaN and infinite values are refused
  bool renumber;           // file line k goes to lpoin[k]
  bool input_line;         // prints the "Input" line before reading
};

void read_old_metric(const OldReader& r, GmfFile& f, int ndim, int npoin, Vec1<const int> lpoin,
                     Cols<double> met, int& status) {
  const SolStat s = stat_sol(f, GmfSolAtVertices);
  if (r.check_count ? s.count != npoin : s.count > npoin) {
    kprintf("  ## ERROR: %s: WRONG NUMBER OF POINTS %lld %d\n", r.prefix, (long long)s.count, npoin);
    return;
  }
  const int type = s.first_type();
  if (!(s.nvals == 1 || type == GmfSymMat)) {
    kprintf("  ## ERROR: %s: WRONG NUMBER OF SOLUTION FIELDS %d (MUST BE 1)\n", r.prefix, s.nvals);
    return;
  }
  if (!r.input_line && f.dim() != 3) {
    std::fprintf(stderr, "  ## ERROR: GMFREADMET2FULL: WRONG DIMENSION NUMBER. IGNORED\n");
    return;
  }
  if (r.input_line)
    kprintf("   %% Input %s sol ndimn=%d, netot=%d, mpoin=%d\n", f.name().c_str(), ndim, s.nvals, npoin);
  float_warning(f);
  std::fflush(stdout);
  std::vector<double> line(std::size_t(s.nvals));
  if (s.count > 0 && !GmfGotoKwd(f.h(), GmfSolAtVertices)) return;
  int invalid = 0;
  for (long long k = 1; k <= s.count; ++k) {
    if (!get_sol_line(f, GmfSolAtVertices, line.data(), s.nvals)) {
      kprintf("  ## ERROR: %s: CANNOT READ LINE %lld \n", r.prefix, k);
      return;
    }
    int v = int(k);
    if (r.renumber) {
      v = lpoin[int(k)];
      if (v < 1 || v > npoin) {
        kprintf("  ## ERROR: %s: INVALID VERTEX NUMBER %d FOR LINE %lld \n", r.prefix, v, k);
        return;
      }
    }
    if (r.check_values) {
      for (int j = 0; j < s.nvals && j < 6; ++j) {
        if (std::isfinite(line[std::size_t(j)])) continue;
        ++invalid;
        if (invalid < 10)
          kprintf("  ## ERROR: VARDOA_READMET: INVALID METRIC AT POINT %10d %lg \n", int(k), line[std::size_t(j)]);
        else if (invalid == 10)
          kline("  -- NO MORE ERROR PRINTED ");
      }
    }
    double* m = met.col(v);
    if (type == GmfSymMat) sym_to_met(line.data(), f.dim(), m);
    else iso_to_met(line[0], m);
    if (r.check_values && type == GmfSymMat && std::all_of(m, m + 6, [](double x) { return std::isfinite(x); }) &&
        !plausible_metric(m)) {
      ++invalid;
      if (invalid < 10) kprintf("  ## ERROR: VARDOA_READMET: METRIC AT POINT %10d IS NOT POSITIVE DEFINITE \n", int(k));
      else if (invalid == 10) kline("  -- NO MORE ERROR PRINTED ");
    }
  }
  status = invalid == 0 ? 1 : 0;
}

}  // namespace

void gmfreadmet_(int ndim, int npoin, Cols<double> met, int& status) {
  status = 0;
  std::string n;
  if (!side_file_name(n)) {
    kline("  ## ERROR: CANNOT OPEN FILE vardo.inp.file ");
    return;
  }
  GmfFile f;
  if (met.data() == nullptr || !f.open_read(n)) return;
  read_old_metric({"GMFREADMET", true, false, false, true}, f, ndim, npoin, {}, met, status);
}

void gmfreadmetsurf_(int ndim, int npoin, Cols<double> met, int& status) {
  status = 0;
  std::string n;
  if (!side_file_name(n)) {
    kline("  ## ERROR: CANNOT OPEN FILE vardo.inp.file ");
    return;
  }
  GmfFile f;
  if (met.data() == nullptr || !f.open_read(n)) return;
  read_old_metric({"GMFREADMET", false, false, false, true}, f, ndim, npoin, {}, met, status);
}

void gmfreadmetname_(std::string_view name, int ndim, int npoin, Cols<double> met, int& status) {
  status = 0;
  std::string n;
  GmfFile f;
  if (!copy_name(name, 5, n) || met.data() == nullptr || !f.open_read(n + ".solb")) return;
  read_old_metric({"GMFREADMET2", true, false, false, true}, f, ndim, npoin, {}, met, status);
}

void gmfreadmet2_(std::string_view name, int ndim, int npoin, Cols<double> met, int& status) {
  status = 0;
  std::string n;
  GmfFile f;
  if (!copy_name(name, 0, n) || met.data() == nullptr || !f.open_read(n)) return;
  read_old_metric({"GMFREADMET", true, true, false, true}, f, ndim, npoin, {}, met, status);
}

void gmfreadmet2full_(std::string_view name, const msh*, int npoin, Vec1<const int> lpoin, Cols<double> met,
                      int& status) {
  status = 0;
  std::string n;
  if (!copy_name(name, 6, n) || lpoin.data() == nullptr || met.data() == nullptr) return;
  GmfFile f;
  bool opened;
  if (ends_with(n, ".sol") || ends_with(n, ".solb")) {
    opened = f.open_read(n);
  } else {
    std::string stem = n;
    if (ends_with(stem, ".meshb")) stem.resize(stem.size() - 6);
    else if (ends_with(stem, ".mesh")) stem.resize(stem.size() - 5);
    opened = open_first(f, {stem + ".solb", stem + ".sol"});
  }
  if (!opened) {
    std::fprintf(stderr, "  ## ERROR: MESH DATA FILE %s.mesh[b] NOT FOUND ! \n", n.c_str());
    return;
  }
  kprintf("  %%%% %s OPENED\n", f.name().c_str());
  read_old_metric({"GMFREADMET2FULL", true, false, true, false}, f, 3, npoin, lpoin, met, status);
}

// ---------------------------------------------------------------------------------------------
// Meshes.

namespace {

void mesh_size(GmfFile& f, int& nvert, int& ntet, int& ntri, int& status) {
  if (f.dim() != 3) {
    std::fprintf(stderr, "  ## ERROR: GMFREADMESH: WRONG DIMENSION NUMBER. IGNORED, %d\n", f.dim());
    return;
  }
  const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices), nt = GmfStatKwd(f.h(), GmfTetrahedra),
                     nf = GmfStatKwd(f.h(), GmfTriangles);
  if (nv > INT32_MAX || nt > INT32_MAX || nf > INT32_MAX) {
    kprintf("  ## ERROR: GMFREADMESH: COUNTS BEYOND 32-BIT RANGE %lld %lld %lld\n", (long long)nv,
            (long long)nt, (long long)nf);
    return;
  }
  nvert = int(nv), ntet = int(nt), ntri = int(nf);
  status = 1;
}

// Reads `count` element lines of `nv` vertices (and a reference) into `el` (and `ref`), checking
// every vertex number against nvert.
bool read_elements(GmfFile& f, int code, const char* what, int count, int nv, int nvert, Cols<int> el,
                   Vec1<int> ref) {
  if (count <= 0) return true;
  if (!GmfGotoKwd(f.h(), code)) return false;
  std::int64_t iv[9];
  for (int e = 1; e <= count; ++e) {
    if (GmfGetLinVal(f.h(), code, iv, 9, nullptr, 0, nullptr, 0) != 1) {
      kprintf("  ## ERROR: GMFREADMESH: CANNOT READ %s %d\n", what, e);
      return false;
    }
    for (int j = 0; j < nv; ++j) {
      if (iv[j] < 1 || iv[j] > nvert) {
        kprintf("  ## ERROR: GMFREADMESH: INVALID VERTEX NUMBER %lld IN %s %d\n", (long long)iv[j], what, e);
        return false;
      }
      el(j + 1, e) = int(iv[j]);
    }
    if (ref.data() != nullptr) ref[e] = int(iv[nv]);
  }
  return true;
}

void read_mesh(GmfFile& f, int nvert, int ntet, int ntri, Cols<double> coord, Cols<int> intmat, Cols<int> tri,
               Vec1<int> triref, int& status) {
  if (!mesh_counts_match(f, nvert, ntet, ntri)) return;
  if (nvert > 0) {
    if (!GmfGotoKwd(f.h(), GmfVertices)) return;
    std::int64_t ref;
    double x[3];
    for (int i = 1; i <= nvert; ++i) {
      if (GmfGetLinVal(f.h(), GmfVertices, &ref, 1, x, 3, nullptr, 0) != 1) {
        kprintf("  ## ERROR: GMFREADMESH: CANNOT READ VERTEX %d\n", i);
        return;
      }
      coord(1, i) = x[0], coord(2, i) = x[1], coord(3, i) = x[2];
    }
  }
  if (!read_elements(f, GmfTetrahedra, "TETRAHEDRON", ntet, 4, nvert, intmat, {})) return;
  if (!read_elements(f, GmfTriangles, "TRIANGLE", ntri, 3, nvert, tri, triref)) return;
  status = 1;
}

}  // namespace

void gmfmeshsize_(std::string_view name, int& nvert, int& ntet, int& ntri, int& status) {
  status = 0;
  std::string n;
  GmfFile f;
  if (!copy_name(name, 6, n) || !open_mesh_name(f, n)) return;
  mesh_size(f, nvert, ntet, ntri, status);
}

void gmfreadmesh_(std::string_view name, int, int nvert, int ntet, int ntri, Cols<double> coord, Cols<int> intmat,
                  Cols<int> tri, Vec1<int> triref, int& status) {
  status = 0;
  std::string n;
  GmfFile f;
  if (!copy_name(name, 6, n) || !open_mesh_name(f, n)) return;
  read_mesh(f, nvert, ntet, ntri, coord, intmat, tri, triref, status);
}

void xmple_gmfmeshsize_(std::string_view name, int& nvert, int& ntet, int& ntri, int& status) {
  status = 0;
  std::string n;
  GmfFile f;
  if (!copy_name(name, 0, n, 512) || !f.open_read(n)) return;
  mesh_size(f, nvert, ntet, ntri, status);
}

void xmple_gmfreadmesh_(std::string_view name, int, int nvert, int ntet, int ntri, Cols<double> coord,
                        Cols<int> intmat, Cols<int> tri, Vec1<int> triref, int& status) {
  status = 0;
  std::string n;
  GmfFile f;
  if (!copy_name(name, 0, n, 512) || !f.open_read(n)) return;
  read_mesh(f, nvert, ntet, ntri, coord, intmat, tri, triref, status);
}

// ---------------------------------------------------------------------------------------------

void gmfreaddisp_(int nmark, Vec1<const int> marker, Cols<int> records, int nrec, int& counter,
                  Cols<double> targets, int& status) {
  status = 0;
  std::string n;
  if (!side_file_name(n)) {
    kline("  ## ERROR: CANNOT OPEN FILE vardo.inp.file IN GMFREADDISP");
    return;
  }
  GmfFile f;
  if (!f.open_read(n)) return;
  if (f.dim() != 3) {
    std::fprintf(stderr, "  ## ERROR: GMFREADDISP: WRONG DIMENSION NUMBER. IGNORED\n");
    return;
  }
  const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices);
  if (nv > nmark) {
    kprintf("  ## ERROR: GMFREADDISP: WRONG NUMBER OF POINTS %lld %d\n", (long long)nv, nmark);
    return;
  }
  if (nv < nmark)
    kprintf("  ## WARNING: GMFREADDISP: THE DISPLACEMENT FILE HOLDS %lld OF THE %d POINTS: ONLY THOSE ARE COVERED\n",
            (long long)nv, nmark);
  if (nv > 0 && !GmfGotoKwd(f.h(), GmfVertices)) return;
  std::int64_t ref;
  double x[3];
  for (int k = 1; k <= nv; ++k) {
    if (GmfGetLinVal(f.h(), GmfVertices, &ref, 1, x, 3, nullptr, 0) != 1) return;
    const int r = marker[k];
    if (r == 0) continue;
    if (r < 1 || r > nrec || counter >= nrec) {
      kprintf("  ## ERROR: GMFREADDISP: INVALID POINT RECORD %d AT VERTEX %d\n", r, k);
      return;
    }
    records(3, r) = 1;
    ++counter;
    records(4, r) = counter;
    targets(1, counter) = x[0], targets(2, counter) = x[1], targets(3, counter) = x[2];
  }
  status = 1;
}

void gmfreadsol_(std::string_view name, int ndim, int iteration, int nsol, int npoin, Cols<double> sol,
                 int& status) {
  status = 0;
  std::string n;
  if (!copy_name(name, 17, n) || sol.data() == nullptr) return;
  char tail[24];
  std::snprintf(tail, sizeof tail, ".%d.solb", iteration);
  n += tail;
  GmfFile f;
  if (!f.open_read(n)) return;
  const SolStat s = stat_sol(f, GmfSolAtVertices);
  if (s.count != npoin) {
    kprintf("  ## ERROR: GMFREADSOL: WRONG NUMBER OF POINTS %lld %d\n", (long long)s.count, npoin);
    return;
  }
  if (s.nvals != nsol) {
    kprintf("  ## ERROR: GMFREADSOL: WRONG NUMBER OF SOLUTION FIELDS %d %d\n", s.nvals, nsol);
    return;
  }
  kprintf("   %% Input %s sol ndimn=%d, netot=%d, mpoin=%d\n", n.c_str(), ndim, nsol, npoin);
  std::fflush(stdout);
  if (npoin > 0 && !GmfGotoKwd(f.h(), GmfSolAtVertices)) return;
  for (int k = 1; k <= npoin; ++k)
    if (!get_sol_line(f, GmfSolAtVertices, sol.col(k), nsol)) return;
  status = 1;
}
