#include "support/kprint.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void KLine::put(const char* s, int n) {
  while (n > 0) {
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
  std::fwrite(buf_, 1, std::size_t(n_), stdout);
  n_ = 0;
}

void kprintf(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (std::size_t(n) < sizeof buf) {
    std::fwrite(buf, 1, std::size_t(n), stdout);
  } else {
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
  }
}

void kline(std::string_view text) {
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
