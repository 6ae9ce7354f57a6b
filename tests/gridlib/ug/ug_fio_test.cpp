/*
 * Checks how the file layer reads format, type and byte order from a file name, splits paths,
 * swaps bytes while reading and writing, and keeps temporary data in counted chunks. Some calls
 * set state that later ones use: ug_file_info sets the byte order for the file opened next, and
 * ug_set_tmp_file_dir sets the directory that ug_free_tmp_files later removes. The tests use
 * relative names inside a scratch directory and compare captured message and error lines with the
 * expected text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"

namespace {

// Matches a part of a line, because some messages end in values that change from run to run, such
// as a stream ID.
bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(UgFileNames, FormatsTmpFlagsAndSplits) {
  ugtest::Scratch s("UgFileNames");
  struct Case {
    const char* path;
    const char* type;
    int format, tmp, file_order;  // file_order 0: not checked
  };
  // The part before the type suffix gives the format: none is 1, .r8 and .lr8 are 2, .lb8 is 4. A
  // leading l means little-endian (1234); .r8 without it gives 4321. The .tmp sets the flag only
  // when a format part follows it, so wing.tmp.r8.ugrid gives 1 and wing.tmp.ugrid gives 0.
  const Case cases[] = {
      {"/data/run/wing.lb8.ugrid", ".ugrid", 4, 0, 1234}, {"wing.tmp.r8.ugrid", ".ugrid", 2, 1, 4321},
      {"wing.tmp.ugrid", ".ugrid", 1, 0, 0},              {"wing.lr8.surf", ".surf", 2, 0, 1234},
      {"wing.ugrid", ".ugrid", 1, 0, 0},                  {"wing", "", 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The start values match no expected result, so a case passes only if the call writes all
    // three outputs.
    char type[UG_PATH_SIZE] = "x";
    int format = -9, tmp = -9;
    EXPECT_EQ(ug_file_info(c.path, type, &format, &tmp), 0) << c.path;
    EXPECT_STREQ(type, c.type) << c.path;
    EXPECT_EQ(format, c.format) << c.path;
    EXPECT_EQ(tmp, c.tmp) << c.path;
    if (c.file_order) {
      EXPECT_EQ(ug_file_byte_order(), c.file_order) << c.path;
    }
    // The functions that return a single answer must agree with ug_file_info.
    EXPECT_EQ(ug_file_format(c.path), c.format) << c.path;
    EXPECT_EQ(ug_file_mode(c.path), c.tmp) << c.path;
  }
  {
    uglines::Capture capture;
    EXPECT_EQ(ug_file_format_check("wing.b8l.ugrid"), 433);
    ASSERT_EQ(uglines::errors().size(), 1u);
    EXPECT_EQ(uglines::errors()[0], "*** ERROR 433 : .b8l file format not valid in 32-bit int mode ***");
    // It is the l at the end that is refused; a leading l alone, as in .lb8, is accepted below.
    EXPECT_EQ(ug_file_format_check("wing.lb8l.ugrid"), 433);
    EXPECT_EQ(ug_file_format_check("wing.lb8.ugrid"), 0);
  }
  char drive[UG_PATH_SIZE], dir[UG_PATH_SIZE], name[UG_PATH_SIZE], suffix[UG_PATH_SIZE];
  // A leading dot belongs to the name and does not start a suffix.
  EXPECT_EQ(ug_splitpath(".hidden", drive, dir, name, suffix), 0);
  EXPECT_STREQ(name, ".hidden");
  EXPECT_STREQ(suffix, "");
  EXPECT_STREQ(drive, "");
  EXPECT_EQ(ug_splitpath("/x", drive, dir, name, suffix), 0);
  EXPECT_STREQ(dir, "/");
  EXPECT_STREQ(name, "x");
  // an existing directory is made absolute, without leaving the working directory
  std::filesystem::create_directories("a/b");
  EXPECT_EQ(ug_splitpath("a/b/", nullptr, dir, name, suffix), 0);
  EXPECT_EQ(std::string(dir), s.path + "/a/b");
  EXPECT_STREQ(name, "");
  // Without the closing slash b is still found to be a directory, so it goes into dir.
  EXPECT_EQ(ug_splitpath("a/b", nullptr, dir, name, suffix), 0);
  EXPECT_EQ(std::string(dir), s.path + "/a/b");
  EXPECT_EQ(std::filesystem::current_path().string(), s.path);
  ugtest::write_file("case.b8.ugrid", "");
  // Only the last suffix is split off, and a bare file name gets the working directory as its dir.
  EXPECT_EQ(ug_splitpath("case.b8.ugrid", nullptr, dir, name, suffix), 0);
  EXPECT_EQ(std::string(dir), s.path);
  EXPECT_STREQ(name, "case.b8");
  EXPECT_STREQ(suffix, ".ugrid");
  // a path of 1024 characters is refused, the buffers left empty
  {
    uglines::Capture capture;
    std::string long_path(1024, 'a');
    EXPECT_EQ(ug_splitpath(long_path.c_str(), nullptr, dir, name, suffix), 435);
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(capture.error_has("ERROR 435"));
    EXPECT_EQ(ug_fopen(long_path.c_str(), "w"), nullptr);
    // With its closing null this path takes 1024 bytes, the longest that is accepted.
    std::string fits(1023, 'a');
    EXPECT_EQ(ug_splitpath(fits.c_str(), nullptr, dir, name, suffix), 0);
    EXPECT_EQ(std::string(name), fits);
  }
}

TEST(UgByteOrder, BigEndianFileAndMonitor) {
  ugtest::Scratch s("UgByteOrder");
  int value = 1;
  // The byte order comes from this call and not from the name passed to ug_fopen; outputs that are
  // not wanted may be null.
  ug_file_info("one.b8.ugrid", nullptr, nullptr, nullptr);
  FILE* f = ug_fopen("one.b8", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ug_fwrite(&value, 4, 1, f), 1u);
  // Swapping for the file must not show in the caller's variable.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(ug_fclose(f), 0);
  std::string bytes = ugtest::slurp("one.b8");
  ASSERT_EQ(bytes.size(), 4u);
  if (ug_host_byte_order() == 1234) {
    // Big-endian puts the high byte first. The length is given because the string holds null
    // bytes.
    EXPECT_EQ(bytes, std::string("\0\0\0\1", 4));
  }
  int back = 0;
  ug_file_info("one.b8.ugrid", nullptr, nullptr, nullptr);
  f = ug_fopen("one.b8", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ug_fread(&back, 4, 1, f), 1u);
  EXPECT_EQ(back, 1);
  ug_fclose(f);
  // the little-endian form stores the host's bytes on this host
  ug_file_info("two.lb8.ugrid", nullptr, nullptr, nullptr);
  double d[2] = {1.5, -2.25};
  f = ug_fopen("two.lb8", "w");
  ug_fwrite(d, 8, 2, f);
  ug_fclose(f);
  // Reads the little-endian file as if it were big-endian, so each value arrives with its 8 bytes
  // reversed. Reversing them once more by hand gives 1.5 and -2.25 back.
  ug_file_info("two.b8.ugrid", nullptr, nullptr, nullptr);
  f = ug_fopen("two.lb8", "r");
  double e[2] = {0, 0};
  ug_fread(e, 8, 2, f);
  ug_fclose(f);
  if (ug_host_byte_order() == 1234) {
    EXPECT_NE(e[0], 1.5);
  }
  ug_reverse_byte_order(e, 8, 2);
  EXPECT_EQ(e[0], 1.5);
  EXPECT_EQ(e[1], -2.25);

  {
    uglines::Capture capture;
    ug_file_status_monitor("on");
    ASSERT_EQ(ug_file_status_monitor_flag(), 1);
    f = ug_fopen("mon.b8", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(has_line(uglines::messages(), "ug_fopen                 : open file name mon.b8 with file mode w"));
    EXPECT_TRUE(has_line(uglines::messages(), "ug_fopen_                : file stream ID="));
    uglines::messages().clear();
    ug_fwrite(&value, 4, 1, f);
    // Writing a single item reports only the new size; the "wrote" line appears for the pair
    // below, which brings the size to 4 + 2 * 4 = 12 bytes.
    EXPECT_FALSE(has_line(uglines::messages(), "wrote"));
    EXPECT_TRUE(has_line(uglines::messages(), "current size=4 bytes"));
    uglines::messages().clear();
    int pair[2] = {3, 4};
    ug_fwrite(pair, 4, 2, f);
    EXPECT_TRUE(has_line(uglines::messages(), "ug_fwrite                : wrote 2 items of 2 to file with file stream ID="));
    EXPECT_TRUE(has_line(uglines::messages(), "current size=12 bytes"));
    ug_fclose(f);
    EXPECT_TRUE(has_line(uglines::messages(), "ug_fclose                : closed file with fclose"));
    ug_file_status_monitor("off");
    EXPECT_EQ(ug_file_status_monitor_flag(), 0);
  }
  // a failed open: the error line, then the file's name and the system's reason
  {
    uglines::Capture capture;
    char program[] = "prog";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(ug_write_arg_file(1, argv, "missing_dir/out.arg"), 422);
    ASSERT_EQ(uglines::errors().size(), 2u);
    EXPECT_EQ(uglines::errors()[0], "*** ERROR 422 : error opening input argument file for writing ***");
    EXPECT_EQ(uglines::errors()[1], "*** file missing_dir/out.arg : No such file or directory ***");
  }
}

// Members are destroyed in reverse order, so the capture ends before the scratch directory does.
struct TmpData {
  ugtest::Scratch s{"UgTmpData"};
  uglines::Capture capture;
  std::vector<double> values(int n) {
    std::vector<double> v(std::size_t(n) * 2);
    // Multiples of 0.5 are exact in a double, so the values read back can be compared for
    // equality.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.5 * double(i);
    return v;
  }
};

TEST(UgTmpData, ChunksReadsAndTermination) {
  TmpData t;
  ASSERT_EQ(ug_set_tmp_file_dir("tmpd"), 0);
  std::vector<double> v = t.values(10);
  // Ten items of two doubles in chunks of at most 3. As the chunk is smaller than the total, the
  // closing 0 count is written as well.
  ASSERT_EQ(ug_save_double_data("ten", 2, 10, 3, v.data()), 0);
  // the layout: counts 3, 3, 3, 1, 0 with their values, the stream back at its start
  FILE* f = ug_fopen("ten", "r_tmp");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::ftell(f), 0);
  std::vector<int> counts;
  for (;;) {
    int k = -1;
    ASSERT_EQ(std::fread(&k, 4, 1, f), 1u);
    counts.push_back(k);
    if (k == 0) break;
    // Skips the chunk's values to reach the next count: 3 items of 2 doubles are 48 bytes.
    std::fseek(f, long(k) * 2 * 8, SEEK_CUR);
  }
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 1, 0}));
  EXPECT_EQ(std::fgetc(f), EOF);
  ug_close_dataf("ten");
  std::vector<int> read;
  std::vector<double> back;
  // Room for the largest chunk, 3 items of 2 values.
  double buffer[6];
  for (int call = 0; call < 4; ++call) {
    // n steers the call: -1 reads count and values together, 0 reads only the count, and a count
    // from such a call then reads the values.
    int n = -1;
    ASSERT_EQ(ug_get_double_data("ten", 2, &n, buffer), 0);
    read.push_back(n);
    back.insert(back.end(), buffer, buffer + 2 * n);
  }
  int n = -1;
  // Meeting the closing 0 returns -1 with n = 0.
  EXPECT_EQ(ug_get_double_data("ten", 2, &n, buffer), -1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(read, (std::vector<int>{3, 3, 3, 1}));
  EXPECT_EQ(back, v);
  // The end of the data also puts the stream back at its start, so the next reads begin with the
  // first chunk.
  EXPECT_EQ(std::ftell(f), 0);
  // a count first (n = 0), then the values
  n = 0;
  ASSERT_EQ(ug_get_double_data("ten", 2, &n, nullptr), 0);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(ug_get_double_data("ten", 2, &n, buffer), 0);
  // The sixth value of the first chunk, 0.5 * 5.
  EXPECT_EQ(buffer[5], 2.5);
  ug_close_dataf("ten");
  int size = -1;
  EXPECT_EQ(ug_get_data_size("ten", &size), 0);
  // The size is the count of a chunk, not the 10 items in all.
  EXPECT_EQ(size, 3);

  // 4 items, then 2, then 0 make one terminated sequence
  std::vector<int> iv = {1, 2, 3, 4, 5, 6};
  // With the chunk equal to the count no closing 0 is written, so further saves extend the
  // sequence until one with no items ends it.
  ASSERT_EQ(ug_save_int_data("six", 1, 4, 4, iv.data()), 0);
  ASSERT_EQ(ug_save_int_data("six", 1, 2, 2, iv.data() + 4), 0);
  ASSERT_EQ(ug_save_int_data("six", 1, 0, 0, nullptr), 0);
  int ib[4];
  n = -1;
  ASSERT_EQ(ug_get_int_data("six", 1, &n, ib), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ib[3], 4);
  n = -1;
  ASSERT_EQ(ug_get_int_data("six", 1, &n, ib), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ib[1], 6);
  n = -1;
  EXPECT_EQ(ug_get_int_data("six", 1, &n, ib), -1);
  EXPECT_TRUE(uglines::errors().empty());
  ug_free_tmp_files();
  // Freeing the temporary files removes their directory too.
  EXPECT_FALSE(ugtest::exists("tmpd"));
}

TEST(UgTmpData, ArraysStreamsAndDirectories) {
  TmpData t;
  // whole 1-based arrays; close_flag 1 leaves no data behind
  std::vector<double> a = {-1, -1, 1, 2, 3, 4, 5, 6};  // entity 0 unused
  ASSERT_EQ(ug_save_double_array("xyz", 2, 3, 3, a.data()), 0);
  int n = 0;
  double* back = nullptr;
  ASSERT_EQ(ug_get_double_array("xyz", 2, 3, 1, &n, &back), 0);
  ASSERT_EQ(n, 3);
  // Entity i starts at back + 2 * i, so entity 1 is at offset 2 and the two slots before it are
  // unused.
  EXPECT_EQ(std::vector<double>(back + 2, back + 8), std::vector<double>(a.begin() + 2, a.end()));
  ug_free(back);
  // The data is gone, yet the call returns 0: the outcome shows in n, the null pointer and the
  // error line.
  EXPECT_EQ(ug_get_double_array("xyz", 2, 3, 1, &n, &back), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(back, nullptr);
  EXPECT_TRUE(t.capture.error_has("ERROR 400"));
  // kept with another close_flag: read twice
  std::vector<int> ia = {0, 7, 8};
  ASSERT_EQ(ug_save_int_array("ids", 1, -1, 2, ia.data()), 0);
  int* ib = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(ug_get_int_array("ids", 1, -1, 0, &n, &ib), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ib[2], 8);
    ug_free(ib);
  }
  // An array is kept under its name with _Data added.
  EXPECT_GE(ug_get_file_name_tmp_file_index("ids_Data"), 0);

  // closing a named stream discards its data; the name gets a new, empty file in its entry
  ASSERT_EQ(ug_save_int_data("gone", 1, 2, 2, ia.data() + 1), 0);
  FILE* f = ug_fopen("gone", "tmp");
  int index = ug_get_file_stream_tmp_file_index(f);
  EXPECT_EQ(ug_get_file_stream_mode_flag(f), 1);
  EXPECT_EQ(ug_fclose(f), 0);
  EXPECT_EQ(ug_get_file_stream_mode_flag(f), 0);
  int size = -1;
  // Asking for the size opens the name again, which is why it has an index below.
  ug_get_data_size("gone", &size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ug_get_file_name_tmp_file_index("gone"), index);

  // directories: "NULL" gives the environment back, "/" is refused
  ASSERT_EQ(setenv("TMPDIR", t.s.path.c_str(), 1), 0);
  EXPECT_EQ(ug_set_tmp_file_dir("NULL"), 0);
  EXPECT_EQ(std::string(ug_get_tmpdir()), t.s.path);
  unsetenv("TMPDIR");
  // The environment is read at each call: unsetting TMPDIR takes effect without setting the
  // directory again.
  EXPECT_STREQ(ug_get_tmpdir(), "/tmp");
  // The ERROR 400 line from above would otherwise be the first one.
  uglines::errors().clear();
  EXPECT_EQ(ug_set_tmp_file_dir("/"), 408);
  ASSERT_FALSE(uglines::errors().empty());
  EXPECT_EQ(uglines::errors()[0], "*** ERROR 408 : unable to find or create TMP directory ***");
  EXPECT_EQ(ug_set_tmp_file_dir(""), 408);

  // a named file has no name in its directory once opened
  ug_free_tmp_files();
  ASSERT_EQ(ug_set_tmp_file_dir("named"), 0);
  EXPECT_EQ(ug_tmp_file_dir_flag(), 2);
  ug_file_status_monitor("on");
  ASSERT_NE(ug_fopen("BL_xbl_Data+", "tmp"), nullptr);
  ug_file_status_monitor("off");
  EXPECT_TRUE(ugtest::entries("named").empty());
  // The file made on disk has a generated name, not the one passed to ug_fopen.
  EXPECT_TRUE(has_line(uglines::messages(), "ug_tmpfile               : opened TMP file name named/ug_tmpfile_1_"));
  char path[UG_PATH_SIZE];
  ug_get_tmp_file_name("BL_xbl_Data+", path);
  // A + at the end of a name gets the process number added; one inside the name, as in a+b, does
  // not.
  EXPECT_EQ(std::string(path), "named/BL_xbl_Data+" + std::to_string(getpid()));
  ug_get_tmp_file_name("a+b", path);
  EXPECT_STREQ(path, "named/a+b");
  ug_free_tmp_files();
  EXPECT_FALSE(ugtest::exists("named"));
  // With no temporary directory set the name comes back unchanged, without directory or process
  // number.
  ug_get_tmp_file_name("BL_xbl_Data+", path);
  EXPECT_STREQ(path, "BL_xbl_Data+");
}

}  // namespace
