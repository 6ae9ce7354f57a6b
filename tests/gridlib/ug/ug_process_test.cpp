/*
 * Checks what the library does at process level: start-up options and the temporary directory,
 * clean-up on a fatal signal, version and host texts, barriers between processes, and the search
 * for another installed version. Each test works inside a Scratch directory, since the names it
 * creates are mostly relative. Where a separate process is needed the test forks, and the child
 * leaves through _exit with a different code for each failing step, which tells the parent where
 * it stopped without running the test program's own exit code twice.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/utsname.h>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"

namespace {

// Owns the words of a command line and offers them as a changeable, null-terminated argv. p points
// into the strings of w, so w must not change after construction. argc() leaves out the closing
// null.
struct Argv {
  explicit Argv(std::vector<std::string> words) : w(std::move(words)) {
    for (auto& s : w) p.push_back(s.data());
    p.push_back(nullptr);
  }
  int argc() const { return int(w.size()); }
  char** argv() { return p.data(); }
  std::vector<std::string> w;
  std::vector<char*> p;
};

// Copies up to the closing null; a null argv gives an empty list.
std::vector<std::string> words_of(char** argv) {
  std::vector<std::string> w;
  for (int i = 0; argv && argv[i]; ++i) w.push_back(argv[i]);
  return w;
}

TEST(UgProcess, StartupTmpDirectory) {
  ugtest::Scratch s("UgProcess");
  // The option is the last word and has no directory after it: start-up still succeeds and no
  // directory is set.
  Argv last({"prog", "-TMP_File_Dir"});
  EXPECT_EQ(ug_startup(last.argc(), last.argv()), 0);
  EXPECT_EQ(ug_tmp_file_dir_flag(), 0);
  Argv first({"prog", "-TMP_File_Dir", "d", "Message_Flag=2"});
  EXPECT_EQ(ug_startup(first.argc(), first.argv()), 0);
  struct stat st {};
  ASSERT_EQ(stat("d", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The first directory stays in force for the process, so a later option neither replaces it nor
  // creates "e".
  Argv second({"prog", "-TMP_File_Dir", "e"});
  EXPECT_EQ(ug_startup(second.argc(), second.argv()), 0);
  EXPECT_FALSE(ugtest::exists("e"));
  EXPECT_STREQ(ug_tmp_file_dir(), "d");
  Argv monitors({"prog", "-File_Status_Monitor"});
  ug_startup(monitors.argc(), monitors.argv());
  EXPECT_EQ(ug_file_status_monitor_flag(), 1);
  EXPECT_EQ(ug_shutdown(), 0);
  EXPECT_EQ(ug_file_status_monitor_flag(), 0);
  ug_free_tmp_files();
  EXPECT_FALSE(ugtest::exists("d"));
}

TEST(UgProcess, FatalSignalCleansUp) {
  ugtest::Scratch s("UgProcessSignal");
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  // The signal ends the process that raises it, so this has to happen in a child.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Sends the child's standard error into the pipe, where the parent compares the exact text.
    dup2(pipe_fd[1], 2);
    close(pipe_fd[0]);
    alarm(10);
    if (ug_set_tmp_file_dir("sigtmp") != 0) _exit(90);
    // Gives the handler an open temporary file to deal with as well as the directory.
    if (!ug_fopen("BL_xbl_Data+", "tmp")) _exit(91);
    ug_signal();
    raise(SIGINT);
    // Reached only if the handler returns; it is expected to end the process with status 2.
    _exit(92);
  }
  // While the parent holds a write end, read never reports the end of the data and the loop below
  // would not finish.
  close(pipe_fd[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) err.append(buf, std::size_t(n));
  close(pipe_fd[0]);
  int status = ugtest::wait_child(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(err, "*** FATAL SYSTEM ERROR SIGNAL 2 ***\n*** interrupt program (CTRL+C) ***\n");
  EXPECT_FALSE(ugtest::exists("sigtmp"));
  // no handler unless asked for: this process keeps the default
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_NE(current.sa_handler, &ug_signal_handler);
  EXPECT_STREQ(ug_signal_message(11), "*** segmentation violation (illegal memory access) ***");
  EXPECT_STREQ(ug_signal_message(40), "*** unknown system signal ***");
}

void version_a(char* cd, char* os, char* vd, char* vn) {
  cd[0] = os[0] = 0;
  std::strcpy(vd, "01/02/26 @ 09:00AM");
  std::strcpy(vn, "1.2.3");
}
void version_b(char* cd, char* os, char* vd, char* vn) {
  cd[0] = os[0] = vd[0] = 0;
  std::strcpy(vn, "4.5.6");
}

TEST(UgProcess, VersionsAndHost) {
  ugtest::Scratch s("UgProcessVersion");
  uglines::Capture capture;
  // The result is the leading number of the version text: "1.2.3" gives 1 and "4.5.6" gives 4.
  EXPECT_EQ(ug_version_info("liba", version_a), 1);
  EXPECT_EQ(ug_version_info("libb", version_b), 4);
  EXPECT_EQ(uglines::messages()[1], "Lib Info     : Library Name   liba");
  // The number is padded with blanks to 50 characters, 5 + 45 here.
  EXPECT_EQ(uglines::messages()[2], "Lib Info     : Version Number " + std::string("1.2.3") + std::string(45, ' '));
  uglines::messages().clear();
  EXPECT_EQ(ug_version_info("Build_Number", nullptr), 0);
  ASSERT_EQ(uglines::messages().size(), 2u);
  EXPECT_EQ(uglines::messages()[1], "Executable   : Build Number   5.7.9");
  ug_version_info("*Build_Number", nullptr);
  EXPECT_EQ(uglines::messages().back(), "0.0.0");
  char cd[41], os[41], vd[41], vn[41];
  ug_version(cd, os, vd, vn);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(std::sscanf(vn, "%i.%i.%i", &a, &b, &c), 3);

  struct utsname u {};
  uname(&u);
  // full joins arch and suffix, such as "Linux-x86" and "-64", so it is sized for two fields.
  char s32[65], s64[65], arch[65], sys[65], suffix[65], full[130];
  int rc = ug_get_arch_info(s32, s64, arch, sys, suffix, full);
  if (std::string(u.sysname) == "Linux" && std::string(u.machine) == "x86_64") {
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(arch, "Linux-x86");
    EXPECT_STREQ(suffix, "-64");
    EXPECT_STREQ(s64, "-64");
    EXPECT_STREQ(full, "Linux-x86-64");
  }
  char machine[65], release[65], system[65];
  ug_get_sys_info(machine, release, system);
  EXPECT_STREQ(system, u.sysname);
}

TEST(UgRerun, SetupAndBarrierErrors) {
  ugtest::Scratch s("UgRerun");
  uglines::Capture capture;
  // With 2 processes the valid numbers are 0 and 1, so 2 is refused; a job of one process is
  // refused as well. After a refused setup the ug_mp calls answer 0 and leave nothing on disk.
  EXPECT_EQ(ug_mp_setup(2, 2, 7), 402);
  EXPECT_EQ(uglines::errors().back(), "*** ERROR 402 : invalid processor number ***");
  EXPECT_EQ(ug_mp_setup(0, 1, 7), 403);
  EXPECT_EQ(ug_mp("wait"), 0);
  EXPECT_EQ(ug_mp("nproc"), 0);
  EXPECT_EQ(ug_mp("end"), 0);
  EXPECT_FALSE(ugtest::exists(".UG_MP_7"));
}

TEST(UgRerun, TwoProcessesPassTwoBarriers) {
  ugtest::Scratch s("UgRerunMp");
  pid_t kids[2];
  for (int p = 0; p < 2; ++p) {
    kids[p] = fork();
    ASSERT_GE(kids[p], 0);
    if (kids[p] == 0) {
      alarm(15);
      ug_register_error_message([](FILE*, const char*) { return 0; });
      if (ug_mp_setup(p, 2, 7) != 0) _exit(10);
      if (ug_mp("nproc") != 2 || ug_mp("iproc") != p) _exit(11);
      if (ug_mp("wait+") != 0) _exit(12);
      // A second barrier straight after the first shows that marks left from one do not let a
      // process through the next.
      if (ug_mp("wait+") != 0) _exit(13);
      if (ug_mp("end") != 0) _exit(14);
      ug_mp("cleanup");
      _exit(0);
    }
  }
  for (pid_t k : kids) {
    int status = ugtest::wait_child(k);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_FALSE(ugtest::exists(".UG_MP_7"));
}

TEST(UgRerun, BarrierAfterEndGivesMinusOne) {
  ugtest::Scratch s("UgRerunEnd");
  // go tells process 0 that process 1 has set up, and ready tells process 1 that the end call of
  // process 0 has returned.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t zero = fork();
  ASSERT_GE(zero, 0);
  if (zero == 0) {
    alarm(15);
    // Each side closes the ends it does not use, so a read returns 0 instead of blocking if the
    // other process dies.
    close(ready[0]);
    close(go[1]);
    if (ug_mp_setup(0, 2, 8) != 0) _exit(10);
    char g = 0;
    if (read(go[0], &g, 1) != 1) _exit(13);  // the other process has set up
    if (ug_mp("end") != 0) _exit(11);  // waits for the other process's clean-up
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(12);
    ug_mp("cleanup");
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  uglines::Capture capture;
  ASSERT_EQ(ug_mp_setup(1, 2, 8), 0);
  char g = 1;
  ASSERT_EQ(write(go[1], &g, 1), 1);
  close(go[1]);
  // process 0 has ended the job, now or soon
  EXPECT_EQ(ug_mp("wait+"), -1);
  // Must come before the read below: process 0 writes its byte only after its end call returns,
  // and that call waits for this clean-up. In the other order both would wait until the alarm.
  ug_mp("cleanup");
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  int status = ugtest::wait_child(zero);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(ugtest::exists(".UG_MP_8"));
}

TEST(UgRerun, FindsAnotherVersion) {
  ugtest::Scratch s("UgRerunVersion");
  uglines::Capture capture;
  char** next = nullptr;
  Argv none({"prog", "a=1"});
  EXPECT_EQ(ug_rerun(0, none.argc(), none.argv(), &next), 0);
  EXPECT_EQ(next, nullptr);
  Argv last({"prog", "-v"});
  EXPECT_EQ(ug_rerun(0, last.argc(), last.argv(), &next), 416);

  std::string root = s.path;
  std::filesystem::create_directories(root + "/opt/suite/1.0/bin");
  std::filesystem::create_directories(root + "/home");
  ugtest::write_file(root + "/opt/suite/1.0/bin/prog", "#!/bin/sh\n");
  const char* old_home = std::getenv("HOME");
  // Copied because the text getenv points to may not survive setenv; old_home is used later only
  // to tell whether HOME was set at all.
  std::string saved_home = old_home ? old_home : "";
  // Keeps the search away from the user's real home directory.
  setenv("HOME", (root + "/home").c_str(), 1);
  Argv run({root + "/opt/suite/1.0/bin/prog", "-v", "2.0", "Message_Flag=2"});
  uglines::errors().clear();
  // The version is tried as a path as given, then in place of "1.0" beside the running program's
  // version, then under HOME, each time with and without "bin". The full list below fixes that
  // order.
  EXPECT_EQ(ug_rerun(0, run.argc(), run.argv(), &next), 419);
  EXPECT_EQ(next, nullptr);
  const std::vector<std::string> expected = {
      "UG RERUN : unable to find executable in any of the following directories",
      "         : 2.0",
      "         : 2.0/bin",
      "         : " + root + "/opt/suite/2.0",
      "         : " + root + "/opt/suite/2.0/bin",
      "         : " + root + "/home/2.0",
      "         : " + root + "/home/2.0/bin",
      "*** ERROR 419 : unable to find new executbale ***"};
  EXPECT_EQ(uglines::errors(), expected);

  std::filesystem::create_directories(root + "/home/2.0/bin");
  ugtest::write_file(root + "/home/2.0/bin/prog", "#!/bin/sh\n");
  pid_t before = getpid();
  // The new command is handed back in next and not started: "-v" and "2.0" are dropped, the
  // program path is replaced and the other words follow. The caller frees it with ug_free_argv.
  EXPECT_EQ(ug_rerun(1, run.argc(), run.argv(), &next), 0);
  EXPECT_EQ(getpid(), before);
  EXPECT_EQ(words_of(next), (std::vector<std::string>{root + "/home/2.0/bin/prog", "Message_Flag=2"}));
  EXPECT_EQ(uglines::messages().back(), "UG RERUN : " + root + "/home/2.0/bin/prog Message_Flag=2");
  ug_free_argv(next);
  // the version beside the running one wins over the one under HOME
  std::filesystem::create_directories(root + "/opt/suite/2.0/bin");
  ugtest::write_file(root + "/opt/suite/2.0/bin/prog", "#!/bin/sh\n");
  EXPECT_EQ(ug_rerun(0, run.argc(), run.argv(), &next), 0);
  EXPECT_EQ(words_of(next)[0], root + "/opt/suite/2.0/bin/prog");
  ug_free_argv(next);
  // The environment belongs to the whole test program, so HOME is put back, or removed if it was
  // not set before.
  if (old_home)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
