// The metric tool ends as it says: a companion metric it will not write fails the run before any
// file is written, never after the output with only a warning; the metric's file name is derived
// once from the output name (a mesh ending replaced, never kept before the solution's); the
// octree's handle is printed only at a debug verbosity.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tarvol_meshes.hpp"

namespace fs = std::filesystem;

namespace {

std::string fresh(const std::string& name) {
  fs::remove_all(name);
  fs::create_directories(name);
  return fs::absolute(name).string();
}

// The names of folder d besides the given ones (the tool's log aside).
std::set<std::string> written(const std::string& d, const std::set<std::string>& inputs) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(d)) {
    const std::string n = e.path().filename().string();
    if (!inputs.count(n) && n != "tool.log") out.insert(n);
  }
  return out;
}

}  // namespace

TEST(NoSilentFaults, TarvolCompanionMetricRefusedBeforeAnyWrite) {
  const std::string d = fresh("nsf_tarvol_link");
  auto sq = tarvol_meshes::square(4);
  ASSERT_TRUE(tarvol_meshes::write(sq, d + "/sq.meshb", false));
  ASSERT_TRUE(tarvol_meshes::write(sq, d + "/currentP1.mesh", false));
  const std::string target = d + "/elsewhere.sol";
  const struct {
    const char* name;
    bool folder;  // a folder planted under the name, else a link to a file that does not exist
  } cases[] = {{"link", false}, {"folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(d + "/met.p1.sol");
    if (c.folder)
      fs::create_directory(d + "/met.p1.sol");
    else
      fs::create_symlink(target, d + "/met.p1.sol");
    const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -c 300 -out r");
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("  ## ERROR: ZIVAVAVA: THE METRIC ON currentP1.mesh CANNOT BE WRITTEN AS met.p1.sol: NOTHING "
                       "IS WRITTEN"),
              std::string::npos)
        << out;
    // nothing written: neither the output asked nor anything through the link
    EXPECT_EQ(written(d, {"sq.meshb", "currentP1.mesh", "met.p1.sol"}), std::set<std::string>{}) << out;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(out.find("CREATED"), std::string::npos) << out;
  }
  // with the name free the run writes both files and ends as a success
  fs::remove_all(d + "/met.p1.sol");
  const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -c 300 -out r");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(written(d, {"sq.meshb", "currentP1.mesh"}), (std::set<std::string>{"met.p1.sol", "r.solb"})) << out;
}

TEST(NoSilentFaults, TarvolMetricNameDerivedOnce) {
  const std::string d = fresh("nsf_tarvol_names");
  auto sq = tarvol_meshes::square(3);
  ASSERT_TRUE(tarvol_meshes::write(sq, d + "/sq.meshb", false));
  ASSERT_TRUE(tarvol_meshes::write(sq, d + "/sqt.mesh", false));
  const struct {
    const char* in;
    const char* out;
    const char* file;  // the one file the run writes
  } cases[] = {
      {"sq.meshb", "x.meshb", "x.solb"}, {"sqt.mesh", "x.meshb", "x.solb"}, {"sq.meshb", "x.mesh", "x.sol"},
      {"sq.meshb", "x.sol", "x.sol"},    {"sqt.mesh", "x.solb", "x.solb"},  {"sq.meshb", "x", "x.solb"},
      {"sqt.mesh", "x", "x.sol"},        {"sqt.mesh", "x.mesh.d", "x.mesh.d.sol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -out " + c.out);
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().filename().string().rfind("x.", 0) == 0) fs::remove_all(e.path());
    const auto [out, rc] = tarvol_meshes::tool(d, std::string("-in ") + c.in + " -fun 3 -c 200 -out " + c.out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(written(d, {"sq.meshb", "sqt.mesh"}), std::set<std::string>{c.file}) << out;
    EXPECT_NE(out.find(std::string("  % ") + c.file + " CREATED"), std::string::npos) << out;
  }
}

TEST(NoSilentFaults, TarvolOctreeHandleOnlyAtDebugVerbosity) {
  const std::string d = fresh("nsf_tarvol_octree");
  auto sq = tarvol_meshes::square(3);
  ASSERT_TRUE(tarvol_meshes::write(sq, d + "/sq.meshb", false));
  ASSERT_TRUE(tarvol_meshes::write(sq, d + "/currentP1.mesh", false));
  const struct {
    const char* verbosity;
    bool printed;
  } cases[] = {{"", false}, {" -v 1", false}, {" -v 2", false}, {" -v 3", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verbosity);
    const auto [out, rc] = tarvol_meshes::tool(d, std::string("-in sq.meshb -fun 3 -c 200 -out r") + c.verbosity);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find(" point-octree id ") != std::string::npos, c.printed) << out;
    // the companion metric is written either way
    EXPECT_NE(out.find("  % met.p1.sol CREATED"), std::string::npos) << out;
  }
}

// The error lines "-errlp" appends to <out>.txt go through the guarded writer: a link planted under
// the name is never written through (the file it leads to keeps its bytes, none is made where it
// points), a pipe there never holds the run; each ends the run with a line naming the file.
TEST(NoSilentFaults, TarvolErrorLinesNeverAppendThroughALink) {
  const std::string d = fresh("nsf_tarvol_errlp_link");
  ASSERT_TRUE(tarvol_meshes::write(tarvol_meshes::square(4), d + "/sq.meshb", false));
  const std::string elsewhere = fresh("nsf_tarvol_errlp_aim");
  auto slurp = [](const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::ofstream(elsewhere + "/keep.txt") << "precious\n";
  struct Case {
    const char* what;
    const char* said;
  } cases[] = {{"a link to a file", "e.txt IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"},
               {"a link to nothing", "e.txt IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"},
               {"a pipe", "e.txt IS A PIPE, NOT A REGULAR FILE: NOT WRITTEN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = d + "/e.txt";
    fs::remove(name);
    const std::string w = c.what;
    if (w == "a pipe") {
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    } else {
      fs::create_symlink(elsewhere + (w == "a link to a file" ? "/keep.txt" : "/absent.txt"), name);
    }
    const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -pk 2 -errlp 2 -out e");
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(slurp(elsewhere + "/keep.txt"), "precious\n");
    EXPECT_FALSE(fs::exists(elsewhere + "/absent.txt"));
    fs::remove(name);
  }
  // nothing under the name: one line a run, appended
  for (int run = 1; run <= 2; ++run) EXPECT_EQ(tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -pk 2 -errlp 2 -out e").second, 0);
  const std::string lines = slurp(d + "/e.txt");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

// The tool takes the word rule of the program's other entries: a word that reads as an option and
// that no option takes, whatever its spelling, a file option given twice, a word that is no option
// nor the value of one and an option without its value end the run with the failure status before
// any work, with a line naming the word (and the option meant), where the tool warned "IGNORING
// COMMAND LINE ARGUMENT" and ran without the option meant.
TEST(NoSilentFaults, TarvolTakesTheWordRuleOfTheOtherEntries) {
  const std::string d = fresh("nsf_tarvol_words");
  ASSERT_TRUE(tarvol_meshes::write(tarvol_meshes::square(4), d + "/sq.meshb", false));
  const std::set<std::string> inputs{"sq.meshb"};
  const struct {
    const char* words;  // beside a run that succeeds
    const char* line;
  } rows[] = {
      {"--hmax 0.3", "UNKNOWN OPTION --hmax (THE OPTION IS WRITTEN -hmax)"},
      {"-HMAX 0.3", "UNKNOWN OPTION -HMAX (THE OPTION IS WRITTEN -hmax)"},
      {"-hmax=0.3", "UNKNOWN OPTION -hmax=0.3 (THE OPTION IS WRITTEN -hmax)"},
      {"-polmod 2", "UNKNOWN OPTION -polmod (THE OPTION IS WRITTEN -polMod)"},
      {"\u2014pk 2", "UNKNOWN OPTION \u2014pk (THE OPTION IS WRITTEN -pk)"},
      {"-hgrad 2", "UNKNOWN OPTION -hgrad \n"},
      {"-5", "UNKNOWN OPTION -5 \n"},
      {"-in sq.meshb", "OPTION -in GIVEN TWICE: A RUN TAKES ONE"},
      {"-out s2", "OPTION -out GIVEN TWICE: A RUN TAKES ONE"},
      {"-fun 4", "OPTION -fun GIVEN TWICE: A RUN TAKES ONE"},
      {"stray", "\"stray\" IS NO OPTION NOR THE VALUE OF ONE"},
      {"-c 300 400", "\"400\" IS NO OPTION NOR THE VALUE OF ONE"},
      {"-v", "NO VALUE GIVEN FOR OPTION -v \n"},
      {"-hmax", "NO VALUE GIVEN FOR OPTION -hmax \n"},
  };
  for (const auto& r : rows) {
    for (const bool before : {false, true}) {
      const std::string args = before ? std::string(r.words) + " -in sq.meshb -fun 3 -c 300 -out s"
                                      : std::string("-in sq.meshb -fun 3 -c 300 -out s ") + r.words;
      // (a missing value stands last)
      if (before && std::string(r.line).starts_with("NO VALUE")) continue;
      SCOPED_TRACE(args);
      const auto [out, rc] = tarvol_meshes::tool(d, args);
      EXPECT_EQ(rc, 1) << out;
      EXPECT_NE(out.find(std::string("  ## ERROR: ZIVAVAVA: PARSER: ") + r.line), std::string::npos) << out;
      EXPECT_EQ(out.find("IGNORING"), std::string::npos) << out;
      EXPECT_EQ(written(d, inputs), std::set<std::string>{}) << out;
    }
  }
  // the run without them succeeds and writes its metric
  const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -c 300 -out s");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_FALSE(written(d, inputs).empty());
}
