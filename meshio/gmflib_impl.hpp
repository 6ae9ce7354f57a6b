// Internals of the GMF library shared by its source files (not for use outside meshio/gmflib*).
#pragma once

#include "meshio/gmflib.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace gmf_detail {

// Thrown to the handle's return point: every public call catches it and returns 0.
struct GmfFail : std::exception {};
[[noreturn]] inline void fail() { throw GmfFail{}; }

// Form flags.
enum { FrmAsc = 1, FrmBin = 2, FrmMsh = 4, FrmSol = 8 };

constexpr std::uint32_t HdlMagic = 0x31464d47u;
constexpr int BigEndianWord = 16777216;  // the word 1 read in the opposite byte order
constexpr std::int64_t BlkFlush = 10000; // bytes of pending binary lines that trigger a write
constexpr std::size_t TxtFlush = std::size_t(1) << 20;  // bytes of pending text that trigger a write
constexpr std::size_t TxtVal = 32;  // room for one printed number and its separator
constexpr std::size_t TxtWin = std::size_t(1) << 20;  // bytes of the reading window of a text file
// A token is taken only with this many bytes of the window from its start on (a token and its
// separator), or when the window reaches the end of the file.
constexpr std::size_t TxtKeep = GmfStrSiz + 1;

struct KwdRec {
  int kind = GmfKwdAbsent;
  int deg = 0;
  int nod = 0;
  int nvals = 0;   // values per expanded line
  int nwords = 0;  // 4-byte words per binary line (at the real width in force when expanded)
  int nstr = 0;    // string values per line
  int nint = 0;    // integer values per line
  int nreal = 0;   // real values per line
  int nfields = 0;
  std::vector<int> types;
  std::vector<int> ordering;  // file node j goes to caller node ordering[j]
  std::int64_t count = 0;     // lines
  std::int64_t pos = 0;       // offset of the first line
  std::int64_t end = 0;       // binary reading: end of the record's room (next record or file end)
  std::string fmt;            // one letter per value
};

struct Msh {
  std::uint32_t magic = HdlMagic;
  int dim = 0;
  int ver = 0;
  int mod = 0;
  int typ = 0;
  int cod = 1;
  int realw = 64;
  std::int64_t nexkwdpos = 0;  // writing, binary: offset of the pending next-position field
  std::int64_t blkfill = 0;
  std::vector<KwdRec> kwd = std::vector<KwdRec>(GmfMaxKwd + 1);
  std::FILE* f = nullptr;
  std::string name;
  std::vector<unsigned char> lin;  // one binary line
  std::vector<unsigned char> blk;  // binary lines waiting to be written
  std::int64_t filesize = 0;
  int fpp = 0;                 // FloatingPointPrecision value seen while indexing
  int curkwd = 0;              // keyword positioned (reading) or begun (writing)
  std::int64_t curlin = 0;     // lines read since positioning / written since beginning
  bool broken = false;         // a write failed or a keyword got fewer lines than it declared
  // Reading: the first word of the text that is neither a keyword nor a number, or the first
  // binary record whose code names no keyword, and its byte offset (-1: none). A binary record is
  // stepped over, as the format wants (the caller decides what a keyword it cannot see means); a
  // text file holding such a word is refused.
  std::string unknown;
  std::int64_t unknownAt = -1;
  bool lenient = false;  // a text file that names no keyword somewhere is opened all the same
  // One line's values, in expanded-format order (ints and reals by value index, strings in order).
  std::vector<std::int64_t> iv = std::vector<std::int64_t>(GmfMaxVal);
  std::vector<double> rv = std::vector<double>(GmfMaxVal);
  std::vector<std::array<char, GmfStrLen>> sv;
  // ASCII reading: a window on the file's text. Bytes [0, tsize) of the window are the file's
  // from offset tbase on; tp is the reading position in the window; teof tells that the window
  // reaches the end of the file. The stream stands at tbase + tsize.
  std::unique_ptr<char[]> twin;
  std::size_t twincap = 0;  // bytes of the window: TxtWin, or the whole file when it is smaller
  const char* text = nullptr;
  std::size_t tsize = 0;
  std::size_t tp = 0;
  std::int64_t tbase = 0;
  bool teof = false;
  // ASCII writing: printed text waiting to be written, in blocks of about TxtFlush bytes.
  std::unique_ptr<char[]> txt;
  std::size_t txtcap = 0;
  std::size_t txtfill = 0;

  bool bin() const { return (typ & FrmBin) != 0; }
  bool asc() const { return (typ & FrmAsc) != 0; }
};

Msh* handle(std::int64_t h);

// Low-level file access (a failure throws GmfFail).
void SwpWrd(void* bytes, int n);
void rdbytes(Msh& m, void* p, std::size_t n);
void wrbytes(Msh& m, const void* p, std::size_t n);
void ScaWrd(Msh& m, void* dst);
void ScaDblWrd(Msh& m, void* dst);
std::int64_t GetPos(Msh& m);
void RecWrd(Msh& m, const void* src);
bool SetFilPos(Msh& m, std::int64_t off);
std::int64_t GetFilPos(Msh& m);

// ---- ASCII reading over the file's text ------------------------------------------------------

// The white space of the C locale.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Moves the window on to the reading position and fills it from the file (reads go on in
// sequence; a failed read fails).
void refill(Msh& m);

// The reading position moved over white space, with a whole token's room in the window after it
// (or the end of the file); false at the end of the text.
inline bool skip_space(Msh& m, const char*& p) {
  for (;;) {
    const char* const end = m.text + m.tsize;
    p = m.text + m.tp;
    while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
    m.tp = static_cast<std::size_t>(p - m.text);
    if (m.teof || m.tsize - m.tp >= TxtKeep) return p < end;
    refill(m);
  }
}

// The reading position moved past the end of the current text line (onto its newline).
void skip_line(Msh& m);

// Next token from the reading position: [b, e) in the window (valid until the window moves), the
// position left on the separator (a string value is the rest of its line). False at the end of
// the text; with comments, a token that begins with "#" skips the rest of its line. A token
// longer than the token buffer fails.
inline bool tok_view(Msh& m, const char*& b, const char*& e, bool comments) {
  const char* p;
  for (;;) {
    if (!skip_space(m, p)) return false;
    if (*p == '#' && comments) {
      skip_line(m);
      continue;
    }
    break;
  }
  const char* const end = m.text + m.tsize;
  b = p;
  while (p < end && !is_space(static_cast<unsigned char>(*p))) ++p;
  if (p - b >= GmfStrSiz) fail();
  e = p;
  m.tp = static_cast<std::size_t>(p - m.text);
  return true;
}

// The same token copied into buf (GmfStrSiz bytes) and terminated.
bool tok(Msh& m, char* buf, bool comments);

// Values that the fast conversions do not take whole (a plus sign, hexadecimal reals, values out
// of range, embedded zero bytes) go through the C library's conversions, which decide.
std::int64_t asc_int_slow(const char* b, const char* e, bool wide);
double asc_real_slow(const char* b, const char* e, bool single);

// A token that is wholly a number in the fast conversion's form ends at white space or at the
// end of the text; any other token goes through tok_view and the slow conversions.
inline bool ends_token(const Msh& m, const char* p) {
  return p == m.text + m.tsize ? m.teof : is_space(static_cast<unsigned char>(*p));
}

inline std::int64_t asc_int(Msh& m, bool wide) {
  const char* p;
  if (!skip_space(m, p)) fail();
  // Up to 18 digits cannot overflow; longer numbers, signs other than "-" and anything else take
  // the general road from the token's start.
  const char* const b = p;
  const char* const end = m.text + m.tsize;
  const bool neg = *p == '-';
  if (neg) ++p;
  const char* const d = p;
  std::uint64_t u = 0;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - d < 18) u = u * 10 + static_cast<unsigned>(*p++ - '0');
  if (p > d && ends_token(m, p)) {
    const std::int64_t v = neg ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
    if (!wide && (v < INT32_MIN || v > INT32_MAX)) fail();
    m.tp = static_cast<std::size_t>(p - m.text);
    return v;
  }
  m.tp = static_cast<std::size_t>(b - m.text);
  const char* e;
  const char* tb;
  if (!tok_view(m, tb, e, false)) fail();
  return asc_int_slow(tb, e, wide);
}

inline double asc_real(Msh& m, bool single) {
  const char* p;
  if (!skip_space(m, p)) fail();
  const char* const end = m.text + m.tsize;
  double v;
  std::from_chars_result r;
  if (single) {
    float f;
    r = std::from_chars(p, end, f);
    v = static_cast<double>(f);
  } else {
    r = std::from_chars(p, end, v);
  }
  if (r.ec == std::errc{} && ends_token(m, r.ptr)) {
    m.tp = static_cast<std::size_t>(r.ptr - m.text);
    return v;
  }
  m.tp = static_cast<std::size_t>(p - m.text);
  const char *b, *e;
  if (!tok_view(m, b, e, false)) fail();
  return asc_real_slow(b, e, single);
}

// ---- ASCII writing into the text buffer --------------------------------------------------------

// Room for need more bytes of text: the pending text is written out first when it would pass the
// flush size. Returns where the text goes on; txt_end records what was put there.
char* txt_room(Msh& m, std::size_t need);
inline void txt_end(Msh& m, char* p) { m.txtfill = static_cast<std::size_t>(p - m.txt.get()); }
// Writes the pending text (a failed write marks the file broken and fails).
void flush_txt(Msh& m);
char* txt_str(char* p, const char* s);

inline char* put_int(char* p, std::int64_t v) { return std::to_chars(p, p + 24, v).ptr; }
// A real as "%g" (single) or "%.15g" would print it when that reads back as the same value, else
// in the shortest form that does (where today's "%.9g" / "%.17g" may print other digits).
char* put_real(char* p, double v, bool single);

// Line size in bytes of a keyword's expanded format at the current real width.
std::int64_t line_bytes(const Msh& m, const KwdRec& k);
void flush_blk(Msh& m);
int begin_kwd(Msh& m, int code, std::int64_t count, int nf, const int* types, int deg, int nod);
// One line through the handle's value arrays; the solution keyword's reals are in rv.
void get_line(Msh& m, int code);
void set_line(Msh& m, int code);
void goto_kwd(Msh& m, int code);

}  // namespace gmf_detail
