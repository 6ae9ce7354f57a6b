// SURF surface grid files and the ".FAIL" files a failed surface check leaves behind.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gridlib/ug/ug_print.hpp"
#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Returns 1 so that a caller can report and fail in one return statement; the file-level writer
// turns any nonzero result into its own code 339.
int write_error() {
  ug_error_message("*** ERROR : error writing SURF surface grid file ***");
  return 1;
}

// Used alone where the data just ends too early. A call without arguments picks this overload,
// since the one further down needs a format string.
int read_error() {
  ug_error_message("*** ERROR : error reading SURF surface grid file ***");
  return 1;
}

// Limits a value to 0 to 7: -3 gives 0, 5 stays 5, 9 gives 7.
int clamp_bits(int v) { return v < 1 ? 0 : (v > 7 ? 7 : v); }

}  // namespace

// Writes the counts, then the node lines, then triangles and quadrilaterals with their nodes
// renumbered through map. Arrays are indexed from 1. The stream stays open for the caller to
// close, and the result is 0, 1 after a failed write, or the code of ug3_bnd_nodes.
int ug3_write_surf(FILE* stream, int* nnodeb, int nnode, int nquad, int nbface, const int* ibcibf,
                   const int* idibf, const int* iniq, const int* irfibf, const int* inibf, const double* x,
                   const double* dnode1, const double* dnode2) {
  // Holds the new number of each node, with zero or less for a node left out of the file. The node
  // lines carry no number and go out in increasing i, so the face lines are right only if the new
  // numbers grow in that same order.
  int* map = nullptr;
  // mode 0 only reads the faces and coordinates
  int code = ug3_bnd_nodes(0, nnodeb, nnode, nbface, nquad, const_cast<int*>(inibf), const_cast<int*>(iniq), &map,
                           nullptr, nullptr, const_cast<double*>(x));
  // The map is released on this path too, as it may have been allocated before the failure.
  if (code > 0) {
    ug_free(map);
    return code;
  }
  // The first failed write sets bad, and each loop tests it, so nothing more is written after a
  // failure.
  bool bad = std::fprintf(stream, "%i %i %i\n", nbface, nquad, *nnodeb) < 0;
  for (int i = 1; i <= nnode && !bad; ++i) {
    if (map[i] <= 0) continue;
    // Spacings not given are written as 0, so a node line has five values in every case; the
    // reader takes its count of values per node from the first such line.
    bad = std::fprintf(stream, "%.15g %.15g %.15g %.15g %.15g\n", x[3 * i], x[3 * i + 1], x[3 * i + 2],
                       dnode1 ? dnode1[i] : 0.0, dnode2 ? dnode2[i] : 0.0) < 0;
  }
  // The order here, ID then irfibf then ibcibf, must match the order in which ug3_read_surf stores
  // the values after the node numbers. Absent arrays give "0 0 -1".
  auto tail = [&](int e, char* out, std::size_t size) {
    std::snprintf(out, size, "%i %i %i", idibf ? idibf[e] : 0, irfibf ? irfibf[e] : 0, ibcibf ? ibcibf[e] : -1);
  };
  // Three 32-bit integers take at most 11 characters each, so with two blanks and the terminator
  // 36 bytes are enough.
  char end[64];
  for (int f = 1; f <= nbface && !bad; ++f) {
    tail(f, end, sizeof end);
    bad = std::fprintf(stream, "%i %i %i %s\n", map[inibf[3 * f]], map[inibf[3 * f + 1]], map[inibf[3 * f + 2]],
                       end) < 0;
  }
  // Quadrilaterals share the face arrays with the triangles and follow them: with 10 triangles,
  // quadrilateral 1 uses entry 11.
  for (int q = 1; q <= nquad && !bad; ++q) {
    tail(nbface + q, end, sizeof end);
    bad = std::fprintf(stream, "%i %i %i %i %s\n", map[iniq[4 * q]], map[iniq[4 * q + 1]], map[iniq[4 * q + 2]],
                       map[iniq[4 * q + 3]], end) < 0;
  }
  ug_free(map);
  return bad ? write_error() : 0;
}

int ug3_write_surf_grid_file(const char* name, int mmsg, int nnode, int nquad, int nbface, const int* ibcibf,
                             const int* idibf, const int* iniq, const int* irfibf, const int* inibf,
                             const double* x) {
  // the full name is made here, never in the caller's buffer
  std::string full = std::string(name) + ".surf";
  // A name of exactly UG_PATH_SIZE characters is refused as well, because its terminator would
  // need one more byte.
  if (full.size() >= std::size_t(UG_PATH_SIZE)) {
    ug3::fail(339, "error writing SURF surface grid file");
    ug_file_error_text(full.c_str(), "name too long");
    return 339;
  }
  // This has to come before the open, since mode "w" empties an existing file of the same name.
  ug_backup_file(full.c_str());
  if (ug_file_status_monitor_flag())
    ug3::message("ug3_write_surf_grid_file : writing SURF file with File_Name=%s", full.c_str());
  FILE* stream = ug_fopen(full.c_str(), "w");
  if (!stream) {
    // errno is saved first, as the reporting calls that follow may change it.
    int reason = errno;
    ug3::fail(339, "error writing SURF surface grid file");
    ug_file_error(full.c_str(), reason);
    return 339;
  }
  if (mmsg > 0) {
    ug_message(" ");
    ug_message("UG3      : OUTPUT GRID");
    ug_message(" ");
    ug3::message("UG3      : Surf Grid FileName= %s", ug3::display_name(full).c_str());
  }
  int nnodeb = 0;
  int code = ug3_write_surf(stream, &nnodeb, nnode, nquad, nbface, ibcibf, idibf, iniq, irfibf, inibf, x, nullptr,
                            nullptr);
  // The stream is closed even after a failed write, and the result counts: buffered data may reach
  // the disk only now, so a full disk can first show here.
  int closed = ug_fclose(stream);
  if (code != 0 || closed != 0) {
    ug3::fail(339, "error writing SURF surface grid file");
    ug_file_error_text(full.c_str(), code != 0 ? "write failed" : "close failed");
    return 339;
  }
  if (mmsg > 0) {
    ug3::message("UG3      : Quad Surface Faces=%10i", nquad);
    ug3::message("UG3      : Tria Surface Faces=%10i", nbface);
    ug3::message("UG3      : Nodes             =%10i", nnode);
    ug_message(" ");
  }
  return 0;
}

namespace {

// A fault of the SURF data, told after the reader's error line.
int read_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The plain overload prints the general line first, then the detail is formatted. The result is 1,
// as there.
int read_error(const char* format, ...) {
  read_error();
  va_list args;
  va_start(args, format);
  ugl::verror(format, args);
  va_end(args);
  return 1;
}

// n integers of the text stream into v: 1, 0 at the end of the file, -1 a word that is no integer.
int text_ints(FILE* stream, int* v, int n) {
  // Stops at the first value that cannot be read and leaves the rest of v unset, so callers must
  // not use v unless the result is 1.
  for (int k = 0; k < n; ++k)
    if (int r = ug_read_text_int(stream, &v[k]); r != 1) return r;
  return 1;
}

}  // namespace

// Any read_task but 2 ends after the header, which lets a caller get the counts, size its arrays
// for indexing from 1, and read again from the start with 2. The ID, irfibf, ibcibf and spacing
// arrays may be null; face data needs room for nbface + nquad entries after entry 0.
int ug3_read_surf(FILE* stream, int read_task, int* nnode, int* nquad, int* nbface, int* ibcibf, int* idibf,
                  int* iniq, int* irfibf, int* inibf, double* x, double* dnode1, double* dnode2) {
  // a device or a pipe is refused before a byte of it is read
  if (ug_stream_bytes_left(stream) < 0) return read_error("*** a grid is read from a regular file only ***");
  int h[3] = {0, 0, 0};
  if (text_ints(stream, h, 3) != 1) return read_error();
  *nbface = h[0], *nquad = h[1], *nnode = h[2];
  if (*nbface < 0 || *nquad < 0 || *nnode < 0)
    return read_error("*** the header holds a negative count (%i faces, %i quads, %i nodes) ***", *nbface, *nquad,
                      *nnode);
  // the counts are held to what the file can hold (two characters a value at least) before the
  // caller sizes its arrays from them
  const std::int64_t values = 3 * std::int64_t(*nnode) + 6 * std::int64_t(*nbface) + 7 * std::int64_t(*nquad);
  // Measured after the header has been consumed. For 3 nodes and 1 triangle, values is 9 + 6 = 15,
  // so at least 29 bytes must remain: 15 digits and 14 separators. The sum is 64-bit because large
  // counts would overflow an int.
  const std::int64_t left = ug_stream_bytes_left(stream);
  if (values > 0 && 2 * values - 1 > left)
    return read_error("*** the header's counts (%i faces, %i quads, %i nodes) need at least %lli bytes, the file "
                      "holds %lli after its header ***",
                      *nbface, *nquad, *nnode, static_cast<long long>(2 * values - 1), static_cast<long long>(left));
  if (read_task != 2) return 0;
  // the rest of the header line is dropped, and the first node's line read whole: neither is
  // longer than six words of the longest length with as many blanks
  constexpr std::size_t longest_line = 6 * (2 * std::size_t(UG_TEXT_WORD_MAX) + 1);
  // An int, not a char, so that EOF stays distinct from every character.
  int ch;
  for (std::size_t n = 0; (ch = std::fgetc(stream)) != EOF && ch != '\n'; ++n)
    if (n == longest_line) {
      read_error("*** the header line is longer than %zu characters ***", longest_line);
      ug_stream_error_text(stream, "a line too long: not a SURF file");
      return 1;
    }
  // An empty grid passes when only the header is asked for, but is an error once data is wanted.
  if (*nnode + *nbface + *nquad == 0) return read_error();
  auto finite = [&](int i) {
    return std::isfinite(x[3 * i]) && std::isfinite(x[3 * i + 1]) && std::isfinite(x[3 * i + 2]);
  };
  if (*nnode > 0) {
    // the first node's line tells how many values a node has (3 to 5)
    std::string line;
    while ((ch = std::fgetc(stream)) != EOF && ch != '\n') {
      if (line.size() == longest_line) {
        read_error("*** the line of node 1 is longer than %zu characters ***", longest_line);
        ug_stream_error_text(stream, "a line too long: not a SURF file");
        return 1;
      }
      line.push_back(char(ch));
    }
    // Six slots, one more than a valid line needs, so that a line with too many values is noticed.
    double v[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    for (const char* c = line.c_str();;) {
      while (*c && std::isspace(static_cast<unsigned char>(*c))) ++c;
      if (!*c) break;
      char* end = nullptr;
      const double d = std::strtod(c, &end);
      // The whole word must be consumed, so "1.5abc" is refused. strtod does accept "nan" and
      // "inf"; the finite check below catches those in coordinates.
      if (end == c || (*end && !std::isspace(static_cast<unsigned char>(*end))))
        return read_error("*** the line of node 1 holds a word that is not a number ***");
      // Ends the scan before v would overflow; n is then 6 and the range test below rejects the
      // line.
      if (n == 6) break;
      v[n++] = d;
      c = end;
    }
    if (n < 3 || n > 5) return read_error("*** the line of node 1 holds %i values, not 3 to 5 ***", n);
    std::copy(v, v + 3, x + 3);
    if (dnode1) dnode1[1] = n >= 4 ? v[3] : 0.0;
    if (dnode2) dnode2[1] = n >= 5 ? v[4] : 0.0;
    if (!finite(1)) return read_error("*** node 1 has a coordinate that is not a finite number ***");
    for (int i = 2; i <= *nnode; ++i) {
      double extra[2] = {0, 0};
      for (int k = 0; k < n; ++k) {
        // The count n found on the first line holds for all nodes. Values 0 to 2 go to the
        // coordinates, 3 and 4 to extra, which stays 0 where the file has no such value.
        const int r = ug_read_text_double(stream, k < 3 ? &x[3 * i + k] : &extra[k - 3]);
        if (r < 0) return read_error("*** a value of node %i is not a number ***", i);
        if (r == 0) return read_error();
      }
      if (!finite(i)) return read_error("*** node %i has a coordinate that is not a finite number ***", i);
      if (dnode1) dnode1[i] = extra[0];
      if (dnode2) dnode2[i] = extra[1];
    }
  }
  // Checked before a face is stored, so that later indexing by node number stays inside the
  // arrays. With no nodes in the grid, any face is refused.
  auto nodes_in_range = [&](const char* kind, int f, const int* n, int per) {
    for (int k = 0; k < per; ++k)
      if (n[k] < 1 || n[k] > *nnode) {
        read_error("*** %s %i names node %i, outside the %i nodes of the grid ***", kind, f, n[k], *nnode);
        return false;
      }
    return true;
  };
  for (int f = 1; f <= *nbface; ++f) {
    // The values go to a local array first, so a triangle that is cut short or names a bad node
    // leaves its own entries untouched; earlier triangles remain stored.
    int v[6];
    if (int r = text_ints(stream, v, 6); r != 1)
      return r < 0 ? read_error("*** a value of triangle %i is not an integer ***", f) : read_error();
    if (!nodes_in_range("triangle", f, v, 3)) return 1;
    for (int k = 0; k < 3; ++k) inibf[3 * f + k] = v[k];
    if (idibf) idibf[f] = v[3];
    if (irfibf) irfibf[f] = clamp_bits(v[4]);
    if (ibcibf) ibcibf[f] = v[5];
  }
  for (int q = 1; q <= *nquad; ++q) {
    int v[7];
    if (int r = text_ints(stream, v, 7); r != 1)
      return r < 0 ? read_error("*** a value of quadrilateral %i is not an integer ***", q) : read_error();
    if (!nodes_in_range("quadrilateral", q, v, 4)) return 1;
    for (int k = 0; k < 4; ++k) iniq[4 * q + k] = v[k];
    if (idibf) idibf[*nbface + q] = v[4];
    if (irfibf) irfibf[*nbface + q] = clamp_bits(v[5]);
    if (ibcibf) ibcibf[*nbface + q] = v[6];
  }
  return 0;
}

// Acts only on error codes 200000 to 299999. The first entry of ierribf selects the form: above 0
// it is a list of node numbers, -1 or 0 means face marks with messages, and below -1 face marks
// written without the introductory messages.
void ug3_write_surf_grid_error_file(const char* case_name, int error, int nnode, int nbface, int* ierribf,
                                    const int* ibcibf, const int* idibf, const int* inibf, const double* x) {
  if (error < 200000 || error > 299999 || !ierribf || nbface < 1) return;
  if (ierribf[1] > 0) {
    std::string name = std::string(case_name) + ".FAIL.node";
    std::string shown = ug3::display_name(name);
    ug3::error("*** see file %s ***", shown.c_str());
    ug_error_message("*** this file contains a list of nodes which are not ***");
    ug_error_message("*** included in the surface triangulation ***");
    ug_error_message("*** each line of the file contains the node index ***");
    ug_error_message("*** followed by the coordinates ***");
    ug_backup_file(name.c_str());
    FILE* stream = ug_fopen(name.c_str(), "w");
    if (!stream) {
      ug3::error("*** unable to open and write file %s ***", shown.c_str());
      return;
    }
    bool bad = false;
    // The node list sits in an array used per face, so the scan is bounded by nbface as well as
    // nnode. Entries that are not valid node numbers are skipped.
    for (int i = 1; i <= std::min(nnode, nbface); ++i) {
      int n = ierribf[i];
      if (n <= 0 || n > nnode) continue;
      bad = std::fprintf(stream, "%i %g %g %g\n", n, x[3 * n], x[3 * n + 1], x[3 * n + 2]) < 0 || bad;
    }
    if (ug_fclose(stream) != 0) bad = true;
    if (bad) ug3::error("*** unable to write file %s ***", shown.c_str());
    return;
  }
  std::string name = std::string(case_name) + ".FAIL";
  if (ierribf[1] >= -1) {
    bool any = false;
    // Without a marked face there is nothing to show, so no file is written.
    for (int f = 1; f <= nbface && !any; ++f) any = ierribf[f] < 0;
    if (!any) return;
    ug3::error("*** see SURF surface grid file %s.surf ***", ug3::display_name(name).c_str());
    ug_error_message("*** faces that may be causing an error have an ID of -1 ***");
    ug_error_message("*** or are nearby those with an ID of -1 ***");
  } else {
    // A stored -3 becomes the mark -1, and -2 becomes 0, unmarked. The caller's own array is
    // changed.
    ierribf[1] += 2;  // a quiet write: the caller stored face 1's mark minus 2
  }
  int err = 0;
  int* ids = static_cast<int*>(ug_malloc(&err, std::size_t(nbface + 1) * sizeof(int)));
  if (err > 0 || !ids) {
    ug_free(ids);
    ug_error_message("*** unable to allocate space for SURF surface grid file work array ***");
    return;
  }
  ids[0] = 0;
  // Marked faces get ID -1 in a copy, so the caller's idibf keeps its real IDs.
  for (int f = 1; f <= nbface; ++f) ids[f] = ierribf[f] < 0 ? -1 : (idibf ? idibf[f] : 0);
  // The writer appends ".surf" itself, giving a name ending in ".FAIL.surf". Null quadrilaterals
  // are fine because their count is 0.
  int code = ug3_write_surf_grid_file(name.c_str(), 0, nnode, 0, nbface, ibcibf, ids, nullptr, nullptr, inibf, x);
  ug_free(ids);
  if (code != 0) ug_error_message("*** error writing SURF surface grid file ***");
}

// Wraps ug3_read_surf with opening, closing and reporting; failures give 337. Since the file is
// opened anew in each call, the header call and the later full read both start at the top.
int ug3_read_surf_grid_file(const char* name, int read_task, int* nnode, int* nquad, int* nbface, int* ibcibf,
                            int* idibf, int* iniq, int* irfibf, int* inibf, double* x) {
  std::string full = std::string(name) + ".surf";
  if (full.size() >= std::size_t(UG_PATH_SIZE)) {
    ug3::fail(337, "error reading SURF surface grid file");
    ug_file_error_text(full.c_str(), "name too long");
    return 337;
  }
  if (ug_file_status_monitor_flag())
    ug3::message("ug3_read_surf_grid_file  : reading SURF file with File_Name=%s Read_Task_Flag=%i",
                 ug3::display_name(full).c_str(), read_task);
  FILE* stream = ug_fopen(full.c_str(), "r");
  if (!stream) {
    int reason = errno;
    ug3::fail(337, "error reading SURF surface grid file");
    ug_file_error(full.c_str(), reason);
    return 337;
  }
  int code = ug3_read_surf(stream, read_task, nnode, nquad, nbface, ibcibf, idibf, iniq, irfibf, inibf, x, nullptr,
                           nullptr);
  int closed = ug_fclose(stream);
  // The counts and arrays may already be partly filled here, so a caller must not use them after a
  // nonzero result.
  if (code != 0 || closed != 0) {
    ug3::fail(337, "error reading SURF surface grid file");
    ug_file_error_text(full.c_str(), code != 0 ? "read failed" : "close failed");
    return 337;
  }
  return 0;
}
