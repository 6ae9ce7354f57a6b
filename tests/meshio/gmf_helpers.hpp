// Helpers of the GMF library tests: raw file access and a byte-order converter for binary files.
#pragma once

#include "meshio/gmflib.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gmftest {

// File name unique to the running test (the tests of a program may run at once in one directory).
inline std::string tname(const std::string& base) {
  return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + base;
}

inline std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

template <class T>
T get(const std::vector<unsigned char>& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

inline void swap_at(std::vector<unsigned char>& b, std::size_t at, int n) {
  for (int i = 0, j = n - 1; i < j; i++, j--) std::swap(b[at + i], b[at + j]);
}

// Expanded line format of a keyword (letters i, r and c), written independently of the library.
inline std::string expand(int code, int dim, const std::vector<int>& types, int nodes) {
  const std::string lf = GmfKwdFmt[code][2];
  int solsiz = 0;
  for (int t : types) solsiz += t == 1 ? 1 : t == 2 ? dim : t == 3 ? dim * (dim + 1) / 2 : t == 4 ? dim * dim : 0;
  std::string e;
  for (std::size_t i = 0; i < lf.size(); i++) {
    if (lf[i] == 'd') e.append(static_cast<std::size_t>(dim), lf[++i]);
    else if (lf[i] == 's' || lf[i] == 'h') e.append(static_cast<std::size_t>(solsiz), lf[++i]);
    else e += lf[i];
  }
  if (lf == "hr") {
    const std::string one = e;
    for (int n = 1; n < nodes; n++) e += one;
  }
  return e;
}

// Rewrites a binary GMF file written on this machine into the opposite byte order, as a writer of
// that byte order would have written it. Real width from the version (no precision keyword).
inline std::vector<unsigned char> swap_file(std::vector<unsigned char> b) {
  const int ver = get<std::int32_t>(b, 4);
  const int pw = ver <= 2 ? 4 : 8;
  const int iw = ver == 4 ? 8 : 4;
  const int rw = ver == 1 ? 4 : 8;
  const int dim = get<std::int32_t>(b, 12 + pw);
  std::int64_t pos = pw == 4 ? get<std::int32_t>(b, 12) : get<std::int64_t>(b, 12);
  swap_at(b, 0, 4);
  swap_at(b, 4, 4);
  swap_at(b, 8, 4);
  swap_at(b, 12, pw);
  swap_at(b, 12 + static_cast<std::size_t>(pw), 4);
  while (pos) {
    std::size_t at = static_cast<std::size_t>(pos);
    const int code = get<std::int32_t>(b, at);
    const std::int64_t nxt = pw == 4 ? get<std::int32_t>(b, at + 4) : get<std::int64_t>(b, at + 4);
    swap_at(b, at, 4);
    swap_at(b, at + 4, pw);
    at += 4 + static_cast<std::size_t>(pw);
    if (code == GmfEnd) break;
    const bool counted = GmfKwdFmt[code][1][0] != 0;
    std::int64_t count = 1;
    if (counted) {
      count = iw == 4 ? get<std::int32_t>(b, at) : get<std::int64_t>(b, at);
      swap_at(b, at, iw);
      at += static_cast<std::size_t>(iw);
    }
    std::vector<int> types;
    int nodes = 1;
    const std::string lf = GmfKwdFmt[code][2];
    if (counted && (lf == "sr" || lf == "hr")) {
      const int nf = get<std::int32_t>(b, at);
      swap_at(b, at, 4);
      at += 4;
      for (int f = 0; f < nf; f++, at += 4) {
        types.push_back(get<std::int32_t>(b, at));
        swap_at(b, at, 4);
      }
      if (lf == "hr") {
        nodes = get<std::int32_t>(b, at + 4);
        swap_at(b, at, 4);
        swap_at(b, at + 4, 4);
        at += 8;
      }
    }
    const std::string e = expand(code, dim, types, nodes);
    for (std::int64_t l = 0; l < count; l++) {
      for (char c : e) {
        const int w = c == 'i' ? iw : c == 'r' ? rw : c == 'c' ? 256 : 0;
        // Byte-flow words are stream bytes; only its first line (the byte count) is a number. In
        // version 4 the word is the low half of a 64-bit integer: the other writer keeps the same
        // four bytes in its low half, which is the second one.
        const bool word = code == GmfByteFlow && l > 0;
        if (word && iw == 8) {
          unsigned char lo[4];
          std::memcpy(lo, &b[at], 4);
          const unsigned char sign = (lo[0] & 0x80) ? 0xff : 0;
          std::memset(&b[at], sign, 4);
          std::memcpy(&b[at + 4], lo, 4);
        } else if (c != 'c' && w && !word) {
          swap_at(b, at, w);
        }
        at += static_cast<std::size_t>(w);
      }
    }
    pos = nxt;
  }
  return b;
}

}  // namespace gmftest
