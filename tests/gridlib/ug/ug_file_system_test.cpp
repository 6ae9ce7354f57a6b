#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/hostile_files.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_bounded.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"

namespace {

// A few MB that compress neither too well nor not at all: text-like runs, numbers and noise.
std::string sample_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string s;
  s.reserve(size);
  const char* words[] = {"vertex ", "tetrahedron ", "1.25e-3 ", "boundary ", "\n", "layer ", "42 "};
  while (s.size() < size) {
    unsigned r = random();
    if (r % 5 == 0)
      s += char(random() & 0xff);
    else
      s += words[r % 7];
  }
  s.resize(size);
  return s;
}

TEST(UgFileSystem, BackupSearchRemovalAndCaseName) {
  ugtest::Scratch s("UgFileSystem");
  EXPECT_EQ(ug_backup_file("missing"), -1);
  EXPECT_FALSE(ugtest::exists("missing.bak"));
  ugtest::write_file("kept", "abc");
  EXPECT_EQ(ug_backup_file("kept"), 0);
  EXPECT_EQ(ugtest::slurp("kept.bak"), "abc");

  std::filesystem::create_directories("pa");
  std::filesystem::create_directories("pb");
  ugtest::write_file("pb/tool", "x");
  std::string list = s.path + "/pa:" + s.path + "/pb";
  char full[UG_PATH_SIZE];
  EXPECT_EQ(ug_find_file_in_path_list("tool", list.c_str(), full), 0);
  EXPECT_EQ(std::string(full), s.path + "/pb/tool");
  EXPECT_EQ(ug_find_file_in_path_list("none", list.c_str(), full), -1);
  EXPECT_EQ(ug_find_file_in_path_list("tool", nullptr, full), -1);

  EXPECT_EQ(ug_check_file("missing", 0), -1);
  EXPECT_EQ(ug_check_file("kept", 5), 0);
  EXPECT_EQ(ug_check_file_isdir("pa"), 0);
  EXPECT_EQ(ug_check_file_isreg("pa"), -1);
  EXPECT_EQ(ug_remove_file("missing"), -1);
  EXPECT_EQ(ug_remove_file("pa"), -2);  // a directory fails for root too
  EXPECT_EQ(ug_remove_file("kept.bak"), 0);
  EXPECT_EQ(ug_rename_file("missing", "other"), -1);
  EXPECT_EQ(ug_rename_file("kept", "renamed"), 0);
  EXPECT_EQ(ug_remove_dir("pa"), 0);
  EXPECT_EQ(ug_remove_dir("pa"), -1);

  // a pattern is matched here, never by a shell: a name holding shell syntax is only a name
  for (const char* name : {"a1.tmp", "a2.tmp", "b.txt", "$(touch pwned).tmp", "x;touch pwned2.tmp"})
    ugtest::write_file(name, "");
  EXPECT_EQ(ug_remove_files("*.tmp"), 0);
  EXPECT_FALSE(ugtest::exists("a1.tmp"));
  EXPECT_FALSE(ugtest::exists("$(touch pwned).tmp"));
  EXPECT_FALSE(ugtest::exists("x;touch pwned2.tmp"));
  EXPECT_FALSE(ugtest::exists("pwned"));
  EXPECT_TRUE(ugtest::exists("b.txt"));
  EXPECT_EQ(ug_remove_files("nothing*.x"), 0);

  // the tree is removed, a linked directory outside it is not followed
  std::filesystem::create_directories("outside");
  ugtest::write_file("outside/keep", "k");
  std::filesystem::create_directories("tree/sub");
  ugtest::write_file("tree/sub/f", "f");
  std::filesystem::create_directory_symlink(s.path + "/outside", "tree/link");
  ug_remove_dir_all("tree");
  EXPECT_FALSE(ugtest::exists("tree"));
  EXPECT_TRUE(ugtest::exists("outside/keep"));

  char name[UG_PATH_SIZE] = "";
  ug_case_name(name);
  EXPECT_STREQ(name, "");
  ug_case_name(name);
  EXPECT_STREQ(name, "DEBUG");
  ug_set_case_name("wing");
  ug_case_name(name);
  EXPECT_STREQ(name, "wing");

  EXPECT_EQ(ug_get_fullpath(nullptr, full), -1);
  EXPECT_EQ(ug_get_fullpath("no_such_dir", full), -2);
  EXPECT_EQ(ug_get_fullpath(".", full), 0);
  EXPECT_EQ(std::string(full), s.path);
}

TEST(UgFileSystem, LogFile) {
  ugtest::Scratch s("UgFileSystemLog");
  ugtest::write_file("case.run.log", "older\n");
  testing::internal::CaptureStdout();
  ug_open_output_file("case", "run", 2);
  ug_message("to the file");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(ug_shutdown(), 0);
  EXPECT_EQ(ugtest::slurp("case.run.log.bak"), "older\n");
  EXPECT_EQ(ugtest::slurp("case.run.log"), "to the file\n");
  testing::internal::CaptureStdout();
  ug_open_output_file("case", "run", -1);
  ug_message("appended");
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "appended\n");
  EXPECT_EQ(ug_shutdown(), 0);
  EXPECT_EQ(ugtest::slurp("case.run.log"), "to the file\nappended\n");
  EXPECT_EQ(ugtest::slurp("case.run.log.bak"), "to the file\n");
  // a log that cannot be opened is named; messages keep going to standard output
  uglines::Capture capture;
  ug_open_output_file("no_dir/case", "run", 2);
  EXPECT_EQ(ug_output_file(), nullptr);
  EXPECT_TRUE(capture.error_has("no_dir/case.run.log : No such file or directory"));
}

TEST(UgFileSystem, CompressionRoundTrips) {
  ugtest::Scratch s("UgFileSystemZ");
  const std::string data = sample_bytes(3 << 20);
  const bool have_gzip = std::system("gzip --version > /dev/null 2>&1") == 0;
  for (const char* suffix : {".gz", ".bz2", ".Z"}) {
    SCOPED_TRACE(suffix);
    ugtest::write_file("data", data);
    ASSERT_EQ(ug_compress_file(0, suffix, "data"), 0);
    std::string packed = std::string("data") + suffix;
    EXPECT_FALSE(ugtest::exists("data"));
    ASSERT_TRUE(ugtest::exists(packed));
    EXPECT_LT(ugtest::slurp(packed).size(), data.size());
    if (have_gzip && std::string(suffix) != ".bz2") {
      // another implementation reads what the coders wrote
      ASSERT_EQ(std::system(("gzip -dc " + packed + " > other").c_str()), 0);
      EXPECT_TRUE(ugtest::slurp("other") == data);
    }
    ASSERT_EQ(ug_uncompress_file(packed.c_str()), 0);
    EXPECT_FALSE(ugtest::exists(packed));
    EXPECT_TRUE(ugtest::slurp("data") == data);
    // nothing is left beside the file
    EXPECT_EQ(ugtest::entries(".").size(), have_gzip && std::string(suffix) != ".bz2" ? 2u : 1u);
    std::remove("other");
  }
  // small and empty files
  for (const char* suffix : {".gz", ".bz2", ".Z"})
    for (const std::string& tiny : {std::string(), std::string("a"), std::string("abababababababab")}) {
      ugtest::write_file("tiny", tiny);
      ASSERT_EQ(ug_compress_file(0, suffix, "tiny"), 0);
      ASSERT_EQ(ug_uncompress_file((std::string("tiny") + suffix).c_str()), 0);
      EXPECT_EQ(ugtest::slurp("tiny"), tiny) << suffix;
    }
  // a ".Z" stream of another coder that clears its table: 'a', the clear code, then 'b' at the
  // start of the next group of eight 9-bit codes
  {
    std::vector<unsigned char> z = {0x1f, 0x9d, 0x90};
    std::vector<unsigned char> codes(9, 0);
    auto put = [&](unsigned code, unsigned at) {
      for (unsigned b = 0; b < 9; ++b)
        if (code >> b & 1u) codes[(at + b) / 8] |= static_cast<unsigned char>(1u << ((at + b) % 8));
    };
    put('a', 0);
    put(256, 9);
    z.insert(z.end(), codes.begin(), codes.end());
    z.push_back('b');     // bits 72..79 of the codes: 'b' in the low eight of its nine bits
    z.push_back(0);
    ugtest::write_file("clr.Z", std::string(z.begin(), z.end()));
    if (have_gzip) {
      ASSERT_EQ(std::system("gzip -dc clr.Z > other"), 0);
      EXPECT_EQ(ugtest::slurp("other"), "ab");
      std::remove("other");
    }
    ASSERT_EQ(ug_uncompress_file("clr.Z"), 0);
    EXPECT_EQ(ugtest::slurp("clr"), "ab");
  }
  // a suffix name naming no format does nothing
  EXPECT_EQ(ug_compress_file(0, ".txt", "tiny"), 0);
  EXPECT_TRUE(ugtest::exists("tiny"));
}

TEST(UgFileSystem, BackgroundAndTruncated) {
  ugtest::Scratch s("UgFileSystemBg");
  const std::string data = sample_bytes(2 << 20);
  ugtest::write_file("bg", data);
  EXPECT_EQ(ug_compress_file(1, ".bz2", "bg"), 0);
  EXPECT_EQ(ug_shutdown(), 0);
  EXPECT_FALSE(ugtest::exists("bg"));
  ASSERT_EQ(ug_uncompress_file("bg.bz2"), 0);
  EXPECT_TRUE(ugtest::slurp("bg") == data);

  uglines::Capture capture;
  for (const char* suffix : {".gz", ".bz2", ".Z"}) {
    SCOPED_TRACE(suffix);
    ugtest::write_file("cut", data);
    ASSERT_EQ(ug_compress_file(0, suffix, "cut"), 0);
    std::string packed = std::string("cut") + suffix;
    const std::string whole = ugtest::slurp(packed);
    // the ".Z" format has no end mark: a stream cut between two codes reads as a whole shorter
    // one, so of two cuts a byte apart (16-bit codes) the one inside a code is what shows
    int refused = 0;
    for (std::size_t cut : {whole.size() / 2 + 3, whole.size() / 2 + 4}) {
      std::string bytes = whole.substr(0, cut);
      ugtest::write_file(packed, bytes);
      uglines::errors().clear();
      int rc = ug_uncompress_file(packed.c_str());
      if (rc != 0) {
        ++refused;
        EXPECT_TRUE(capture.error_has("*** file " + packed + " : compressed data"));
        EXPECT_EQ(ugtest::slurp(packed), bytes);
        EXPECT_FALSE(ugtest::exists("cut"));
        EXPECT_EQ(ugtest::entries(".").size(), 2u);  // bg and the compressed file
      }
      std::remove("cut");
    }
    EXPECT_EQ(refused, std::string(suffix) == ".Z" ? 1 : 2);
    std::remove(packed.c_str());
  }
  // data not in the format named by the suffix
  ugtest::write_file("plain.gz", "not compressed at all");
  EXPECT_NE(ug_uncompress_file("plain.gz"), 0);
  EXPECT_TRUE(ugtest::exists("plain.gz"));
}

TEST(UgFileSystem, CompressionTakesOnlyRegularFiles) {
  ugtest::Scratch s("UgFileSystemKind");
  // a name that is not a regular file is refused at once, with a line naming it, and left as it
  // is: nothing is written beside it, a device's bytes are not coded, a pipe's open does not wait
  struct Case {
    const char* what;
    std::function<void(const char*)> make;
    int background;
    bool uncompress;
  };
  const Case cases[] = {
      {"link to /dev/null", [](const char* n) { ASSERT_EQ(::symlink("/dev/null", n), 0); }, 0, false},
      {"pipe nobody writes", [](const char* n) { ASSERT_EQ(::mkfifo(n, 0600), 0); }, 0, false},
      {"directory", [](const char* n) { ASSERT_TRUE(std::filesystem::create_directory(n)); }, 0, false},
      {"pipe nobody writes, in the background", [](const char* n) { ASSERT_EQ(::mkfifo(n, 0600), 0); }, 1, false},
      {"compressed name of a pipe", [](const char* n) { ASSERT_EQ(::mkfifo(n, 0600), 0); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.uncompress ? "held.gz" : "held";
    c.make(name.c_str());
    uglines::Capture capture;
    int code = 0;
    const auto t0 = std::chrono::steady_clock::now();
    {
      const fixtures::PipeRelease release({name});
      if (c.uncompress)
        code = ug_uncompress_file(name.c_str());
      else if (c.background)
        code = ug_compress_file(1, ".gz", name.c_str()) == 0 ? ug_wait_compress() : 0;
      else
        code = ug_compress_file(0, ".gz", name.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(code, -2);
    EXPECT_TRUE(capture.error_has("*** file " + name + " : not a regular file: not read ***"));
    EXPECT_LT(seconds, ugtest::kRefusalSeconds);
    EXPECT_EQ(ugtest::entries("."), std::vector<std::string>{name});
    for (const std::string& e : ugtest::entries(".")) {
      std::error_code ec;
      std::filesystem::remove_all(e, ec);
    }
  }
}

}  // namespace
