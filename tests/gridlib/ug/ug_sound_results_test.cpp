// The backup copy keeps regular files only: a name that is a device, a pipe or a link to one is
// never read to its (missing) end, and no copy is written through a ".bak" link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"

namespace {

// The call's result in a child process that may take at most 1 s: the child is killed on overrun
// (a copy of a device would never end), -1000 then.
template <class F>
int within_a_second(F&& call) {
  const pid_t pid = fork();
  if (pid == 0) _exit(call() + 100);  // -50..0 as 50..100
  const int status = ugtest::wait_child(pid, 1);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) - 100 : -1000;
}

}  // namespace

TEST(SoundResults, BackupCopiesNoDeviceAndWritesThroughNoLink) {
  ugtest::Scratch scratch("SoundResults.Backup");
  ASSERT_EQ(symlink("/dev/zero", "zero.ugrid"), 0);
  ASSERT_EQ(symlink("/dev/full", "full.ugrid"), 0);
  ASSERT_EQ(mkfifo("pipe.ugrid", 0600), 0);
  // a device or a pipe holds no file to keep: nothing is read, no copy made
  for (const char* name : {"zero.ugrid", "full.ugrid", "pipe.ugrid"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(within_a_second([&] { return ug_backup_file(name); }), -1);
    EXPECT_FALSE(ugtest::exists(std::string(name) + ".bak"));
  }
  // a copy asked for by name is refused with a line naming the source (-50: no such line)
  for (const char* name : {"zero.ugrid", "pipe.ugrid"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(within_a_second([&] {
                uglines::Capture capture;
                const int code = ug_copy_file(name, "copy");
                return capture.error_has(name) && capture.error_has("not a regular file") ? code : -50;
              }),
              -2);
    EXPECT_FALSE(ugtest::exists("copy"));
  }
  // a ".bak" name that is a link the caller did not name: no copy through it
  ugtest::write_file("grid.ugrid", "4 0 0 0 0 0 0\n");
  ugtest::write_file("elsewhere", "keep me");
  ASSERT_EQ(symlink("elsewhere", "grid.ugrid.bak"), 0);
  {
    uglines::Capture capture;
    EXPECT_EQ(ug_backup_file("grid.ugrid"), -2);
    EXPECT_TRUE(capture.error_has("grid.ugrid.bak"));
  }
  EXPECT_EQ(ugtest::slurp("elsewhere"), "keep me");
  // a regular file is kept as before
  ugtest::write_file("plain.ugrid", "4 0 0 0 0 0 0\n");
  EXPECT_EQ(ug_backup_file("plain.ugrid"), 0);
  EXPECT_EQ(ugtest::slurp("plain.ugrid.bak"), "4 0 0 0 0 0 0\n");
}
