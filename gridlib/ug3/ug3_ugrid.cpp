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
#include <cstdint>
#include <cstdio>
#include <limits>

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
  bool text() const { return format == 1; }
  bool framed() const { return format == 2 || format == 3; }
  bool doubles() const { return format == 2 || format == 4; }
  bool ints(int* p, std::size_t n) const { return n == 0 || ug_fread(p, sizeof(int), n, s) == n; }
  bool count() const {
    int c = 0;
    return ints(&c, 1);
  }
  // n integers into p (p null: read and dropped)
  bool get_ints(int* p, std::size_t n) const {
    if (text()) {
      int v = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (std::fscanf(s, "%i", p ? &p[i] : &v) != 1) return false;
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
        if (std::fscanf(s, "%lf", p ? &p[i] : &v) != 1) return false;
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

int ugrid_read_error() {
  ug_error_message("*** ERROR : error reading UGRID grid file ***");
  return 1;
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
  const UgridIn in{stream, format < 0 ? -format : format};
  // what the data pass was sized for
  const int want[7] = {*nnode, *nbface, *nquad, *nelem, *nelemc5, *nelemc6, *nelemc8};
  int h[7] = {0, 0, 0, 0, 0, 0, 0};
  if (in.text()) {
    if (std::fscanf(stream, "%i %i %i %i %i %i %i", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6]) != 7)
      return ugrid_read_error();
  } else {
    if ((in.framed() && !in.count()) || !in.ints(h, 7) || (in.framed() && !in.count())) return ugrid_read_error();
  }
  for (int v : h)
    if (v < 0) return ugrid_read_error();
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
    if ((in.framed() && !in.count()) || !in.get_reals(nullptr, 3 * std::size_t(file_nnode))) return ugrid_read_error();
    int largest = 0;
    for (int per : {3, 4}) {
      const std::size_t n = std::size_t(per == 3 ? *nbface : *nquad) * per;
      int block[4096];
      for (std::size_t done = 0; done < n;) {
        std::size_t k = std::min<std::size_t>(n - done, 4096);
        if (!in.get_ints(block, k)) return ugrid_read_error();
        for (std::size_t i = 0; i < k; ++i) largest = std::max(largest, block[i]);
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
    return ugrid_read_error();
  if (surface)
    *nnode = *nnodeb;
  else
    *nnodeb = 0;
  if (in.framed() && !in.count()) return ugrid_read_error();
  if (!in.get_reals(*nnode > 0 ? x + 3 : nullptr, 3 * std::size_t(*nnode)) ||
      !in.get_reals(nullptr, 3 * std::size_t(file_nnode - *nnode)))
    return ugrid_read_error();
  if (!in.get_ints(*nbface > 0 ? inibf + 3 : nullptr, 3 * std::size_t(*nbface)) ||
      !in.get_ints(*nquad > 0 ? iniq + 4 : nullptr, 4 * std::size_t(*nquad)) ||
      !in.get_ints(idibf && *nbface + *nquad > 0 ? idibf + 1 : nullptr, std::size_t(*nbface) + *nquad))
    return ugrid_read_error();
  const bool keep = *nnodeb == 0;
  struct Kind {
    int* a;
    int n, per;
  };
  const Kind kinds[4] = {{iniel, *nelem, 4}, {inielc5, *nelemc5, 5}, {inielc6, *nelemc6, 6}, {inielc8, *nelemc8, 8}};
  for (const Kind& k : kinds)
    if (!in.get_ints(keep && k.n > 0 ? k.a + k.per : nullptr, std::size_t(k.n) * k.per)) return ugrid_read_error();
  if (in.framed() && !in.count()) return ugrid_read_error();
  const int nvol = *nelem + *nelemc5 + *nelemc6 + *nelemc8;
  if (!keep || nvol == 0) return 0;
  if (in.text()) {
    int nelembl = 0;
    if (std::fscanf(stream, "%i", &nelembl) != 1 || !idiel) return 0;
    for (int i = 1; i <= nvol; ++i)
      if (std::fscanf(stream, "%i", &idiel[i]) != 1) idiel[i] = 0;
    return 0;
  }
  int nelembl = 0;
  bool ok = (!in.framed() || in.count()) && in.ints(&nelembl, 1) && (!in.framed() || in.count());
  if (!idiel) return 0;
  ok = ok && (!in.framed() || in.count()) && in.ints(idiel + 1, std::size_t(nvol));
  if (!ok) std::fill(idiel + 1, idiel + nvol + 1, 0);
  return 0;
}
