#include "meshio/am_inout_side.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "support/fatal.hpp"
#include "support/vardoa_openread.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

constexpr int kSideLine = 2056;

// The base name of a mesh name with the reader's suffix.
std::string side_name(const char* name, const char* suffix) {
  std::string s(name ? name : "");
  for (const char* end : {".meshb", ".mesh"}) {
    const std::size_t n = std::strlen(end);
    if (s.size() >= n && s.compare(s.size() - n, n, end) == 0) {
      s.resize(s.size() - n);
      break;
    }
  }
  return s + suffix;
}

struct OpenFile {
  std::FILE* f = nullptr;
  std::string name;
  ~OpenFile() {
    if (f) std::fclose(f);
  }
};

// Opens the named file (when a name is given), else the fixed one.
void open_side(OpenFile& of, const char* name, const char* suffix, const char* fixed) {
  if (name) {
    of.name = side_name(name, suffix);
    of.f = vardoa_openread(of.name.c_str(), "r");
  }
  if (!of.f) {
    of.name = fixed;
    of.f = vardoa_openread(fixed, "r");
  }
}

void report_range(const char* who, const std::string& file, int line, int id) {
  std::printf("  ## WARNING: %s: %s LINE %d: ID %d OUT OF RANGE, IGNORED \n", who, file.c_str(), line, id);
}

enum class ListKind { Real, Int, PositiveReal, BodyValues };

struct ListMember {
  const char* who;
  ListKind kind;
  bool opened;
  const char* message;       // count message after a file
  const char* none_message;  // count message without a file
  int shown_extra;           // added to the printed count (the domain list counts one more)
};

int read_list(const ListMember& mb, OpenFile& of, int n, Vec1<int> flags, Vec1<double> values) {
  if (!of.f) {
    for (int i = 1; i <= n; ++i) flags[i] = 1;
    std::printf(mb.none_message, n + mb.shown_extra);
    std::fflush(stdout);
    return n;
  }
  if (mb.opened) std::printf("  %% %s OPENED \n", of.name.c_str());
  for (int i = 1; i <= n; ++i) flags[i] = 0;
  int count = 0, line = 0;
  char buf[kSideLine];
  while (std::fgets(buf, sizeof buf, of.f)) {
    ++line;
    if (buf[0] == '#') continue;
    int id = 0, second = 0;
    double r = 0.0;
    int got = 0;
    if (mb.kind == ListKind::Int) {
      got = std::sscanf(buf, "%d %d", &id, &second);
    } else if (mb.kind == ListKind::BodyValues) {
      got = std::sscanf(buf, "%d %d %le", &id, &second, &r);
    } else {
      got = std::sscanf(buf, "%d %le", &id, &r);
    }
    if (got < 1) break;
    if (id < 1 || id > n) {
      report_range(mb.who, of.name, line, id);
      continue;
    }
    if (mb.kind == ListKind::PositiveReal && !(got == 2 && r > 0.0)) continue;
    flags[id] = 1;
    ++count;
    if (mb.kind == ListKind::BodyValues && got == 3 && r > 0.0) values[id] = r;
  }
  std::printf(mb.message, count + mb.shown_extra);
  std::fflush(stdout);
  return count;
}

constexpr const char* kSurfAdap = "   %d surface patch(es) selectionned for adaptation \n";
constexpr const char* kBody = "   %d surface patch(es) selectionned for body definition \n";

// Lines "id role" into entry 3 of the surface records.
void read_roles(OpenFile& of, const char* who, int nsurf, Cols<int> records, int& count) {
  char buf[kSideLine];
  int line = 0;
  while (std::fgets(buf, sizeof buf, of.f)) {
    ++line;
    int id = 0, role = 0;
    const int got = std::sscanf(buf, "%d %d", &id, &role);
    if (got == 2 && id >= 1 && id <= nsurf) {
      records(3, id) = role;
      ++count;
    } else if (got >= 1 && (id < 1 || id > nsurf)) {
      report_range(who, of.name, line, id);
    } else if (buf[0] != '#' && got < 1) {
      break;
    }
  }
  std::printf("\n   %d surface patch(es) selectionned for body definition \n", count);
  std::fflush(stdout);
}

}  // namespace

int readsurfname_(const char* name, int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  open_side(of, name, ".surf", "adap.surf");
  return read_list({"READSURFNAME", ListKind::Real, true, kSurfAdap, kSurfAdap, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

int readlinename_(const char* name, int, int nline, Vec1<int> flags) {
  OpenFile of;
  open_side(of, name, ".line", "adap.line");
  constexpr const char* msg = "   %d line patch(es) selectionned for adaptation \n";
  return read_list({"READLINENAME", ListKind::Real, true, msg, msg, 0}, of, nline, flags, Vec1<double>(nullptr));
}

int readvolname_(const char* name, int, int ndom, Vec1<int> flags) {
  OpenFile of;
  open_side(of, name, ".vol", "adap.vol");
  return read_list({"READVOLNAME", ListKind::Int, true, "   %d volume domain(s) selectionned for adaptation \n",
                    "   %d volume domains(s) selectionned for adaptation \n", 1},
                   of, ndom, flags, Vec1<double>(nullptr));
}

int readbodysurf2_(const char* name, int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  const std::string base = side_name(name, ".body");
  open_side(of, base.c_str(), "", "body.surf");
  return read_list({"READBODYSURF2", ListKind::Real, false, kBody, kBody, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

int readbodysurf3_(const char* name, int, int nsurf, Vec1<int> flags, Vec1<double> values) {
  OpenFile of;
  const std::string base = side_name(name, ".body");
  open_side(of, base.c_str(), "", "body.surf");
  return read_list({"READBODYSURF3", ListKind::BodyValues, false, kBody, kBody, 0}, of, nsurf, flags, values);
}

int readsurf_(int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  open_side(of, nullptr, "", "adap.surf");
  return read_list({"READSURF", ListKind::Real, false, kSurfAdap, kSurfAdap, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

int readmetsurf_(int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  open_side(of, nullptr, "", "adap.metsurf");
  constexpr const char* msg = "   %d surface patch(es) selectionned for metric-size prescription \n";
  return read_list({"READMETSURF", ListKind::PositiveReal, false, msg, msg, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

void readbodysurf_(int nsurf, Cols<int> records, int& count) {
  count = 0;
  OpenFile of;
  open_side(of, nullptr, "", "body.surf");
  if (!of.f) return;
  read_roles(of, "READBODYSURF", nsurf, records, count);
}

void readbodysurfname_(const char* name, int nsurf, Cols<int> records, int& count) {
  count = 0;
  OpenFile of;
  const std::string base = side_name(name, ".body");
  open_side(of, base.c_str(), "", "body.surf");
  if (!of.f) return;
  std::printf("  %% %s OPENED \n", of.name.c_str());
  read_roles(of, "READBODYSURFNAME", nsurf, records, count);
}

void readblsize_(int nref, Vec1<double> values) {
  OpenFile of;
  open_side(of, nullptr, "", "bl.size");
  if (!of.f) return;
  char buf[kSideLine];
  int line = 0;
  while (std::fgets(buf, sizeof buf, of.f)) {
    ++line;
    int id = 0;
    double v = 0.0;
    const int got = std::sscanf(buf, "%d %lf", &id, &v);
    if (got == 2 && id >= 2 && id <= nref) {
      values[id] = v;
    } else if (got >= 1 && (id < 1 || id > nref)) {
      report_range("READBLSIZE", of.name, line, id);
    } else if (buf[0] != '#' && got < 1) {
      break;
    }
  }
  std::fflush(stdout);
}

void readsurfsource_(int, int nsurf, Vec1<double> values) {
  for (int i = 1; i <= nsurf; ++i) values[i] = -1.0;
  OpenFile of;
  open_side(of, nullptr, "", "adap.surf");
  if (!of.f) return;
  std::printf("  %% adap.surf OPENED \n");
  char buf[kSideLine];
  int count = 0, line = 0;
  while (std::fgets(buf, sizeof buf, of.f)) {
    ++line;
    int id = 0;
    double v = 0.0;
    const int got = std::sscanf(buf, "%d %le", &id, &v);
    if (got == 2 && id >= 1 && id <= nsurf) {
      values[id] = v;
      ++count;
    } else if (got >= 1 && (id < 1 || id > nsurf)) {
      report_range("READSURFSOURCE", of.name, line, id);
    } else if (buf[0] != '#' && got < 1) {
      break;
    }
  }
  std::printf("   %d surface sources read \n", count);
  std::fflush(stdout);
}

void writesurfsource_(int, int nsurf, Vec1<const double> values) {
  std::FILE* f = run_files_open_own("adap.surf", "WRITESURFSOURCE", "w+", true);
  if (!f) return;
  std::printf("  %% adap.surf CREATED \n");
  int n = 0;
  for (int i = 1; i <= nsurf; ++i) {
    if (!(values[i] > 0.0)) continue;
    std::fprintf(f, "%d %lg \n", i, values[i]);
    ++n;
  }
  std::printf("   %d surface sources written \n", n);
  std::fflush(stdout);
  std::fclose(f);
}

void readlnsource_(int capacity, int& nsrc, Vec1<int> types, Vec1<int> counts, Cols<int> lines,
                   Cols<double> values) {
  nsrc = 0;
  OpenFile of;
  open_side(of, nullptr, "", "line.source");
  if (!of.f) {
    std::printf("   ## INFO: READLNSOURCE: NO LINE SOURCE DEFINED ! \n");
    return;
  }
  char buf[kSideLine];
  auto next = [&]() { return std::fgets(buf, sizeof buf, of.f) != nullptr; };
  next();
  next();
  std::printf("  reading line.source ");
  int n = 0;
  if (!next() || std::sscanf(buf, "%d ", &n) != 1) n = 0;
  if (n <= 0) {
    std::printf("  no sources defined");
    std::fflush(stdout);
    return;
  }
  if (n > capacity) {
    std::printf("  ## WARNING: READLNSOURCE: TOO MUCH SOURCES DEFINED MAX = 50 \n");
    n = capacity;
  }
  nsrc = n;
  int total = 0;
  for (int i = 1; i <= n; ++i) {
    next();
    int type = 0;
    double r[6] = {0, 0, 0, 0, 0, 0};
    if (next() && std::sscanf(buf, "%d %le %le %le %le %le %le", &type, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]) >= 1) {
      types[i] = type;
      if (type == 1) {
        values(1, i) = r[0];
        for (int k = 2; k <= 6; ++k) values(k, i) = 0.0;
      } else if (type == 2) {
        for (int k = 1; k <= 6; ++k) values(k, i) = r[k - 1];
      }
    }
    next();
    int count = 0, l[20];
    int got = 0;
    if (next())
      got = std::sscanf(buf, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &count, &l[0], &l[1],
                        &l[2], &l[3], &l[4], &l[5], &l[6], &l[7], &l[8], &l[9], &l[10], &l[11], &l[12], &l[13], &l[14],
                        &l[15], &l[16], &l[17], &l[18], &l[19]);
    if (got == EOF) got = 0;
    for (int k = 1; k < got; ++k) lines(k, i) = l[k - 1];
    if (count > 20) {
      std::printf("  ## WARNING: READLNSOURCE: TOO MUCH LINES, SPLIT THE SOURCE MAX = 20 \n");
      count = 20;
    }
    counts[i] = count;
    total += got;
  }
  std::printf("  %d sources defined, %d line numbers read\n", nsrc, total);
  std::fflush(stdout);
}

void wrtdomainfile_() {
  std::printf(" this function is deprectad \n");
  std::fflush(stdout);
  vardoa_internalexit_();
}

namespace {
double retired_megabytes(int count) {
  const double bytes = 132000060.0 + 102400.0 + 480020.0 + 480020.0 + 105600048.0 + 52.0 * double(count);
  return bytes / 4227136.0;
}
}  // namespace

void getcrossfaces_(int count) {
  std::printf("  call of getcrossfaces (slfintrsctfa), allocated %4.2lf Mo\n", retired_megabytes(count));
  std::printf(" This routine is deprecated \n");
  std::fflush(stdout);
  vardoa_internalexit_();
}

void getcrossfaces2_(int count) {
  std::printf("  call of blchkoc, allocated %4.2lf Mo\n", retired_megabytes(count));
  std::printf(" this feature is depreacted ! \n");
  std::fflush(stdout);
  vardoa_internalexit_();
}
