/*
 * Reads the optional text files that steer a run, and writes one of them, adap.surf, back. A list
 * reader goes through open_side, which tries a name made from the mesh and then a fixed one, and
 * list_lines, which gathers the text before it is parsed. The flag readers share read_list and
 * differ in the names and the ListMember they hand it; the role and value readers have loops of
 * their own. An OpenFile carries the stream, its name and the reader's name for messages, and
 * closes the stream when the reader returns. The line source reader counts lines in a fixed layout
 * instead.
 */
#include "meshio/am_inout_side.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/fatal.hpp"
#include "support/vardoa_openread.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// The base name of a mesh name with the reader's suffix.
std::string side_name(const char* name, const char* suffix) {
  std::string s(name ? name : "");
  // At most one ending is taken off: "a.mesh.meshb" keeps "a.mesh", where without the break the
  // second pass would strip ".mesh" too. A null name counts as empty, and a name with neither
  // ending keeps all its text.
  for (const char* end : {".meshb", ".mesh"}) {
    const std::size_t n = std::strlen(end);
    if (s.size() >= n && s.compare(s.size() - n, n, end) == 0) {
      s.resize(s.size() - n);
      break;
    }
  }
  return s + suffix;
}

// The destructor closes the stream, so an OpenFile is handed on by reference; a copy would close
// the same stream a second time.
struct OpenFile {
  std::FILE* f = nullptr;
  std::string name;
  const char* who = "";
  int line = 0;  // lines read
  ~OpenFile() {
    if (f) std::fclose(f);
  }
};

// Opens `file` when it is there; a file there that cannot be read (a pipe, a directory, a name too
// long) ends the run with the file code after a line naming it: a run without the list it names
// would adapt otherwise than its user wrote.
bool open_there(OpenFile& of, const std::string& file) {
  int err = 0;
  // Stored before the open, so messages give the file tried last; a fallback replaces the name
  // made from the mesh.
  of.name = file;
  of.f = vardoa_openpresent(file.c_str(), "r", err);
  // A null stream with err 0 means the file is absent, and the false result lets open_side go on
  // to the next name. Any other err falls through to the message.
  if (of.f || err == 0) return of.f != nullptr;
  std::printf("  ## ERROR: %s: CANNOT READ SIDE FILE %s : %s \n", of.who, file.c_str(),
              vardoa_openreadwhy(file.c_str(), err).c_str());
  std::fflush(stdout);
  vardoa_ioerror_();
}

// Opens the named file (when a name is given), else the fixed one (neither there: no file).
void open_side(OpenFile& of, const char* who, const char* name, const char* suffix, const char* fixed) {
  of.who = who;
  // A named file that is there but cannot be read ends the run inside open_there, so the fixed
  // file stands in only for an absent one.
  if (name && open_there(of, side_name(name, suffix))) return;
  open_there(of, fixed);
}

// The next line of the file whole (false at its end); a line longer than a line of a side file
// holds ends the run with the file code after a line naming the file and the line.
bool next_line(OpenFile& of, std::string& line) {
  const LineRead r = vardoa_readline(of.f, line, std::size_t(kSideLineMost));
  if (r == LineRead::end) return false;
  // Counted before the length test, so the message about an overlong line gives that line's own
  // number.
  ++of.line;
  if (r == LineRead::line) return true;
  std::printf("  ## ERROR: %s: %s LINE %d: LONGER THAN THE %d BYTES A LINE OF THIS FILE HOLDS \n", of.who,
              of.name.c_str(), of.line, kSideLineMost);
  std::fflush(stdout);
  vardoa_ioerror_();
}

// A line that ends a list: no comment, and not even its first integer converts.
bool ends_list(const std::string& line) {
  int id = 0;
  // A blank line ends a list too, as sscanf then returns EOF, which is below 1. So does a "#" with
  // a space before it, because only the first character is tested. "12 abc" does not, since its
  // integer converts.
  return line[0] != '#' && std::sscanf(line.c_str(), "%d", &id) < 1;
}

// The lines of a list, read whole before any of them is taken: those up to the first that ends
// it, that one included (the lines after it are not read).
std::vector<std::string> list_lines(OpenFile& of) {
  std::vector<std::string> lines;
  std::string line;
  while (next_line(of, line)) {
    // The ending line is stored before the test, so the parsing loops meet it and stop by their
    // own check.
    lines.push_back(line);
    if (ends_list(line)) break;
  }
  return lines;
}

void report_range(const char* who, const std::string& file, int line, int id) {
  std::printf("  ## WARNING: %s: %s LINE %d: ID %d OUT OF RANGE, IGNORED \n", who, file.c_str(), line, id);
}

// The kind picks the scan format and the test a line must pass. Real and Int need just the id and
// drop the number after it; PositiveReal needs a second field above zero; BodyValues scans an id,
// an integer and a real, and stores the real when it is positive.
enum class ListKind { Real, Int, PositiveReal, BodyValues };

struct ListMember {
  const char* who;
  ListKind kind;
  bool opened;
  // Both messages are used as printf formats, so each must hold exactly one %d for the count.
  const char* message;       // count message after a file
  const char* none_message;  // count message without a file
  int shown_extra;           // added to the printed count (the domain list counts one more)
};

int read_list(const ListMember& mb, OpenFile& of, int n, Vec1<int> flags, Vec1<double> values) {
  // The text is read before the flags are cleared below; in the other order an overlong line would
  // end the run with the caller's flags already lost.
  const std::vector<std::string> text = of.f ? list_lines(of) : std::vector<std::string>();
  if (!of.f) {
    for (int i = 1; i <= n; ++i) flags[i] = 1;
    std::printf(mb.none_message, n + mb.shown_extra);
    std::fflush(stdout);
    return n;
  }
  if (mb.opened) std::printf("  %% %s OPENED \n", of.name.c_str());
  for (int i = 1; i <= n; ++i) flags[i] = 0;
  int count = 0, line = 0;
  for (const std::string& t : text) {
    // Comment lines are counted as well, so the number in a range warning matches the file.
    ++line;
    const char* buf = t.c_str();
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
    // An id without a positive real is passed over with no message and is not counted; the negated
    // test also drops a NaN.
    if (mb.kind == ListKind::PositiveReal && !(got == 2 && r > 0.0)) continue;
    flags[id] = 1;
    ++count;
    // "3 0 2.5" selects surface 3 and sets values[3] to 2.5, while "3 0" selects it and leaves
    // values[3] as the caller had it.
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
  int line = 0;
  for (const std::string& t : list_lines(of)) {
    ++line;
    const char* buf = t.c_str();
    int id = 0, role = 0;
    const int got = std::sscanf(buf, "%d %d", &id, &role);
    // With nsurf = 4, "2 7" stores role 7 for surface 2, "2" alone is passed over in silence, and
    // "9 7" is reported. A "#" line meets none of the branches and the loop goes on. A repeated id
    // overwrites the earlier role and is counted again.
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
  open_side(of, "READSURFNAME", name, ".surf", "adap.surf");
  return read_list({"READSURFNAME", ListKind::Real, true, kSurfAdap, kSurfAdap, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

int readlinename_(const char* name, int, int nline, Vec1<int> flags) {
  OpenFile of;
  open_side(of, "READLINENAME", name, ".line", "adap.line");
  constexpr const char* msg = "   %d line patch(es) selectionned for adaptation \n";
  return read_list({"READLINENAME", ListKind::Real, true, msg, msg, 0}, of, nline, flags, Vec1<double>(nullptr));
}

int readvolname_(const char* name, int, int ndom, Vec1<int> flags) {
  OpenFile of;
  open_side(of, "READVOLNAME", name, ".vol", "adap.vol");
  // The extra 1 changes the printed count only: three accepted domains print as 4 and 3 is
  // returned.
  return read_list({"READVOLNAME", ListKind::Int, true, "   %d volume domain(s) selectionned for adaptation \n",
                    "   %d volume domains(s) selectionned for adaptation \n", 1},
                   of, ndom, flags, Vec1<double>(nullptr));
}

int readbodysurf2_(const char* name, int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  // The mesh ending is replaced here, so open_side gets an empty suffix and leaves the result
  // alone: wing.meshb becomes wing.body and stays so.
  const std::string base = side_name(name, ".body");
  open_side(of, "READBODYSURF2", base.c_str(), "", "body.surf");
  return read_list({"READBODYSURF2", ListKind::Real, false, kBody, kBody, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

int readbodysurf3_(const char* name, int, int nsurf, Vec1<int> flags, Vec1<double> values) {
  OpenFile of;
  const std::string base = side_name(name, ".body");
  open_side(of, "READBODYSURF3", base.c_str(), "", "body.surf");
  return read_list({"READBODYSURF3", ListKind::BodyValues, false, kBody, kBody, 0}, of, nsurf, flags, values);
}

int readsurf_(int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  open_side(of, "READSURF", nullptr, "", "adap.surf");
  return read_list({"READSURF", ListKind::Real, false, kSurfAdap, kSurfAdap, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

int readmetsurf_(int, int nsurf, Vec1<int> flags) {
  OpenFile of;
  open_side(of, "READMETSURF", nullptr, "", "adap.metsurf");
  constexpr const char* msg = "   %d surface patch(es) selectionned for metric-size prescription \n";
  return read_list({"READMETSURF", ListKind::PositiveReal, false, msg, msg, 0}, of, nsurf, flags,
                   Vec1<double>(nullptr));
}

void readbodysurf_(int nsurf, Cols<int> records, int& count) {
  // Zeroed before the file is looked for, so an absent file gives a count of 0 and untouched
  // records.
  count = 0;
  OpenFile of;
  open_side(of, "READBODYSURF", nullptr, "", "body.surf");
  if (!of.f) return;
  read_roles(of, "READBODYSURF", nsurf, records, count);
}

void readbodysurfname_(const char* name, int nsurf, Cols<int> records, int& count) {
  count = 0;
  OpenFile of;
  const std::string base = side_name(name, ".body");
  open_side(of, "READBODYSURFNAME", base.c_str(), "", "body.surf");
  if (!of.f) return;
  std::printf("  %% %s OPENED \n", of.name.c_str());
  read_roles(of, "READBODYSURFNAME", nsurf, records, count);
}

void readblsize_(int nref, Vec1<double> values) {
  OpenFile of;
  open_side(of, "READBLSIZE", nullptr, "", "bl.size");
  if (!of.f) return;
  int line = 0;
  for (const std::string& t : list_lines(of)) {
    ++line;
    const char* buf = t.c_str();
    int id = 0;
    double v = 0.0;
    const int got = std::sscanf(buf, "%d %lf", &id, &v);
    // Id 1 is skipped without a report: it lies below the first id stored but inside the range
    // that the warning tests.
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
  // Filled before the open, so an absent file leaves -1 everywhere, a value that writesurfsource_
  // does not write out.
  for (int i = 1; i <= nsurf; ++i) values[i] = -1.0;
  OpenFile of;
  open_side(of, "READSURFSOURCE", nullptr, "", "adap.surf");
  if (!of.f) return;
  const std::vector<std::string> text = list_lines(of);
  std::printf("  %% adap.surf OPENED \n");
  int count = 0, line = 0;
  for (const std::string& t : text) {
    ++line;
    const char* buf = t.c_str();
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
    // The negated test leaves out a NaN along with zero and negative values.
    if (!(values[i] > 0.0)) continue;
    // %lg keeps six significant digits: 0.12345678 is written as 0.123457 and reads back as that.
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
  open_side(of, "READLNSOURCE", nullptr, "", "line.source");
  if (!of.f) {
    std::printf("   ## INFO: READLNSOURCE: NO LINE SOURCE DEFINED ! \n");
    return;
  }
  // the lines taken, each read whole before a source is stored
  std::vector<std::string> text;
  std::string read;
  // upto is a total that includes the lines already held, so with two sources take(3) and then
  // take(11) read three lines and eight more. It stops early at the end of the file.
  auto take = [&](std::size_t upto) {
    while (text.size() < upto && next_line(of, read)) text.push_back(read);
  };
  std::size_t at = 0;
  const char* buf = nullptr;
  // A later take may move the strings, so buf must not be used after one until next has set it
  // again. Past the last line buf is null and the result false, which is why each scan is guarded
  // by it.
  auto next = [&]() {
    buf = at < text.size() ? text[at++].c_str() : nullptr;
    return buf != nullptr;
  };
  take(3);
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
    // Clamped before the next take, so the lines of sources beyond capacity are not read.
    n = capacity;
  }
  take(3 + 4 * std::size_t(n));
  nsrc = n;
  int total = 0;
  for (int i = 1; i <= n; ++i) {
    next();
    int type = 0;
    double r[6] = {0, 0, 0, 0, 0, 0};
    if (next() && std::sscanf(buf, "%d %le %le %le %le %le %le", &type, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]) >= 1) {
      types[i] = type;
      // Type 1 keeps its first real: "1 0.5 9" gives 0.5 and five zeros. Type 2 keeps all six,
      // with 0 for a real the line lacks. Any other type is recorded but leaves the source's
      // values untouched.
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
    // A blank line makes sscanf return EOF, a negative number that would otherwise lower total.
    if (got == EOF) got = 0;
    // got includes the leading count, so "3 7 8 9" gives got = 4 and stores 7, 8 and 9 in rows 1
    // to 3.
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
// A figure for the messages only; nothing is allocated. The fixed part is 238662548 bytes, so a
// count of 0 prints 56.46 and a count of 1000000 prints 68.76. The sum is done in double because
// 52 times a large count would overflow an int.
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
