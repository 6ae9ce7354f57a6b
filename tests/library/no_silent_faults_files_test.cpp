// The files of a run, by class, on every road that takes them: the command line (vardo.a), the domain
// split and the in-process launch (vardoa_launch).
// - Every file a run is told to read goes through the one open: a pipe, a link to a pipe, a link to
//   /dev/zero, a directory or a sparse file of 50 GB (a missing file where a run once went on without
//   it) ends the run at once with the code of its kind and a line naming the file and the true reason.
// - A word that names no keyword in a text mesh ends the run with code 14 naming the word and its
//   byte; what a text file may hold (comments, a title before the header, words after End) is read.
// - Every file a run names itself is written by the one guarded writer: a link planted under its name
//   is never written through (the linked file keeps its bytes), a file of the user's there is kept,
//   and an output name is taken whole ("-out p.meshb/q" is the file q of a folder p.meshb); the
//   names it makes from an input's ("<input>.o.mesh", "f.itp.sol", the mixed road's) are its own.
// - A file a run wrote under one of its own names is an input of the next run like any other: that
//   run ends as a success.
// Each row of the read tables ends within a second by itself (three under the sanitizers), which
// each row asserts; an alarm far beyond that only keeps an open that waits from holding the suite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/hostile_files.hpp"
#include "fixtures/hybrid.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "include/vardoa.h"
#include "meshio/gmflib.hpp"
#include "metric/vardoa_source.hpp"

namespace fs = std::filesystem;

namespace {

// Seconds after which a run that has not ended is stopped: far above any row's own time.
int patience() { return vardo_test_sanitized() ? 90 : 30; }
// The time a refusal of the read tables takes at most: the run ends before any work.
double refusal_seconds() { return vardo_test_sanitized() ? 3.0 : 1.0; }
// The address space of a run: a reader that grows on a sparse file fails under it instead of filling
// the machine (no limit under the sanitizers, whose shadow memory needs the address space).
long long address_limit() { return vardo_test_sanitized() ? 0 : 6000000000LL; }

void remove_all(const std::string& name) {
  std::error_code ec;
  fs::remove_all(name, ec);
}

void write_text(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string bundled_cube() { return readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"); }

// What a run gave: its status (128 + the signal that ended it) and everything it printed.
struct Ran {
  int status = -1;
  std::string all;
  double seconds = 0;  // the wall time of the run
};

// The wall time since `t0`.
double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Ran run_cli(const std::string& args) {
  const fixtures::MeasuredRun r = fixtures::run_vardo_measured(args, address_limit(), patience());
  return {r.status, r.out + r.err, r.seconds};
}

// vardoa_launch of `args` in a process of its own (the launch is in-process: a wait or a crash ends
// the child, never the test), its log in a file; the status is the launch's code.
Ran run_launch(const std::string& args) {
  remove_all("launch.log");
  std::fflush(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(unsigned(patience()));
    if (address_limit() > 0) {
      const rlimit lim{rlim_t(address_limit()), rlim_t(address_limit())};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    VardoaInterface* itf = vardoa_NewInterface();
    const int code = vardoa_launch(("vardo.a " + args).c_str(), 0, nullptr, "launch.log", itf);
    ::_exit(code);
  }
  Ran r;
  int st = 0;
  if (pid < 0 || ::waitpid(pid, &st, 0) != pid) return r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.seconds = since(t0);
  r.all = readers::slurp("launch.log");
  return r;
}

// The layer library's run (vardoa_launchvrent) of `args` in a process of its own, its log in a file.
Ran run_layer_run(const std::string& args) {
  remove_all("layer.log");
  std::fflush(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(unsigned(patience()));
    ::_exit(vardoa_launchvrent(("vardo.a " + args).c_str(), "layer.log"));
  }
  Ran r;
  int st = 0;
  if (pid < 0 || ::waitpid(pid, &st, 0) != pid) return r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.seconds = since(t0);
  r.all = readers::slurp("layer.log");
  return r;
}

enum Road { kCli = 1, kSplit = 2, kLaunch = 4 };

// The code a road gives for the command line's `code`: the launch says success with 1.
int code_on(int road, int code) { return road == kLaunch && code == 0 ? VARDOA_SUCCESS : code; }

Ran run_on(int road, const std::string& args) {
  if (road == kLaunch) return run_launch(args);
  return run_cli(road == kSplit ? args + " -parallel -npart 2 -nproc 2" : args);
}

const char* road_name(int road) { return road == kCli ? "vardo.a" : road == kSplit ? "split" : "launch"; }

// What stands under a name the run is told to read, and the words of the reason every reader gives.
struct Kind {
  const char* what;
  std::function<void(const std::string&)> make;
  const char* reason;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"pipe", [](const std::string& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, "a pipe, not a regular file"},
      {"link to a pipe",
       [](const std::string& n) {
         remove_all("the.fifo");
         ASSERT_EQ(::mkfifo("the.fifo", 0600), 0);
         ASSERT_EQ(::symlink("the.fifo", n.c_str()), 0);
       },
       "a pipe, not a regular file"},
      {"link to /dev/zero", [](const std::string& n) { ASSERT_EQ(::symlink("/dev/zero", n.c_str()), 0); },
       "a device, not a regular file"},
      {"directory", [](const std::string& n) { fs::create_directory(n); }, "a directory, not a file"},
      {"50 GB sparse file", [](const std::string& n) { fixtures::sparse_file(n, ""); }, "50.0 GB, more than the"},
      {"missing", [](const std::string&) {}, ""},
  };
  return k;
}

bool has_cad() {
  static const bool yes = run_cli("-has-egadslite").all.find("Yes") != std::string::npos;
  return yes;
}

}  // namespace

namespace {

const char* const kRun = "-in cube.mesh -hmax 0.5 -out o -gmem 0.25 ";

// A file a run is told to read, and what every road that takes it gives for each kind of thing
// under its name.
struct ReadRow {
  const char* option;  // the words before the file (the name follows)
  const char* file;
  const char* line;    // before the reason; the whole line for a row without reason
  int code;
  int roads;
  bool reason;    // the line goes on with the reason of the kind
  bool cad;       // needs the CAD kernel
  const char* args = nullptr;  // the command line instead of kRun + option + file
};

// The words of `row`'s run.
std::string read_args(const ReadRow& row) {
  const std::string option = row.option;
  if (row.args) return row.args;
  return kRun + (option == "-source lib.src" ? option : option + " " + row.file);
}

// Each row as each kind, on every road it takes: the code and the line, at once.
void expect_refused(const std::vector<ReadRow>& rows) {
  for (const ReadRow& row : rows) {
    if (row.cad && !has_cad()) continue;
    for (const Kind& kind : kinds()) {
      // a missing file is said by every reader; the rows below are those that once went on without it
      const bool missing = kind.reason[0] == '\0';
      const std::string option = row.option;
      if (missing && option != "-periodic-surf" && option != "-periodic-line" && option != "-dist" &&
          option != "-metric-hooks" && option != "-source lib.src" && option != "-met-from")
        continue;
      for (int road : {kCli, kSplit, kLaunch}) {
        if (!(row.roads & road)) continue;
        SCOPED_TRACE(std::string(row.option) + " " + row.file + " as " + kind.what + " on " + road_name(road));
        remove_all(row.file);
        kind.make(row.file);
        const Ran r = run_on(road, read_args(row));
        EXPECT_EQ(r.status, code_on(road, row.code)) << r.all;
        EXPECT_LT(r.seconds, refusal_seconds()) << "the refusal came late";
        const std::string line =
            std::string(row.line) + (row.reason ? (missing ? "no such file" : kind.reason) : "");
        EXPECT_NE(r.all.find(line), std::string::npos) << line << "\n" << r.all;
        remove_all(row.file);
      }
    }
  }
}

}  // namespace

// The meshes, metrics and solutions a run is told to read.
TEST(NoSilentFaults, EveryMeshMetricOrSolutionARunReadsGoesThroughTheOneOpen) {
  readers::InDir dir("nsf_files_read");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  expect_refused({
      {"-in", "x.mesh", "MESH DATA FILE x.mesh IS INVALID: ", 14, kCli | kSplit | kLaunch, true, false,
       "-hmax 0.5 -out o -gmem 0.25 -in x.mesh"},
      {"-met", "x.sol", "x.sol IS INVALID: ", 11, kCli | kLaunch, true, false},
      {"-met", "x.sol", "x.sol IS INVALID: ", 11, kSplit, true, false, "-in cube.mesh -out o -gmem 0.25 -met x.sol"},
      {"-sol", "x.sol", "x.sol IS INVALID: ", 14, kCli | kLaunch, true, false,
       "-in cube.mesh -out o -gmem 0.25 -p 2 -c 500 -sol x.sol"},
      {"-back", "x.mesh", "MESH DATA FILE x.mesh IS INVALID: ", 14, kCli, true, false},
      {"-insert", "x.mesh", "MESH DATA FILE x.mesh IS INVALID: ", 14, kCli, true, false},
      {"-dir", "x.sol", "x.sol IS INVALID: ", 11, kCli, true, false},
      {"-itp", "x.sol", "x.sol IS INVALID: ", 14, kCli, true, false},
      {"-met-from", "x.meshb", "THE MESH x.meshb OF -met-from x.meshb CANNOT BE READ: ", 14, kCli | kLaunch, true,
       false},
  });
  // "-met-from" naming a mesh that reads, its metric beside it refused or missing: the metric file
  // is named with its reason, with the file code
  for (const Kind& kind : kinds()) {
    for (int road : {kCli, kLaunch}) {
      SCOPED_TRACE(std::string("the metric of -met-from as ") + kind.what + " on " + road_name(road));
      write_text("m.mesh", bundled_cube());
      remove_all("m.sol");
      remove_all("m.solb");
      kind.make("m.sol");
      remove_all("o.meshb");
      const Ran r = run_on(road, std::string(kRun) + "-met-from m.mesh");
      EXPECT_EQ(r.status, 14) << r.all;
      EXPECT_LT(r.seconds, refusal_seconds()) << "the refusal came late";
      const std::string line = std::string("THE METRIC ") + (kind.reason[0] ? "m.sol" : "m.solb OR m.sol") +
                               " OF -met-from m.mesh CANNOT BE READ: " + (kind.reason[0] ? kind.reason : "no such file");
      EXPECT_NE(r.all.find(line), std::string::npos) << line << "\n" << r.all;
      EXPECT_FALSE(fs::exists("o.meshb"));
      remove_all("m.sol");
    }
  }
  // A named x.meshb that cannot be read, x.mesh beside it: x.mesh is read, and the warning says why
  // x.meshb was not.
  for (const Kind& kind : kinds()) {
    if (kind.reason[0] == '\0') continue;
    SCOPED_TRACE(std::string("x.meshb named as ") + kind.what);
    write_text("x.mesh", bundled_cube());
    remove_all("x.meshb");
    kind.make("x.meshb");
    remove_all("o.mesh");
    const Ran r = run_cli("-in x.meshb -hmax 0.5 -out o.mesh -gmem 0.25");
    EXPECT_EQ(r.status, 0) << r.all;
    EXPECT_NE(r.all.find(std::string("x.meshb NAMED, x.mesh READ: x.meshb CANNOT BE READ: ") + kind.reason),
              std::string::npos)
        << r.all;
    valid::expect_valid("o.mesh");
    remove_all("x.meshb");
  }
}

// The side files, user libraries and CAD models a run is told to read.
TEST(NoSilentFaults, EverySideFileLibraryOrModelARunReadsGoesThroughTheOneOpen) {
  readers::InDir dir("nsf_files_side");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  write_text("lib.src", "library ./x.so fun size\n");
  const std::vector<ReadRow> rows = {
      {"-source", "x.src", "CANNOT OPEN SOURCE FILE x.src : ", 14, kCli | kLaunch, true, false},
      {"-source lib.src", "x.so", "LIBRARY SOURCE : ./x.so : ", 14, kCli | kLaunch, true, false},
      {"-periodic-surf", "x.txt", "THE SURFACE PERIODIC FILE x.txt CANNOT BE READ: ", 14, kCli | kLaunch, true, false},
      {"-periodic-line", "x.txt", "THE LINE PERIODIC FILE x.txt CANNOT BE READ: ", 14, kCli | kLaunch, true, false},
      {"-metric-hooks", "./x.so", "METRIC HOOK LIBRARY ./x.so (-metric-hooks) CANNOT BE READ: ", 14,
       kCli | kSplit | kLaunch, true, false},
      {"-ucad", "./x.so", "DYNAMIC LIB ./x.so NOT LOADED: ", 14, kCli | kSplit | kLaunch, true, false},
      {"-dist", "x.txt", "-dist x.txt : NO ROAD OF THIS BUILD READS A DISTANCE FILE", 15, kCli | kLaunch, false, false},
      {"-cad", "x.step", "THE FILE x.step CANNOT BE READ: ", 14, kCli | kLaunch, true, true},
      {"-cad", "x.iges", "THE FILE x.iges CANNOT BE READ: ", 14, kCli, true, true,
       "-hmax 0.5 -out o -gmem 0.25 -cad x.iges"},  // the CAD mesher's road
  };
  expect_refused(rows);
  // A user library that is a regular file but no library: the loader's reason, the same codes.
  write_text("x.so", "not a library\n");
  for (const ReadRow& row : rows) {
    const std::string option = row.option;
    if (option != "-metric-hooks" && option != "-ucad" && option != "-source lib.src") continue;
    for (int road : {kCli, kLaunch}) {
      SCOPED_TRACE(option + " naming a text file on " + road_name(road));
      const Ran r = run_on(road, read_args(row));
      EXPECT_EQ(r.status, code_on(road, row.code)) << r.all;
      EXPECT_LT(r.seconds, refusal_seconds()) << "the refusal came late";
      EXPECT_NE(r.all.find(std::string(row.line) + "./x.so: "), std::string::npos) << r.all;  // the loader's words
    }
  }
  remove_all("x.so");
}

// A text mesh with a word where a keyword should stand ends with code 14 and the word and its byte,
// on every road; what a text mesh may hold besides its keywords is read, and the run ends well.
TEST(NoSilentFaults, AWordThatNamesNoKeywordInATextMeshIsRefused) {
  readers::InDir dir("nsf_files_words");
  ASSERT_TRUE(dir.ok());
  const std::string cube = bundled_cube();
  // an unstructured box from gmsh as well: the rule does not lean on the bundled file's layout
  std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                              "Mesh.CharacteristicLengthMax = 0.4;\n";
  ASSERT_EQ(std::system("gmsh -3 box.geo -format mesh -o box.mesh > gmsh.log 2>&1"), 0) << readers::slurp("gmsh.log");
  const std::string box = readers::slurp("box.mesh");
  // the byte of the first whole word `w` of `text` (a keyword stands alone on its line, blanks
  // around it allowed: gmsh writes " Triangles")
  auto word_at = [](const std::string& text, const std::string& w) {
    for (std::size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
      const bool before = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
      const std::size_t end = at + w.size();
      if (before && (end == text.size() || std::isspace(static_cast<unsigned char>(text[end])))) return at;
    }
    return std::string::npos;
  };
  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = word_at(text, from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  struct Row {
    const char* what;
    std::string text;
    std::string word;  // empty: the file is read
  };
  for (const std::string* mesh : {&cube, &box}) {
    const std::vector<Row> rows = {
        {"Triangles misspelt", replaced(*mesh, "Triangles", "Triangls"), "Triangls"},
        {"Tetrahedra cut short", replaced(*mesh, "Tetrahedra", "Tetrahedr"), "Tetrahedr"},
        {"Vertices in capitals", replaced(*mesh, "Vertices", "VERTICES"), "VERTICES"},
        {"Corners misspelt", replaced(*mesh, "End", "Corner\n1\n1\nEnd"), "Corner"},
        {"a word among the values", replaced(*mesh, "End", "Corners\n1\none\nEnd"), "one"},
        {"a comment", replaced(*mesh, "Triangles", "# the boundary\nTriangles"), ""},
        {"a title before the header", "made by hand\n" + *mesh, ""},
        {"words after End", *mesh + "\nnothing of the mesh\n", ""},
    };
    for (const Row& row : rows) {
      for (int road : {kCli, kSplit, kLaunch}) {
        if (row.word.empty() && road != kCli) continue;  // a file that is read: one road tells it
        SCOPED_TRACE(std::string(row.what) + (mesh == &cube ? " (cube)" : " (gmsh box)") + " on " + road_name(road));
        write_text("w.mesh", row.text);
        remove_all("o.mesh");
        remove_all("o.meshb");
        const Ran r = run_on(road, "-in w.mesh -hmax 0.5 -out o -gmem 0.25");
        if (row.word.empty()) {
          EXPECT_EQ(r.status, code_on(road, 0)) << r.all;
          continue;
        }
        EXPECT_EQ(r.status, 14) << r.all;
        EXPECT_LT(r.seconds, refusal_seconds()) << "the refusal came late";
        const std::size_t at = word_at(row.text, row.word);
        const std::string line = "\"" + row.word + "\" AT BYTE " + std::to_string(at) + ", WHICH NAMES NO KEYWORD";
        EXPECT_NE(r.all.find(line), std::string::npos) << line << "\n" << r.all;
        EXPECT_FALSE(fs::exists("o.mesh") || fs::exists("o.meshb"));
      }
    }
  }
}

// Every file a run names itself, with a link planted under its name: the link stays, the file it
// leads to keeps its bytes, a line names the link; a file of the user's there is kept; and a second
// run in the same folder, with no link, writes the files as the first would have.
TEST(NoSilentFaults, TheFilesARunNamesItselfAreNeverWrittenThroughALink) {
  readers::InDir dir("nsf_files_written");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  const std::string kept = "the user's, not the run's\n";
  auto plant = [&](const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      remove_all(n);
      write_text("aim." + n, kept);
      ASSERT_EQ(::symlink(("aim." + n).c_str(), n.c_str()), 0) << n;
    }
  };
  auto check = [&](const std::vector<std::string>& names, const Ran& r) {
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(fs::is_symlink(n));
      EXPECT_EQ(readers::slurp("aim." + n), kept);
      EXPECT_NE(r.all.find(n + " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"), std::string::npos) << r.all;
      remove_all(n);
      remove_all("aim." + n);
    }
  };
  const std::string layers = "-in cube.mesh -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 "
                             "-bl-max-layer 3 -out layers -gmem 0.25";
  {
    SCOPED_TRACE("the layer road");
    const std::vector<std::string> names = {"cube.bl.mesh", "blstats.dat", "stats-extrudelay.dat"};
    // refused before any work: a run that would drop a file of its result is no success
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      remove_all("layers.mesh");
      plant({n});
      const Ran r = run_cli(layers);
      EXPECT_EQ(r.status, 14) << r.all;
      EXPECT_NE(r.all.find("THE FILE " + n + " OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE"), std::string::npos)
          << r.all;
      EXPECT_FALSE(fs::exists("layers.mesh"));
      check({n}, r);
    }
    plant(names);
    const Ran r = run_cli(layers);
    EXPECT_EQ(r.status, 14) << r.all;
    check(names, r);
    // a pipe under the name (never waited on), a folder
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0);
      Ran p = run_cli(layers);
      EXPECT_EQ(p.status, 14) << p.all;
      EXPECT_NE(p.all.find(n + " IS A PIPE, NOT A REGULAR FILE: NOT WRITTEN"), std::string::npos) << p.all;
      EXPECT_TRUE(fs::is_fifo(n));
      remove_all(n);
      fs::create_directory(n);
      p = run_cli(layers);
      EXPECT_EQ(p.status, 14) << p.all;
      EXPECT_NE(p.all.find(n + " IS A DIRECTORY, NOT A REGULAR FILE: NOT WRITTEN"), std::string::npos) << p.all;
      remove_all(n);
    }
    EXPECT_FALSE(fs::exists("layers.mesh"));
    // a second run, and a third: each writes the road's files, over the ones before
    for (int k = 0; k < 2; ++k) {
      const Ran again = run_cli(layers + (k == 1 ? " -v 3" : ""));
      EXPECT_EQ(again.status, 0) << again.all;
      valid::expect_valid("layers.mesh");
      for (const std::string& n : names) EXPECT_FALSE(readers::slurp(n).empty()) << n;
      EXPECT_EQ(again.all.find("WAS THERE BEFORE THE RUN"), std::string::npos) << again.all;
    }
  }
  {
    SCOPED_TRACE("the optimisation road");
    const std::string optim = "-in cube.mesh -hmax 0.5 -q-vol-optim -out optim -gmem 0.25";
    for (const Kind& kind : kinds()) {
      if (std::string(kind.what) == "missing" || std::string(kind.what) == "50 GB sparse file") continue;
      SCOPED_TRACE(kind.what);
      remove_all("vardoa_optim_noreg.txt");
      remove_all("optim.mesh");
      kind.make("vardoa_optim_noreg.txt");
      const Ran r = run_cli(optim);
      EXPECT_EQ(r.status, 14) << r.all;
      EXPECT_NE(r.all.find("THE FILE vardoa_optim_noreg.txt OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE"),
                std::string::npos)
          << r.all;
      EXPECT_FALSE(fs::exists("optim.mesh"));
    }
    remove_all("vardoa_optim_noreg.txt");
    plant({"vardoa_optim_noreg.txt"});
    const Ran r = run_cli(optim);
    EXPECT_EQ(r.status, 14) << r.all;
    check({"vardoa_optim_noreg.txt"}, r);
    // nothing under the name: the road writes its table, and again over it
    for (int k = 0; k < 2; ++k) {
      const Ran again = run_cli(optim);
      EXPECT_EQ(again.status, 0) << again.all;
      EXPECT_FALSE(readers::slurp("vardoa_optim_noreg.txt").empty());
      valid::expect_valid("optim.mesh");
    }
  }
  {
    SCOPED_TRACE("a debug dump at -v 3");
    const std::vector<std::string> names = {"main.in.meshb"};
    plant(names);
    const Ran r = run_cli("-in cube.mesh -hmax 0.5 -out o -gmem 0.25 -v 3");
    EXPECT_EQ(r.status, 0) << r.all;
    check(names, r);
  }
  {
    SCOPED_TRACE("the curved road");
    write_text("square.mesh",
               "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 1\n1 0 0 1\n1 1 0 1\n0 1 0 1\n"
               "Edges\n4\n1 2 1\n2 3 1\n3 4 1\n4 1 1\nEnd\n");
    ASSERT_EQ(run_cli("-in square.mesh -gen2d -hmax 0.2 -out plate -gmem 0.25").status, 0);
    const std::vector<std::string> names = {"cunit.meshb"};
    plant(names);
    const Ran r = run_cli("-in plate.mesh -pk 2 -hmax 0.3 -out curved -gmem 0.25");
    EXPECT_EQ(r.status, 14) << r.all;  // the road's output not written: not a success
    check(names, r);
  }
  {
    SCOPED_TRACE("-wucad");
    plant({"vardoa_ucad.c"});
    Ran r = run_cli("-wucad");
    EXPECT_EQ(r.status, 14) << r.all;
    check({"vardoa_ucad.c"}, r);
    // the template twice: written, then written again over itself
    for (int k = 0; k < 2; ++k) EXPECT_EQ(run_cli("-wucad").status, 0);
    // a plug-in source of the user's under the name: kept
    const std::string mine = readers::slurp("vardoa_ucad.c") + "/* my projection */\n";
    write_text("vardoa_ucad.c", mine);
    r = run_cli("-wucad");
    EXPECT_EQ(r.status, 14) << r.all;
    EXPECT_NE(r.all.find("vardoa_ucad.c IS THERE AND IS NOT THE TEMPLATE"), std::string::npos) << r.all;
    EXPECT_EQ(readers::slurp("vardoa_ucad.c"), mine);
  }
  if (has_cad()) {
    ASSERT_TRUE(fixtures::gmsh_step("box.step", "Box(1) = {0, 0, 0, 1, 1, 1};"));
    // the edge discretisation is written under a passing name, then given its own
    for (const char* name : {"body-edge.meshb", "body-edge.part.meshb"}) {
      SCOPED_TRACE(std::string("the CAD mesher, ") + name);
      plant({name});
      remove_all("surf.meshb");
      const Ran r = run_cli("-cad box.step -hmax 0.5 -out surf -gmem 0.25");
      EXPECT_EQ(r.status, 0) << r.all;
      check({name}, r);
      valid::expect_valid("surf.meshb");
    }
  }
}

// "-out p.meshb/q" is the file q of a folder p.meshb, on the serial run and the split: without the
// folder the run fails naming the file and an older p.meshb keeps its bytes; with it, the output is
// written there.
TEST(NoSilentFaults, AnOutputNameIsTakenWhole) {
  readers::InDir dir("nsf_files_out");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  ASSERT_EQ(run_cli("-in cube.mesh -hmax 0.5 -out cubeb.meshb -gmem 0.25").status, 0);
  for (int road : {kCli, kSplit}) {
    SCOPED_TRACE(road_name(road));
    remove_all("p.meshb");
    remove_all("p.solb");
    write_text("p.meshb", "an older file\n");
    Ran r = run_on(road, "-in cubeb.meshb -hmax 0.5 -gmem 0.25 -out p.meshb/q");
    EXPECT_EQ(r.status, 14) << r.all;
    EXPECT_NE(r.all.find("p.meshb/q."), std::string::npos) << r.all;
    EXPECT_EQ(readers::slurp("p.meshb"), "an older file\n");
    EXPECT_FALSE(fs::exists("p.solb"));
    remove_all("p.meshb");
    fs::create_directory("p.meshb");
    r = run_on(road, "-in cubeb.meshb -hmax 0.5 -gmem 0.25 -out p.meshb/q");
    EXPECT_EQ(r.status, 0) << r.all;
    valid::expect_valid("p.meshb/q.meshb");
    EXPECT_TRUE(fs::exists("p.meshb/q.solb"));
  }
}

// A periodic file the run reads whole or not at all: a line that is no condition, a list cut short
// and a file of no condition end with the file code, and a condition between references no
// triangle carries with the usage code, as every list naming surfaces does, before any work.
TEST(NoSilentFaults, APeriodicFileIsTakenWholeOrRefused) {
  readers::InDir dir("nsf_files_periodic");
  ASSERT_TRUE(dir.ok());
  // the cube's surface 3 renamed 7: 3 is a reference below the largest that no triangle carries
  std::string cube = bundled_cube();
  {
    std::string out;
    bool triangles = false;
    std::size_t at = 0;
    while (at < cube.size()) {
      const std::size_t end = std::min(cube.find('\n', at), cube.size());
      std::string line = cube.substr(at, end - at);
      if (line.rfind("Triangles", 0) == 0) triangles = true;
      else if (line.rfind("End", 0) == 0) triangles = false;
      int a, b, c, r;
      if (triangles && std::sscanf(line.c_str(), "%d %d %d %d", &a, &b, &c, &r) == 4 && r == 3)
        line = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " 7";
      out += line + "\n";
      at = end + 1;
    }
    cube = out;
  }
  write_text("cube.mesh", cube);
  struct Row {
    const char* option;
    const char* text;
    int code;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"-periodic-surf", "1 2 1 x 0 0\n", 14, "THE SURFACE PERIODIC FILE p.txt HOLDS LINES THAT ARE NO CONDITION"},
      {"-periodic-surf", "1 2 3 1 0 0\n", 14, "THE SURFACE PERIODIC FILE p.txt HOLDS LINES THAT ARE NO CONDITION"},
      {"-periodic-surf", "1 99 1 1 0 0\n", 15,
       "THE SURFACE PERIODIC FILE p.txt NAMES REFERENCES THE MESH DOES NOT CARRY"},
      {"-periodic-line", "1 2 1 1 0 0\n", 15, "THE LINE PERIODIC FILE p.txt NAMES REFERENCES THE MESH DOES NOT CARRY"},
      {"-periodic-surf", "1 2 1 1 0 0\n\n4 5 1 1 0 0\n", 14, "THE BLANK LINE 2 ENDS THE LIST"},
      {"-periodic-surf", "1 2 1 1 0 0\nand\n", 14, "NOT A CONDITION LINE"},
      {"-periodic-surf", "", 14, "THE SURFACE PERIODIC FILE p.txt DEFINES NO CONDITION"},
      {"-periodic-surf", "# nothing\n", 14, "THE SURFACE PERIODIC FILE p.txt DEFINES NO CONDITION"},
      {"-periodic-line", "1 2 1 x 0 0\n", 14, "THE LINE PERIODIC FILE p.txt HOLDS LINES THAT ARE NO CONDITION"},
      {"-periodic-line", "", 14, "THE LINE PERIODIC FILE p.txt DEFINES NO CONDITION"},
      {"-periodic-surf", "3 1 1 1 0 0\n", 15,
       "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 3 (A CONDITION OF -periodic-surf)"},
  };
  for (const Row& row : rows) {
    for (int road : {kCli, kLaunch}) {
      SCOPED_TRACE(std::string(row.option) + " \"" + row.text + "\" on " + road_name(road));
      write_text("p.txt", row.text);
      remove_all("o.meshb");
      const Ran r = run_on(road, std::string(kRun) + row.option + " p.txt");
      EXPECT_EQ(r.status, row.code) << r.all;
      EXPECT_NE(r.all.find(row.line), std::string::npos) << row.line << "\n" << r.all;
      EXPECT_FALSE(fs::exists("o.meshb"));
    }
  }
}

// An output the user names that is a pipe no process reads: the run ends at once, never waiting
// for a reader, the mesh naming the file it could not write, the log going on on the terminal.
TEST(NoSilentFaults, AnOutputNamedAsAPipeNeverHoldsTheRun) {
  readers::InDir dir("nsf_files_out_pipe");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  for (int road : {kCli, kLaunch}) {
    SCOPED_TRACE(road_name(road));
    remove_all("o.meshb");
    ASSERT_EQ(::mkfifo("o.meshb", 0600), 0);
    Ran r = run_on(road, "-in cube.mesh -hmax 0.5 -gmem 0.25 -out o.meshb");
    EXPECT_EQ(r.status, 14) << r.all;
    EXPECT_NE(r.all.find("o.meshb"), std::string::npos) << r.all;
    EXPECT_TRUE(fs::is_fifo("o.meshb"));
    remove_all("o.meshb");
  }
  remove_all("l.log");
  ASSERT_EQ(::mkfifo("l.log", 0600), 0);
  const Ran r = run_cli("-in cube.mesh -hmax 0.5 -gmem 0.25 -out o -logfile l.log");
  EXPECT_EQ(r.status, 0) << r.all;
  EXPECT_NE(r.all.find("CANNOT OPEN LOG FILE l.log"), std::string::npos) << r.all;
  valid::expect_valid("o.mesh");
  remove_all("l.log");
}

// A size-source file is taken whole or refused, on every road that takes "-source" (vardo.a, the
// launch, the layer library's run): a line with a word no keyword reads, a region or sizes not
// whole, a file cut short end the run with the file code before any work, naming the file, the line
// and the word.
TEST(NoSilentFaults, ASizeSourceFileIsTakenWholeOrRefused) {
  readers::InDir dir("nsf_files_source");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  struct Row {
    const char* text;
    const char* line;  // after "s.src LINE "
  };
  const std::vector<Row> rows = {
      {"volume h 0.3\nsurfac 1 h 0.1\n", "2: UNKNOWN SOURCE TYPE \"surfac\""},
      {"surface 1,2 h 0.1\n", "1: \"1,2\" AFTER surface IS NO REFERENCE"},
      {"surface 1 h 0.1 0.2\n", "1: INVALID SIZE(S) FOR SOURCE: 2 NUMBER(S)"},
      {"surface 1 h 0\n", "1: THE SIZE \"0\" IS NOT POSITIVE"},
      {"volume boundingbox 0 1 0 1 0 h 0.1\n", "1: INVALID BOUNDING BOX FOR SOURCE: 5 NUMBER(S)"},
      {"volume boundingbox 0 1 0 1 0 1\n", "1: NO SIZES: A volume SOURCE NEEDS h"},
      {"volume h 0.2 hmin 0.1\n", "1: \"hmin\" AFTER h IS NOT A NUMBER"},
      {"volume h 0.3\nvolume boundingbox 0 1 0 1", "2: NO SIZES: A volume SOURCE NEEDS h"},  // cut short
      {"volume h 0.3\nvolume boundingbox 0 0.5 0 0.5 0 0.5 h", "2: INVALID SIZE(S) FOR SOURCE: 0 NUMBER(S)"},
      {"library ./l.so fun f g\n", "1: \"g\" FOLLOWS THE NAME AFTER fun"},
  };
  const std::string layers = "-in cube.mesh -hmax 0.5 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 "
                             "-bl-max-layer 2 -out o -gmem 0.25 -source s.src";
  for (const Row& row : rows) {
    for (int road : {int(kCli), int(kLaunch), 8}) {
      SCOPED_TRACE(std::string("\"") + row.text + "\" on " + (road == 8 ? "the layer run" : road_name(road)));
      write_text("s.src", row.text);
      remove_all("o.meshb");
      remove_all("o.mesh");
      const Ran r = road == 8 ? run_layer_run(layers) : run_on(road, std::string(kRun) + "-source s.src");
      EXPECT_EQ(r.status, 14) << r.all;
      const std::string line = std::string("s.src LINE ") + row.line;
      EXPECT_NE(r.all.find(line), std::string::npos) << line << "\n" << r.all;
      EXPECT_NE(r.all.find("THE SOURCE FILE s.src IS NOT TAKEN"), std::string::npos) << r.all;
      EXPECT_FALSE(fs::exists("o.meshb") || fs::exists("o.mesh"));
    }
  }
  // a file longer than the reader holds in the memory the run may use (1.5 GB, or twice the bound
  // of this machine where that is more: a sparse file, its bytes holes) is refused at its open, at
  // once, with the file code, where it was read for seconds and ended with the memory code
  {
    std::ofstream("big.src", std::ios::binary) << "volume h 0.3\n";
    fs::resize_file("big.src", std::max<std::uintmax_t>(std::uintmax_t(3) << 29,
                                                        2 * std::uintmax_t(vardoa_sourcefilemost())));
    for (int road : {int(kCli), int(kLaunch), 8}) {
      SCOPED_TRACE(road == 8 ? "the layer run" : road_name(road));
      const Ran r = road == 8 ? run_layer_run(layers.substr(0, layers.size() - 5) + "big.src")
                              : run_on(road, std::string(kRun) + "-source big.src");
      EXPECT_EQ(r.status, 14) << r.all;
      EXPECT_LT(r.seconds, refusal_seconds()) << "the refusal came late";
      EXPECT_NE(r.all.find("CANNOT OPEN SOURCE FILE big.src : "), std::string::npos) << r.all;
      EXPECT_NE(r.all.find(" this reader holds"), std::string::npos) << r.all;
    }
    remove_all("big.src");
  }
  // a line that begins with a NUL byte, alone or before words, is no text: refused, where it was
  // passed over
  for (const std::string& text :
       {std::string("volume h 0.3\n\0\0\0\n", 17), std::string("volume h 0.3\n\0surface 1 h 0.1\n", 30),
        std::string("volume h 0.3\n \0\n", 16)}) {
    for (int road : {kCli, kLaunch}) {
      SCOPED_TRACE(road_name(road));
      write_text("s.src", text);
      const Ran r = run_on(road, std::string(kRun) + "-source s.src");
      EXPECT_EQ(r.status, 14) << r.all;
      EXPECT_NE(r.all.find(": A NUL BYTE: THE LINE IS NO TEXT"), std::string::npos) << r.all;
      EXPECT_NE(r.all.find("THE SOURCE FILE s.src IS NOT TAKEN"), std::string::npos) << r.all;
    }
  }
  // the same file whole: the run ends well on each road
  write_text("s.src", "# a box and a face\nvolume boundingbox 0 0.5 0 0.5 0 0.5 h 0.3\n\nsurface 1 h 0.4\n");
  for (int road : {kCli, kLaunch}) {
    SCOPED_TRACE(road_name(road));
    const Ran r = run_on(road, std::string(kRun) + "-source s.src");
    EXPECT_EQ(r.status, code_on(road, 0)) << r.all;
    EXPECT_NE(r.all.find("  2 source(s) defined"), std::string::npos) << r.all;
  }
}

// The files a run writes under fixed names or names made from its input's (the layer mesh
// "<input>.bl.mesh", the statistics, the optimisation table, ...) are what users feed the next
// run: as the mesh of "-met-from", "-back" or "-in", or any file read ("-source"), each is an input
// of that run, never one of its own files, and the run ends as a success with its output written.
TEST(NoSilentFaults, TheFilesARunWritesAreInputsOfTheNextRun) {
  readers::InDir dir("nsf_files_next_run");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  // the layer road's files, and the optimisation road's table
  Ran r = run_cli("-in cube.mesh -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 "
                  "-bl-max-layer 3 -out layers -gmem 0.25");
  ASSERT_EQ(r.status, 0) << r.all;
  r = run_cli("-in cube.mesh -hmax 0.5 -q-vol-optim -out optim -gmem 0.25");
  ASSERT_EQ(r.status, 0) << r.all;
  for (const char* n : {"cube.bl.mesh", "blstats.dat", "stats-extrudelay.dat", "vardoa_optim_noreg.txt"})
    ASSERT_TRUE(fs::exists(n)) << n;
  // the metric "-met-from" reads beside the layer mesh
  readers::write_sol("cube.bl.sol", 2, 3, {GmfSymMat},
                     std::vector<std::vector<double>>(valid::read("cube.bl.mesh").xyz.size(), {4, 0, 4, 0, 0, 4}));
  // a size-source text under each name of the statistics
  const std::vector<std::string> sources = {"blstats.dat", "stats-extrudelay.dat", "vardoa_optim_noreg.txt",
                                            "hessian_error.dat", "BLData.txt"};
  for (const std::string& s : sources) write_text(s, "volume h 0.4\n");
  std::vector<std::string> rows = {"-in cube.mesh -met-from cube.bl.mesh", "-in cube.mesh -back cube.bl.mesh",
                                   "-in cube.bl.mesh", "-in cube -met-from cube.bl.mesh"};
  for (const std::string& s : sources) rows.push_back("-in cube.mesh -source " + s);
  for (const std::string& row : rows) {
    for (int road : {kCli, kLaunch}) {
      SCOPED_TRACE(row + " on " + road_name(road));
      remove_all("next.mesh");
      remove_all("next.meshb");
      const std::string before = readers::slurp("cube.bl.mesh");
      const Ran next = run_on(road, row + " -hmax 0.5 -out next -gmem 0.25");
      EXPECT_EQ(next.status, code_on(road, 0)) << next.all;
      EXPECT_EQ(next.all.find("OF THIS RUN"), std::string::npos) << next.all;
      valid::expect_valid(readers::result_name("next"));
      EXPECT_EQ(readers::slurp("cube.bl.mesh"), before);
    }
  }
  // the layer road on the same input would write its layer mesh over the one it reads: refused
  // before any work, the file kept
  for (int road : {kCli, kLaunch}) {
    SCOPED_TRACE(std::string("the layer road over its -met-from on ") + road_name(road));
    remove_all("next.mesh");
    const std::string before = readers::slurp("cube.bl.mesh");
    const Ran again = run_on(road, "-in cube.mesh -met-from cube.bl.mesh -hmax 0.3 -bl-surf-ids 1 "
                                   "-bl-initial-spacing 0.01 -bl-max-layer 2 -out next -gmem 0.25");
    EXPECT_EQ(again.status, 14) << again.all;
    EXPECT_NE(again.all.find("THE FILE cube.bl.mesh OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE"),
              std::string::npos)
        << again.all;
    EXPECT_EQ(readers::slurp("cube.bl.mesh"), before);
    EXPECT_FALSE(fs::exists("next.mesh"));
  }
}

// The names a run makes from an input's name are its own files: the result of a run without
// "-out" ("<input>.o.mesh" and its metric) and the interpolated solution of "-itp f.sol"
// ("f.itp.sol"), on vardo.a and the launch, the layer run's result without "-out", the domain
// split's ("<input>.o.meshb" and its metric), the background
// files of the preprocessing road ("<input>.back.mesh"), and the names of the mixed road
// ("hybrid.meshb", the kept part it writes while reading, "tmp_part.meshb" and its metric beside
// the mixed result): a link planted under one is never written through, the file it leads to
// keeps its bytes.
TEST(NoSilentFaults, TheNamesARunMakesFromAnInputsAreNeverWrittenThroughALink) {
  readers::InDir dir("nsf_files_made_names");
  ASSERT_TRUE(dir.ok());
  write_text("cube.mesh", bundled_cube());
  const std::size_t n = valid::read("cube.mesh").xyz.size();
  std::vector<std::vector<double>> field;
  for (std::size_t i = 0; i < n; ++i) field.push_back({double(i)});
  readers::write_sol("f.sol", 2, 3, {GmfSca}, field);
  const std::string kept = "the user's, not the run's\n";
  auto planted = [&](const std::string& name) {
    remove_all(name);
    write_text("aim." + name, kept);
    EXPECT_EQ(::symlink(("aim." + name).c_str(), name.c_str()), 0) << name;
  };
  auto left = [&](const std::string& name, const Ran& r) {
    EXPECT_TRUE(fs::is_symlink(name)) << name;
    EXPECT_EQ(readers::slurp("aim." + name), kept) << name;
    EXPECT_NE(r.all.find(name + " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"), std::string::npos) << r.all;
    remove_all(name);
    remove_all("aim." + name);
  };
  const struct {
    const char* words;
    const char* name;  // the link
  } rows[] = {
      {"-in cube.mesh", "cube.o.mesh"},
      {"-in cube.mesh", "cube.o.sol"},
      {"-in cube.mesh -out o -itp f.sol", "f.itp.sol"},
  };
  for (const auto& row : rows) {
    for (int road : {kCli, kLaunch}) {
      SCOPED_TRACE(std::string(row.words) + ", a link under " + row.name + " on " + road_name(road));
      planted(row.name);
      const Ran r = run_on(road, std::string(row.words) + " -hmax 0.5 -gmem 0.25");
      EXPECT_EQ(r.status, 14) << r.all;  // the result is not written whole: no success
      // said before any work
      EXPECT_NE(r.all.find(std::string("THE FILE ") + row.name + " OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE"),
                std::string::npos)
          << r.all;
      left(row.name, r);
    }
  }
  // the layer run without "-out"
  planted("cube.o.mesh");
  Ran layer = run_layer_run("-in cube.mesh -hmax 0.5 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-max-layer 2 "
                            "-gmem 0.25");
  EXPECT_EQ(layer.status, 14) << layer.all;
  left("cube.o.mesh", layer);
  layer = run_layer_run("-in cube.mesh -hmax 0.5 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-max-layer 2 -gmem 0.25");
  EXPECT_EQ(layer.status, VARDOA_SUCCESS) << layer.all;
  valid::expect_valid("cube.o.mesh");
  // the domain split without "-out": its mesh and metric are named from the input's; refused
  // before any work, the link kept, with the file code; nothing under the names, the split writes
  // them
  for (const char* name : {"cube.o.meshb", "cube.o.solb"}) {
    SCOPED_TRACE(std::string("the split road, a link under ") + name);
    planted(name);
    const Ran r = run_cli("-in cube.mesh -hmax 0.5 -parallel -npart 2 -nproc 2 -gmem 0.25");
    EXPECT_EQ(r.status, 14) << r.all;
    EXPECT_NE(r.all.find(std::string("THE FILE ") + name + " OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE"),
              std::string::npos)
        << r.all;
    EXPECT_EQ(r.all.find("split.1"), std::string::npos) << r.all;  // no piece was written
    left(name, r);
  }
  {
    const Ran r = run_cli("-in cube.mesh -hmax 0.5 -parallel -npart 2 -nproc 2 -gmem 0.25");
    EXPECT_EQ(r.status, 0) << r.all;
    valid::expect_valid("cube.o.meshb");
    EXPECT_TRUE(fs::is_regular_file("cube.o.solb"));
    remove_all("cube.o.meshb");
    remove_all("cube.o.solb");
  }
  // the background files of the preprocessing road, made from the input's name
  for (const char* name : {"cube.back.mesh", "cube.back.sol"}) {
    SCOPED_TRACE(name);
    planted(name);
    const Ran r = run_cli("-in cube.mesh -hmax 0.5 -prepro -gmem 0.25");
    EXPECT_EQ(r.status, 14) << r.all;
    left(name, r);
  }
  // nothing under the names: each run writes them, and again over its own
  for (int k = 0; k < 2; ++k) {
    const Ran r = run_cli("-in cube.mesh -hmax 0.5 -itp f.sol -gmem 0.25");
    EXPECT_EQ(r.status, 0) << r.all;
    valid::expect_valid("cube.o.mesh");
    EXPECT_TRUE(fs::is_regular_file("f.itp.sol"));
  }
  // an output the user names is written where the user's link leads, as before
  write_text("mine.mesh", kept);
  ASSERT_EQ(::symlink("mine.mesh", "named.mesh"), 0);
  EXPECT_EQ(run_cli("-in cube.mesh -hmax 0.5 -out named.mesh -gmem 0.25").status, 0);
  EXPECT_TRUE(fs::is_symlink("named.mesh"));
  valid::expect_valid("mine.mesh");

  // the mixed road: a prism layer under tetrahedra
  fixtures::GmfMesh hyb = fixtures::prism_layer(3, 0.2);
  for (auto& l : hyb.elements[GmfPrisms]) l.back() = 1;
  for (auto& l : hyb.elements[GmfTetrahedra]) l.back() = 2;
  ASSERT_TRUE(fixtures::write_gmf("hyb.mesh", hyb));
  // the kept part is the run's side file, which it does not read back: a warning, the run goes on
  planted("hybrid.meshb");
  Ran r = run_cli("-in hyb.mesh -hmax 0.5 -out hyb.o");
  EXPECT_EQ(r.status, 0) << r.all;
  EXPECT_NE(r.all.find("WARNING: VARDO.A: hybrid.meshb IS A SYMBOLIC LINK"), std::string::npos) << r.all;
  left("hybrid.meshb", r);
  valid::expect_valid("hyb.o.mesh");
  // the tetrahedral part and its metric are of the result: refused before any work
  for (const char* name : {"tmp_part.meshb", "tmp_part.solb"}) {
    SCOPED_TRACE(name);
    remove_all("hyb.o.mesh");
    planted(name);
    r = run_cli("-in hyb.mesh -hmax 0.5 -out hyb.o");
    EXPECT_EQ(r.status, 14) << r.all;
    EXPECT_NE(r.all.find(std::string("THE FILE ") + name + " OF THIS RUN CANNOT BE WRITTEN: NOTHING IS DONE"),
              std::string::npos)
        << r.all;
    EXPECT_FALSE(fs::exists("hyb.o.mesh"));
    left(name, r);
  }
  // the mixed road without "-out": its result under the name made from the input's
  planted("hyb.o.mesh");
  r = run_cli("-in hyb.mesh -hmax 0.5");
  EXPECT_EQ(r.status, 14) << r.all;
  left("hyb.o.mesh", r);
  r = run_cli("-in hyb.mesh -hmax 0.5");
  EXPECT_EQ(r.status, 0) << r.all;
  valid::expect_valid("hyb.o.mesh");
}
