// A CAD model whose geometry disagrees with its topology (the circles of a cylinder's edges off its
// side, a node whose tolerance swallows the model) is refused where it is loaded, from a file or
// from bytes, the edge and face (or the node) named; a model that holds is loaded as before.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "cad/vardoa_occ.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"

namespace {

// The cylinder of radius 1 and height 2 as a STEP text whose side has the given radius.
std::string cylinder_with_side(const std::string& radius) {
  const std::string step = readers::slurp("ent_cyl.step");
  return std::regex_replace(step, std::regex(R"((CYLINDRICAL_SURFACE\('',#\d+,)1\.\))"), "$01" + radius + ")");
}

// The box 1 x 2 x 3 as a BREP text whose first node has the given tolerance.
std::string box_with_node_tolerance(const std::string& tol) {
  const std::string brep = readers::slurp("ent_box.brep");
  return std::regex_replace(brep, std::regex("Ve\n1e-07\n"), "Ve\n" + tol + "\n", std::regex_constants::format_first_only);
}

struct Case {
  const char* name;
  std::string text;
  const char* named;  // what the refusal names, null when the model holds
};

}  // namespace

// The layer refuses the model at its loading and at its import from the same bytes, and says why.
TEST(EntriesHold, ModelsWhoseEdgesLeaveTheirFacesAreRefusedAtLoad) {
  readers::InDir dir("entries_cad");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("ent_cyl.step"));
  ASSERT_TRUE(cadmodels::box("ent_box.brep"));
  const Case cases[] = {
      {"ent_far.step", cylinder_with_side("5.E+20"), "OF FACE "},
      {"ent_off.step", cylinder_with_side("1.2"), "OF FACE "},
      {"ent_node.brep", box_with_node_tolerance("0.5"), "NODE 1 HAS THE TOLERANCE 0.5"},
      // within the reader's tolerance of the circles: the model holds
      {"ent_near.step", cylinder_with_side("1.0000001"), nullptr},
      {"ent_tol.brep", box_with_node_tolerance("0.001"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, readers::slurp(std::string(c.name).find(".brep") != std::string::npos ? "ent_box.brep"
                                                                                           : "ent_cyl.step"));
    std::ofstream(c.name, std::ios::binary) << c.text;
    ego context = nullptr;
    ASSERT_EQ(EG_open(&context), eg::SUCCESS);
    ego model = nullptr;
    const int st = EG_loadModel(context, 0, c.name, &model);
    const std::string why = EG_loadProblem(context);
    ego imported = nullptr;
    const int sti = EG_importModel(context, c.text.size(), c.text.data(), &imported);
    if (c.named) {
      EXPECT_EQ(st, eg::INCONSIST);
      EXPECT_EQ(model, nullptr);
      EXPECT_NE(why.find(c.named), std::string::npos) << why;
      EXPECT_EQ(sti, eg::INCONSIST);
      EXPECT_EQ(imported, nullptr);
      EXPECT_EQ(why, EG_loadProblem(context));
    } else {
      EXPECT_EQ(st, eg::SUCCESS) << why;
      EXPECT_TRUE(why.empty()) << why;
      EXPECT_EQ(sti, eg::SUCCESS);
      int nbody = 0;
      ego* bodies = nullptr;
      EXPECT_EQ(EG_getTopology(model, nullptr, nullptr, nullptr, nullptr, &nbody, &bodies, nullptr), eg::SUCCESS);
      EXPECT_EQ(nbody, 1);
    }
    EG_close(context);
  }
}

// The CAD mesher ends soon with the input code and the edge and face named, and writes nothing.
TEST(EntriesHold, TheMesherRefusesAModelWhoseEdgesLeaveTheirFaces) {
  readers::InDir dir("entries_mesher");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("ent_cyl.step"));
  std::ofstream("ent_far.step", std::ios::binary) << cylinder_with_side("5.E+20");
  const auto start = std::chrono::steady_clock::now();
  const auto r = fixtures::run_vardo("-cad ent_far.step -out far");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 14) << r.out;
  EXPECT_LT(seconds, 10.0);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("THE CAD MODEL ent_far.step IS INCONSISTENT: EDGE [0-9]+ OF FACE [0-9]+ "
                                                  "LIES [^ ]+ AWAY FROM THE FACE")))
      << r.out;
  EXPECT_LT(r.out.size(), 20000u);  // no flood of warnings
  for (const char* f : {"far.meshb", "far.solb", "body-edge.meshb"}) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  // the model as written meshes
  EXPECT_EQ(fixtures::run_vardo("-cad ent_cyl.step -out cyl -hmax 0.5").status, 0);
}
#endif

#ifdef VARDO_HAS_OCCT
// A program without its CAD module asked to mesh a model does not end as a success.
TEST(EntriesHold, TheMesherWithoutItsCadKernelFailsWithTheInputCode) {
  readers::InDir dir("entries_nokernel");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("nk.step"));
  std::filesystem::create_directories("alone");
  std::filesystem::copy_file(VARDO_EXE, "alone/vardo.a");
  // (the test budget under the sanitizers, whose shadow memory of the default unit costs seconds)
  const std::string budget = vardo_test_sanitized() ? " -gmem 0.25" : "";
  const int rc = std::system(("alone/vardo.a -cad nk.step -out nk" + budget + " > nk.log 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 14) << readers::slurp("nk.log");
  EXPECT_NE(readers::slurp("nk.log").find("THIS BUILD READS NO CAD MODEL"), std::string::npos) << readers::slurp("nk.log");
  EXPECT_FALSE(std::filesystem::exists("nk.meshb"));
}
#endif
