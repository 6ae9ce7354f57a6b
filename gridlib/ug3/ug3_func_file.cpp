// Function files of nodal data: SFUNC (".sfunc") and UFUNC (".ufunc", no matrices or metrics) in
// text, record-framed and plain binary form, and solution files (".sol", ".solb") through the
// solution hooks of the grid file dispatch.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace ug3_func {

// Twenty characters and the terminating null. It is the stride of every label array here and the
// byte count of a label record in binary files, so changing it changes the file layout.
constexpr int label_size = 21;
// Indexed by kind number, in the same order as the local count, labels and data arrays of the
// functions below.
const char* const kind_names[4] = {"Scalar", "Vector", "Matrix", "Metric"};

// Values per node of one variable of each kind: 1, 3, 9 and 6 for nd = 3, and 1, 2, 4 and 3 for nd
// = 2. The metric count 3 * nd - 3 is that of a symmetric matrix in both cases.
int components(int kind, int nd) {
  const int nc[4] = {1, nd, nd * nd, 3 * nd - 3};
  return nc[kind];
}

// Format 1 is text and is handled apart. Of the binary formats, 2 and 3 put a length marker on
// both sides of each record, and 3 and 5 hold the data as 4-byte reals.
bool framed(int format) { return format == 2 || format == 3; }
bool singles(int format) { return format == 3 || format == 5; }

bool put_int(FILE* f, int v) { return ug_fwrite(&v, 4, 1, f) == 1; }
// Reads into a local first, so *v keeps its value when the read fails.
bool get_int(FILE* f, int* v) {
  std::int32_t w = 0;
  if (ug_fread(&w, 4, 1, f) != 1) return false;
  *v = w;
  return true;
}
// Called before and after each record with the same byte count; without framing it writes nothing
// and succeeds. The limit is tested before the narrowing to int, so a framed block above INT32_MAX
// bytes fails: with 24 bytes per node, as for a vector of doubles, that is beyond 89478485 nodes.
bool marker(FILE* f, int format, std::int64_t bytes) {
  return !framed(format) || (bytes <= INT32_MAX && put_int(f, int(bytes)));
}
// Only the presence of the marker is required; its value is dropped, and the reader takes its
// lengths from the counts in the header.
bool skip_marker(FILE* f, int format) {
  int v = 0;
  return !framed(format) || get_int(f, &v);
}

// The text of a label: the stored text before the first blank, at most 20 characters.
void set_label(char* to, const char* text) {
  // A blank ends the label, so the padding of a binary label is lost here: "Func-0" followed by
  // blanks becomes "Func-0". The target needs room for label_size characters.
  int n = 0;
  while (n < label_size - 1 && text[n] && text[n] != ' ' && text[n] != '\t' && text[n] != '\n') to[n] = text[n], ++n;
  to[n] = '\0';
}

// The next blank-delimited word of a text file, its first 20 characters kept; false at the end,
// and for a word longer than any text value (UG_TEXT_WORD_MAX), told with the file's name and
// flagged in `endless`.
bool read_word(FILE* f, char* word, bool& endless) {
  int c = std::fgetc(f);
  while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) c = std::fgetc(f);
  if (c == EOF) return false;
  int n = 0, length = 0;
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
    // The length counts the dropped characters too, so the limit applies to the word in the file
    // and not to the 20 characters kept.
    if (++length > UG_TEXT_WORD_MAX) {
      char reason[120];
      std::snprintf(reason, sizeof reason, "a word of more than %i characters, longer than any label",
                    UG_TEXT_WORD_MAX);
      ug_stream_error_text(f, reason);
      endless = true;
      return false;
    }
    // Characters past the 20th are read but not stored, which leaves the stream after the whole
    // word and the next call at the next one.
    if (n < label_size - 1) word[n++] = char(c);
    c = std::fgetc(f);
  }
  word[n] = '\0';
  return true;
}

// Returns 1 so that a caller can report and fail in one statement; the label step of
// ug3_write_sfunc reports with it but drops the value.
int write_failed() {
  ug_error_message("*** ERROR : error writing SFUNC function file ***");
  return 1;
}
int read_failed() {
  ug_error_message("*** ERROR : error reading SFUNC function file ***");
  return 1;
}

void print_labels(int* count, char** labels) {
  for (int k = 0; k < 4; ++k)
    if (labels[k])
      for (int i = 0; i < count[k]; ++i)
        ug3::message("UG3      : %s Label %-4i = %s", kind_names[k], i, labels[k] + std::size_t(label_size) * i);
  ug_message(" ");
}

}  // namespace ug3_func

using namespace ug3_func;

// Writes nvar variables of one kind, a record each in binary. Nodes count from 1, so each variable
// takes nc * (nnode + 1) doubles and its first nc are skipped. With nc = 3 and nnode = 10 a block
// is 33 doubles, 30 are written, and the second variable's data start at 33 + 3 = 36.
int ug3_write_sfunc_func(FILE* f, int format, int nc, int nnode, int nvar, double* data) {
  const std::size_t block = std::size_t(nc) * (std::size_t(nnode) + 1), n = std::size_t(nc) * nnode;
  std::vector<float> single;
  for (int k = 0; k < nvar; ++k) {
    double* d = data + k * block + nc;
    if (format == 1) {
      for (int j = 0; j < nnode; ++j) {
        for (int c = 0; c < nc; ++c)
          if (std::fprintf(f, " %.15g", d[std::size_t(j) * nc + c]) < 0) return write_failed();
        if (std::fprintf(f, "\n") < 0) return write_failed();
      }
      continue;
    }
    const int size = singles(format) ? 4 : 8;
    if (!marker(f, format, std::int64_t(n) * size)) return write_failed();
    if (size == 8) {
      if (ug_fwrite(d, 8, n, f) != n) return write_failed();
    } else {
      // A single-precision file gets a narrowed copy, so the caller's doubles stay as they are;
      // the buffer is reused from one variable to the next.
      single.assign(d, d + n);
      if (ug_fwrite(single.data(), 4, n, f) != n) return write_failed();
    }
    if (!marker(f, format, std::int64_t(n) * size)) return write_failed();
  }
  return 0;
}

// Fills the layout that ug3_write_sfunc_func writes from, so data must already hold nvar * nc *
// (nnode + 1) doubles. The nc values in front of each variable, the place of node 0, are left
// unset.
int ug3_read_sfunc_func(FILE* f, int format, int nc, int nnode, int nvar, double* data) {
  const std::size_t block = std::size_t(nc) * (std::size_t(nnode) + 1), n = std::size_t(nc) * nnode;
  std::vector<float> single;
  for (int k = 0; k < nvar; ++k) {
    double* d = data + k * block + nc;
    if (format == 1) {
      for (std::size_t i = 0; i < n; ++i)
        if (ug_read_text_double(f, &d[i]) != 1) return read_failed();
      continue;
    }
    if (!skip_marker(f, format)) return read_failed();
    if (singles(format)) {
      single.resize(n);
      if (ug_fread(single.data(), 4, n, f) != n) return read_failed();
      for (std::size_t i = 0; i < n; ++i) d[i] = single[i];
    } else if (ug_fread(d, 8, n, f) != n) {
      return read_failed();
    }
    if (!skip_marker(f, format)) return read_failed();
  }
  return 0;
}

// Writes header, labels and data in that order, each kind in turn. A nonzero s selects SFUNC with
// five header counts; zero selects UFUNC with three. The header length is computed from s, so s
// has to be 0 or 1.
int ug3_write_sfunc(FILE* f, int format, int nd, int nnode, int nscalar, int nvector, int nmatrix, int nmetric, int s,
                    char* scalar_labels, char* vector_labels, char* matrix_labels, char* metric_labels,
                    double* scalars, double* vectors, double* matrices, double* metrics) {
  double* data[4] = {scalars, vectors, matrices, metrics};
  char* labels[4] = {scalar_labels, vector_labels, matrix_labels, metric_labels};
  int count[4] = {nscalar, nvector, nmatrix, nmetric};
  const int kinds = s ? 4 : 2;
  // A kind without data, or one the file type does not hold, gets count 0 before anything is
  // written, so header, labels and data agree on what follows.
  for (int k = 0; k < 4; ++k)
    if (!data[k] || k >= kinds) count[k] = 0;
  // header
  bool ok = true;
  if (format == 1) {
    ok = s ? std::fprintf(f, "%i %i %i %i %i\n", nnode, count[0], count[1], count[2], count[3]) >= 0
           : std::fprintf(f, "%i %i %i\n", nnode, count[0], count[1]) >= 0;
  } else {
    // Three 4-byte integers make 12 bytes, five make 20.
    ok = marker(f, format, 12 + 8 * s) && put_int(f, nnode) && put_int(f, count[0]) && put_int(f, count[1]);
    if (s) ok = ok && put_int(f, count[2]) && put_int(f, count[3]);
    ok = ok && marker(f, format, 12 + 8 * s);
  }
  if (!ok) return write_failed();
  // labels: a failure is reported and the data still go out
  ok = true;
  for (int k = 0; k < kinds; ++k)
    for (int i = 0; i < count[k]; ++i) {
      // Both buffers start as zeros: the 20 characters copied from a label are then terminated
      // whatever their content, and the unused end of the 21-byte binary record is zero.
      char line[48] = {}, text[label_size] = {};
      if (labels[k])
        std::memcpy(line, labels[k] + std::size_t(label_size) * i, label_size - 1);
      else if (format == 1)
        std::snprintf(line, sizeof line, "Func-%i", i);
      else
        std::snprintf(line, sizeof line, "Func-%-4i         ", i);
      for (int c = 0; c < label_size - 1 && line[c]; ++c) text[c] = line[c];
      if (format == 1) {
        ok = ok && std::fprintf(f, "%s\n", text) >= 0;
      } else {
        ok = ok && marker(f, format, label_size) && ug_fwrite(text, 1, label_size, f) == std::size_t(label_size) &&
             marker(f, format, label_size);
      }
    }
  if (!ok) write_failed();
  for (int k = 0; k < kinds; ++k)
    if (count[k] && ug3_write_sfunc_func(f, format, components(k, nd), nnode, count[k], data[k])) return 1;
  return 0;
}

// Pass 1 reads the counts, pass 2 the labels and pass 3 the data, so that the caller can allocate
// in between. On a file opened afresh for each pass, the later passes read again through the
// earlier parts to reach their own; on a continuing stream each pass reads its own part, using the
// counts kept by the caller.
int ug3_read_sfunc(FILE* f, int format, int pass, int nd, int* nnode, int* nscalar, int* nvector, int* nmatrix,
                   int* nmetric, int s, char* scalar_labels, char* vector_labels, char* matrix_labels,
                   char* metric_labels, double* scalars, double* vectors, double* matrices, double* metrics) {
  int* count[4] = {nscalar, nvector, nmatrix, nmetric};
  char* labels[4] = {scalar_labels, vector_labels, matrix_labels, metric_labels};
  double* data[4] = {scalars, vectors, matrices, metrics};
  const int kinds = s ? 4 : 2;
  // a binary TMP stream goes on from where the previous pass stopped
  const bool onward = format != 1 && ug_get_file_stream_mode_flag(f);
  if (!onward || pass == 1) {
    int v[5] = {0, 0, 0, 0, 0};
    bool ok = true;
    if (format == 1) {
      // each count one bounded word: an endless digit string is refused, not gathered
      for (int k = 0; k < (s ? 5 : 3) && ok; ++k) ok = ug_read_text_int(f, &v[k]) == 1;
    } else {
      ok = skip_marker(f, format) && get_int(f, &v[0]) && get_int(f, &v[1]) && get_int(f, &v[2]);
      if (s) ok = ok && get_int(f, &v[3]) && get_int(f, &v[4]);
      ok = ok && skip_marker(f, format);
    }
    *nnode = v[0];
    // For UFUNC the last two header values stay 0, so matrix and metric counts come out as 0.
    for (int k = 0; k < 4; ++k) *count[k] = k < kinds ? v[k + 1] : 0;
    // Negative counts are refused here because the caller turns them into allocation sizes.
    if (!ok || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0 || v[4] < 0) return read_failed();
    if (pass == 1) return 0;
  }
  if (!onward || pass == 2) {
    bool ok = true, endless = false;
    for (int k = 0; k < kinds && ok; ++k)
      for (int i = 0; i < *count[k] && ok; ++i) {
        // One character more than a label record, so the terminator set after a binary read lies
        // behind all 21 bytes taken from the file.
        char text[label_size + 1] = {};
        if (format == 1) {
          ok = read_word(f, text, endless);
        } else {
          ok = skip_marker(f, format) && ug_fread(text, 1, label_size, f) == std::size_t(label_size) &&
               skip_marker(f, format);
          text[label_size] = '\0';
        }
        // Pass 3 goes through the labels only to get past them and stores none.
        if (ok && pass == 2 && labels[k]) set_label(labels[k] + std::size_t(label_size) * i, text);
      }
    if (!ok) {
      read_failed();
      // the data would be read from inside the word refused: the reading ends here
      if (endless) return 1;
      // A failed label read is reported but does not fail pass 2; labels not reached keep the
      // blanks the caller filled them with.
      if (pass == 2) return 0;
    }
    if (pass == 2) return 0;
  }
  for (int k = 0; k < kinds; ++k)
    if (*count[k] && ug3_read_sfunc_func(f, format, components(k, nd), *nnode, *count[k], data[k])) return 1;
  return 0;
}

// Returns 0, the code of the format check, or 341 for any later failure. A null data pointer drops
// its kind from SFUNC and UFUNC files, whatever its count says.
int ug3_write_func_file(const char* name, int mmsg, int nd, int nnode, int nscalar, int nvector, int nmatrix,
                        int nmetric, char* scalar_labels, char* vector_labels, char* matrix_labels,
                        char* metric_labels, double* scalars, double* vectors, double* matrices, double* metrics) {
  if (int code = ug_file_format_check(name)) return code;
  char type[UG_PATH_SIZE] = "";
  int format = 1, tmp = 0;
  if (ug_file_info(name, type, &format, &tmp) != 0) {
    ug3::fail(341, "unable to open output function file");
    ug_file_error_text(name, "name too long");
    return 341;
  }
  const bool ufunc = std::strcmp(type, ".ufunc") == 0, sfunc = std::strcmp(type, ".sfunc") == 0;
  const bool sol = std::strcmp(type, ".sol") == 0 || std::strcmp(type, ".solb") == 0;
  if (mmsg > 0) {
    ug_message(" ");
    ug_message("UG3      : OUTPUT FUNCTION DATA");
    ug_message(" ");
    ug_message("UG3      : Writing Data");
    ug_message(" ");
  }
  // the suffix is judged before the file is opened, so a refused name leaves no file behind
  if (!ufunc && !sfunc && !sol) {
    ug_error_message("*** ERROR 341 : illegal function file type ***");
    ug_error_message("*** only SFUNC, UFUNC, SOL, SOLB file types are supported ***");
    ug_file_error_text(name, "unsupported suffix");
    return 341;
  }
  // The backup has to come before the opening, since mode "w" empties an existing file.
  if (!tmp) ug_backup_file(name);
  FILE* f = ug_fopen(name, tmp ? "tmp" : "w");
  if (!f) {
    // errno is saved at once because the message calls that follow may change it.
    const int why = errno;
    ug3::fail(341, "unable to open output function file");
    ug_file_error(name, why);
    return 341;
  }
  // Clearing the counts and pointers here also makes the closing report show no matrices or
  // metrics for a UFUNC file.
  if (ufunc) nmatrix = nmetric = 0, matrix_labels = metric_labels = nullptr, matrices = metrics = nullptr;
  int code = 0;
  if (sol) {
    // The solution writer takes the name and not the stream, so the stream is closed first.
    ug_fclose(f);
    code = ug3_write_sol(name, nd, nnode, nscalar, nvector, nmatrix, nmetric, scalars, vectors, matrices, metrics);
  } else {
    code = ug3_write_sfunc(f, format, 3, nnode, nscalar, nvector, nmatrix, nmetric, sfunc ? 1 : 0, scalar_labels,
                           vector_labels, matrix_labels, metric_labels, scalars, vectors, matrices, metrics);
    // Buffered data may reach the disk only at the close, so a failed close counts as a failed
    // write; an earlier error code is kept.
    if (ug_fclose(f) != 0) code = code ? code : 1;
  }
  if (code) {
    ug3::fail(341, "error writing function file");
    ug_file_error_text(name, "the data could not be written");
    return 341;
  }
  if (mmsg > 0) {
    int count[4] = {scalars ? nscalar : 0, vectors ? nvector : 0, matrices ? nmatrix : 0, metrics ? nmetric : 0};
    char* labels[4] = {scalar_labels, vector_labels, matrix_labels, metric_labels};
    ug3::message("UG3      : Function File Name= %s", ug3::display_name(name).c_str());
    for (int k = 0; k < 4; ++k) ug3::message("UG3      : %s Variables  =%10i", kind_names[k], count[k]);
    print_labels(count, labels);
  }
  return 0;
}

// On success the label and data blocks pass to the caller, with null pointers for kinds of count
// 0. On failure the blocks are freed, the four counts are 0, and *nnode and the pointers are left
// as they were.
int ug3_read_func_file(const char* name, int mmsg, int nd, int* nnode, int* nscalar, int* nvector, int* nmatrix,
                       int* nmetric, char** scalar_labels, char** vector_labels, char** matrix_labels,
                       char** metric_labels, double** scalars, double** vectors, double** matrices,
                       double** metrics) {
  if (int code = ug_file_format_check(name)) return code;
  char type[UG_PATH_SIZE] = "";
  int format = 1, tmp = 0;
  // A nonzero result is not returned here; it leads to the open failure inside the loop, reported
  // as ENAMETOOLONG.
  const int long_name = ug_file_info(name, type, &format, &tmp);
  if (mmsg > 0) {
    ug_message(" ");
    ug_message("UG3      : INPUT FUNCTION FIELD");
    ug_message(" ");
    ug_message("UG3      : Reading data");
    ug_message(" ");
  }
  // everything is read into local blocks and handed over only when the whole file was read
  int n = 0, count[4] = {0, 0, 0, 0};
  char* labels[4] = {nullptr, nullptr, nullptr, nullptr};
  double* data[4] = {nullptr, nullptr, nullptr, nullptr};
  auto release = [&] {
    for (int k = 0; k < 4; ++k) ug_free(labels[k]), ug_free(data[k]), labels[k] = nullptr, data[k] = nullptr;
  };
  *nscalar = *nvector = *nmatrix = *nmetric = 0;
  const bool ufunc = std::strcmp(type, ".ufunc") == 0, sfunc = std::strcmp(type, ".sfunc") == 0;
  const bool sol = std::strcmp(type, ".sol") == 0 || std::strcmp(type, ".solb") == 0;
  // Pass 1 gives the counts, the label blocks are allocated before pass 2 and the data blocks
  // before pass 3. The file is opened and closed in each pass.
  for (int pass = 1; pass <= 3; ++pass) {
    if (pass == 2) {
      int err = 0;
      for (int k = 0; k < 4; ++k)
        if (count[k] > 0) labels[k] = static_cast<char*>(ug_malloc(&err, std::size_t(label_size) * count[k]));
      if (err) {
        release();
        return ug3::fail(100335, "unable to malloc function label arrays");
      }
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < count[k]; ++i) {
          // Each label starts as 20 blanks and a null, so one that is never read is still a
          // terminated string.
          std::memset(labels[k] + std::size_t(label_size) * i, ' ', label_size - 1);
          labels[k][std::size_t(label_size) * i + label_size - 1] = '\0';
        }
    }
    if (pass == 3) {
      int err = 0;
      for (int k = 0; k < 4; ++k) {
        if (count[k] <= 0) continue;
        // counts from a damaged header must not wrap the size round
        std::size_t bytes = 0;
        // Bytes are (n + 1) * count * components * 8, with room for the unused node 0. For n = 9
        // and two metrics in 3D that is 10 * 2 = 20, then 20 * 6 * 8 = 960. A product that
        // overflows takes the same error path as a failed allocation.
        if (__builtin_mul_overflow(std::size_t(n) + 1, std::size_t(count[k]), &bytes) ||
            __builtin_mul_overflow(bytes, std::size_t(components(k, nd)) * sizeof(double), &bytes))
          err = 1;
        else
          data[k] = static_cast<double*>(ug_malloc(&err, bytes));
      }
      if (err) {
        release();
        return ug3::fail(100336, "unable to malloc function data arrays");
      }
    }
    FILE* f = long_name ? nullptr : ug_fopen(name, tmp ? "r_tmp" : "r");
    if (!f) {
      const int why = long_name ? ENAMETOOLONG : errno;
      release();
      ug3::fail(344, "unable to open function file");
      ug_file_error(name, why);
      return 344;
    }
    int code = 0;
    if (sfunc || ufunc) {
      code = ug3_read_sfunc(f, format, pass, nd, &n, &count[0], &count[1], &count[2], &count[3], sfunc ? 1 : 0,
                            labels[0], labels[1], labels[2], labels[3], data[0], data[1], data[2], data[3]);
      ug_fclose(f);
    } else if (sol) {
      // The opening above has shown that the file can be read; the solution reader works from the
      // name.
      ug_fclose(f);
      code = ug3_read_sol(name, pass, nd, &n, &count[0], &count[1], &count[2], &count[3], labels[0], labels[1],
                          labels[2], labels[3], data[0], data[1], data[2], data[3]);
    } else {
      // The suffix is judged after the opening, so a missing file is reported as one that cannot
      // be opened, whatever its suffix. This branch ends the first pass, before any block is
      // allocated.
      ug_fclose(f);
      release();
      ug_error_message("*** ERROR 344 : unknown input function file type ***");
      ug_file_error_text(name, "unsupported suffix");
      return 344;
    }
    // A failure in a later pass also frees the blocks allocated for the earlier ones, so no partly
    // read field is handed over.
    if (code) {
      release();
      ug3::fail(344, "error reading function file");
      ug_file_error_text(name, "the file is cut short or damaged");
      return 344;
    }
    if (pass == 1 && mmsg > 0) {
      ug3::message("UG3      : Function File Name= %s", ug3::display_name(name).c_str());
      ug3::message("UG3      : Nodes             =%10i", n);
      for (int k = 0; k < 4; ++k) ug3::message("UG3      : %s Variables  =%10i", kind_names[k], count[k]);
    }
  }
  *nnode = n;
  *nscalar = count[0], *nvector = count[1], *nmatrix = count[2], *nmetric = count[3];
  *scalar_labels = labels[0], *vector_labels = labels[1], *matrix_labels = labels[2], *metric_labels = labels[3];
  *scalars = data[0], *vectors = data[1], *matrices = data[2], *metrics = data[3];
  if (mmsg > 0) print_labels(count, labels);
  return 0;
}
