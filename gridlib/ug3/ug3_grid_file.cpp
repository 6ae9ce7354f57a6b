// Grid files by name: type, format and TMP mode from the name, backups, the grid summaries, UGRID
// files through their reader and writer with the grid data that follow them, and the hook slots
// that carry ".mesh"/".meshb" grids and ".sol"/".solb" function files to an application.
//
// Every failure prints its error line (338 reading, 340 writing) and a line naming the file; a
// failed read hands back no arrays, and a grid file write cannot begin while a streamed one is
// open.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

struct GridFileState {
  FILE* grid_file = nullptr;  // the stream of a streamed write between its tasks
  std::string open_name;      // its file's name
  Ug3ReadMeshHook read_mesh = nullptr;
  Ug3P2ReadMeshHook p2_read_mesh = nullptr;
  Ug3ReadSolHook read_sol = nullptr;
  Ug3WriteMeshHook write_mesh = nullptr;
  Ug3P2WriteMeshHook p2_write_mesh = nullptr;
  Ug3WriteSolHook write_sol = nullptr;
};
GridFileState gf;

constexpr std::int64_t gf_max_record = std::numeric_limits<std::int32_t>::max();

int gf_fail(int code, const char* text, const std::string& name, int error_number) {
  ug3::fail(code, text);
  ug_file_error(name.c_str(), error_number);
  return code;
}

int gf_fail(int code, const char* text, const std::string& name, const char* reason) {
  ug3::fail(code, text);
  ug_file_error_text(name.c_str(), reason);
  return code;
}

bool gf_is_type(const char* type, const char* what) { return std::strcmp(type, what) == 0; }

void gf_summary(const char* title, const std::string& shown, bool with_total, int nnode, int nquad, int nbface,
             int nelemc8, int nelemc5, int nelemc6, int nelem) {
  ug_message(" ");
  ug3::message("UG3      : %s", title);
  ug_message(" ");
  ug3::message("UG3      : Grid File Name    = %s", shown.c_str());
  ug3::message("UG3      : Quad Surface Faces=%10i", nquad);
  ug3::message("UG3      : Tria Surface Faces=%10i", nbface);
  ug3::message("UG3      : Nodes             =%10i", nnode);
  if (with_total) ug3::message("UG3      : Total Elements    =%10i", nelemc8 + nelemc5 + nelem + nelemc6);
  ug3::message("UG3      : Hex Elements      =%10i", nelemc8);
  ug3::message("UG3      : Pent_5 Elements   =%10i", nelemc5);
  ug3::message("UG3      : Pent_6 Elements   =%10i", nelemc6);
  ug3::message("UG3      : Tet Elements      =%10i", nelem);
  ug_message(" ");
}

// Block writes of a fill value or of entries 1..n of an array, in the file's form.
struct GdataOut {
  FILE* s;
  int format;
  bool text() const { return format == 1; }
  bool framed() const { return format == 2 || format == 3; }
  bool floats() const { return format == 3 || format == 5; }
  bool count(int c) const { return ug_fwrite(&c, sizeof(int), 1, s) == 1; }
  // a record-framed section is a record also when it is empty
  bool ints(int* a, int fill, int n) const {
    if (n < 0) n = 0;
    if (framed() && !count(4 * n)) return false;
    if (text()) {
      for (int i = 1; i <= n; ++i)
        if (std::fprintf(s, "%i\n", a ? a[i] : fill) < 0) return false;
    } else if (a) {
      if (n > 0 && ug_fwrite(a + 1, sizeof(int), std::size_t(n), s) != std::size_t(n)) return false;
    } else {
      int block[1024];
      std::fill(block, block + 1024, fill);
      for (int done = 0; done < n;) {
        int k = std::min(n - done, 1024);
        if (ug_fwrite(block, sizeof(int), std::size_t(k), s) != std::size_t(k)) return false;
        done += k;
      }
    }
    return !framed() || count(4 * n);
  }
  bool reals(double* a, int n) const {
    if (n < 0) n = 0;
    const int bytes = floats() ? 4 * n : 8 * n;
    if (framed() && !count(bytes)) return false;
    for (int i = 1; i <= n; ++i) {
      double v = a ? a[i] : 0.0;
      bool ok = true;
      if (text()) {
        ok = a ? std::fprintf(s, "%.15g\n", v) >= 0 : std::fprintf(s, "0.0\n") >= 0;
      } else if (floats()) {
        float f = float(v);
        ok = ug_fwrite(&f, sizeof(float), 1, s) == 1;
      } else {
        ok = ug_fwrite(&v, sizeof(double), 1, s) == 1;
      }
      if (!ok) return false;
    }
    return !framed() || count(bytes);
  }
};

struct GdataIn {
  FILE* s;
  int format;
  bool text() const { return format == 1; }
  bool framed() const { return format == 2 || format == 3; }
  bool floats() const { return format == 3 || format == 5; }
  bool count() const {
    int c = 0;
    return ug_fread(&c, sizeof(int), 1, s) == 1;
  }
  // n integers into a[1..n] (a null: read and dropped), each through `take`; false when cut short
  template <class Take>
  bool ints(int* a, int n, Take&& take) const {
    if (framed() && !count()) return false;
    for (int i = 1; i <= n; ++i) {
      int v = 0;
      bool ok = text() ? ug_read_text_int(s, &v) == 1 : ug_fread(&v, sizeof(int), 1, s) == 1;
      if (!ok) return false;
      v = take(v);
      if (a) a[i] = v;
    }
    return !framed() || count();
  }
  bool reals(double* a, int n) const {
    if (framed() && !count()) return false;
    for (int i = 1; i <= n; ++i) {
      double v = 0;
      bool ok = true;
      if (text()) {
        ok = ug_read_text_double(s, &v) == 1;
      } else if (floats()) {
        float f = 0;
        ok = ug_fread(&f, sizeof(float), 1, s) == 1;
        v = f;
      } else {
        ok = ug_fread(&v, sizeof(double), 1, s) == 1;
      }
      if (!ok) return false;
      if (a) a[i] = v;
    }
    return !framed() || count();
  }
};

template <class T>
void gf_release(T** p) {
  if (!p) return;
  ug_free(*p);
  *p = nullptr;
}

}  // namespace

int ug3_write_gdata(FILE* stream, int format, int nnode, int nquad, int nbface, int* ibcibf, int* irfibf,
                    double* dnode1, double* dnode2) {
  if (!ibcibf && !irfibf && !dnode1 && !dnode2) return 0;
  const GdataOut o{stream, format < 0 ? -format : format};
  const int nf = nbface + nquad;
  bool ok = o.ints(irfibf, 0, nf) && o.ints(ibcibf, 1, nf) && o.reals(dnode1, nnode) && o.reals(dnode2, nnode);
  return ok ? 0 : 1;
}

void ug3_read_gdata(FILE* stream, int format, int nnode, int nquad, int nbface, int* ibcibf, int* irfibf,
                    double* dnode1, double* dnode2) {
  const GdataIn in{stream, format < 0 ? -format : format};
  const int nf = nbface + nquad;
  if (irfibf) std::fill(irfibf + 1, irfibf + nf + 1, 0);
  if (ibcibf) std::fill(ibcibf + 1, ibcibf + nf + 1, 0);
  if (dnode1) std::fill(dnode1 + 1, dnode1 + nnode + 1, 0.0);
  if (dnode2) std::fill(dnode2 + 1, dnode2 + nnode + 1, 0.0);
  if (!in.ints(irfibf, nf, [](int v) { return v < 1 ? 0 : (v > 7 ? 7 : v); })) return;
  if (!in.ints(ibcibf, nf, [](int v) { return v; })) return;
  if (nnode == 0 || !in.reals(dnode1, nnode)) return;
  in.reals(dnode2, nnode);
}

int ug3_write_grid_file(const char* name, int mmsg, int task, int nelembl, int nnode, int nquad, int nbface,
                        int nelemc8, int nelemc5, int nelemc6, int nelem, int* idibf, int* iniq, int* inibf,
                        int* inielc8, int* idiel, int* inielc5, int* inielc6, int* iniel, double* x) {
  return ug3_write_grid_file2(name, mmsg, 0, task, nelembl, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem,
                              nullptr, idibf, nullptr, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel, x,
                              nullptr, nullptr);
}

int ug3_write_grid_file2(const char* name, int mmsg, int gdata, int task, int nelembl, int nnode, int nquad,
                         int nbface, int nelemc8, int nelemc5, int nelemc6, int nelem, int* ibcibf, int* idibf,
                         int* irfibf, int* iniq, int* inibf, int* inielc8, int* idiel, int* inielc5, int* inielc6,
                         int* iniel, double* x, double* dnode1, double* dnode2) {
  const bool header = task == -1 || task == 1;
  // a second write may not begin while a streamed one is open: its byte order and state stay
  if (header && gf.grid_file) {
    ug3::fail(340, "error opening grid file");
    ug_file_error_text(name, ("a streamed write of " + gf.open_name + " is still in progress").c_str());
    return 340;
  }
  if (int code = ug_file_format_check(name)) return code;
  char type[UG_PATH_SIZE] = "";
  int format = 1, tmp = 0;
  if (ug_file_info(name, type, &format, &tmp) != 0) return gf_fail(340, "error opening grid file", name, "name too long");
  const std::string shown = ug3::display_name(name);
  if (ug_file_status_monitor_flag())
    ug3::message("ug3_write_grid_file: writing file with File_Name=%s File_Type=%s File_Format=%i Write_Task_Flag=%i",
                 shown.c_str(), type, format, task);
  if (header && mmsg > 0 && !tmp)
    gf_summary("OUTPUT GRID", shown, true, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem);
  if (gf_is_type(type, ".ugrid")) {
    const std::string tmp_name = std::string(name) + "+";
    if (header) {
      if (format == 2) {
        std::int64_t bytes = 24 * std::int64_t(nnode) + 16 * std::int64_t(nbface) + 20 * std::int64_t(nquad) +
                             16 * std::int64_t(nelem) + 20 * std::int64_t(nelemc5) + 24 * std::int64_t(nelemc6) +
                             32 * std::int64_t(nelemc8);
        std::int64_t ids = 4 * (std::int64_t(nelem) + nelemc5 + nelemc6 + nelemc8);
        if (bytes > gf_max_record || (idiel && ids > gf_max_record))
          return gf_fail(340, "error writing UGRID grid file", name, "a record over 2147483647 bytes");
      }
      if (tmp) {
        if (ug_file_status_monitor_flag()) ug_message("ug3_write_grid_file: opening file in TMP file mode");
        gf.grid_file = ug_fopen(tmp_name.c_str(), "tmp");
      } else {
        ug_backup_file(name);
        if (ug_file_status_monitor_flag()) ug_message("ug3_write_grid_file: opening file in STANDARD file mode");
        gf.grid_file = ug_fopen(name, "w");
      }
      if (!gf.grid_file) return gf_fail(340, "error opening grid file", name, errno);
      gf.open_name = name;
    }
    if (!gf.grid_file) return gf_fail(340, "error opening grid file", name, "no streamed write in progress");
    bool ok = ug3_write_ugrid(gf.grid_file, format, task, nelembl, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6,
                              nelem, idibf, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel, x) == 0;
    if (ok && gdata)
      ok = ug3_write_gdata(gf.grid_file, format, nnode, nquad, nbface, ibcibf, irfibf, dnode1, dnode2) == 0;
    int reason = ok ? 0 : (std::ferror(gf.grid_file) ? errno : 0);
    if (ok && (task == -10 || task == 1)) {
      if (tmp) {
        ug_rewind(gf.grid_file);
      } else if (ug_fclose(gf.grid_file) != 0) {
        gf.grid_file = nullptr;
        gf.open_name.clear();
        return gf_fail(340, "error writing UGRID grid file", name, errno);
      }
      gf.grid_file = nullptr;
      gf.open_name.clear();
    }
    if (!ok) {
      ug_fclose(gf.grid_file);
      gf.grid_file = nullptr;
      gf.open_name.clear();
      ug3_write_ugrid_reset();
      if (reason)
        return gf_fail(340, "error writing UGRID grid file", name, reason);
      return gf_fail(340, "error writing UGRID grid file", name, "write failed");
    }
    return 0;
  }
  if (gf_is_type(type, ".mesh") || gf_is_type(type, ".meshb")) {
    if (ug3_write_mesh(name, task, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem, idibf, iniq, inibf,
                       inielc8, idiel, inielc5, inielc6, iniel, x) != 0)
      return gf_fail(340, "error writing MESH/MESHB grid file", name, "write failed");
    return 0;
  }
  ug3::fail(340, "illegal grid file type");
  ug_error_message("*** only UGRID, MESH and MESHB file types are supported ***");
  ug_file_error_text(name, "not a grid file type");
  return 340;
}

int ug3_read_grid_file(const char* name, int mmsg, int vol_id, int* nnodeb, int* nnode, int* nquad, int* nbface,
                       int* nelemc8, int* nelemc5, int* nelemc6, int* nelem, int** idibf, int** iniq, int** inibf,
                       int** inielc8, int** idiel, int** inielc5, int** inielc6, int** iniel, double** x) {
  return ug3_read_grid_file2(name, mmsg, 0, vol_id, nnodeb, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem,
                             nullptr, idibf, nullptr, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel, x,
                             nullptr, nullptr);
}

int ug3_read_grid_file2(const char* name, int mmsg, int gdata, int vol_id, int* nnodeb, int* nnode, int* nquad,
                        int* nbface, int* nelemc8, int* nelemc5, int* nelemc6, int* nelem, int** ibcibf, int** idibf,
                        int** irfibf, int** iniq, int** inibf, int** inielc8, int** idiel, int** inielc5,
                        int** inielc6, int** iniel, double** x, double** dnode1, double** dnode2) {
  if (int code = ug_file_format_check(name)) return code;
  char type[UG_PATH_SIZE] = "";
  int format = 1, tmp = 0;
  if (ug_file_info(name, type, &format, &tmp) != 0) return gf_fail(338, "error opening grid file", name, "name too long");
  const std::string shown = ug3::display_name(name);
  if (ug_file_status_monitor_flag())
    ug3::message("ug3_read_grid_file: reading file with File_Name=%s File_Type=%s File_Format=%i", shown.c_str(),
                 type, format);
  const bool ugrid = gf_is_type(type, ".ugrid");
  if (!ugrid && !gf_is_type(type, ".mesh") && !gf_is_type(type, ".meshb")) {
    ug3::fail(338, "illegal grid file type");
    ug_error_message("*** only UGRID, MESH and MESHB file types are supported ***");
    ug_file_error_text(name, "not a grid file type");
    return 338;
  }
  if (!gdata) ibcibf = irfibf = nullptr, dnode1 = dnode2 = nullptr;
  if (!vol_id) idiel = nullptr;
  // the arrays this call allocated, released on a failure of the data pass
  auto release_all = [&] {
    for (int** p : {ibcibf, idibf, irfibf, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel}) gf_release(p);
    for (double** p : {x, dnode1, dnode2}) gf_release(p);
  };
  const std::string tmp_name = std::string(name) + "+";
  for (int pass = 1; pass <= 2; ++pass) {
    int code = 0;
    if (ugrid) {
      FILE* stream = nullptr;
      if (tmp) {
        if (ug_file_status_monitor_flag()) ug_message("ug3_read_grid_file: opening file in TMP file mode");
        stream = ug_fopen(tmp_name.c_str(), "r_tmp");
        if (stream) ug_rewind(stream);
      } else {
        if (ug_file_status_monitor_flag()) ug_message("ug3_read_grid_file: opening file in STANDARD file mode");
        stream = ug_fopen(name, "r");
      }
      if (!stream) {
        int reason = errno;
        if (pass == 2) release_all();
        return gf_fail(338, "error opening grid file", name, reason);
      }
      auto at = [](int** p) { return p ? *p : nullptr; };
      code = ug3_read_ugrid(stream, format, pass, nnodeb, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem,
                            at(idibf), at(iniq), at(inibf), at(inielc8), at(idiel), at(inielc5), at(inielc6),
                            at(iniel), x ? *x : nullptr);
      if (code == 0 && pass == 2 && gdata)
        ug3_read_gdata(stream, format, *nnode, *nquad, *nbface, at(ibcibf), at(irfibf), dnode1 ? *dnode1 : nullptr,
                       dnode2 ? *dnode2 : nullptr);
      if (tmp)
        ug_rewind(stream);
      else
        ug_fclose(stream);
    } else {
      auto at = [](int** p) { return p ? *p : nullptr; };
      code = ug3_read_mesh(name, pass, nnodeb, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem, at(idibf),
                           at(iniq), at(inibf), at(inielc8), at(idiel), at(inielc5), at(inielc6), at(iniel),
                           x ? *x : nullptr);
    }
    if (code != 0) {
      if (pass == 2) release_all();
      return gf_fail(338, "error reading grid file", name, "not a readable grid file or cut short");
    }
    if (*nnodeb != 0) *nelemc8 = *nelemc5 = *nelemc6 = *nelem = 0;
    if (pass == 2) break;
    if (mmsg > 0 && !tmp)
      gf_summary("INPUT GRID", shown, false, *nnode, *nquad, *nbface, *nelemc8, *nelemc5, *nelemc6, *nelem);
    for (int** p : {ibcibf, idibf, irfibf, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel})
      if (p) *p = nullptr;
    for (double** p : {x, dnode1, dnode2})
      if (p) *p = nullptr;
    int err = 0;
    auto ints = [&](int** p, std::int64_t n) {
      if (p && n > 0) *p = static_cast<int*>(ug_realloc(&err, nullptr, std::size_t(n) * sizeof(int)));
    };
    auto reals = [&](double** p, std::int64_t n) {
      if (p && n > 0) *p = static_cast<double*>(ug_realloc(&err, nullptr, std::size_t(n) * sizeof(double)));
    };
    const std::int64_t nf = std::int64_t(*nbface) + *nquad;
    const std::int64_t nvol = std::int64_t(*nelem) + *nelemc5 + *nelemc6 + *nelemc8;
    if (nf > 0) {
      ints(idibf, nf + 1);
      ints(ibcibf, nf + 1);
      ints(irfibf, nf + 1);
    }
    if (*nbface > 0) ints(inibf, 3 * (std::int64_t(*nbface) + 1));
    if (*nquad > 0) ints(iniq, 4 * (std::int64_t(*nquad) + 1));
    if (*nelemc8 > 0) ints(inielc8, 8 * (std::int64_t(*nelemc8) + 1));
    if (nvol > 0) ints(idiel, nvol + 1);
    if (*nelemc5 > 0) ints(inielc5, 5 * (std::int64_t(*nelemc5) + 1));
    if (*nelemc6 > 0) ints(inielc6, 6 * (std::int64_t(*nelemc6) + 1));
    if (*nelem > 0) ints(iniel, 4 * (std::int64_t(*nelem) + 1));
    if (*nnode > 0) {
      reals(x, 3 * (std::int64_t(*nnode) + 1));
      reals(dnode1, std::int64_t(*nnode) + 1);
      reals(dnode2, std::int64_t(*nnode) + 1);
    }
    if (err > 0) {
      release_all();
      return gf_fail(100305, "unable to allocate required memory", name, "no memory for the grid's arrays");
    }
  }
  return 0;
}

// ---- hook slots ---------------------------------------------------------------------------------

namespace {
int not_available(const char* what) {
  ug3::error("*** ERROR : MESH %s file type is not available ***", what);
  return 1;
}
}  // namespace

int ug3_read_mesh(const char* name, int task, int* nnodeb, int* nnode, int* nquad, int* nbface, int* nelemc8,
                  int* nelemc5, int* nelemc6, int* nelem, int* idibf, int* iniq, int* inibf, int* inielc8, int* idiel,
                  int* inielc5, int* inielc6, int* iniel, double* x) {
  if (!gf.read_mesh) return not_available("grid");
  return gf.read_mesh(name, task, nnodeb, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem, idibf, iniq, inibf,
                      inielc8, idiel, inielc5, inielc6, iniel, x);
}

int ug3_write_mesh(const char* name, int task, int nnode, int nquad, int nbface, int nelemc8, int nelemc5,
                   int nelemc6, int nelem, int* idibf, int* iniq, int* inibf, int* inielc8, int* idiel, int* inielc5,
                   int* inielc6, int* iniel, double* x) {
  if (!gf.write_mesh) return not_available("grid");
  return gf.write_mesh(name, task, nnode, nquad, nbface, nelemc8, nelemc5, nelemc6, nelem, idibf, iniq, inibf,
                       inielc8, idiel, inielc5, inielc6, iniel, x);
}

int ug3_read_sol(const char* name, int pass, int nd, int* nnode, int* nscalar, int* nvector, int* nmatrix,
                 int* nmetric, char* scalar_labels, char* vector_labels, char* matrix_labels, char* metric_labels,
                 double* scalars, double* vectors, double* matrices, double* metrics) {
  if (!gf.read_sol) return not_available("function");
  return gf.read_sol(name, pass, nd, nnode, nscalar, nvector, nmatrix, nmetric, scalar_labels, vector_labels,
                     matrix_labels, metric_labels, scalars, vectors, matrices, metrics);
}

int ug3_write_sol(const char* name, int nd, int nnode, int nscalar, int nvector, int nmatrix, int nmetric,
                  double* scalars, double* vectors, double* matrices, double* metrics) {
  if (!gf.write_sol) return not_available("function");
  return gf.write_sol(name, nd, nnode, nscalar, nvector, nmatrix, nmetric, scalars, vectors, matrices, metrics);
}

int ug3_p2_read_mesh(const char* name, int task, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                     void* a7, void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14, void* a15,
                     void* a16, void* a17, void* a18, void* a19, void* a20, void* a21, void* a22, void* a23,
                     void* a24) {
  if (!gf.p2_read_mesh) return not_available("grid");
  return gf.p2_read_mesh(name, task, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                         a18, a19, a20, a21, a22, a23, a24);
}

int ug3_p2_write_mesh(const char* name, int i1, int i2, int i3, int i4, int i5, int i6, int i7, int i8, int i9,
                      void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8, void* a9,
                      void* a10, void* a11, void* a12, void* a13, void* a14, void* a15) {
  if (!gf.p2_write_mesh) return not_available("grid");
  return gf.p2_write_mesh(name, i1, i2, i3, i4, i5, i6, i7, i8, i9, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11,
                          a12, a13, a14, a15);
}

void ug3_mesh_register_read_grid(Ug3ReadMeshHook f) { gf.read_mesh = f; }
void ug3_p2_mesh_register_read_grid(Ug3P2ReadMeshHook f) { gf.p2_read_mesh = f; }
void ug3_mesh_register_read_func(Ug3ReadSolHook f) { gf.read_sol = f; }
void ug3_mesh_register_write_grid(Ug3WriteMeshHook f) { gf.write_mesh = f; }
void ug3_p2_mesh_register_write_grid(Ug3P2WriteMeshHook f) { gf.p2_write_mesh = f; }
void ug3_mesh_register_write_func(Ug3WriteSolHook f) { gf.write_sol = f; }

void ug3_check_read_write_mesh_sol(int* read_mesh, int* read_sol, int* write_mesh, int* write_sol) {
  *read_mesh = gf.read_mesh ? 1 : 0;
  *read_sol = gf.read_sol ? 1 : 0;
  *write_mesh = gf.write_mesh ? 1 : 0;
  *write_sol = gf.write_sol ? 1 : 0;
}

void ug3_p2_check_read_write_mesh_sol(int* read_mesh, int* write_mesh) {
  *read_mesh = gf.p2_read_mesh ? 1 : 0;
  *write_mesh = gf.p2_write_mesh ? 1 : 0;
}

void ug3_grid_file_reset() {
  if (gf.grid_file) ug_fclose(gf.grid_file);
  gf = GridFileState{};
  ug3_write_ugrid_reset();
}
