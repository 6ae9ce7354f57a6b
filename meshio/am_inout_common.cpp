// Shared pieces of the kernel-callable file routines: opening, the version rule, keyword statistics.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "meshio/run_files.hpp"
#include "support/kprint.hpp"

namespace inout {

// Opens, creates and closes files for the mesh routines, reports their failures, and picks the GMF
// version from an estimated size. create and open_text follow one rule: a name that does not fit
// is not opened, and a file refused by the run gets no second message. Here the names are tried in
// order and f stays on the first that opens.
bool open_first(GmfFile& f, std::initializer_list<std::string> names) {
  for (const std::string& n : names)
    if (f.open_read(n)) return true;
  return false;
}

bool create(GmfFile& f, const std::string& name, int ver, int dim) {
  int err = ENAMETOOLONG;
  if (fits(name, 0)) {
    if (f.open_write(name, ver, dim)) return true;
    err = f.err();
    if (err == EEXIST && run_files_refused(name)) return false;  // refused, its line is out
  }
  report_create_failure(name, err);
  return false;
}

void report_create_failure(const std::string& name, int err) {
  kline("  ## ERROR: CANNOT CREATE FILE ");
  kprintf("  ## ERROR: %s: %s\n", name.empty() ? "(no name)" : name.c_str(), err != 0 ? std::strerror(err) : "invalid name");
}

std::FILE* open_text(const std::string& name, const char* mode) {
  // Cleared so that an EEXIST left by an earlier call is not taken for a refusal below.
  errno = 0;
  // opened as the GMF files are: staged outputs, the run's own files refused where the user has one
  std::FILE* f = fits(name, 0) ? run_files_open_write(name, mode) : nullptr;
  if (f == nullptr && !(errno == EEXIST && run_files_refused(name)))
    report_create_failure(name, fits(name, 0) ? errno : ENAMETOOLONG);
  return f;
}

bool finish_text(std::FILE* f, const std::string& name) {
  errno = 0;
  // ferror is sticky, so one test here covers all earlier prints. errno is saved before fclose,
  // which may change it; f is closed on either outcome, and a failure of fclose alone is reported
  // as EIO.
  const bool ok = std::ferror(f) == 0 && std::fflush(f) == 0;
  const int err = errno;
  if (std::fclose(f) == 0 && ok) return true;
  report_write_failure(name, err, true);
  return false;
}

void report_write_failure(const std::string& name, int err, bool warning) {
  kprintf("  ## %s: CANNOT WRITE FILE %s: %s\n", warning ? "WARNING" : "ERROR", name.c_str(),
          std::strerror(err != 0 ? err : EIO));
}

}  // namespace inout

std::string gmf_mesh_base(std::string_view name, std::string* ending) {
  std::string n(name);
  std::string cut;
  for (const char* e : {".meshb", ".mesh"})
    if (inout::ends_with(n, e)) {
      cut = e;
      n.resize(n.size() - cut.size());
      break;
    }
  if (ending) *ending = cut;
  return n;
}

void gmf_debug_unwritten(std::string_view name) {
  const std::string_view n = inout::trimmed(name);
  if (run_files_refused(std::string(n))) return;  // a file the run reads, a link, ...: already said
  kprintf("  ## WARNING: VARDO.A: DEBUG FILE %.*s NOT WRITTEN, THE RUN GOES ON \n", int(n.size()), n.data());
}

namespace inout {

SolStat stat_sol(const GmfFile& f, int code) {
  SolStat s;
  s.types.assign(GmfMaxTyp, 0);
  s.count = GmfStatKwd(f.h(), code, &s.nfields, &s.nvals, s.types.data());
  if (s.count <= 0) s.nfields = s.nvals = 0;
  return s;
}

int metric_version(int n) { return GetFilVerSol(n, 6); }

}  // namespace inout

namespace {
constexpr double kGiB = 1073741824.0;
int version_of(double bytes) { return bytes / kGiB <= 1.5 ? 2 : 3; }
}  // namespace

int GetFilVer(int nv, int nt, int nf) {
  return version_of(28.0 * double(nv) + 20.0 * double(nt) + 16.0 * double(nf));
}

int GetFilVerSol(int n, int k) { return version_of(8.0 * double(n) * double(k)); }

int cmp_int2(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Compares instead of subtracting, since x - y can overflow for ints of opposite sign.
  return x > y ? 1 : x == y ? 0 : -1;
}
