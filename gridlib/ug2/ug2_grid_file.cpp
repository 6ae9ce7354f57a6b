// 2-D grid files: the UGRID section (nodes in the z = 0 plane, triangles and quadrilaterals as
// faces), the 2-D grid data after it (boundary edges with their IDs, and for an edge grid the BC
// flags and two per-node values), the reader and writer by file name with the ".mesh" hook slots,
// and the ".FAIL" files of a failed boundary-edge check.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// The hook slots of the ".mesh"/".meshb" files (none registered in this program).
struct MeshHooks {
  // A null slot means that no hook is registered; ug2_read_mesh then reports the file type as not
  // available.
  Ug2ReadMeshHook read = nullptr;
  Ug2WriteMeshHook write = nullptr;
};
MeshHooks mesh_hooks;

// Record markers are signed 32-bit byte counts, so a framed record can hold at most 2147483647
// bytes.
constexpr std::int64_t max_record = std::numeric_limits<std::int32_t>::max();

// Items of one stream in one of the formats: 1 text, 2/3 record-framed doubles/floats, 4/5 plain
// doubles/floats.
struct Stream {
  // The stream is borrowed: Stream neither opens nor closes it.
  FILE* s;
  int format;
  // Mutable because the const readers set it when the text readers return a negative result;
  // read_fail prints it after the main error line.
  mutable const char* why = nullptr;  // a word that is no value, told after the error line
  bool text() const { return format == 1; }
  bool framed() const { return format == 2 || format == 3; }
  bool floats() const { return format == 3 || format == 5; }
  // Text counts as 8 here too, which does no harm: the sizes built from it are ignored by mark,
  // mark_is and holds when the format is text.
  int real_size() const { return floats() ? 4 : 8; }
  // writing
  bool put(int v) const { return ug_fwrite(&v, sizeof v, 1, s) == 1; }
  // The value goes out in the width of the format, so formats 3 and 5 narrow it to a float and
  // lose digits beyond single precision.
  bool put_real(double v) const {
    if (!floats()) return ug_fwrite(&v, sizeof v, 1, s) == 1;
    float f = float(v);
    return ug_fwrite(&f, sizeof f, 1, s) == 1;
  }
  // The size is tested before the cast to int, so a record too long for its marker fails the write
  // instead of getting a wrapped length. Unframed formats succeed without writing anything.
  bool mark(std::int64_t bytes) const { return !framed() || (bytes <= max_record && put(int(bytes))); }
  // reading (p null: read and dropped)
  bool get(int* p) const {
    // Takes the value when p is null: the item is still consumed, so the stream stays in step with
    // the layout while nothing is stored.
    int v = 0;
    if (text()) {
      const int r = ug_read_text_int(s, p ? p : &v);
      if (r < 0) why = "*** a text value is not an integer that fits 32 bits ***";
      return r == 1;
    }
    return ug_fread(p ? p : &v, sizeof v, 1, s) == 1;
  }
  bool get_real(double* p) const {
    double v = 0;
    if (text()) {
      const int r = ug_read_text_double(s, p ? p : &v);
      if (r < 0) why = "*** a text value is not a number ***";
      return r == 1;
    }
    if (!floats()) return ug_fread(p ? p : &v, sizeof v, 1, s) == 1;
    // Single-precision files are read through a float and widened, because the caller's arrays
    // hold doubles.
    float f = 0;
    if (ug_fread(&f, sizeof f, 1, s) != 1) return false;
    if (p) *p = f;
    return true;
  }
  // Reads a marker without looking at its value. The optional sections use it, where a missing
  // record is not an error and so must not print one.
  bool skip_mark() const { return !framed() || get(nullptr); }
  // a record marker that must hold `bytes` (nothing in unframed files)
  bool mark_is(std::int64_t bytes) const {
    // Lets callers state the record layout once for every format: in text and plain binary files
    // there is no marker and nothing is consumed.
    if (!framed()) return true;
    int c = 0;
    if (!get(&c)) return false;
    // The comparison is done in 64 bits, so an expected size beyond the 32-bit range can't match
    // by wrapping. A file of the other byte order fails here as well: 28 would be read as
    // 469762048.
    if (c != bytes) {
      ug3::error("*** record marker %i where the record holds %lli bytes: not a record-framed file of this byte "
                 "order ***",
                 c, static_cast<long long>(bytes));
      return false;
    }
    return true;
  }
  // whether the rest of the file can hold `values` text values or `bytes` binary bytes (the
  // counts of a header are held to it before anything is sized from them)
  bool holds(std::int64_t values, std::int64_t bytes, const char* what) const {
    // A negative result is taken to mean that the remaining length can't be known, as for a pipe,
    // and the stream is refused.
    const std::int64_t left = ug_stream_bytes_left(s);
    if (left < 0) {
      ug_error_message("*** a grid is read from a regular file only ***");
      return false;
    }
    // The smallest text form is one character per value with one separator between neighbours, so
    // 3 values need 2 * 3 - 1 = 5 bytes, as in "1 2 3". Zero values need nothing, not -1.
    const std::int64_t least = text() ? (values > 0 ? 2 * values - 1 : 0) : bytes;
    if (least <= left) return true;
    ug3::error("*** the %s need at least %lli bytes, the file holds %lli ***", what, static_cast<long long>(least),
               static_cast<long long>(left));
    return false;
  }
};

// Prints the error line first, then the reason left by a bad text value, then the stream's own
// state. It returns 1 so that a reader can return the result directly.
int read_fail(const Stream& in, const char* text) {
  ug3::error("*** ERROR : %s ***", text);
  if (in.why) ug_error_message(in.why);
  ug_stream_error(in.s);
  return 1;
}

// Also used by readers for faults that have nothing to do with the stream, such as a header with
// 3D counts.
int write_fail(const char* text) {
  ug3::error("*** ERROR : %s ***", text);
  return 1;
}

}  // namespace

// ---- the UGRID section ----------------------------------------------------------------------------

int ug2_write_ugrid(FILE* stream, int format, int nnode, int nquad, int nelem, const int* iniq, const int* iniel,
                    const double* x) {
  // The sign of the format is dropped, so -2 is handled like 2.
  const Stream o{stream, format < 0 ? -format : format, nullptr};
  auto fail = [] { return write_fail("error writing 2D UGRID grid file"); };
  if (o.text()) {
    // The file order is nodes, triangles, quadrilaterals, while the parameters name nquad before
    // nelem. The four zeros are the counts that ug2_read_ugrid requires to be zero.
    bool ok = std::fprintf(o.s, "%i %i %i 0 0 0 0\n", nnode, nelem, nquad) >= 0;
    // Arrays are 1-based: node i has its pair at x[2 * i] and x[2 * i + 1], and the slots of index
    // 0 are not used. The ok in each loop condition stops the output at the first failed write.
    for (int i = 1; i <= nnode && ok; ++i) ok = std::fprintf(o.s, "%.15g %.15g 0.0\n", x[2 * i], x[2 * i + 1]) >= 0;
    for (int e = 1; e <= nelem && ok; ++e)
      ok = std::fprintf(o.s, "%i %i %i\n", iniel[3 * e], iniel[3 * e + 1], iniel[3 * e + 2]) >= 0;
    for (int q = 1; q <= nquad && ok; ++q)
      ok = std::fprintf(o.s, "%i %i %i %i\n", iniq[4 * q], iniq[4 * q + 1], iniq[4 * q + 2], iniq[4 * q + 3]) >= 0;
    // One tag per face after the connectivity, 1 for triangles and 2 for quadrilaterals.
    // ug2_read_ugrid reads past these values.
    for (int e = 1; e <= nelem + nquad && ok; ++e) ok = std::fprintf(o.s, "%i\n", e <= nelem ? 1 : 2) >= 0;
    return ok ? 0 : fail();
  }
  // Byte length of the second record: three reals per node, three ints per triangle, four per
  // quadrilateral and one tag per face. With 4 nodes, 2 triangles and no quadrilaterals in doubles
  // that is 96 + 24 + 0 + 8 = 128. It is computed in 64 bits so that mark can detect a record that
  // is too long.
  const std::int64_t rec2 = std::int64_t(3) * o.real_size() * nnode + 12 * std::int64_t(nelem) +
                            16 * std::int64_t(nquad) + 4 * (std::int64_t(nelem) + nquad);
  // The header record holds seven 4-byte ints, hence 28 bytes, with the same marker before and
  // after it.
  bool ok = o.mark(28);
  for (int v : {nnode, nelem, nquad, 0, 0, 0, 0}) ok = ok && o.put(v);
  ok = ok && o.mark(28) && o.mark(rec2);
  for (int i = 1; i <= nnode && ok; ++i) ok = o.put_real(x[2 * i]) && o.put_real(x[2 * i + 1]) && o.put_real(0.0);
  // Writes a connectivity array in one call, starting at a + per to pass over the unused slot of
  // index 0. With n of zero or less the array is not touched, so its pointer may then be null.
  auto block = [&](const int* a, int n, int per) {
    return n <= 0 || ug_fwrite(const_cast<int*>(a + per), sizeof(int), std::size_t(n) * per, o.s) ==
                         std::size_t(n) * per;
  };
  ok = ok && block(iniel, nelem, 3) && block(iniq, nquad, 4);
  for (int e = 1; e <= nelem + nquad && ok; ++e) ok = o.put(e <= nelem ? 1 : 2);
  ok = ok && o.mark(rec2);
  return ok ? 0 : fail();
}

int ug2_read_ugrid(FILE* stream, int format, int task, int limit, int* nnode, int* nquad, int* nelem, int* iniq,
                   int* iniel, double* x) {
  // Task 2 stores into the arrays; another task checks the section and returns the counts, so the
  // arrays may be null then. In both cases the stream is left just behind the section, where
  // ug2_read_gdata continues.
  const Stream in{stream, format < 0 ? -format : format, nullptr};
  auto fail = [&] { return read_fail(in, "error reading 2D UGRID grid file"); };
  // a device or a pipe is refused before a byte of it is read
  if (!in.holds(0, 0, "header")) return fail();
  int h[7] = {0, 0, 0, 0, 0, 0, 0};
  // A framed file must open with the marker 28, so a wrong format or byte order is found before
  // any count is used.
  if (!in.mark_is(28)) return fail();
  for (int& v : h)
    if (!in.get(&v)) return fail();
  if (!in.mark_is(28)) return fail();
  // The last four header counts must be zero: this reader has no path for the data they announce.
  if (h[3] || h[4] || h[5] || h[6]) return write_fail("2D UGRID grid file contains 3D data");
  // Negative counts are refused before the size sums below, where they would lower the required
  // length.
  if (h[0] < 0 || h[1] < 0 || h[2] < 0) {
    ug3::error("*** ERROR : error reading 2D UGRID grid file ***");
    ug3::error("*** the header holds a negative count (%i nodes, %i triangles, %i quads) ***", h[0], h[1], h[2]);
    return 1;
  }
  // Least number of values after the header: three per node, three nodes and a tag per triangle,
  // four nodes and a tag per quadrilateral.
  const std::int64_t values = 3 * std::int64_t(h[0]) + 4 * std::int64_t(h[1]) + 5 * std::int64_t(h[2]);
  // Must give the same length as the sum in ug2_write_ugrid; the 16 and 20 bytes per face already
  // include the 4-byte tag.
  const std::int64_t rec2 = std::int64_t(3) * in.real_size() * h[0] + 16 * std::int64_t(h[1]) + 20 * std::int64_t(h[2]);
  // The 8 extra bytes are the two markers around the record. The counts reach the caller only
  // after this test, since the caller sizes its arrays from them.
  if (!in.holds(values, rec2 + (in.framed() ? 8 : 0), "header's counts")) return fail();
  *nnode = h[0], *nelem = h[1], *nquad = h[2];
  const bool store = task == 2;
  if (!in.mark_is(rec2)) return fail();
  for (int i = 1; i <= h[0]; ++i) {
    // With a limit of 1 or more only the first limit nodes are stored. The later ones are still
    // read, because the faces follow them in the stream.
    const bool keep = store && (limit < 1 || i <= limit);
    if (!in.get_real(keep ? &x[2 * i] : nullptr) || !in.get_real(keep ? &x[2 * i + 1] : nullptr) ||
        !in.get_real(nullptr))
      return fail();
    // Only stored coordinates are tested, so a pass that just counts doesn't report a NaN or an
    // infinity.
    if (keep && (!std::isfinite(x[2 * i]) || !std::isfinite(x[2 * i + 1]))) {
      ug3::error("*** ERROR : error reading 2D UGRID grid file ***");
      ug3::error("*** node %i has a coordinate that is not a finite number (%g %g) ***", i, x[2 * i], x[2 * i + 1]);
      return 1;
    }
  }
  // every element names nodes of the grid, also when the elements are only read past
  auto node_of = [&](const char* kind, int e, int* v) {
    // The comma expression prints the error and makes the lambda return false, so the loops below
    // need just one test for both kinds of failure.
    if (!in.get(v)) return fail(), false;
    if (*v >= 1 && *v <= h[0]) return true;
    ug3::error("*** ERROR : error reading 2D UGRID grid file ***");
    ug3::error("*** %s %i names node %i, outside the %i nodes of the grid ***", kind, e, *v, h[0]);
    return false;
  };
  // A limit of 1 or more keeps a leading part of the nodes, and the faces, which may name nodes
  // beyond it, are dropped. Their node numbers are still checked against the full count of the
  // header.
  const bool elements = store && limit < 1;
  int v = 0;
  for (int e = 1; e <= h[1]; ++e)
    for (int k = 0; k < 3; ++k)
      if (!node_of("triangle", e, elements ? &iniel[3 * e + k] : &v)) return 1;
  for (int q = 1; q <= h[2]; ++q)
    for (int k = 0; k < 4; ++k)
      if (!node_of("quadrilateral", q, elements ? &iniq[4 * q + k] : &v)) return 1;
  // The face tags carry nothing the 2-D grid keeps, but they must be consumed to reach the closing
  // marker and the boundary data.
  for (int e = 1; e <= h[1] + h[2]; ++e)
    if (!in.get(nullptr)) return fail();
  if (!in.mark_is(rec2)) return fail();
  return 0;
}

// ---- the 2-D grid data ----------------------------------------------------------------------------

int ug2_write_gdata(FILE* stream, int format, int nbedge, int nnode, int nquad, int nelem, const int* inibe,
                    const int* ibcibe, const int* idibe, const double* dnode1, const double* dnode2) {
  // Continues on the stream where ug2_write_ugrid stopped. Both must be given the same format,
  // since a file has one format throughout.
  const Stream o{stream, format < 0 ? -format : format, nullptr};
  auto fail = [] { return write_fail("error writing 2D grid file boundary data"); };
  const bool edge_grid = nquad + nelem == 0;
  // The optional sections carry no label and are recognised by their order alone, so each is
  // written only if the one before it is. With dnode2 given but dnode1 null, neither per-node
  // section is written.
  const bool s3 = edge_grid && ibcibe, s4 = s3 && dnode1, s5 = s4 && dnode2;
  if (o.text()) {
    bool ok = std::fprintf(o.s, "%i\n", nbedge) >= 0;
    // Without an ID array each edge gets the ID 1, which keeps three values per line.
    for (int e = 1; e <= nbedge && ok; ++e)
      ok = std::fprintf(o.s, "%i %i %i\n", inibe[2 * e], inibe[2 * e + 1], idibe ? idibe[e] : 1) >= 0;
    for (int e = 1; s3 && e <= nbedge && ok; ++e) ok = std::fprintf(o.s, "%i\n", ibcibe[e]) >= 0;
    for (int i = 1; s4 && i <= nnode && ok; ++i) ok = std::fprintf(o.s, "%.15g\n", dnode1[i]) >= 0;
    for (int i = 1; s5 && i <= nnode && ok; ++i) ok = std::fprintf(o.s, "%.15g\n", dnode2[i]) >= 0;
    return ok ? 0 : fail();
  }
  // The count has a record of its own. The edge record that follows holds 12 bytes per edge: two
  // node numbers and the ID.
  bool ok = o.mark(4) && o.put(nbedge) && o.mark(4) && o.mark(12 * std::int64_t(nbedge));
  for (int e = 1; e <= nbedge && ok; ++e) ok = o.put(inibe[2 * e]) && o.put(inibe[2 * e + 1]) && o.put(idibe ? idibe[e] : 1);
  ok = ok && o.mark(12 * std::int64_t(nbedge));
  if (s3) {
    ok = ok && o.mark(4 * std::int64_t(nbedge));
    for (int e = 1; e <= nbedge && ok; ++e) ok = o.put(ibcibe[e]);
    ok = ok && o.mark(4 * std::int64_t(nbedge));
  }
  // Both per-node sections share one layout; a section that was not selected appears as null and
  // is skipped.
  for (const double* d : {s4 ? dnode1 : nullptr, s5 ? dnode2 : nullptr}) {
    if (!d) continue;
    const std::int64_t bytes = std::int64_t(o.real_size()) * nnode;
    ok = ok && o.mark(bytes);
    for (int i = 1; i <= nnode && ok; ++i) ok = o.put_real(d[i]);
    ok = ok && o.mark(bytes);
  }
  return ok ? 0 : fail();
}

int ug2_read_gdata(FILE* stream, int format, int task, int* nbedge, int* limit, int* nnode, int* nquad, int* nelem,
                   int* inibe, int* ibcibe, int* idibe, double* dnode1, double* dnode2) {
  // Needs the stream just behind the UGRID section and *nnode as ug2_read_ugrid set it, because
  // the edge nodes are checked against that count.
  const Stream in{stream, format < 0 ? -format : format, nullptr};
  auto fail = [&] { return read_fail(in, "error reading 2D grid file boundary data"); };
  int n = 0;
  if (!in.mark_is(4) || !in.get(&n) || !in.mark_is(4) || n < 0) return fail();
  // Three values or 12 bytes per edge, and two markers in a framed file. The count is stored for
  // the caller only after the file proves long enough for it.
  if (!in.holds(3 * std::int64_t(n), 12 * std::int64_t(n) + (in.framed() ? 8 : 0), "boundary edges of the count"))
    return fail();
  *nbedge = n;
  // A limit of 1 or more turns the counts into those of a grid with the first *limit nodes and no
  // faces, matching what ug2_read_ugrid stores under the same limit.
  auto adjust = [&] {
    if (*limit >= 1) *nnode = *limit, *nquad = 0, *nelem = 0;
  };
  // The counting pass looks at the edges only when *limit is -1, which asks for the largest node
  // number they use. Otherwise it ends after the edge count.
  if (task != 2) {
    if (*limit == -1) {
      *limit = 0;
      // Nodes up to the largest number are kept, used or not. Edges 1-2, 2-5 and 5-1 give a limit
      // of 5, so nodes 3 and 4 stay in the arrays until the caller reduces the nodes.
      int largest = 0;
      if (!in.mark_is(12 * std::int64_t(n))) return fail();
      for (int e = 1; e <= n; ++e) {
        int a = 0, b = 0;
        if (!in.get(&a) || !in.get(&b) || !in.get(nullptr)) return fail();
        largest = std::max({largest, a, b});
      }
      if (largest > *nnode) {  // an edge naming a node the grid does not hold
        ug3::error("*** ERROR : 2D grid file boundary edge node %i is beyond the %i nodes of the grid ***", largest,
                   *nnode);
        return read_fail(in, "error reading 2D grid file boundary data");
      }
      *limit = largest;
    }
    adjust();
    return 0;
  }
  // Done before the edges are read, so that their range check uses the limited node count that the
  // caller's arrays were sized for.
  adjust();
  if (!in.mark_is(12 * std::int64_t(n))) return fail();
  for (int e = 1; e <= n; ++e) {
    // The ID is consumed even if the caller has no array for it, since it stands between the nodes
    // of neighbouring edges.
    if (!in.get(&inibe[2 * e]) || !in.get(&inibe[2 * e + 1]) || !in.get(idibe ? &idibe[e] : nullptr)) return fail();
    for (int k = 0; k < 2; ++k)
      if (inibe[2 * e + k] < 1 || inibe[2 * e + k] > *nnode) {
        ug3::error("*** ERROR : 2D grid file boundary edge %i names node %i of %i nodes ***", e, inibe[2 * e + k],
                   *nnode);
        return fail();
      }
  }
  if (!in.mark_is(12 * std::int64_t(n))) return fail();
  // Without an array for the BC flags the reader stops here and leaves dnode1 and dnode2 as the
  // caller set them. ug2_read_grid_file therefore fills them with zeros beforehand.
  if (!ibcibe) return 0;
  // the optional sections: each read whole or not at all, a missing one filled
  bool whole = in.skip_mark();
  for (int e = 1; e <= n && whole; ++e) whole = in.get(&ibcibe[e]);
  whole = whole && in.skip_mark();
  // A section that broke off midway is overwritten from its first entry, so the caller sees either
  // all flags of the file or -1 throughout.
  if (!whole) std::fill(ibcibe + 1, ibcibe + n + 1, -1);
  // The flag whole carries over from section to section: after one failure the stream position
  // means nothing, so the sections behind it are filled instead of read.
  for (double* d : {dnode1, dnode2}) {
    if (!d) {
      // A dnode1 the caller doesn't want is not read past, so dnode2 can't be located and gets
      // zeros.
      whole = false;
      continue;
    }
    whole = whole && in.skip_mark();
    for (int i = 1; i <= *nnode && whole; ++i) whole = in.get_real(&d[i]);
    whole = whole && in.skip_mark();
    if (!whole) std::fill(d + 1, d + *nnode + 1, 0.0);
  }
  return 0;
}

// ---- the ".mesh" hooks ----------------------------------------------------------------------------

void ug2_mesh_register_read_grid(Ug2ReadMeshHook f) { mesh_hooks.read = f; }
void ug2_mesh_register_write_grid(Ug2WriteMeshHook f) { mesh_hooks.write = f; }
// Assigning a new MeshHooks sets both slots back to null.
void ug2_mesh_hooks_reset() { mesh_hooks = MeshHooks{}; }
void ug2_check_read_write_mesh(int* read, int* write) {
  *read = mesh_hooks.read ? 1 : 0;
  *write = mesh_hooks.write ? 1 : 0;
}

int ug2_read_mesh(const char* name, int task, int* limit, int* nnode, int* nbedge, int* nquad, int* nelem, int* idibe,
                  int* inibe, void* none, int* iniq, int* iniel, double* x) {
  // Like the UGRID reader, this returns 1 on failure; ug2_read_grid_file turns a nonzero result
  // into its own code 237.
  if (!mesh_hooks.read) return write_fail("MESH grid file type is not available");
  // The hook gets the file name and not a stream, and it is called once for each task, first to
  // count and then to fill.
  return mesh_hooks.read(name, task, limit, nnode, nbedge, nquad, nelem, idibe, inibe, none, iniq, iniel, x);
}

int ug2_write_mesh(const char* name, int nnode, int nbedge, int nquad, int nelem, int* idibe, int* inibe, void* none,
                   int* iniq, int* iniel, double* x) {
  // The result 1 becomes 236 in ug2_write_grid_file, as does any nonzero result of the hook.
  if (!mesh_hooks.write) return write_fail("MESH grid file type is not available");
  return mesh_hooks.write(name, nnode, nbedge, nquad, nelem, idibe, inibe, none, iniq, iniel, x);
}

// ---- files by name --------------------------------------------------------------------------------

int ug2_write_grid_file(const char* name, int mmsg, int nbedge, int nnode, int nquad, int nelem, int* inibe,
                        int* ibcibe, int* idibe, int* iniq, int* iniel, double* x, double* dnode1, double* dnode2) {
  if (int err = ug_file_format_check(name)) return err;
  char type[UG_PATH_SIZE] = "";
  int format = 1, tmp = 0;
  if (ug_file_info(name, type, &format, &tmp) != 0) return ug3::fail(236, "unable to open output grid file");
  const std::string shown = ug3::display_name(name);
  const bool monitor = ug_file_status_monitor_flag() == 1;
  if (monitor)
    ug3::message("ug2_write_grid_file: writing file with File_Name=%s File_Type=%s File_Format=%i", shown.c_str(),
                 type, format);
  // The summary is left out for temporary files even if messages are on.
  if (mmsg > 0 && !tmp) {
    ug_message(" ");
    ug_message("UG2      : OUTPUT GRID");
    ug_message(" ");
    ug3::message("UG2      : Grid File Name    = %s", shown.c_str());
    ug3::message("UG2      : Boundary Edges    =%10i", nbedge);
    ug3::message("UG2      : Nodes             =%10i", nnode);
    ug3::message("UG2      : Quad Faces        =%10i", nquad);
    ug3::message("UG2      : Tria Faces        =%10i", nelem);
    ug_message(" ");
  }
  const std::string t = type;
  // Handled before a stream is opened, because the hook works from the file name.
  if (t == ".mesh" || t == ".meshb")
    return ug2_write_mesh(name, nnode, nbedge, nquad, nelem, idibe, inibe, nullptr, iniq, iniel, x) ? 236 : 0;
  if (t != ".ugrid") return ug3::fail(236, "unknown output grid file type");
  FILE* s = nullptr;
  if (tmp) {
    if (monitor) ug_message("ug2_write_grid_file: opening TMP file");
    s = ug_fopen(name, "tmp");
  } else {
    // Must come before the file is opened with "w", which empties an existing file.
    ug_backup_file(name);
    if (monitor) ug_message("ug2_write_grid_file: opening regular file");
    s = ug_fopen(name, "w");
  }
  if (!s) {
    ug3::fail(236, "unable to open output grid file");
    ug_file_error_text(name, "could not be opened for writing");
    return 236;
  }
  // Both sections go to the same stream in this order, and the boundary data is not attempted
  // after a failed UGRID section.
  bool ok = ug2_write_ugrid(s, format, nnode, nquad, nelem, iniq, iniel, x) == 0 &&
            ug2_write_gdata(s, format, nbedge, nnode, nquad, nelem, inibe, ibcibe, idibe, dnode1, dnode2) == 0;
  // A temporary file is rewound and left open so that its content can be read back. A regular file
  // is closed, and the result counts, because buffered data may be written only then. A close
  // error after an earlier failure is not reported a second time.
  if (tmp)
    ug_rewind(s);
  else if (ug_fclose(s) != 0 && ok) {
    ug3::error("*** ERROR 236 : error writing 2D grid file ***");
    ug_file_error(name, errno);
    ok = false;
  }
  return ok ? 0 : 236;
}

int ug2_read_grid_file(const char* name, int mmsg, int want_dnode2, int want_dnode1, int want_ibcibe, int want_idibe,
                       int boundary_only, int split_quads, int* nbedge, int* nnode, int* nquad, int* nelem, int** inibe,
                       int** ibcibe, int** idibe, int** iniq, int** iniel, double** x, double** dnode1,
                       double** dnode2) {
  // the caller's pointers start empty, so that a failed read leaves nothing to free
  *inibe = *ibcibe = *idibe = *iniq = *iniel = nullptr;
  *x = *dnode1 = *dnode2 = nullptr;
  if (int err = ug_file_format_check(name)) return err;
  char type[UG_PATH_SIZE] = "";
  int format = 1, tmp = 0;
  if (ug_file_info(name, type, &format, &tmp) != 0) return ug3::fail(237, "error opening UG2 grid file");
  const std::string shown = ug3::display_name(name);
  const bool monitor = ug_file_status_monitor_flag() == 1, talk = mmsg > 0 && !tmp;
  if (monitor)
    ug3::message("ug2_read_grid_file: reading file with File_Name=%s File_Type=%s File_Format=%i", shown.c_str(), type,
                 format);
  if (talk) {
    ug_message(" ");
    ug_message("UG2      : INPUT GRID");
    ug_message(" ");
    ug_message("UG2      : Reading Data");
    ug_message(" ");
  }
  *nbedge = *nnode = *nquad = *nelem = 0;
  // The -1 asks ug2_read_gdata to find the largest boundary node in the first pass and to put it
  // here for the second.
  int limit = boundary_only ? -1 : 0;
  const std::string t = type;
  const bool mesh = t == ".mesh" || t == ".meshb";
  if (!mesh && t != ".ugrid") {
    ug3::fail(237, "unknown input grid file type");
    ug_file_error_text(name, "not a grid file type");
    return 237;
  }
  FILE* s = nullptr;
  // For a mesh type s stays null, which the later steps use to skip closing and rewinding.
  if (!mesh) {
    if (tmp) {
      if (monitor) ug_message("ug2_read_grid_file: opening TMP file");
      s = ug_fopen(name, "r_tmp");
    } else {
      if (monitor) ug_message("ug2_read_grid_file: opening regular file");
      s = ug_fopen(name, "r");
    }
    if (!s) {
      ug3::fail(237, "error opening UG2 grid file");
      ug_file_error_text(name, "could not be opened for reading");
      return 237;
    }
  }
  // A temporary file is rewound instead of closed, so it can be read again. Clearing s turns a
  // second call into a no-op.
  auto close = [&] {
    if (!s) return;
    if (tmp)
      ug_rewind(s);
    else
      ug_fclose(s);
    s = nullptr;
  };
  // Sets the pointers back to null after freeing, which restores the state the caller had on
  // entry.
  auto release = [&] {
    for (int** p : {inibe, ibcibe, idibe, iniq, iniel}) ug_free(*p), *p = nullptr;
    for (double** p : {x, dnode1, dnode2}) ug_free(*p), *p = nullptr;
  };
  // The first pass gets the counts while the array pointers are still null; the arrays are then
  // allocated, and the second pass fills them.
  for (int task = 1; task <= 2; ++task) {
    int err = 0;
    if (mesh) {
      err = ug2_read_mesh(name, task, &limit, nnode, nbedge, nquad, nelem, *idibe, *inibe, nullptr, *iniq, *iniel, *x);
    } else {
      // The UGRID section comes first in the file and also sets *nnode, which the boundary reader
      // checks against. It puts the header's counts back in each pass, so the limit has to be
      // applied again in the second.
      err = ug2_read_ugrid(s, format, task, limit, nnode, nquad, nelem, *iniq, *iniel, *x);
      if (!err)
        err = ug2_read_gdata(s, format, task, nbedge, &limit, nnode, nquad, nelem, *inibe, *ibcibe, *idibe, *dnode1,
                             *dnode2);
    }
    if (err) {
      if (!mesh) ug_file_error_text(name, "the grid file is not a valid 2-D grid");
      close();
      // In the first pass nothing has been allocated yet.
      if (task == 2) release();
      return 237;
    }
    // Repeated after each pass, because the reader has just set the face counts from the header
    // again.
    if (boundary_only) *nquad = *nelem = 0;
    if (task == 2) break;
    // The second pass parses the file again from its header.
    if (s) ug_rewind(s);
    if (talk) {
      ug3::message("UG2      : Grid File Name    = %s", shown.c_str());
      ug3::message("UG2      : Boundary Edges    =%10i", *nbedge);
      ug3::message("UG2      : Nodes             =%10i", *nnode);
      ug3::message("UG2      : Quad Elements     =%10i", *nquad);
      ug3::message("UG2      : Tria Elements     =%10i", *nelem);
    }
    // Shared by all the allocations below and tested once after the last. Each array has one extra
    // entry because the numbering starts at 1: 10 edges need 2 * 11 ints in inibe.
    int e = 0;
    *inibe = static_cast<int*>(ug_malloc(&e, 2 * (std::size_t(*nbedge) + 1) * sizeof(int)));
    // An optional array that isn't wanted stays null, which tells ug2_read_gdata to drop the
    // values or to stop before them.
    if (want_ibcibe) *ibcibe = static_cast<int*>(ug_malloc(&e, (std::size_t(*nbedge) + 1) * sizeof(int)));
    if (want_idibe) *idibe = static_cast<int*>(ug_malloc(&e, (std::size_t(*nbedge) + 1) * sizeof(int)));
    *iniq = static_cast<int*>(ug_malloc(&e, 4 * (std::size_t(*nquad) + 1) * sizeof(int)));
    *iniel = static_cast<int*>(ug_malloc(&e, 3 * (std::size_t(*nelem) + 1) * sizeof(int)));
    *x = static_cast<double*>(ug_malloc(&e, 2 * (std::size_t(*nnode) + 1) * sizeof(double)));
    if (want_dnode1) *dnode1 = static_cast<double*>(ug_malloc(&e, (std::size_t(*nnode) + 1) * sizeof(double)));
    if (want_dnode2) *dnode2 = static_cast<double*>(ug_malloc(&e, (std::size_t(*nnode) + 1) * sizeof(double)));
    if (e > 0) {
      close();
      release();
      return ug3::fail(100213, "unable to malloc grid data arrays");
    }
    // These defaults remain where the reader returns before the optional sections, as it does when
    // no BC flags are wanted.
    if (*dnode2) std::fill(*dnode2 + 1, *dnode2 + *nnode + 1, 0.0);
    if (*dnode1) std::fill(*dnode1 + 1, *dnode1 + *nnode + 1, 0.0);
    if (*ibcibe) std::fill(*ibcibe + 1, *ibcibe + *nbedge + 1, -1);
  }
  close();
  if (boundary_only) {
    int* map = nullptr;
    int nb = 0;
    // Works on the edges and the per-node arrays together and gives the new node count in nb. The
    // node map it also returns isn't needed here and is freed at once.
    if (int err = ug2_bnd_nodes(1, &nb, *nnode, *nbedge, *inibe, &map, *dnode1, *dnode2, *x)) return err;
    ug_free(map);
    *nnode = nb;
    if (talk) ug3::message("UG2      : Nodes             =%10i", *nnode);
  }
  // Both counts and the address of iniel are passed, so the triangle array may be replaced; use
  // *iniel and the counts as they are after the call.
  if (split_quads && *nquad > 0) {
    if (int err = ug2_qtria(nelem, nquad, iniel, *iniq, *x)) return err;
    if (talk) {
      ug3::message("UG2      : Quad Elements     =%10i", *nquad);
      ug3::message("UG2      : Tria Elements     =%10i", *nelem);
    }
  }
  if (talk) ug_message(" ");
  return 0;
}

// ---- error files ----------------------------------------------------------------------------------

void ug2_write_edge_grid_error_file(const char* case_name, int error, int nbedge, int nnode, const int* ierribe,
                                    const int* inibe, const double* x) {
  // Only codes from 200000 to 299999 lead to a file. The edge checks return such codes in marking
  // mode: 200212 writes one, while 241, the same fault without marking, does not.
  if (error < 200000 || error > 299999) return;
  // The sign of the first entry tells what ierribe holds: a positive one means a list of node
  // numbers, otherwise the entries are marks per edge, negative for a suspect edge.
  const bool nodes = nbedge >= 1 && ierribe[1] > 0;
  const std::string name = std::string(case_name) + (nodes ? ".FAIL.node" : ".FAIL.ugrid");
  const char* n = name.c_str();
  if (nodes) {
    ug3::error("*** see file %s ***", n);
    ug_error_message("*** this file contains a list of nodes which are not ***");
    ug_error_message("*** included in the boundary edges ***");
    ug_error_message("*** each line of the file contains the node index ***");
    ug_error_message("*** followed by the coordinates ***");
  } else {
    ug3::error("*** see UGRID boundary edge grid file %s ***", n);
    ug_error_message("*** boundary edges that may be causing error have an ID of -1 ***");
    ug_error_message("*** or are nearby those with an ID of -1 ***");
  }
  ug_backup_file(n);
  FILE* f = ug_fopen(n, "w");
  if (!f) {
    ug3::error("*** unable to open and write file %s ***", n);
    return;
  }
  bool ok = true;
  if (nodes) {
    // The loop is bounded by both counts, since the list sits in the per-edge array and can't name
    // more nodes than exist. Entries that are no valid node number are passed over.
    for (int i = 1; i <= std::min(nnode, nbedge) && ok; ++i) {
      const int v = ierribe[i];
      if (v > 0 && v <= nnode) ok = std::fprintf(f, "%i %g %g\n", v, x[2 * v], x[2 * v + 1]) >= 0;
    }
    if (!ok) ug3::error("*** unable to write file %s ***", n);
  } else {
    // Same text layout as an edge grid from ug2_write_ugrid and ug2_write_gdata: a header with no
    // faces, the nodes, the edge count, then the edges. The mark takes the place of the edge ID,
    // -1 for suspect edges and 0 for the rest.
    ok = std::fprintf(f, "%i 0 0 0 0 0 0\n", nnode) >= 0;
    for (int i = 1; i <= nnode && ok; ++i) ok = std::fprintf(f, "%g %g 0.\n", x[2 * i], x[2 * i + 1]) >= 0;
    ok = ok && std::fprintf(f, "%i\n", nbedge) >= 0;
    for (int e = 1; e <= nbedge && ok; ++e)
      ok = std::fprintf(f, "%i %i %i\n", inibe[2 * e], inibe[2 * e + 1], ierribe[e] < 0 ? -1 : 0) >= 0;
    if (!ok) ug3::error("*** error writing file %s ***", n);
  }
  // The stream is closed whether or not the writes worked; a close error is reported only if no
  // write error was.
  if (ug_fclose(f) != 0 && ok) ug3::error("*** error writing file %s ***", n);
}
