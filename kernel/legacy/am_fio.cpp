/*
 * Keeps a table of open files by unit number and moves formatted lines, free-form values and
 * unformatted records through them. While a unit is being written, a failed write is noted in its
 * `failed` flag, and close() later decides whether the temporary takes the final name or the run
 * stops. FioReader cuts tokens from one line buffer and returns a status, which fio_must turns
 * into a stop. Formatted output goes from a parsed FioEdit through the fio_fmt routines into the
 * unit's own string. A record must be written as begin, puts, end, and rec_left holds that order
 * to account.
 */
#include "kernel/legacy/am_fio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_openread.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// 2^20 = 1048576 bytes of stdio buffer for a written unit, so that many small puts reach the
// system as few large writes.
constexpr std::size_t kWriteBuffer = std::size_t(1) << 20;

// Reads errno for the reason, so a caller must arrive with the errno of the failing call still in
// place.
[[noreturn]] void write_failed(const std::string& name, const char* what) {
  kprint(" ## ERROR: cannot write file ", name, ": ", what, std::strerror(errno));
  kprint(" ==> stopped");
  vardoa_internalexit_();
}

// The two lines of a file that cannot be created, as the other writers print them.
void cannot_create(const std::string& name, int err) {
  kline("  ## ERROR: CANNOT CREATE FILE ");
  kprintf("  ## ERROR: %s: %s\n", name.c_str(), std::strerror(err));
}

// Gives a unit up without committing it: the temporary is unlinked and the file under the final
// name is left as it was.
void drop(FioFile& f) {
  if (f.f != nullptr) std::fclose(f.f);
  f.f = nullptr;
  if (f.writing && !f.tmp.empty()) ::unlink(f.tmp.c_str());
}

}  // namespace

// ---- fixed-name files ------------------------------------------------------------------------------

bool fio_refuse_link(const std::string& name, const char* who) { return !run_files_own_free(name, who); }

// errno is cleared first so that a stale value cannot pass for the reason. EEXIST together with
// run_files_refused means the name was refused, and the create lines are then left out; a failure
// that set no errno is reported as EIO.
std::FILE* fio_open_fixed(const std::string& name, const char* who) {
  errno = 0;
  std::FILE* f = run_files_open_own(name, who, "w");
  if (f == nullptr && !(errno == EEXIST && run_files_refused(name))) cannot_create(name, errno != 0 ? errno : EIO);
  return f;
}

// ---- units ----------------------------------------------------------------------------------------

FioUnits::~FioUnits() {
  for (auto& f : open_) drop(*f);
}

// The pointer stays good while other units open or close, because the vector holds unique_ptrs and
// moves those, not the FioFile itself.
FioFile* FioUnits::find(int unit) {
  for (auto& f : open_)
    if (f->unit == unit) return f.get();
  return nullptr;
}

// The unit's former file is closed first, which also commits it if it was being written. A failed
// open therefore leaves the unit empty rather than on its old file.
bool FioUnits::open_read(int unit, const std::string& name, bool unformatted) {
  close(unit);
  // a regular file only, the open not waiting on a pipe
  std::FILE* fp = vardoa_openread(name.c_str(), "rb");
  if (fp == nullptr) return false;
  auto f = std::make_unique<FioFile>();
  f->unit = unit;
  f->name = name;
  f->f = fp;
  f->unformatted = unformatted;
  open_.push_back(std::move(f));
  return true;
}

void FioUnits::open_write(int unit, const std::string& name, bool unformatted) {
  close(unit);
  std::string tmp;
  int fd = -1;
  // O_EXCL makes the open fail on a name already taken, and the next k is tried; another error
  // ends the search at once. With process id 1234567 and k = 3 the suffix is ".23456703".
  for (int k = 0; k < 100 && fd < 0; ++k) {
    char sfx[32];
    std::snprintf(sfx, sizeof sfx, ".%06d%02d", int(::getpid() % 1000000), k);
    tmp = name + sfx;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) write_failed(name, "");
  std::FILE* fp = ::fdopen(fd, "wb");
  if (fp == nullptr) {
    ::close(fd);
    ::unlink(tmp.c_str());
    write_failed(name, "");
  }
  // setvbuf has to come before the first transfer on the stream.
  std::setvbuf(fp, nullptr, _IOFBF, kWriteBuffer);
  auto f = std::make_unique<FioFile>();
  f->unit = unit;
  f->name = name;
  f->tmp = tmp;
  f->f = fp;
  f->unformatted = unformatted;
  f->writing = true;
  open_.push_back(std::move(f));
}

void FioUnits::close(int unit) {
  for (std::size_t k = 0; k < open_.size(); ++k) {
    if (open_[k]->unit != unit) continue;
    // The record is taken out of the table before the file is finished. FioFile has no destructor,
    // so erasing the moved-from entry does not close the stream that g now holds.
    FioFile g = std::move(*open_[k]);
    open_.erase(open_.begin() + long(k));
    if (!g.writing) {
      std::fclose(g.f);
      return;
    }
    // A record still owing bytes counts as a failure too. fclose flushes the last buffer and can
    // fail by itself, so its result is tested as well before the rename.
    const bool bad = g.failed || g.rec_left != 0 || std::ferror(g.f) != 0;
    const int rc = std::fclose(g.f);
    g.f = nullptr;
    if (bad || rc != 0) {
      ::unlink(g.tmp.c_str());
      write_failed(g.name, "");
    }
    if (std::rename(g.tmp.c_str(), g.name.c_str()) != 0) {
      // unlink may change errno, so the reason for the failed rename is kept across it for the
      // message.
      const int e = errno;
      ::unlink(g.tmp.c_str());
      errno = e;
      write_failed(g.name, "");
    }
    return;
  }
}

// Line numbers in later messages count from the start again. A reader on this file keeps its
// buffered line until its next begin().
void FioUnits::rewind(int unit) {
  FioFile* f = find(unit);
  if (f == nullptr) return;
  std::rewind(f->f);
  f->line = 0;
}

// ---- list-directed reading ------------------------------------------------------------------------

FioReader::FioReader(FioFile& file) : file_(file) {}
// getline allocates the buffer with malloc, hence free and not delete.
FioReader::~FioReader() { std::free(buf_); }

// Loads one line without its line end, "\r\n" included. A last line without a line feed still
// counts; at the end of the file the previous buffer state stays.
bool FioReader::next_line() {
  const ssize_t n = ::getline(&buf_, &cap_, file_.f);
  if (n < 0) return false;
  len_ = std::size_t(n);
  while (len_ > 0 && (buf_[len_ - 1] == '\n' || buf_[len_ - 1] == '\r')) --len_;
  pos_ = 0;
  have_ = true;
  ++file_.line;
  return true;
}

int FioReader::title(std::string* text) {
  begin();
  if (!next_line()) {
    fail_line_ = file_.line;
    fail_text_.clear();
    return kFioEnd;
  }
  if (text != nullptr) {
    text->assign(buf_, std::min<std::size_t>(len_, 80));
    text->resize(80, ' ');
  }
  // Marks the title line as used up, so that a following more() starts on the next line instead of
  // reading values out of the title.
  begin();
  return kFioOk;
}

static bool is_sep(char c) { return c == ' ' || c == '\t' || c == ','; }

// Blank lines and runs of separators are passed over, so "1,,2" gives two tokens, not an empty one
// between. The token points into buf_ and is good until the next line is loaded.
int FioReader::token(const char*& s, std::size_t& n) {
  for (;;) {
    if (have_) {
      while (pos_ < len_ && is_sep(buf_[pos_])) ++pos_;
      if (pos_ < len_) break;
    }
    if (!next_line()) return kFioEnd;
  }
  const std::size_t b = pos_;
  while (pos_ < len_ && !is_sep(buf_[pos_])) ++pos_;
  s = buf_ + b;
  n = pos_ - b;
  return kFioOk;
}

int FioReader::more(std::initializer_list<FioVal> vals) { return more(vals.begin(), int(vals.size())); }

// Values are stored as they are read, so after a failure the ones before it are already in place.
// A count of 0 reads nothing.
int FioReader::more(const FioVal* vals, int nv) {
  for (int k = 0; k < nv; ++k) {
    const FioVal& v = vals[k];
    for (long long j = 0; j < v.count; ++j) {
      const char* s = nullptr;
      std::size_t n = 0;
      if (token(s, n) != kFioOk) {
        fail_line_ = file_.line;
        fail_text_.clear();
        return kFioEnd;
      }
      const char* e = s + n;
      // from_chars does not accept a leading plus sign.
      if (n > 0 && *s == '+') ++s;
      bool ok = false;
      if (v.kind == 'i') {
        int x = 0;
        const auto r = std::from_chars(s, e, x);
        // The whole token must convert and fit 32 bits: "3.0" or "3000000000" is unreadable as an
        // integer.
        ok = r.ec == std::errc() && r.ptr == e && s != e;
        if (ok && v.p != nullptr) static_cast<int*>(v.p)[j] = x;
      } else {
        char t[64];
        const std::size_t m = std::size_t(e - s);
        // A real of 64 characters or more is refused. The copy is needed to turn the exponent
        // letter D into e: "1.5D+03" is read as 1.5e+03, that is 1500.
        if (m > 0 && m < sizeof t) {
          for (std::size_t q = 0; q < m; ++q) t[q] = (s[q] == 'd' || s[q] == 'D') ? 'e' : s[q];
          double x = 0.0;
          const auto r = std::from_chars(t, t + m, x);
          ok = r.ec == std::errc() && r.ptr == t + m;
          if (ok && v.p != nullptr) static_cast<double*>(v.p)[j] = x;
        }
      }
      if (!ok) {
        fail_line_ = file_.line;
        fail_text_.assign(s, e);
        return kFioBad;
      }
    }
  }
  return kFioOk;
}

void fio_must(const FioReader& rd, int status, std::string_view what, long long index) {
  if (status == kFioOk) return;
  KLine l;
  l.text(" ## ERROR: cannot read ");
  l.text(what);
  if (index > 0) l.integer(index);
  l.flush_line();
  if (status == kFioEnd) {
    kprint(" file ", rd.name(), " ends after line ", rd.fail_line());
  } else {
    kprint(" file ", rd.name(), " line ", rd.fail_line(), " unreadable value: ", rd.fail_text());
  }
  kprint(" ==> stopped");
  vardoa_internalexit_();
}

// ---- edit lists -----------------------------------------------------------------------------------

namespace {

void stars(std::string& out, int w) { out.append(std::size_t(std::max(w, 0)), '*'); }

// Right-justifies s: "123" in width 5 becomes two blanks and 123, in width 2 it becomes "**".
void right(std::string& out, int w, std::string_view s) {
  if (int(s.size()) > w) {
    stars(out, w);
    return;
  }
  out.append(std::size_t(w) - s.size(), ' ');
  out.append(s);
}

// Drops the optional zero of "0." or "-0." when the text is one character too wide.
std::string_view fit_zero(char* t, int n, int w) {
  if (n <= w) return {t, std::size_t(n)};
  const int z = (n > 0 && t[0] == '-') ? 1 : 0;
  // "-0.50" in width 4 becomes "-.50". One character at most is gained, and right() stars what is
  // still too wide.
  if (n > z + 1 && t[z] == '0' && t[z + 1] == '.') {
    std::memmove(t + z, t + z + 1, std::size_t(n - z - 1));
    --n;
  }
  return {t, std::size_t(n)};
}

bool special(std::string& out, int w, double v) {
  if (std::isfinite(v)) return false;
  right(out, w, std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
  return true;
}

}  // namespace

void fio_fmt_i(std::string& out, int w, long long v) {
  char t[32];
  const auto r = std::to_chars(t, t + sizeof t, v);
  right(out, w, std::string_view(t, std::size_t(r.ptr - t)));
}

void fio_fmt_f(std::string& out, int w, int d, double v) {
  if (special(out, w, v)) return;
  // The largest double has 309 digits before the point; with a sign, the point and at most 60
  // decimals that is 371 characters, so 400 hold it.
  char t[400];
  const int n = std::snprintf(t, sizeof t, "%.*f", std::min(d, 60), v);
  if (n < 0 || n >= int(sizeof t)) {
    stars(out, w);
    return;
  }
  right(out, w, fit_zero(t, n, w));
}

// The mantissa is written as 0.ddd, so the exponent is one more than in scientific form: 1500 with
// d = 3 comes as 1.50e+03 and leaves as 0.150E+04. With three exponent digits the letter goes:
// 1e-200 gives 0.100-199.
void fio_fmt_e(std::string& out, int w, int d, double v) {
  if (special(out, w, v)) return;
  if (d <= 0 || d > 40) {
    stars(out, w);
    return;
  }
  // The digits of the mantissa from the shortest exponent form with d significant digits.
  char m[64];
  int ex = 0;
  const double a = std::fabs(v);
  char t[80];
  int n = 0;
  if (std::signbit(v)) t[n++] = '-';
  t[n++] = '0';
  t[n++] = '.';
  if (a == 0.0) {
    for (int k = 0; k < d; ++k) t[n++] = '0';
  } else {
    // d - 1 decimals after the leading digit make d significant digits, already rounded, so a
    // carry such as 9.99 to 10.0 is in the exponent read below.
    const auto r = std::to_chars(m, m + sizeof m, a, std::chars_format::scientific, d - 1);
    const char* p = m;
    for (; p < r.ptr && *p != 'e'; ++p)
      if (*p != '.') t[n++] = *p;
    int e = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, e);
    ex = e + 1;
  }
  const int ae = std::abs(ex);
  if (ae > 999) {
    stars(out, w);
    return;
  }
  if (ae <= 99) t[n++] = 'E';
  t[n++] = ex < 0 ? '-' : '+';
  if (ae > 99) t[n++] = char('0' + ae / 100);
  t[n++] = char('0' + (ae / 10) % 10);
  t[n++] = char('0' + ae % 10);
  right(out, w, fit_zero(t, n, w));
}

// Unrolls the repeat counts: "2I5,TR2,F8.3" is stored as I5, I5, T2, F8.3, with three data items.
// num() gives -1 when no digits stand there, which tells a missing count from a zero.
FioEdit::FioEdit(std::string_view list) {
  std::size_t p = 0;
  auto skip = [&] {
    while (p < list.size() && (list[p] == ' ' || list[p] == ',' || list[p] == '(' || list[p] == ')')) ++p;
  };
  auto num = [&]() {
    int v = 0;
    bool any = false;
    while (p < list.size() && list[p] >= '0' && list[p] <= '9') {
      v = v * 10 + (list[p++] - '0');
      any = true;
    }
    return any ? v : -1;
  };
  for (skip(); p < list.size(); skip()) {
    int rep = num();
    if (p + 1 < list.size() && list[p] == 'T' && list[p + 1] == 'R') {
      p += 2;
      const int n = num();
      if (n < 0 || rep >= 0) break;
      eds_.push_back({'T', n, 0});
      continue;
    }
    if (p >= list.size()) break;
    const char c = list[p++];
    if (c != 'I' && c != 'F' && c != 'E') break;
    const int w = num();
    int d = 0;
    if (c != 'I') {
      if (p >= list.size() || list[p] != '.') break;
      ++p;
      d = num();
    }
    if (w <= 0 || d < 0) break;
    if (rep < 0) rep = 1;
    for (int k = 0; k < rep; ++k) eds_.push_back({c, w, d});
    ndata_ += rep;
  }
  // A list without a data item has to stop here: format() would consume no value from it and would
  // loop forever.
  if (p < list.size() || ndata_ == 0) {
    kprint(" ## ERROR: unknown edit list ", list);
    vardoa_internalexit_();
  }
}

// The values 1, 2, 3 under "2I3" give "  1  2" and "  3" on two lines; with n = 0 nothing is
// written, not even a line feed. Blanks from TRn wait in `pending` until a further value follows,
// so they do not trail at a line's end.
void FioEdit::format(const FioItem* v, int n, std::string& out) const {
  int k = 0;
  while (k < n) {
    int pending = 0;
    for (const Ed& e : eds_) {
      if (k >= n) break;
      if (e.c == 'T') {
        pending += e.w;
        continue;
      }
      out.append(std::size_t(pending), ' ');
      pending = 0;
      const FioItem& x = v[k++];
      if (e.c == 'I') {
        fio_fmt_i(out, e.w, x.is_int ? x.i : (long long)x.d);
      } else {
        const double d = x.is_int ? double(x.i) : x.d;
        if (e.c == 'F') fio_fmt_f(out, e.w, e.d, d);
        else fio_fmt_e(out, e.w, e.d, d);
      }
    }
    out += '\n';
  }
}

void fio_text(FioFile& f, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), f.f) != text.size() || std::fputc('\n', f.f) == EOF) f.failed = true;
}

void fio_write(FioFile& f, const FioEdit& ed, const FioItem* v, int n) {
  f.obuf.clear();
  ed.format(v, n, f.obuf);
  if (std::fwrite(f.obuf.data(), 1, f.obuf.size(), f.f) != f.obuf.size()) f.failed = true;
}

// ---- unformatted records --------------------------------------------------------------------------

void fio_rec_begin(FioFile& f, std::size_t bytes) {
  // The length marker is a signed 32-bit integer, so 2147483647 bytes is the limit. A nonzero
  // rec_left means the record before was not filled.
  if (bytes > 0x7fffffffULL || f.rec_left != 0) {
    kprint(" ## ERROR: record of ", static_cast<long long>(bytes), " bytes cannot be written to ", f.name);
    vardoa_internalexit_();
  }
  const int32_t len = int32_t(bytes);
  if (std::fwrite(&len, 4, 1, f.f) != 1) f.failed = true;
  f.rec_len = bytes;
  f.rec_left = bytes;
}

void fio_rec_put(FioFile& f, const void* p, std::size_t bytes) {
  if (bytes > f.rec_left) {
    kprint(" ## ERROR: record overrun in ", f.name);
    vardoa_internalexit_();
  }
  if (bytes > 0 && std::fwrite(p, 1, bytes, f.f) != bytes) f.failed = true;
  // The count goes down even when the write failed, so the order checks go on working and close()
  // reports the error.
  f.rec_left -= bytes;
}

void fio_rec_end(FioFile& f) {
  if (f.rec_left != 0) {
    kprint(" ## ERROR: record cut short in ", f.name);
    vardoa_internalexit_();
  }
  // The same length as in front: a record of two integers takes 4 + 8 + 4 = 16 bytes.
  const int32_t len = int32_t(f.rec_len);
  if (std::fwrite(&len, 4, 1, f.f) != 1) f.failed = true;
}

// Fewer than four bytes at the start of a record count as the end of the file. After kFioBad the
// contents of rec are not usable.
int fio_rec_read(FioFile& f, std::vector<char>& rec) {
  int32_t a = 0, b = 0;
  if (std::fread(&a, 4, 1, f.f) != 1) return kFioEnd;
  if (a < 0) return kFioBad;
  rec.resize(std::size_t(a));
  if (a > 0 && std::fread(rec.data(), 1, rec.size(), f.f) != rec.size()) return kFioBad;
  if (std::fread(&b, 4, 1, f.f) != 1 || a != b) return kFioBad;
  return kFioOk;
}
