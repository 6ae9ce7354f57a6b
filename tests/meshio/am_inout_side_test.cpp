// Periodic-condition files with the kernel's view of the store, and the user metric hooks.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "fixtures/readers.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_side.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/vardoa_hash.hpp"

using readers::captured;
using readers::count_of;

namespace {

// Writes into the current directory, replacing a file of that name. A failed open ends only this
// helper, not the test that called it.
void write_text(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Caller-side arrays for the periodic reader: 4 integers per reference, then 3 integers and 6
// reals per condition. There is room for as many conditions as references, and the tests rely on
// that limit.
struct Store {
  int nref;
  std::vector<int> rec, ci;
  std::vector<double> cr;
  // Starts at -1 so that a count of zero written by the reader can be told from no write at all.
  int ncond = -1;
  // Reals start at -9, which marks the entries that a translation does not fill.
  explicit Store(int n) : nref(n), rec(std::size_t(4 * n), 0), ci(std::size_t(3 * n), 0), cr(std::size_t(6 * n), -9.0) {}
  std::string read(const std::string& path, int kind) {
    // The braces pair a pointer with its column height, so condition 2 starts at ci[3] and cr[6],
    // and reference 2 at rec[4]. A kind of 1 means surfaces, 0 means lines.
    return captured([&] { readperiosurfname_(path.c_str(), kind, nref, {rec.data(), 4}, ncond, {ci.data(), 3}, {cr.data(), 6}); });
  }
};

}  // namespace

TEST(PeriodicFiles, TranslationsRotationsAndRejectedLines) {
  // Two good lines are followed by one line per kind of error: zero axis, zero angle, reference 3
  // of 2, five numbers only, and a rotation with just the six numbers of a translation. The last
  // line is valid but comes after the text that ends the list.
  write_text("peri.surf",
             "# periodic surfaces\n"
             "1 2 1 0 0 1\n"
             "1 2 2 0 0 0 0 0 1 90\n"
             "1 2 2 0 0 0 0 0 0 90\n"
             "1 2 2 0 0 0 0 0 1 0\n"
             "1 3 1 0 0 1\n"
             "1 2 1 0 0\n"
             "1 2 2 0 0 1\n"
             "stop here\n"
             "1 2 1 5 5 5\n");
  Store s(2);
  const std::string out = s.read("peri.surf", 1);
  EXPECT_NE(out.find("\n  surface  Periodicity % peri.surf OPENED \n"), std::string::npos) << out;
  // The two good lines already fill the store, yet the bad lines after them are reported for their
  // own mistakes and not for lack of room.
  ASSERT_EQ(s.ncond, 2);
  EXPECT_EQ(std::vector<int>(s.ci.begin(), s.ci.begin() + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(std::vector<double>(s.cr.begin(), s.cr.begin() + 3), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(s.cr[3], -9.0);  // a translation leaves entries 4 to 6 as they were
  EXPECT_EQ(std::vector<int>(s.ci.begin() + 3, s.ci.end()), (std::vector<int>{1, 2, 2}));
  // Index 11 is 6 + 5, the sixth real of condition 2. The 90 degrees of the file arrive as pi/2
  // radians along the z axis, and the x entry at index 9 stays 0.
  EXPECT_NEAR(s.cr[11], 3.141592653589793 / 2, 1e-15);
  EXPECT_EQ(s.cr[9], 0.0);
  // Both conditions join references 1 and 2, so the second overwrites the number that the first
  // left in each record.
  EXPECT_EQ(s.rec[0], 2);  // the later condition
  EXPECT_EQ(s.rec[4], 2);
  EXPECT_NE(out.find("  condition    1 : surfaces :      1      2       translation 0 0 1 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("rotation point 0 0 0  axis 0 0 1 angle 90 \n"), std::string::npos);
  // Line numbers count the comment line.
  EXPECT_NE(out.find("  ## ERROR: READING PERIODIC surface  AT LINE 4 \n"
                     "  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS 0 ANGLE =IS 90 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("AT LINE 5 \n  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS 1 ANGLE =IS 0 \n"), std::string::npos);
  EXPECT_NE(out.find("AT LINE 6 \n  INVALID surface  NUMBER 1 3 SHOULD BE IN [1,2]\n"), std::string::npos);
  EXPECT_NE(out.find("AT LINE 7 \n  MISSING OR TOO MANY ARGUMENTS \n"), std::string::npos);
  EXPECT_NE(out.find("AT LINE 8 \n  ARGUMENT FOR TRANSLATION SHOULD BE : ref1 ref2 1 tx ty tz  \n"), std::string::npos);
  EXPECT_NE(out.find("   2 periodic boundary condition(s) defined \n\n"), std::string::npos);
  EXPECT_EQ(count_of(out, "AT LINE 10"), 0);  // the list ended at "stop here"

  // More conditions than the store holds are refused, never written past it.
  write_text("peri.many", "1 1 1 0 0 1\n1 1 1 0 0 2\n");
  // With a single reference the store has room for one condition. A line pairing reference 1 with
  // itself is valid, so the second line fails for lack of room alone.
  Store one(1);
  const std::string o2 = one.read("peri.many", 0);
  EXPECT_EQ(one.ncond, 1);
  EXPECT_NE(o2.find("\n  Line    Periodicity % peri.many OPENED \n"), std::string::npos);
  EXPECT_NE(o2.find("  condition    1 : lines   :      1      1       translation 0 0 1 \n"), std::string::npos);
  EXPECT_NE(o2.find("  ## ERROR: READING PERIODIC line    AT LINE 2 \n"), std::string::npos);

  // A missing file changes nothing and prints nothing.
  Store none(2);
  // A value that is neither the initial -1 nor 0 shows that the count is not even reset when the
  // file is absent.
  none.ncond = 7;
  EXPECT_EQ(none.read("no_such_periodic_file", 1), "");
  EXPECT_EQ(none.ncond, 7);
}

// The store holds as many conditions as there are references: a further valid line is an error
// line and is not stored.
TEST(PeriodicFiles, MoreConditionsThanReferencesIsAnError) {
  write_text("peri_many.txt", "1 2 1 0 0 1\n2 1 1 0 0 2\n1 1 1 0 0 3\n2 2 2 0 0 0 0 0 1 90\n");
  Store s(2);
  const std::string out = s.read("peri_many.txt", 1);
  EXPECT_EQ(s.ncond, 2);
  EXPECT_NE(out.find("  ## ERROR: READING PERIODIC surface  AT LINE 3 \n  TOO MANY PERIODIC CONDITIONS, AT MOST 2 \n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("AT LINE 4 \n  TOO MANY PERIODIC CONDITIONS"), std::string::npos) << out;
  EXPECT_NE(out.find("   2 periodic boundary condition(s) defined \n"), std::string::npos);
  // The whole vector is compared, so this also shows that the refused lines overwrote nothing.
  EXPECT_EQ(s.ci, (std::vector<int>{1, 2, 1, 2, 1, 1}));
  // Index 8 is 6 + 2: the second column starts at 6 and tz is its third entry.
  EXPECT_EQ(s.cr[5 + 3], 2.0);  // second condition's tz
  EXPECT_EQ(s.rec[0], 2);       // the later condition names reference 1
}

// Fills a mesh record through vardoa_readPeriodic, then reads it back through the two getters,
// including calls they must turn down without touching the caller's arrays.
TEST(PeriodicFiles, RetrievalFromTheMeshRecord) {
  msh m;
  m.nsurf = 2;
  // The three arrays are sized for nsurf = 2 with the same column heights as Store: 4 * 2, 3 * 2
  // and 6 * 2.
  m.bsurf = static_cast<int*>(std::calloc(8, sizeof(int)));
  m.psrfi = static_cast<int*>(std::calloc(6, sizeof(int)));
  m.psrfr = static_cast<double*>(std::calloc(12, sizeof(double)));
  write_text("peri2.surf", "1 2 1 0 0 1\n");
  captured([&] { vardoa_readPeriodic(&m, "peri2.surf", 1); });
  int n = -1;
  getnumberofperiodiccdt_(&m, 1, n);
  EXPECT_EQ(n, 1);
  // Only surface conditions were read, so lines give 0. An unknown kind and a null mesh give 0 as
  // well, without failing.
  getnumberofperiodiccdt_(&m, 0, n);
  EXPECT_EQ(n, 0);
  getnumberofperiodiccdt_(&m, 2, n);
  EXPECT_EQ(n, 0);
  getnumberofperiodiccdt_(nullptr, 1, n);
  EXPECT_EQ(n, 0);
  // Filled with -1, a value no expected result contains, so any copy made by the refused calls
  // would show.
  std::vector<int> rec(8, -1), ci(6, -1);
  std::vector<double> cr(12, -1.0);
  // The caller's reference count of 3 does not match the mesh's 2, so nothing is copied.
  getperiodiccdt_(&m, 1, 3, {rec.data(), 4}, 2, {ci.data(), 3}, {cr.data(), 6});  // wrong count
  EXPECT_EQ(rec[0], -1);
  // The reference count is right here, but there is room for 0 conditions while the mesh holds
  // one.
  getperiodiccdt_(&m, 1, 2, {rec.data(), 4}, 0, {ci.data(), 3}, {cr.data(), 6});  // no room
  EXPECT_EQ(ci[0], -1);
  getperiodiccdt_(&m, 1, 2, {rec.data(), 4}, 2, {ci.data(), 3}, {cr.data(), 6});
  // Both references name condition 1, the only one stored; condition numbers start at 1.
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[4], 1);
  EXPECT_EQ(std::vector<int>(ci.begin(), ci.begin() + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(cr[2], 1.0);
  EXPECT_EQ(ci[3], -1);  // past the stored conditions: untouched
}

TEST(MetricHooks, AbsentLibraryIsSilentAndAPresentOneChangesTheMetric) {
  int np = 2, ne = 0, nf = 0;
  // Six reals per vertex hold a symmetric 3 by 3 matrix, with the diagonal at offsets 0, 3 and 5.
  // The two vertices start as 1 and 2 times the identity.
  std::vector<double> coord(6, 0.0), met = {1, 0, 0, 1, 0, 1, 2, 0, 0, 2, 0, 2};
  // With no elements and no faces these arrays carry no data; they only supply valid pointers.
  std::vector<int> intmat(4), bface(4), lfasu(1);
  const std::vector<double> before = met;
  // With no library present the hooks must do nothing at all: no message, and a metric equal to
  // the copy taken before.
  EXPECT_EQ(captured([&] {
              hackmet_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
              hackmetgrad_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
              hackhess_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
            }),
            "");
  EXPECT_EQ(met, before);

  // A user library exporting only "hackmetgrad", which multiplies the metric by 4.
  write_text("hook_src.c",
             "void hackmetgrad(int* np, int* ne, int* nf, double* c, int* t, int* f, int* r, double* m) {\n"
             "  (void)ne; (void)nf; (void)c; (void)t; (void)f; (void)r;\n"
             "  for (int i = 0; i < 6 * *np; ++i) m[i] *= 4.0;\n"
             "}\n");
  // The hook is built when the test runs; a machine without a working compiler skips the rest and
  // does not fail.
  if (std::system("cc -shared -fPIC -o libhooktest.so hook_src.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // A name with a slash is opened by dlopen as a path; a bare name would be looked up in the
  // library search path.
  const std::string lib = std::string(cwd) + "/libhooktest.so";
  // The library exists but lacks "hackmet": the call stays silent, without even the line saying
  // that it was opened, and the metric is unchanged.
  EXPECT_EQ(captured([&] {
              hackmet_(lib, 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
            }),
            "");
  EXPECT_EQ(met, before);
  const std::string out = captured([&] {
    hackmetgrad_(lib, 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
  });
  EXPECT_EQ(out, "  % LIB " + lib + " OPENED \n  % hackmetgrad LOADED \n\n");
  // Vertex 1 goes from 1 to 4. Index 11 is the last diagonal entry of vertex 2 and goes from 2 to
  // 8.
  EXPECT_EQ(met[0], 4.0);
  EXPECT_EQ(met[11], 8.0);
  // The missing second-surface hook says so on standard error.
  testing::internal::CaptureStderr();
  // The function is not in the library, so none of these null pointers is handed to user code.
  hackmetsurf2_(lib, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " ## INFO : FUNCTION hackmetsurf2 NO FOUND IN LIB  \n");
}

// The library the callers name, "adap.so", is the file of the working directory: a hook that
// multiplies the metric by 4 halves the sizes it asks for, the log names "./adap.so", and the library is
// closed once the call is over.
TEST(MetricHooks, AdapSoInTheWorkingDirectoryIsLoadedByPathAndClosed) {
  readers::InDir dir("hooks_adap");
  ASSERT_TRUE(dir.ok());
  // Clears any earlier library of that name, so the one loaded is the one built here.
  std::remove("adap.so");
  write_text("adap_src.c",
             "void hackmet(int* np, int* ne, int* nf, double* c, int* t, int* f, int* r, double* m) {\n"
             "  (void)ne; (void)nf; (void)c; (void)t; (void)f; (void)r;\n"
             "  for (int i = 0; i < 6 * *np; ++i) m[i] *= 4.0;\n"
             "}\n");
  if (std::system("cc -shared -fPIC -o adap.so adap_src.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  int np = 2, ne = 0, nf = 0;
  // The vertices lie one unit apart and carry 1 and 9 times the identity, so the factor 4 can be
  // checked per vertex.
  std::vector<double> coord = {0, 0, 0, 1, 0, 0}, met = {1, 0, 0, 1, 0, 1, 9, 0, 0, 9, 0, 9};
  std::vector<int> intmat(4), bface(4), lfasu(1);
  const std::string out = captured([&] {
    hackmet_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
  });
  // The bare name given by the caller appears with "./" in front, which makes the loader take the
  // file of this directory.
  EXPECT_EQ(out, "  % LIB ./adap.so OPENED \n  % hackmet LOADED \n\n");
  // Every entry four times larger: an edge measures twice as long in the new metric.
  EXPECT_EQ(met, (std::vector<double>{4, 0, 0, 4, 0, 4, 36, 0, 0, 36, 0, 36}));
  // RTLD_NOLOAD maps nothing: it returns a handle only if the library is already in the process,
  // so null proves that the hook released it.
  EXPECT_EQ(dlopen("./adap.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);  // closed after use
  // The other hooks close it too, also when the function is not there.
  captured([&] {
    hackmetgrad_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
  });
  EXPECT_EQ(dlopen("./adap.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
  std::remove("adap.so");
}

// Reference lists: "adap.surf" selects the surfaces it lists until its first line without a number.
TEST(SideFiles, SurfaceListsSelectWhatTheyName) {
  readers::InDir dir_("sidefiles_surfacelistsselectwhattheyname");
  ASSERT_TRUE(dir_.ok());
  struct Case {
    const char* text;  // null: no file
    std::vector<int> flags;
    int count;
  };
  // A comment line is skipped, but an empty line ends the list, so the 5 after it is not seen. An
  // empty file selects nothing while an absent one selects all six. In the last case 0, -1 and 7
  // are out of range, and surface 2, listed twice, is counted twice although it sets one flag.
  const std::vector<Case> cases = {
      {"3\n# a comment\n5 0.1\n", {0, 0, 1, 0, 1, 0}, 2},
      {"3\n\n5\n", {0, 0, 1, 0, 0, 0}, 1},
      {"", {0, 0, 0, 0, 0, 0}, 0},
      {nullptr, {1, 1, 1, 1, 1, 1}, 6},
      {"2\n0\n-1\n7\n2\n", {0, 1, 0, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // The case without a file needs the list of the previous pass gone.
    std::remove("adap.surf");
    if (c.text) write_text("adap.surf", c.text);
    // Starting at -1 shows that every flag is written, the unselected ones as 0.
    std::vector<int> flags(6, -1);
    int count = -1;
    // A null name goes straight to the default list, "adap.surf".
    const std::string out = captured([&] { count = readsurfname_(nullptr, 0, 6, Vec1<int>(flags.data())); });
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(count, c.count);
    EXPECT_NE(out.find("   " + std::to_string(c.count) + " surface patch(es) selectionned for adaptation \n"),
              std::string::npos)
        << out;
    if (c.text) {
      EXPECT_NE(out.find("  % adap.surf OPENED \n"), std::string::npos);
    }
  }
  // An id out of range is reported with its line.
  write_text("adap.surf", "1\n9\n");
  std::vector<int> flags(6);
  const std::string out = captured([&] { readsurfname_(nullptr, 0, 6, Vec1<int>(flags.data())); });
  EXPECT_NE(out.find("adap.surf LINE 2: ID 9 OUT OF RANGE"), std::string::npos) << out;
  std::remove("adap.surf");
}

TEST(SideFiles, NamedListsTryTheMeshBaseFirstCuttingOnlyTheSuffix) {
  readers::InDir dir_("sidefiles_namedliststrythemeshbasefirstcuttingonlythesuffix");
  ASSERT_TRUE(dir_.ok());
  // Each list names a different surface, so the flag that is set tells which file was read.
  write_text("case.surf", "4\n");
  write_text("adap.surf", "1\n");
  write_text("my.meshdir.surf", "2\n");
  struct Case {
    const char* name;
    int selected;
  };
  // The first three names all lead to case.surf. "other.meshb" has no list of its own and falls
  // back to adap.surf. In "my.meshdir" the ".mesh" is not at the end and must stay: cutting there
  // would look for my.surf and fall back to surface 1.
  for (const Case& c : {Case{"case.meshb", 4}, Case{"case.mesh", 4}, Case{"case", 4}, Case{"other.meshb", 1},
                        Case{"my.meshdir", 2}}) {
    SCOPED_TRACE(c.name);
    std::vector<int> flags(6, 0);
    captured([&] { readsurfname_(c.name, 0, 6, Vec1<int>(flags.data())); });
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(flags[std::size_t(i - 1)], i == c.selected ? 1 : 0);
  }
  for (const char* f : {"case.surf", "adap.surf", "my.meshdir.surf"}) std::remove(f);
}

TEST(SideFiles, ValueReadersAndTheirWriter) {
  readers::InDir dir_("sidefiles_valuereadersandtheirwriter");
  ASSERT_TRUE(dir_.ok());
  // readmetsurf_ needs a positive real; readblsize_ never sets reference 1.
  write_text("adap.metsurf", "4 0.0\n4\n2 0.5\n");
  // Surface 4 is refused twice, for a zero value and for no value, and reading still goes on to
  // surface 2. Unlisted flags become 0.
  std::vector<int> flags(6, -1);
  captured([&] { readmetsurf_(0, 6, Vec1<int>(flags.data())); });
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 0, 0, 0}));
  write_text("bl.size", "1 0.01\n2 0.02\n");
  // Reference 3 is not in the file and keeps its -5, so this reader does not reset what it does
  // not find.
  std::vector<double> bl(3, -5.0);
  readblsize_(3, Vec1<double>(bl.data()));
  EXPECT_EQ(bl, (std::vector<double>{-5.0, 0.02, -5.0}));
  // Per-surface values written and read back.
  const std::vector<double> values = {0.5, -1.0, 0.0, 2.5};
  captured([&] { writesurfsource_(0, 4, Vec1<const double>(values.data())); });
  // Starting at 0 shows that the -1 of surfaces 2 and 3 comes from the reader. The zero written
  // for surface 3 returns as -1, meaning no source.
  std::vector<double> back(4, 0.0);
  const std::string out = captured([&] { readsurfsource_(0, 4, Vec1<double>(back.data())); });
  EXPECT_EQ(back, (std::vector<double>{0.5, -1.0, -1.0, 2.5}));
  EXPECT_NE(out.find("   2 surface sources read \n"), std::string::npos) << out;
  // Body roles: entry 3 of the surface records.
  write_text("body.surf", "2 7\n# c\n3\n5 9\n");
  // Four integers for each of six surfaces, so entry 3 of surface 2 is at 4 * 1 + 2 = 6.
  std::vector<int> rec(4 * 6, 0);
  int count = -1;
  captured([&] { readbodysurf_(6, Cols<int>(rec.data(), 4), count); });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rec[4 * 1 + 2], 7);
  // Surface 3 is listed without a second number: it stays 0 and is not counted, and the line after
  // it is still read.
  EXPECT_EQ(rec[4 * 2 + 2], 0);
  EXPECT_EQ(rec[4 * 4 + 2], 9);
  for (const char* f : {"adap.metsurf", "bl.size", "adap.surf", "body.surf"}) std::remove(f);
}

TEST(SideFiles, LineSourcesKeepAtMostTwentyLines) {
  readers::InDir dir_("sidefiles_linesourceskeepatmosttwentylines");
  ASSERT_TRUE(dir_.ok());
  // The third line gives the number of sources. Each source then has a title, a line with its type
  // and reals, the word "lines", and a count followed by that many line numbers.
  std::string text = "line sources\nfree\n2\n";
  // Type 1 uses one real here, so the two 9s must be ignored. The leading 3 is the count and 4, 5,
  // 6 are the lines.
  text += "source 1\n1 0.3 9 9\nlines\n3 4 5 6\n";
  // Type 2 uses six reals. Its count of 21 is one more than a column of the line array can hold.
  text += "source 2\n2 1 2 3 4 5 6\nlines\n21";
  for (int i = 1; i <= 21; ++i) {
    text += ' ';
    text += std::to_string(i);
  }
  text += "\n";
  write_text("line.source", text);
  // Room for three sources, with columns of 20 line numbers and 6 reals; the views passed below
  // must use the same heights.
  std::vector<int> types(3, 0), counts(3, 0), lines(20 * 3, 0);
  std::vector<double> values(6 * 3, -1.0);
  int n = 0;
  const std::string out = captured([&] {
    readlnsource_(3, n, Vec1<int>(types.data()), Vec1<int>(counts.data()), Cols<int>(lines.data(), 20),
                  Cols<double>(values.data(), 6));
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(types[0], 1);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(lines[0], 4);
  EXPECT_EQ(lines[2], 6);
  EXPECT_EQ(values[0], 0.3);
  // Was -1 before the call, so reals that the type does not use are set to 0.
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(counts[1], 20);
  EXPECT_EQ(lines[20 + 19], 20);
  EXPECT_EQ(values[6 + 5], 6.0);
  EXPECT_EQ(count_of(out, "  ## WARNING: READLNSOURCE: TOO MUCH LINES, SPLIT THE SOURCE MAX = 20 \n"), 1) << out;
  std::remove("line.source");
  // The same n still holds 2 from the first call, so the 0 below shows that the reader resets it
  // when there is no file.
  const std::string none = captured([&] {
    readlnsource_(3, n, Vec1<int>(types.data()), Vec1<int>(counts.data()), Cols<int>(lines.data(), 20),
                  Cols<double>(values.data(), 6));
  });
  EXPECT_EQ(none, "   ## INFO: READLNSOURCE: NO LINE SOURCE DEFINED ! \n");
  EXPECT_EQ(n, 0);
}

TEST(SideFiles, RetiredEntriesEndTheRunWithTheInternalCode) {
  readers::InDir dir_("sidefiles_retiredentriesendtherunwiththeinternalcode");
  ASSERT_TRUE(dir_.ok());
  // This capture helper also returns the exit code, unlike the readers::captured used elsewhere
  // here, because these entries end the run and do not return.
  auto [a, ca] = capture::captured([] { wrtdomainfile_(); });
  EXPECT_EQ(ca, 13);
  EXPECT_EQ(a, " this function is deprectad \n");
  auto [b, cb] = capture::captured([] { getcrossfaces_(0); });
  EXPECT_EQ(cb, 13);
  EXPECT_NE(b.find("  call of getcrossfaces (slfintrsctfa), allocated 56.46 Mo\n This routine is deprecated \n"),
            std::string::npos)
      << b;
  auto [c, cc] = capture::captured([] { getcrossfaces2_(0); });
  EXPECT_EQ(cc, 13);
  EXPECT_NE(c.find(" this feature is depreacted ! \n"), std::string::npos);
}

// A user library is loaded by the path written and used only when the file the loader mapped is
// the file checked: with an older library of that path still loaded (the loader hands its object
// back by the name) and another file put under the name since, the open is refused with the
// reason; once the older one is closed the new file loads.
TEST(MetricHooks, TheLibraryLoadedIsTheFileChecked) {
  readers::InDir dir("hooks_identity");
  ASSERT_TRUE(dir.ok());
  write_text("four.c", "double factor(void) { return 4.0; }\n");
  write_text("nine.c", "double factor(void) { return 9.0; }\n");
  // The two libraries differ only in the number they return, so a call to factor tells which one
  // is mapped.
  if (std::system("cc -shared -fPIC -o four.so four.c 2>/dev/null && cc -shared -fPIC -o nine.so nine.c "
                  "2>/dev/null") != 0)
    GTEST_SKIP() << "no C compiler";
  using Factor = double (*)();
  // Gives 0.0 when the symbol is not found, a value neither library returns. The handle must still
  // be open when this is called.
  auto factor = [](void* h) {
    const auto f = reinterpret_cast<Factor>(dlsym(h, "factor"));
    return f ? f() : 0.0;
  };
  // Moving the file, not rewriting it, matters below: the library already mapped keeps its own
  // file while the name comes to stand for another.
  ASSERT_EQ(std::rename("four.so", "lib.so"), 0);
  std::string why;
  void* first = user_library_open("./lib.so", why);
  ASSERT_NE(first, nullptr) << why;
  EXPECT_EQ(factor(first), 4.0);
  ASSERT_EQ(std::rename("nine.so", "lib.so"), 0);  // another file under the name
  // The first handle is still open, so the loader would return the old object for this path
  // although the name now leads to nine.so's file. The open must fail and explain why.
  void* again = user_library_open("./lib.so", why);
  EXPECT_EQ(again, nullptr);
  EXPECT_NE(why.find("not the file checked"), std::string::npos) << why;
  if (again) dlclose(again);
  // Drops the last hold on the old library. Had the refused open kept one, the loader would return
  // the old object again and the next open could not give 9.
  dlclose(first);
  void* next = user_library_open("./lib.so", why);
  ASSERT_NE(next, nullptr) << why;
  EXPECT_EQ(factor(next), 9.0);
  dlclose(next);
}
