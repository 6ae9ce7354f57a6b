/*
 * Runs the option parser over small command lines and checks the record it fills, the text it
 * prints and the code it ends with. A helper turns a list of words into an argv and owns both the
 * words and the record; one variant puts an input mesh in front and parses at once, and another
 * captures standard output and the exit code of a line that is refused. Accepted lines are judged
 * by fields and by the deferred warnings kept in the record, refused ones by a FatalExit carrying
 * its code. One table gives nearly all option words a row with a check of their own, and the later
 * tests cover repeats, bounds, lists, help and plug-ins. A few cases start the whole program,
 * because the process status cannot be seen from inside the test.
 */
#include "driver/vardoa_parser.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "cad/vardoa_ucad.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/fixtures.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"

namespace {

// A record parsed from a command line (the program name is added in front), released at the end.
struct Parsed {
  // Value-initialised, because the destructor hands the record to vardoa_FreeParser even when no
  // parse has filled it; indeterminate pointers must not reach that call.
  Parser p{};
  // Owns the characters that argv points into. Once the constructor has run, the vector must not
  // grow or be reordered, since moving the strings can move their characters and leave argv
  // dangling. For the same reason a copy of this object would hold an argv that still points into
  // the store of the first one.
  std::vector<std::string> store;
  std::vector<char*> argv;
  explicit Parsed(std::vector<std::string> args) : store(std::move(args)) {
    // The program name goes in before any pointer is taken: inserting at the front shifts the
    // other strings, so pointers collected earlier would no longer match their words.
    store.insert(store.begin(), "vardo.a");
    for (std::string& s : store) argv.push_back(s.data());
    // The closing null follows the C convention for argv and is not counted in argc. The words
    // "-in", "m" give an argc of 3, program name included, and an argv of 4 entries.
    argv.push_back(nullptr);
  }
  // A refused line leaves through a FatalExit rather than a return value, so a caller that expects
  // a refusal has to catch it.
  int run() { return vardoa_Parser(int(store.size()), argv.data(), &p); }
  // A null buffer, as found before a parse or after a release, reads as empty text; building a
  // std::string from a null pointer would be undefined.
  std::string warnings() const { return p.warnings ? p.warnings : ""; }
  // Some tests release the record themselves before this runs, so the destructor depends on a
  // second release doing nothing. OptionRecord.DefaultsOfAFreshRecord checks that.
  ~Parsed() { vardoa_FreeParser(&p); }
};

// Parses `args` after "-in m" (so that the help is not printed).
struct WithInput : Parsed {
  // Parsing happens inside the constructor, so a refused word throws out of it and the test gets
  // no object to inspect; lines that must be refused go through Refused instead. The base part is
  // already complete when run() throws, so its destructor still releases the record.
  explicit WithInput(std::vector<std::string> args) : Parsed(prefixed(std::move(args))) { run(); }
  // Static because it is called to build the argument of the base constructor, before the object
  // exists. The words "-v", "2" come back as "-in", "m", "-v", "2".
  static std::vector<std::string> prefixed(std::vector<std::string> a) {
    a.insert(a.begin(), {"-in", "m"});
    return a;
  }
};

// Lets a null name be compared and printed like any other. A missing name then shows up as a
// readable mismatch, where constructing a std::string from null would be undefined.
std::string str(const char* s) { return s ? s : "<null>"; }

// A command line the parser refuses: the code it ended with and what it printed.
struct Refused {
  // Stays 0 when no FatalExit is thrown, so a line that is accepted by mistake fails the
  // comparison with 15.
  int code = 0;
  std::string out;
  explicit Refused(const std::vector<std::string>& args) {
    // The words are passed as given, with no input added, so a caller has to supply "-in" or
    // "-cad" itself if the refusal is to come from something other than a missing input. The
    // record lives until the end of this constructor; after that just the code and the text
    // remain.
    Parsed a(args);
    testing::internal::CaptureStdout();
    try {
      a.run();
    } catch (const FatalExit& e) {
      code = e.code;
    }
    // Placed after the handler so that the capture ends on both paths, with or without the
    // exception. A capture left open would swallow the output of whatever runs next.
    out = testing::internal::GetCapturedStdout();
  }
};

// The pointer decides, not the count: a released record keeps its counts while its lists are null,
// and reading n values from null would be undefined.
std::vector<int32_t> ints(const int32_t* a, int32_t n) { return a ? std::vector<int32_t>(a, a + n) : std::vector<int32_t>{}; }
std::vector<double> reals(const double* a, int32_t n) { return a ? std::vector<double>(a, a + n) : std::vector<double>{}; }

// Start of the message stored for a word the parser does not take; the word itself, a blank and a
// line end follow. Tests append that " \n" when searching, so that "-met \n" cannot match a
// message about "-met-from".
const std::string kIgnoring = "  ## WARNING: Ignoring command line argument: ";

// Resumes the search one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The texts searched for here do not overlap themselves, so the result is the
// plain number of messages.
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The record.

TEST(OptionRecord, DefaultsOfAFreshRecord) {
  Parser p;
  // Fills the record with a nonzero pattern first. A field that vardoa_IniParser forgot would then
  // show the pattern instead of passing as a lucky 0 or null. It also means that the initialiser
  // must not follow or free the pointers it finds.
  std::memset(&p, 0x5a, sizeof p);
  vardoa_IniParser(&p);
  // The record stores its own address. A copy made by plain assignment still carries the address
  // of the original, so comparing this field with the address of the record tells the two apart.
  EXPECT_EQ(p.self, &p);
  // Walks pointers to members, so one assertion covers all 17 names listed. A new char* field has
  // to be added to the list by hand, and a failure message shows the value but not which field
  // held it.
  for (char* Parser::*t : {&Parser::in, &Parser::back, &Parser::out, &Parser::met, &Parser::dir, &Parser::cad,
                           &Parser::hooks, &Parser::sol, &Parser::itp, &Parser::insert, &Parser::metFrom,
                           &Parser::logfile, &Parser::source, &Parser::dist, &Parser::periodicSurf,
                           &Parser::periodicLine, &Parser::ucad})
    EXPECT_EQ(p.*t, nullptr);
  // The memory limits start at -1, a value that "-imem" and "-gmem" would refuse if it were not
  // the default. Writing the default out on the command line is therefore the same as leaving the
  // option away.
  EXPECT_EQ(p.imem, -1);
  EXPECT_EQ(p.gmem, -1.0);
  EXPECT_EQ(p.lineRidges, 1);
  EXPECT_EQ(p.surfRidges, 1);
  EXPECT_EQ(p.ridgeTol, 160.0);
  EXPECT_EQ(p.surf, 3);
  EXPECT_EQ(p.vol, 1);
  EXPECT_EQ(p.swap, 1);
  EXPECT_EQ(p.tunit, 0.94);
  EXPECT_EQ(p.checkSurfEps, 1e-12);
  // The size limits start at 0 and 1e30, so giving one of them alone passes the check that hmin is
  // not above hmax: "-hmin 0.5" is compared with 1e30, "-hmax 3" with 0.
  EXPECT_EQ(p.hmax, 1e30);
  EXPECT_EQ(p.hmin, 0.0);
  EXPECT_EQ(p.htarMode, 1);
  EXPECT_EQ(p.hessMethod, 1);
  EXPECT_EQ(p.geoapp, 0.8);
  EXPECT_EQ(p.anisotropic, 1);
  EXPECT_EQ(p.verbosity, 1);
  EXPECT_EQ(p.blAccFactor, 1.0);
  // Not given means an empty text here, not a null pointer as for the other file names, so code
  // that asks whether the name was given must look at the first character.
  EXPECT_EQ(p.blData[0], '\0');
  EXPECT_EQ(p.qSwapStrategy, 2);
  EXPECT_EQ(p.qVolSmoothing, 1);
  EXPECT_EQ(p.qSurfSwap, 0);
  EXPECT_EQ(p.steiner, 2);
  EXPECT_EQ(p.pthread, 1);
  EXPECT_EQ(p.useTetRef, 1);
  EXPECT_EQ(p.split, 1);
  EXPECT_EQ(p.itfRef, -1);
  EXPECT_EQ(p.splitMethod, -1);
  EXPECT_EQ(p.npart, 0);
  EXPECT_EQ(p.nproc, 0);
  EXPECT_EQ(p.adapSurfIds, nullptr);
  EXPECT_EQ(p.adapSurfIdsCount, 0);
  EXPECT_EQ(p.lpFields, nullptr);
  EXPECT_EQ(p.discardHessianYplus, -1.0);
  EXPECT_EQ(p.yplus, -1.0);
  EXPECT_EQ(p.droppedWarnings, 0);
  // The terminator is counted in this capacity, so the messages themselves get 2055 characters at
  // most. DeferredWarnings.AFullBufferCountsWhatItDrops fills the buffer to exactly that length.
  EXPECT_EQ(p.warningsCapacity, 2056);
  ASSERT_NE(p.warnings, nullptr);
  EXPECT_STREQ(p.warnings, "");
  vardoa_FreeParser(&p);
  // The release sets what it gives up to null, which leaves nothing for the repeated call below to
  // free twice.
  EXPECT_EQ(p.self, nullptr);
  EXPECT_EQ(p.warnings, nullptr);
  vardoa_FreeParser(&p);  // harmless
  // Null records are accepted by both calls. There is nothing to compare; the test passes if
  // neither call touches the pointer.
  vardoa_IniParser(nullptr);
  vardoa_FreeParser(nullptr);
}

TEST(OptionRecord, FreeReleasesEveryOwnedBlockAndKeepsCounts) {
  Parsed a({"-in", "x", "-out", "y", "-adap-surf-ids", "1-3", "-lp-fields", "1,2", "-insert", "z"});
  a.run();
  vardoa_FreeParser(&a.p);
  EXPECT_EQ(a.p.in, nullptr);
  EXPECT_EQ(a.p.out, nullptr);
  EXPECT_EQ(a.p.insert, nullptr);
  EXPECT_EQ(a.p.adapSurfIds, nullptr);
  EXPECT_EQ(a.p.lpFields, nullptr);
  // The range "1-3" was expanded to three values and "1,2" holds two, and these counts outlive the
  // lists. After a release a nonzero count therefore does not mean that there is a list to read;
  // the pointer has to be tested.
  EXPECT_EQ(a.p.adapSurfIdsCount, 3);
  EXPECT_EQ(a.p.lpFieldsCount, 2);
}  // the destructor frees again: harmless

TEST(OptionRecord, CopyMakesOwnCopiesAndKeepsWhatIsNotCopied) {
  Parser src, dst;
  // Neither record gets a vardoa_IniParser call first: parsing a text sets the defaults itself, so
  // a record fresh from the stack, or one just released, can be passed directly.
  vardoa_ParseString(&src, "-dir d.sol -hmax 2 -fullpk -adap-surf-ids 4 -yplus 3 -insert ins -exit-source");
  vardoa_ParseString(&dst, "-in keep.mesh -nosort");
  // Set by hand to a value the source does not have, so that the check below can tell a field left
  // alone from one overwritten.
  dst.boundaryFirst = 7;
  vardoa_CopyParser(&dst, &src);
  // Names and plain numbers follow different rules in a copy. A name that is null in the source
  // leaves the name of the destination in place, while a number is taken over even when the source
  // just has its default: the destination was parsed with "-nosort" and still ends with noSort at
  // 0.
  EXPECT_EQ(str(dst.in), "keep.mesh");  // the source has no input name
  ASSERT_NE(dst.dir, nullptr);
  // Compares addresses, not text: the copy has to own a block of its own, or releasing the source
  // further down would take the name away from the destination too.
  EXPECT_NE(dst.dir, src.dir);
  EXPECT_EQ(dst.hmax, 2.0);
  EXPECT_EQ(dst.noSort, 0);          // copied from the source
  EXPECT_EQ(dst.boundaryFirst, 7);   // not copied
  EXPECT_EQ(dst.fullPk, 0);          // not copied
  EXPECT_EQ(dst.exitSource, 0);      // not copied
  EXPECT_EQ(dst.insert, nullptr);    // not copied
  // The list and the y+ value given to the source do not travel. The destination keeps null, 0 and
  // its default of -1 instead of the source's single id 4 and its 3, so a caller that needs them
  // has to carry them over itself.
  EXPECT_EQ(dst.adapSurfIds, nullptr);
  EXPECT_EQ(dst.adapSurfIdsCount, 0);
  EXPECT_EQ(dst.yplus, -1.0);
  // A plain member-by-member copy would have brought the address of the source along; the copy
  // must leave the destination naming itself.
  EXPECT_EQ(dst.self, &dst);
  vardoa_FreeParser(&src);
  EXPECT_EQ(str(dst.dir), "d.sol");  // survives the release of the source
  // A record copied by value shares the source's names; a deep copy over it must not free them.
  Parser shared = dst;
  // At this point shared.dir and dst.dir are the same block, and shared.self still holds the
  // address of dst. Freeing the old name before writing the new one, as for an ordinary
  // destination, would destroy the name that is being copied.
  vardoa_CopyParser(&shared, &dst);
  EXPECT_NE(shared.dir, dst.dir);
  EXPECT_EQ(str(dst.dir), "d.sol");
  // The by-value copy took over the pointer to this buffer. Unless it is cleared, the two releases
  // that follow would both free the same block.
  shared.warnings = nullptr;  // owned by dst
  vardoa_FreeParser(&shared);
  vardoa_FreeParser(&dst);
}

TEST(OptionRecord, ParseStringReadsWordsWithoutTheCommandLineSteps) {
  Parser p;
  // Leading, repeated and trailing blanks separate words without producing empty ones. An empty
  // word would matter, since it counts as a value and is refused as a number or as a file name.
  vardoa_ParseString(&p, "  -in   box.mesh -hmax 0.5 -prepro ");
  EXPECT_EQ(str(p.in), "box.mesh");  // no suffix cut
  EXPECT_EQ(p.out, nullptr);         // no default output name
  EXPECT_EQ(p.hmax, 0.5);
  // On a command line "-prepro" also ends with noSort at 1, as its row in the word table shows.
  // Here the field stays 0, so code that parses a text and relies on unsorted data has to ask for
  // it with "-nosort".
  EXPECT_EQ(p.noSort, 0);
  EXPECT_STREQ(p.warnings, "");
  vardoa_FreeParser(&p);

  // Reuses the record released just above. An empty text is valid and yields the defaults, so
  // nothing of the first parse, such as the size 0.5, may remain.
  vardoa_ParseString(&p, "");
  EXPECT_EQ(p.in, nullptr);
  EXPECT_EQ(p.hmax, 1e30);
  vardoa_FreeParser(&p);

  // 128 words are read whole, the last option too; a text past them, or with a misspelt option, is
  // refused with the count or the word, where the words past the 128th were left out unsaid
  std::string text;
  // Each pass adds two words, so 63 passes give 126 and leave room for exactly one option with its
  // value. The switches can be repeated without changing the result, which leaves the final "-v 9"
  // to show that the last word was still read.
  for (int k = 0; k < 63; ++k) text += "-sd -vol ";
  text += "-v 9";  // words 127 and 128
  vardoa_ParseString(&p, text.c_str());
  EXPECT_EQ(p.verbosity, 9);
  vardoa_FreeParser(&p);
  struct Bad {
    std::string text, line;
  };
  // The first text has 128 words and three more, hence the 131 in its message. The second shows a
  // difference from the command line: there an unknown word becomes a deferred warning and the run
  // goes on, here it ends the parse with the usage code.
  const Bad bad[] = {{text + " -v 5 -iso", "THE OPTION TEXT HAS 131 WORDS, MORE THAN 128"},
                     {"-hmax 0.5 -hmaxx 0.2", "UNKNOWN OPTION -hmaxx"}};
  for (const Bad& b : bad) {
    // The first text is over 570 characters long, so the trace shows just its beginning.
    SCOPED_TRACE(b.text.substr(0, 40));
    int code = 0;
    testing::internal::CaptureStdout();
    try {
      vardoa_ParseString(&p, b.text.c_str());
    } catch (const FatalExit& e) {
      code = e.code;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 15);
    EXPECT_NE(out.find(b.line), std::string::npos) << out;
    // Needed after a refusal as well, because the next round and the next test step parse into the
    // same record.
    vardoa_FreeParser(&p);
  }
  vardoa_ParseString(nullptr, "-v 2");
}

// ---------------------------------------------------------------------------------------------
// Every option word reaches the record.

namespace {
// One row of the table: a word, the value that follows it, and the condition the record must meet
// afterwards. The check is a plain function pointer, so it can look at nothing but the record it
// is given.
struct WordCase {
  const char* word;
  const char* value;  // null: a switch
  bool (*check)(const Parser&);
};
// Wraps an expression in p into a function without captures, which is what lets it convert to the
// pointer in WordCase. Commas are fine inside the parentheses of a call, as in the list checks; a
// bare comma would split the macro argument.
#define CK(expr) [](const Parser& p) { return bool(expr); }
// Expects the text "3,1-2" to become 3, 1, 2: the order of writing is kept and the range is
// expanded, not sorted. The count and the pointer are tested before any element, so a missing or
// short list gives false instead of a read past its end.
bool L(const int32_t* a, int32_t n) { return n == 3 && a && a[0] == 3 && a[1] == 1 && a[2] == 2; }
// Both expected values are exact in binary, so comparing with == is reliable. Most callers pass
// "0.5,2"; the "-error-fields" row passes "0.5 2", which shows that a blank separates items as
// well.
bool R(const double* a, int32_t n) { return n == 2 && a && a[0] == 0.5 && a[1] == 2.0; }

// Several rows also show how a value is converted: "-cmax -7" is stored as 7, "-hgrad 0.5" is
// raised to 1, "-tunit 3" is lowered to 1, "-rdg-tol 30.7" is cut to 30 and "-blprepro 2.9" to 2.
// In rows such as "-vol", "-l2proj" and "-qcavity-swap-remove" the expected value equals the
// default, so they show that the word is known and leaves the field right. Aliases have a row
// each, because each word counts separately.
const WordCase kWords[] = {
    {"-insert", "pts.mesh", CK(str(p.insert) == "pts.mesh")},
    {"-out", "o", CK(str(p.out) == "o")},
    {"-met", "m.sol", CK(str(p.met) == "m.sol")},
    {"-met-from", "f.mesh", CK(str(p.metFrom) == "f.mesh")},
    {"-back", "b", CK(str(p.back) == "b")},
    {"-sol", "s", CK(str(p.sol) == "s")},
    {"-itp", "i", CK(str(p.itp) == "i")},
    {"-dir", "d", CK(str(p.dir) == "d")},
    {"-cad", "c", CK(str(p.cad) == "c")},
    {"-dist", "d", CK(str(p.dist) == "d")},
    {"-source", "s", CK(str(p.source) == "s")},
    {"-logfile", "l", CK(str(p.logfile) == "l")},
    {"-metric-hooks", "h.so", CK(str(p.hooks) == "h.so")},
    {"-periodic-surf", "ps", CK(str(p.periodicSurf) == "ps")},
    {"-periodic-line", "pl", CK(str(p.periodicLine) == "pl")},
    {"-periodic-lines", "pl", CK(str(p.periodicLine) == "pl")},
    {"-bl-data", "bl.dat", CK(std::string(p.blData) == "bl.dat")},
    {"-imem", "12", CK(p.imem == 12)},
    {"-mem", "12", CK(p.imem == 12)},
    {"-gmem", "2.5", CK(p.gmem == 2.5)},
    {"-fit-memory", nullptr, CK(p.fitMemory == 1)},
    {"-hmin", "0.1", CK(p.hmin == 0.1)},
    {"-hmax", "3", CK(p.hmax == 3.0)},
    {"-rmax", "50", CK(p.rmax == 50.0)},
    {"-c", "5000", CK(p.complexity == 5000.0)},
    {"-cmax", "-7", CK(p.cmax == 7.0)},
    {"-err", "-0.01", CK(p.err == 0.01)},
    {"-p", "-2", CK(p.lpNorm == 2.0)},
    {"-hgrad", "0.5", CK(p.hgrad == 1.0)},
    {"-hgrad-map", nullptr, CK(p.hgradMap == 1)},
    {"-iso", nullptr, CK(p.anisotropic == 0)},
    {"-hmsh", nullptr, CK(p.hmsh == 1)},
    {"-hmsh-surf", nullptr, CK(p.hmsh == 2)},
    {"-hmsh-line", nullptr, CK(p.hmsh == 3)},
    {"-htar", "0.02", CK(p.htarMode == 2 && p.htar == 0.02)},
    {"-nohtar", nullptr, CK(p.htarMode == -1)},
    {"-no-htar", nullptr, CK(p.htarMode == -1)},
    {"-nohopt", nullptr, CK(p.noHopt == 1)},
    {"-no-hopt", nullptr, CK(p.noHopt == 1)},
    {"-hnor", "0.3", CK(p.hnor == 0.3)},
    {"-hnor-min", nullptr, CK(p.hnor == -1.0)},
    {"-hnor-max", nullptr, CK(p.hnor == -2.0)},
    {"-hnor-mean", nullptr, CK(p.hnor == -3.0)},
    {"-cfac", "-2", CK(p.cfac == 2.0)},
    {"-cfacaniso", "-3", CK(p.cfacAniso == 3.0)},
    {"-surf", "2", CK(p.surf == 2)},
    {"-no-surf-met", nullptr, CK(p.surfMet == 0)},
    {"-propagate-surf-metric", nullptr, CK(p.propagateSurfMetric == 1)},
    {"-l2proj", nullptr, CK(p.hessMethod == 1)},
    {"-green", nullptr, CK(p.hessMethod == 2)},
    {"-lsq", nullptr, CK(p.hessMethod == 3)},
    {"-zz", nullptr, CK(p.hessMethod == 4)},
    {"-no-bdryhess", nullptr, CK(p.bdryHess == 0)},
    {"-bdryhess-map", nullptr, CK(p.bdryHessMap == 1)},
    {"-hess-map", nullptr, CK(p.hessMap == 1)},
    {"-discard-hessian-yplus", "4", CK(p.discardHessianYplus == 4.0)},
    {"-yplus", "1e-5", CK(p.yplus == 1e-5)},
    {"-fun", "6", CK(p.fun == 6)},
    {"-dirfun", "2", CK(p.dirFun == 2)},
    {"-exact-grad", nullptr, CK(p.exactGrad == 1)},
    {"-exact-hess", nullptr, CK(p.exactHess == 1)},
    {"-exit-source", nullptr, CK(p.exitSource == 1)},
    {"-nunit", "-3", CK(p.nunit == 3)},
    {"-tunit", "3", CK(p.tunit == 1.0)},
    {"-vold", nullptr, CK(p.vold == 0)},
    {"-snew", nullptr, CK(p.snew == 1)},
    {"-no-snew", nullptr, CK(p.snew == 0)},
    {"-nosnew", nullptr, CK(p.snew == 0)},
    {"-steiner", "5", CK(p.steiner == 5)},
    {"-hstrict", nullptr, CK(p.hstrict == 1)},
    {"-nohstrict", nullptr, CK(p.hstrict == 0)},
    {"-active-fields", "3,1-2", CK(L(p.activeFields, p.activeFieldsCount))},
    {"-normalize-fields", "0.5,2", CK(R(p.normalizeFields, p.normalizeFieldsCount))},
    {"-complexity-fields", "0.5,2", CK(R(p.complexityFields, p.complexityFieldsCount))},
    {"-hmax-fields", "0.5,2", CK(R(p.hmaxFields, p.hmaxFieldsCount))},
    {"-hmin-fields", "0.5,2", CK(R(p.hminFields, p.hminFieldsCount))},
    {"-rmax-fields", "0.5,2", CK(R(p.rmaxFields, p.rmaxFieldsCount))},
    {"-lp-fields", "0.5,2", CK(R(p.lpFields, p.lpFieldsCount))},
    {"-error-fields", "0.5 2", CK(R(p.errorFields, p.errorFieldsCount))},
    {"-adap-domn-ids", "3,1-2", CK(L(p.adapDomnIds, p.adapDomnIdsCount))},
    {"-adap-surf-ids", "3,1-2", CK(L(p.adapSurfIds, p.adapSurfIdsCount))},
    {"-adap-line-ids", "3,1-2", CK(L(p.adapLineIds, p.adapLineIdsCount))},
    {"-keep-domn-ids", "3,1-2", CK(L(p.keepDomnIds, p.keepDomnIdsCount))},
    {"-keep-surf-ids", "3,1-2", CK(L(p.keepSurfIds, p.keepSurfIdsCount))},
    {"-keep-line-ids", "3,1-2", CK(L(p.keepLineIds, p.keepLineIdsCount))},
    {"-hybrid-domn-ids", "3,1-2", CK(L(p.hybridDomnIds, p.hybridDomnIdsCount))},
    {"-split-hybrid-domn", nullptr, CK(p.splitHybridDomn == 1)},
    {"-bl-surf-ids", "3,1-2", CK(L(p.blSurfIds, p.blSurfIdsCount))},
    {"-bl-line-ids", "3,1-2", CK(L(p.blLineIds, p.blLineIdsCount))},
    {"-bl-sym-ids", "3,1-2", CK(L(p.blSymIds, p.blSymIdsCount))},
    {"-discard-hessian-domn-ids", "3,1-2", CK(L(p.discardHessianDomnIds, p.discardHessianDomnIdsCount))},
    {"-blend-domn-ids", "3,1-2", CK(L(p.blendDomnIds, p.blendDomnIdsCount))},
    {"-recover-surf-ids", "3,1-2", CK(L(p.recoverSurfIds, p.recoverSurfIdsCount))},
    {"-recover-allsurf-ids", nullptr, CK(p.recoverAllSurf == 1)},
    {"-geoapp-surf-ids", "3,1-2", CK(L(p.geoappSurfIds, p.geoappSurfIdsCount))},
    {"-geoapp-allsurf-ids", nullptr, CK(p.geoappAllSurf == 1)},
    {"-geoapp", "0.4", CK(p.geoapp == 0.4)},
    {"-geotol", "0.01", CK(p.geotol == 0.01)},
    {"-geodev", "0.2", CK(p.geodev == 0.2)},
    {"-rdg-tol", "30.7", CK(p.ridgeTol == 30.0)},
    {"-rdgtol", "-45", CK(p.ridgeTol == 45.0)},
    {"-ridge-tolerance", "90", CK(p.ridgeTol == 90.0)},
    {"-nordg", nullptr, CK(p.lineRidges == 0 && p.surfRidges == 0)},
    {"-no-rdg", nullptr, CK(p.lineRidges == 0 && p.surfRidges == 0)},
    {"-no-ridge-detection", nullptr, CK(p.lineRidges == 0 && p.surfRidges == 0)},
    {"-no-line-ridge-detection", nullptr, CK(p.lineRidges == 0 && p.surfRidges == 1)},
    {"-nolinrdg", nullptr, CK(p.lineRidges == 0 && p.surfRidges == 1)},
    {"-nolineridge", nullptr, CK(p.lineRidges == 0 && p.surfRidges == 1)},
    {"-no-surf-ridge-detection", nullptr, CK(p.surfRidges == 0 && p.lineRidges == 1)},
    {"-nosrfrdg", nullptr, CK(p.surfRidges == 0 && p.lineRidges == 1)},
    {"-nosurfridge", nullptr, CK(p.surfRidges == 0 && p.lineRidges == 1)},
    {"-noedg", nullptr, CK(p.ignoreEdges == 1)},
    {"-no-edg", nullptr, CK(p.ignoreEdges == 1)},
    {"-ignore-edges", nullptr, CK(p.ignoreEdges == 1)},
    {"-nocor", nullptr, CK(p.ignoreCorners == 1)},
    {"-ignore-corners", nullptr, CK(p.ignoreCorners == 1)},
    {"-noref", nullptr, CK(p.ignoreSurfRef == 1)},
    {"-no-ref", nullptr, CK(p.ignoreSurfRef == 1)},
    {"-ignore-surf-ids", nullptr, CK(p.ignoreSurfRef == 1)},
    {"-ignore-negative-surf", nullptr, CK(p.ignoreNegativeSurf == 1)},
    {"-ignore-tref", nullptr, CK(p.useTetRef == 0)},
    {"-ignore-domn-ids", nullptr, CK(p.useTetRef == 0)},
    {"-ignore-vol", nullptr, CK(p.ignoreVol == 1)},
    {"-check-surf", nullptr, CK(p.checkSurf == 1)},
    {"-check-surf-eps", "1e-9", CK(p.checkSurfEps == 1e-9)},
    {"-orient-vol", nullptr, CK(p.orientVol == 1)},
    {"-cubic-projection", nullptr, CK(p.cubicProjection == 1)},
    {"-linear-projection", nullptr, CK(p.cubicProjection == 0)},
    {"-egads", nullptr, CK(p.egads == 1)},
    {"-onebody", nullptr, CK(p.oneBody == 1)},
    {"-inv-back", nullptr, CK(p.invBack == 1)},
    {"-set-ref-line", nullptr, CK(p.setRefLine == 1)},
    {"-repatch", nullptr, CK(p.repatch == 1)},
    {"-nosort", nullptr, CK(p.noSort == 1)},
    {"-no-sort", nullptr, CK(p.noSort == 1)},
    {"-nosurf", nullptr, CK(p.noSurf == 1)},
    {"-no-surf", nullptr, CK(p.noSurf == 1)},
    {"-vol", nullptr, CK(p.vol == 1)},
    {"-novol", nullptr, CK(p.vol == -1)},
    {"-no-vol", nullptr, CK(p.vol == -1)},
    {"-noline", nullptr, CK(p.lineMode == 1)},
    {"-no-line", nullptr, CK(p.lineMode == 1)},
    {"-line-only", nullptr, CK(p.lineMode == 2)},
    {"-noswap", nullptr, CK(p.swap == -1)},
    {"-no-swap", nullptr, CK(p.swap == -1)},
    {"-nosmoothing", nullptr, CK(p.smoothing == 0)},
    {"-no-smoothing", nullptr, CK(p.smoothing == 0)},
    {"-domn", nullptr, CK(p.domn == 1)},
    {"-nrun", "4", CK(p.nrun == 4)},
    {"-sd", nullptr, CK(p.sd == 1)},
    {"-prepro", nullptr, CK(p.prepro == 1 && p.noSort == 1)},
    {"-blprepro", "2.9", CK(p.blPrepro == 2 && p.noSort == 1)},
    {"-bl-prepro", "3", CK(p.blPrepro == 3 && p.noSort == 1)},
    {"-bl", nullptr, CK(p.bl == 1)},
    {"-bl-initial-spacing", "1e-4", CK(p.blInitialSpacing == 1e-4)},
    {"-bl-grow-factor", "1.2", CK(p.blGrowFactor == 1.2)},
    {"-bl-acc-factor", "1.1", CK(p.blAccFactor == 1.1)},
    {"-bl-max-factor", "1.5", CK(p.blMaxFactor == 1.5)},
    {"-bl-max-layer", "20", CK(p.blMaxLayer == 20)},
    {"-bl-fixed-layer", "3", CK(p.blFixedLayer == 3)},
    {"-blgrad", "0.3", CK(p.blGrad == 1.0)},
    {"-blcut", "0.7", CK(p.blCut == 0.7)},
    {"-bl-hybrid", nullptr, CK(p.blHybrid == 1)},
    {"-bl-no-optim", nullptr, CK(p.blOptim == 0)},
    {"-bl-no-swap", nullptr, CK(p.blSwap == 0)},
    {"-bl-no-optbllay", nullptr, CK(p.blOptim == 0)},
    {"-bl-no-swapbllay", nullptr, CK(p.blSwap == 0)},
    {"-bl-freeze", "5", CK(p.blFreeze == 5)},
    {"-bl-no-freeze", nullptr, CK(p.blFreeze == 0)},
    {"-bl-met-freeze", "6", CK(p.blMetFreeze == 6)},
    {"-bl-no-met-freeze", nullptr, CK(p.blMetFreeze == 0)},
    {"-bl-angle-freeze", nullptr, CK(p.blAngleFreeze == 1)},
    {"-bl-update-normal", nullptr, CK(p.blUpdateNormal == 1)},
    {"-bl-no-update-normal", nullptr, CK(p.blUpdateNormal == 0)},
    {"-bl-report", nullptr, CK(p.blReport == 1)},
    {"-bl-normal-smoothing", nullptr, CK(p.blNormalSmoothing == 1)},
    {"-bl-no-normal-smoothing", nullptr, CK(p.blNormalSmoothing == 0)},
    {"-q-vol-smoothing", nullptr, CK(p.qVolSmoothing == 1)},
    {"-volume-smoothing", nullptr, CK(p.qVolSmoothing == 1)},
    {"-qno-smoothing", nullptr, CK(p.qVolSmoothing == 0)},
    {"-no-quality-smoothing", nullptr, CK(p.qVolSmoothing == 0)},
    {"-qno-vol-smoothing", nullptr, CK(p.qVolSmoothing == 0)},
    {"-q-vol-swap", nullptr, CK(p.qVolSwap == 1)},
    {"-volume-swap", nullptr, CK(p.qVolSwap == 1)},
    {"-qno-vol-swap", nullptr, CK(p.qVolSwap == 0)},
    {"-no-volume-spwap", nullptr, CK(p.qVolSwap == 0)},
    {"-q-surf-smoothing", nullptr, CK(p.qSurfSmoothing == 1)},
    {"-surface-smoothing", nullptr, CK(p.qSurfSmoothing == 1)},
    {"-qno-surf-smoothing", nullptr, CK(p.qSurfSmoothing == 0)},
    {"-no-surface-smoothing", nullptr, CK(p.qSurfSmoothing == 0)},
    {"-q-surf-swap", nullptr, CK(p.qSurfSwap == 1)},
    {"-surface-swap", nullptr, CK(p.qSurfSwap == 1)},
    {"-qno-surf-swap", nullptr, CK(p.qSurfSwap == 0)},
    {"-no-surface-swap", nullptr, CK(p.qSurfSwap == 0)},
    {"-qreinsert", nullptr, CK(p.qReinsert == 1)},
    {"-qstandard-swap", nullptr, CK(p.qSwapStrategy == 0)},
    {"-qcavity-swap", nullptr, CK(p.qSwapStrategy == 1)},
    {"-qcavity-swap-remove", nullptr, CK(p.qSwapStrategy == 2)},
    {"-qunchk-vol-smoothing", "-1.5", CK(p.qUnchkVolSmoothing == 1.5)},
    {"-quality-uncheck-vol-smoothing", "2.5", CK(p.qUnchkVolSmoothing == 2.5)},
    {"-qunchk-surf-smoothing", "-1.25", CK(p.qUnchkSurfSmoothing == 1.25)},
    {"-quality-uncheck-surf-smoothing", "2.25", CK(p.qUnchkSurfSmoothing == 2.25)},
    {"-qunchk-swap", "-1.75", CK(p.qUnchkSwap == 1.75)},
    {"-quality-uncheck-swap", "2.75", CK(p.qUnchkSwap == 2.75)},
    {"-qunchk-surf-swap", "-1.125", CK(p.qUnchkSurfSwap == 1.125)},
    {"-quality-uncheck-surf-swap", "2.125", CK(p.qUnchkSurfSwap == 2.125)},
    {"-qtolqua-smoothing", "-2", CK(p.qTolquaSmoothing == 2.0)},
    {"-quality-tolqua-smoothing", "2", CK(p.qTolquaSmoothing == 2.0)},
    {"-q-vol-optim", nullptr, CK(p.optimFlags == 2)},
    {"-q-surf-optim", nullptr, CK(p.optimFlags == 1)},
    {"-gen3d", nullptr, CK(p.gen == 1)},
    {"-gen2d", nullptr, CK(p.gen == 2)},
    {"-cart3d", nullptr, CK(p.cart3d == 2)},
    {"-cart3d-only", nullptr, CK(p.cart3d == 1)},
    {"-frontal", nullptr, CK(p.cart3d == 3)},
    {"-empty", nullptr, CK(p.empty == 1)},
    {"-pk", "2", CK(p.pk == 2)},
    {"-pkgeom", nullptr, CK(p.pkGeom == 1)},
    {"-fullpk", nullptr, CK(p.fullPk == 1)},
    {"-reeb", nullptr, CK(p.reeb == 1)},
    {"-parallel", nullptr, CK(p.parallel == 1)},
    {"-npart", "8", CK(p.npart == 8)},
    {"-nproc", "-4", CK(p.nproc == 4)},
    {"-allprocs", nullptr, CK(p.nproc == GetNumberOfCores())},
    {"-allproc", nullptr, CK(p.nproc == GetNumberOfCores())},
    {"-mpi", nullptr, CK(p.mpi == 0)},  // replaced after the walk
    {"-pthread", nullptr, CK(p.pthread == 0)},
    {"-split-with", "natural", CK(p.splitMethod == 1 && p.noSort == 1)},
    {"-nosplit", nullptr, CK(p.split == 0)},
    {"-nogather", nullptr, CK(p.gather == 0)},
    {"-itf-ref", "9", CK(p.itfRef == 9)},
    {"-numdom", "8 3", CK(p.numdomLow == 3 && p.numdomHigh == 8)},
    {"-restart-gid", nullptr, CK(p.restartGid == 1)},
    {"-err-sphere", nullptr, CK(p.testMode == 1 && p.lpNorm == 1.0 && p.complexity == 100.0)},
    {"-err-sphere-diff", nullptr, CK(p.testMode == 2)},
    {"-err-cube", nullptr, CK(p.testMode == 3 && p.lpNorm == 1.0 && p.complexity == 100.0)},
    {"-signal", nullptr, CK(p.signal == 1)},
    {"-v", "4", CK(p.verbosity == 4)},
};
#undef CK
}  // namespace

TEST(OptionTable, EveryWordReachesTheRecord) {
  // The table above holds every word but "-in" (the input of every case), "-ucad" and "-wucad".
  EXPECT_EQ(std::size(kWords) + 3, 241u);
  // Ties the parser to the table: 238 rows and the three words left out make 241. An option added
  // to the parser fails here until the table gets a row and both numbers are raised.
  EXPECT_EQ(vardoa_parserWordCount(), 241);
  for (const WordCase& c : kWords) {
    std::vector<std::string> args{c.word};
    if (c.value) {
      std::string v = c.value;
      // The table stores the two values as one text, but this option reads two separate words, and
      // an argv word with a blank inside is not split. They are therefore passed one by one.
      if (std::string(c.word) == "-numdom") {
        args.push_back("8");
        args.push_back("3");
      } else {
        args.push_back(v);
      }
    }
    args.push_back("-sd");  // the walk goes on after the option
    WithInput r(args);
    EXPECT_TRUE(c.check(r.p)) << c.word;
    // Catches an option that takes one word too many: it would swallow "-sd" as its value and the
    // switch would not be set.
    EXPECT_EQ(r.p.sd, 1) << c.word;
    // Catches the opposite case, an option that takes too few words: its value would be met as a
    // word of its own and stored as ignored.
    EXPECT_EQ(r.warnings(), "") << c.word;
    EXPECT_EQ(str(r.p.in), "m") << c.word;
  }
}

// ---------------------------------------------------------------------------------------------
// The rules of the walk.

TEST(CommandLine, InputNameAndDefaultOutput) {
  // The endings cut are those of mesh and solution files, at the very end of the name and once. A
  // bare ".mesh" stays whole, since cutting it would leave no name at all, and "a.mesh.d/b" keeps
  // the same letters inside a directory name.
  struct Case {
    const char* in;
    const char* expectIn;
  } cases[] = {
      {"mesh.meshb", "mesh"},
      {"mesh.mesh", "mesh"},
      {"dir/m.sol", "dir/m"},
      {"m.solb", "m"},
      {"a.mesh.d/b", "a.mesh.d/b"},  // only a suffix is cut
      {"run.meshes/box.meshb", "run.meshes/box"},
      {"plain", "plain"},
      {".mesh", ".mesh"},
  };
  for (const Case& c : cases) {
    Parsed a({"-in", c.in});
    EXPECT_EQ(a.run(), 0);
    EXPECT_EQ(str(a.p.in), c.expectIn) << c.in;
    // The default output is built from the input name after the cut, so "dir/m.sol" leads to
    // "dir/m.o" and not to "dir/m.sol.o".
    EXPECT_EQ(str(a.p.out), std::string(c.expectIn) + ".o") << c.in;
  }
  Parsed b({"-in", "x.mesh", "-out", "y.meshb"});
  b.run();
  // The suffix is cut from the input name but not from an output name given by the user, and the
  // default does not replace it.
  EXPECT_EQ(str(b.p.out), "y.meshb");
}

TEST(CommandLine, RepeatedFileOptionKeepsItsFirstValue) {
  for (const char* opt : {"-in", "-out", "-met", "-back", "-sol", "-itp", "-dir", "-source", "-logfile",
                          "-periodic-surf", "-dist", "-met-from", "-insert"}) {
    // A second use is not taken as an option at all, so it leaves two messages: one for the option
    // word and one for the value, which is then met as a stray word. For "-in" the name "m" is
    // already in place, so both "first" and "second" are turned away.
    WithInput r({opt, "first", opt, "second"});
    const std::string w = r.warnings();
    EXPECT_NE(w.find(kIgnoring + opt + " \n"), std::string::npos) << opt;
    EXPECT_NE(w.find(kIgnoring + "second \n"), std::string::npos) << opt;
  }
  WithInput in({"-in", "again"});
  EXPECT_EQ(str(in.p.in), "m");
  WithInput dist({"-dist", "d1", "-dist", "d2"});
  EXPECT_EQ(str(dist.p.dist), "d1");
  WithInput pl({"-periodic-line", "p1", "-periodic-lines", "p2"});
  // Both spellings fill the same field, and the first value holds no matter which of the two words
  // comes second.
  EXPECT_EQ(str(pl.p.periodicLine), "p1");
  // The guards of "-dist" and "-cad", "-met-from" and "-met" look at each other, in either order:
  // the second of a pair is not taken.
  WithInput cd({"-cad", "c", "-dist", "d"});
  EXPECT_EQ(cd.p.dist, nullptr);
  // One message for the refused option and one for its value, as with a repeated option.
  EXPECT_EQ(occurrences(cd.warnings(), kIgnoring), 2);
  WithInput dc({"-dist", "d", "-cad", "c"});
  EXPECT_EQ(str(dc.p.dist), "d");
  EXPECT_EQ(dc.p.cad, nullptr);
  EXPECT_EQ(occurrences(dc.warnings(), kIgnoring), 2);
  WithInput mm({"-met", "a", "-met-from", "b"});
  EXPECT_EQ(mm.p.metFrom, nullptr);
  WithInput mm2({"-met-from", "b", "-met", "a"});
  EXPECT_EQ(str(mm2.p.metFrom), "b");
  EXPECT_EQ(mm2.p.met, nullptr);
  // "-bl-data" is guarded as they are
  WithInput bb({"-bl-data", "first", "-bl-data", "second"});
  EXPECT_EQ(std::string(bb.p.blData), "first");
  EXPECT_NE(bb.warnings().find(kIgnoring + "-bl-data \n"), std::string::npos);
}

TEST(CommandLine, EveryFileOptionRefusesADashWordOrAnEmptyName) {
  // A file option followed by an option has no value: the row's warning, then the usage code, where
  // "-out -hmax 0.3" wrote "-hmax.mesh" at the default size. "-in" and "-insert" refuse any word
  // that begins with "-", the others a word that reads as an option (any dash).
  for (const auto& args : std::vector<std::vector<std::string>>{{"-insert", "-v", "3"},
                                                                {"-in", "-out", "x"},
                                                                {"-out", "-v"},
                                                                {"-out", "-hmax", "0.3"},
                                                                {"-met", "-hmax", "2"},
                                                                {"-logfile", "-v"},
                                                                {"-source", "--hmax"},
                                                                {"-itp", "\u2014v"},
                                                                {"-bl-data", "-v"}}) {
    // "-cad c" stands in for the input mesh. With "-in m" in front, the case that tests "-in"
    // would be a repeated option and end in a warning instead of the refusal wanted here; with no
    // input at all, the parser would have another reason to stop.
    std::vector<std::string> words = {"-cad", "c"};
    words.insert(words.end(), args.begin(), args.end());
    const Refused r(words);
    EXPECT_EQ(r.code, 15) << args[0] << " " << args[1];
    EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: PARSER: NO VALUE GIVEN FOR OPTION " + args[0] + " (\"" + args[1] +
                         "\" IS AN OPTION) \n"),
              std::string::npos)
        << r.out;
  }
  // An empty word names no file.
  for (const char* option : {"-in", "-out", "-met", "-back", "-sol", "-itp", "-dir", "-cad", "-source", "-logfile",
                             "-periodic-surf", "-periodic-line", "-metric-hooks", "-insert", "-bl-data"}) {
    // The option under test must appear once, so when it is "-cad" itself the leading input
    // switches to "-in". Otherwise the empty name would belong to a repeated option and would not
    // be examined.
    const bool cad = std::string(option) == "-cad";
    const Refused r({cad ? "-in" : "-cad", "c", option, ""});
    EXPECT_EQ(r.code, 15) << option;
    EXPECT_NE(r.out.find(std::string("INVALID VALUE \"\" FOR OPTION ") + option + ": AN EMPTY FILE NAME"),
              std::string::npos)
        << r.out;
  }
}

TEST(CommandLine, MissingValuesEndTheRunWithTheUsageCode) {
  // The last word of a line asks for a value that is not there: the row's own warning (where it
  // has one), a line naming the option, and code 15; never a value left at its default in silence.
  struct Case {
    std::string option;
    std::string warning;
  } cases[] = {
      {"-in", "  ## WARNING : VARDO.A: PARSER: NO FILE NAME GIVEN \n"},
      {"-insert", "  ## WARNING : VARDO.A: PARSER: NO FILE NAME GIVEN FOR INSERTION\n"},
      {"-out", "  ## WARNING: VARDO.A: PARSER: NO OUTPUT FILE NAME GIVEN \n"},
      {"-logfile", "  ## WARNING: VARDO.A: PARSER: NO LOG  FILE NAME GIVEN \n"},
      {"-hmin", "  ## WARNING: VARDO.A: PARSER: NO MINIMAL SIZE GIVEN \n"},
      {"-imem", ""},
      {"-active-fields", "  ## WARNING: VARDO.A: PARSER: NO ACTIVE VALUE(S) PROVIDED FOR SOLUTION FIELDS \n"},
      {"-adap-surf-ids", ""},
      {"-bl-grow-factor", "  ## WARNING: VARDO.A: PARSER: NO BOUNDARY LAYER GROWING RATIO PROVIDED \n"},
      {"-pk", "  ## WARNING: VARDO.A: PARSER: NO DEGREE VALUE PROVIDED TO -pk option  \n"},
      {"-ucad", "  ## WARNING: VARDO.A: PARSER: NO USER-FUNCTION GIVEN FOR -ucad option \n"},
      {"-hgrad", "  ## WARNING: VARDO.A: PARSER: NO GRADATION FACTOR GIVEN \n"},
      {"-split-with", ""},
      {"-bl-data", ""},
      {"-numdom", ""},
  };
  for (const Case& c : cases) {
    // The option is the last word, so nothing follows that could be mistaken for its value. "-cad
    // c" comes first for the sake of the "-in" row, which must be the first use of that option.
    const Refused r({"-cad", "c", c.option});
    EXPECT_EQ(r.code, 15) << c.option;
    // Compares the whole output, so the order is fixed as well: first the option's own warning
    // where it has one, then the error line, and nothing after it. Rows with an empty warning
    // print the error line alone.
    EXPECT_EQ(r.out, c.warning + "  ## ERROR: VARDO.A: PARSER: NO VALUE GIVEN FOR OPTION " + c.option + " \n")
        << c.option;
  }
  // Optional values stay optional.
  WithInput h({"-htar"});
  // Without a value the mode stays at 1, the same as the default; a value such as 0.02 would move
  // it to 2. "-bl-freeze" alone stores 1.
  EXPECT_EQ(h.p.htarMode, 1);
  WithInput f({"-bl-freeze"});
  EXPECT_EQ(f.p.blFreeze, 1);
}

TEST(CommandLine, ValuesThatCannotServeTheirOptionEndTheRun) {
  // Each row pairs the offending words with a part of the message. The value is quoted as it was
  // typed, before any conversion, so "-0" and "0.0" appear in that form. Some rows leave out the
  // beginning of the message.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-hmin", "abc"}, "INVALID VALUE \"abc\" FOR OPTION -hmin: NOT A NUMBER"},
      {{"-hmax", "1.5x"}, "INVALID VALUE \"1.5x\" FOR OPTION -hmax: NOT A NUMBER"},
      {{"-v", "x7"}, "INVALID VALUE \"x7\" FOR OPTION -v: NOT A NUMBER"},
      {{"-imem", ""}, "INVALID VALUE \"\" FOR OPTION -imem: NOT A NUMBER"},
      {{"-hmin", "nan"}, "INVALID VALUE \"nan\" FOR OPTION -hmin: NOT A NUMBER"},
      {{"-hgrad", "fast"}, "INVALID VALUE \"fast\" FOR OPTION -hgrad: NOT A NUMBER"},
      {{"-htar", "1e"}, "INVALID VALUE \"1e\" FOR OPTION -htar: NOT A NUMBER"},
      {{"-numdom", "2", "y"}, "INVALID VALUE \"y\" FOR OPTION -numdom: NOT A NUMBER"},
      {{"-hmax", "-1"}, "INVALID VALUE \"-1\" FOR OPTION -hmax: A SIZE MUST BE POSITIVE"},
      {{"-hmin", "-0.5"}, "INVALID VALUE \"-0.5\" FOR OPTION -hmin: A SIZE MUST BE POSITIVE"},
      {{"-bl-initial-spacing", "-0.1"}, "INVALID VALUE \"-0.1\" FOR OPTION -bl-initial-spacing: A SIZE MUST BE POSITIVE"},
      {{"-hmin", "2", "-hmax", "1"}, "-hmin 2 IS ABOVE -hmax 1"},
      // A complexity is refused when not positive, never turned positive.
      {{"-c", "-5"}, "INVALID VALUE \"-5\" FOR OPTION -c: A COMPLEXITY MUST BE POSITIVE"},
      {{"-c", "0"}, "INVALID VALUE \"0\" FOR OPTION -c: A COMPLEXITY MUST BE POSITIVE"},
      // A number no field holds, where it became the largest of its kind (or 0).
      {{"-hmax", "inf"}, "INVALID VALUE \"inf\" FOR OPTION -hmax: NOT A FINITE NUMBER"},
      {{"-hmax", "1e400"}, "INVALID VALUE \"1e400\" FOR OPTION -hmax: NOT A FINITE NUMBER"},
      {{"-hgrad", "1e400"}, "INVALID VALUE \"1e400\" FOR OPTION -hgrad: NOT A FINITE NUMBER"},
      {{"-tunit", "-inf"}, "INVALID VALUE \"-inf\" FOR OPTION -tunit: NOT A FINITE NUMBER"},
      {{"-c", "INF"}, "INVALID VALUE \"INF\" FOR OPTION -c: NOT A FINITE NUMBER"},
      {{"-htar", "inf"}, "INVALID VALUE \"inf\" FOR OPTION -htar: NOT A FINITE NUMBER"},
      {{"-v", "inf"}, "INVALID VALUE \"inf\" FOR OPTION -v: BEYOND THE RANGE OF INTEGERS"},
      {{"-imem", "99999999999999999999"}, "FOR OPTION -imem: BEYOND THE RANGE OF INTEGERS"},
      {{"-npart", "-99999999999999"}, "FOR OPTION -npart: BEYOND THE RANGE OF INTEGERS"},
      {{"-nunit", "-2147483649"}, "FOR OPTION -nunit: BEYOND THE RANGE OF INTEGERS"},
      {{"-numdom", "1", "1e30"}, "FOR OPTION -numdom: BEYOND THE RANGE OF INTEGERS"},
      {{"-bl-freeze", "3e10"}, "FOR OPTION -bl-freeze: BEYOND THE RANGE OF INTEGERS"},
      // A value the kernel drops, where the run went on without the option (the record's own
      // "not given", the option's default, is taken: a run that writes it out is the run without it).
      {{"-gmem", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -gmem: A MEMORY MUST BE POSITIVE"},
      {{"-gmem", "0"}, "INVALID VALUE \"0\" FOR OPTION -gmem: A MEMORY MUST BE POSITIVE"},
      {{"-imem", "0"}, "INVALID VALUE \"0\" FOR OPTION -imem: A MEMORY MUST BE POSITIVE"},
      {{"-mem", "-3"}, "INVALID VALUE \"-3\" FOR OPTION -mem: A MEMORY MUST BE POSITIVE"},
      {{"-rmax", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -rmax: A RATIO IS 1 OR MORE"},
      {{"-rmax", "0.5"}, "INVALID VALUE \"0.5\" FOR OPTION -rmax: A RATIO IS 1 OR MORE"},
      {{"-cmax", "0"}, "INVALID VALUE \"0\" FOR OPTION -cmax: A COMPLEXITY MUST NOT BE 0"},
      {{"-err", "-0"}, "INVALID VALUE \"-0\" FOR OPTION -err: AN ERROR MUST NOT BE 0"},
      {{"-cfac", "0"}, "INVALID VALUE \"0\" FOR OPTION -cfac: A FACTOR MUST NOT BE 0"},
      {{"-cfacaniso", "0.0"}, "INVALID VALUE \"0.0\" FOR OPTION -cfacaniso: A FACTOR MUST NOT BE 0"},
      {{"-yplus", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -yplus: A Y+ MUST BE POSITIVE"},
      {{"-discard-hessian-yplus", "0"}, "FOR OPTION -discard-hessian-yplus: A Y+ MUST BE POSITIVE"},
      {{"-geotol", "0"}, "INVALID VALUE \"0\" FOR OPTION -geotol: A TOLERANCE MUST BE POSITIVE"},
      {{"-geodev", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -geodev: AN ANGLE MUST BE POSITIVE"},
      {{"-check-surf-eps", "0"}, "INVALID VALUE \"0\" FOR OPTION -check-surf-eps: A SIZE MUST BE POSITIVE"},
      {{"-blcut", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -blcut: A SIZE MUST BE POSITIVE"},
      {{"-blprepro", "0.5"}, "INVALID VALUE \"0.5\" FOR OPTION -blprepro: THE NUMBER OF LAYERS IS 1 TO 100"},
      // (a value the row cuts onto the option's default is no default)
      {{"-bl-max-layer", "0.5"}, "INVALID VALUE \"0.5\" FOR OPTION -bl-max-layer: THE NUMBER OF LAYERS IS 1 TO 100"},
      {{"-npart", "0.7"}, "INVALID VALUE \"0.7\" FOR OPTION -npart: A NUMBER OF SUBDOMAINS IS 1 OR MORE"},
      {{"-imem", "-1.5"}, "INVALID VALUE \"-1.5\" FOR OPTION -imem: A MEMORY MUST BE POSITIVE"},
      {{"-bl-prepro", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -bl-prepro: THE NUMBER OF LAYERS IS 1 TO 100"},
      {{"-bl-prepro", "1e300"}, "INVALID VALUE \"1e300\" FOR OPTION -bl-prepro: THE NUMBER OF LAYERS IS 1 TO 100"},
      {{"-bl-acc-factor", "0.9"}, "INVALID VALUE \"0.9\" FOR OPTION -bl-acc-factor: AN ACCELERATION IS 1 OR MORE"},
      {{"-bl-max-factor", "1"}, "INVALID VALUE \"1\" FOR OPTION -bl-max-factor: THE LARGEST GROWTH IS ABOVE 1"},
      {{"-bl-fixed-layer", "-1"}, "INVALID VALUE \"-1\" FOR OPTION -bl-fixed-layer: THE NUMBER OF LAYERS IS 0 TO 100"},
      {{"-bl-fixed-layer", "101"}, "INVALID VALUE \"101\" FOR OPTION -bl-fixed-layer: THE NUMBER OF LAYERS IS 0 TO 100"},
      {{"-qunchk-swap", "0.5"}, "INVALID VALUE \"0.5\" FOR OPTION -qunchk-swap: A QUALITY IS 1 OR MORE"},
      {{"-quality-uncheck-vol-smoothing", "-0.9"}, "FOR OPTION -quality-uncheck-vol-smoothing: A QUALITY IS 1 OR MORE"},
      {{"-qunchk-surf-smoothing", "0"}, "FOR OPTION -qunchk-surf-smoothing: A QUALITY IS 1 OR MORE"},
      {{"-qunchk-surf-swap", "0.99"}, "FOR OPTION -qunchk-surf-swap: A QUALITY IS 1 OR MORE"},
      {{"-qtolqua-smoothing", "0"}, "FOR OPTION -qtolqua-smoothing: A TOLERANCE MUST NOT BE 0"},
      {{"-npart", "-3"}, "INVALID VALUE \"-3\" FOR OPTION -npart: A NUMBER OF SUBDOMAINS IS 1 OR MORE"},
      // A value beyond what the option can mean, where the run went on as if it had not been given.
      {{"-surf", "0"}, "INVALID VALUE \"0\" FOR OPTION -surf: THE SURFACE METRIC IS 1"},
      {{"-surf", "7"}, "INVALID VALUE \"7\" FOR OPTION -surf: THE SURFACE METRIC IS 1"},
      {{"-fun", "7"}, "INVALID VALUE \"7\" FOR OPTION -fun: NO TEST FUNCTION OF THAT NUMBER"},
      {{"-fun", "16"}, "INVALID VALUE \"16\" FOR OPTION -fun: NO TEST FUNCTION OF THAT NUMBER"},
      {{"-fun", "-2"}, "INVALID VALUE \"-2\" FOR OPTION -fun: NO TEST FUNCTION OF THAT NUMBER"},
      {{"-rdg-tol", "500"}, "INVALID VALUE \"500\" FOR OPTION -rdg-tol: AN ANGLE OF 0 TO 180 DEGREES"},
      {{"-ridge-tolerance", "-181"}, "FOR OPTION -ridge-tolerance: AN ANGLE OF 0 TO 180 DEGREES"},
      {{"-split-with", "metis"}, "INVALID VALUE \"metis\" FOR OPTION -split-with: UNKNOWN PARTITIONING METHOD"},
  };
  for (const Case& c : cases) {
    // The input comes first, so that the line would be accepted without the words of the row and
    // the refusal can be put down to them.
    std::vector<std::string> args = {"-in", "m"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Refused r(args);
    EXPECT_EQ(r.code, 15) << c.line;
    // The marker and the reason are searched separately, since the output may hold other text as
    // well.
    EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: PARSER: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  // The whole program ends with the usage code and says why.
  const auto run = fixtures::run_vardo("-in m -hmin abc");
  EXPECT_EQ(run.status, 15);
  EXPECT_NE(run.out.find("INVALID VALUE \"abc\" FOR OPTION -hmin"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("INVALID USAGE OF VARDOA"), std::string::npos) << run.out;
  // Here the bad value stands before the input option, which must not change the outcome.
  EXPECT_EQ(fixtures::run_vardo("-hmax -1 -in m").status, 15);
  const auto c = fixtures::run_vardo("-in m -c -5");
  EXPECT_EQ(c.status, 15);
  EXPECT_NE(c.out.find("INVALID VALUE \"-5\" FOR OPTION -c: A COMPLEXITY MUST BE POSITIVE"), std::string::npos) << c.out;
}

TEST(CommandLine, ConversionsAndBounds) {
  // Every value the table allows is kept: signs folded where the option folds them, bounds applied.
  WithInput a({"-hgrad", "-2.5", "-tunit", "-1", "-hmax", "3", "-v", " 7", "-blgrad", "-4", "-hmin", "3"});
  // The sign is dropped before the lower bound of 1 is applied: -2.5 becomes 2.5 and passes. In
  // the opposite order -2.5 would first be raised to 1. The word table has the other side of the
  // bound, where 0.5 becomes 1.
  EXPECT_EQ(a.p.hgrad, 2.5);
  // Bounded, not folded: -1 ends at 0, where dropping the sign would have given 1. Together with
  // the table row that turns 3 into 1, this fixes the range at 0 to 1.
  EXPECT_EQ(a.p.tunit, 0.0);
  EXPECT_EQ(a.p.hmax, 3.0);
  // Equal limits are allowed; a minimum of 2 with a maximum of 1 is what the previous test sees
  // refused.
  EXPECT_EQ(a.p.hmin, 3.0);
  // The value was given as " 7", so a blank in front of a number is accepted, while letters around
  // it, as in "x7", are not.
  EXPECT_EQ(a.p.verbosity, 7);
  EXPECT_EQ(a.p.blGrad, 4.0);
  // Values at or close to the edge of what is allowed, as counterparts of refusals in the previous
  // test: a ratio of 1 against 0.5, function 15 against 16, an angle of -180 against -181, a
  // largest growth of 1.01 against 1, and 0 fixed layers against -1. A bound moved by one step
  // fails on one side or the other.
  WithInput d({"-gmem", "0.5", "-imem", "3", "-rmax", "1", "-c", "100", "-hmin", "1e-3", "-bl-fixed-layer", "0",
               "-surf", "3", "-fun", "15", "-rdg-tol", "-180", "-bl-max-factor", "1.01", "-blprepro", "100"});
  EXPECT_EQ(d.p.gmem, 0.5);
  EXPECT_EQ(d.p.imem, 3);
  EXPECT_EQ(d.p.rmax, 1.0);
  EXPECT_EQ(d.p.complexity, 100.0);
  EXPECT_EQ(d.p.hmin, 1e-3);
  EXPECT_EQ(d.p.blFixedLayer, 0);
  EXPECT_EQ(d.p.surf, 3);
  EXPECT_EQ(d.p.fun, 15);
  EXPECT_EQ(d.p.ridgeTol, 180.0);
  EXPECT_EQ(d.p.blMaxFactor, 1.01);
  EXPECT_EQ(d.p.blPrepro, 100);
  // Integers at the ends of their range are taken; the number beyond is refused (ValuesThatCannot...).
  WithInput b({"-nunit", "-2147483647", "-imem", "2147483647", "-npart", "2147483647", "-hmax", "1e300"});
  // Dropping the sign of -2147483647 gives the largest 32-bit signed integer, so the result still
  // fits.
  EXPECT_EQ(b.p.nunit, 2147483647);
  EXPECT_EQ(b.p.imem, 2147483647);
  EXPECT_EQ(b.p.npart, 2147483647);
  // Above the default of 1e30, which is therefore a starting value and not a ceiling.
  EXPECT_EQ(b.p.hmax, 1e300);
  EXPECT_EQ(b.warnings(), "");
}

TEST(CommandLine, SwitchesAndOrderOfContraryOptions) {
  WithInput a({"-novol", "-vol", "-q-vol-optim", "-q-vol-optim", "-q-surf-optim"});
  // The words are applied from left to right, so of two contrary switches the later one wins:
  // "-novol" stores -1 and "-vol" puts 1 back.
  EXPECT_EQ(a.p.vol, 1);
  // Each use adds to the field: 2 for "-q-vol-optim", given twice, and 1 for "-q-surf-optim" make
  // 5. Combining bits instead would give 3, so code that reads this field must not treat it as a
  // set of flags.
  EXPECT_EQ(a.p.optimFlags, 5);
  WithInput b({"-err-sphere", "-c", "5000"});
  // "-err-sphere" presets a complexity of 100 and a norm of 1 at the place where it stands. A
  // complexity given after it replaces the preset, while one given before it is lost, as the next
  // case shows.
  EXPECT_EQ(b.p.complexity, 5000.0);
  EXPECT_EQ(b.p.lpNorm, 1.0);
  WithInput c({"-c", "5000", "-err-sphere"});
  EXPECT_EQ(c.p.complexity, 100.0);
  WithInput d({"-bl-angle-freeze", "-v", "3", "-allprocs", "-hmin", "0.5"});
  // The switches in front of "-v" and "-hmin" must not take the following word as a value of their
  // own, or these numbers would not be stored.
  EXPECT_EQ(d.p.verbosity, 3);
  EXPECT_EQ(d.p.hmin, 0.5);
  EXPECT_EQ(d.warnings(), "");
}

TEST(CommandLine, RowsWithRulesOfTheirOwn) {
  WithInput h1({"-htar", "-hmax", "2"});
  // The next word is an option, so "-htar" takes no value and leaves that word to the walk; the
  // size of 2 proves that it was still read.
  EXPECT_EQ(h1.p.htarMode, 1);
  EXPECT_EQ(h1.p.hmax, 2.0);
  WithInput h2({"-htar", "0"});
  EXPECT_EQ(h2.p.htarMode, 1);
  // A value of 0 is not taken by "-htar". The word stays in the line, is met next as a stray word
  // and ends up as a deferred warning, so the run goes on. Text that is no number, such as "1e",
  // is refused outright.
  EXPECT_EQ(h2.warnings(), kIgnoring + "0 \n");
  WithInput h3({"-htar"});
  EXPECT_EQ(h3.p.htarMode, 1);

  WithInput f1({"-bl-freeze", "-v", "2"});
  EXPECT_EQ(f1.p.blFreeze, 1);
  EXPECT_EQ(f1.p.verbosity, 2);
  WithInput f2({"-bl-met-freeze"});
  EXPECT_EQ(f2.p.blMetFreeze, 1);

  // "-numdom" takes two values: one alone at the end of the line is a missing value.
  EXPECT_EQ(Refused({"-in", "m", "-numdom", "8"}).code, 15);
  WithInput n1({"-numdom", "8", "3"});
  // The two values may come in either order, and the record sorts them: "8 3" gives a low of 3 and
  // a high of 8.
  EXPECT_EQ(n1.p.numdomLow, 3);
  EXPECT_EQ(n1.p.numdomHigh, 8);

  // a method no row names is refused, where the split went on with its default method
  const Refused s1({"-in", "m", "-split-with", "metis", "-v", "2"});
  EXPECT_EQ(s1.code, 15);
  EXPECT_NE(s1.out.find("INVALID VALUE \"metis\" FOR OPTION -split-with: UNKNOWN PARTITIONING METHOD"),
            std::string::npos)
      << s1.out;
  for (auto [m, v] : {std::pair{"hilbert", 1}, {"bfs", 2}, {"bfs-restart", 3}, {"tet-ref", 4}}) {
    WithInput s({"-split-with", m});
    EXPECT_EQ(s.p.splitMethod, v) << m;
    // "natural" in the word table stores the same method number as "hilbert". What tells the two
    // apart is noSort, 1 for the first and 0 here, so code that uses the method has to look at
    // both fields.
    EXPECT_EQ(s.p.noSort, 0) << m;
  }

  // Layer values the layers would not be built with are refused, not replaced: a growth below 1, a
  // layer count below 1 (but 0, the record's "not given", the default count) or above the 100
  // layers the kernel builds at most (which it would cut down to 100).
  for (const auto& [option, value, why] :
       {std::tuple{"-bl-grow-factor", "0.8", "THE GROWTH OF THE LAYER HEIGHTS IS 1 TO 10"},
        std::tuple{"-bl-grow-factor", "0", "THE GROWTH OF THE LAYER HEIGHTS IS 1 TO 10"},
        std::tuple{"-bl-max-layer", "-3", "THE NUMBER OF LAYERS IS 1 TO 100"},
        std::tuple{"-bl-max-layer", "101", "THE NUMBER OF LAYERS IS 1 TO 100"},
        std::tuple{"-bl-max-layer", "2147483647", "THE NUMBER OF LAYERS IS 1 TO 100"}}) {
    const Refused g({"-in", "m", option, value});
    EXPECT_EQ(g.code, 15) << option << " " << value;
    EXPECT_NE(g.out.find(std::string("INVALID VALUE \"") + value + "\" FOR OPTION " + option + ": " + why),
              std::string::npos)
        << g.out;
  }
  // The lowest value each option accepts, one step inside the refusals above, stored as given and
  // without a warning. The layer count of 100 below does the same for the upper end.
  WithInput g({"-bl-grow-factor", "1", "-bl-max-layer", "1"});
  EXPECT_EQ(g.p.blGrowFactor, 1.0);
  EXPECT_EQ(g.p.blMaxLayer, 1);
  EXPECT_EQ(g.warnings(), "");
  WithInput most({"-bl-max-layer", "100"});
  EXPECT_EQ(most.p.blMaxLayer, 100);
  EXPECT_EQ(most.warnings(), "");

  // "-bl-data" fits the record's room: a longer name is cut to it and the cut is reported.
  const std::string longName(3000, 'x');
  WithInput bd({"-bl-data", longName});
  // 2047 characters are kept, and strlen finds the end of the name there, so the cut name is still
  // terminated. A name cut like this no longer refers to the file that was asked for, which is why
  // the warning matters.
  EXPECT_EQ(std::strlen(bd.p.blData), 2047u);
  EXPECT_EQ(std::string(bd.p.blData), longName.substr(0, 2047));
  EXPECT_NE(bd.warnings().find("-bl-data"), std::string::npos);
}

TEST(CommandLine, NumberLists) {
  // "1,2-10,150" expands to eleven values, and blanks and empty items between commas are skipped.
  // A minus at the start is a sign and not a range, so "-2" is one value and, unlike for a file
  // option, is taken although it begins with a dash. The range "5-3" runs downwards and is
  // accepted with no values, whereas a text without any item is refused.
  struct Case {
    const char* text;
    std::vector<int32_t> values;
  } cases[] = {
      {"3,1-2", {3, 1, 2}},
      {"1,2-10,150", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 150}},
      {" 4 ,, 5 ", {4, 5}},
      {"5-3", {}},
      {"-2", {-2}},
  };
  for (const Case& c : cases) {
    WithInput r({"-adap-line-ids", c.text});
    EXPECT_EQ(ints(r.p.adapLineIds, r.p.adapLineIdsCount), c.values) << c.text;
    // A list without values is stored as a null pointer, not as an empty block, so a reader can
    // test the pointer alone.
    EXPECT_EQ(r.p.adapLineIds == nullptr, c.values.empty()) << c.text;
  }
  // A word that is no list of integers (the list reader would give 0 for it) is refused, and so is
  // a list the reader would leave empty, as if the option had not been given: no item, a number
  // beyond the integers, more values than a list holds.
  for (const auto& [text, why] :
       {std::pair{"x", "NOT A LIST OF INTEGERS"}, {"abc", "NOT A LIST OF INTEGERS"}, {"3x", "NOT A LIST OF INTEGERS"},
        {"1-", "NOT A LIST OF INTEGERS"}, {"1-x", "NOT A LIST OF INTEGERS"}, {"2,y", "NOT A LIST OF INTEGERS"},
        {"", "AN EMPTY LIST"}, {",", "AN EMPTY LIST"}, {" , ", "AN EMPTY LIST"},
        {"99999999999", "A NUMBER BEYOND THE RANGE OF INTEGERS"}, {"1,-2147483649", "A NUMBER BEYOND THE RANGE OF INTEGERS"},
        {"2-99999999999", "A NUMBER BEYOND THE RANGE OF INTEGERS"}, {"1-2000000000", "MORE VALUES THAN A LIST HOLDS"},
        {"1-6000000,1-6000000", "MORE VALUES THAN A LIST HOLDS"}}) {
    // The 14 texts are tried on four options that fill different lists, so the rules are seen to
    // belong to lists in general and not to a single option.
    for (const char* option : {"-bl-surf-ids", "-adap-line-ids", "-keep-domn-ids", "-active-fields"}) {
      const Refused r({"-in", "m", option, text});
      EXPECT_EQ(r.code, 15) << option << " " << text;
      EXPECT_NE(r.out.find(std::string("FOR OPTION ") + option + ": " + why), std::string::npos) << r.out;
    }
  }
  // Ten million values still fit. The refused "1-6000000,1-6000000" shows that the limit applies
  // to the total: each half would fit alone, but together they make twelve million.
  WithInput most({"-blend-domn-ids", "1-10000000"});
  EXPECT_EQ(most.p.blendDomnIdsCount, 10000000);
  // Beyond 1024 values the shared list reader gives its blocks newest first: 1025..2000, 1..1024.
  WithInput big({"-keep-domn-ids", "1-2000"});
  ASSERT_EQ(big.p.keepDomnIdsCount, 2000);
  // The first 976 places hold the newer block, since 2000 less 1024 leaves 976 values, and the
  // older block follows from index 976. Code that needs ascending ids has to sort them. ASSERT
  // stops at the first wrong value instead of reporting up to 2000.
  for (int k = 0; k < 976; ++k) ASSERT_EQ(big.p.keepDomnIds[k], k + 1025);
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(big.p.keepDomnIds[976 + k], k + 1);
  // A later use replaces the list.
  WithInput again({"-bl-surf-ids", "1-5", "-bl-surf-ids", "7"});
  // Lists follow the opposite rule to file names, where the first value is kept. The count has to
  // shrink with the list, from 5 to 1, or the read would go past the new block.
  EXPECT_EQ(ints(again.p.blSurfIds, again.p.blSurfIdsCount), std::vector<int32_t>{7});
  WithInput rl({"-hmax-fields", "1.5, 2e-3,-1"});
  // Items are stored as written, sign included: -1 is kept here although "-hmax -1" is refused as
  // a single size. Code that uses such a list must be ready for negative entries.
  EXPECT_EQ(reals(rl.p.hmaxFields, rl.p.hmaxFieldsCount), (std::vector<double>{1.5, 2e-3, -1.0}));
  // A list of reals takes numbers as single reals do: a word that is none (read as 0), not-a-number
  // and a number no real holds are refused, as is a list without an item.
  for (const auto& [text, why] : {std::pair{"1.5, 2e-3,abc", "NOT A LIST OF NUMBERS"}, {"nan", "NOT A LIST OF NUMBERS"},
                                  {"0.1x", "NOT A LIST OF NUMBERS"}, {"1,inf", "A NUMBER THAT IS NOT FINITE"},
                                  {"1e400", "A NUMBER THAT IS NOT FINITE"}, {"-inf,2", "A NUMBER THAT IS NOT FINITE"},
                                  {"", "AN EMPTY LIST"}, {",,", "AN EMPTY LIST"}}) {
    for (const char* option : {"-lp-fields", "-hmax-fields", "-normalize-fields", "-complexity-fields"}) {
      // One unusable item refuses the whole list: "1.5, 2e-3,abc" is not shortened to its first
      // two values.
      const Refused r({"-in", "m", option, text});
      EXPECT_EQ(r.code, 15) << option << " " << text;
      EXPECT_NE(r.out.find(std::string("FOR OPTION ") + option + ": " + why), std::string::npos) << r.out;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Deferred warnings.

TEST(DeferredWarnings, UnknownWordsAreCollectedAndPrintedLater) {
  WithInput a({"-bl-no-swapper", "stray"});
  // Messages keep the order of the words. "-bl-no-swapper" begins with the valid word
  // "-bl-no-swap" and is still unknown, so words are compared whole and not by their beginning.
  EXPECT_EQ(a.warnings(), kIgnoring + "-bl-no-swapper \n" + kIgnoring + "stray \n");
  testing::internal::CaptureStdout();
  vardoa_errorParser(&a.p);
  // The stored text is printed as it is, after one line end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n" + a.warnings());

  WithInput none({});
  testing::internal::CaptureStdout();
  vardoa_errorParser(&none.p);
  vardoa_errorParser(nullptr);
  // A record without warnings still prints its line end, and the null record adds nothing, or
  // there would be more than the one character.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

TEST(DeferredWarnings, AFullBufferCountsWhatItDrops) {
  std::vector<std::string> words;
  // A hundred messages of 57 or 58 characters cannot all fit. Ten with one digit and 25 with two
  // digits take 570 + 1450 = 2020 characters, and one more would reach 2078, beyond the 2056
  // available. So 35 are stored and 65 are counted as dropped.
  for (int k = 0; k < 100; ++k) words.push_back("-unknown" + std::to_string(k));
  WithInput a(words);
  const std::string w = a.warnings();
  EXPECT_LT(w.size(), 2056u);
  const int stored = occurrences(w, kIgnoring);
  EXPECT_GT(stored, 0);
  // Stored and dropped messages must add up to the number of words, so no message may vanish
  // without being counted.
  EXPECT_EQ(stored + a.p.droppedWarnings, 100);
  EXPECT_EQ(w.substr(w.size() - 2), " \n");  // messages are never cut
  testing::internal::CaptureStdout();
  vardoa_errorParser(&a.p);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## WARNING: VARDO.A: " + std::to_string(a.p.droppedWarnings) +
                     " MORE ERROR(S) DETECTED IN COMMAND LINE BUT NOT PRINTED \n"),
            std::string::npos);

  // Exactly at the capacity: a message that would leave no room for the terminator is dropped.
  Parser p;
  vardoa_IniParser(&p);
  // With 2054 characters stored, "b" brings the text to 2055 and the terminator takes the last of
  // the 2056 bytes. "c" would need one byte more, so it is dropped and counted once.
  const std::string fill(2054, 'a');
  vardoa_pprintf(&p, "%s", fill.c_str());
  vardoa_pprintf(&p, "b");
  vardoa_pprintf(&p, "c");
  EXPECT_EQ(std::strlen(p.warnings), 2055u);
  EXPECT_EQ(p.droppedWarnings, 1);
  vardoa_FreeParser(&p);
  vardoa_pprintf(&p, "nothing");  // no buffer: nothing happens
  vardoa_pprintf(nullptr, "nothing");
}

// ---------------------------------------------------------------------------------------------
// Help, template and the ends of the run.

TEST(Help, WordsWithoutInputPrintHelpAndEndWithTheUsageCode) {
  // Words but no "-in": the help, then a line naming the first word that is not an option (the
  // mesh given without "-in"), and the usage code, so that a calling script sees the failure.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"cube.mesh", "-met", "cube.sol"}, "  ## ERROR: VARDO.A: PARSER: NO INPUT MESH GIVEN WITH -in: \"cube.mesh\" IS NOT AN OPTION \n"},
      {{"-v", "3", "cube", "other"}, "  ## ERROR: VARDO.A: PARSER: NO INPUT MESH GIVEN WITH -in: \"cube\" IS NOT AN OPTION \n"},
      {{"-v", "3"}, "  ## ERROR: VARDO.A: PARSER: NO INPUT MESH GIVEN WITH -in \n"},
  };
  // The word named is the first one that is neither an option nor the value of one: in "-v 3 cube
  // other" the 3 belongs to "-v", so "cube" is reported and "other" is not mentioned.
  for (const Case& c : cases) {
    const Refused r(c.args);
    EXPECT_EQ(r.code, 15) << c.line;
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the output begins with the help.
    EXPECT_EQ(r.out.rfind("**************************************************\n", 0), 0u);
    EXPECT_NE(r.out.find("\nusage : vardo.a -in file [options..]\n"), std::string::npos);
    EXPECT_NE(r.out.find(" -empty             : generate en empty volume mesh (with a minimal number of volume "
                         "points)\n\n** Boundary Layer mesh generation options : \n"),
              std::string::npos);
    // Guards the subtraction in the next line: with a shorter output the unsigned difference would
    // wrap round and substr would throw instead of reporting a mismatch.
    ASSERT_GE(r.out.size(), c.line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.line.size()), c.line) << r.out.substr(r.out.size() - 200);
  }
  const auto run = fixtures::run_vardo("cube.mesh -met cube.sol");
  EXPECT_EQ(run.status, 15);
  EXPECT_NE(run.out.find("\"cube.mesh\" IS NOT AN OPTION"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("INVALID USAGE OF VARDOA"), std::string::npos) << run.out;
}

TEST(Help, NoWordPrintsHelpAndEndsWithCode3) {
  Parsed a({});
  testing::internal::CaptureStdout();
  try {
    a.run();
    // Without this a parser that simply returned would pass unnoticed, because the check of the
    // code sits in the handler.
    ADD_FAILURE() << "the parser returned";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("**************************************************\n", 0), 0u);
  const std::string last = " -adap-line-ids 1,2-10,150   to adap lines 1 2 to 10 and 150 \n";
  // Compares the very end of the output, so nothing may be printed after the last line of the
  // help, unlike the case with words but no input, where an error line follows.
  EXPECT_EQ(out.substr(out.size() - last.size()), last);

  // Static so that the lambda below can count without capturing anything.
  static int calls = 0;
  Parsed b({});
  // Calls the parser directly because run() does not pass the optional function given here. It has
  // to be called exactly once on the way to the exit.
  EXPECT_THROW(vardoa_Parser(int(b.store.size()), b.argv.data(), &b.p, [] { return ++calls; }), FatalExit);
  EXPECT_EQ(calls, 1);

  Parsed c({"-cad", "model.egads"});
  // A CAD model alone is enough of an input, so there is neither help nor an error. With no input
  // name there is nothing to derive a default output from, and that name stays null.
  EXPECT_EQ(c.run(), 0);
  EXPECT_EQ(c.p.in, nullptr);
  EXPECT_EQ(c.p.out, nullptr);
}

TEST(Help, ProgramWithoutArgumentsPrintsHelpAndExitsZero) {
  const auto r = fixtures::run_vardo("");
  EXPECT_NE(r.out.find("\nusage : vardo.a -in file [options..]\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("\n  Thank you for using vardo.a \n"), std::string::npos) << r.out;
  // The program ends with status 0 although the parser leaves the same empty line with code 3, so
  // a script cannot tell from the status that nothing was meshed.
  EXPECT_EQ(r.status, 0);
}

TEST(UserCad, TemplateAndPlugInLoading) {
  const readers::InDir here("parser_ucad");
  // The names used below are relative, so the test stops here if its directory is not in place,
  // before it removes or creates a file somewhere else.
  ASSERT_TRUE(here.ok());
  // Removes what an earlier run may have left, so that the file read further down is the one
  // written now.
  std::remove("vardoa_ucad.c");
  Parsed w({"-in", "m", "-wucad", "-v", "2"});
  testing::internal::CaptureStdout();
  try {
    w.run();
    ADD_FAILURE() << "the parser returned";
  } catch (const FatalExit& e) {
    // Writing the template ends the run even though an input was given, with the same code as the
    // help for an empty line and not the usage code.
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  % vardoa_ucad.c CREATED \n");
  EXPECT_EQ(w.p.verbosity, 1);  // the rest of the line is not read
  const std::string src = fixtures::slurp("vardoa_ucad.c");
  EXPECT_NE(src.find("vardoa_ucad.c created by vardo.a"), std::string::npos);
  // The template has to declare both functions in full, since users fill in their bodies; the
  // names match the two members of the loaded plug-in that are checked below.
  EXPECT_NE(src.find("int cadsurf(int isurf, double *xyz, double *nor, double *xyzn, double *norn)"),
            std::string::npos);
  EXPECT_NE(src.find("int cadline(int iline"), std::string::npos);

  // A plug-in that does not load ends the parse with the file code, a bare name with the usage
  // code before anything is loaded; neither leaves a plug-in behind.
  const struct {
    const char* name;
    int code;
    const char* line;
  } refused[] = {{"./no-such-plugin.so", 14, "  ## ERROR: VARDO.A: CANNOT OPEN/LOCATE USER CAD LIBRARY ./no-such-plugin.so \n"},
                 {"no-such-plugin.so", 15, "  ## ERROR: VARDO.A: PARSER: -ucad no-such-plugin.so IS NOT A PATH"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    // The second "-ucad" names a file that does not exist either. Its name must not appear in the
    // output, which shows that the parse stopped at the first one.
    const Refused r({"-in", "m", "-ucad", c.name, "-ucad", "./still-missing.so"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("still-missing"), std::string::npos) << r.out;
    if (c.code == 14) {
      // The note of the loader goes to standard error and the error line to standard output, hence
      // the two captures. It is checked for code 14 alone, since a bare name is turned away before
      // any loading is tried.
      EXPECT_NE(err.find("   ## INFO : DYNAMIC LIB ./no-such-plugin.so NOT LOADED: no such file \n"), std::string::npos);
    }
    // Accepts no plug-in structure at all or one with both functions null. A structure with a
    // function left set would make later code call into a library that was not loaded.
    EXPECT_TRUE(ucad == nullptr || (ucad->cadsurf == nullptr && ucad->cadline == nullptr));
  }
  // The plug-in state is a global and does not belong to any record, so it is closed here to keep
  // it from reaching other tests.
  am_ucadclose_();
}

TEST(CommandLine, ReturnsProcessCountMinusOneAndSetsNoSort) {
  Parsed a({"-in", "m", "-mpi"});
  EXPECT_EQ(a.run(), 0);
  // The walk's own result for "-mpi" is replaced by the number of processes less one, which is 0
  // for the single process of a test. A value of 0 therefore does not tell whether the option was
  // given.
  EXPECT_EQ(a.p.mpi, 0);
  EXPECT_EQ(a.p.noSort, 0);
  WithInput b({"-v", "2"});
  EXPECT_EQ(b.p.blPrepro, 0);
  // The control for the "-prepro" and "-blprepro" rows of the word table: without such an option
  // the step after the walk must leave noSort at 0.
  EXPECT_EQ(b.p.noSort, 0);
}
