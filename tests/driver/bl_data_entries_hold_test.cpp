// The layer data file on vardo.a's own road: vardo.a takes its layers from the command line and does
// not read the file, so a run naming one (or beside a DEFAULT.vrent) says so in one line, whatever the
// file holds, rather than run as if it had been read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"

namespace {

int bd_count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void bd_write(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

}  // namespace

TEST(EntriesHold, LayerDataFileOnTheProgramsRoadIsSaidUnread) {
  readers::InDir dir("eh_bl_data");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh").size() > 0);
  bd_write("cube.mesh", readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"));
  bd_write("unknown.vrent", "no_such_word 3\n");
  bd_write("g0.vrent", "cdfrbl 0\n");
  const std::string layers = " -bl-surf-ids 1 -bl-max-layer 1 -bl-initial-spacing 0.01 -nosurf -novol -out o";
  const std::string unread = "IS NOT READ BY vardo.a";
  struct Case {
    std::string words, named;  // the words of the data file, the name the line gives
    bool zero_default;         // a DEFAULT.vrent linked to /dev/zero in the folder
  };
  const Case cases[] = {
      {"-bl-data unknown.vrent", "-bl-data unknown.vrent", false},
      {"-bl-data g0.vrent", "-bl-data g0.vrent", false},
      {"-bl-data missing.vrent", "-bl-data missing.vrent", false},
      {"", "DEFAULT.vrent", true},
  };
  for (const Case& c : cases) {
    if (c.zero_default) {
      ASSERT_EQ(::symlink("/dev/zero", "DEFAULT.vrent"), 0);
    }
    const fixtures::RunResult r = fixtures::run_vardo("-in cube.mesh " + c.words + layers);
    if (c.zero_default) ::unlink("DEFAULT.vrent");
    const std::string all = r.out + r.err;
    EXPECT_EQ(bd_count(all, unread), 1) << c.words << "\n" << all;
    const std::size_t at = all.find(unread);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = all.rfind('\n', at) + 1;
    const std::string line = all.substr(from, all.find('\n', at) - from);
    EXPECT_EQ(line.find("  ## WARNING: VARDOA: " + c.named + " "), 0u) << line;
    EXPECT_NE(line.find("vardoa_launchvrent"), std::string::npos) << line;
  }
  // nothing to say without a data file
  const fixtures::RunResult plain = fixtures::run_vardo("-in cube.mesh" + layers);
  EXPECT_EQ(bd_count(plain.out + plain.err, unread), 0) << plain.out;
}
