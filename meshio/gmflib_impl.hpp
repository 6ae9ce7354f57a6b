// Internals of the GMF library shared by its source files (not for use outside meshio/gmflib*).
#pragma once

#include "meshio/gmflib.hpp"

#include <array>
#include <exception>
#include <cstdio>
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

struct KwdRec {
  int kind = GmfKwdAbsent;
  int deg = 0;
  int nod = 0;
  int nvals = 0;   // values per expanded line
  int nwords = 0;  // 4-byte words per binary line (at the real width in force when expanded)
  int nstr = 0;    // string values per line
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
  // One line's values, in expanded-format order (ints and reals by value index, strings in order).
  std::vector<std::int64_t> iv = std::vector<std::int64_t>(GmfMaxVal);
  std::vector<double> rv = std::vector<double>(GmfMaxVal);
  std::vector<std::array<char, GmfStrLen>> sv;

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

// ASCII tokens: false at the end of the file; a token longer than the token buffer fails.
bool tok(Msh& m, char* buf, bool comments);
std::int64_t asc_int(Msh& m, bool wide);
double asc_real(Msh& m, bool single);
// Shortest of the usual format and the round-trip format that reads back as the same value.
void fmt_real(char* out, std::size_t cap, double v, bool single);

// Line size in bytes of a keyword's expanded format at the current real width.
std::int64_t line_bytes(const Msh& m, const KwdRec& k);
void flush_blk(Msh& m);
int begin_kwd(Msh& m, int code, std::int64_t count, int nf, const int* types, int deg, int nod);
// One line through the handle's value arrays; the solution keyword's reals are in rv.
void get_line(Msh& m, int code);
void set_line(Msh& m, int code);
void goto_kwd(Msh& m, int code);

}  // namespace gmf_detail
