// The UGRID grid file in text, record-framed and plain binary form: written whole or section by
// section over many calls, read in two passes (counts, then data), the boundary surface alone when
// asked.
//
// Sections: header (7 counts), coordinates, triangles, quads, surface IDs, tetrahedra, pyramids,
// prisms, hexahedra, the boundary-layer tetrahedron count (only with volume elements) and the
// volume element IDs (only with volume elements and an ID array). Record-framed files hold record
// 1 = header, record 2 = coordinates to hexahedra, record 3 = the count, record 4 = the IDs (also
// empty when IDs are given without elements). A streamed write runs -1, -2 (1 or more), -3, -4 ..
// -7 (each 1 or more), -8, -9 (1 or more), -10; its record counts come from the header task.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// The state of the streamed write in progress.
struct UgridWriter {
  int previous_task = 0;   // last task done (1..9), 0 before the header and after the close
  int nvol = 0;            // volume elements given to the header task
  int nbytes = 0;          // count of the record in progress
  bool record4_open = false;
};
UgridWriter ugrid_writer;

constexpr std::int64_t ugrid_max_record = std::numeric_limits<std::int32_t>::max();

struct UgridOut {
  FILE* s;
  int format;
  bool text() const { return format == 1; }
  bool framed() const { return format == 2 || format == 3; }
  bool doubles() const { return format == 2 || format == 4; }
  bool ints(int* p, std::size_t n) const { return n == 0 || ug_fwrite(p, sizeof(int), n, s) == n; }
  bool one(int v) const { return ints(&v, 1); }
  bool reals(double* p, std::size_t n) const {
    if (doubles()) return n == 0 || ug_fwrite(p, sizeof(double), n, s) == n;
    for (std::size_t i = 0; i < n; ++i) {
      float v = float(p[i]);
      if (ug_fwrite(&v, sizeof(float), 1, s) != 1) return false;
    }
    return true;
  }
  // n rows of `per` integers from row 1 of a 1-based array (text: one line a row)
  bool rows(int* a, int n, int per) const {
    if (n <= 0) return true;
    if (!text()) return ints(a + per, std::size_t(n) * per);
    for (int e = 1; e <= n; ++e) {
      const int* r = a + std::size_t(e) * per;
      int w = 0;
      switch (per) {
        case 3: w = std::fprintf(s, "%i %i %i\n", r[0], r[1], r[2]); break;
        case 4: w = std::fprintf(s, "%i %i %i %i\n", r[0], r[1], r[2], r[3]); break;
        case 5: w = std::fprintf(s, "%i %i %i %i %i\n", r[0], r[1], r[2], r[3], r[4]); break;
        case 6: w = std::fprintf(s, "%i %i %i %i %i %i\n", r[0], r[1], r[2], r[3], r[4], r[5]); break;
        default:
          w = std::fprintf(s, "%i %i %i %i %i %i %i %i\n", r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
      }
      if (w < 0) return false;
    }
    return true;
  }
  bool values(int* a, int n) const {  // entries 1..n, one line each in text
    if (n <= 0) return true;
    if (!text()) return ints(a + 1, std::size_t(n));
    for (int i = 1; i <= n; ++i)
      if (std::fprintf(s, "%i\n", a[i]) < 0) return false;
    return true;
  }
};

std::int64_t record2_bytes(int format, int nnode, int nquad, int nbface, int nelemc8, int nelemc5, int nelemc6,
                           int nelem) {
  const std::int64_t per_node = (format == 3 || format == 5) ? 12 : 24;
  return per_node * nnode + 16 * std::int64_t(nbface) + 20 * std::int64_t(nquad) + 16 * std::int64_t(nelem) +
         20 * std::int64_t(nelemc5) + 24 * std::int64_t(nelemc6) + 32 * std::int64_t(nelemc8);
}

struct UgridIn {
  FILE* s;
  int format;
  mutable std::string why;  // the fault found, printed after the error line
  void note(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  bool text() const { return format == 1; }
  bool framed() const { return format == 2 || format == 3; }
  bool doubles() const { return format == 2 || format == 4; }
  bool ints(int* p, std::size_t n) const { return n == 0 || ug_fread(p, sizeof(int), n, s) == n; }
  // a record marker that must hold `bytes`
  bool count(std::int64_t bytes) const {
    int c = 0;
    if (!ints(&c, 1)) return false;
    if (c != bytes) {
      note("*** record marker %i where the record holds %lli bytes: not a record-framed file of this byte order "
                 "***",
                 c, static_cast<long long>(bytes));
      return false;
    }
    return true;
  }
  bool text_int(int* p) const {
    const int r = ug_read_text_int(s, p);
    if (r < 0) note("*** a text value is not an integer that fits 32 bits ***");
    return r == 1;
  }
  bool text_real(double* p) const {
    const int r = ug_read_text_double(s, p);
    if (r < 0) note("*** a text value is not a number ***");
    return r == 1;
  }
  // n integers into p (p null: read and dropped)
  bool get_ints(int* p, std::size_t n) const {
    if (text()) {
      int v = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (!text_int(p ? &p[i] : &v)) return false;
      return true;
    }
    if (p) return ints(p, n);
    int block[4096];
    while (n > 0) {
      std::size_t k = std::min<std::size_t>(n, 4096);
      if (!ints(block, k)) return false;
      n -= k;
    }
    return true;
  }
  // n reals into p (p null: read and dropped)
  bool get_reals(double* p, std::size_t n) const {
    if (text()) {
      double v = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (!text_real(p ? &p[i] : &v)) return false;
      return true;
    }
    if (doubles()) {
      if (p) return n == 0 || ug_fread(p, sizeof(double), n, s) == n;
      double block[2048];
      while (n > 0) {
        std::size_t k = std::min<std::size_t>(n, 2048);
        if (ug_fread(block, sizeof(double), k, s) != k) return false;
        n -= k;
      }
      return true;
    }
    for (std::size_t i = 0; i < n; ++i) {
      float v = 0;
      if (ug_fread(&v, sizeof(float), 1, s) != 1) return false;
      if (p) p[i] = v;
    }
    return true;
  }
};

void UgridIn::note(const char* fmt, ...) const {
  if (!why.empty()) return;  // the first fault found is the one shown
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  why = line;
}

int ugrid_read_error(const UgridIn& in) {
  ug_error_message("*** ERROR : error reading UGRID grid file ***");
  if (!in.why.empty()) ug_error_message(in.why.c_str());
  return 1;
}

// The least number of bytes that sections 2 to 9 of a header's counts take after the header:
// the exact size in binary, two characters a value (a digit and a separator) in text.
std::int64_t ugrid_least_bytes(int format, const int* h) {
  const std::int64_t reals = 3 * std::int64_t(h[0]);
  const std::int64_t ints = 3 * std::int64_t(h[1]) + 4 * std::int64_t(h[2]) + std::int64_t(h[1]) + h[2] +
                            4 * std::int64_t(h[3]) + 5 * std::int64_t(h[4]) + 6 * std::int64_t(h[5]) +
                            8 * std::int64_t(h[6]);
  if (format == 1) return reals + ints > 0 ? 2 * (reals + ints) - 1 : 0;
  const std::int64_t real_size = (format == 3 || format == 5) ? 4 : 8;
  return real_size * reals + 4 * ints + ((format == 2 || format == 3) ? 8 : 0);
}

// Node numbers of n rows of `per` from row 1 of a 1-based array within 1..nnode.
bool ugrid_nodes_in_range(const UgridIn& in, const char* kind, const int* a, int n, int per, int nnode) {
  for (int e = 1; e <= n; ++e)
    for (int k = 0; k < per; ++k) {
      const int v = a[std::size_t(e) * per + k];
      if (v < 1 || v > nnode) {
        in.note("*** %s %i names node %i, outside the %i nodes of the grid ***", kind, e, v, nnode);
        return false;
      }
    }
  return true;
}

}  // namespace

int ug3_write_ugrid_task() { return ugrid_writer.previous_task; }

void ug3_write_ugrid_reset() { ugrid_writer = UgridWriter{}; }

int ug3_write_ugrid(FILE* stream, int format, int task, int nelembl, int nnode, int nquad, int nbface, int nelemc8,
                    int nelemc5, int nelemc6, int nelem, int* idibf, int* iniq, int* inibf, int* inielc8, int* idiel,
                    int* inielc5, int* inielc6, int* iniel, double* x) {
  const UgridOut o{stream, format < 0 ? -format : format};
  const int first = task == 1 ? -1 : task, last = task == 1 ? -10 : task;
  for (int t = first; t >= last; --t) {
    bool ok = true;
    switch (t) {
      case -1: {
        ugrid_writer.nvol = nelem + nelemc5 + nelemc6 + nelemc8;
        int h[7] = {nnode, nbface, nquad, nelem, nelemc5, nelemc6, nelemc8};
        if (o.text()) {
          ok = std::fprintf(stream, "%i %i %i %i %i %i %i\n", h[0], h[1], h[2], h[3], h[4], h[5], h[6]) >= 0;
        } else {
          std::int64_t bytes = record2_bytes(o.format, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem);
          if (o.framed() && bytes > ugrid_max_record) return 1;  // the 32-bit record count cannot hold it
          ok = (!o.framed() || o.one(28)) && o.ints(h, 7) && (!o.framed() || o.one(28));
          ugrid_writer.nbytes = int(std::min(bytes, ugrid_max_record));
        }
        break;
      }
      case -2:
        if (o.framed() && ugrid_writer.previous_task == 1) ok = o.one(ugrid_writer.nbytes);
        if (o.text()) {
          for (int i = 1; i <= nnode && ok; ++i)
            ok = std::fprintf(stream, "%.15g %.15g %.15g\n", x[3 * i], x[3 * i + 1], x[3 * i + 2]) >= 0;
        } else if (ok && nnode > 0) {
          ok = o.reals(x + 3, 3 * std::size_t(nnode));
        }
        break;
      case -3:
        ok = o.rows(inibf, nbface, 3) && o.rows(iniq, nquad, 4);
        if (ok && idibf) {
          ok = o.values(idibf, nbface + nquad);
        } else {
          for (int f = 1; f <= nbface + nquad && ok; ++f) ok = o.text() ? std::fprintf(stream, "0\n") >= 0 : o.one(0);
        }
        break;
      case -4: ok = o.rows(iniel, nelem, 4); break;
      case -5: ok = o.rows(inielc5, nelemc5, 5); break;
      case -6: ok = o.rows(inielc6, nelemc6, 6); break;
      case -7: ok = o.rows(inielc8, nelemc8, 8); break;
      case -8:
        if (o.framed() && ugrid_writer.previous_task == 7) ok = o.one(ugrid_writer.nbytes);
        if (ok && ugrid_writer.nvol != 0) {
          if (o.text()) {
            ok = std::fprintf(stream, "%i\n", nelembl) >= 0;
          } else if (o.framed()) {
            ok = o.one(4) && o.one(nelembl) && o.one(4);
            ugrid_writer.nbytes = 4;
          } else {
            ok = o.one(nelembl);
          }
        }
        break;
      case -9:
        if (!idiel) break;
        if (o.framed() && 4 * std::int64_t(ugrid_writer.nvol) > ugrid_max_record) return 1;
        ugrid_writer.nbytes = 4 * ugrid_writer.nvol;
        if (o.framed() && ugrid_writer.previous_task == 8) {
          ok = o.one(ugrid_writer.nbytes);
          ugrid_writer.record4_open = true;
        }
        if (ok && ugrid_writer.nvol > 0) ok = o.values(idiel, nelem + nelemc5 + nelemc6 + nelemc8);
        break;
      default:  // -10
        if (o.framed() && ugrid_writer.record4_open) ok = o.one(ugrid_writer.nbytes);
        if (ok) ugrid_writer = UgridWriter{};
        break;
    }
    if (!ok) return 1;
    if (t >= -9) ugrid_writer.previous_task = -t;
  }
  return 0;
}

int ug3_read_ugrid(FILE* stream, int format, int task, int* nnodeb, int* nnode, int* nquad, int* nbface, int* nelemc8,
                   int* nelemc5, int* nelemc6, int* nelem, int* idibf, int* iniq, int* inibf, int* inielc8,
                   int* idiel, int* inielc5, int* inielc6, int* iniel, double* x) {
  const UgridIn in{stream, format < 0 ? -format : format, {}};
  // what the data pass was sized for
  const int want[7] = {*nnode, *nbface, *nquad, *nelem, *nelemc5, *nelemc6, *nelemc8};
  // a device or a pipe is refused before a byte of it is read
  if (ug_stream_bytes_left(stream) < 0) {
    in.note("*** a grid is read from a regular file only ***");
    return ugrid_read_error(in);
  }
  int h[7] = {0, 0, 0, 0, 0, 0, 0};
  if (in.text()) {
    if (!in.get_ints(h, 7)) return ugrid_read_error(in);
  } else {
    if ((in.framed() && !in.count(28)) || !in.ints(h, 7) || (in.framed() && !in.count(28))) return ugrid_read_error(in);
  }
  for (int v : h)
    if (v < 0) {
      in.note("*** the header holds the negative count %i ***", v);
      return ugrid_read_error(in);
    }
  // a header may claim more than the file holds: the counts are held to the file's size before any
  // array is sized from them
  const std::int64_t left = ug_stream_bytes_left(stream);
  const std::int64_t least = ugrid_least_bytes(in.format, h);
  if (least > left) {
    in.note("*** the header's counts (%i nodes, %i triangles, %i quads, %i tets, %i pyramids, %i prisms, %i hexes) "
               "need at least %lli bytes, the file holds %lli after its header ***",
               h[0], h[1], h[2], h[3], h[4], h[5], h[6], static_cast<long long>(least), static_cast<long long>(left));
    return ugrid_read_error(in);
  }
  const std::int64_t record2 = record2_bytes(in.format, h[0], h[2], h[1], h[6], h[4], h[5], h[3]);
  *nnode = h[0];
  *nbface = h[1];
  *nquad = h[2];
  *nelem = h[3];
  *nelemc5 = h[4];
  *nelemc6 = h[5];
  *nelemc8 = h[6];
  const int file_nnode = h[0];
  if (task == 1) {
    if (*nnodeb != -1) {
      *nnodeb = 0;
      return 0;
    }
    if ((in.framed() && !in.count(record2)) || !in.get_reals(nullptr, 3 * std::size_t(file_nnode)))
      return ugrid_read_error(in);
    int largest = 0;
    for (int per : {3, 4}) {
      const std::size_t n = std::size_t(per == 3 ? *nbface : *nquad) * per;
      int block[4096];
      for (std::size_t done = 0; done < n;) {
        std::size_t k = std::min<std::size_t>(n - done, 4096);
        if (!in.get_ints(block, k)) return ugrid_read_error(in);
        for (std::size_t i = 0; i < k; ++i) {
          if (block[i] < 1 || block[i] > file_nnode) {
            in.note("*** %s %zu names node %i, outside the %i nodes of the grid ***",
                       per == 3 ? "triangle" : "quadrilateral", (done + i) / per + 1, block[i], file_nnode);
            return ugrid_read_error(in);
          }
          largest = std::max(largest, block[i]);
        }
        done += k;
      }
    }
    *nnodeb = largest;
    if (largest > 0) *nnode = largest;
    return 0;
  }
  // data pass: the arrays were sized from the first pass, so the file must still hold those counts
  const bool surface = *nnodeb > 0;
  if (h[1] != want[1] || h[2] != want[2] || (surface ? *nnodeb > file_nnode : h[0] != want[0]) ||
      (!surface && (h[3] != want[3] || h[4] != want[4] || h[5] != want[5] || h[6] != want[6])))
    return ugrid_read_error(in);
  if (surface)
    *nnode = *nnodeb;
  else
    *nnodeb = 0;
  if (in.framed() && !in.count(record2)) return ugrid_read_error(in);
  if (!in.get_reals(*nnode > 0 ? x + 3 : nullptr, 3 * std::size_t(*nnode)) ||
      !in.get_reals(nullptr, 3 * std::size_t(file_nnode - *nnode)))
    return ugrid_read_error(in);
  for (int i = 1; i <= *nnode; ++i)
    if (!std::isfinite(x[3 * i]) || !std::isfinite(x[3 * i + 1]) || !std::isfinite(x[3 * i + 2])) {
      in.note("*** node %i has a coordinate that is not a finite number (%g %g %g) ***", i, x[3 * i],
                 x[3 * i + 1], x[3 * i + 2]);
      return ugrid_read_error(in);
    }
  if (!in.get_ints(*nbface > 0 ? inibf + 3 : nullptr, 3 * std::size_t(*nbface)) ||
      !in.get_ints(*nquad > 0 ? iniq + 4 : nullptr, 4 * std::size_t(*nquad)) ||
      !in.get_ints(idibf && *nbface + *nquad > 0 ? idibf + 1 : nullptr, std::size_t(*nbface) + *nquad))
    return ugrid_read_error(in);
  if (!ugrid_nodes_in_range(in, "triangle", inibf, *nbface, 3, *nnode) ||
      !ugrid_nodes_in_range(in, "quadrilateral", iniq, *nquad, 4, *nnode))
    return ugrid_read_error(in);
  const bool keep = *nnodeb == 0;
  struct Kind {
    int* a;
    int n, per;
    const char* name;
  };
  const Kind kinds[4] = {{iniel, *nelem, 4, "tetrahedron"},
                         {inielc5, *nelemc5, 5, "pyramid"},
                         {inielc6, *nelemc6, 6, "prism"},
                         {inielc8, *nelemc8, 8, "hexahedron"}};
  for (const Kind& k : kinds) {
    if (!in.get_ints(keep && k.n > 0 ? k.a + k.per : nullptr, std::size_t(k.n) * k.per)) return ugrid_read_error(in);
    if (keep && !ugrid_nodes_in_range(in, k.name, k.a, k.n, k.per, *nnode)) return ugrid_read_error(in);
  }
  if (in.framed() && !in.count(record2)) return ugrid_read_error(in);
  const int nvol = *nelem + *nelemc5 + *nelemc6 + *nelemc8;
  if (!keep || nvol == 0) return 0;
  if (in.text()) {
    int nelembl = 0;
    const int r = ug_read_text_int(stream, &nelembl);
    if (r < 0) {
      in.note("*** the boundary-layer tetrahedron count is not an integer ***");
      return ugrid_read_error(in);
    }
    if (r == 0 || !idiel) return 0;
    for (int i = 1; i <= nvol; ++i) {
      const int got = ug_read_text_int(stream, &idiel[i]);
      if (got < 0) {
        in.note("*** the ID of volume element %i is not an integer ***", i);
        return ugrid_read_error(in);
      }
      if (got == 0) std::fill(idiel + i, idiel + nvol + 1, 0);
      if (got == 0) break;
    }
    return 0;
  }
  // the optional sections: absent (cut short) gives IDs 0, present with wrong markers is refused
  auto marker = [&](std::int64_t bytes, bool& present) {
    if (!in.framed()) return true;
    int c = 0;
    if (!in.ints(&c, 1)) return present = false, true;
    if (c != bytes) {
      in.note("*** record marker %i where the record holds %lli bytes ***", c, static_cast<long long>(bytes));
      return false;
    }
    return true;
  };
  int nelembl = 0;
  bool present = true;
  if (!marker(4, present)) return ugrid_read_error(in);
  present = present && in.ints(&nelembl, 1);
  if (present && !marker(4, present)) return ugrid_read_error(in);
  if (!idiel) return 0;
  if (present && !marker(4 * std::int64_t(nvol), present)) return ugrid_read_error(in);
  present = present && in.ints(idiel + 1, std::size_t(nvol));
  if (present && !marker(4 * std::int64_t(nvol), present)) return ugrid_read_error(in);
  if (!present) std::fill(idiel + 1, idiel + nvol + 1, 0);
  return 0;
}
