// Background-data files (a background tetrahedral grid with its nodal data, always big-endian
// binary, "case.b8.bgdata") and split-data files (".split": the split hexahedron faces in text or
// plain binary). A read hands its arrays back only when the whole file was read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace ug3_bgdata {

// Moves whole arrays between memory and disk and turns a failure into one error number plus a line
// about the file. A background file holds a three-integer header, two element tables, nodal
// values, an optional metric block and coordinates; a split file holds a count and then eleven
// integers per face. Writer and reader must keep the same order and record sizes, since nothing in
// the data marks where a block starts. Arrays are 1-based, so transfers begin at record 1 and
// allocations have one record extra. Readers collect everything in local buffers and set the
// caller's pointers last.
int open_fail(int code, const char* text, const std::string& name, int why) {
  ug3::fail(code, text);
  ug_file_error(name.c_str(), why);
  return code;
}

// Counterpart of open_fail for failures described in words rather than by errno, such as an
// overlong name or a short read.
int file_fail(int code, const char* text, const std::string& name, const char* reason) {
  ug3::fail(code, text);
  ug_file_error_text(name.c_str(), reason);
  return code;
}

// The check, the writer and the reader all build the name here, so they look for the same file.
std::string bg_name(const char* case_name) { return std::string(case_name) + ".b8.bgdata"; }

}  // namespace ug3_bgdata

using namespace ug3_bgdata;

// Returns 0 with the full name in file_name when the file opens for reading, otherwise -1 with an
// empty string; no error is printed here. The caller's buffer must hold UG_PATH_SIZE characters.
int ug3_check_bgdata_file(const char* case_name, char* file_name) {
  const std::string name = bg_name(case_name);
  file_name[0] = '\0';
  // With >= the longest accepted name is UG_PATH_SIZE - 1 characters, which leaves room for the
  // terminator copied below.
  if (name.size() >= std::size_t(UG_PATH_SIZE)) return -1;
  FILE* f = ug_fopen(name.c_str(), "r");
  if (!f) return -1;
  ug_fclose(f);
  std::memcpy(file_name, name.c_str(), name.size() + 1);
  return 0;
}

int ug3_write_bgdata_file(const char* case_name, int metric, int mmsg, int nelem, int nnode, int* iniel1,
                          int* iniel2, double* value, double* metric6, double* x) {
  // The reader makes the same call before it opens the file, so both sides agree on the byte
  // order.
  ug_set_byte_order(1);
  const std::string name = bg_name(case_name);
  if (mmsg > 0) {
    ug_message(" ");
    ug_message("UG3      : OUTPUT BACKGROUND MESH DATA FILE");
    ug_message(" ");
    ug_cpu_message("");
    ug3::message("UG3      : BG Data File Name = %s", ug3::display_name(name).c_str());
    ug3::message("UG3      : BG Elements       =%10i", nelem);
    ug3::message("UG3      : BG Nodes          =%10i", nnode);
  }
  if (name.size() >= std::size_t(UG_PATH_SIZE)) return file_fail(348, "error opening BG data file", name, "name too long");
  // Has to come before the open, because mode "w" empties an existing file.
  ug_backup_file(name.c_str());
  FILE* f = ug_fopen(name.c_str(), "w");
  if (!f) return open_fail(348, "error opening BG data file", name, errno);
  int head[3] = {metric, nelem, nnode};
  // A negative count is taken as zero here; converted directly to size_t it would become a huge
  // length.
  const std::size_t ne = nelem > 0 ? std::size_t(nelem) : 0, nn = nnode > 0 ? std::size_t(nnode) : 0;
  // The && chain stops writing at the first short block. With 10 elements, 5 nodes and metric 0
  // the data come to 12 + 2*160 + 40 + 120 = 492 bytes; a metric adds 5*48 = 240.
  bool ok = ug_fwrite(head, 4, 3, f) == 3;
  ok = ok && ug_fwrite(iniel1 + 4, 16, ne, f) == ne;
  ok = ok && ug_fwrite(iniel2 + 4, 16, ne, f) == ne;
  ok = ok && ug_fwrite(value + 1, 8, nn, f) == nn;
  // The block is present only for a nonzero metric, and the reader decides from the first header
  // integer whether to expect it.
  if (metric) ok = ok && ug_fwrite(metric6 + 6, 48, nn, f) == nn;
  ok = ok && ug_fwrite(x + 3, 24, nn, f) == nn;
  // The close is the left operand so that it runs even after a failed write. Its result counts
  // too, since buffered data may reach the disk only at this point.
  ok = ug_fclose(f) == 0 && ok;
  if (!ok) return file_fail(349, "error writing BGDATA file", name, "the data could not be written");
  if (mmsg > 0) {
    ug_message(" ");
    ug_cpu_message("UG3      :");
  }
  return 0;
}

// On success the caller owns the arrays and frees them with ug_free; metric6 comes back null when
// the file has no metric. On an error the output arguments are left untouched.
int ug3_read_bgdata_file(const char* case_name, int mmsg, int* metric, int* nelem, int* nnode, int** iniel1,
                         int** iniel2, double** value, double** metric6, double** x) {
  ug_set_byte_order(1);
  const std::string name = bg_name(case_name);
  if (mmsg > 0) {
    ug_message("");
    ug_message("UG3      : READ BACKGROUND MESH DATA FILE");
    ug_message("");
    ug3::message("UG3      : BG Data File Name = %s", ug3::display_name(name).c_str());
    ug_cpu_message("");
  }
  if (name.size() >= std::size_t(UG_PATH_SIZE)) return file_fail(363, "error opening BG data file", name, "name too long");
  FILE* f = ug_fopen(name.c_str(), "r");
  if (!f) return open_fail(363, "error opening BG data file", name, errno);
  int head[3] = {0, 0, 0};
  // Negative counts are refused before they are converted to size_t and used as allocation sizes.
  if (ug_fread(head, 4, 3, f) != 3 || head[1] < 0 || head[2] < 0) {
    ug_fclose(f);
    return file_fail(364, "error reading BGDATA file", name, "the header is cut short or damaged");
  }
  const std::size_t ne = std::size_t(head[1]), nn = std::size_t(head[2]);
  int err = 0;
  // The extra record is the unused entry 0, so a file with zero elements still asks for 16 bytes.
  // One err serves all the allocations and is tested once after them.
  int* e1 = static_cast<int*>(ug_malloc(&err, 16 * (ne + 1)));
  int* e2 = static_cast<int*>(ug_malloc(&err, 16 * (ne + 1)));
  double* v = static_cast<double*>(ug_malloc(&err, 8 * (nn + 1)));
  double* m = head[0] ? static_cast<double*>(ug_malloc(&err, 48 * (nn + 1))) : nullptr;
  double* p = static_cast<double*>(ug_malloc(&err, 24 * (nn + 1)));
  // Each error exit between the allocations and the hand-over must call this; the stream is closed
  // separately.
  auto release = [&] {
    ug_free(e1), ug_free(e2), ug_free(v), ug_free(m), ug_free(p);
  };
  if (err) {
    ug_fclose(f);
    release();
    return ug3::fail(100332, "unable to allocate required memory");
  }
  bool ok = ug_fread(e1 + 4, 16, ne, f) == ne && ug_fread(e2 + 4, 16, ne, f) == ne && ug_fread(v + 1, 8, nn, f) == nn;
  if (m) ok = ok && ug_fread(m + 6, 48, nn, f) == nn;
  ok = ok && ug_fread(p + 3, 24, nn, f) == nn;
  ug_fclose(f);
  if (!ok) {
    release();
    return file_fail(364, "error reading BGDATA file", name, "the file is cut short");
  }
  *metric = head[0], *nelem = head[1], *nnode = head[2];
  *iniel1 = e1, *iniel2 = e2, *value = v, *metric6 = m, *x = p;
  if (mmsg > 0) {
    ug3::message("UG3      : BG Elements       =%10i", *nelem);
    ug3::message("UG3      : BG Nodes          =%10i", *nnode);
    ug_message("");
    ug_cpu_message("UG3      :");
  }
  return 0;
}

// Returns 0 without writing when there are no split faces or the file type is not ".split", so 0
// does not prove that a file was made.
int ug3_write_split_data_file(const char* name, int mmsg, int nsplit, int* ielc8isplit, int* ielc8fisplit,
                              int* inisplit) {
  if (nsplit == 0) return 0;
  if (int code = ug_file_format_check(name)) return code;
  char type[UG_PATH_SIZE] = "";
  int format = 1;
  if (ug_file_info(name, type, &format, nullptr) != 0) return file_fail(346, "error opening SPLIT data file", name, "name too long");
  if (std::strcmp(type, ".split") != 0) return 0;
  const std::string shown = ug3::display_name(name);
  if (ug_file_status_monitor_flag())
    ug3::message("ug3_write_split_data_file : writing file with File_Name=%s File_Type=%s File_Format=%i",
                 shown.c_str(), type, format);
  ug_backup_file(name);
  FILE* f = ug_fopen(name, "w");
  if (!f) return open_fail(346, "error opening SPLIT data file", name, errno);
  if (mmsg > 0) {
    ug_message(" ");
    ug_message("UG3      : OUTPUT SPLIT DATA");
    ug_message(" ");
    ug3::message("UG3      : Split File Name   = %s", shown.c_str());
    ug3::message("UG3      : Hex-Split-Faces   =%10i", nsplit);
  }
  // Format 1 is text and any other value is plain binary; the reader makes the same choice.
  bool ok = format == 1 ? std::fprintf(f, "%i\n", nsplit) > 0 : ug_fwrite(&nsplit, 4, 1, f) == 1;
  for (int i = 1; i <= nsplit && ok; ++i) {
    // One record is the hexahedron index, its face index and nine entries of inisplit: face 2
    // takes inisplit[18..26]. The size_t product matters because 9 * i would overflow an int
    // beyond i = 238609294.
    int row[11] = {ielc8isplit[i], ielc8fisplit[i]};
    for (int k = 0; k < 9; ++k) row[2 + k] = inisplit[9 * std::size_t(i) + k];
    if (format == 1)
      ok = std::fprintf(f, "%i %i %i %i %i %i %i %i %i %i %i\n", row[0], row[1], row[2], row[3], row[4], row[5],
                        row[6], row[7], row[8], row[9], row[10]) > 0;
    else
      ok = ug_fwrite(row, 4, 11, f) == 11;
  }
  ok = ug_fclose(f) == 0 && ok;
  if (!ok) return file_fail(347, "error writing SPLIT data file", name, "the data could not be written");
  return 0;
}

// A name that is not a split file returns 0 with the outputs unset, so the caller should
// initialise them. On success the three arrays belong to the caller.
int ug3_read_split_data_file(const char* name, int mmsg, int* nsplit, int** ielc8isplit, int** ielc8fisplit,
                             int** inisplit) {
  if (int code = ug_file_format_check(name)) return code;
  char type[UG_PATH_SIZE] = "";
  int format = 1;
  if (ug_file_info(name, type, &format, nullptr) != 0) return file_fail(366, "error opening SPLIT data file", name, "name too long");
  // a directory named as a split file has no type of its own: the open below refuses it
  const std::string written(name);
  // The length test guards the subtraction, which would wrap round for names shorter than the six
  // characters of ".split".
  const bool named = written.size() >= 6 && written.compare(written.size() - 6, 6, ".split") == 0;
  if (std::strcmp(type, ".split") != 0 && !named) return 0;
  const std::string shown = ug3::display_name(name);
  if (ug_file_status_monitor_flag())
    ug3::message("ug3_read_split_data_file : reading file with File_Name=%s File_Type=%s File_Format=%i",
                 shown.c_str(), type, format);
  if (mmsg > 0) {
    ug_message(" ");
    ug_message("UG3      : INPUT SPLIT DATA");
    ug_message(" ");
    ug3::message("UG3      : Split File Name   = %s", shown.c_str());
  }
  FILE* f = ug_fopen(name, "r");
  if (!f) return open_fail(366, "error opening SPLIT data file", name, errno);
  int n = 0;
  // a text value is read as one bounded word: an endless digit string is refused, not gathered
  const bool got = format == 1 ? ug_read_text_int(f, &n) == 1 : ug_fread(&n, 4, 1, f) == 1;
  if (mmsg > 0 && got) ug3::message("UG3      : Hex-Split-Faces   =%10i", n);
  if (!got || n < 0) {
    ug_fclose(f);
    return file_fail(367, "error reading SPLIT data file", name, got ? "a negative count" : "the count is missing");
  }
  int err = 0;
  // The addition is done in size_t, so the largest int count does not overflow.
  const std::size_t m = std::size_t(n) + 1;
  int* hex = static_cast<int*>(ug_malloc(&err, m * sizeof(int)));
  int* face = static_cast<int*>(ug_malloc(&err, m * sizeof(int)));
  int* nodes = static_cast<int*>(ug_malloc(&err, 9 * m * sizeof(int)));
  auto release = [&] { ug_free(hex), ug_free(face), ug_free(nodes); };
  if (err) {
    ug_fclose(f);
    release();
    return ug3::fail(100344, "unable to allocate required memory");
  }
  bool ok = true;
  for (int i = 1; i <= n && ok; ++i) {
    int row[11];
    if (format == 1)
      for (int k = 0; k < 11 && ok; ++k) ok = ug_read_text_int(f, &row[k]) == 1;
    else
      ok = ug_fread(row, 4, 11, f) == 11;
    // Leaves before a partly filled row is stored; the check after the loop then frees everything.
    if (!ok) break;
    hex[i] = row[0], face[i] = row[1];
    for (int k = 0; k < 9; ++k) nodes[9 * std::size_t(i) + k] = row[2 + k];
  }
  ug_fclose(f);
  if (!ok) {
    release();
    return file_fail(367, "error reading SPLIT data file", name, "the file is cut short inside a face");
  }
  *nsplit = n, *ielc8isplit = hex, *ielc8fisplit = face, *inisplit = nodes;
  return 0;
}
