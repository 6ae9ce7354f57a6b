// The one printer of kernel lines.
//
//  kprint(items...)   a free-format line: one leading blank, then the items in order; text is copied
//                     as it stands, integers are right-aligned in 12 characters, doubles are written
//                     with 15 significant digits in 23 characters; the line ends with a line feed.
//  kprintf(fmt, ...)  a fixed-format line: printf rules, the format fixes every character.
//  kline(text)        a message copied character for character, then a line feed.
//
// Each call writes its line to standard output with one write, so lines of concurrent threads never
// mix. Nothing is allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

class KLine {
 public:
  KLine() { buf_[0] = ' '; n_ = 1; }
  void text(std::string_view s);
  void integer(long long v);
  void real(double v);
  void flush_line();  // adds the line feed and writes

 private:
  void put(const char* s, int n);
  char buf_[2048];
  int n_ = 0;
};

template <class T>
inline void kprint_item(KLine& l, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    l.text(v ? " T" : " F");
  } else if constexpr (std::is_integral_v<T>) {
    l.integer(static_cast<long long>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    l.real(static_cast<double>(v));
  } else {
    l.text(std::string_view(v));
  }
}

template <class... A>
inline void kprint(const A&... items) {
  KLine l;
  (kprint_item(l, items), ...);
  l.flush_line();
}

void kprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void kline(std::string_view text);

// A bound on the kernel lines printed on the calling thread while it lives (a task that may meet the
// same failure point after point): each kind of error or warning line (with "##" in it), its text
// with the numbers left out, prints at most `per_kind` times, the lines that go on one left out
// (up to four unmarked lines right after it) left out with it, and each other kind (progress,
// counts, tables) fifty times as often; the first line past the bound prints "  --- NO MORE ERRORS
// PRINTED " or "  --- NO MORE LINES OF THAT KIND PRINTED " instead, and the lines left out are
// counted. A bound made while another lives takes over until it goes. Nothing is allocated: kinds
// past the first 512 print unbounded.
class KPrintBound {
 public:
  explicit KPrintBound(int per_kind);
  ~KPrintBound();
  KPrintBound(const KPrintBound&) = delete;
  KPrintBound& operator=(const KPrintBound&) = delete;
  long dropped() const { return dropped_; }
  // True when the line (n characters) is to be printed; used by the printers above.
  bool admit(const char* line, std::size_t n);

 private:
  static constexpr int kKinds = 512, kOther = 50, kGoingOn = 4;
  uint64_t keys_[kKinds] = {};
  int counts_[kKinds] = {};
  int per_kind_;
  long dropped_ = 0;
  int continuing_ = 0;  // after an error or warning left out: the lines that may still go on it
  KPrintBound* outer_;
};
