// The file layer of the older grid-generation road: numbered units, list-directed reading, edit
// lists for formatted lines and unformatted sequential records.
//
// Units live in the road's record (LegacyRoad), never in process-wide state: 40 is the input unit
// shared by the sizing pass and the reader, 60 the unit of the domain-file writers.
//
// Reading (FioReader) is list-directed: a group of values starts on a new line, its values are
// separated by any run of blanks, tabs and commas, it runs over as many lines as it needs, and the
// rest of its last line is ignored. Integers are 32-bit; reals are doubles (an integer is a real,
// the exponent letter may be E or D).
//
// Writing a file puts its bytes in a temporary beside it ("<name>.XXXXXX", made exclusively) that
// replaces the named file when the unit is closed, so a stop in the middle leaves the old file (or
// none) and never half a file; a symbolic link of that name is replaced, not written through.
//
// Edit lists (FioEdit) take the items Iw, Fw.d, Ew.d, TRn and nX (a repeat count), comma-separated,
// with or without the outer parentheses. A value too wide for its field fills it with asterisks; a
// line ends when its values run out; values left after the last item start a new line and the list
// is used again from its beginning.
//
// Unformatted records carry their length in bytes as a 4-byte integer before and after the payload
// (little-endian, as the machine); integers are 4 bytes, reals 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kUnitQorm = 40;    // the grid-generation input
inline constexpr int kUnitDomain = 60;  // the domain files

// One open unit.
struct FioFile {
  int unit = 0;
  std::string name;      // the name the caller opened
  std::string tmp;       // the temporary written in its place (empty when reading)
  std::FILE* f = nullptr;
  bool unformatted = false;
  bool writing = false;
  long long line = 0;    // lines read so far (reading)
  std::size_t rec_len = 0;   // length of the unformatted record being written
  std::size_t rec_left = 0;  // bytes still due in it
  bool failed = false;       // a write failed
  std::string obuf;          // the formatted lines being written
};

class FioUnits {
 public:
  FioUnits() = default;
  FioUnits(const FioUnits&) = delete;
  FioUnits& operator=(const FioUnits&) = delete;
  // Closes every unit; a file being written that was never closed is dropped (its temporary goes).
  ~FioUnits();

  // Opens an existing regular file for reading at its start. false, with nothing open, when it does
  // not exist, cannot be read or is not a regular file.
  bool open_read(int unit, const std::string& name, bool unformatted);
  // Opens `name` for writing from its start (through its temporary). A failure prints the reason
  // with the name and ends the run with code 13.
  void open_write(int unit, const std::string& name, bool unformatted);
  // Closes the unit (nothing when it is not open); a written file takes its name here. A write that
  // failed on the way prints the name and ends the run with code 13.
  void close(int unit);
  void rewind(int unit);
  // The open file of the unit, nullptr when none; it stays where it is until the unit is closed.
  FioFile* find(int unit);

 private:
  std::vector<std::unique_ptr<FioFile>> open_;
};

// The road's record: its units, the run record of four integers (mpp_info_: process count, this
// process, ...; null for a run of one process) and the entity count of one unformatted record.
struct LegacyRoad {
  FioUnits units;
  const int32_t* mppinfo = nullptr;
  long long chunk = 10000000;
};

// ---- fixed-name files ------------------------------------------------------------------------------

// The older tools write some files under names of their own ("d_cad.meshb", "marked.points", ...):
// the run's own files, guarded as support/vardoa_ownfiles.hpp says (never written through a
// symbolic link planted under the name, nor over a pipe, a device or a file the run reads).
// fio_refuse_link: true, after the refusal line ("  ## ERROR: <who>: <name> IS A SYMBOLIC LINK: NOT
// WRITTEN THROUGH " for a link), when `name` is not free for such a file. fio_open_fixed: opens
// `name` for writing from its start, refused the same way; null after the lines "  ## ERROR:
// CANNOT CREATE FILE " and "  ## ERROR: <name>: <reason>" when it cannot be opened otherwise.
bool fio_refuse_link(const std::string& name, const char* who);
std::FILE* fio_open_fixed(const std::string& name, const char* who);

// ---- list-directed reading ------------------------------------------------------------------------

// One destination of a read: `count` integers or doubles at `p`.
struct FioVal {
  char kind;  // 'i' or 'r'
  void* p;
  long long count;
};
inline FioVal fi(int& v) { return {'i', &v, 1}; }
inline FioVal fi(int* v, long long n) { return {'i', v, n}; }
inline FioVal fr(double& v) { return {'r', &v, 1}; }
inline FioVal fr(double* v, long long n) { return {'r', v, n}; }
// Values read and checked but not kept.
inline FioVal skip_i(long long n) { return {'i', nullptr, n}; }
inline FioVal skip_r(long long n) { return {'r', nullptr, n}; }

enum FioStatus : int { kFioOk = 0, kFioEnd = 1, kFioBad = 2 };

class FioReader {
 public:
  explicit FioReader(FioFile& file);
  ~FioReader();
  FioReader(const FioReader&) = delete;
  FioReader& operator=(const FioReader&) = delete;

  // Reads the next line as a title (its text in `text` when given, cut to 80 characters and
  // padded with blanks to 80).
  int title(std::string* text = nullptr);
  // Reads a group from a new line.
  int group(std::initializer_list<FioVal> vals) { begin(); return more(vals); }
  // Starts the next group on a new line.
  void begin() { pos_ = len_; have_ = false; }
  // Goes on with the current group from where it stands.
  int more(std::initializer_list<FioVal> vals);
  int more(const FioVal* vals, int n);

  // The place of the last failure: the line number and the offending text (empty at an end).
  long long fail_line() const { return fail_line_; }
  const std::string& fail_text() const { return fail_text_; }
  const std::string& name() const { return file_.name; }
  // Lines read so far.
  long long line() const { return file_.line; }

 private:
  bool next_line();
  int token(const char*& s, std::size_t& n);
  FioFile& file_;
  char* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t len_ = 0, pos_ = 0;
  bool have_ = false;
  long long fail_line_ = 0;
  std::string fail_text_;
};

// A read of the mandatory part that must succeed: on an end of file or an unreadable value it
// prints the file, the line and what was being read (`what`, then `index` when positive), and ends
// the run with code 13.
void fio_must(const FioReader& rd, int status, std::string_view what, long long index = 0);

// ---- formatted writing ----------------------------------------------------------------------------

// One value of a formatted line.
struct FioItem {
  bool is_int;
  long long i;
  double d;
};
inline FioItem fv(long long v) { return {true, v, 0.0}; }
inline FioItem fv(int v) { return {true, v, 0.0}; }
inline FioItem fv(double v) { return {false, 0, v}; }

class FioEdit {
 public:
  // Parses an edit list; a list it does not understand is a fault of the caller (code 13).
  explicit FioEdit(std::string_view list);
  // The data items of the list (TRn excluded).
  int items() const { return ndata_; }
  // Appends the lines of the values to `out`, each ended by a line feed.
  void format(const FioItem* v, int n, std::string& out) const;

 private:
  struct Ed {
    char c;  // 'I', 'F', 'E' or 'T'
    int w, d;
  };
  std::vector<Ed> eds_;
  int ndata_ = 0;
};

// The edit forms one by one, appended to `out`: Iw, Fw.d and Ew.d (0.ddddE+xx, the letter E left
// out for a three-digit exponent), asterisks when the value does not fit.
void fio_fmt_i(std::string& out, int w, long long v);
void fio_fmt_f(std::string& out, int w, int d, double v);
void fio_fmt_e(std::string& out, int w, int d, double v);

// Writes text (a title) as one line of a formatted unit.
void fio_text(FioFile& f, std::string_view text);
// Writes the lines of the values under the edit list.
void fio_write(FioFile& f, const FioEdit& ed, const FioItem* v, int n);

// ---- unformatted records --------------------------------------------------------------------------

// A record of `bytes` bytes written in pieces: begin, then puts adding up to `bytes`, then end.
void fio_rec_begin(FioFile& f, std::size_t bytes);
void fio_rec_put(FioFile& f, const void* p, std::size_t bytes);
void fio_rec_end(FioFile& f);
// Reads the next record into `rec`: kFioOk, kFioEnd at the end of the file, kFioBad for a record
// whose two lengths disagree or that the file cuts short.
int fio_rec_read(FioFile& f, std::vector<char>& rec);
