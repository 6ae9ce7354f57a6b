// The README as a user reads it: every command of its Roads section and of its section on the older
// operators' library routines runs as written, in a folder of its own, and writes what the section
// says; its table of the options the help omits is the parser's
// table less the help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/vardoa_parser.hpp"
#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"

namespace fs = std::filesystem;

namespace {

std::string readme() { return readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/README.md"); }

// The text of the section that starts at the heading `title` and runs to the next heading of its
// level or above.
std::string section(const std::string& text, const std::string& title) {
  const std::size_t level = title.find(' ');
  const std::size_t b = text.find("\n" + title + "\n");
  if (b == std::string::npos) return {};
  std::size_t e = std::string::npos;
  for (std::size_t l = 1; l <= level; ++l)
    e = std::min(e, text.find("\n" + std::string(l, '#') + " ", b + title.size() + 2));
  return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// The line of the README (from 1) at which `part`, a piece of its text, starts.
int line_of(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  return at == std::string::npos ? 0 : 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

// A fenced block marked "sh road": its settings (words key=value after the mark), its lines and
// the line of its mark in the README.
struct Road {
  std::map<std::string, std::string> set;
  std::string script;
  int line = 0;
};

// The blocks of `text`, a part of the README that starts at its line `first`.
std::vector<Road> roads(const std::string& text, int first) {
  std::vector<Road> out;
  std::istringstream in(text);
  std::string line;
  Road* cur = nullptr;
  for (int at = first; std::getline(in, line); ++at) {
    if (cur) {
      if (line == "```") {
        cur = nullptr;
        continue;
      }
      cur->script += line + "\n";
    } else if (line.rfind("```sh road", 0) == 0) {
      out.emplace_back();
      cur = &out.back();
      cur->line = at;
      std::istringstream words(line.substr(10));
      for (std::string w; words >> w;) {
        const std::size_t eq = w.find('=');
        if (eq != std::string::npos) cur->set[w.substr(0, eq)] = w.substr(eq + 1);
      }
    }
  }
  return out;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> v;
  std::string piece;
  std::istringstream in(s);
  while (std::getline(in, piece, sep))
    if (!piece.empty()) v.push_back(piece);
  return v;
}

// Runs `script` with sh -e in the current folder, `vardo.a` on the path; status and output.
int run_script(const std::string& script, const std::string& bin, std::string& out) {
  { std::ofstream("road.sh") << script; }
  const std::string cmd = "PATH=\"" + bin + ":$PATH\" sh -e road.sh > road.out 2>&1 </dev/null";
  const int st = std::system(cmd.c_str());
  out = readers::slurp("road.out");
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A program on the path, the folder `bin` first.
bool has_command(const char* name, const std::string& bin) {
  return std::system(("PATH=\"" + bin + ":$PATH\" command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A program of the build under its name in `bin`, when the build has it: a script that runs it (a
// link left there is removed, never written through).
void put_on_path(const fs::path& bin, const std::string& name, const fs::path& built) {
  std::error_code ec;
  fs::remove(bin / name, ec);
  if (!fs::is_regular_file(built)) return;
  {
    std::ofstream w(bin / name);
    w << "#!/bin/sh\nexec \"" << built.string() << "\" \"$@\"\n";
  }
  fs::permissions(bin / name, fs::perms::owner_all, fs::perm_options::add);
}

// Option words in the help's text: a '-' at the start of a word, then a letter.
std::set<std::string> help_words() {
  testing::internal::CaptureStdout();
  vardoa_help();
  const std::string help = testing::internal::GetCapturedStdout();
  std::set<std::string> words;
  for (std::size_t i = 0; i < help.size(); ++i) {
    if (help[i] != '-' || (i > 0 && help[i - 1] != ' ' && help[i - 1] != '\n') || i + 1 >= help.size() ||
        !std::isalpha(static_cast<unsigned char>(help[i + 1])))
      continue;
    std::size_t e = i + 1;
    while (e < help.size() && (std::isalnum(static_cast<unsigned char>(help[e])) || help[e] == '-' || help[e] == '_')) ++e;
    words.insert(help.substr(i, e - i));
  }
  return words;
}

}  // namespace

TEST(Readme, RoadsRunAsWritten) {
  const std::string text = readme();
  // each part of the README with the line it starts at (its text begins with the end of the line
  // before its heading)
  auto blocks = [&](const std::string& title) {
    const std::string part = section(text, title);
    return roads(part, line_of(text, part));
  };
  std::vector<Road> all = blocks("## Roads");
  ASSERT_GE(all.size(), 10u);
  const std::vector<Road> older = blocks("## Library routines of the older operators");
  EXPECT_FALSE(older.empty());
  all.insert(all.end(), older.begin(), older.end());
  const fs::path bin = fs::absolute("readme_bin");
  fs::create_directories(bin);
  // The program under its name, with the tests' memory budget when a command names none (0.8 of the
  // machine's memory costs seconds a run under the sanitizers); a capability query goes as it is.
  std::error_code ec;
  fs::remove(bin / "vardo.a", ec);  // a link left there is removed, never written through
  {
    std::ofstream w(bin / "vardo.a");
    w << "#!/bin/sh\ncase \" $* \" in\n  \" -has-\"* | *\" -gmem \"* | *\" -imem \"* | *\" -mem \"*) exec \"" << VARDO_EXE
      << "\" \"$@\" ;;\nesac\nexec \"" << VARDO_EXE << "\" \"$@\" -gmem 0.25\n";
  }
  fs::permissions(bin / "vardo.a", fs::perms::owner_all, fs::perm_options::add);
  // the tools beside it: tarvol, and the benchmark programs where the build has them
  const fs::path built = fs::path(VARDO_EXE).parent_path();
  put_on_path(bin, "tarvol", built / "tarvol");
  if (fs::is_directory(built / "bench"))
    for (const fs::directory_entry& e : fs::directory_iterator(built / "bench"))
      if (e.path().filename().string().rfind("bench_", 0) == 0) put_on_path(bin, e.path().filename().string(), e.path());
  const bool cad = [&] {
    std::string out;
    return run_script("vardo.a -has-egadslite\n", bin.string(), out) == 0 && out.find("Yes") != std::string::npos;
  }();
  int n = 0, left = 0;
  for (const Road& r : all) {
    SCOPED_TRACE(r.script);
    // A block runs wherever the build can run it: only a build without the CAD layer, and the
    // instrumented build, which builds no benchmark program, leave out the blocks that need them,
    // each named on a line of its own with the reason (the line "make test", "make sanitize" and
    // "make nocad" show from the tests' log: ctest shows a passing test's output only on failure).
    // Any other program a block names and the path lacks fails the test.
    std::string lacks;
    for (const std::string& need : split(r.set.count("needs") ? r.set.at("needs") : "", ',')) {
      if (!lacks.empty()) break;
      if (need == "cad") {
        if (!cad) lacks = "this build has no CAD layer (vardo.a -has-egadslite does not answer Yes)";
      } else if (!has_command(need.c_str(), bin.string())) {
        lacks = need + " is not on the path";
        if (vardo_test_sanitized() && need.rfind("bench_", 0) == 0)
          lacks += " (the instrumented build builds no benchmark program)";
        else
          ADD_FAILURE() << "a block of the README cannot run: " << lacks
                        << " (a build of the tests builds the benchmark programs the blocks name)";
      }
    }
    if (!lacks.empty()) {
      std::printf("Readme: the block of README.md line %d (writes %s) not run: %s\n", r.line,
                  r.set.count("writes") ? r.set.at("writes").c_str() : "nothing", lacks.c_str());
      ++left;
      continue;
    }
    readers::InDir dir("readme_road" + std::to_string(n++));
    ASSERT_TRUE(dir.ok());
    fs::copy_file(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh", "cube.mesh");
    std::string out;
    EXPECT_EQ(run_script(r.script, bin.string(), out), 0) << out;
    EXPECT_EQ(out.find("Ignoring command line argument"), std::string::npos) << out;
    const std::vector<std::string> writes = split(r.set.count("writes") ? r.set.at("writes") : "", ',');
    EXPECT_FALSE(writes.empty());
    for (const std::string& name : writes) {
      EXPECT_TRUE(fs::is_regular_file(name) && fs::file_size(name) > 0) << name;
      const std::string ext = fs::path(name).extension().string();
      if (ext != ".mesh" && ext != ".meshb" && ext != ".sol" && ext != ".solb") continue;
      int ver = 0, dim = 0;
      const int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
      EXPECT_NE(h, 0) << name << " is no mesh file";
      if (h) GmfCloseMesh(h);
    }
    // At the default verbosity a road leaves its outputs and nothing else: every other file in the
    // folder is one the commands name (an input they make).
    for (const fs::directory_entry& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      if (name == "cube.mesh" || name == "road.sh" || name == "road.out" ||
          std::find(writes.begin(), writes.end(), name) != writes.end())
        continue;
      EXPECT_NE(r.script.find(name), std::string::npos) << "the road left " << name;
    }
  }
  std::printf("Readme: %d blocks of README.md run, %d left out\n", n, left);
  EXPECT_GE(n, 10);
}

// Every word of the parser that the help does not show is in the table, once, with a meaning and a
// default; the table names no other word.
TEST(Readme, OptionsTableIsTheParserLessTheHelp) {
  const std::string table = section(readme(), "### Options the help omits");
  ASSERT_FALSE(table.empty());
  const std::set<std::string> help = help_words();
  std::set<std::string> parser;
  for (const auto& row : vardoa_parserWords())
    for (const std::string& w : row)
      if (!help.count(w)) parser.insert(w);
  std::set<std::string> listed;
  std::istringstream in(table);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> cols = split(line, '|');
    ASSERT_EQ(cols.size(), 3u) << line;
    EXPECT_NE(cols[1].find_first_not_of(' '), std::string::npos) << line;
    EXPECT_NE(cols[2].find_first_not_of(' '), std::string::npos) << line;
    ++rows;
    for (std::size_t b = cols[0].find('`'); b != std::string::npos; b = cols[0].find('`', b + 1)) {
      const std::size_t e = cols[0].find('`', b + 1);
      ASSERT_NE(e, std::string::npos) << line;
      const std::string w = cols[0].substr(b + 1, e - b - 1);
      EXPECT_TRUE(listed.insert(w).second) << w << " listed twice";
      b = e;
    }
  }
  EXPECT_GT(rows, 0);
  for (const std::string& w : parser) EXPECT_TRUE(listed.count(w)) << w << " is taken by the parser, not in the README";
  for (const std::string& w : listed) EXPECT_TRUE(parser.count(w)) << w << " is in the README, not an option the help omits";
}
