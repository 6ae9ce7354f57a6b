// The files of a run as the GMF library creates them: inputs are never written over, staged
// outputs appear under their names only when committed, and nothing is left behind otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"
#include "meshio/run_files.hpp"

namespace fs = std::filesystem;

namespace {

// Writes a small solution file through the GMF library; false when the file does not open.
bool write_small(const std::string& name, int lines = 3) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
  if (h == 0) return false;
  const int types[1] = {GmfSca};
  GmfSetKwd(h, GmfSolAtVertices, lines, 1, types);
  for (int i = 0; i < lines; ++i) {
    const double v = 1.0 + i;
    GmfSetLin(h, GmfSolAtVertices, &v);
  }
  return GmfCloseMesh(h) == 1;
}

// The names in the current directory that end in the temporary ending.
std::vector<std::string> temporaries() {
  std::vector<std::string> t;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().extension() == ".part") t.push_back(e.path().filename().string());
  return t;
}

struct ClearInputs {
  ~ClearInputs() { run_files_clear_inputs(); }
};

}  // namespace

TEST(RunFiles, AnInputIsNeverWrittenOverWhateverItsName) {
  readers::InDir dir("run_files_inputs");
  ASSERT_TRUE(dir.ok());
  const ClearInputs clear;
  ASSERT_TRUE(write_small("user.solb"));
  const std::string before = readers::slurp("user.solb");
  ASSERT_EQ(::link("user.solb", "hard.solb"), 0);
  ASSERT_EQ(::symlink("user.solb", "soft.solb"), 0);
  run_files_guard_input("user.solb");
  run_files_guard_input("missing.solb");  // a name that names no file guards nothing

  // The file itself, a hard link and a symbolic link to it: refused, one warning per file.
  testing::internal::CaptureStdout();
  for (const char* name : {"user.solb", "hard.solb", "soft.solb", "./user.solb"}) {
    errno = 0;
    EXPECT_EQ(GmfOpenMesh(name, GmfWrite, 2, 3), 0) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "  ## WARNING: VARDO.A: user.solb IS A FILE THIS RUN READS: ITS DEBUG DUMP IS NOT WRITTEN \n");
  EXPECT_EQ(readers::slurp("user.solb"), before);
  EXPECT_TRUE(run_files_is_input("hard.solb"));
  EXPECT_FALSE(run_files_is_input("missing.solb"));

  // Any other file is written as before, and reading an input is untouched.
  EXPECT_TRUE(write_small("missing.solb"));
  EXPECT_TRUE(write_small("other.solb"));
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh("user.solb", GmfRead, &ver, &dim);
  EXPECT_NE(h, 0);
  if (h) GmfCloseMesh(h);
}

// Two names are one file when they lead to it, however spelled; two files with the same bytes are
// two, and a name of no file is never one with anything (another such name included).
TEST(RunFiles, SameFileByWhereTheNamesLead) {
  readers::InDir dir("run_files_same");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_small("user.solb"));
  ASSERT_TRUE(write_small("copy.solb"));
  ASSERT_EQ(::link("user.solb", "hard.solb"), 0);
  ASSERT_EQ(::symlink("user.solb", "soft.solb"), 0);
  ASSERT_EQ(::symlink("gone.solb", "dangling.solb"), 0);
  const std::string absolute = fs::absolute("user.solb").string();
  const struct {
    const char* a;
    std::string b;
    bool same;
  } cases[] = {
      {"user.solb", "user.solb", true},      {"user.solb", "./user.solb", true},
      {"user.solb", absolute, true},         {"hard.solb", "user.solb", true},
      {"soft.solb", "user.solb", true},      {"soft.solb", "hard.solb", true},
      {"copy.solb", "user.solb", false},     {"missing.solb", "user.solb", false},
      {"missing.solb", "missing.solb", false}, {"dangling.solb", "gone.solb", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_files_same_file(c.a, c.b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(run_files_same_file(c.b, c.a), c.same) << c.b << " and " << c.a;
  }
}

// A file that was there when the keeping began is never replaced by a direct write; one the run
// writes after that (first or again) is, and so is everything once the keeping is off.
TEST(RunFiles, FilesThatWereThereBeforeTheRunAreKept) {
  readers::InDir dir("run_files_keep");
  ASSERT_TRUE(dir.ok());
  const ClearInputs clear;
  struct KeepOff {
    ~KeepOff() { run_files_keep_existing(false); }
  } off;
  ASSERT_TRUE(write_small("old.solb", 5));
  const std::string before = readers::slurp("old.solb");
  ::usleep(30000);  // the file system's clock is coarse: "before" is a whole tick earlier
  run_files_keep_existing(true);
  testing::internal::CaptureStdout();
  for (int k = 0; k < 2; ++k) {
    errno = 0;
    EXPECT_FALSE(write_small("old.solb"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(write_small("new.solb")) << k;  // created by the run, then written again
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "  ## WARNING: VARDO.A: old.solb WAS THERE BEFORE THE RUN: IT IS KEPT, ITS DEBUG DUMP IS NOT WRITTEN \n");
  EXPECT_EQ(readers::slurp("old.solb"), before);
  EXPECT_TRUE(run_files_is_input("old.solb"));  // the writers' "already said"
  run_files_clear_inputs();
  run_files_keep_existing(false);
  EXPECT_TRUE(write_small("old.solb"));
}

TEST(RunFiles, StagedOutputsAppearOnlyWhenCommitted) {
  readers::InDir dir("run_files_staged");
  ASSERT_TRUE(dir.ok());
  // Committed: no file under the names while the scope writes, both whole after the commit.
  {
    StagedOutputs staged;
    ASSERT_TRUE(write_small("a.solb"));
    ASSERT_TRUE(write_small("sub_a.sol", 5));
    EXPECT_FALSE(fs::exists("a.solb"));
    EXPECT_FALSE(fs::exists("sub_a.sol"));
    EXPECT_EQ(temporaries().size(), 2u);
    EXPECT_TRUE(staged.commit());
  }
  EXPECT_TRUE(temporaries().empty());
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh("sub_a.sol", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  int nfields = 0, nvals = 0, types[GmfMaxTyp] = {};
  EXPECT_EQ(GmfStatKwd(h, GmfSolAtVertices, &nfields, &nvals, types), 5);
  GmfCloseMesh(h);

  // Left without a commit (a failed check, a fatal exit): nothing new, an older result kept whole.
  const std::string old = readers::slurp("a.solb");
  try {
    StagedOutputs staged;
    ASSERT_TRUE(write_small("a.solb", 7));
    ASSERT_TRUE(write_small("b.solb"));
    throw 8;
  } catch (int) {
  }
  EXPECT_EQ(readers::slurp("a.solb"), old);
  EXPECT_FALSE(fs::exists("b.solb"));
  EXPECT_TRUE(temporaries().empty());

  // A rename that cannot be made (the temporary file went away) fails the commit, names the file
  // and leaves nothing.
  {
    StagedOutputs staged;
    ASSERT_TRUE(write_small("c.solb"));
    ASSERT_TRUE(write_small("d.solb"));
    const auto t = temporaries();
    ASSERT_EQ(t.size(), 2u);
    for (const std::string& n : t)
      if (n.rfind(".c.solb.", 0) == 0) fs::remove(n);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(staged.commit());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: CANNOT WRITE FILE c.solb: "), std::string::npos);
  }
  EXPECT_FALSE(fs::exists("c.solb"));
  EXPECT_FALSE(fs::exists("d.solb"));
  EXPECT_TRUE(temporaries().empty());
}

TEST(RunFiles, StopSignalsRemoveTheTemporaryFiles) {
  readers::InDir dir("run_files_signal");
  ASSERT_TRUE(dir.ok());
  struct Case {
    int sig;
    bool own_catcher;  // a catcher of the program's own is in place: it removes the files itself
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
  for (const Case& c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.own_catcher)
        std::signal(c.sig, [](int) {
          run_files_unlink_staged();
          _exit(13);
        });
      StagedOutputs staged;
      const std::int64_t h = GmfOpenMesh("sig.solb", GmfWrite, 2, 3);
      if (h == 0) _exit(2);
      std::raise(c.sig);  // in the middle of the write
      _exit(3);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (c.own_catcher) {
      ASSERT_TRUE(WIFEXITED(st));
      EXPECT_EQ(WEXITSTATUS(st), 13);
    } else {
      ASSERT_TRUE(WIFSIGNALED(st)) << c.sig;  // the default end of the signal is kept
      EXPECT_EQ(WTERMSIG(st), c.sig);
    }
    EXPECT_FALSE(fs::exists("sig.solb"));
    EXPECT_TRUE(temporaries().empty()) << c.sig;
  }
  // Out of every scope, the default action is back.
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(RunFiles, ADeviceIsWrittenInPlace) {
  // A name that is not a regular file is not replaced by a rename: the write goes to it and fails
  // there (a full device), and the name still leads to the device.
  readers::InDir dir("run_files_device");
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(::symlink("/dev/full", "full.solb"), 0);
  StagedOutputs staged;
  EXPECT_FALSE(write_small("full.solb", 20000));
  EXPECT_TRUE(temporaries().empty());
  EXPECT_TRUE(staged.commit());
  EXPECT_TRUE(fs::is_symlink("full.solb"));
  struct stat st {};
  ASSERT_EQ(::stat("full.solb", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}
