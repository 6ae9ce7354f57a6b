// The grid suite's readers by name (3-D UGRID, 2-D UGRID, SURF, the split data and function files,
// the parameter and argument files) read regular files only: a name that is a link to a device of
// endless bytes, a pipe nobody writes, a directory, or a sparse file of 50 GB of zeros is refused at
// once, with the file's name, without the open waiting and without memory; and a word or a line is
// read up to a bound, past which it is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/hostile_files.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_bounded.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/ug/ug_scratch.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_files.hpp"

namespace {

// A text 3-D grid of one tetrahedron with its four faces; `z4` is the fourth node's z.
std::string tet_ugrid(const std::string& z4 = "1") {
  return "4 4 0 1 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 0 " + z4 + "\n1 3 2\n1 2 4\n2 3 4\n3 1 4\n1\n1\n1\n1\n1 2 3 4\n";
}

// A text 2-D grid of the unit square: 4 nodes, 2 triangles, 4 boundary edges.
std::string square_ugrid() {
  return "4 2 0 0 0 0 0\n0 0 0.0\n1 0 0.0\n1 1 0.0\n0 1 0.0\n1 2 3\n1 3 4\n1\n1\n4\n1 2 1\n2 3 1\n3 4 1\n4 1 1\n";
}

// The SURF file of the tetrahedron's four faces.
std::string tet_surf() {
  return "4 0 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 2 1 0 -1\n1 2 4 1 0 -1\n2 3 4 1 0 -1\n3 1 4 1 0 -1\n";
}

struct Reader {
  const char* what;
  std::string file;                        // the name the reader opens
  std::function<int(const std::string&)> read;  // by the name given to the routine
  std::string given;                       // that name
  std::string good;                        // a valid file of the format
  std::string header;                      // a header of valid counts, whose line goes on
  int refused;                             // the reader's code for a file not read
  int cut = 0;                             // its code for a file read part way, when another
};

int read_ug3(const std::string& name) {
  ug3test::ReadGrid r;
  const int code = r.read(name);
  if (code == 0) {
    EXPECT_EQ(r.nelem, 1);
  }
  return code;
}

int read_ug2(const std::string& name) {
  int nbedge = 0, nnode = 0, nquad = 0, nelem = 0;
  int *inibe = nullptr, *ibcibe = nullptr, *idibe = nullptr, *iniq = nullptr, *iniel = nullptr;
  double *x = nullptr, *dnode1 = nullptr, *dnode2 = nullptr;
  const int code = ug2_read_grid_file(name.c_str(), 0, 0, 0, 0, 1, 0, 0, &nbedge, &nnode, &nquad, &nelem, &inibe,
                                      &ibcibe, &idibe, &iniq, &iniel, &x, &dnode1, &dnode2);
  if (code == 0) {
    EXPECT_EQ(nelem, 2);
  }
  for (int* p : {inibe, ibcibe, idibe, iniq, iniel}) ug_free(p);
  for (double* p : {x, dnode1, dnode2}) ug_free(p);
  return code;
}

int read_surf(const std::string& name) {
  int nnode = 0, nquad = 0, nbface = 0;
  const int first = ug3_read_surf_grid_file(name.c_str(), 1, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
  if (first != 0) return first;
  std::vector<int> inibf(3 * (std::size_t(nbface) + 1), 0);
  std::vector<double> x(3 * (std::size_t(nnode) + 1), 0.0);
  const int code = ug3_read_surf_grid_file(name.c_str(), 2, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr,
                                           nullptr, inibf.data(), x.data());
  if (code == 0) {
    EXPECT_EQ(nbface, 4);
  }
  return code;
}

int read_split(const std::string& name) {
  int n = 0;
  int *hex = nullptr, *face = nullptr, *nodes = nullptr;
  const int code = ug3_read_split_data_file(name.c_str(), 0, &n, &hex, &face, &nodes);
  if (code == 0) {
    EXPECT_EQ(n, 1);
    if (n == 1) {
      EXPECT_EQ(nodes[9 + 8], 11);  // the last node of the face's row
    }
  }
  for (int* p : {hex, face, nodes}) ug_free(p);
  return code;
}

int read_func(const std::string& name) {
  int nnode = 0, counts[4] = {};
  char* labels[4] = {};
  double* data[4] = {};
  const int code = ug3_read_func_file(name.c_str(), 0, 3, &nnode, &counts[0], &counts[1], &counts[2], &counts[3],
                                      &labels[0], &labels[1], &labels[2], &labels[3], &data[0], &data[1], &data[2],
                                      &data[3]);
  if (code == 0) {
    EXPECT_EQ(nnode, 2);
    EXPECT_EQ(counts[0], 1);
    if (data[0]) {
      EXPECT_EQ(data[0][2], 2.5);  // the second node's value, past the leading slot
    }
  }
  for (int k = 0; k < 4; ++k) ug_free(labels[k]), ug_free(data[k]);
  return code;
}

// The parameter and argument files are named on an argument vector.
struct Words {
  explicit Words(const std::string& name) {
    EXPECT_EQ(ug_add_char_arg("allocate_and_initialize_argv", &argc, &argv), 0);
    EXPECT_EQ(ug_add_char_arg(name.c_str(), &argc, &argv), 0);
  }
  ~Words() { ug_free_argv(argv); }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  int argc = 0;
  char** argv = nullptr;
};

int read_par(const std::string& name) {
  UG_Param_Struct* record = nullptr;
  EXPECT_EQ(ug_malloc_param(&record), 0);
  EXPECT_EQ(ug_initialize_param(record), 0);
  Words w(name);
  const int code = ug_read_param_file(&w.argv, &w.argc, 0, record);
  if (code == 0) {
    EXPECT_EQ(w.argc, 3);
  }
  ug_free_param(record);
  return code;
}

int read_arg(const std::string& name) {
  Words w(name);
  const int code = ug_read_arg_file(&w.argv, &w.argc, 0);
  if (code == 0) {
    EXPECT_EQ(w.argc, 2);
  }
  return code;
}

// Runs `read` on a name; should the open of a pipe block, the pipe is given writers from 5 s on,
// so that a test of a faulty reader ends (and fails on its time).
template <class F>
ugtest::Cost unblocked(const std::string& fifo, F&& read) {
  const fixtures::PipeRelease release(fifo.empty() ? std::vector<std::string>{} : std::vector<std::string>{fifo});
  return ugtest::cost_of(read);
}

std::vector<Reader> readers() {
  return {
      {"3-D UGRID", "grid.ugrid", read_ug3, "grid.ugrid", tet_ugrid(), "4 4 0 1 0 0 0 ", 338},
      {"2-D UGRID", "plane.ugrid", read_ug2, "plane.ugrid", square_ugrid(), "4 2 0 0 0 0 0 ", 237},
      {"SURF", "faces.surf", read_surf, "faces", tet_surf(), "4 0 4 ", 337},
      {"split data", "hexes.split", read_split, "hexes.split", "1\n1 2 3 4 5 6 7 8 9 10 11\n", "1\n1 ", 366, 367},
      {"function", "field.sfunc", read_func, "field.sfunc", "2 1 0 0 0\np\n1.5\n2.5\n", "2 1 0 0 0 ", 344},
      {"parameter", "case.par", read_par, "case.par", "Message_Flag 1\n", "Message_Flag 1 ", 413},
      {"argument", "case.arg", read_arg, "case.arg", "x=1\n", "x=1", 424, 425},
  };
}

}  // namespace

TEST(NoSilentFaults, GridReadersTakeOnlyRegularFilesAndBoundAWord) {
  ugtest::Scratch scratch("NoSilentFaults.GridReaders");
  // the kinds of file under the reader's name, made before each read
  struct Kind {
    const char* what;
    std::function<void(const Reader&)> make;
    const char* line;  // a part of an error line, beside the file's name
    bool opened;       // the open takes the file: it is refused part way
  };
  auto fresh = [](const std::string& name) {
    std::error_code ec;
    std::filesystem::remove_all(name, ec);
  };
  const std::vector<Kind> kinds = {
      {"link to /dev/zero",
       [&](const Reader& r) {
         fresh(r.file);
         ASSERT_EQ(::symlink("/dev/zero", r.file.c_str()), 0);
       },
       "not a regular file", false},
      {"pipe nobody writes",
       [&](const Reader& r) {
         fresh(r.file);
         ASSERT_EQ(::mkfifo(r.file.c_str(), 0600), 0);
       },
       "not a regular file", false},
      {"directory",
       [&](const Reader& r) {
         fresh(r.file);
         std::filesystem::create_directory(r.file);
       },
       "not a", false},  // a regular file, or a grid file type: the name of a directory has no type
      {"50 GB sparse file",
       [&](const Reader& r) {
         fresh(r.file);
         fixtures::sparse_file(r.file, "");
       },
       "longer than", true},
      {"header of valid counts, then 50 GB of zeros on its line",
       [&](const Reader& r) {
         fresh(r.file);
         fixtures::sparse_file(r.file, r.header);
       },
       "longer than", true},
  };
  for (const Reader& r : readers()) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(r.what) + ", " + k.what);
      k.make(r);
      uglines::Capture capture;
      int code = 0;
      const ugtest::Cost cost = unblocked(r.file, [&] { code = r.read(r.given); });
      EXPECT_EQ(code, k.opened && r.cut ? r.cut : r.refused);
      std::string said;
      for (const std::string& l : uglines::errors()) said += l + "\n";
      EXPECT_TRUE(capture.error_has(k.line)) << k.line << "\n" << said;
      EXPECT_TRUE(capture.error_has(r.file)) << said;
      EXPECT_LT(cost.seconds, ugtest::kRefusalSeconds);
      EXPECT_LT(cost.peak_growth_kb, ugtest::kRefusalPeakKb);
    }
    // the same name as a regular file of the format reads
    SCOPED_TRACE(r.what);
    fresh(r.file);
    ugtest::write_file(r.file, r.good);
    uglines::Capture capture;
    EXPECT_EQ(r.read(r.given), 0);
    EXPECT_TRUE(uglines::errors().empty());
  }
}

TEST(NoSilentFaults, GridReaderReadsAWordUpToTheBoundAndRefusesALongerOne) {
  ugtest::Scratch scratch("NoSilentFaults.GridWord");
  // the fourth node's z as "1." and zeros: at the bound one value, one character more refused
  struct Case {
    std::size_t length;
    int code;
  };
  for (const Case& c : {Case{std::size_t(UG_TEXT_WORD_MAX), 0}, Case{std::size_t(UG_TEXT_WORD_MAX) + 1, 338}}) {
    SCOPED_TRACE(c.length);
    const std::string z = "1." + std::string(c.length - 2, '0');
    ugtest::write_file("word.ugrid", tet_ugrid(z));
    uglines::Capture capture;
    ug3test::ReadGrid r;
    ASSERT_EQ(r.read("word.ugrid"), c.code);
    if (c.code == 0) {
      EXPECT_EQ(r.x[3 * 4 + 2], 1.0);
      EXPECT_EQ(r.iniel[4 + 3], 4);  // the values after the long word are where they belong
    } else {
      EXPECT_TRUE(capture.error_has("word.ugrid"));
      EXPECT_TRUE(capture.error_has("longer than any value"));
    }
  }
}

TEST(NoSilentFaults, FunctionFileReadsALabelUpToTheBoundAndEndsAtALongerOne) {
  ugtest::Scratch scratch("NoSilentFaults.FunctionLabel");
  // one node's scalar under a label of digits: at the bound the value after it is read; past it the
  // reading ends, where the label's digits beyond the bound would have been taken for the value
  struct Case {
    std::size_t length;
    int code;
  };
  for (const Case& c : {Case{std::size_t(UG_TEXT_WORD_MAX), 0}, Case{std::size_t(UG_TEXT_WORD_MAX) + 4, 344}}) {
    SCOPED_TRACE(c.length);
    ugtest::write_file("label.sfunc", "1 1 0 0 0\n" + std::string(c.length, '1') + "\n2.5\n");
    uglines::Capture capture;
    int nnode = 0, counts[4] = {};
    char* labels[4] = {};
    double* data[4] = {};
    const int code = ug3_read_func_file("label.sfunc", 0, 3, &nnode, &counts[0], &counts[1], &counts[2], &counts[3],
                                        &labels[0], &labels[1], &labels[2], &labels[3], &data[0], &data[1], &data[2],
                                        &data[3]);
    EXPECT_EQ(code, c.code);
    if (code == 0 && data[0]) {
      EXPECT_EQ(data[0][1], 2.5);
    }
    if (c.code != 0) {
      EXPECT_TRUE(capture.error_has("label.sfunc"));
      EXPECT_TRUE(capture.error_has("longer than any label"));
    }
    for (int k = 0; k < 4; ++k) ug_free(labels[k]), ug_free(data[k]);
  }
}
