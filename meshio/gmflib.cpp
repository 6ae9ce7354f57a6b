// GMF mesh and solution file library: keyword table, handle, indexing, line transfer.
// Block transfer, byte flow, node orderings and real width live in gmflib_block.cpp.
#include "meshio/gmflib_impl.hpp"
#include "meshio/run_files.hpp"
#include "support/vardoa_openread.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <unordered_map>

// Reads and writes GMF files, text or binary, through a handle that is an Msh pointer passed as an
// integer. Opening for reading indexes the file into one record per keyword, holding its count,
// expanded line format and data position; callers then go to a keyword and take its lines in
// order. Writing runs forward: a keyword is begun with its count, that many lines follow, and
// closing adds the End keyword. Inner functions leave through fail() as an exception, which the
// Gmf functions turn into 0. Row n of this table is keyword code n: name, count format, line
// format.
const char* const GmfKwdFmt[GmfMaxKwd + 1][3] = {
    {"Reserved", "", ""},  // 0
    {"MeshVersionFormatted", "", "i"},  // 1
    {"Reserved", "", ""},  // 2
    {"Dimension", "", "i"},  // 3
    {"Vertices", "i", "dri"},  // 4
    {"Edges", "i", "iii"},  // 5
    {"Triangles", "i", "iiii"},  // 6
    {"Quadrilaterals", "i", "iiiii"},  // 7
    {"Tetrahedra", "i", "iiiii"},  // 8
    {"Prisms", "i", "iiiiiii"},  // 9
    {"Hexahedra", "i", "iiiiiiiii"},  // 10
    {"Reserved", "", ""},  // 11
    {"Reserved", "", ""},  // 12
    {"Corners", "i", "i"},  // 13
    {"Ridges", "i", "i"},  // 14
    {"RequiredVertices", "i", "i"},  // 15
    {"RequiredEdges", "i", "i"},  // 16
    {"RequiredTriangles", "i", "i"},  // 17
    {"RequiredQuadrilaterals", "i", "i"},  // 18
    {"TangentAtEdgeVertices", "i", "iii"},  // 19
    {"NormalAtVertices", "i", "ii"},  // 20
    {"NormalAtTriangleVertices", "i", "iii"},  // 21
    {"NormalAtQuadrilateralVertices", "i", "iiii"},  // 22
    {"AngleOfCornerBound", "", "r"},  // 23
    {"TrianglesP2", "i", "iiiiiii"},  // 24
    {"EdgesP2", "i", "iiii"},  // 25
    {"SolAtPyramids", "i", "sr"},  // 26
    {"QuadrilateralsQ2", "i", "iiiiiiiiii"},  // 27
    {"ISolAtPyramids", "i", "iiiii"},  // 28
    {"SubDomainFromGeom", "i", "iii"},  // 29
    {"TetrahedraP2", "i", "iiiiiiiiiii"},  // 30
    {"Fault_NearTri", "i", "i"},  // 31
    {"Fault_Inter", "i", "i"},  // 32
    {"HexahedraQ2", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 33
    {"ExtraVerticesAtEdges", "i", "in"},  // 34
    {"ExtraVerticesAtTriangles", "i", "in"},  // 35
    {"ExtraVerticesAtQuadrilaterals", "i", "in"},  // 36
    {"ExtraVerticesAtTetrahedra", "i", "in"},  // 37
    {"ExtraVerticesAtPrisms", "i", "in"},  // 38
    {"ExtraVerticesAtHexahedra", "i", "in"},  // 39
    {"VerticesOnGeometricVertices", "i", "ii"},  // 40
    {"VerticesOnGeometricEdges", "i", "iirr"},  // 41
    {"VerticesOnGeometricTriangles", "i", "iirrr"},  // 42
    {"VerticesOnGeometricQuadrilaterals", "i", "iirrr"},  // 43
    {"EdgesOnGeometricEdges", "i", "ii"},  // 44
    {"Fault_FreeEdge", "i", "i"},  // 45
    {"Polyhedra", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 46
    {"Polygons", "", "iiiiiiiii"},  // 47
    {"Fault_Overlap", "i", "i"},  // 48
    {"Pyramids", "i", "iiiiii"},  // 49
    {"BoundingBox", "", "drdr"},  // 50
    {"Reserved", "", ""},  // 51
    {"PrivateTable", "i", "i"},  // 52
    {"Fault_BadShape", "i", "i"},  // 53
    {"End", "", ""},  // 54
    {"TrianglesOnGeometricTriangles", "i", "ii"},  // 55
    {"TrianglesOnGeometricQuadrilaterals", "i", "ii"},  // 56
    {"QuadrilateralsOnGeometricTriangles", "i", "ii"},  // 57
    {"QuadrilateralsOnGeometricQuadrilaterals", "i", "ii"},  // 58
    {"Tangents", "i", "dr"},  // 59
    {"Normals", "i", "dr"},  // 60
    {"TangentAtVertices", "i", "ii"},  // 61
    {"SolAtVertices", "i", "sr"},  // 62
    {"SolAtEdges", "i", "sr"},  // 63
    {"SolAtTriangles", "i", "sr"},  // 64
    {"SolAtQuadrilaterals", "i", "sr"},  // 65
    {"SolAtTetrahedra", "i", "sr"},  // 66
    {"SolAtPrisms", "i", "sr"},  // 67
    {"SolAtHexahedra", "i", "sr"},  // 68
    {"DSolAtVertices", "i", "sr"},  // 69
    {"ISolAtVertices", "i", "i"},  // 70
    {"ISolAtEdges", "i", "ii"},  // 71
    {"ISolAtTriangles", "i", "iii"},  // 72
    {"ISolAtQuadrilaterals", "i", "iiii"},  // 73
    {"ISolAtTetrahedra", "i", "iiii"},  // 74
    {"ISolAtPrisms", "i", "iiiiii"},  // 75
    {"ISolAtHexahedra", "i", "iiiiiiii"},  // 76
    {"Iterations", "", "i"},  // 77
    {"Time", "", "r"},  // 78
    {"Fault_SmallTri", "i", "i"},  // 79
    {"CoarseHexahedra", "i", "i"},  // 80
    {"Comments", "i", "c"},  // 81
    {"PeriodicVertices", "i", "ii"},  // 82
    {"PeriodicEdges", "i", "ii"},  // 83
    {"PeriodicTriangles", "i", "ii"},  // 84
    {"PeriodicQuadrilaterals", "i", "ii"},  // 85
    {"PrismsP2", "i", "iiiiiiiiiiiiiiiiiii"},  // 86
    {"PyramidsP2", "i", "iiiiiiiiiiiiiii"},  // 87
    {"QuadrilateralsQ3", "i", "iiiiiiiiiiiiiiiii"},  // 88
    {"QuadrilateralsQ4", "i", "iiiiiiiiiiiiiiiiiiiiiiiiii"},  // 89
    {"TrianglesP3", "i", "iiiiiiiiiii"},  // 90
    {"TrianglesP4", "i", "iiiiiiiiiiiiiiii"},  // 91
    {"EdgesP3", "i", "iiiii"},  // 92
    {"EdgesP4", "i", "iiiiii"},  // 93
    {"IRefGroups", "i", "ciii"},  // 94
    {"DRefGroups", "i", "iii"},  // 95
    {"TetrahedraP3", "i", "iiiiiiiiiiiiiiiiiiiii"},  // 96
    {"TetrahedraP4", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 97
    {"HexahedraQ3", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 98
    {"HexahedraQ4", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 99
    {"PyramidsP3", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 100
    {"PyramidsP4", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 101
    {"PrismsP3", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 102
    {"PrismsP4", "i", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},  // 103
    {"HOSolAtEdgesP1", "i", "hr"},  // 104
    {"HOSolAtEdgesP2", "i", "hr"},  // 105
    {"HOSolAtEdgesP3", "i", "hr"},  // 106
    {"HOSolAtTrianglesP1", "i", "hr"},  // 107
    {"HOSolAtTrianglesP2", "i", "hr"},  // 108
    {"HOSolAtTrianglesP3", "i", "hr"},  // 109
    {"HOSolAtQuadrilateralsQ1", "i", "hr"},  // 110
    {"HOSolAtQuadrilateralsQ2", "i", "hr"},  // 111
    {"HOSolAtQuadrilateralsQ3", "i", "hr"},  // 112
    {"HOSolAtTetrahedraP1", "i", "hr"},  // 113
    {"HOSolAtTetrahedraP2", "i", "hr"},  // 114
    {"HOSolAtTetrahedraP3", "i", "hr"},  // 115
    {"HOSolAtPyramidsP1", "i", "hr"},  // 116
    {"HOSolAtPyramidsP2", "i", "hr"},  // 117
    {"HOSolAtPyramidsP3", "i", "hr"},  // 118
    {"HOSolAtPrismsP1", "i", "hr"},  // 119
    {"HOSolAtPrismsP2", "i", "hr"},  // 120
    {"HOSolAtPrismsP3", "i", "hr"},  // 121
    {"HOSolAtHexahedraQ1", "i", "hr"},  // 122
    {"HOSolAtHexahedraQ2", "i", "hr"},  // 123
    {"HOSolAtHexahedraQ3", "i", "hr"},  // 124
    {"BezierBasis", "", "i"},  // 125
    {"ByteFlow", "i", "i"},  // 126
    {"EdgesP2Ordering", "i", "i"},  // 127
    {"EdgesP3Ordering", "i", "i"},  // 128
    {"TrianglesP2Ordering", "i", "iii"},  // 129
    {"TrianglesP3Ordering", "i", "iii"},  // 130
    {"QuadrilateralsQ2Ordering", "i", "ii"},  // 131
    {"QuadrilateralsQ3Ordering", "i", "ii"},  // 132
    {"TetrahedraP2Ordering", "i", "iiii"},  // 133
    {"TetrahedraP3Ordering", "i", "iiii"},  // 134
    {"PyramidsP2Ordering", "i", "iii"},  // 135
    {"PyramidsP3Ordering", "i", "iii"},  // 136
    {"PrismsP2Ordering", "i", "iiii"},  // 137
    {"PrismsP3Ordering", "i", "iiii"},  // 138
    {"HexahedraQ2Ordering", "i", "iii"},  // 139
    {"HexahedraQ3Ordering", "i", "iii"},  // 140
    {"EdgesP1Ordering", "i", "i"},  // 141
    {"EdgesP4Ordering", "i", "i"},  // 142
    {"TrianglesP1Ordering", "i", "iii"},  // 143
    {"TrianglesP4Ordering", "i", "iii"},  // 144
    {"QuadrilateralsQ1Ordering", "i", "ii"},  // 145
    {"QuadrilateralsQ4Ordering", "i", "ii"},  // 146
    {"TetrahedraP1Ordering", "i", "iiii"},  // 147
    {"TetrahedraP4Ordering", "i", "iiii"},  // 148
    {"PyramidsP1Ordering", "i", "iii"},  // 149
    {"PyramidsP4Ordering", "i", "iii"},  // 150
    {"PrismsP1Ordering", "i", "iiii"},  // 151
    {"PrismsP4Ordering", "i", "iiii"},  // 152
    {"HexahedraQ1Ordering", "i", "iii"},  // 153
    {"HexahedraQ4Ordering", "i", "iii"},  // 154
    {"FloatingPointPrecision", "", "i"},  // 155
    {"HOSolAtEdgesP4", "i", "hr"},  // 156
    {"HOSolAtTrianglesP4", "i", "hr"},  // 157
    {"HOSolAtQuadrilateralsQ4", "i", "hr"},  // 158
    {"HOSolAtTetrahedraP4", "i", "hr"},  // 159
    {"HOSolAtPyramidsP4", "i", "hr"},  // 160
    {"HOSolAtPrismsP4", "i", "hr"},  // 161
    {"HOSolAtHexahedraQ4", "i", "hr"},  // 162
    {"HOSolAtEdgesP1NodesPositions", "i", "rr"},  // 163
    {"HOSolAtEdgesP2NodesPositions", "i", "rr"},  // 164
    {"HOSolAtEdgesP3NodesPositions", "i", "rr"},  // 165
    {"HOSolAtEdgesP4NodesPositions", "i", "rr"},  // 166
    {"HOSolAtTrianglesP1NodesPositions", "i", "rrr"},  // 167
    {"HOSolAtTrianglesP2NodesPositions", "i", "rrr"},  // 168
    {"HOSolAtTrianglesP3NodesPositions", "i", "rrr"},  // 169
    {"HOSolAtTrianglesP4NodesPositions", "i", "rrr"},  // 170
    {"HOSolAtQuadrilateralsQ1NodesPositions", "i", "rr"},  // 171
    {"HOSolAtQuadrilateralsQ2NodesPositions", "i", "rr"},  // 172
    {"HOSolAtQuadrilateralsQ3NodesPositions", "i", "rr"},  // 173
    {"HOSolAtQuadrilateralsQ4NodesPositions", "i", "rr"},  // 174
    {"HOSolAtTetrahedraP1NodesPositions", "i", "rrrr"},  // 175
    {"HOSolAtTetrahedraP2NodesPositions", "i", "rrrr"},  // 176
    {"HOSolAtTetrahedraP3NodesPositions", "i", "rrrr"},  // 177
    {"HOSolAtTetrahedraP4NodesPositions", "i", "rrrr"},  // 178
    {"HOSolAtPyramidsP1NodesPositions", "i", "rrr"},  // 179
    {"HOSolAtPyramidsP2NodesPositions", "i", "rrr"},  // 180
    {"HOSolAtPyramidsP3NodesPositions", "i", "rrr"},  // 181
    {"HOSolAtPyramidsP4NodesPositions", "i", "rrr"},  // 182
    {"HOSolAtPrismsP1NodesPositions", "i", "rrrr"},  // 183
    {"HOSolAtPrismsP2NodesPositions", "i", "rrrr"},  // 184
    {"HOSolAtPrismsP3NodesPositions", "i", "rrrr"},  // 185
    {"HOSolAtPrismsP4NodesPositions", "i", "rrrr"},  // 186
    {"HOSolAtHexahedraQ1NodesPositions", "i", "rrr"},  // 187
    {"HOSolAtHexahedraQ2NodesPositions", "i", "rrr"},  // 188
    {"HOSolAtHexahedraQ3NodesPositions", "i", "rrr"},  // 189
    {"HOSolAtHexahedraQ4NodesPositions", "i", "rrr"},  // 190
    {"EdgesReferenceElement", "", "rr"},  // 191
    {"TriangleReferenceElement", "", "rrrrrr"},  // 192
    {"QuadrilateralReferenceElement", "", "rrrrrrrr"},  // 193
    {"TetrahedronReferenceElement", "", "rrrrrrrrrrrr"},  // 194
    {"PyramidReferenceElement", "", "rrrrrrrrrrrrrrr"},  // 195
    {"PrismReferenceElement", "", "rrrrrrrrrrrrrrrrrr"},  // 196
    {"HexahedronReferenceElement", "", "rrrrrrrrrrrrrrrrrrrrrrrr"},  // 197
    {"BoundaryLayers", "i", "iii"},  // 198
    {"ReferenceStrings", "i", "iic"},  // 199
};

namespace gmf_detail {

// Zero, the result of a failed open, gives null, and so does a block whose magic word differs, so
// callers have a single pointer to test.
Msh* handle(std::int64_t h) {
  if (h == 0) return nullptr;
  Msh* m = reinterpret_cast<Msh*>(static_cast<std::intptr_t>(h));
  return m->magic == HdlMagic ? m : nullptr;
}

// Reverses n bytes in place; for n = 4 it exchanges bytes 0 and 3, then 1 and 2.
void SwpWrd(void* bytes, int n) {
  auto* c = static_cast<unsigned char*>(bytes);
  for (int i = 0, j = n - 1; i < j; i++, j--) std::swap(c[i], c[j]);
}

// Returns only when all n bytes have arrived, so callers need not check for a partial value. A
// length of zero does not touch the stream.
void rdbytes(Msh& m, void* p, std::size_t n) {
  if (n && std::fread(p, 1, n, m.f) != n) fail();
}

void wrbytes(Msh& m, const void* p, std::size_t n) {
  if (n && std::fwrite(p, 1, n, m.f) != n) fail();
}

// m.cod is the file's byte-order word as this machine read it: 1 means the same order, anything
// else a swap. It must be set before the first call.
void ScaWrd(Msh& m, void* dst) {
  rdbytes(m, dst, 4);
  if (m.cod != 1) SwpWrd(dst, 4);
}

void ScaDblWrd(Msh& m, void* dst) {
  rdbytes(m, dst, 8);
  if (m.cod != 1) SwpWrd(dst, 8);
}

// Keyword positions take 4 bytes in versions 1 and 2 and 8 in later ones, so m.ver must be known
// first. A negative 32-bit position stays negative, for the caller to refuse.
std::int64_t GetPos(Msh& m) {
  if (m.ver <= 2) {
    std::int32_t p;
    ScaWrd(m, &p);
    return p;
  }
  std::int64_t p;
  ScaDblWrd(m, &p);
  return p;
}

// Words go out in the machine's own order; the leading 1 written by open_write lets a reader tell
// which order that was.
void RecWrd(Msh& m, const void* src) { wrbytes(m, src, 4); }

// Moves the reading position. For text, a target inside the window only moves tp; its far end
// counts as inside too, with nothing left to read until the next refill.
bool SetFilPos(Msh& m, std::int64_t off) {
  if (m.text) {
    if (off < 0 || off > m.filesize) return false;
    if (off >= m.tbase && off <= m.tbase + static_cast<std::int64_t>(m.tsize)) {
      m.tp = static_cast<std::size_t>(off - m.tbase);
      return true;
    }
    // Outside the window the stream is moved and the window emptied before refilling: refill
    // appends what comes next from the stream, so tbase + tsize has to equal the stream's
    // position.
    if (fseeko(m.f, static_cast<off_t>(off), SEEK_SET) != 0) return false;
    m.tbase = off;
    m.tsize = m.tp = 0;
    m.teof = false;
    refill(m);
    return true;
  }
  return off >= 0 && fseeko(m.f, static_cast<off_t>(off), SEEK_SET) == 0;
}

// For text the stream is ahead of the reader by the unread part of the window, so the position is
// computed instead of asked: a window starting at byte 65536 with tp 100 gives 65636.
std::int64_t GetFilPos(Msh& m) {
  if (m.text) return m.tbase + static_cast<std::int64_t>(m.tp);
  const off_t p = ftello(m.f);
  if (p < 0) fail();
  return p;
}

// Slides the unread tail to the front of the window and fills the rest from the stream. The
// position in the file, tbase + tp, is unchanged, but offsets and pointers into the window taken
// before the call no longer fit.
void refill(Msh& m) {
  const std::size_t keep = m.tsize - m.tp;
  char* w = m.twin.get();
  if (m.tp) std::memmove(w, w + m.tp, keep);
  m.tbase += static_cast<std::int64_t>(m.tp);
  m.tp = 0;
  m.tsize = keep;
  const std::size_t want = m.twincap - keep;
  const std::size_t got = std::fread(w + keep, 1, want, m.f);
  if (got < want && std::ferror(m.f)) fail();
  m.tsize += got;
  // Comparing with the file size as well sets teof when the text ends exactly where the window
  // does, where the read itself was not short.
  m.teof = got < want || m.tbase + static_cast<std::int64_t>(m.tsize) >= m.filesize;
}

// Stops on the newline, not past it, so the next token search starts on white space. The end of
// the text also ends the line.
void skip_line(Msh& m) {
  for (;;) {
    const void* nl = std::memchr(m.text + m.tp, '\n', m.tsize - m.tp);
    if (nl) {
      m.tp = static_cast<std::size_t>(static_cast<const char*>(nl) - m.text);
      return;
    }
    m.tp = m.tsize;
    if (m.teof) return;
    refill(m);
  }
}

// Copies the next token out of the window with a closing zero, so it outlives a later refill. The
// callers here give it a buffer of GmfStrSiz characters.
bool tok(Msh& m, char* buf, bool comments) {
  const char *b, *e;
  if (!tok_view(m, b, e, comments)) return false;
  const std::size_t n = static_cast<std::size_t>(e - b);
  std::memcpy(buf, b, n);
  buf[n] = 0;
  return true;
}

// The token is a bare range in the window, so it is copied and closed with a zero for strtoll.
std::int64_t asc_int_slow(const char* b, const char* e, bool wide) {
  char buf[GmfStrSiz];
  const std::size_t n = static_cast<std::size_t>(e - b);
  std::memcpy(buf, b, n);
  buf[n] = 0;
  // strtoll reports overflow through errno and leaves it alone on success, so it has to be cleared
  // first. The checks after the call also refuse an empty number and trailing characters.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(buf, &end, 10);
  if (errno || end == buf || *end) fail();
  // Without wide the value must fit 32 bits: 3000000000 is refused in version 2 and accepted in
  // version 4.
  if (!wide && (v < INT32_MIN || v > INT32_MAX)) fail();
  return v;
}

double asc_real_slow(const char* b, const char* e, bool single) {
  char buf[GmfStrSiz];
  const std::size_t n = static_cast<std::size_t>(e - b);
  std::memcpy(buf, b, n);
  buf[n] = 0;
  char* end = nullptr;
  // A float is parsed by strtof directly, because going through double would round twice. Range
  // errors are not refused: a number too large becomes infinity.
  const double v = single ? static_cast<double>(std::strtof(buf, &end)) : std::strtod(buf, &end);
  if (end == buf || *end) fail();
  return v;
}

// The fill is cleared before the write, so a failed block is not written again by a later flush.
// broken makes GmfCloseMesh return 0 even if the caller ignored the failure.
void flush_txt(Msh& m) {
  const std::size_t n = m.txtfill;
  m.txtfill = 0;
  if (n && std::fwrite(m.txt.get(), 1, n, m.f) != n) {
    m.broken = true;
    fail();
  }
}

// Gives a place with at least need free characters; the caller writes there and then hands its end
// pointer to txt_end. The pointer holds until the next call, which may flush or replace the
// buffer.
char* txt_room(Msh& m, std::size_t need) {
  if (m.txtfill + need > m.txtcap) {
    if (m.txtfill) flush_txt(m);
    // By now the buffer has been flushed, so it can be replaced without copying anything over.
    if (need > m.txtcap) {
      const std::size_t cap = std::max(need, TxtFlush);
      m.txt.reset(new char[cap]);
      m.txtcap = cap;
    }
  }
  return m.txt.get() + m.txtfill;
}

// Copies without the closing zero and returns the place after the text, so that calls can be
// chained.
char* txt_str(char* p, const char* s) {
  const std::size_t n = std::strlen(s);
  std::memcpy(p, s, n);
  return p + n;
}

char* put_real(char* p, double v, bool single) {
  // Rounding to float comes first, so that the class is that of the value really written: 1e-50 is
  // a normal double but a zero as a float.
  const double w = single ? static_cast<double>(static_cast<float>(v)) : v;
  const int cls = single ? std::fpclassify(static_cast<float>(w)) : std::fpclassify(w);
  // The sign of a zero is kept, so negative zero is written "-0" and reads back as such.
  if (cls == FP_ZERO) {
    if (std::signbit(w)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  if (cls != FP_NORMAL) {
    // Infinities, not-a-number and subnormals (whose few significant bits make the
    // shortest digits differ from the usual format's) as the C library prints them.
    char buf[TxtVal];
    std::snprintf(buf, sizeof buf, single ? "%g" : "%.15g", w);
    // If the usual number of digits does not read back to the same value, the longer form replaces
    // it. Infinities and not-a-number skip this test.
    if (std::isfinite(w) && (single ? static_cast<double>(std::strtof(buf, nullptr)) : std::strtod(buf, nullptr)) != w)
      std::snprintf(buf, sizeof buf, single ? "%.9g" : "%.17g", w);
    return txt_str(p, buf);
  }
  // The shortest digits that read back as the same value, then laid out as "%g" lays out its
  // digits with the precision 6 (9 beyond) for floats, 15 (17 beyond) for doubles.
  char sci[40];
  // The shortest scientific form is only a source of digits: -1234.5 comes as "-1.2345e+03", from
  // which the code below takes the sign, the digits 12345 and the exponent 3.
  const std::to_chars_result r = single
      ? std::to_chars(sci, sci + sizeof sci, static_cast<float>(v), std::chars_format::scientific)
      : std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  const char* q = sci;
  if (*q == '-') *p++ = *q++;
  char dig[24];
  int nd = 0;
  while (q < r.ptr && *q != 'e') {
    if (*q != '.') dig[nd++] = *q;
    q++;
  }
  int x = 0;
  // from_chars does not accept a plus sign, so it is stepped over; a minus is left for it to read.
  if (q < r.ptr) std::from_chars(q + 1 + (q[1] == '+'), r.ptr, x);
  // Decides where plain notation gives way to an exponent. The double 1e15 has one digit, so prec
  // is 15; its exponent 15 is not below that, and it is written "1e+15".
  const int prec = single ? (nd <= 6 ? 6 : 9) : (nd <= 15 ? 15 : 17);
  if (x >= -4 && x < prec) {
    if (x >= 0) {
      // The integer part is x + 1 digits long and filled with zeros once the digits run out: digit
      // 1 with x = 5 gives "100000".
      for (int i = 0; i <= x; i++) *p++ = i < nd ? dig[i] : '0';
      // The point is written only if digits remain after the integer part, so whole numbers carry
      // none: 12345 with x = 3 gives "1234.5".
      if (nd > x + 1) {
        *p++ = '.';
        for (int i = x + 1; i < nd; i++) *p++ = dig[i];
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      // Zeros between the point and the first digit: for 0.00012 the digits are 12 and x is -4, so
      // three zeros are written.
      for (int i = 0; i < -x - 1; i++) *p++ = '0';
      for (int i = 0; i < nd; i++) *p++ = dig[i];
    }
    return p;
  }
  *p++ = dig[0];
  if (nd > 1) {
    *p++ = '.';
    for (int i = 1; i < nd; i++) *p++ = dig[i];
  }
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  const int ax = x < 0 ? -x : x;
  // The exponent has at least two digits, as in printf: "1e-05".
  if (ax < 10) *p++ = '0';
  return std::to_chars(p, p + 8, ax).ptr;
}

namespace {

// These two line formats are the ones whose length depends on field types stored in the file; "hr"
// also carries a degree and a node count.
bool is_sol_fmt(const char* lf) { return !std::strcmp(lf, "sr") || !std::strcmp(lf, "hr"); }

// Fills kind, expanded format, values, words and strings per line from the table and the record's
// solution header.
void ExpFmt(Msh& m, int code) {
  // The dimension, version and real width of m, and the types and node count of the record, must
  // be set before this call, as the line layout is computed from them.
  KwdRec& k = m.kwd[code];
  const char* cf = GmfKwdFmt[code][1];
  const char* lf = GmfKwdFmt[code][2];
  // Setting the kind is also what marks the keyword as present, in place of GmfKwdAbsent.
  k.kind = !*cf ? GmfKwdInfo : is_sol_fmt(lf) ? GmfKwdSolution : GmfKwdRegular;
  int solsiz = 0;
  if (k.kind == GmfKwdSolution) {
    const int d = m.dim;
    // Adds up the reals of all fields. In dimension 3 a scalar counts 1, a vector 3, a symmetric
    // matrix 6 and a full one 9, so a scalar with a symmetric matrix makes 7. An unknown type adds
    // nothing.
    for (int t : k.types) solsiz += t == GmfSca ? 1 : t == GmfVec ? d : t == GmfSymMat ? d * (d + 1) / 2
                                  : t == GmfMat ? d * d : 0;
  }
  k.fmt.clear();
  // The limit is tested before the format grows. It bounds nvals, and with it the index used in
  // the line buffers m.iv and m.rv.
  auto add = [&](char c, int times) {
    if (times < 0 || static_cast<int>(k.fmt.size()) + times > GmfMaxVal) fail();
    k.fmt.append(static_cast<std::size_t>(times), c);
  };
  for (int i = 0; lf[i]; i++) {
    const char c = lf[i];
    // "d" repeats the letter after it once per dimension and "s" or "h" once per solution value:
    // "dri" becomes "rrri" in dimension 3. The extra increment of i steps over the repeated
    // letter.
    if (c == 'd' && lf[i + 1]) {
      add(lf[++i], m.dim);
    } else if ((c == 's' || c == 'h') && lf[i + 1]) {
      add(lf[++i], solsiz);
    } else {
      add(c, 1);
    }
  }
  // A high-order line holds the whole set of fields for each node, one node after another: 3
  // values with 4 nodes make a format of 12. The product is taken in 64 bits so that it cannot
  // overflow before the test.
  if (k.kind == GmfKwdSolution && lf[0] == 'h' && k.nod > 1 && !k.fmt.empty()) {
    if (static_cast<std::int64_t>(k.fmt.size()) * k.nod > GmfMaxVal) fail();
    const std::string one = k.fmt;
    for (int n = 1; n < k.nod; n++) k.fmt += one;
  }
  k.nvals = static_cast<int>(k.fmt.size());
  // Counts 32-bit words, so that a binary line is nwords * 4 bytes. A vertex line of version 2 in
  // dimension 3 has 3 * 2 + 1 = 7 words.
  k.nwords = 0;
  k.nstr = k.nint = k.nreal = 0;
  for (char c : k.fmt) {
    if (c == 'i') k.nwords += m.ver == 4 ? 2 : 1, k.nint++;
    else if (c == 'r') k.nwords += m.realw == 32 ? 1 : 2, k.nreal++;
    else if (c == 'c') k.nwords += GmfStrLen / 4, k.nstr++;
  }
  // The string buffers are shared by all keywords of the handle, so they grow when needed and do
  // not shrink.
  if (static_cast<int>(m.sv.size()) < k.nstr) m.sv.resize(static_cast<std::size_t>(k.nstr));
}

// One entry for both file forms. In text, wide just sets the accepted range; in binary it sets how
// many bytes are taken, so a wrong value there shifts all that follows.
std::int64_t rd_int_field(Msh& m, bool wide) {
  if (m.asc()) return asc_int(m, wide);
  if (wide) {
    std::int64_t v;
    ScaDblWrd(m, &v);
    return v;
  }
  std::int32_t v;
  ScaWrd(m, &v);
  return v;
}

// Reads a keyword's header fields (count, solution header) right after its code or name.
void ScaKwdHdr(Msh& m, int code) {
  KwdRec& k = m.kwd[code];
  // The record starts afresh, so when a keyword comes twice in a file its last header is the one
  // kept.
  k = KwdRec{};
  const bool counted = GmfKwdFmt[code][1][0] != 0;
  const char* lf = GmfKwdFmt[code][2];
  if (counted) {
    // The count is the header field that widens in version 4; the solution fields after it are
    // read as 32-bit integers in every version.
    k.count = rd_int_field(m, m.ver == 4);
    if (k.count < 0) fail();
  } else {
    // A keyword without a count has exactly one line.
    k.count = 1;
  }
  if (counted && is_sol_fmt(lf)) {
    const std::int64_t nf = rd_int_field(m, false);
    // The field count is bounded before it sizes the type list, so a damaged number cannot ask for
    // a huge allocation.
    if (nf < 0 || nf > GmfMaxTyp) fail();
    k.nfields = static_cast<int>(nf);
    k.types.resize(static_cast<std::size_t>(nf));
    for (auto& t : k.types) t = static_cast<int>(rd_int_field(m, false));
    if (lf[0] == 'h') {
      k.deg = static_cast<int>(rd_int_field(m, false));
      k.nod = static_cast<int>(rd_int_field(m, false));
      if (k.nod < 1) fail();
    } else {
      k.deg = 0;
      k.nod = 1;
    }
  }
  ExpFmt(m, code);
  // The position now stands after the header, where the first line begins; goto_kwd comes back to
  // it.
  k.pos = GetFilPos(m);
}

int kwd_code(std::string_view name) {
  // Built on the first call and kept for the run. The keys are views of the strings in GmfKwdFmt,
  // which last as long as the program, so no text is copied.
  static const std::unordered_map<std::string_view, int> table = [] {
    std::unordered_map<std::string_view, int> t;
    for (int c = GmfMaxKwd; c >= 1; c--) t[GmfKwdFmt[c][0]] = c;  // the first code of a name wins
    return t;
  }();
  const auto it = table.find(name);
  return it == table.end() ? 0 : it->second;
}

// Setting bit 0x20 folds upper case onto lower case, and the unsigned subtraction wraps characters
// below 'a' to large values: 'Z' gives 25 and is a letter, '@' gives 255 and is not.
inline bool is_letter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

// The first token in [p, n) of the window t that begins with a letter or "#", or n when there
// is none. rs is the start of the current run of non-blank bytes (relative to the window, below
// 0 when it began in an earlier window) and prev whether the byte before p is white space; both
// are carried on. Every run stepped over must be shorter than the token buffer. The text is
// looked at 16 bytes at a time where the machine allows it.
std::size_t next_named(const char* t, std::size_t n, std::size_t p, std::int64_t& rs, bool& prev) {
  // Window offsets are unsigned while rs may be negative, so at() brings them to the signed type
  // before they are compared.
  const std::int64_t lim = GmfStrSiz;
  auto at = [](std::size_t q) { return static_cast<std::int64_t>(q); };
#ifdef __SSE2__
  // SSE2 compares bytes as signed numbers only. Flipping the top bit of both sides with bias turns
  // that into the unsigned comparison the two range tests need.
  const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i five = _mm_set1_epi8(static_cast<char>(0x80 + 5)), low = _mm_set1_epi8(0x20);
  const __m128i a = _mm_set1_epi8('a'), l26 = _mm_set1_epi8(static_cast<char>(0x80 + 26)), hash = _mm_set1_epi8('#');
  for (; p + 16 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
    // White space: the blank, or 9 to 13; letters: (c | 0x20) - 'a' below 26 (unsigned).
    const __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(v, sp),
                                    _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(v, tab), bias), five));
    const __m128i lt = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(_mm_or_si128(v, low), a), bias), l26);
    const unsigned ms = static_cast<unsigned>(_mm_movemask_epi8(ws));
    const unsigned ml = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(lt, _mm_cmpeq_epi8(v, hash))));
    // Bit i is set when byte i is not blank, the byte before it is, and it is a letter or "#". For
    // " ab 1" the blanks are bits 0 and 3, the letters bits 1 and 2, so bit 1 alone remains.
    const unsigned ev = ~ms & ((ms << 1) | (prev ? 1u : 0u)) & ml & 0xffffu;
    // The run that reaches into this block ends at its first blank (a token that begins in the
    // block is shorter than the block up to there).
    if (ms) {
      if (at(p) + __builtin_ctz(ms) - rs >= lim) fail();
    } else if (at(p) + 16 - rs >= lim) {
      fail();
    }
    if (ev) {
      // The lowest set bit is the earliest token. rs and prev are left describing the start of
      // that token, for a caller that goes on from there.
      const std::size_t q = p + static_cast<std::size_t>(__builtin_ctz(ev));
      prev = true;
      rs = at(q);
      return q;
    }
    // 32 - clz is one past the last blank of the block, where the newest run starts: with blanks
    // at 0 and 3, ms is 9, clz is 28 and the run starts at p + 4.
    if (ms) rs = at(p) + 32 - __builtin_clz(ms);
    prev = (ms >> 15) & 1u;
  }
#endif
  // Takes the last bytes that do not fill a block of 16, or the whole window where SSE2 is
  // missing, by the same rules one byte at a time.
  for (; p < n; p++) {
    const unsigned char c = static_cast<unsigned char>(t[p]);
    if (is_space(c)) {
      if (at(p) - rs >= lim) fail();
      rs = at(p) + 1;
      prev = true;
    } else {
      if (prev && (c == '#' || is_letter(c))) {
        rs = at(p);
        return p;
      }
      prev = false;
    }
  }
  // The run that touches the end of the window is checked too; it may go on in the next window,
  // where the carried rs keeps its length right.
  if (at(n) - rs >= lim) fail();
  return n;
}

// Remembers the first word that names no keyword; "nan", "inf" and their kin are values.
void note_unknown(Msh& m, std::string_view word, std::int64_t at) {
  // A negative unknownAt means none has been noted yet. Later words are dropped, so the caller
  // learns where the trouble begins.
  if (m.unknownAt >= 0) return;
  const std::string w(word);
  char* end = nullptr;
  (void)std::strtod(w.c_str(), &end);
  // When strtod uses up the whole word it is a number spelled in letters, and those are allowed
  // among the lines.
  if (!w.empty() && end == w.c_str() + w.size()) return;
  m.unknown = w;
  m.unknownAt = at;
}

// One pass over the text: every token that begins with a letter and is a keyword name has its
// header read where it stands, "#" comments are skipped, every other token is stepped over. A word
// that names no keyword is noted (note_unknown) unless the text may hold it: before the header's
// "MeshVersionFormatted" (a file's first words), among the lines of a keyword of string values (its
// strings are words), after "End" (nothing there is read).
void index_ascii(Msh& m) {
  if (!SetFilPos(m, 0)) fail();
  // The start of the text counts as following white space, so a keyword at byte 0 is found.
  std::int64_t rs = 0;
  bool prev = true;
  bool header = false, ended = false;
  int last = 0;  // the keyword whose lines the text is in
  for (;;) {
    std::size_t p = next_named(m.text, m.tsize, m.tp, rs, prev);
    if (p == m.tsize) {
      if (m.teof) break;
      // The whole window has been searched and is dropped by the refill, so offsets in the new one
      // are smaller by its size. A run begun at 990 in a window of 1000 bytes becomes -10.
      const std::int64_t shift = static_cast<std::int64_t>(m.tsize);
      m.tp = m.tsize;
      refill(m);
      rs -= shift;
      continue;
    }
    // A token begins at p: the whole of it in the window.
    m.tp = p;
    // A token near the end of the window may be cut, so more text is brought in first. The refill
    // moves the token to the front, which is why p and t are taken again afterwards.
    if (!m.teof && m.tsize - m.tp < TxtKeep) refill(m);
    p = m.tp;
    const char* const t = m.text;
    if (t[p] == '#') {
      skip_line(m);
    } else {
      const std::size_t b = p;
      while (p < m.tsize && !is_space(static_cast<unsigned char>(t[p]))) p++;
      // A token as long as the token buffer is refused, since the functions that copy tokens use
      // buffers of that size.
      if (p - b >= static_cast<std::size_t>(GmfStrSiz)) fail();
      // A name is compared up to a zero byte, as a C string would be.
      const void* z = std::memchr(t + b, 0, p - b);
      const std::size_t len = z ? static_cast<std::size_t>(static_cast<const char*>(z) - (t + b)) : p - b;
      const int code = kwd_code(std::string_view(t + b, len));
      // The header is read from m.tp, so the position has to pass the name first. Reading it may
      // refill the window, and t and b must not be used after that.
      m.tp = p;
      if (code) {
        ScaKwdHdr(m, code);
        last = code;
        header = header || code == GmfVersionFormatted;
        ended = ended || code == GmfEnd;
      } else if (header && !ended && m.kwd[last].nstr == 0) {
        note_unknown(m, std::string_view(t + b, len), m.tbase + static_cast<std::int64_t>(b));
      }
    }
    // The position is on white space or at the end of the text.
    rs = static_cast<std::int64_t>(m.tp);
    prev = true;
  }
  // The checks below wait until the whole text has been seen, because a repeated keyword replaces
  // its earlier record.
  m.tp = m.tsize;
  for (int c = 1; c <= GmfMaxKwd; c++) {
    const KwdRec& k = m.kwd[c];
    if (k.kind == GmfKwdAbsent) continue;
    // Every value takes at least one byte of text: a longer count cannot be in the file.
    if (k.count > m.filesize / std::max(1, k.nvals)) fail();
  }
}

// Follows the chain of keyword positions from first; zero means that nothing follows the
// dimension. The sections themselves are not read, only their headers.
void index_binary(Msh& m, std::int64_t first) {
  std::int64_t pos = first;
  while (pos) {
    if (pos > m.filesize || !SetFilPos(m, pos)) fail();
    std::int32_t code;
    ScaWrd(m, &code);
    const std::int64_t nxt = GetPos(m);
    // The next position must lie beyond this one and inside the file. That also makes the loop
    // end, since the position grows at each step.
    if (nxt < 0 || nxt > m.filesize || (nxt != 0 && nxt <= pos)) fail();
    if (code >= 1 && code <= GmfMaxKwd) {
      ScaKwdHdr(m, code);
      KwdRec& k = m.kwd[code];
      // A section ends where the next keyword starts, or at the end of the file for the last one.
      // read_binary_line later refuses to go past this mark.
      k.end = nxt ? nxt : m.filesize;
      if (k.pos > k.end) fail();
      // The value is read during indexing because the check of line sizes below depends on it, and
      // only if the section has room for it.
      if (code == GmfFloatingPointPrecision && k.end - k.pos >= (m.ver == 4 ? 8 : 4))
        m.fpp = static_cast<int>(rd_int_field(m, m.ver == 4));
    } else if (m.unknownAt < 0) {
      // An unlisted code does not stop the reading: its link still leads to the next keyword. It
      // is noted so that GmfUnknownKwd can tell the caller.
      m.unknown = "code " + std::to_string(code);
      m.unknownAt = pos;
    }
    if (nxt == 0 || code == GmfEnd) break;
    pos = nxt;
  }
  // Each keyword's lines must lie inside its record, at the real width the file declares.
  const int keep = m.realw;
  // The declared width is put in place for the size checks alone. Every way out below restores the
  // former one, the two refusals included.
  if (m.fpp == 32 || m.fpp == 64) m.realw = m.fpp;
  for (int c = 1; c <= GmfMaxKwd; c++) {
    const KwdRec& k = m.kwd[c];
    if (k.kind == GmfKwdAbsent) continue;
    const std::int64_t lb = line_bytes(m, k);
    // Dividing the section's size avoids overflow with a huge count. Lines of zero bytes have no
    // size to divide by, so their count is held to the file size.
    if (lb ? k.count > (k.end - k.pos) / lb : k.count > m.filesize) {
      m.realw = keep;
      fail();
    }
    // Vertices whose section holds exactly lines of the other dimension: the Dimension field and
    // the data disagree, and every line would be read shifted.
    const std::int64_t other = lb + (5 - 2 * m.dim) * (m.realw / 8);
    if (c == GmfVertices && k.count > 0 && k.end - k.pos != k.count * lb && k.end - k.pos == k.count * other) {
      m.realw = keep;
      fail();
    }
  }
  m.realw = keep;
}

// Gives one bit for binary or text joined with one for mesh or solution, from the ending alone and
// with case counting. Zero means no GMF ending, and GmfOpenMesh refuses the name.
int form_of(const std::string& name) {
  auto ends = [&](const char* suf) {
    const std::size_t n = std::strlen(suf);
    return name.size() > n && name.compare(name.size() - n, n, suf) == 0;
  };
  if (ends(".meshb")) return FrmBin | FrmMsh;
  if (ends(".solb")) return FrmBin | FrmSol;
  if (ends(".mesh")) return FrmAsc | FrmMsh;
  if (ends(".sol")) return FrmAsc | FrmSol;
  return 0;
}

// The pointer is cleared so that a second close does nothing.
void close_stream(Msh& m) {
  if (m.f) std::fclose(m.f);
  m.f = nullptr;
}

// Gives 1 on success and 0 on failure, with the stream closed in the latter case. The handle
// itself stays with the caller, who frees it.
std::int64_t open_read(Msh& m, int* ver, int* dim) {
  // A regular file only, opened without waiting: a name of the ".meshb"/".mesh" rule the user did
  // not write can be a pipe or a device (errno EINVAL, EISDIR for a directory).
  m.f = vardoa_openread(m.name.c_str(), "rb");
  if (!m.f) return 0;
  try {
    // A text file is read through the handle's window: its stream holds no buffer of its own.
    if (m.asc()) std::setvbuf(m.f, nullptr, _IONBF, 0);
    else std::setvbuf(m.f, nullptr, _IOFBF, 1 << 16);
    // m.text is set further down, so for a text file too these moves act on the stream itself. The
    // size must be known before the window is made and before any position is checked.
    if (fseeko(m.f, 0, SEEK_END) != 0) fail();
    m.filesize = GetFilPos(m);
    if (!SetFilPos(m, 0)) fail();
    if (m.asc()) {
      // Indexing and every later read go through the window, filled from the start.
      // A small file gets a window of its own size (it then holds the whole text).
      m.twincap = std::min(TxtWin, static_cast<std::size_t>(m.filesize) + 1);
      m.twin.reset(new char[m.twincap]);
      m.text = m.twin.get();
      m.tbase = 0;
      m.tsize = m.tp = 0;
      // A window made to the file's size has one spare byte, so this read comes up short and sets
      // teof at once.
      refill(m);
    }
    std::int64_t first = 0;
    if (m.bin()) {
      std::int32_t w;
      // Read without swapping, because this word decides whether the later ones are swapped; m.cod
      // has to be set before the next read.
      rdbytes(m, &w, 4);
      if (w != 1 && w != BigEndianWord) fail();
      m.cod = w;
      ScaWrd(m, &m.ver);
      if (m.ver < 1 || m.ver > 4) fail();
      std::int32_t code;
      ScaWrd(m, &code);
      if (code != GmfDimension) fail();
      first = GetPos(m);
      const std::int64_t dimpos = GetFilPos(m);
      ScaWrd(m, &m.dim);
      // The next keyword cannot start before the end of the dimension word. In version 2 that word
      // begins at byte 16, so the first position must be 0 or at least 20.
      if (first < 0 || first > m.filesize || (first != 0 && first < dimpos + 4)) fail();
    } else {
      char buf[GmfStrSiz];
      // Words before the version keyword are passed over, and reaching the end of the text without
      // finding it is a failure. The search for Dimension works the same way.
      do
        if (!tok(m, buf, true)) fail();
      while (std::strcmp(buf, "MeshVersionFormatted"));
      m.ver = static_cast<int>(asc_int(m, false));
      if (m.ver < 1 || m.ver > 4) fail();
      do
        if (!tok(m, buf, true)) fail();
      while (std::strcmp(buf, "Dimension"));
      m.dim = static_cast<int>(asc_int(m, false));
    }
    if (m.dim != 2 && m.dim != 3) fail();
    m.realw = m.ver == 1 ? 32 : 64;
    if (m.bin()) {
      index_binary(m, first);
    } else {
      // The index starts again at byte 0, so the version and dimension keywords get records like
      // the others.
      index_ascii(m);
      // A text that names no keyword where one should stand is a damaged keyword: what follows it
      // up to the next keyword, perhaps a whole section, would be lost without a word.
      if (m.unknownAt >= 0 && !m.lenient) fail();
    }
  } catch (const std::exception&) {
    close_stream(m);
    return 0;
  }
  // The caller's variables are written on success alone and keep their values after a failure;
  // either pointer may be null.
  if (ver) *ver = m.ver;
  if (dim) *dim = m.dim;
  return 1;
}

std::int64_t open_write(Msh& m, int ver, int dim) {
  // The arguments are checked before the file is opened, so a refused call creates nothing.
  if (ver < 1 || ver > 4 || (dim != 2 && dim != 3)) return 0;
  m.ver = ver;
  m.dim = dim;
  m.realw = ver == 1 ? 32 : 64;
  // The one place a GMF file is created: inputs of the run are refused, staged outputs go to a
  // temporary name (meshio/run_files.hpp).
  m.f = run_files_open_write(m.name);
  if (!m.f) return 0;
  try {
    std::setvbuf(m.f, nullptr, _IOFBF, 1 << 16);
    if (m.asc()) {
      char* p = txt_room(m, 64);
      p = txt_str(p, "MeshVersionFormatted ");
      p = put_int(p, ver);
      p = txt_str(p, "\n\n");
      p = txt_str(p, "Dimension ");
      p = put_int(p, dim);
      *p++ = '\n';
      txt_end(m, p);
    } else {
      // The 1 written in the machine's own order is what a reader compares to find out whether to
      // swap.
      const std::int32_t one = 1, v = ver, d = dim;
      RecWrd(m, &one);
      RecWrd(m, &v);
      if (!begin_kwd(m, GmfDimension, 1, 0, nullptr, 0, 0) || m.broken) fail();
      RecWrd(m, &d);  // the dimension is one 32-bit word in every version
      // The dimension word is written directly and not through set_line, so the line is counted by
      // hand. Otherwise the next keyword would find this one short and mark the file broken.
      m.curlin = 1;
    }
  } catch (const std::exception&) {
    close_stream(m);
    return 0;
  }
  return 1;
}

}  // namespace

// Computed from the format at each call and not from nwords, because the real width can change
// after the format was expanded, as index_binary does.
std::int64_t line_bytes(const Msh& m, const KwdRec& k) {
  std::int64_t n = 0;
  for (char c : k.fmt) {
    if (c == 'i') n += m.ver == 4 ? 8 : 4;
    else if (c == 'r') n += m.realw == 32 ? 4 : 8;
    else if (c == 'c') n += GmfStrLen;
  }
  return n;
}

void flush_blk(Msh& m) {
  if (m.blkfill > 0) {
    const std::size_t n = static_cast<std::size_t>(m.blkfill);
    // Emptied before the write, so that a failed block is not sent twice. The failure is
    // remembered in broken and still passed on.
    m.blkfill = 0;
    try {
      wrbytes(m, m.blk.data(), n);
    } catch (const std::exception&) {
      m.broken = true;
      throw;
    }
  }
}

// Starts a keyword section and gives 1, or 0. Refusals made before the first write leave the file
// and the current keyword as they were; a failure after that marks the handle broken.
int begin_kwd(Msh& m, int code, std::int64_t count, int nf, const int* types, int deg, int nod) {
  if (m.mod != GmfWrite || code < 1 || code > GmfMaxKwd) return 0;
  const bool counted = GmfKwdFmt[code][1][0] != 0;
  const bool sol = counted && is_sol_fmt(GmfKwdFmt[code][2]);
  const bool ho = sol && GmfKwdFmt[code][2][0] == 'h';
  // Versions up to 3 store the count in 32 bits, so a larger one is refused instead of being cut.
  if (counted && (count < 0 || (m.ver <= 3 && count > INT32_MAX))) return 0;
  if (sol && (nf < 0 || nf > GmfMaxTyp || (nf > 0 && !types) || (ho && nod < 1))) return 0;
  // Noted now, while curkwd and curlin still describe the keyword being left.
  const bool prev_short = m.curkwd && m.curlin != m.kwd[m.curkwd].count;
  // Check the line format against the fixed limits before anything is written.
  KwdRec k;
  k.nfields = sol ? nf : 0;
  if (sol) k.types.assign(types, types + nf);
  k.deg = ho ? deg : 0;
  k.nod = ho ? nod : sol ? 1 : 0;
  // ExpFmt works on the table entry, so the new record is swapped in and k holds the old one,
  // ready to go back if the format is too long.
  std::swap(k, m.kwd[code]);
  try {
    ExpFmt(m, code);
  } catch (const std::exception&) {
    std::swap(k, m.kwd[code]);
    return 0;
  }
  KwdRec& r = m.kwd[code];
  // After the swap k is the former record; its ordering is carried over so that starting the
  // keyword does not lose it.
  r.ordering = std::move(k.ordering);
  r.count = counted ? count : 1;

  try {
    // Too few lines do not stop the writing, but GmfCloseMesh will return 0.
    if (prev_short) m.broken = true;
    // Buffered lines must reach the stream before the position is taken, or the link to this
    // keyword would point too early.
    flush_blk(m);
    if (m.bin()) {
      const std::int64_t at = GetFilPos(m);
      // The previous keyword was written with a link of zero, and now its place is known. In
      // version 2 the link of Dimension is at byte 12 and the next keyword at 20, so 20 is written
      // at 12 and the stream returns to 20.
      if (m.nexkwdpos) {
        // A 32-bit link cannot name a place beyond INT32_MAX, so versions 1 and 2 stop there.
        if (m.ver <= 2 && at > INT32_MAX) fail();
        if (!SetFilPos(m, m.nexkwdpos)) fail();
        if (m.ver <= 2) {
          const std::int32_t p = static_cast<std::int32_t>(at);
          RecWrd(m, &p);
        } else {
          wrbytes(m, &at, 8);
        }
        if (!SetFilPos(m, at)) fail();
      }
      const std::int32_t c = code;
      RecWrd(m, &c);
      // Remembers where this keyword's own link stands. The zero put there is filled in by the
      // next keyword, and in the last one it stays and ends the chain for readers.
      m.nexkwdpos = GetFilPos(m);
      const std::int64_t zero = 0;
      wrbytes(m, &zero, m.ver <= 2 ? 4 : 8);
      if (counted) {
        if (m.ver == 4) {
          wrbytes(m, &r.count, 8);
        } else {
          const std::int32_t n = static_cast<std::int32_t>(r.count);
          RecWrd(m, &n);
        }
      }
      if (sol) {
        const std::int32_t n = nf;
        RecWrd(m, &n);
        for (int t : r.types) RecWrd(m, &t);
        if (ho) {
          RecWrd(m, &r.deg);
          RecWrd(m, &r.nod);
        }
      }
      const std::size_t lb = static_cast<std::size_t>(r.nwords) * 4;
      // Leaves room for one whole line above the flushing mark, so set_line can add a line before
      // it looks whether to flush.
      if (m.blk.size() < BlkFlush + lb) m.blk.resize(BlkFlush + lb);
    } else {
      char* p = txt_room(m, 128 + TxtVal * (r.types.size() + 3));
      *p++ = '\n';
      p = txt_str(p, GmfKwdFmt[code][0]);
      *p++ = '\n';
      if (counted) {
        p = put_int(p, r.count);
        *p++ = '\n';
      }
      if (sol) {
        p = put_int(p, nf);
        *p++ = ' ';
        for (int t : r.types) {
          p = put_int(p, t);
          *p++ = ' ';
        }
        *p++ = '\n';
        if (ho) {
          p = put_int(p, r.deg);
          *p++ = ' ';
          p = put_int(p, r.nod);
          *p++ = '\n';
        }
      }
      txt_end(m, p);
    }
  } catch (const std::exception&) {
    m.broken = true;
    return 0;
  }
  // The current keyword changes only after its header went out in full; set_line and GmfSetLin
  // refuse lines for any other code.
  m.curkwd = code;
  m.curlin = 0;
  m.blkfill = 0;
  return 1;
}

// Puts the reader on the first line of a keyword. It must come before line reads, which refuse a
// keyword that is not the current one, and calling it again starts over.
void goto_kwd(Msh& m, int code) {
  const KwdRec& k = m.kwd[code];
  if (m.mod != GmfRead || k.kind == GmfKwdAbsent || !SetFilPos(m, k.pos)) fail();
  m.curkwd = code;
  m.curlin = 0;
}

// Reads the current binary line of keyword k into m.lin and gives its bytes. A file handle is
// read by one caller at a time, so the line is read without taking the stream's lock.
const unsigned char* read_binary_line(Msh& m, const KwdRec& k) {
  const std::int64_t lb = line_bytes(m, k);
  // The line must end inside its section, so a wrong count cannot make the read run into the next
  // keyword.
  if (k.pos + (m.curlin + 1) * lb > k.end) fail();
  if (static_cast<std::int64_t>(m.lin.size()) < lb) m.lin.resize(static_cast<std::size_t>(lb));
  if (lb > 0 && fread_unlocked(m.lin.data(), 1, static_cast<std::size_t>(lb), m.f) != static_cast<std::size_t>(lb))
    fail();
  return m.lin.data();
}

// Leaves the values of one line in m.iv, m.rv and m.sv. Numbers are stored at their place in the
// format, strings by their own counter: for "rrri" the reals are at 0 to 2 and the integer at 3.
void get_line(Msh& m, int code) {
  KwdRec& k = m.kwd[code];
  if (m.mod != GmfRead || m.curkwd != code || m.curlin >= k.count) fail();
  const bool wide = m.ver == 4;
  const bool single = m.realw == 32;
  int ns = 0;
  if (m.asc()) {
    for (int j = 0; j < k.nvals; j++) {
      const char c = k.fmt[static_cast<std::size_t>(j)];
      if (c == 'i') {
        m.iv[static_cast<std::size_t>(j)] = asc_int(m, wide);
      } else if (c == 'r') {
        m.rv[static_cast<std::size_t>(j)] = asc_real(m, single);
      } else if (c == 'c') {
        char* s = m.sv[static_cast<std::size_t>(ns++)].data();
        if (j + 1 < k.nvals) {
          // A string followed by more values on its line is one token.
          char buf[GmfStrSiz];
          if (!tok(m, buf, false) || std::strlen(buf) >= GmfStrLen) fail();
          std::strcpy(s, buf);
        } else {
          // The last string of a line is the rest of the text line, newline included.
          if (!m.teof && m.tsize - m.tp < TxtKeep) refill(m);
          if (m.tp >= m.tsize) fail();
          int len = 0;
          while (m.tp < m.tsize) {
            // One character is kept for the closing zero, and a longer line is refused instead of
            // cut.
            if (len >= GmfStrLen - 1) fail();
            const char ch = m.text[m.tp++];
            s[len++] = ch;
            if (ch == '\n') break;
          }
          s[len] = 0;
        }
      }
    }
  } else {
    const unsigned char* p = read_binary_line(m, k);
    for (int j = 0; j < k.nvals; j++) {
      const char c = k.fmt[static_cast<std::size_t>(j)];
      unsigned char w[8];
      if (c == 'i' || c == 'r') {
        // Integers are wide in version 4 and reals wherever the real width is not 32, so the two
        // sizes are chosen independently. The bytes are swapped in the copy w and the line buffer
        // keeps the file's order.
        const int sz = (c == 'i' ? wide : !single) ? 8 : 4;
        std::memcpy(w, p, static_cast<std::size_t>(sz));
        p += sz;
        if (m.cod != 1) SwpWrd(w, sz);
        if (c == 'i') {
          std::int64_t v;
          if (sz == 8) {
            std::memcpy(&v, w, 8);
          } else {
            std::int32_t x;
            std::memcpy(&x, w, 4);
            v = x;
          }
          m.iv[static_cast<std::size_t>(j)] = v;
        } else if (sz == 8) {
          std::memcpy(&m.rv[static_cast<std::size_t>(j)], w, 8);
        } else {
          float x;
          std::memcpy(&x, w, 4);
          m.rv[static_cast<std::size_t>(j)] = x;
        }
      } else if (c == 'c') {
        if (!std::memchr(p, 0, GmfStrLen)) fail();  // an unterminated string is refused
        std::memcpy(m.sv[static_cast<std::size_t>(ns++)].data(), p, GmfStrLen);
        p += GmfStrLen;
      }
    }
  }
  // Counted once all values are decoded, so a failed line does not count as read.
  m.curlin++;
}

// A binary line in the machine's byte order without strings, straight into the caller's arrays
// (integers and reals in the order of the expanded format): the values get_line gives.
void get_binary_line(Msh& m, int code, std::int64_t* ints, double* reals) {
  const KwdRec& k = m.kwd[code];
  if (m.mod != GmfRead || m.curkwd != code || m.curlin >= k.count) fail();
  const unsigned char* p = read_binary_line(m, k);
  const bool wide = m.ver == 4, single = m.realw == 32;
  const char* f = k.fmt.data();
  for (int j = 0; j < k.nvals; j++) {
    // Here integers and reals are each packed from the start of their own array, unlike get_line,
    // which leaves gaps. No bytes are skipped for other letters, so the caller has to exclude
    // formats with strings.
    if (f[j] == 'i') {
      if (wide) {
        std::memcpy(ints, p, 8);
        p += 8;
      } else {
        std::int32_t x;
        std::memcpy(&x, p, 4);
        *ints = x;
        p += 4;
      }
      ++ints;
    } else if (f[j] == 'r') {
      if (single) {
        float x;
        std::memcpy(&x, p, 4);
        *reals = x;
        p += 4;
      } else {
        std::memcpy(reals, p, 8);
        p += 8;
      }
      ++reals;
    }
  }
  m.curlin++;
}

// Writes the line that the caller has placed in m.iv, m.rv and m.sv, indexed as get_line leaves
// them. More lines than the count announced are refused.
void set_line(Msh& m, int code) {
  KwdRec& k = m.kwd[code];
  if (m.mod != GmfWrite || m.curkwd != code || m.curlin >= k.count) fail();
  const bool wide = m.ver == 4;
  const bool single = m.realw == 32;
  int ns = 0;
  if (m.asc()) {
    // A text line cannot hold a string with a line break: it would not read back.
    for (int j = 0; j < k.nstr; j++)
      if (std::strchr(m.sv[static_cast<std::size_t>(j)].data(), '\n')) fail();
    // Room for the whole line is reserved at once, as p runs through the buffer without further
    // checks: each value, each string with its blank, and the newline.
    char* p = txt_room(m, TxtVal * static_cast<std::size_t>(k.nvals) + (GmfStrLen + 1) * static_cast<std::size_t>(k.nstr) + 1);
    for (int j = 0; j < k.nvals; j++) {
      const char c = k.fmt[static_cast<std::size_t>(j)];
      if (c == 'i') {
        const std::int64_t v = m.iv[static_cast<std::size_t>(j)];
        p = put_int(p, wide ? v : static_cast<std::int32_t>(v));
        *p++ = ' ';
      } else if (c == 'r') {
        p = put_real(p, m.rv[static_cast<std::size_t>(j)], single);
        *p++ = ' ';
      } else if (c == 'c') {
        p = txt_str(p, m.sv[static_cast<std::size_t>(ns++)].data());
        *p++ = ' ';
      }
    }
    *p++ = '\n';
    txt_end(m, p);
  } else {
    const std::size_t lb = static_cast<std::size_t>(k.nwords) * 4;
    if (m.blk.size() < BlkFlush + lb) m.blk.resize(BlkFlush + lb);
    unsigned char* p = m.blk.data() + m.blkfill;
    for (int j = 0; j < k.nvals; j++) {
      const char c = k.fmt[static_cast<std::size_t>(j)];
      if (c == 'i') {
        const std::int64_t v = m.iv[static_cast<std::size_t>(j)];
        if (wide) {
          std::memcpy(p, &v, 8);
          p += 8;
        } else {
          const std::int32_t x = static_cast<std::int32_t>(v);
          std::memcpy(p, &x, 4);
          p += 4;
        }
      } else if (c == 'r') {
        const double v = m.rv[static_cast<std::size_t>(j)];
        if (single) {
          const float x = static_cast<float>(v);
          std::memcpy(p, &x, 4);
          p += 4;
        } else {
          std::memcpy(p, &v, 8);
          p += 8;
        }
      } else if (c == 'c') {
        std::memcpy(p, m.sv[static_cast<std::size_t>(ns++)].data(), GmfStrLen);
        p += GmfStrLen;
      }
    }
    m.blkfill += static_cast<std::int64_t>(lb);
    // Flushing once the mark is passed keeps the fill at or below BlkFlush on entry, so the next
    // line fits in the spare room.
    if (m.blkfill > BlkFlush) flush_blk(m);
  }
  m.curlin++;
}

}  // namespace gmf_detail

using namespace gmf_detail;

// The two arguments after mode depend on it: pointers to int that receive version and dimension
// when reading, the two int values themselves when writing. The result is the handle, or 0 for any
// failure.
std::int64_t GmfOpenMesh(const char* name, int mode, ...) {
  if (!name || std::strlen(name) + 7 >= GmfStrSiz) return 0;
  const int form = form_of(name);
  if (!form || (mode != GmfRead && mode != GmfWrite)) return 0;
  va_list ap;
  va_start(ap, mode);
  int* pver = nullptr;
  int* pdim = nullptr;
  int ver = 0, dim = 0;
  if (mode == GmfRead) {
    pver = va_arg(ap, int*);
    pdim = va_arg(ap, int*);
  } else {
    ver = va_arg(ap, int);
    dim = va_arg(ap, int);
  }
  va_end(ap);
  Msh* m = nullptr;
  try {
    m = new Msh;
  } catch (const std::exception&) {
    return 0;
  }
  m->name = name;
  m->typ = form;
  m->mod = mode;
  const std::int64_t ok = mode == GmfRead ? open_read(*m, pver, pdim) : open_write(*m, ver, dim);
  if (!ok) {
    m->magic = 0;
    delete m;
    return 0;
  }
  // The handle is the address of the Msh, which belongs to the caller until GmfCloseMesh deletes
  // it.
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(m));
}

// Ends the file and frees the handle whatever happens. For a written file the result is 1 only if
// every step since the open succeeded, so it is the one to check before the file is used.
int GmfCloseMesh(std::int64_t h) {
  Msh* m = handle(h);
  if (!m) return 0;
  int ok = 1;
  if (m->mod == GmfWrite) {
    try {
      if (m->asc()) {
        // The text branch does not go through begin_kwd, which makes this check for binary files,
        // so a last keyword with missing lines has to be caught here.
        if (m->curkwd && m->curlin != m->kwd[m->curkwd].count) m->broken = true;
        char* p = txt_room(*m, 16);
        *p++ = '\n';
        p = txt_str(p, GmfKwdFmt[GmfEnd][0]);
        *p++ = '\n';
        txt_end(*m, p);
        flush_txt(*m);
      } else if (!begin_kwd(*m, GmfEnd, 0, 0, nullptr, 0, 0)) {
        ok = 0;
      }
    } catch (const std::exception&) {
      ok = 0;
    }
    if (m->broken) ok = 0;
  }
  // Closing writes out what the stream still buffers and can fail at that point, which matters for
  // written files and is ignored for read ones.
  if (m->f && std::fclose(m->f) != 0 && m->mod == GmfWrite) ok = 0;
  m->f = nullptr;
  m->magic = 0;
  delete m;
  return ok;
}

// Gives the number of lines, and 0 alike for an absent keyword, an empty one and a bad handle.
// Solution keywords also take pointers for the field count, values per line and types, then degree
// and node count for "hr"; each may be null, and the type array needs one int per field.
std::int64_t GmfStatKwd(std::int64_t h, int code, ...) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  if (k.kind == GmfKwdAbsent) return 0;
  if (k.kind == GmfKwdSolution) {
    va_list ap;
    va_start(ap, code);
    int* nf = va_arg(ap, int*);
    int* nv = va_arg(ap, int*);
    int* tp = va_arg(ap, int*);
    if (nf) *nf = k.nfields;
    if (nv) *nv = k.nvals;
    if (tp)
      for (int i = 0; i < k.nfields; i++) tp[i] = k.types[static_cast<std::size_t>(i)];
    if (GmfKwdFmt[code][2][0] == 'h') {
      int* deg = va_arg(ap, int*);
      int* nod = va_arg(ap, int*);
      if (deg) *deg = k.deg;
      if (nod) *nod = k.nod;
    }
    va_end(ap);
  }
  return k.count;
}

bool GmfUnknownKwd(std::int64_t h, std::string& word, std::int64_t& byte) {
  const Msh* m = handle(h);
  // open_read refuses a text with an unknown word unless lenient is set, so on a normally opened
  // file this reports an unlisted code of a binary one.
  if (!m || m->unknownAt < 0) return false;
  word = m->unknown;
  byte = m->unknownAt;
  return true;
}

// Indexes a text file with a local Msh to find its first unknown word. False covers a binary name,
// a file that fails for another reason and a file without such a word.
bool GmfUnknownWord(const char* name, std::string& word, std::int64_t& byte) {
  if (!name || !(form_of(name) & FrmAsc)) return false;
  Msh m;
  m.name = name;
  m.typ = form_of(name);
  m.mod = GmfRead;
  // Lets open_read succeed in spite of the unknown word, so that the word and its position can be
  // fetched.
  m.lenient = true;
  int ver = 0, dim = 0;
  if (!open_read(m, &ver, &dim)) return false;
  close_stream(m);
  if (m.unknownAt < 0) return false;
  word = m.unknown;
  byte = m.unknownAt;
  return true;
}

int GmfGotoKwd(std::int64_t h, int code) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  try {
    goto_kwd(*m, code);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

int GmfSetKwd(std::int64_t h, int code, std::int64_t count, ...) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  int nf = 0, deg = 0, nod = 0;
  const int* types = nullptr;
  const char* lf = GmfKwdFmt[code][2];
  // The extra arguments are read for solution keywords alone: field count and type array, then
  // degree and node count for "hr". Other keywords must not rely on them.
  if (GmfKwdFmt[code][1][0] && is_sol_fmt(lf)) {
    va_list ap;
    va_start(ap, count);
    nf = va_arg(ap, int);
    types = va_arg(ap, const int*);
    if (lf[0] == 'h') {
      deg = va_arg(ap, int);
      nod = va_arg(ap, int);
    }
    va_end(ap);
  }
  try {
    return begin_kwd(*m, code, count, nf, types, deg, nod);
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads the next line into arrays packed by kind, with 64-bit integers and doubles whatever the
// file's widths.
int GmfGetLinVal(std::int64_t h, int code, std::int64_t* ints, int nints, double* reals, int nreals,
                 char (*strs)[GmfStrLen], int nstrs) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  // When reading, an absent keyword counts as success and leaves the arrays as they are, so
  // callers should look at the line count first.
  if (k.kind == GmfKwdAbsent) return m->mod == GmfRead;
  const int ni = k.nint, nr = k.nreal;
  // The arrays are checked before anything is read, so a refused call does not use up a line.
  if (ni > nints || nr > nreals || k.nstr > nstrs || (ni && !ints) || (nr && !reals) || (k.nstr && !strs))
    return 0;
  // Lines without strings in the machine's own byte order go straight to the caller's arrays; the
  // others are decoded into the handle first and packed below.
  if (m->bin() && m->cod == 1 && k.nstr == 0)
    try {
      get_binary_line(*m, code, ints, reals);
      return 1;
    } catch (const std::exception&) {
      return 0;
    }
  try {
    get_line(*m, code);
  } catch (const std::exception&) {
    return 0;
  }
  int a = 0, b = 0, s = 0;
  for (int j = 0; j < k.nvals; j++) {
    const char c = k.fmt[static_cast<std::size_t>(j)];
    if (c == 'i') ints[a++] = m->iv[static_cast<std::size_t>(j)];
    else if (c == 'r') reals[b++] = m->rv[static_cast<std::size_t>(j)];
    else if (c == 'c') {
      std::memcpy(strs[s], m->sv[static_cast<std::size_t>(s)].data(), GmfStrLen);
      s++;
    }
  }
  return 1;
}

// Takes values packed by kind and spreads them to their places in the format. Missing values or a
// string too long give 0 before anything is written, so the line can be set again.
int GmfSetLinVal(std::int64_t h, int code, const std::int64_t* ints, int nints, const double* reals,
                 int nreals, const char* const* strs, int nstrs) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  int a = 0, b = 0, s = 0;
  for (int j = 0; j < k.nvals; j++) {
    const char c = k.fmt[static_cast<std::size_t>(j)];
    if (c == 'i') {
      if (a >= nints || !ints) return 0;
      m->iv[static_cast<std::size_t>(j)] = ints[a++];
    } else if (c == 'r') {
      if (b >= nreals || !reals) return 0;
      m->rv[static_cast<std::size_t>(j)] = reals[b++];
    } else if (c == 'c') {
      if (s >= nstrs || !strs || !strs[s] || std::strlen(strs[s]) >= GmfStrLen) return 0;
      auto& d = m->sv[static_cast<std::size_t>(s)];
      // All GmfStrLen bytes of a string go into a binary file, so the rest of an earlier string
      // has to be cleared.
      d.fill(0);
      std::strcpy(d.data(), strs[s++]);
    }
  }
  try {
    set_line(*m, code);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

int GmfGetLin(std::int64_t h, int code, ...) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  if (k.kind == GmfKwdAbsent) return m->mod == GmfRead;
  try {
    // The line is read and counted before the arguments are looked at, so passing null pointers
    // steps over it.
    get_line(*m, code);
  } catch (const std::exception&) {
    return 0;
  }
  const bool wide = m->ver == 4, single = m->realw == 32;
  va_list ap;
  va_start(ap, code);
  // A solution line goes to a single array of float or double, by the real width. Other keywords
  // take one pointer per value: 64-bit integers in version 4 and int before it.
  if (k.kind == GmfKwdSolution) {
    if (single) {
      if (float* p = va_arg(ap, float*))
        for (int j = 0; j < k.nvals; j++) p[j] = static_cast<float>(m->rv[static_cast<std::size_t>(j)]);
    } else if (double* p = va_arg(ap, double*)) {
      for (int j = 0; j < k.nvals; j++) p[j] = m->rv[static_cast<std::size_t>(j)];
    }
  } else {
    int s = 0;
    for (int j = 0; j < k.nvals; j++) {
      const std::size_t u = static_cast<std::size_t>(j);
      const char c = k.fmt[u];
      if (c == 'i') {
        if (wide) {
          if (auto* p = va_arg(ap, std::int64_t*)) *p = m->iv[u];
        } else if (auto* p = va_arg(ap, int*)) {
          *p = static_cast<int>(m->iv[u]);
        }
      } else if (c == 'r') {
        if (single) {
          if (auto* p = va_arg(ap, float*)) *p = static_cast<float>(m->rv[u]);
        } else if (auto* p = va_arg(ap, double*)) {
          *p = m->rv[u];
        }
      } else if (c == 'c') {
        const char* src = m->sv[static_cast<std::size_t>(s++)].data();
        if (auto* p = va_arg(ap, char*)) std::memcpy(p, src, std::strlen(src) + 1);
      }
    }
  }
  va_end(ap);
  return 1;
}

int GmfSetLin(std::int64_t h, int code, ...) {
  Msh* m = handle(h);
  if (!m || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  // Checked before the arguments are taken, since their number and types follow from the format of
  // the keyword in progress.
  if (m->mod != GmfWrite || m->curkwd != code || k.kind == GmfKwdAbsent) return 0;
  const bool wide = m->ver == 4, single = m->realw == 32;
  bool ok = true;
  va_list ap;
  va_start(ap, code);
  if (k.kind == GmfKwdSolution) {
    if (single) {
      const float* p = va_arg(ap, const float*);
      // A null array is accepted only when the line has no values.
      ok = p || !k.nvals;
      for (int j = 0; ok && j < k.nvals; j++) m->rv[static_cast<std::size_t>(j)] = p[j];
    } else {
      const double* p = va_arg(ap, const double*);
      ok = p || !k.nvals;
      for (int j = 0; ok && j < k.nvals; j++) m->rv[static_cast<std::size_t>(j)] = p[j];
    }
  } else {
    int s = 0;
    for (int j = 0; ok && j < k.nvals; j++) {
      const std::size_t u = static_cast<std::size_t>(j);
      const char c = k.fmt[u];
      if (c == 'i') {
        // Nothing converts variable arguments, so the caller must pass 64-bit integers in version
        // 4 and plain int in the others; a different width would misread this argument and those
        // after it.
        m->iv[u] = wide ? va_arg(ap, std::int64_t) : va_arg(ap, int);
      } else if (c == 'r') {
        // A float passed as a variable argument is promoted to double, so this one type serves
        // both real widths, unlike the pointers in GmfGetLin.
        m->rv[u] = va_arg(ap, double);
      } else if (c == 'c') {
        const char* src = va_arg(ap, const char*);
        // Strings longer than a string value holds are refused, never cut.
        if (!src || std::strlen(src) >= GmfStrLen) {
          ok = false;
        } else {
          auto& d = m->sv[static_cast<std::size_t>(s++)];
          d.fill(0);
          std::strcpy(d.data(), src);
        }
      }
    }
  }
  va_end(ap);
  // Bad arguments stop here, before set_line, so nothing is written and the line count stays.
  if (!ok) return 0;
  try {
    set_line(*m, code);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}
