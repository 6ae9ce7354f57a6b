#include "meshio/am_inout_opt.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/vardoa_openread.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// One value of the option file: an integer or a real slot.
struct OptSlot {
  bool real;
  int slot;
};

// A line of values: its format (as written) and its slots in order.
struct OptLine {
  const char* format;
  std::vector<OptSlot> slots;
};

// The real slot of the target complexity, which "complexity.dat" overrides.
constexpr int kComplexitySlot = 11;

constexpr const char* kDashes = "------------------------------------------------\n";

// The layout of the file: heading lines and the lines of values between them, in file order. A
// line with no slots is a heading.
const std::vector<OptLine>& adap_layout() {
  static const std::vector<OptLine> layout = {
      {kDashes, {}},
      {"    VARDO ANISOTROPIC ADAPTATION PARAMETER      \n", {}},
      {kDashes, {}},
      {"   lpmet    norm       complexity      error    compsurf\n", {}},
      {"     %d   %lf    %lf      %lf      %lf\n",
       {{false, 10}, {true, 10}, {true, 11}, {true, 12}, {true, 13}}},  // lpmet norm complexity error compsurf
      {"   hmax          hmin       gradation  nitegrad    lawgrad  facgrad \n", {}},
      {"    %lf   %lf    %lf     %d          %d          %lf\n",
       {{true, 20}, {true, 21}, {true, 22}, {false, 20}, {false, 21}, {true, 23}}},
      {"   bdyhess imet  \n", {}},
      {"     %d     %d \n", {{false, 30}, {false, 31}}},
      {"   blmet    blsiz     blcoef    bllaw nlayer   imethod  smoothing interp iso-blocking \n", {}},
      {"     %d   %lf    %lf    %d    %d       %d         %d       %d   %d\n",
       {{false, 40}, {true, 40}, {true, 41}, {false, 41}, {false, 42}, {false, 43}, {false, 44}, {false, 45},
        {false, 46}}},
      {"   lpins lprem lpswap lpsmooth lpnstep   lptolqua    lpmaxqua        lpcrit       lptarget\n", {}},
      {"     %d    %d     %d     %d           %d      %lf      %lf      %d     %lf    %d\n",
       {{false, 50}, {false, 51}, {false, 52}, {false, 53}, {false, 54}, {true, 50}, {true, 51}, {false, 55},
        {true, 52}, {false, 56}}},
      {"   body_only use_mnor  force_hmax  blchk     blgra     connex     idist  \n", {}},
      {"     %d        %d       %d          %d         %lf        %d      %d\n",
       {{false, 60}, {false, 61}, {false, 62}, {false, 63}, {true, 60}, {false, 64}, {false, 65}}},
      {"   bystep    output    backup    inputfile    backmet     preprocessing \n", {}},
      {"     %d        %d         %d        %d           %d           %d\n",
       {{false, 70}, {false, 71}, {false, 72}, {false, 73}, {false, 74}, {false, 75}}},
      {"   --- Surface remeshing parameters \n", {}},
      {"   isurf    ityp   err         hmax          hmin       gradation  nitegrad    lawgrad  facgrad \n", {}},
      {"     %d     %d      %lf     %lf   %lf    %lf     %d          %d          %lf\n",
       {{false, 80}, {false, 81}, {true, 80}, {true, 81}, {true, 82}, {true, 83}, {false, 82}, {false, 83},
        {true, 84}}},
  };
  return layout;
}

// The explanation block written after the values.
constexpr const char* kExplain[] = {
    "------------------------------------------------",
    "----Volume gradation ---------------------------",
    "------------------------------------------------",
    " gradation  : must be > 1 to be activated  ",
    " niter grad : maximal number of gradation iteration ",
    " lawgrad    : 1 isotropic-growth, 2 anisotropic-growth ",
    " facgrad    : added values of the gradation must > 0 (speed-up gradation cpu time)",
    "------------------------------------------------",
    "----Gradiant/Hessian recoveries ----------------",
    "------------------------------------------------",
    " bdyhess values {0,1} :      if     1 correction of the derivatives on the boundary",
    "                             if     0 no corrections",
    " imet values {1,2}:          if     1 use L2 projection (smooth recovery)",
    "                             if     2 use Green formula (sharp recovery)",
    "------------------------------------------------",
    "----Boundary-layer module ----------------------",
    "------------------------------------------------",
    " blmet  values {<=0,1,2,3} : if <=  0 ignore boundary layer module ",
    "                             if     1 keep an existing BL layers => need coltet and colpoi",
    "                             if >=  2 generate and adap boundary layers ",
    "                             if     3 do not adapt surface fisrt ",
    "------------------------------------------------",
    "----Surface module -----------------------------",
    "------------------------------------------------",
    " isurf {-7,-1 0,>0} :        if    -7 skip surface module but adap the surface ",
    "                             if    -1 do not adap the surface mesh",
    "                             if     0 only read sources and adapt the surface",
    "                             if  >  0 compute a surface metric and adapt the surface",
    "  ",
};

// A whole line of an option file, of at most kOptLineMost bytes.
LineRead read_line(std::FILE* f, std::string& line) { return vardoa_readline(f, line, std::size_t(kOptLineMost)); }

// Opens an option file that is read when it is there: null without a line when there is no such
// file; null with `refused` after a line of `who` naming the file and why when a file is there and
// cannot be read (a pipe, a directory, no right to read it).
std::FILE* open_present(const std::string& file, const char* who, bool& refused) {
  int e = 0;
  std::FILE* f = vardoa_openpresent(file.c_str(), "r", e);
  if (f || e == 0) return f;
  std::printf("  ## ERROR: %s: CANNOT READ OPTION FILE %s : %s \n", who, file.c_str(),
              vardoa_openreadwhy(file.c_str(), e).c_str());
  refused = true;
  return nullptr;
}

// Reads the first `count` lines of `f` (fewer at the end of the file) into `lines`; false after a
// line of `who` naming `file` and the line when one is longer than a line of the file can be.
bool read_lines(std::FILE* f, std::size_t count, const std::string& file, const char* who,
                std::vector<std::string>& lines) {
  std::string line;
  while (lines.size() < count) {
    const LineRead r = read_line(f, line);
    if (r == LineRead::end) break;
    if (r == LineRead::too_long) {
      std::printf("  ## ERROR: %s: %s LINE %zu: LONGER THAN THE %d BYTES A LINE OF THIS FILE HOLDS \n", who,
                  file.c_str(), lines.size() + 1, kOptLineMost);
      return false;
    }
    lines.push_back(line);
  }
  return true;
}

// The whitespace-separated words of a line.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::strchr(" \t\r\n\v\f", line[i])) ++i;
    const std::size_t s = i;
    while (i < line.size() && !std::strchr(" \t\r\n\v\f", line[i])) ++i;
    if (i > s) w.push_back(line.substr(s, i - s));
  }
  return w;
}

// A word that begins with a number converts (as fscanf would read it).
bool to_int(const std::string& w, int& v) {
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(w.c_str(), &end, 10);
  if (end == w.c_str() || errno == ERANGE || x < -2147483647L - 1 || x > 2147483647L) return false;
  v = int(x);
  return true;
}

bool to_real(const std::string& w, double& v) {
  char* end = nullptr;
  const double x = std::strtod(w.c_str(), &end);
  if (end == w.c_str()) return false;
  v = x;
  return true;
}

bool too_many(const char* who, int n) {
  if (n <= kAdapOptMax) return false;
  std::printf("  ## ERROR: %s: INCREASE IOPT SIZE IN AM_INOUT TO %d\nRE-COMPILATION NEEDED \n", who, n);
  return true;
}

}  // namespace

int readadapopt_(const char* name, int n, Vec1<int> iopt, int /*unused*/, Vec1<double> dopt) {
  // A file that is there is read or refused: a run without the options it names would adapt
  // otherwise than its user wrote. Every file is read whole before a slot changes.
  bool refused = false;
  std::string opened = std::string(name ? name : "") + ".adap";
  std::FILE* f = name ? open_present(opened, "READADAPOPT", refused) : nullptr;
  if (!f && !refused) {
    opened = "DEFAULT.adap";
    f = open_present(opened, "READADAPOPT", refused);
  }
  if (refused) return kOptFileRefused;
  if (!f) return 0;
  std::printf("  %% %s opened \n", opened.c_str());
  if (too_many("READADAPOPT", n)) {
    std::fclose(f);
    return 1;
  }
  std::vector<std::string> lines;
  const bool whole = read_lines(f, adap_layout().size(), opened, "READADAPOPT", lines);
  std::fclose(f);
  if (!whole) return kOptFileRefused;
  // the complexity's first word, on the first line that has one
  std::string complexity;
  if (std::FILE* c = open_present("complexity.dat", "READADAPOPT", refused)) {
    std::string line;
    LineRead r;
    int at = 1;
    while ((r = read_line(c, line)) == LineRead::line && words(line).empty()) ++at;
    std::fclose(c);
    if (r == LineRead::too_long) {
      std::printf("  ## ERROR: READADAPOPT: complexity.dat LINE %d: LONGER THAN THE %d BYTES A LINE OF THIS FILE "
                  "HOLDS \n", at, kOptLineMost);
      return kOptFileRefused;
    }
    if (r == LineRead::line) complexity = words(line).front();
  }
  if (refused) return kOptFileRefused;

  for (std::size_t at = 0; at < lines.size(); ++at) {
    const OptLine& l = adap_layout()[at];
    if (l.slots.empty()) continue;
    const std::vector<std::string> w = words(lines[at]);
    for (std::size_t k = 0; k < l.slots.size() && k < w.size(); ++k) {
      const OptSlot s = l.slots[k];
      if (s.real) {
        double v;
        if (to_real(w[k], v)) dopt[s.slot] = v;
      } else if (s.slot <= n) {
        int v;
        if (to_int(w[k], v)) iopt[s.slot] = v;
      }
    }
  }
  double v = 0.0;
  if (!complexity.empty() && to_real(complexity, v) && v > 0.0) dopt[kComplexitySlot] = v;
  return 0;
}

int writeadapopt_(int n, Vec1<const int> iopt, int /*unused*/, Vec1<const double> dopt) {
  // Checked before the file is created, so that a refused call leaves no empty file behind.
  if (too_many("WRITEADAPOPT", n)) return 1;
  const char* name = "vardo.out.adap";
  std::FILE* f = run_files_open_own(name, "WRITEADAPOPT", "w", true);
  if (!f) {
    std::printf("  ## WARNING: WRITEADAPOPT: CANNOT WRITE FILE %s \n", name);
    return 0;
  }
  std::printf("  %% %s created \n", name);
  for (const OptLine& l : adap_layout()) {
    if (l.slots.empty()) {
      std::fputs(l.format, f);
      continue;
    }
    // Each conversion of the format takes the next slot; the text between them is copied.
    const char* p = l.format;
    std::size_t k = 0;
    while (*p) {
      if (*p == '%' && k < l.slots.size()) {
        const OptSlot s = l.slots[k++];
        if (s.real) {
          std::fprintf(f, "%lf", dopt[s.slot]);
          p += 3;
        } else {
          std::fprintf(f, "%d", s.slot <= n ? iopt[s.slot] : 0);
          p += 2;
        }
        continue;
      }
      std::fputc(*p++, f);
    }
  }
  std::fputs("\n\n", f);
  for (const char* line : kExplain) std::fprintf(f, "%s\n", line);
  if (std::fclose(f) != 0) inout::report_write_failure(name, errno, true);
  return 0;
}

int readblopt_(std::string_view name, int /*unused*/, Vec1<int> iopt, int /*unused2*/, Vec1<double> dopt) {
  name = inout::trimmed(name);
  const std::string file = gmf_mesh_base(name) + ".bl";
  bool refused = false;
  std::FILE* f = open_present(file, "READBLOPT", refused);
  if (refused) return kOptFileRefused;
  if (!f) return 0;
  std::printf("  %% %s OPENED \n", file.c_str());
  std::vector<std::string> lines;
  const bool whole = read_lines(f, 2, file, "READBLOPT", lines);
  std::fclose(f);
  if (!whole) return kOptFileRefused;
  int count = 0;
  if (lines.size() == 2) {
    const std::string& line = lines[1];
    double r[4];
    int i[7];
    count = std::sscanf(line.c_str(), " %lf    %lf   %d   %d      %d        %d      %d      %d         %d           %lf    %lf  ",
                        &r[0], &r[1], &i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &r[2], &r[3]);
    if (count < 0) count = 0;
    // The values converted, in the order of the line.
    const OptSlot order[11] = {{true, 40},  {true, 41},  {false, 40}, {false, 41}, {false, 42}, {false, 43},
                               {false, 44}, {false, 45}, {false, 46}, {true, 42},  {true, 43}};
    const double* rv[11] = {&r[0], &r[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &r[2], &r[3]};
    for (int k = 0; k < count; ++k) {
      if (order[k].real) dopt[order[k].slot] = *rv[k];
      else iopt[order[k].slot] = i[k - 2];
    }
  }
  std::printf("  reading %s done , %d values read \n", file.c_str(), count);
  return count;
}
