// The size-source file: one record per source line, its parts found by whole keywords.
#include "metric/vardoa_source.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Writes by length, not up to a terminating zero, so a text with a zero byte in it reaches the
// file complete. An existing file of that name is replaced.
void put_source_file(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct Read {
  std::string out;
  // Comes out as -1 when the reader returns normally and as 14 when it refuses the file.
  int code;
};

// Each call overwrites sizes.src in the working folder, and the tests look for that name in the
// messages.
Read read_file(msh& m, const std::string& text) {
  put_source_file("sizes.src", text);
  auto [out, code] = capture::captured([&] { vardoa_readsource("sizes.src", &m); });
  return {out, code};
}

}  // namespace

TEST(SizeSourceFile, LinesGiveTheirRecords) {
  readers::InDir dir_("sizesourcefile_linesgivetheirrecords");
  ASSERT_TRUE(dir_.ok());
  struct Case {
    const char* text;
    int nsrc;
    int type, active, bbtype;
    std::vector<int> refs;
    std::vector<double> bb, h;
    const char* printed;  // a line the reader prints ("" for none)
  };
  // A minus joins the number before it, even across a space: 5-8 gives 5, 6, 7, 8, and 10 -9 gives
  // 10, then 9. With nothing before it the range starts at 1, so -3 gives 1, 2, 3. A falling range
  // puts its first number in front and then climbs: 8-5 gives 8, 5, 6, 7. Repeats are kept: 2-2
  // gives 2 twice. A single size fills all three entries of h. A box of six numbers is stored as
  // written with bbtype 1; one of four has bbtype 2 and its last number squared, 0.5 becoming
  // 0.25.
  const std::vector<Case> cases = {
      {"# only a comment\n\n   \n# another\n", 0, 0, 0, 0, {}, {}, {}, "  0 source(s) defined \n"},
      {"surface 1 2 h 0.1\n", 1, 1, 1, 0, {1, 2}, {}, {0.1, 0.1, 0.1}, "  1 source(s) defined \n"},
      {"surface h 0.1\n", 1, 1, 1, 0, {}, {}, {0.1, 0.1, 0.1}, ""},
      {"surface 4 boundingbox 0 1 0 1 h 0.1\n", 1, 1, 1, 2, {4}, {0, 1, 0, 1}, {0.1, 0.1, 0.1}, ""},
      {"volume boundingbox 0 1 2 3 4 5 h 0.1 0.2 0.3\n", 1, 2, 1, 1, {}, {0, 1, 2, 3, 4, 5}, {0.1, 0.2, 0.3}, ""},
      {"volume h 0.5", 1, 2, 1, 0, {}, {}, {0.5, 0.5, 0.5}, ""},  // no final newline
      {"surface 3 5-8 10 -9 h 0.01\n", 1, 1, 1, 0, {3, 5, 6, 7, 8, 10, 9}, {}, {0.01, 0.01, 0.01}, ""},
      {"surface -3 8-5 h 0.01\n", 1, 1, 1, 0, {1, 2, 3, 8, 5, 6, 7}, {}, {0.01, 0.01, 0.01}, ""},
      {"surface 2 2-2 h 0.01\n", 1, 1, 1, 0, {2, 2}, {}, {0.01, 0.01, 0.01}, ""},
      {"surface 4 boundingbox 0 0 0 0.5 h 0.2\n", 1, 1, 1, 2, {4}, {0, 0, 0, 0.25}, {0.2, 0.2, 0.2}, ""},
      {"  volume   h 1e-2 2E-2 .3 boundingbox -1 1 -1 1 -1 1\n", 1, 2, 1, 1, {}, {-1, 1, -1, 1, -1, 1},
       {0.01, 0.02, 0.3}, ""},
      {"volume surface 2 h 0.1\n", 1, 2, 1, 0, {2}, {}, {0.1, 0.1, 0.1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    msh m;
    const Read r = read_file(m, c.text);
    EXPECT_EQ(r.code, -1);
    EXPECT_TRUE(capture::has(r.out, " %%% reading source sizes.src \n\n reading sizes sources \n  % sizes.src OPENED \n"));
    EXPECT_TRUE(capture::has(r.out, c.printed)) << r.out;
    ASSERT_EQ(m.nsrc, c.nsrc);
    // A file with no source line is still a file taken, so the array exists although it has no
    // record to look at. A null pointer is what the refused files leave.
    ASSERT_NE(m.sources, nullptr);
    if (c.nsrc == 0) continue;
    const SizeSource& s = vardoa_sources(&m)[0];
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.active, c.active);
    EXPECT_EQ(s.bbtype, c.bbtype);
    // Compares order and repeats too, not just which references are present.
    EXPECT_EQ(s.ref, c.refs);
    for (std::size_t i = 0; i < c.bb.size(); ++i) EXPECT_DOUBLE_EQ(s.bb[i], c.bb[i]);
    for (std::size_t i = 0; i < c.h.size(); ++i) EXPECT_DOUBLE_EQ(s.h[i], c.h[i]);
  }
}

TEST(SizeSourceFile, BoundaryLayerLinesCountAndLeaveTheLastRecordsEmpty) {
  readers::InDir dir_("sizesourcefile_boundarylayerlinescountandleavethelastrecordsempty");
  ASSERT_TRUE(dir_.ok());
  msh m;
  const Read r = read_file(m, "boundarylayer 3\nsurface 4 h 0.1\n# note\nvolume h 0.5\n");
  EXPECT_TRUE(capture::has(r.out, "  3 source(s) defined \n"));
  // The boundarylayer line is counted but makes no record, and the comment line is not counted.
  // The surface and volume records therefore move up to places 0 and 1, and the third place stays
  // empty.
  ASSERT_EQ(m.nsrc, 3);
  const SizeSource* s = vardoa_sources(&m);
  EXPECT_EQ(s[0].type, kSourceSurface);
  EXPECT_EQ(s[1].type, kSourceVolume);
  EXPECT_EQ(s[2].type, kSourceEmpty);
  EXPECT_EQ(s[2].active, 0);
  EXPECT_TRUE(s[2].ref.empty());
}

TEST(SizeSourceFile, AFileOfManySourcesKeepsThemAll) {
  readers::InDir dir_("sizesourcefile_afileofmanysourceskeepsthemall");
  ASSERT_TRUE(dir_.ok());
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "surface " + std::to_string(i) + " h 0.1\n";
  msh m;
  read_file(m, text);
  ASSERT_EQ(m.nsrc, 300);
  // Record i - 1 belongs to reference i, so the last one shows that the array grew without losing
  // its end.
  EXPECT_EQ(vardoa_sources(&m)[299].ref, std::vector<int>{300});
}

TEST(SizeSourceFile, LibraryLinesNameTheirFunctionsByWholeWords) {
  readers::InDir dir_("sizesourcefile_librarylinesnametheirfunctionsbywholewords");
  ASSERT_TRUE(dir_.ok());
  struct Case {
    const char* text;
    int type;
    const char* lib;
    const char* fun;
    const char* dist;
    std::vector<int> refs;
  };
  // The word distfun contains fun, so a search for the bare letters would take the wrong name in
  // the first and third rows. A line with distfun gives the distance type whether or not fun is
  // there; fun alone gives the metric type. A surface part adds references without changing the
  // type.
  const std::vector<Case> cases = {
      {"library sub/lib.so distfun d fun f\n", kSourceLibDistance, "sub/lib.so", "f", "d", {}},
      {"library ./libsizes.so fun mysize\n", kSourceLibMetric, "./libsizes.so", "mysize", "", {}},
      {"library ./libsizes.so distfun mydist surface 4 6-7\n", kSourceLibDistance, "./libsizes.so", "", "mydist",
       {4, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    msh m;
    const Read r = read_file(m, c.text);
    ASSERT_EQ(m.nsrc, 1);
    const SizeSource& s = vardoa_sources(&m)[0];
    EXPECT_EQ(s.type, c.type);
    // The source file is named without a folder here, so the path stays as written. The test with
    // srcdir below shows the folder being put in front.
    EXPECT_EQ(s.libname, c.lib);
    EXPECT_EQ(s.funname, c.fun);
    EXPECT_EQ(s.distname, c.dist);
    EXPECT_EQ(s.ref, c.refs);
    EXPECT_EQ(s.lib, nullptr);  // opened when first used
    EXPECT_TRUE(capture::has(r.out, std::string(" library  name ") + c.lib + " \n")) << r.out;
    EXPECT_TRUE(capture::has(r.out, " source type " + std::to_string(c.type) + " \n"));
  }
}

TEST(SizeSourceFile, AMissingFileEndsTheRunNamingIt) {
  readers::InDir dir_("sizesourcefile_amissingfileendstherunnamingit");
  ASSERT_TRUE(dir_.ok());
  msh m;
  // Makes sure that no file of this name is there, whatever an earlier run left behind.
  std::remove("absent.src");
  auto [out, code] = capture::captured([&] { vardoa_readsource("absent.src", &m); });
  EXPECT_EQ(code, 14);
  EXPECT_TRUE(capture::has(out, "absent.src")) << out;
  EXPECT_TRUE(capture::has(out, "CANNOT OPEN")) << out;
  // The mesh keeps its initial state, so a failed reading leaves no half-built list.
  EXPECT_EQ(m.nsrc, 0);
  EXPECT_EQ(m.sources, nullptr);
  // nothing named: nothing done, nothing printed
  const std::string quiet = capture::output_of([&] { vardoa_readsource(nullptr, &m); });
  EXPECT_EQ(quiet, "");
}

TEST(SizeSourceFile, ReferenceListsStopAtCommasWordsAndTheirLimit) {
  readers::InDir dir_("sizesourcefile_referencelistsstopatcommaswordsandtheirlimit");
  ASSERT_TRUE(dir_.ok());
  struct Case {
    const char* text;
    int limit;
    std::vector<int> refs;
  };
  // The bare list parsers stop quietly at a comma or a word and keep what came before, whereas the
  // file reader refuses such a line. The limit cuts the list short: of 4 5 6, a limit of 2 leaves
  // one number and a limit of 3 leaves two.
  const std::vector<Case> cases = {
      {" 1,2", 100, {1}},       {" 3 5-8", 100, {3, 5, 6, 7, 8}}, {" 4 x 5", 100, {4}},
      {" 4 5 6", 2, {4}},       {" 4 5 6", 3, {4, 5}},             {"", 100, {}},
      {" -2 7", 100, {1, 2, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Works in two passes over the same text and limit: the first counts, so that the list can be
    // sized, and the second fills it.
    const int n = vardoa_parsenlist(c.text, c.limit);
    ASSERT_EQ(n, int(c.refs.size()));
    // The additional entry keeps the list from being empty when the count is 0, so the second pass
    // still gets a usable pointer.
    std::vector<int> list(std::size_t(n) + 1, -1);
    int got = 0;
    vardoa_parselist(c.text, c.limit, n, got, list.data());
    // Cut to the number actually filled in, so a disagreement between the two passes shows in the
    // comparison.
    list.resize(std::size_t(got));
    EXPECT_EQ(list, c.refs);
  }
}

TEST(SizeSourceFile, ALibraryIsLoadedOnlyByItsPathFromTheSourceFilesFolder) {
  readers::InDir dir_("sizesourcefile_alibraryisloadedonlybyitspath");
  ASSERT_TRUE(dir_.ok());
  // A library that would leave a mark when loaded, in the working folder and in a folder "srcdir"
  // beside it that holds the source file.
  put_source_file("marker.c", "#include <stdio.h>\n__attribute__((constructor)) static void mark(void) {\n"
                              "  FILE* f = fopen(\"loaded.mark\", \"w\"); if (f) fclose(f); }\n"
                              "void size(void) {}\n");
  if (std::system("cc -shared -fPIC -o libmark.so marker.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  // The copy is a second file to the loader, so each of the two runs its constructor when first
  // loaded. A single file used by both rows could stay loaded after the first and leave no second
  // mark.
  std::system("mkdir -p srcdir && cp libmark.so srcdir/libmark.so");
  struct Case {
    const char* text;
    const char* path;  // the path the record names, "" when refused
    bool loaded;
    const char* said;
  };
  // The bare name is refused even though a file of that name is in the working folder. The other
  // paths are taken from the folder of the source file: ./ leads to the copy in srcdir, and ../
  // back to the one in the working folder.
  const std::vector<Case> cases = {
      {"library libmark.so fun size\n", "", false, "LIBRARY libmark.so IS NOT A PATH"},
      {"library ./libmark.so fun size\n", "srcdir/./libmark.so", true, "LIBRARY SOURCE srcdir/./libmark.so LOADED"},
      {"library ../libmark.so fun size\n", "srcdir/../libmark.so", true, "LIBRARY SOURCE srcdir/../libmark.so LOADED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Removed before each row, so a mark found afterwards comes from this row alone.
    std::remove("loaded.mark");
    put_source_file("srcdir/sizes.src", c.text);
    msh m;
    const std::string out = capture::output_of([&] {
      vardoa_readsource("srcdir/sizes.src", &m);
      ASSERT_EQ(m.nsrc, 1);
      testing::internal::CaptureStderr();
      // Reading only records the path; this call is the one that opens the library.
      vardoa_sourcelib(vardoa_sources(&m)[0]);
      testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(vardoa_sources(&m)[0].libname, c.path);
    EXPECT_TRUE(capture::has(out, c.said)) << out;
    // The constructor writes to the working folder, wherever its library lies, so one place is
    // enough to look.
    std::FILE* mark = std::fopen("loaded.mark", "r");
    EXPECT_EQ(mark != nullptr, c.loaded);
    if (mark) std::fclose(mark);
  }
}

TEST(SizeSourceFile, AFolderOrAListBeyondTheFileIsRefusedWithItsName) {
  readers::InDir dir_("sizesourcefile_afolderoralistbeyondthefileisrefused");
  ASSERT_TRUE(dir_.ok());
  std::system("mkdir -p afolder");
  msh folder;
  // On Linux a directory can be opened for reading and fails only at the first read, so a check on
  // opening alone would not catch it.
  auto [out, code] = capture::captured([&] { vardoa_readsource("afolder", &folder); });
  EXPECT_EQ(code, 14);
  EXPECT_TRUE(capture::has(out, "afolder : a directory, not a file")) << out;
  EXPECT_EQ(folder.sources, nullptr);
  // A range of two thousand million references in a line of 26 bytes: refused before anything is
  // allocated, naming the file and the line.
  struct rusage before {};
  // The figure compared is the peak memory of the process, which never falls, so a large list
  // would show even if it had been freed again.
  getrusage(RUSAGE_SELF, &before);
  for (const char* text : {"volume h 1\nsurface -2000000000 h 0.1\n", "volume h 1\nsurface 5 -2000000000 h 0.1\n",
                           "volume h 1\nlibrary ./l.so distfun d surface 1 -2000000000\n"}) {
    SCOPED_TRACE(text);
    msh m;
    const Read r = read_file(m, text);
    EXPECT_EQ(r.code, 14);
    EXPECT_TRUE(capture::has(r.out, "sizes.src LINE 2:")) << r.out;
    EXPECT_EQ(m.sources, nullptr);
  }
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  // A list of 2,000,000,000 ints would fill about 8 GB, far over the 50 MB allowed here.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 50 * 1024);  // kilobytes
  // A long range a small file may still hold stays readable.
  msh m;
  read_file(m, "surface -5000 h 0.1\n");
  ASSERT_EQ(m.nsrc, 1);
  // Twenty bytes of text expand to 5000 references, so a range far longer than its line is not
  // refused for that alone.
  EXPECT_EQ(vardoa_sources(&m)[0].ref.size(), 5000u);
}

// A line that is not taken whole refuses the file, with code 14, before anything is made of it: the
// file, the line, the word and why are named. Every keyword and every value of the format, and a
// file cut short.
TEST(SizeSourceFile, ALineNotTakenWholeRefusesTheFile) {
  readers::InDir dir_("sizesourcefile_alinenottakenwholerefusesthefile");
  ASSERT_TRUE(dir_.ok());
  struct Case {
    const char* line;  // the faulty line, written as line 2 after a good one
    const char* said;  // the words of the reason
  };
  // Words up to the next keyword belong to the keyword before them, which decides the reason
  // given. In the row with hh, that word is no keyword, so it is read as a further box value and
  // refused as no number. Counts matter as well: a box takes four or six numbers, h one or three.
  // A reference must also fit an int, which 99999999999 does not.
  const std::vector<Case> cases = {
      // the first word
      {"Surface 4 h 0.1", "UNKNOWN SOURCE TYPE \"Surface\""},
      {"surfaces 4 h 0.1", "UNKNOWN SOURCE TYPE \"surfaces\""},
      {"4 h 0.1", "UNKNOWN SOURCE TYPE \"4\""},
      {"hmax 0.1", "UNKNOWN SOURCE TYPE \"hmax\""},
      // references
      {"surface 1,2 h 0.1", "\"1,2\" AFTER surface IS NO REFERENCE"},
      {"surface 1 x 2 h 0.1", "\"x\" AFTER surface IS NO REFERENCE"},
      {"surface 5-8x h 0.1", "\"5-8x\" AFTER surface IS NO REFERENCE"},
      {"surface 99999999999 h 0.1", "\"99999999999\" AFTER surface IS NO REFERENCE"},
      {"surface 1.5 h 0.1", "\"1.5\" AFTER surface IS NO REFERENCE"},
      // the region
      {"surface 4 boundingbox 0 1 0 1 0 h 0.1", "INVALID BOUNDING BOX FOR SOURCE: 5 NUMBER(S)"},
      {"volume boundingbox 0 1 h 0.1", "INVALID BOUNDING BOX FOR SOURCE: 2 NUMBER(S)"},
      {"volume h 0.1 boundingbox", "INVALID BOUNDING BOX FOR SOURCE: 0 NUMBER(S)"},
      {"volume boundingbox 0 1 0 1 0 1 2 h 0.1", "INVALID BOUNDING BOX FOR SOURCE: 7 NUMBER(S)"},
      {"volume boundingbox 0 1 0 one 0 1 h 0.1", "\"one\" AFTER boundingbox IS NOT A NUMBER"},
      {"volume boundingbox 0 1 0 nan 0 1 h 0.1", "\"nan\" AFTER boundingbox IS NOT A NUMBER"},
      {"volume boundingbox 0 1 0 1 0 1,5 h 0.1", "\"1,5\" AFTER boundingbox IS NOT A NUMBER"},
      {"surface 4 boundingbox 0 0 0 0.5 hh 3 h 0.2", "\"hh\" AFTER boundingbox IS NOT A NUMBER"},
      // the sizes
      {"surface 4 h 0.1 0.2", "INVALID SIZE(S) FOR SOURCE: 2 NUMBER(S)"},
      {"surface 4 h 0.1 0.2 0.3 0.4", "INVALID SIZE(S) FOR SOURCE: 4 NUMBER(S)"},
      {"surface 4 h", "INVALID SIZE(S) FOR SOURCE: 0 NUMBER(S)"},
      {"volume h 0 0.1 0.1", "THE SIZE \"0\" IS NOT POSITIVE"},
      {"volume h -0.1", "THE SIZE \"-0.1\" IS NOT POSITIVE"},
      {"volume h inf", "\"inf\" AFTER h IS NOT A NUMBER"},
      {"volume h 0.1x", "\"0.1x\" AFTER h IS NOT A NUMBER"},
      {"volume boundingbox 0 1 0 1 0 1", "NO SIZES: A volume SOURCE NEEDS h"},
      {"surface 4", "NO SIZES: A surface SOURCE NEEDS h"},
      // a word no keyword reads, a keyword twice or on another kind of line
      {"volume big h 0.1", "\"big\" FOLLOWS volume, WHICH TAKES NO VALUE"},
      {"surface 4 h 0.1 h 0.2", "\"h\" IS GIVEN TWICE"},
      {"volume h 0.1 volume", "\"volume\" IS NO PART OF A volume LINE"},
      {"surface 4 h 0.1 fun f", "\"fun\" IS NO PART OF A surface LINE"},
      {"surface 4 h 0.1 library ./l.so", "\"library\" IS NO PART OF A surface LINE"},
      {"library ./l.so fun f boundingbox 0 1 0 1 0 1", "\"boundingbox\" IS NO PART OF A library LINE"},
      {"library ./l.so fun f h 0.1", "\"h\" IS NO PART OF A library LINE"},
      // the names of a library line
      {"library ./l.so fun f g", "\"g\" FOLLOWS THE NAME AFTER fun, WHICH TAKES ONE"},
      {"library ./l.so ./m.so fun f", "\"./m.so\" FOLLOWS THE NAME AFTER library, WHICH TAKES ONE"},
      {"library fun f", "NO NAME AFTER library"},
      {"library ./l.so fun", "NO NAME AFTER fun"},
      {"library ./l.so distfun", "NO NAME AFTER distfun"},
      {"library ./l.so fun g surface 4", "\"surface\" IS READ ON A library LINE ONLY WITH distfun"},
      {"library ./l.so distfun d surface 4,5", "\"4,5\" AFTER surface IS NO REFERENCE"},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\n# after\n", ""}) {  // a line inside the file, and the file cut after it
      // The good first line fixes the expected number at 2 and would give a record of its own if
      // the file were taken in part. The empty ending leaves the faulty line without a newline.
      const std::string text = std::string("volume h 1\n") + c.line + end;
      SCOPED_TRACE(text);
      msh m;
      const Read r = read_file(m, text);
      EXPECT_EQ(r.code, 14);
      EXPECT_TRUE(capture::has(r.out, std::string("sizes.src LINE 2: ") + c.said)) << r.out;
      // The message also repeats the faulty line in full, so it can be found without opening the
      // file.
      EXPECT_TRUE(capture::has(r.out, std::string(" : ") + c.line + " \n")) << r.out;
      EXPECT_TRUE(capture::has(r.out, "THE SOURCE FILE sizes.src IS NOT TAKEN")) << r.out;
      // The good first line is not counted or stored either: one faulty line refuses the whole
      // file.
      EXPECT_FALSE(capture::has(r.out, "source(s) defined")) << r.out;
      EXPECT_EQ(m.sources, nullptr);
      EXPECT_EQ(m.nsrc, 0);
    }
  }
  // every faulty line is named, not only the first
  msh m;
  const Read r = read_file(m, "volume h 0\nsurface 1 h 0.1\nvolum h 1\n");
  EXPECT_EQ(r.code, 14);
  EXPECT_TRUE(capture::has(r.out, "sizes.src LINE 1: THE SIZE")) << r.out;
  EXPECT_TRUE(capture::has(r.out, "sizes.src LINE 3: UNKNOWN SOURCE TYPE \"volum\"")) << r.out;
  EXPECT_FALSE(capture::has(r.out, "LINE 2:")) << r.out;
}

// A line of any length is read whole: a long reference list is one source, never pieces of it read
// as lines; a word with a byte of nothing in it is refused.
TEST(SizeSourceFile, ALongLineIsReadWholeAndABinaryByteIsRefused) {
  readers::InDir dir_("sizesourcefile_alonglineisreadwhole");
  ASSERT_TRUE(dir_.ok());
  std::string text = "surface";
  std::vector<int> refs;
  // The numbers 1 to 900 with their spaces make 3492 characters, so the whole line has 3505.
  for (int i = 1; i <= 900; ++i) {
    text += " " + std::to_string(i);
    refs.push_back(i);
  }
  text += " h 0.1\nvolume h 0.5\n";
  // Guards the test itself: with a shorter list it would no longer show that long lines are read
  // in one piece.
  ASSERT_GT(text.size(), 3000u);
  msh m;
  const Read r = read_file(m, text);
  EXPECT_EQ(r.code, -1) << r.out;
  // Were the long line cut into pieces, they would be counted or refused as lines of their own.
  ASSERT_EQ(m.nsrc, 2);
  EXPECT_EQ(vardoa_sources(&m)[0].ref, refs);
  EXPECT_DOUBLE_EQ(vardoa_sources(&m)[1].h[0], 0.5);
  msh b;
  // The length is given because a string built from the bare literal would end at the zero byte.
  // The first line has 13 bytes and the second 18, the zero and the newline included, which makes
  // 31.
  const Read rb = read_file(b, std::string("volume h 0.5\nvolume h 0.1\0junk\n", 31));
  EXPECT_EQ(rb.code, 14);
  // The zero byte is shown as a question mark, so the message is not cut off there and the word
  // appears whole.
  EXPECT_TRUE(capture::has(rb.out, "sizes.src LINE 2: \"0.1?junk\" AFTER h IS NOT A NUMBER")) << rb.out;
}
