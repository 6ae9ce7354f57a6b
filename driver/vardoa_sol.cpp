/*
 * Reads the solution that feeds the error estimate into the mesh record, and separately carries
 * generic solutions from the background mesh to the current one. For the first, vardoa_ReadSol
 * sets the per-field lists, allocates the solution block for the field count found, stores one
 * scalar per field and point, then checks that the options give an error estimate. For the second,
 * vardoa_ItpSolution reads the raw values, interpolates them through vardoa_itpbk and writes a new
 * file. Both work on a msh record whose points and renumbering are already in place. Entity
 * numbers start at 1, while the raw arrays start at 0.
 */
#include "driver/vardoa_sol.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/locate/am_bakitp.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_parser.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmf_diag.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"
#include "metric/am_fun.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/uti_tool.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// A null `s` holds nothing. The part may stand anywhere in `s`, not just at its end.
bool has(const char* s, const char* part) { return s && std::strstr(s, part) != nullptr; }

// Why a solution file that is there cannot be opened (a pipe, a device, a damaged header, ...).
void explain_unopened(const std::string& file) {
  // An empty reason prints nothing, so a caller can ask about each name it tried.
  const std::string why = gmf_unreadable_reason(file);
  if (!why.empty()) std::printf("  ## ERROR: %s IS INVALID: %s \n", file.c_str(), why.c_str());
}

// A GMF file whose handle closes with the object.
struct GmfFile {
  // 0 means that no file is open; close() and the destructor rely on it.
  int64_t h = 0;
  int version = 0, dim = 0;
  GmfFile() = default;
  // A copy would hold the same handle, and both destructors would close it.
  GmfFile(const GmfFile&) = delete;
  GmfFile& operator=(const GmfFile&) = delete;
  bool open_read(const std::string& name) {
    // One object can try several names in turn, as open_solution does, so a handle still open is
    // released first.
    close();
    h = GmfOpenMesh(name.c_str(), GmfRead, &version, &dim);
    return h != 0;
  }
  bool open_write(const std::string& name, int ver, int d) {
    close();
    h = GmfOpenMesh(name.c_str(), GmfWrite, ver, d);
    return h != 0;
  }
  // Gives 1 when nothing is open, the value finish_gen_output takes as success. The handle is
  // cleared, so the destructor does nothing after an explicit close.
  int close() {
    int r = 1;
    if (h) r = GmfCloseMesh(h);
    h = 0;
    return r;
  }
  ~GmfFile() { close(); }
};

// One line of a solution keyword as doubles (s values).
bool get_sol_line(int64_t h, int code, double* vals, int s) {
  return GmfGetLinVal(h, code, nullptr, 0, vals, s, nullptr, 0) == 1;
}

// Zeroed storage from calloc, to be released with std::free. At least one element is asked for, so
// a null result means failure and not an empty request.
template <class T>
T* take(std::size_t n) {
  return static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));
}

// The block for n fields of width n, solval sized by the point capacity.
void set_solution_block(msh& m, int32_t n) {
  // The five frees and the new blocks belong together: the record owns these arrays, and a second
  // call replaces them instead of leaking them.
  m.nsol = 0;
  std::free(m.soltyp);
  std::free(m.solaux);
  std::free(m.solval);
  std::free(m.solextra);
  m.soltyp = take<int32_t>(1);
  m.solaux = take<double>(1);
  m.solsiz[0] = 0;
  m.solsiz[1] = 0;
  m.solsiz[2] = n;
  m.solsiz[3] = 0;
  // Laid out point after point with n values each, so field k of point p is at (p-1)*n + k-1. The
  // room follows npmax, not npoin, so it covers point numbers up to the capacity. With n = 0 a
  // single double is still allocated and the pointer stays usable.
  m.solval = take<double>(std::size_t(std::max(n, 0)) * std::size_t(std::max(m.npmax, 1)));
  m.solextra = take<double>(1);
}

// The options give no error estimate.
bool no_error_estimate(const Parser& o) {
  // A norm and a size target are both needed, and lacking either one gives true. A norm below 1
  // and a negative complexity or error count as not given, while a per-field list can stand in for
  // the single value. So "-p 2" alone is still no error estimate, and "-p 2 -c 5000" is one.
  return (o.lpNorm < 1.0 && o.lpFieldsCount <= 0) ||
         (o.complexity < 0.0 && o.err < 0.0 && o.complexityFieldsCount == 0 && o.errorFieldsCount == 0);
}

// The options the error estimate lacks and the run's own command with them added.
void suggest_error_estimate(const Parser& o) {
  const bool noNorm = o.lpNorm < 1.0 && o.lpFieldsCount <= 0;
  const bool noSize =
      o.complexity < 0.0 && o.err < 0.0 && o.complexityFieldsCount == 0 && o.errorFieldsCount == 0;
  // `add` gets just what is lacking: "-p 2 -c 20000" when both are, "-c 20000" when the norm is
  // there.
  std::string add = noNorm ? "-p 2" : "";
  if (noSize) add += add.empty() ? "-c 20000" : " -c 20000";
  // Holds the part the user did give, so that the example keeps it. The caller comes here only
  // when the norm or the size is lacking, so at most one of the three prints below fills the
  // buffer: "-c 5000" without a norm gives "-p 2 -c 5000" in the example.
  char given[64] = "";
  if (!noNorm) std::snprintf(given, sizeof given, " -p %g", o.lpNorm);
  if (!noSize && o.complexity >= 0.0) std::snprintf(given, sizeof given, " -c %g", o.complexity);
  if (!noSize && o.complexity < 0.0 && o.err >= 0.0) std::snprintf(given, sizeof given, " -err %g", o.err);
  std::string example = std::string("-in ") + (o.in ? o.in : "mesh") + " -sol " + (o.sol ? o.sol : "f.sol");
  if (o.reeb == 1) {
    // The iso-line road does not use the metric, but its field comes through the solution reader.
    vardoa_addOption("  -reeb READS ITS FIELD WITH -sol, WHICH ASKS FOR AN ERROR ESTIMATE THAT -reeb DOES NOT USE",
                     add.c_str(), example + " -reeb " + add + given);
    return;
  }
  vardoa_addOption(nullptr, (add + (noSize ? " (OR -err INSTEAD OF -c)" : "")).c_str(), example + " " + add + given);
}

// Returns only when the options do give an error estimate. Form 1, for the analytic solution, ends
// the run with code 3; form 2, for a solution file, adds the suggested command and ends it with
// code 15. Both count on vardoa_exit not coming back, since form 1 would otherwise run on into the
// second message.
void check_error_estimate(const Parser& o, int form) {
  if (!no_error_estimate(o)) return;
  std::fflush(stdout);
  if (form == 1) {
    std::printf("  ## ERROR:  A SOLUTION IS PROVIDED WITH NO ERROR ESTIMATE\n");
    std::printf("  RUN vardo.a with -p -c or -p -err options provided ==> only exports the solution file \n\n");
    vardoa_exit(3);
  }
  std::printf("  ## ERROR:  A SOLUTION IS PROVIDED WITH NO ERROR ESTIMATE \n");
  std::printf("  RUN vardo.a with -p -c or -p -err options provided -p %g -c %g -err %g\n\n", o.lpNorm, o.complexity,
              o.err);
  suggest_error_estimate(o);
  std::printf("  Optional parameters may be -hgrad -hmax -hmin, see help below  \n");
  vardoa_exit(15);
}

// Copies a per-field list over the defaults in `dst`. An absent list (count 0) leaves them and is
// no error. Any other count than n, or a null list, prints `msg` with both counts and gives 1,
// which the caller adds up. `msg` must therefore hold exactly two %d.
template <class T>
int copy_list(const char* msg, int32_t count, const T* list, int32_t n, T* dst) {
  if (count <= 0) return 0;
  if (count == n && list) {
    std::copy(list, list + n, dst);
    return 0;
  }
  std::fprintf(stderr, msg, count, n);
  return 1;
}

// Signed volume: a sixth of the determinant of the three edges leaving the first vertex. The sign
// follows the vertex order, so a caller that needs a weight takes the absolute value.
double tet_volume(Cols<const double> x, const int32_t* t) {
  const double* a = x.col(t[0]);
  const double* b = x.col(t[1]);
  const double* c = x.col(t[2]);
  const double* d = x.col(t[3]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
          u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

// Opens a solution file: as given when it holds ".sol", else name + first, then name + second.
bool open_solution(GmfFile& f, const char* name, const char* first, const char* second, std::string& tried) {
  // `tried` is left with the last name attempted, which is the one the caller's messages show.
  if (has(name, ".sol")) {
    tried = name;
    return f.open_read(tried);
  }
  tried = std::string(name) + first;
  if (f.open_read(tried)) return true;
  tried = std::string(name) + second;
  return f.open_read(tried);
}

}  // namespace

// Reduces one line of mixed fields to one number per field: a scalar is kept with its sign,
// anything wider becomes the root of the sum of its squared stored entries. In 3D, types {1, 2}
// with values {5, 3, 4, 0} give {5, 5}. `pos` walks through the line, so the widths must match
// those of the file.
void convSoltoScalar(int32_t d, int32_t n, const int32_t* types, const double* values, double* scalars) {
  const int dd = d == 3 ? 3 : 2;
  int pos = 0;
  for (int k = 0; k < n; ++k) {
    int take_n = 0;
    switch (types[k]) {
      case 1:
        scalars[k] = values[pos++];
        continue;
      case 2:
        take_n = dd;
        break;
      case 3:
        // A symmetric matrix is stored as a triangle, 6 entries in 3D and 3 in 2D, so an
        // off-diagonal entry enters the sum once.
        take_n = dd * (dd + 1) / 2;
        break;
      case 4:
        take_n = dd * dd;
        break;
      default:
        // An unknown type leaves its scalar as it was and does not move `pos`.
        continue;
    }
    double sum = 0.0;
    for (int j = 0; j < take_n; ++j) sum += values[pos + j] * values[pos + j];
    pos += take_n;
    scalars[k] = std::sqrt(sum);
  }
}

// Rebuilds the per-field arrays of the record for n fields: first the defaults, then the lists of
// the options over them. The result is the number of lists refused for a wrong count, 0 when all
// fitted or when an argument is null. Refused lists leave their defaults in place; set_field_lists
// turns a nonzero result into the end of the run.
int vardoa_setsoloptions(int32_t n, const Parser* opt, msh* mesh) {
  if (!opt || !mesh) return 0;
  msh& m = *mesh;
  std::free(m.solvar), std::free(m.solnrm), std::free(m.solcpx), std::free(m.solerr), std::free(m.solact);
  std::free(m.solhmax), std::free(m.solhmin), std::free(m.solrmax), std::free(m.sollp);
  const std::size_t nn = std::size_t(std::max(n, 0));
  m.nsolfld = n;
  m.solvar = take<int32_t>(nn);
  m.solnrm = take<double>(nn);
  m.solcpx = take<double>(nn);
  m.solerr = take<double>(nn);
  m.solact = take<int32_t>(nn);
  m.solhmax = take<double>(nn);
  m.solhmin = take<double>(nn);
  m.solrmax = take<double>(nn);
  m.sollp = take<double>(nn);
  for (int32_t k = 0; k < n; ++k) {
    // Field k starts as -(k+1), so three fields give -1, -2, -3.
    m.solvar[k] = -(k + 1);
    m.solnrm[k] = 0.0;
    m.solact[k] = 1;
    // These start at -1, a value that tells them apart from a setting of 0 or more.
    m.solcpx[k] = m.solerr[k] = m.solhmax[k] = m.solhmin[k] = m.solrmax[k] = m.sollp[k] = -1.0;
  }
  const char* other = "  ## ERROR: WRONG NUMBER OF SOLUTION FIELDS ERROR %d SHOULD BE  %d \n";
  int refused = copy_list("  ## ERROR: WRONG NUMBER OF OF OF NORMALIZATION FACTORS  %d SHOULD BE  %d \n",
                          opt->normalizeFieldsCount, opt->normalizeFields, n, m.solnrm);
  refused += copy_list("  ## ERROR: WRONG NUMBER OF SOLUTION FIELDS COMPLEXITY %d SHOULD BE  %d \n",
                       opt->complexityFieldsCount, opt->complexityFields, n, m.solcpx);
  refused += copy_list(other, opt->errorFieldsCount, opt->errorFields, n, m.solerr);
  refused += copy_list(other, opt->activeFieldsCount, opt->activeFields, n, m.solact);
  refused += copy_list(other, opt->hmaxFieldsCount, opt->hmaxFields, n, m.solhmax);
  refused += copy_list(other, opt->hminFieldsCount, opt->hminFields, n, m.solhmin);
  refused += copy_list(other, opt->rmaxFieldsCount, opt->rmaxFields, n, m.solrmax);
  refused += copy_list(other, opt->lpFieldsCount, opt->lpFields, n, m.sollp);
  return refused;
}

// The per-field lists set for `n` fields: a list of another count (its line is out) ends the run
// with the usage code, where the fields went on with their defaults and the list was not used.
static void set_field_lists(int32_t n, const Parser& o, msh& m) {
  // With n = 0 any list given is refused, as its count cannot be 0; the second message covers that
  // case.
  if (vardoa_setsoloptions(n, &o, &m) == 0) return;
  if (n > 0)
    std::printf("  ## ERROR: VARDO.A: A PER-FIELD LIST (ABOVE) MUST GIVE ONE VALUE FOR EACH OF THE %d FIELD(S) OF THE "
                "SOLUTION \n",
                n);
  else
    std::printf("  ## ERROR: VARDO.A: A PER-FIELD LIST (ABOVE) IS GIVEN WITHOUT A SOLUTION (-sol) \n");
  std::fflush(stdout);
  vardoa_invalidusage_();
}

// The analytic test solution of "-fun" 10 and above: the function's values at the points; with
// "-sol" also given, that file is read as the Hessians.
static void analytic_solution(Parser& o, msh& m) {
  // One field, set up in the same order as for a file: the lists first, then the block.
  set_field_lists(1, o, m);
  set_solution_block(m, 1);
  if (!m.solval) vardoa_checkAlloc("unkno", nullptr);
  if (!m.field) vardoa_checkAlloc("field", nullptr);
  if (!m.solextra) vardoa_checkAlloc("untur", nullptr);
  std::printf("\n\n  analytical function : %d\n", o.fun);
  am_printfun_(o.fun);
  Cols<const double> x(m.coord, 3);
  for (int32_t p = 1; p <= m.npoin; ++p) {
    double v = 0.0;
    am_evalfun_(o.fun, x.col(p), v);
    // With a single field the block is one value per point, so p - 1 is the index. The value goes
    // to `field` as well.
    m.solval[p - 1] = v;
    m.field[p - 1] = v;
  }
  if (o.sol) {
    int status = 0;
    gmfreadmetname2_(o.sol, &m, m.npoin, Vec1<const int32_t>(m.lpoin), Cols<double>(m.usrmet3, 6), status);
    // Set only when the reader reports status 1, so a file that could not be used leaves the
    // chosen method alone.
    if (status == 1) o.hessMethod = 10;
  }
  check_error_estimate(o, 1);
}

// Three sources: the analytic function for "-fun" 10 and above, no solution at all, or a file.
// From a file, values at the vertices are taken when their number equals that of the points; when
// the file has none, those at the tetrahedra are averaged to the points. Each refusal ends the
// run, so on return the block and the lists agree on the number of fields.
void vardoa_ReadSol(Parser* opt, msh* mesh) {
  if (!opt || !mesh) return;
  Parser& o = *opt;
  msh& m = *mesh;
  if (o.fun >= 10) {
    analytic_solution(o, m);
    return;
  }
  if (!o.sol) {
    // Called with 0 fields although there is nothing to set, because it also refuses per-field
    // lists given without a solution.
    set_field_lists(0, o, m);
    set_solution_block(m, 0);
    m.nsolfld = 0;
    return;
  }
  GmfFile f;
  std::string name;
  if (!open_solution(f, o.sol, ".solb", ".sol", name)) {
    std::printf("  ## ERROR: CANNOT OPEN SOLUTION FILE %s \n", name.c_str());
    explain_unopened(name);
    vardoa_exit(14);
  }
  std::printf("\n  %%%% %s OPENED\n", name.c_str());
  // Checked before any value is read, because the dimension decides how many numbers a vector or a
  // matrix takes in a line.
  if (f.dim != m.dim) {
    std::fprintf(stderr, "  ## ERROR: WRONG DIMENSION NUMBER. IGNORED\n");
    std::fprintf(stderr, "  ## ERROR: SOLUTION FILE %s OF DIMENSION %d FOR A MESH OF DIMENSION %d \n", name.c_str(),
                 f.dim, m.dim);
    vardoa_exit(14);
  }
  const int d = f.dim;
  int n = 0, s = 0;
  int types[GmfMaxTyp] = {};
  const int64_t nv = GmfStatKwd(f.h, GmfSolAtVertices, &n, &s, types);
  // Zero lines pass here: the file may carry its solution at the tetrahedra.
  if (nv > 0 && nv != m.npoin) {
    std::fprintf(stderr,
                 "  ## ERROR: WRONG NUMBER OF SOLUTIONS AT VERTICES, PROVIDED %d MEHS NBR. OF VERTICES %d \n", int(nv),
                 m.npoin);
    vardoa_exit(14);
  }
  // Sized for the widest line the library allows, so no line can overrun it whatever fields it
  // holds.
  std::vector<double> vals(GmfMaxVal), sc;
  Vec1<const int32_t> lpoin(m.lpoin);
  if (nv == m.npoin) {
    set_field_lists(n, o, m);
    set_solution_block(m, n);
    // At least one entry, so that sc[0] below can be read and gives 0 when the file has no field.
    sc.assign(std::size_t(std::max(n, 1)), 0.0);
    Cols<double> sol(m.solval, std::max(n, 1));
    Cols<double> h3(m.usrmet3, 6);
    // Only a lone symmetric matrix is taken as a Hessian; next to other fields it counts through
    // its norm alone.
    const bool hessian = n == 1 && types[0] == GmfSymMat;
    int64_t invalid = 0;
    if (nv > 0) GmfGotoKwd(f.h, GmfSolAtVertices);
    for (int32_t i = 1; i <= m.npoin; ++i) {
      if (!get_sol_line(f.h, GmfSolAtVertices, vals.data(), s)) {
        std::printf("  ## ERROR: VARDOA_READSOL: CANNOT READ SOLUTION OF POINT %10d \n", i);
        vardoa_exit(14);
      }
      for (int j = 0; j < s; ++j) {
        // NaN and infinities are counted over the whole file and the first nine are printed. The
        // run ends after the loop, so the user sees more than the first bad value.
        if (std::isfinite(vals[j])) continue;
        ++invalid;
        if (invalid <= 9)
          std::printf("  ## ERROR: VARDOA_READSOL: INVALID %dth SOLUTION FOR POINT %10d %lg \n", j + 1, i, vals[j]);
        else if (invalid == 10)
          std::printf("  -- NO MORE ERROR PRINTED \n");
      }
      convSoltoScalar(d, n, types, vals.data(), sc.data());
      // Line i of the file belongs to the point that now has number lpoin[i], so the value must be
      // stored under p and not under i.
      const int32_t p = lpoin[i];
      if (p < 1 || p > m.npoin) {
        std::printf("  ## ERROR: VARDOA_READSOL: POINT %d HAS NO NUMBER IN THE MESH \n", i);
        vardoa_internalexit_();
      }
      for (int k = 1; k <= n; ++k) sol(k, p) = sc[k - 1];
      m.field[p - 1] = sc[0];
      if (hessian) {
        double* r = h3.col(p);
        if (d == 3) {
          // The file gives the lower triangle by rows (11, 21, 22, 31, 32, 33) and the record
          // wants 11, 12, 13, 22, 23, 33, hence the exchange of entries 2 and 3.
          r[0] = vals[0], r[1] = vals[1], r[2] = vals[3], r[3] = vals[2], r[4] = vals[4], r[5] = vals[5];
        } else {
          // A planar Hessian (m11, m21, m22) keeps the third direction out.
          r[0] = vals[0], r[1] = vals[1], r[2] = 0, r[3] = vals[2], r[4] = 0, r[5] = 0;
        }
      }
    }
    if (hessian) o.hessMethod = 10;
    std::printf("   %% Input %s sol ndimn=%d, netot=%d, mpoin=%d\n", name.c_str(), m.ldcoord, s, m.npoin);
    std::fflush(stdout);
    // Comes before the check of the options, so a file with bad values is reported as such with
    // code 14.
    if (invalid > 0) vardoa_exit(14);
    f.close();
    check_error_estimate(o, 2);
    return;
  }
  // At the tetrahedra.
  const int64_t ne = GmfStatKwd(f.h, GmfSolAtTetrahedra, &n, &s, types);
  // Too few lines cannot cover the mesh and end the run. Too many only warn, since the reading
  // loop below stops at nelem.
  if (ne < m.nelem) {
    std::printf("  ## ERROR: GMFREADSOL: WRONG NUMBER OF POINTS   %lld %lld\n", (long long)nv, (long long)m.npoin);
    std::printf("  ## ERROR: GMFREADSOL: WRONG NUMBER OF ELEMENTS %lld %lld\n", (long long)ne, (long long)m.nelem);
    vardoa_exit(14);
  }
  if (ne > m.nelem)
    std::printf("  ## WARNING: GMFREADSOL: WRONG NUMBER OF ELEMENTS %lld > %lld SOME SOLUTIONS DISCARDED\n",
                (long long)ne, (long long)m.nelem);
  set_field_lists(n, o, m);
  set_solution_block(m, n);
  const int w = std::max(n, 1);
  sc.assign(std::size_t(w), 0.0);
  Cols<double> sol(m.solval, w);
  Vec1<double> vp(m.vpoin);
  Vec1<double> vel(m.velem);
  Cols<const int32_t> tet(m.intmat, 4);
  Cols<const double> x(m.coord, 3);
  // vpoin serves as the sum of the weights and the block as the sum of the weighted values, so
  // both must start from 0.
  for (int32_t p = 1; p <= m.npoin; ++p) {
    vp[p] = 0.0;
    for (int k = 1; k <= n; ++k) sol(k, p) = 0.0;
  }
  // Volumes are stored under the mesh's own numbers, before any line is read, and are looked up
  // below through the renumbered t.
  for (int32_t t = 1; t <= m.nelem; ++t) vel[t] = tet_volume(x, tet.col(t));
  if (m.nelem > 0) GmfGotoKwd(f.h, GmfSolAtTetrahedra);
  for (int32_t i = 1; i <= m.nelem; ++i) {
    if (!get_sol_line(f.h, GmfSolAtTetrahedra, vals.data(), s)) {
      std::printf("  ## ERROR: VARDOA_READSOL: CANNOT READ SOLUTION OF TETRAHEDRON %10d \n", i);
      vardoa_exit(14);
    }
    convSoltoScalar(d, n, types, vals.data(), sc.data());
    // A null lenew means that the tetrahedra kept the order of the file.
    const int32_t t = m.lenew ? m.lenew[i - 1] : i;
    if (t < 1 || t > m.nelem) continue;
    // The average is weighted by volume. For a point shared by tetrahedra of volumes 1 and 3 with
    // values 10 and 2, the sums are 16 and 4, and the division further down gives 4. The absolute
    // value keeps a tetrahedron of opposite orientation from cancelling the others.
    const double v = std::fabs(vel[t]);
    for (int j = 1; j <= 4; ++j) {
      const int32_t p = tet(j, t);
      for (int k = 1; k <= n; ++k) sol(k, p) += v * sc[k - 1];
      vp[p] += v;
    }
  }
  // A point with no volume around it keeps 0, and the test avoids a division by zero.
  for (int32_t p = 1; p <= m.npoin; ++p)
    if (vp[p] > 0.0)
      for (int k = 1; k <= n; ++k) sol(k, p) /= vp[p];
  f.close();
  check_error_estimate(o, 2);
}

// ---- generic solutions ---------------------------------------------------------------------

int vardoa_solversion(int64_t lines, int64_t s) {
  // lines * s doubles of 8 bytes, times 2^-27, is their size in GiB. From 1.95 on, version 3 with
  // its 64-bit file positions is chosen, just before the 2 GiB reach of version 2. With s = 6, 40
  // million lines are 1.79 (version 2) and 50 million are 2.24 (version 3).
  return double(lines) * double(s) * std::ldexp(1.0, -27) >= 1.95 ? 3 : 2;
}

// "flow.solb" and "flow.sol" both become "flow.itp"; the caller adds the ending for the format. A
// name that is nothing but an ending is kept whole. The result is cut to `room` characters, the
// closing zero included.
void vardoa_itpname(const char* name, char* out, int room) {
  // the ending is the end of the name only: a ".sol" elsewhere is part of it (a folder's)
  std::string n(name ? name : "");
  for (const char* e : {".solb", ".sol"})
    if (n.size() > std::strlen(e) && n.compare(n.size() - std::strlen(e), std::strlen(e), e) == 0) {
      n.resize(n.size() - std::strlen(e));
      break;
    }
  n += ".itp";
  std::snprintf(out, std::size_t(room), "%s", n.c_str());
}

// Tests only that one of the possible names opens, and closes it at once; the contents are not
// looked at. The names and their order are those vardoa_ReadGenSol tries. If none opens, the run
// ends with code 14.
void vardoa_checkitp(const char* name) {
  if (!name) return;
  std::vector<std::string> files;
  if (has(name, ".sol")) files = {name};
  else files = {std::string(name) + ".solb", std::string(name) + ".sol"};
  for (const std::string& f : files) {
    const int fd = vardoa_openreadfd(f.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
  }
  std::printf("  ## ERROR: CANNOT OPEN SOLUTION FILE %s \n", files.back().c_str());
  for (const std::string& f : files) explain_unopened(f);
  std::fflush(stdout);
  vardoa_exit(14);
}

// Reads every value as it stands, without the reduction to norms of vardoa_ReadSol. The block
// returned is malloc'ed and belongs to the caller, who frees it; null means no name or no memory.
// `types` needs room for all the fields of the file. `binary` tells which ending was used, so that
// an output can follow it.
double* vardoa_ReadGenSol(const char* name, int32_t nv, const int32_t* renumbering, int32_t& s, int32_t& n,
                          int32_t* types, int32_t& binary, double& time, int32_t& iteration) {
  if (!name) return nullptr;
  GmfFile f;
  std::string file;
  if (has(name, ".sol")) {
    file = name;
    binary = has(name, ".solb") ? 1 : 0;
    f.open_read(file);
  } else {
    file = std::string(name) + ".solb";
    binary = 1;
    if (!f.open_read(file)) {
      file = std::string(name) + ".sol";
      binary = 0;
      f.open_read(file);
    }
  }
  if (!f.h) {
    std::printf("  ## ERROR: CANNOT OPEN SOLUTION FILE %s \n", file.c_str());
    if (!has(name, ".sol")) explain_unopened(std::string(name) + ".solb");
    explain_unopened(file);
    vardoa_exit(14);
  }
  std::printf("  %% %s OPENED\n", file.c_str());
  int nf = 0, ss = 0;
  int typ[GmfMaxTyp] = {};
  const int64_t count = GmfStatKwd(f.h, GmfSolAtVertices, &nf, &ss, typ);
  // The count must match exactly, or the values could not be paired with the points.
  if (count != nv) {
    std::printf("  ## ERROR: GMFREADSOL: WRONG NUMBER OF POINTS %lld %lld\n", (long long)count, (long long)nv);
    vardoa_exit(14);
  }
  s = ss;
  n = nf;
  for (int k = 0; k < nf; ++k) types[k] = typ[k];
  double* values = static_cast<double*>(std::malloc(std::size_t(std::max(nv, 1)) * std::size_t(std::max(s, 1)) *
                                                    sizeof(double)));
  if (!values) return nullptr;
  if (nv > 0) GmfGotoKwd(f.h, GmfSolAtVertices);
  for (int32_t i = 1; i <= nv; ++i) {
    // The array is indexed from 0 but holds numbers from 1. With s = 6 and renumbering[0] = 4, the
    // first line lands at offset 18.
    const int32_t p = renumbering ? renumbering[i - 1] : i;
    if (p < 1 || p > nv || !get_sol_line(f.h, GmfSolAtVertices, values + std::size_t(p - 1) * std::size_t(s), s)) {
      std::printf("  ## ERROR: GMFREADSOL: INVALID SOLUTION LINE %d \n", i);
      std::free(values);
      vardoa_exit(14);
    }
  }
  // Both keywords are optional, and 0 stands for an absent or unreadable one.
  time = 0.0;
  iteration = 0;
  if (GmfStatKwd(f.h, GmfTime) > 0 && GmfGotoKwd(f.h, GmfTime) == 1) {
    double t = 0.0;
    if (GmfGetLinVal(f.h, GmfTime, nullptr, 0, &t, 1, nullptr, 0) == 1) time = t;
  }
  if (GmfStatKwd(f.h, GmfIterations) > 0 && GmfGotoKwd(f.h, GmfIterations) == 1) {
    int64_t it = 0;
    if (GmfGetLinVal(f.h, GmfIterations, &it, 1, nullptr, 0, nullptr, 0) == 1) iteration = int32_t(it);
  }
  std::fflush(stdout);
  return values;
}

namespace {

// Opens the output of a generic solution; ends the run with code 14 when it cannot be created.
void open_gen_output(GmfFile& f, int32_t dim, const char* name, int64_t lines, int32_t s, int32_t binary,
                     std::string& file) {
  file = name;
  if (!has(name, ".sol")) file += binary == 1 ? ".solb" : ".sol";
  // Cleared so that the message cannot show the reason of an earlier, unrelated failure.
  errno = 0;
  if (!f.open_write(file, vardoa_solversion(lines, s), dim == 2 ? 2 : 3)) {
    // a refusal of the guarded writer (a link under the run's own name, ...) has its line out
    if (!(errno == EEXIST && run_files_refused(file))) {
      std::printf("  ## ERROR: CANNOT OPEN SOLUTION FILE %s \n", file.c_str());
      std::printf("  ## ERROR: %s: %s\n", file.c_str(), std::strerror(errno != 0 ? errno : EINVAL));
    }
    vardoa_outputerror_();
  }
  std::printf("  %% %s CREATED\n", file.c_str());
}

// Written after the solution lines; vardoa_ReadGenSol finds both again by their keywords.
void write_tail(GmfFile& f, double time, int32_t iteration) {
  GmfSetKwd(f.h, GmfTime, 1);
  const double t[1] = {time};
  GmfSetLinVal(f.h, GmfTime, nullptr, 0, t, 1, nullptr, 0);
  GmfSetKwd(f.h, GmfIterations, 1);
  const int64_t it[1] = {iteration};
  GmfSetLinVal(f.h, GmfIterations, it, 1, nullptr, 0, nullptr, 0);
}

void write_line(GmfFile& f, const double* v, int32_t s) { GmfSetLinVal(f.h, GmfSolAtVertices, nullptr, 0, v, s, nullptr, 0); }

// Closes a written solution; a file that could not be written through (a full disk) ends the run
// with the same code as one that cannot be created.
void finish_gen_output(GmfFile& f, const std::string& file) {
  // The result of the close is the test for a complete file, so writers must end here and not
  // leave the handle to the destructor, which drops that result.
  errno = 0;
  if (f.close() == 1) return;
  std::printf("  ## ERROR: CANNOT WRITE FILE %s: %s\n", file.c_str(), std::strerror(errno != 0 ? errno : EIO));
  vardoa_outputerror_();
}

}  // namespace

void vardoa_WriteGenSol(int32_t dim, const char* name, int32_t nv, const double* values, int32_t s, int32_t n,
                        double time, const int32_t* types, int32_t binary, int32_t iteration) {
  if (!name) return;
  GmfFile f;
  std::string file;
  open_gen_output(f, dim, name, nv, s, binary, file);
  // The keyword announces nv lines, and the loop must write exactly that many.
  GmfSetKwd(f.h, GmfSolAtVertices, int64_t(nv), int(n), types);
  for (int32_t i = 0; i < nv; ++i) write_line(f, values + std::size_t(i) * std::size_t(s), s);
  write_tail(f, time, iteration);
  finish_gen_output(f, file);
}

// Writes one file for the hybrid vertices followed by the points of the mesh, with a point tied to
// a hybrid vertex written once. The first pass only numbers: the hybrid vertices take 1 to nhyb,
// then each point with colpoi of 0 or less takes the next number, and the others share that of
// their vertex. lpoin is overwritten with these numbers.
void vardoa_WriteGenSolHyb(int32_t dim, const char* name, msh* mesh, const HybridVertexList& hyb,
                           const double* interpolated, const double* values, int32_t s, double time, int32_t n,
                           const int32_t* types, int32_t binary, int32_t iteration) {
  if (!name || !mesh) return;
  msh& m = *mesh;
  HybridHashTable* table = uti_NewHybridHashTable(std::max(1, m.npoin + hyb.nhyb), 2 * std::max(1, m.npoin + hyb.nhyb));
  int32_t next = 0;
  for (int32_t j = 0; j < hyb.nhyb; ++j) {
    // Advances even for a zero or repeated id, because each entry of the list gets its own line
    // below. A repeated id keeps the number of its first entry.
    ++next;
    const int32_t id = hyb.ids[j];
    if (id == 0 || uti_HybridHashTabFind(table, 1, 1, &id)) continue;
    const int32_t rec[2] = {id, next};
    uti_AddHybridHashTab(table, 1, 2, 1, rec);
  }
  for (int32_t p = 1; p <= m.npoin; ++p) {
    if (m.colpoi[p - 1] <= 0) {
      m.lpoin[p - 1] = ++next;
      continue;
    }
    const int32_t id = m.colpoi[p - 1];
    HybridHashItem* it = uti_HybridHashTabFind(table, 1, 1, &id);
    if (!it) {
      std::printf("  ## ERROR: CANNOT FIND CORREPONDING VERTEX %d \n", id);
      uti_FreeHybridHashTable(table);
      vardoa_internalexit_();
    }
    m.lpoin[p - 1] = it->vals[1];
  }
  uti_FreeHybridHashTable(table);
  GmfFile f;
  std::string file;
  // `next` is now the total number of lines. With 3 hybrid vertices and 10 points of which 2 are
  // tied, it is 11. The two loops below write in the same order as the numbering, which keeps
  // lpoin valid for the file.
  open_gen_output(f, dim, name, next, s, binary, file);
  GmfSetKwd(f.h, GmfSolAtVertices, int64_t(next), int(n), types);
  for (int32_t j = 0; j < hyb.nhyb; ++j) {
    const int32_t pos = hyb.positions[j];
    // Positions count from 1; anything lower takes the first line of `values`.
    write_line(f, values + std::size_t(std::max(pos, 1) - 1) * std::size_t(s), s);
  }
  for (int32_t p = 1; p <= m.npoin; ++p)
    if (m.colpoi[p - 1] <= 0) write_line(f, interpolated + std::size_t(p - 1) * std::size_t(s), s);
  write_tail(f, time, iteration);
  finish_gen_output(f, file);
}

// `in` holds s values per background point and `out` receives s per point of the mesh; both stay
// with the caller.
void vardoa_itpbk(msh* mesh, int32_t s, double* out, const double* in) {
  if (!mesh || !out || !in) return;
  msh& m = *mesh;
  BakVolume bk;
  bk.npoin = m.npobk, bk.nface = m.nfabk, bk.nelem = m.nelbk;
  bk.coobk = Cols<const double>(m.coobk, 3);
  bk.bfabk = Cols<const int>(m.bfabk, 4);
  bk.fsubk = Cols<const int>(m.fsubk, 4);
  bk.lfabk = Vec1<const int>(m.lfabk);
  // The names cross over here and at the triangle stamps: the record's rfabk goes to fmrbk, and
  // its fmrbk to rfabk.
  bk.fmrbk = Cols<const double>(m.rfabk, 3);  // the unit normals of the background triangles
  bk.intbk = Cols<const int>(m.intbk, 4);
  bk.esubk = Cols<const int>(m.esubk, 4);
  bk.rfabk = Vec1<int>(m.fmrbk);  // triangle stamps
  bk.tmrbk = Vec1<int>(m.tmrbk);  // tetrahedron stamps
  StampCounter counter;
  counter.attach(m.fmrbk, &m.nfabk);
  counter.attach(m.tmrbk, &m.nelbk);
  bk.counter = &counter;
  am_itpbk_(m.npoin, m.nbpoi, s, Cols<const double>(m.coord, 3), Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
            Cols<double>(out, s), Vec1<const int>(m.gerbk), bk, Cols<const double>(in, s));
}

// Needs the background mesh in the record, as the file must have one line for each of its npobk
// points, renumbered by lpobk. Returns without an output when memory runs out.
void vardoa_ItpSolution(const char* name, msh* mesh) {
  if (!name || !mesh) return;
  msh& m = *mesh;
  std::printf("  interpolating solutions  \n");
  GenSol g;
  g.values = vardoa_ReadGenSol(name, m.npobk, m.lpobk, g.s, g.n, g.types, g.binary, g.time, g.iteration);
  if (!g.values) return;
  // Takes over the malloc'ed block, so it is freed on the early return below too.
  const std::unique_ptr<double, decltype(&std::free)> own_values(g.values, &std::free);
  double* res = static_cast<double*>(std::malloc(std::size_t(std::max(m.npoin, 1)) * std::size_t(std::max(g.s, 1)) *
                                                 sizeof(double)));
  if (!res) return;
  const std::unique_ptr<double, decltype(&std::free)> own_res(res, &std::free);
  vardoa_itpbk(&m, g.s, res, g.values);
  char out[4096];
  vardoa_itpname(name, out, sizeof out);
  if (m.nverhyb <= 0) {
    std::string file = out;
    // The output keeps the format of the input: "flow.solb" gives "flow.itp.solb". In the hybrid
    // branch the name goes without an ending and open_gen_output adds it.
    file += g.binary == 1 ? ".solb" : ".sol";
    vardoa_WriteGenSol(m.dim, file.c_str(), m.npoin, res, g.s, g.n, g.time, g.types, g.binary, g.iteration);
  } else {
    HybridVertexList none;
    vardoa_WriteGenSolHyb(m.dim, out, &m, none, res, g.values, g.s, g.time, g.n, g.types, g.binary, g.iteration);
  }
}
