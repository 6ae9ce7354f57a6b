/*
 * Prints a format whose length comes separately and whose values are passed by address. One pass
 * splits the format into segments, text runs or conversions, and binds each conversion to its
 * addresses in the order they were passed. A second pass then writes the segments to standard
 * output. All tables are local and of fixed size, so no call leaves state for the next.
 */
#include "driver/vardoa_print.hpp"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class Kind { Text, String, Char, Int, Real, Double, Long, IntArr, RealArr, DoubleArr, LongArr, None };

struct Segment {
  Kind kind = Kind::Text;
  int begin = 0, end = 0;  // text run in the working copy
  char fmt[12] = {};       // conversion, lower case
  // The value's address for a scalar; for an array the address of its element count, with b the
  // array itself.
  const void* a = nullptr;
  const void* b = nullptr;
};

bool is_conv_letter(char c) {
  const char l = char(std::tolower(static_cast<unsigned char>(c)));
  return l == 'c' || l == 'd' || l == 'e' || l == 'f' || l == 'g' || l == 's';
}

// Case and length prefix choose the type read from memory: %10d reads one int32_t, %10D an array
// of them, %lf a double, %10LG an array of doubles. n must be at least 1.
Kind kind_of(const char* conv, int n) {
  const char last = conv[n - 1];
  const char prev = n >= 2 ? conv[n - 2] : '\0';
  const bool wide = prev == 'l' || prev == 'L';
  switch (last) {
    case 's': return wide ? Kind::None : Kind::String;
    case 'c': return wide ? Kind::None : Kind::Char;
    case 'd': return prev == 'l' ? Kind::Long : prev == 'L' ? Kind::None : Kind::Int;
    case 'e': case 'f': case 'g': return wide ? (prev == 'l' ? Kind::Double : Kind::None) : Kind::Real;
    case 'D': return wide ? Kind::LongArr : Kind::IntArr;
    case 'E': case 'F': case 'G': return wide ? Kind::DoubleArr : Kind::RealArr;
    default: return Kind::None;
  }
}

bool is_array(Kind k) { return k == Kind::IntArr || k == Kind::RealArr || k == Kind::DoubleArr || k == Kind::LongArr; }

}  // namespace

extern "C" void zub_print_(const char* format, const int* count, ...) {
  constexpr int kMaxArgs = 128, kMaxSeg = 128, kMaxFmt = 1023;
  const int narg = *count;
  if (narg > kMaxArgs) {
    std::printf("  ** internal error : incomplete prints ! narg = %d max = 128\n", narg);
    return;
  }
  const void* args[kMaxArgs];
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < narg; ++i) args[i] = va_arg(ap, const void*);
  // The length follows the last address, so it can be read only after exactly narg addresses are
  // taken.
  int flen = va_arg(ap, int);
  va_end(ap);
  if (flen < 0) flen = 0;
  if (flen > kMaxFmt) flen = kMaxFmt;

  char s[kMaxFmt + 2];
  std::memcpy(s, format, std::size_t(flen));
  s[flen] = '\0';

  Segment seg[kMaxSeg];
  int nseg = 0, iarg = 0;
  // Null once the addresses run out; the print loop then skips the conversion.
  auto next_arg = [&]() -> const void* { return iarg < narg ? args[iarg++] : nullptr; };
  auto text_char = [&](int at) {
    if (nseg > 0 && seg[nseg - 1].kind == Kind::Text && seg[nseg - 1].end == at) {
      seg[nseg - 1].end = at + 1;
    } else if (nseg < kMaxSeg) {
      seg[nseg].kind = Kind::Text;
      seg[nseg].begin = at;
      seg[nseg].end = at + 1;
      ++nseg;
    }
  };

  // Escapes are rewritten in place: "\n" becomes " " + line feed; the blank belongs to the text
  // before it and is dropped after a conversion. Text segments are runs of the working copy, so an
  // extra buffer holds rewritten text.
  char out[2 * kMaxFmt + 4];
  int nout = 0;
  int i = 0;
  while (i < flen) {
    const char c = s[i];
    if (c == '\\' && i + 1 < flen) {
      const char e = s[i + 1];
      const char ctl = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : '\0';
      if (ctl) {
        const bool after_conv = nseg > 0 && seg[nseg - 1].kind != Kind::Text;
        if (!after_conv && nseg > 0) {
          out[nout] = ' ';
          text_char(nout++);
        }
        out[nout] = ctl;
        text_char(nout++);
        i += 2;
        continue;
      }
      out[nout] = c;
      text_char(nout++);
      ++i;
      continue;
    }
    if (c == '%') {
      int j = i + 1;
      bool done = false;
      // A blank ends the search, so the c of "% completed" is not taken for a conversion. The
      // limit of 8 keeps n within conv and fmt, with room for the terminating zero.
      while (j < flen && j - i < 8 && s[j] != ' ') {
        if (is_conv_letter(s[j])) {
          done = true;
          break;
        }
        ++j;
      }
      if (!done) {
        // A lone percent sign is kept only behind text; at the start or right after a conversion
        // it is dropped.
        if (nseg > 0 && seg[nseg - 1].kind == Kind::Text) {
          out[nout] = '%';
          text_char(nout++);
        }
        ++i;
        continue;
      }
      const int n = j - i + 1;
      if (nseg < kMaxSeg) {
        Segment& g = seg[nseg++];
        char conv[12];
        std::memcpy(conv, s + i, std::size_t(n));
        conv[n] = '\0';
        g.kind = kind_of(conv, n);
        // Lower case gives printf the scalar form, applied to one element at a time: %10LG becomes
        // %10lg.
        for (int k = 0; k < n; ++k) g.fmt[k] = char(std::tolower(static_cast<unsigned char>(conv[k])));
        // Kind None takes an address too, which keeps later conversions on their own.
        g.a = next_arg();
        if (is_array(g.kind)) g.b = next_arg();
      }
      i = j + 1;
      continue;
    }
    out[nout] = c;
    text_char(nout++);
    ++i;
  }

  for (int k = 0; k < nseg; ++k) {
    const Segment& g = seg[k];
    switch (g.kind) {
      case Kind::Text: std::fwrite(out + g.begin, 1, std::size_t(g.end - g.begin), stdout); break;
      case Kind::String: if (g.a) std::printf("%s", static_cast<const char*>(g.a)); break;
      case Kind::Char: if (g.a) std::putchar(*static_cast<const char*>(g.a)); break;
      case Kind::Int: if (g.a) std::printf(g.fmt, *static_cast<const int32_t*>(g.a)); break;
      case Kind::Real: if (g.a) std::printf(g.fmt, double(*static_cast<const float*>(g.a))); break;
      case Kind::Double: if (g.a) std::printf(g.fmt, *static_cast<const double*>(g.a)); break;
      case Kind::Long: if (g.a) std::printf(g.fmt, (long)*static_cast<const int64_t*>(g.a)); break;
      case Kind::IntArr: case Kind::RealArr: case Kind::DoubleArr: case Kind::LongArr: {
        if (!g.a || !g.b) break;
        const int n = *static_cast<const int32_t*>(g.a);
        // Nothing is written between elements, so the field width has to part them; a count of
        // zero or less prints nothing.
        for (int e = 0; e < n; ++e) {
          if (g.kind == Kind::IntArr) std::printf(g.fmt, static_cast<const int32_t*>(g.b)[e]);
          else if (g.kind == Kind::RealArr) std::printf(g.fmt, double(static_cast<const float*>(g.b)[e]));
          else if (g.kind == Kind::DoubleArr) std::printf(g.fmt, static_cast<const double*>(g.b)[e]);
          else std::printf(g.fmt, (long)static_cast<const int64_t*>(g.b)[e]);
        }
        break;
      }
      case Kind::None: break;
    }
  }
  // A progress line ending in a carriage return has no line feed to push it out.
  std::fflush(stdout);
}

// The empty string padded to width, then two blanks: width 3 prints and returns 5.
int print_with_indent(int width) { return std::printf("%*s %c", width, "", ' '); }
