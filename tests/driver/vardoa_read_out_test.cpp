// The output step as a script sees it: the metric and the mesh of a run appear whole under their
// names, or not at all when the run fails on the way (a failed final check, a write that cannot
// be completed, a stop signal while writing).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"

namespace fs = std::filesystem;

namespace {

// The program started with `args` (words split at blanks), its output in out.txt and err.txt; the
// file-size limit `fsize` (bytes, 0 for none) stands for a disk that fills up.
pid_t start(const std::string& args, rlim_t fsize = 0) {
  std::vector<std::string> words{VARDO_EXE};
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0) _exit(120);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (fsize > 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlimit lim{fsize, fsize};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  _exit(121);
}

int wait_status(pid_t pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return st;
}

// Files of the folder that are neither inputs nor logs: outputs and temporary files.
std::vector<std::string> written(const std::vector<std::string>& inputs) {
  std::vector<std::string> w;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    if (n == "out.txt" || n == "err.txt") continue;
    bool input = false;
    for (const std::string& i : inputs) input = input || n == i;
    if (!input) w.push_back(n);
  }
  return w;
}

void write_cube(const std::string& name, int n) {
  fixtures::TetMesh m = fixtures::cube(n);
  ASSERT_TRUE(fixtures::write_mesh(name, m));
}

}  // namespace

TEST(Output, ResultsAppearWholeOrNotAtAll) {
  struct Case {
    const char* what;
    bool tangled;
    rlim_t fsize;
    int status;
    const char* line;
  } cases[] = {
      {"a written result", false, 0, 0, nullptr},
      {"a tetrahedron inverted at the final check", true, 0, 8, "HAS A NON-POSITIVE VOLUME"},
      {"a disk that fills up while writing", false, 30000, 14, "CANNOT WRITE FILE cube.o."},
  };
  for (const Case& c : cases) {
    readers::InDir dir("output_whole");
    ASSERT_TRUE(dir.ok());
    if (c.tangled) {
      fixtures::TetMesh two = fixtures::two_domains();
      std::swap(two.intmat[4 + 2], two.intmat[4 + 3]);
      ASSERT_TRUE(fixtures::write_mesh("cube.meshb", two));
    } else {
      write_cube("cube.meshb", 10);
    }
    const int st = wait_status(start("-in cube -novol -nosurf -gmem 0.25 -out cube.o.meshb", c.fsize));
    ASSERT_TRUE(WIFEXITED(st)) << c.what;
    const std::string log = readers::slurp("out.txt") + readers::slurp("err.txt");
    EXPECT_EQ(WEXITSTATUS(st), c.status) << c.what << "\n" << log;
    const auto files = written({"cube.meshb"});
    if (c.status == 0) {
      EXPECT_EQ(files.size(), 2u) << c.what;
      EXPECT_TRUE(fs::exists("cube.o.meshb"));
      EXPECT_TRUE(fs::exists("cube.o.solb"));
      int ver = 0, dim = 0;
      const std::int64_t h = GmfOpenMesh("cube.o.meshb", GmfRead, &ver, &dim);
      ASSERT_NE(h, 0);
      EXPECT_EQ(GmfStatKwd(h, GmfTetrahedra), 6000);
      GmfCloseMesh(h);
    } else {
      EXPECT_TRUE(files.empty()) << c.what << ": " << (files.empty() ? "" : files[0]);
      EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
    }
  }
}

TEST(Output, AStopSignalWhileWritingLeavesNoFile) {
  // The run is frozen as soon as its first temporary file appears, then stopped: with the
  // program's catcher ("-signal", status 13) and without it (the signal's default end).
  struct Case {
    const char* extra;
    bool caught;
  } cases[] = {{"", false}, {" -signal", true}};
  for (const Case& c : cases) {
    readers::InDir dir("output_signal");
    ASSERT_TRUE(dir.ok());
    write_cube("cube.meshb", 20);
    // On a loaded machine the run can finish its output before this process stops it: such a
    // try shows nothing and is made again.
    bool writing = false;  // the run is frozen in the middle of its output
    for (int attempt = 0; attempt < 8 && !writing; ++attempt) {
      const int fd = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_GE(inotify_add_watch(fd, ".", IN_CREATE), 0);
      const pid_t pid = start(std::string("-in cube -novol -nosurf -gmem 0.25 -out cube.o.meshb") + c.extra);
      bool seen = false;
      alignas(inotify_event) char buf[4096];
      while (!seen) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(p);
          const std::string name = e->len ? e->name : "";
          if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) seen = true;
          p += sizeof(inotify_event) + e->len;
        }
      }
      ::kill(pid, SIGSTOP);
      ::close(fd);
      ASSERT_TRUE(seen) << c.extra;
      for (const auto& e : fs::directory_iterator("."))
        writing = writing || e.path().extension() == ".part";
      if (!writing) {
        ::kill(pid, SIGCONT);
        wait_status(pid);
        for (const std::string& f : written({"cube.meshb"})) fs::remove(f);
        continue;
      }
      ::kill(pid, SIGTERM);
      ::kill(pid, SIGCONT);
      const int st = wait_status(pid);
      if (c.caught) {
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 13);
      } else {
        ASSERT_TRUE(WIFSIGNALED(st));
        EXPECT_EQ(WTERMSIG(st), SIGTERM);
      }
      const auto files = written({"cube.meshb"});
      EXPECT_TRUE(files.empty()) << c.extra << ": " << (files.empty() ? "" : files[0]);
    }
    EXPECT_TRUE(writing) << c.extra << ": the output was complete before the run could be stopped";
  }
}
