// An output that cannot be written ends with the file code and a closing line that names an output
// not written, never a missing or invalid input: the line before it names that file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"

TEST(EntriesHold, AnOutputThatCannotBeWrittenIsNamedAsTheOutputAtFault) {
  readers::InDir dir("eh_output_fault");
  ASSERT_TRUE(dir.ok());
  {
    std::FILE* f = std::fopen("cube.mesh", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh").c_str(), f);
    std::fclose(f);
  }
  ASSERT_EQ(::mkdir("dsol.sol", 0755), 0);  // the metric of dsol.mesh cannot take its name
  const struct {
    std::string out, file;  // the output named, the file of it that cannot be written
  } cases[] = {{"nodir/r.mesh", "nodir/r.sol"}, {"dsol.mesh", "dsol.sol"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const fixtures::RunResult r = fixtures::run_vardo("-in cube.mesh -nosurf -novol -out " + c.out);
    EXPECT_EQ(r.status, 14) << r.out;
    const std::size_t said = r.out.find("  ## ERROR: VARDOA: OUTPUT OF " + c.out + " FAILED: THE OUTPUT FILE " + c.file +
                                        " COULD NOT BE WRITTEN");
    const std::size_t fatal = r.out.find("  ## FATAL ERROR: VARDOA: AN OUTPUT FILE COULD NOT BE WRITTEN");
    ASSERT_NE(said, std::string::npos) << r.out;
    ASSERT_NE(fatal, std::string::npos) << r.out;
    EXPECT_LT(said, fatal);
    EXPECT_EQ(r.out.find("A MANDATORY INPUT FILE"), std::string::npos) << r.out;
    // the writer's own line names the file and the system's reason
    EXPECT_NE(r.out.find("  ## ERROR: " + c.file + ": "), std::string::npos) << r.out;
  }
}
