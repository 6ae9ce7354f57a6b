/*
 * Formats kernel lines into stack buffers and writes them to standard output, subject to a
 * per-thread bound on repeated lines. KLine gathers the items of a free-format line, while kprintf
 * and kline handle a whole message at once. Before writing, each asks admitted, which lets
 * everything through unless a KPrintBound lives on the calling thread. Bounds nest through a saved
 * outer pointer, so they must end in the reverse order of their creation and on the thread that
 * made them.
 */
#include "support/kprint.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

thread_local KPrintBound* bound = nullptr;

bool admitted(const char* line, std::size_t n) { return bound == nullptr || bound->admit(line, n); }

}  // namespace

KPrintBound::KPrintBound(int per_kind) : per_kind_(per_kind), outer_(bound) { bound = this; }

KPrintBound::~KPrintBound() { bound = outer_; }

bool KPrintBound::admit(const char* line, std::size_t n) {
  // the kind: FNV-1a over the text without its numbers (digits, signs, points, exponents, blanks)
  uint64_t h = 1469598103934665603ull;
  bool marked = false;
  char prev = ' ';
  for (std::size_t i = 0; i < n; ++i) {
    const char c = line[i];
    const bool digit = c >= '0' && c <= '9';
    const bool number = digit || c == '.' || c == '+' || c == '-' || c == ' ' || c == '\t' || c == '\n' ||
                        ((c == 'e' || c == 'E') && prev >= '0' && prev <= '9');
    if (c == '#' && prev == '#') marked = true;
    prev = c;
    if (number) continue;
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  // An odd hash is never 0, which keeps 0 free to mark an empty slot in keys_.
  h |= 1;
  // the lines that go on an error or warning left out (a few unmarked ones right after it) are left
  // out with it
  if (!marked && continuing_ > 0) {
    --continuing_;
    ++dropped_;
    return false;
  }
  continuing_ = 0;
  int slot = -1;
  for (int k = 0, i = int(h % kKinds); k < kKinds; ++k, i = (i + 1) % kKinds)
    if (keys_[i] == h || keys_[i] == 0) {
      keys_[i] = h;
      slot = i;
      break;
    }
  // The probe went round the full table without a match, so this kind cannot be counted and
  // prints.
  if (slot < 0) return true;
  const int count = ++counts_[slot];
  if (count <= (marked ? per_kind_ : kOther * per_kind_)) return true;
  ++dropped_;
  continuing_ = marked ? kGoingOn : 0;
  if (count == (marked ? per_kind_ : kOther * per_kind_) + 1) {
    const char* note = marked ? "  --- NO MORE ERRORS PRINTED \n" : "  --- NO MORE LINES OF THAT KIND PRINTED \n";
    std::fwrite(note, 1, std::strlen(note), stdout);
  }
  return false;
}

void KLine::put(const char* s, int n) {
  while (n > 0) {
    // One byte stays in reserve, so flush_line can append its line feed without a check.
    int room = int(sizeof(buf_)) - 1 - n_;
    if (room <= 0) {
      std::fwrite(buf_, 1, std::size_t(n_), stdout);
      n_ = 0;
      room = int(sizeof(buf_)) - 1;
    }
    const int k = n < room ? n : room;
    std::memcpy(buf_ + n_, s, std::size_t(k));
    n_ += k;
    s += k;
    n -= k;
  }
}

void KLine::text(std::string_view s) { put(s.data(), int(s.size())); }

void KLine::integer(long long v) {
  char t[32];
  const int n = std::snprintf(t, sizeof t, "%12lld", v);
  put(t, n);
}

void KLine::real(double v) {
  char t[48];
  const int n = std::snprintf(t, sizeof t, "%#23.15g", v);
  put(t, n);
}

void KLine::flush_line() {
  buf_[n_++] = '\n';
  if (admitted(buf_, std::size_t(n_))) std::fwrite(buf_, 1, std::size_t(n_), stdout);
  n_ = 0;
}

void kprintf(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (!admitted(buf, std::min(std::size_t(n), sizeof buf - 1))) return;
  if (std::size_t(n) < sizeof buf) {
    std::fwrite(buf, 1, std::size_t(n), stdout);
  } else {
    // The first vsnprintf used up the argument list, so it is started again to print a text too
    // long for buf in full.
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
  }
}

void kline(std::string_view text) {
  if (!admitted(text.data(), text.size())) return;
  char buf[2048];
  if (text.size() < sizeof buf) {
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\n';
    std::fwrite(buf, 1, text.size() + 1, stdout);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
}
