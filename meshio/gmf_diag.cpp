// Diagnosis of GMF files that do not open: the header, then the keyword index, read again on their
// own so that the library's reading path stays as it is.
#include "meshio/gmf_diag.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "meshio/gmflib.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// Works out one line of text saying why a GMF file does not open. The library's own open is tried
// first, and when it fails the file is opened again and walked from the start, by the binary or
// the text walker according to the name's ending. Each walker stops at the first inconsistency it
// meets and has a general sentence for when it meets none. An empty reason means there is nothing
// to explain, be the file missing or readable, and the printing functions at the end rely on that.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// All three numbers are handed to snprintf whatever the format uses, and unused ones are ignored,
// so a format may hold up to three %lld and no other conversion. Text is cut at 511 characters,
// which is why names are joined on outside.
std::string format(const char* fmt, long long a = 0, long long b = 0, long long c = 0) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// The name must be longer than the suffix, so a bare ".mesh" has no ending, the same rule as
// form_of in the library.
bool ends_with(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// The code may come straight from a damaged file, so it is checked before it indexes the table.
const char* kwd_name(int code) { return code >= 0 && code <= GmfMaxKwd ? GmfKwdFmt[code][0] : "?"; }

// Integers per line of the element keywords whose size the diagnosis checks (0: not checked).
int ints_per_line(int code) {
  // The counts include the reference: an edge is two vertices and a reference, hence 3. Vertices
  // are left to the callers because their line depends on the dimension.
  switch (code) {
    case GmfEdges: return 3;
    case GmfTriangles: return 4;
    case GmfQuadrilaterals: case GmfTetrahedra: return 5;
    case GmfPyramids: return 6;
    case GmfPrisms: return 7;
    case GmfHexahedra: return 9;
    case GmfCorners: case GmfRequiredVertices: return 1;
    default: return 0;
  }
}

// Bytes per line of a checked keyword in a binary file; 0 when not checked.
long long binary_line_bytes(int code, int ver, int dim) {
  // Version 4 widens integers to 8 bytes and version 1 narrows reals to 4. In version 2 with
  // dimension 3 a vertex line takes 3 * 8 + 4 = 28 bytes and a tetrahedron 5 * 4 = 20.
  const int iw = ver == 4 ? 8 : 4, rw = ver == 1 ? 4 : 8;
  if (code == GmfVertices) return (long long)dim * rw + iw;
  return (long long)ints_per_line(code) * iw;
}

// Reads numbers at the stream's current position and gives false on a short read. It borrows the
// stream, and swap has to be set from the byte-order word before anything else is read.
struct Reader {
  std::FILE* f;
  bool swap;
  bool word(std::int32_t& v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    if (swap) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    std::memcpy(&v, b, 4);
    return true;
  }
  bool dword(std::int64_t& v) {
    unsigned char b[8];
    if (std::fread(b, 1, 8, f) != 8) return false;
    if (swap)
      for (int i = 0, j = 7; i < j; ++i, --j) std::swap(b[i], b[j]);
    std::memcpy(&v, b, 8);
    return true;
  }
  // Positions take 4 bytes up to version 2 and 8 from version 3. The narrow form keeps its sign,
  // so a negative position is still seen as negative by the caller.
  bool pos(int ver, std::int64_t& p) {
    if (ver >= 3) return dword(p);
    std::int32_t w;
    if (!word(w)) return false;
    p = w;
    return true;
  }
};

// Checks the header fields in file order, since the width of each later field depends on the
// version, then follows the chain of "next keyword" positions.
std::string binary_reason(std::FILE* f, long long size) {
  std::int32_t code = 0;
  Reader r{f, false};
  if (!r.word(code)) return "the file is shorter than its header";
  if (code != 1) {
    if (code != 16777216) return format("byte-order code %lld in the header, neither 1 nor its byte-swapped form", code);
    r.swap = true;
  }
  std::int32_t ver = 0, kwd = 0, dim = 0;
  if (!r.word(ver)) return "the file is shorter than its header";
  if (ver < 1 || ver > 4) return format("version %lld in the header (1 to 4 are read)", ver);
  if (!r.word(kwd)) return "the file is shorter than its header";
  if (kwd != GmfDimension) return format("keyword code %lld after the version where Dimension (3) is expected", kwd);
  std::int64_t next = 0;
  if (!r.pos(ver, next)) return "the file is shorter than its header";
  if (!r.word(dim)) return "the file is shorter than its header";
  if (dim != 2 && dim != 3) return format("dimension %lld in the header (2 or 3 are read)", dim);
  std::int64_t at = 8;  // the Dimension keyword follows the byte-order word and the version
  code = GmfDimension;
  while (true) {
    // The link just read is judged before it is followed, so code and at still name the keyword
    // that holds it. As each position must exceed the last and stay within the file, the walk
    // ends.
    if (next < 0 || next > size)
      return "keyword " + std::string(kwd_name(code)) +
             format(" at byte %lld: its section is said to end at byte %lld, past the end of the file (%lld bytes)",
                    at, next, size);
    if (next != 0 && next <= at)
      return "keyword " + std::string(kwd_name(code)) +
             format(" at byte %lld: its section is said to end at byte %lld, before it starts", at, next);
    if (next == 0) break;
    at = next;
    if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0 || !r.word(code) || !r.pos(ver, next))
      return format("the file ends inside the keyword header at byte %lld", at);
    if (code == GmfEnd) break;
    // Codes outside the table and keywords without a known line size give 0 and are stepped over
    // by their link alone.
    const long long lb = code >= 1 && code <= GmfMaxKwd ? binary_line_bytes(code, ver, dim) : 0;
    if (lb <= 0) continue;
    std::int64_t count = 0;
    std::int32_t count32 = 0;
    const bool read = ver == 4 ? r.dword(count) : r.word(count32);
    if (ver != 4) count = count32;
    if (!read)
      return "the file ends inside the count of keyword " + std::string(kwd_name(code)) + format(" at byte %lld", at);
    // The stream stands just after the count, so this is the room left for lines. A zero link
    // marks the last keyword, whose section runs to the end of the file.
    const long long body = (next ? next : size) - (long long)ftello(f);
    // Dividing the room avoids the overflow that count * lb could give with a damaged count.
    if (count < 0 || (lb > 0 && count > body / lb))
      return "keyword " + std::string(kwd_name(code)) +
             format(" at byte %lld: its count %lld is wrong, that many lines do not fit in its %lld bytes "
                    "(truncated or damaged file)",
                    at, count, body);
    // Size of a vertex line in the other dimension: 5 - 2 * dim is +1 for 2 and -1 for 3. In
    // version 2 with dimension 2, lb is 20 and other is 28, so 5 vertices in 140 bytes match the
    // other size and not their own.
    const long long other = lb + (5 - 2 * dim) * (ver == 1 ? 4 : 8);
    if (code == GmfVertices && count > 0 && body != count * lb && body == count * other)
      return format("the header's Dimension is %lld while the Vertices hold %lld coordinates each: the dimension and the data disagree",
                    dim, 5 - dim);
  }
  return "a keyword section cannot be indexed";
}

// Searches upward, so a name listed more than once gives its lowest code; 0 means no keyword.
int keyword_code(const char* word) {
  for (int c = 1; c <= GmfMaxKwd; ++c)
    if (std::strcmp(GmfKwdFmt[c][0], word) == 0) return c;
  return 0;
}

// A word longer than the reader's token ends the look at a text file: no keyword or value is that
// long, and a file of one endless word (the zeros of a sparse file) is not read through.
struct OverlongWord {};

// Both lambdas work on the one buffer tok, which the messages quote. Values between keywords need
// no parsing: they name no keyword and are passed over like other words.
std::string ascii_scan(std::FILE* f, long long size) {
  char tok[GmfStrSiz];
  auto next = [&]() -> bool {
    int c;
    for (;;) {
      do c = std::getc(f);
      while (c != EOF && std::isspace(c));
      if (c != '#') break;
      do c = std::getc(f);
      while (c != EOF && c != '\n');
    }
    if (c == EOF) return false;
    int n = 0;
    while (c != EOF && !std::isspace(c) && n < GmfStrSiz - 1) tok[n++] = char(c), c = std::getc(f);
    if (c != EOF && !std::isspace(c)) throw OverlongWord{};
    tok[n] = 0;
    // The separator goes back so that the stream stands right after the token; the byte position
    // computed for messages depends on it.
    if (c != EOF) std::ungetc(c, f);
    return true;
  };
  auto number = [&](long long& v) {
    if (!next()) return false;
    char* end = nullptr;
    // The whole token must be digits with an optional sign, so "12x" is refused.
    v = std::strtoll(tok, &end, 10);
    return end != tok && *end == 0;
  };
  bool found = false;
  while (!found && next()) found = std::strcmp(tok, "MeshVersionFormatted") == 0;
  if (!found) return "no MeshVersionFormatted header";
  long long ver = 0, dim = 0;
  if (!number(ver)) return std::string("the version after MeshVersionFormatted is \"") + tok + "\", not a number";
  if (ver < 1 || ver > 4) return format("version %lld in the header (1 to 4 are read)", ver);
  found = false;
  while (!found && next()) found = std::strcmp(tok, "Dimension") == 0;
  if (!found) return "no Dimension after the version";
  if (!number(dim) || (dim != 2 && dim != 3)) return std::string("dimension \"") + tok + "\" in the header (2 or 3 are read)";
  while (next()) {
    const int code = keyword_code(tok);
    if (code == 0 || GmfKwdFmt[code][1][0] == 0) continue;
    const long long at = (long long)ftello(f) - (long long)std::strlen(tok);
    long long count = 0;
    if (!number(count) || count < 0)
      return "keyword " + std::string(kwd_name(code)) + format(" at byte %lld: its count is not a number", at);
    const long long per = code == GmfVertices ? dim + 1 : ints_per_line(code);
    // Each value takes at least one byte of text. In a file of 100 bytes with dimension 3, a
    // vertex has 4 values, so a count above 25 cannot be true.
    if (per > 0 && count > size / per)
      return "keyword " + std::string(kwd_name(code)) +
             format(" at byte %lld: its count %lld is wrong, that many lines cannot fit in a file of %lld bytes", at, count,
                    size);
  }
  return "a keyword section cannot be indexed";
}

std::string ascii_reason(std::FILE* f, long long size) {
  try {
    return ascii_scan(f, size);
  } catch (const OverlongWord&) {
    return format("a word of more than %lld characters, longer than any keyword or value", GmfStrSiz - 1);
  }
}

}  // namespace

std::string gmf_unreadable_reason(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? std::string() : std::strerror(errno);
  {
    int ver = 0, dim = 0;
    // A file the library opens needs no reason, whatever the walkers would think of it; the handle
    // is closed at once.
    const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
    if (h != 0) {
      GmfCloseMesh(h);
      return std::string();
    }
  }
  // the file as every reader opens it: a device or a pipe is not opened (the open of a pipe
  // waits for a writer), nor a file longer than the memory
  errno = 0;
  File f(vardoa_openread(name.c_str(), "rb"));
  if (!f) {
    // errno was cleared before the open, so a failure that sets none is reported as an
    // input/output error. ENOENT here means the file went away after the stat, and counts as
    // missing.
    const int err = errno != 0 ? errno : EIO;
    if (err == ENOENT) return std::string();
    return vardoa_openreadwhy(name.c_str(), err) + ", not read";
  }
  std::string word;
  std::int64_t byte = 0;
  // This comes before the walkers because the text walker passes over unknown words without
  // remark.
  if (GmfUnknownWord(name.c_str(), word, byte))
    return "\"" + word + format("\" AT BYTE %lld, WHICH NAMES NO KEYWORD: A DAMAGED KEYWORD, WHAT FOLLOWS IT UP TO THE "
                                "NEXT KEYWORD WOULD BE LOST",
                                (long long)byte);
  const long long size = (long long)st.st_size;
  if (size == 0) return "the file is empty";
  const bool binary = ends_with(name, ".meshb") || ends_with(name, ".solb");
  if (!binary && !ends_with(name, ".mesh") && !ends_with(name, ".sol")) return "the name has no GMF ending";
  return binary ? binary_reason(f.get(), size) : ascii_reason(f.get(), size);
}

bool gmf_explain_mesh(const std::string& base) {
  auto explain = [](const std::string& file) {
    const std::string why = gmf_unreadable_reason(file);
    if (!why.empty()) std::fprintf(stderr, "  ## ERROR: MESH DATA FILE %s IS INVALID: %s \n", file.c_str(), why.c_str());
    return !why.empty();
  };
  if (ends_with(base, ".meshb") || ends_with(base, ".mesh")) return explain(base);
  // The binary name is explained first and its result kept, so that both files are looked at even
  // when the first one already gave a line.
  const bool binary = explain(base + ".meshb");
  return explain(base + ".mesh") || binary;
}

void gmf_refuse_mesh(const std::string& base) {
  if (!gmf_explain_mesh(base)) std::fprintf(stderr, "  ## ERROR: MESH DATA FILE %s.mesh[b] NOT FOUND ! \n", base.c_str());
}
