// Bounded run of the fuzz entry: deterministic mutations and truncations of small valid files in
// both forms. A fault shows as a crash or a sanitizer report.
#include "fuzz/gmf_fuzz.cpp"

#include "gmf_helpers.hpp"

#include <gtest/gtest.h>

using namespace gmftest;

namespace {

// Gives eight files, versions 1 to 4 in text and then in binary. Two file names serve for all of
// them, which works because each file is read back before the next one replaces it.
std::vector<std::vector<unsigned char>> seeds() {
  std::vector<std::vector<unsigned char>> out;
  for (int bin = 0; bin < 2; bin++) {
    for (int ver = 1; ver <= 4; ver++) {
      const int dim = ver % 2 ? 3 : 2;
      const std::string name = std::string("seed") + (bin ? ".meshb" : ".mesh");
      const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, ver, dim);
      // Adds a seed whose real width is declared in the file instead of following from its
      // version.
      if (ver == 3) GmfSetFloatPrecision(h, 32);
      const std::int64_t nv = 4;
      double crd[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      int ref[4] = {1, 2, 3, 4};
      GmfSetKwd(h, GmfVertices, nv);
      // In two dimensions the block takes two values from each row of three, and the third is
      // skipped.
      GmfSetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, dim, crd[0], crd[3], GmfInt, &ref[0], &ref[3]);
      int tri[2][4] = {{1, 2, 3, 7}, {1, 3, 4, 8}};
      GmfSetKwd(h, GmfTriangles, 2);
      GmfSetBlock(h, GmfTriangles, 1, 2, 0, nullptr, nullptr, GmfIntVec, 4, tri[0], tri[1]);
      const int types[2] = {GmfSca, GmfSymMat};
      GmfSetKwd(h, GmfSolAtVertices, 2, 2, types);
      double s[2][7] = {{1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}};
      // A scalar and a symmetric matrix make 1 + 3 = 4 values in two dimensions and 1 + 6 = 7 in
      // three. The rows stay seven doubles apart in both.
      GmfSetBlock(h, GmfSolAtVertices, 1, 2, 0, nullptr, nullptr, GmfDoubleVec, 1 + dim * (dim + 1) / 2, s[0], s[1]);
      const int ho[1] = {GmfVec};
      GmfSetKwd(h, GmfHOSolAtEdgesP2, 1, 1, ho, 2, 3);
      // One vector at three nodes uses nine values in three dimensions and the first six in two.
      double hv[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
      GmfSetLin(h, GmfHOSolAtEdgesP2, hv);
      GmfSetKwd(h, GmfReferenceStrings, 1);
      if (ver == 4) GmfSetLin(h, GmfReferenceStrings, std::int64_t{1}, std::int64_t{2}, "wall");
      else GmfSetLin(h, GmfReferenceStrings, 1, 2, "wall");
      GmfSetKwd(h, GmfTime, 1);
      GmfSetLin(h, GmfTime, 0.5);
      GmfWriteByteFlow(h, "fuzzing bytes", 13);
      GmfCloseMesh(h);
      out.push_back(read_file(name));
    }
  }
  return out;
}

// A 64-bit xorshift generator. The state must not be 0, since shifts and xors of 0 give 0 for
// ever.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Gives 0 to n - 1, and 0 for n = 0, which avoids a division by zero but is no valid index into
  // an empty buffer.
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
};

// Applies one of seven edits in place. The buffer may arrive empty or become so, hence the size
// checks before indexing.
void mutate(std::vector<unsigned char>& b, Rng& r) {
  static const std::int64_t words[] = {0, 1, -1, 2, 3, 4, 54, 62, 126, 155, 199, 200, 1000, 1001, 9000, 16777216,
                                       INT32_MAX, INT32_MIN, std::int64_t{1} << 40, INT64_MAX};
  static const char* tokens[] = {"Vertices", "End", "ByteFlow", "#", "-1", "99999999999", "1e308", "nan",
                                 "Comments", "SolAtVertices", "HOSolAtEdgesP2", "0", "\n", "Dimension"};
  switch (r.below(7)) {
    case 0:  // flip bits
      for (int k = 0; k < 3 && !b.empty(); k++) b[r.below(b.size())] ^= static_cast<unsigned char>(1u << r.below(8));
      break;
    case 1:  // a random byte
      if (!b.empty()) b[r.below(b.size())] = static_cast<unsigned char>(r.next());
      break;
    case 2:  // truncate
      // The + 1 lets the new size be anything from 0 to the present size, so the file may end up
      // empty or unchanged.
      b.resize(r.below(b.size() + 1));
      break;
    case 3: {  // an extreme 4- or 8-byte word at an aligned offset
      const std::int64_t v = words[r.below(sizeof words / sizeof words[0])];
      const std::size_t w = r.below(2) ? 8 : 4;
      if (b.size() >= w) {
        // Chooses among the multiples of 4 at which w bytes still fit: with 20 bytes and w = 8
        // these are 0, 4, 8 and 12.
        const std::size_t at = r.below((b.size() - w) / 4 + 1) * 4;
        // With w = 4 only the first four bytes of v are copied. On a little-endian machine 2^40
        // then becomes 0 and INT64_MAX becomes -1.
        std::memcpy(&b[at], &v, w);
      }
      break;
    }
    case 4: {  // insert random bytes
      const std::size_t at = r.below(b.size() + 1), n = 1 + r.below(16);
      std::vector<unsigned char> ins(n);
      for (auto& c : ins) c = static_cast<unsigned char>(r.next());
      b.insert(b.begin() + static_cast<long>(at), ins.begin(), ins.end());
      break;
    }
    case 5: {  // delete a range
      if (b.empty()) break;
      // Removes 1 to 32 bytes, but no more than remain after at.
      const std::size_t at = r.below(b.size()), n = std::min(b.size() - at, 1 + r.below(32));
      b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
      break;
    }
    default: {  // a token inserted as text
      // The blanks keep the token a word of its own in the text form, even when it lands inside
      // another word.
      const std::string t = std::string(" ") + tokens[r.below(sizeof tokens / sizeof tokens[0])] + " ";
      const std::size_t at = r.below(b.size() + 1);
      b.insert(b.begin() + static_cast<long>(at), t.begin(), t.end());
      break;
    }
  }
}

}  // namespace

TEST(GmfFuzz, BoundedRunOverMutatedFiles) {
  const auto base = seeds();
  ASSERT_EQ(base.size(), 8u);
  // The seeds themselves are read whole, in both forms.
  for (const auto& s : base) LLVMFuzzerTestOneInput(s.data(), s.size());
  Rng r{0x9e3779b97f4a7c15ull};
  int opened = 0;
  for (int it = 0; it < 3000; it++) {
    // The seeds take turns, so 3000 rounds give each of the eight 375 turns.
    auto b = base[static_cast<std::size_t>(it) % base.size()];
    const int nmut = 1 + static_cast<int>(r.below(3));
    // Successive edits work on the same copy, so their damage adds up.
    for (int k = 0; k < nmut; k++) mutate(b, r);
    opened += gmffuzz::run_one(b.data(), b.size());
  }
  // Many damaged files still open: the run reaches the readers, not only the header checks.
  EXPECT_GT(opened, 300);
}
