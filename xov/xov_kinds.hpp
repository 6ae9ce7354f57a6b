// Per entity type code of an object: its GMF keywords and the labels of its messages.
#pragma once

#include <cstdint>

#include "meshio/gmflib.hpp"

struct XovKindInfo {
  int type;
  int keyword;     // element keyword
  int ordering;    // node-ordering keyword
  const char* alloc;  // word of the allocation message
  const char* label;  // label of the summary line
  const char* word;   // the kind in the accessors' messages ("P2-tetrahedron")
  const char* Word;   // the same capitalised ("P2-Tetrahedron")
};

// Indexed by type code 0..31; code 0, 1, 2 and 5 have no element keyword (0).
extern const XovKindInfo kXovKindInfo[32];

// Room of the composed file names, terminator included.
inline constexpr int kXovNameLen = 1024;

// A GMF file handle closed when it goes out of scope.
struct XovGmfFile {
  std::int64_t h = 0;
  XovGmfFile() = default;
  XovGmfFile(const XovGmfFile&) = delete;
  XovGmfFile& operator=(const XovGmfFile&) = delete;
  ~XovGmfFile() {
    if (h) GmfCloseMesh(h);
  }
};
