/*
 * Links a CAD model, read from a named file or from bytes held in the mesh record, to that record
 * and answers geometric queries on it. vardoa_openCAD opens a context, loads the model, lists its
 * faces and edges, and stores context, model and release hook in mesh->cad only once all this has
 * worked. The queries take a face or edge by its number, counted from 1 in those lists, evaluate
 * it and report through ierr, where 0 is success. They therefore fail before a link is made and
 * after cad_freelink. Two further routines append boundary vertices to the mesh arrays.
 */
#include "cad/vardoa_cad.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "cad/vardoa_occ.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_openread.hpp"

namespace {

// A record that exists and is set up (the kernel's handle points back at it).
bool ready(const msh* m) { return m && m->self == m; }

// Null stands for a record that is not set up, a missing link and a number outside 1..nface alike,
// so callers need a single test.
ego face_of(const msh* m, int32_t k) {
  return ready(m) && m->cad.faces && k >= 1 && k <= m->cad.nface ? static_cast<ego>(m->cad.faces[k - 1]) : nullptr;
}
ego edge_of(const msh* m, int32_t k) {
  return ready(m) && m->cad.edges && k >= 1 && k <= m->cad.nedge ? static_cast<ego>(m->cad.edges[k - 1]) : nullptr;
}

double len3(const double* a) { return std::sqrt(dot3(a, a)); }

// The point and first derivative of CAD edge `iline` at t (9 reals); false when the edge is not
// linked or its evaluation fails.
bool eval_edge(const msh* m, int32_t iline, double t, double* ev) {
  const ego e = edge_of(m, iline);
  return e && EG_evaluate(e, &t, ev) == eg::SUCCESS;
}

// The unit normal dS/du x dS/dv of an evaluation (18 reals), zero where it vanishes, turned by the
// face's sense.
void oriented_normal(const double* ev, int32_t sense, double* n) {
  // The evaluation holds the point in ev[0..2], dS/du in ev[3..5] and dS/dv in ev[6..8].
  crosprd_(n, ev + 3, ev + 6);
  const double l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // A vanishing cross product, as at a pole of the surface, skips the division and stays zero. The
  // squared length is taken beforehand, so scaling one component does not change the divisor of
  // the next.
  if (l2 > 0.0)
    for (int i = 0; i < 3; ++i) n[i] /= std::sqrt(l2);
  if (sense != 1)
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
}

// Reads a whole file into a new zeroed buffer of (size/4 + 1) words; false (nothing kept) when
// it cannot be opened, sized or read whole. `read` gets the bytes read, `size` the file size.
bool read_whole(const char* path, int32_t& size, int64_t& read, char*& buffer) {
  size = 0, read = 0, buffer = nullptr;
  // a regular file only (a pipe would block the open), no longer than a model's bytes may be
  std::FILE* f = vardoa_openread(path, "rb", kCadModelMostBytes);
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long n = ok ? std::ftell(f) : -1;
  ok = ok && n >= 0 && n <= kCadModelMostBytes && std::fseek(f, 0, SEEK_SET) == 0;
  // The extra word leaves at least one zero byte after the contents: 10 bytes get 12, and 8 bytes
  // also get 12.
  char* b = ok ? static_cast<char*>(std::calloc(static_cast<std::size_t>(n / 4 + 1), 4)) : nullptr;
  if (b) read = static_cast<int64_t>(std::fread(b, 1, static_cast<std::size_t>(n), f));
  std::fclose(f);
  // The size is reported even when the read then fails, so a caller must go by the return value
  // and not by the size.
  size = n > 0 ? static_cast<int32_t>(n) : 0;
  // An empty file passes: n and read are both 0 and the buffer is one zeroed word. A short read is
  // discarded whole.
  if (!b || read != n) {
    std::free(b);
    return false;
  }
  // From here the caller owns the buffer and releases it with std::free, as it comes from calloc.
  buffer = b;
  return true;
}

// Ends the run when the model the user named cannot be used.
[[noreturn]] void named_model_unusable(const char* name, int status = eg::READERR, const std::string& problem = {}) {
  cad_loadfailure(name, status, problem.c_str());
  std::fflush(stdout);
  vardoa_ioerror_();
}

// Closes a context that links no model.
void drop(ego context) {
  // Failing paths do not delete the model separately; closing its context is the one release they
  // make.
  if (context) EG_close(context);
}

}  // namespace

int vardoa_CheckEgadsLib() { return EG_hasKernel(); }

// Returns 1 with a buffer the caller must free, or 0 with a zero count and a null buffer. The read
// goes through locals because read_whole can set a size and still fail.
int32_t cad_getcadbytes(const char* path, int32_t& count, char*& buffer) {
  count = 0;
  buffer = nullptr;
  if (!path) return 0;
  int32_t size = 0;
  int64_t read = 0;
  char* b = nullptr;
  if (!read_whole(path, size, read, b)) return 0;
  count = size;
  buffer = b;
  return 1;
}

namespace {

// Lists the faces and edges of every body into the record (counting pass, then filling pass);
// false after the listing's message when a body cannot list them.
bool link_topology(ego model, CadLink& c) {
  int nbody = 0;
  ego* bodies = nullptr;
  int st = EG_getTopology(model, nullptr, nullptr, nullptr, nullptr, &nbody, &bodies, nullptr);
  if (st != eg::SUCCESS) {
    std::printf(" EG_getTopology = %d\n\n", st);
    // True with the lists still null is a separate outcome: vardoa_openCAD recognises it by the
    // null c.faces and treats it as no link.
    return true;
  }
  std::printf("  Number of bodies : %d \n", nbody);
  int64_t nface = 0, nedge = 0;
  // The first pass passes a null list pointer and gathers only counts, so the arrays can be
  // allocated once for all bodies.
  for (int b = 0; b < nbody; ++b) {
    int n = 0;
    if ((st = EG_getBodyTopos(bodies[b], nullptr, eg::FACE, &n, nullptr)) != eg::SUCCESS) {
      std::printf(" EG_getBodyTopos fails on FACE %d = %d\n", b + 1, st);
      return false;
    }
    nface += n;
    if ((st = EG_getBodyTopos(bodies[b], nullptr, eg::EDGE, &n, nullptr)) != eg::SUCCESS) {
      std::printf(" EG_getBodyTopos fails on EDGE %d = %d\n", b + 1, st);
      return false;
    }
    nedge += n;
  }
  // The totals are summed in 64 bits and must fit the 32-bit counts of the record; this exit
  // prints no message.
  if (nface > INT32_MAX / 2 || nedge > INT32_MAX / 2) return false;
  // The extra entry keeps the allocation from being of size zero, so a model without faces still
  // gets a non-null list and is not mistaken for one that was never listed.
  c.faces = static_cast<void**>(std::calloc(static_cast<std::size_t>(nface + 1), sizeof(void*)));
  c.fsense = static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(nface + 1), sizeof(int32_t)));
  c.edges = static_cast<void**>(std::calloc(static_cast<std::size_t>(nedge + 1), sizeof(void*)));
  if (!c.faces || !c.fsense || !c.edges) {
    std::printf("  ## ERROR: VARDO.A: CANNOT ALLOCATE THE CAD FACE AND EDGE LISTS \n");
    return false;
  }
  // Numbering runs on across bodies: if the first has 6 faces, the first face of the second is
  // stored at index 6 and queried as number 7.
  int64_t kf = 0, ke = 0;
  for (int b = 0; b < nbody; ++b) {
    int n = 0;
    ego* list = nullptr;
    if ((st = EG_getBodyTopos(bodies[b], nullptr, eg::FACE, &n, &list)) != eg::SUCCESS) {
      std::printf(" EG_getBodyTopos fails on FACE %d = %d\n", b + 1, st);
      return false;
    }
    // The bound on kf protects the arrays should this listing return more faces than the counting
    // pass did.
    for (int i = 0; i < n && kf < nface; ++i, ++kf) {
      c.faces[kf] = list[i];
      // The sense stays 1 if the topology query fails. Otherwise it is 1 for a forward face and -1
      // for any other, and oriented_normal flips the normal accordingly.
      c.fsense[kf] = 1;
      int mtype = 0;
      if (EG_getTopology(list[i], nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr) == eg::SUCCESS)
        c.fsense[kf] = mtype == eg::SFORWARD ? 1 : -1;
    }
    // Only the array of handles is freed; the faces themselves were copied as handles into the
    // record and live on with the model.
    EG_free(list);
    if ((st = EG_getBodyTopos(bodies[b], nullptr, eg::EDGE, &n, &list)) != eg::SUCCESS) {
      std::printf(" EG_getBodyTopos fails on EDGE %d = %d\n", b + 1, st);
      return false;
    }
    for (int i = 0; i < n && ke < nedge; ++i) c.edges[ke++] = list[i];
    EG_free(list);
  }
  c.nface = static_cast<int32_t>(kf);
  c.nedge = static_cast<int32_t>(ke);
  std::printf("  Number of patches : %d \n", c.nface);
  std::printf("  Number of edges : %d \n", c.nedge);
  return true;
}

// Frees the lists of a link that could not be completed.
void clear_lists(CadLink& c) {
  // Setting each pointer to null as it is freed makes a repeated call harmless.
  std::free(std::exchange(c.faces, nullptr));
  std::free(std::exchange(c.edges, nullptr));
  std::free(std::exchange(c.fsense, nullptr));
  c.nface = c.nedge = 0;
}

}  // namespace

// A result of 1 does not prove that a model is linked: it is also returned for a null mesh, for a
// missing kernel and for mesh bytes that cannot be loaded. Once the kernel is there, failing on a
// named model ends the run. A result of 0 comes only from a failed listing of a model taken from
// the mesh bytes.
int32_t vardoa_openCAD(const char* name, msh* mesh) {
  if (!mesh) return 1;
  CadLink& c = mesh->cad;
  // Without a name the bytes in the record are the only source; if there are none, the call
  // returns before touching an earlier link.
  if (!name && (c.nbytes <= 0 || !c.bytes)) return 1;
  if (!EG_hasKernel()) {
    std::printf("  CAD reprojection not active.\n");
    return 1;
  }
  // A model linked earlier is closed first; the bytes stay with the record.
  if (c.release) std::exchange(c.release, nullptr)(mesh);
  int major = 0, minor = 0;
  const char* kernel = "";
  EG_revision(&major, &minor, &kernel);
  std::printf("\n  Using the CAD layer %2d.%02d over OpenCASCADE %s \n", major, minor, kernel);
  ego context = nullptr;
  int st = EG_open(&context);
  if (st != eg::SUCCESS) {
    std::printf(" EG_open = %d!\n\n", st);
    if (name) named_model_unusable(name);
    return 1;
  }
  ego model = nullptr;
  if (name) {
    st = EG_loadModel(context, 0, name, &model);
    if (st != eg::SUCCESS) {
      std::printf(" EG_loadModel = %d\n\n", st);
      // The text is asked of the context, so it is copied into a string before the context is
      // closed.
      const std::string problem = EG_loadProblem(context);
      drop(context);
      named_model_unusable(name, st, problem);
    }
    std::printf("  %%%% model %s opened \n", name);
    // The file's bytes replace any taken from the input mesh.
    std::free(std::exchange(c.bytes, nullptr));
    c.nbytes = 0;
    int32_t size = 0;
    int64_t read = 0;
    char* bytes = nullptr;
    // A failure here is not fatal: the model is already loaded, and the record merely ends up with
    // no bytes of its own.
    const bool whole = read_whole(name, size, read, bytes);
    std::printf("  cad_getcadbyte : ntest %d nbystes %d \n", static_cast<int>(read), size);
    if (whole) {
      c.bytes = bytes;
      c.nbytes = size;
    }
    std::printf("   cad nbytes %d %p \n", c.nbytes, static_cast<void*>(c.bytes));
  } else {
    // The bytes remain in the record whether or not the import succeeds.
    st = EG_importModel(context, static_cast<std::size_t>(c.nbytes), c.bytes, &model);
    if (st != eg::SUCCESS) {
      std::printf(" EG_importModel = %d\n\n", st);
      if (st == eg::INCONSIST)
        std::printf("  ## WARNING: VARDO.A: THE CAD MODEL OF THE MESH FILE IS INCONSISTENT: %s: THE RUN GOES ON "
                    "WITHOUT CAD \n",
                    EG_loadProblem(context));
      else
        std::printf("  ## WARNING: VARDO.A: THE CAD BYTES OF THE MESH FILE ARE NO MODEL THIS BUILD READS (STEP, "
                    "IGES OR BREP): THE RUN GOES ON WITHOUT CAD \n");
      drop(context);
      return 1;
    }
    std::printf("  %% cad model contained is mesh file opened \n");
  }
  // The box is not used afterwards; the call serves as a check that the loaded model has an extent
  // that can be computed.
  double box[6];
  st = EG_getBoundingBox(model, box);
  if (st != eg::SUCCESS) {
    std::printf(" EG_getBoundingBox = %d\n\n", st);
    drop(context);
    if (name) named_model_unusable(name);
    return 1;
  }
  const bool listed = link_topology(model, c);
  if (!listed || c.faces == nullptr) {
    clear_lists(c);
    drop(context);
    if (name) named_model_unusable(name);
    return listed ? 1 : 0;
  }
  // The record receives the context only now, so every earlier exit closes it locally. With the
  // release hook set, the next vardoa_openCAD frees this link before making another.
  c.context = context;
  c.model = model;
  c.release = cad_freelink;
  return 1;
}

// Prints one general line and then at most one reason. A known extension with a status that no
// branch names gets the general line alone.
void cad_loadfailure(const char* name, int status, const char* problem) {
  std::printf("  ## ERROR: VARDO.A: CANNOT LOAD THE CAD MODEL %s \n", name);
  if (status == eg::INCONSIST) {
    std::printf("  ## ERROR: VARDO.A: THE CAD MODEL %s IS INCONSISTENT: %s \n", name,
                problem && problem[0] ? problem : "ITS EDGES DO NOT LIE ON ITS FACES");
    return;
  }
  std::string ext = std::filesystem::path(name).extension().string();
  // Lower case lets PART.STP match .stp. The cast to unsigned char is needed because std::tolower
  // is undefined for negative values other than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool known = ext == ".step" || ext == ".stp" || ext == ".iges" || ext == ".igs" || ext == ".brep";
  // The order decides the message: a missing kernel or file is reported before the extension is
  // looked at, and an unknown extension before a damaged file, so a .txt that fails with READERR
  // is called no STEP, IGES or BREP file.
  if (status == eg::NOCAD)
    std::printf("  ## ERROR: VARDO.A: THIS BUILD READS NO CAD MODEL: ITS CAD KERNEL IS MISSING \n");
  else if (status == eg::NOTFOUND && problem && problem[0] && std::strcmp(problem, "no such file") != 0)
    std::printf("  ## ERROR: VARDO.A: THE FILE %s CANNOT BE READ: %s \n", name, problem);
  else if (status == eg::NOTFOUND)
    std::printf("  ## ERROR: VARDO.A: THE FILE %s IS NOT FOUND \n", name);
  else if (!known)
    std::printf("  ## ERROR: VARDO.A: THE FILE %s IS NO STEP, IGES OR BREP FILE \n", name);
  else if (status == eg::READERR || status == eg::TOOLONG || status == eg::EXCEPTN || status == eg::GEOMERR)
    std::printf("  ## ERROR: VARDO.A: THE FILE %s IS DAMAGED OR TOO COMPLEX TO READ \n", name);
}

int32_t cad_writecadinmesh(int64_t file, msh* mesh) { return gmfwrtcadbytes_(file, mesh); }

// Drops the link but keeps the bytes and their count, so the model can still be written or linked
// again without a name. The lists go with the context because their handles belong to the model in
// it.
int32_t cad_freelink(msh* mesh) {
  if (!mesh) return 1;
  CadLink& c = mesh->cad;
  if (c.context) EG_close(static_cast<ego>(c.context));
  c.context = c.model = nullptr;
  clear_lists(c);
  return 1;
}

int32_t cad_setlink() { return 1; }
void cad_readcadinmesh() {}
void cad_assignCadEdges() {}
void cad_saveEgoFace(const void*) { std::printf("   warning :  cannot save patct with OpenCascade support \n"); }

namespace {

// The next vertex of the record: false when the point or boundary-point count plus one reaches its
// capacity.
bool append_vertex(msh* m, const double* xyz, int32_t type, int32_t ref, double* row) {
  if (!m || !m->coord || !m->lpoib || !m->bconi || !m->bconr) return false;
  // With nbpmax at 10, the ninth boundary point is the last one accepted. The test precedes both
  // increments, so a refused vertex leaves the counts as they were.
  if (m->nbpoi + 1 >= m->nbpmax || m->npoin + 1 >= m->npmax) return false;
  // The new point and its boundary entry refer to each other: lpoib of p holds b, and the first
  // integer of row b holds p. Both numbers start at 1, hence the - 1 in each index.
  const int32_t p = ++m->npoin, b = ++m->nbpoi;
  for (int i = 0; i < 3; ++i) m->coord[3 * int64_t(p - 1) + i] = xyz[i];
  m->lpoib[p - 1] = b;
  int32_t* bi = m->bconi + 6 * int64_t(b - 1);
  const int32_t ib[6] = {p, 0, 0, type, ref, 0};
  std::memcpy(bi, ib, sizeof ib);
  std::memcpy(m->bconr + 5 * int64_t(b - 1), row, 5 * sizeof(double));
  return true;
}

}  // namespace

int32_t cad_addmshpoint(msh* mesh, const double* xyz, int32_t type, int32_t ref) {
  double row[5] = {0, 0, 0, 0, 1};
  return append_vertex(mesh, xyz, type, ref, row) ? 1 : 0;
}

int32_t cad_addlinmshpoint(msh* mesh, const double* xyz, int32_t type, int32_t ref, const double* m, double t) {
  // Tested before the append, so that no vertex is added whose six reals would have nowhere to go.
  if (!mesh || !mesh->usrmet1) return 0;
  double row[5] = {t, 0, 0, 0, 0};
  if (!append_vertex(mesh, xyz, type, ref, row)) return 0;
  // append_vertex has already raised npoin, so npoin - 1 is the row of the new point.
  std::memcpy(mesh->usrmet1 + 6 * int64_t(mesh->npoin - 1), m, 6 * sizeof(double));
  return 1;
}

// ---- Queries ------------------------------------------------------------------------------------

void cad_evalsurf_(msh* mesh, const int32_t& isurf, double* uvn, double* xyz, int32_t& ierr) {
  // Failure is assumed first, so each early return reports it; xyz and the normal in uvn[2..4] are
  // written only on success.
  ierr = 1;
  if (!ready(mesh) || mesh->cad.nface <= 0 || !mesh->cad.fsense) return;
  const ego f = face_of(mesh, isurf);
  if (!f) return;
  double ev[18];
  if (EG_evaluate(f, uvn, ev) != eg::SUCCESS) return;
  double n[3];
  oriented_normal(ev, mesh->cad.fsense[isurf - 1], n);
  for (int i = 0; i < 3; ++i) xyz[i] = ev[i], uvn[2 + i] = n[i];
  ierr = 0;
}

// On entry uvn[0..1] may hold a starting guess and xyz the point to project. On success they hold
// the parameters and the point on the face, with the oriented normal in uvn[2..4]. On any error
// both stay unchanged.
void cad_projsurf_(msh* mesh, const int32_t& isurf, const int32_t& iguess, double* uvn, double* xyz, int32_t& ierr) {
  if (!ready(mesh)) {
    ierr = 1;
    return;
  }
  const CadLink& c = mesh->cad;
  // The first test that fails sets the code: 2 for no faces, 3 for no face list, 4 for no senses,
  // 5 for a number out of range. Codes 6 and 7 below mean a failed projection and a failed
  // evaluation.
  ierr = c.nface <= 0 ? 2 : !c.faces ? 3 : !c.fsense ? 4 : isurf < 1 || isurf > c.nface ? 5 : 0;
  if (ierr != 0) return;
  const ego f = static_cast<ego>(c.faces[isurf - 1]);
  double uv[2] = {uvn[0], uvn[1]}, hit[3];
  // The guess is used only when iguess is 1; if that search fails, the one without a guess still
  // gets its turn.
  bool found = iguess == 1 && EG_invEvaluateGuess(f, xyz, uv, hit) == eg::SUCCESS;
  if (!found) found = EG_invEvaluate(f, xyz, uv, hit) == eg::SUCCESS;
  if (!found) {
    ierr = 6;
    return;
  }
  // The projection gives no derivatives, so the face is evaluated again at the parameters found;
  // the point returned comes from this evaluation, not from hit.
  double ev[18];
  if (EG_evaluate(f, uv, ev) != eg::SUCCESS) {
    ierr = 7;
    return;
  }
  double n[3];
  oriented_normal(ev, c.fsense[isurf - 1], n);
  uvn[0] = uv[0], uvn[1] = uv[1];
  for (int i = 0; i < 3; ++i) xyz[i] = ev[i], uvn[2 + i] = n[i];
}

void cad_evalline_(msh* mesh, const int32_t& iline, const double& t, double* xyz, int32_t& ierr) {
  ierr = 1;
  if (!ready(mesh)) {
    std::printf(" null mesh \n");
  } else if (mesh->cad.nedge <= 0) {
    std::printf(" null ncadedg \n");
  } else if (!mesh->cad.edges) {
    std::printf(" null cadedg \n");
  } else if (iline < 1 || iline > mesh->cad.nedge) {
    std::printf(" invalid line  %d \n", iline);
  } else {
    double ev[9];
    // This is the one failure that prints nothing; ierr is still 1.
    if (!eval_edge(mesh, iline, t, ev)) return;
    for (int i = 0; i < 3; ++i) xyz[i] = ev[i];
    ierr = 0;
  }
}

void cad_projline_(msh* mesh, const int32_t& iline, double& t, double* xyz, int32_t& ierr) {
  ierr = 1;
  const ego e = edge_of(mesh, iline);
  if (!e) return;
  // The incoming t is not used as a starting guess. Working on tt leaves t and xyz untouched when
  // either call fails.
  double tt = 0.0, hit[3], ev[9];
  if (EG_invEvaluate(e, xyz, &tt, hit) != eg::SUCCESS) return;
  if (EG_evaluate(e, &tt, ev) != eg::SUCCESS) return;
  t = tt;
  for (int i = 0; i < 3; ++i) xyz[i] = ev[i];
  ierr = 0;
}

void cad_getedgetangent_(msh* mesh, const int32_t& iline, const double& t, double* tan, int32_t& ierr) {
  double ev[9];
  ierr = eval_edge(mesh, iline, t, ev) ? 0 : 1;
  if (ierr) return;
  const double l = len3(ev + 3);
  // A derivative of (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). Where it nearly vanishes, the
  // x axis is returned instead and ierr stays 0.
  if (l > 1e-10) {
    for (int i = 0; i < 3; ++i) tan[i] = ev[3 + i] / l;
  } else {
    tan[0] = 1.0, tan[1] = 0.0, tan[2] = 0.0;
  }
}

// Unlike cad_evalsurf_ and cad_projsurf_, this ignores the face's sense: the result follows dS/du
// x dS/dv even on a reversed face.
void cad_getfacenormal_(msh* mesh, const int32_t& isurf, const double* uv, double* nor, int32_t& ierr) {
  const ego f = face_of(mesh, isurf);
  ierr = f ? 0 : 1;
  if (!f) return;
  double ev[18];
  if (EG_evaluate(f, uv, ev) != eg::SUCCESS) {
    ierr = 1;
    return;
  }
  double a[3] = {ev[3], ev[4], ev[5]}, b[3] = {ev[6], ev[7], ev[8]};
  const double la = len3(a);
  // Without a usable dS/du both directions are replaced by the x and y axes, so the result is (0,
  // 0, 1).
  if (la <= 1e-10) {
    a[0] = 1, a[1] = 0, a[2] = 0;
    b[0] = 0, b[1] = 1, b[2] = 0;
  } else {
    for (double& x : a) x /= la;
    if (len3(b) < 1e-10) {
      // Each candidate is perpendicular to a, and at least one is not zero since a has unit
      // length. For a = (0, 0, 1) the first vanishes and the second, (0, -1, 0), is taken.
      const double cand[3][3] = {{-a[1], a[0], 0.0}, {0.0, -a[2], a[1]}, {-a[2], 0.0, a[0]}};
      int k = 0;
      while (k < 2 && len3(cand[k]) < 1e-10) ++k;
      for (int i = 0; i < 3; ++i) b[i] = cand[k][i];
    }
    const double lb = len3(b);
    for (double& x : b) x /= lb;
  }
  crosprd_(nor, a, b);
}

void cad_uvedge_(msh* mesh, const int32_t& iline, const int32_t& isurf, const int32_t& sense, const double& t,
                 double* uv, int32_t& ierr) {
  const ego e = edge_of(mesh, iline), f = face_of(mesh, isurf);
  ierr = e && f ? 0 : 1;
  if (ierr) return;
  // The result goes through a local, so uv keeps its values when the call fails.
  double out[2];
  if (EG_getEdgeUV(f, e, sense, t, out) != eg::SUCCESS) {
    ierr = 1;
    return;
  }
  uv[0] = out[0], uv[1] = out[1];
}

// Gives t1 and t2 the two ends of the edge's parameter range, in the order that matches xyz1 and
// xyz2. Distances decide for an edge with two nodes, tdir for a closed one. On an error t1 and t2
// are left alone.
void cad_uendpoints_(msh* mesh, const int32_t& iline, const double* xyz1, double& t1, const double* xyz2, double& t2,
                     const double* tdir, int32_t& ierr) {
  const ego e = edge_of(mesh, iline);
  ierr = e ? 0 : 1;
  if (!e) return;
  int mtype = 0, nnode = 0;
  double range[2];
  ego* nodes = nullptr;
  if (EG_getTopology(e, nullptr, nullptr, &mtype, range, &nnode, &nodes, nullptr) != eg::SUCCESS) {
    std::printf(" cad_getedgenodes : EG_getTopology failed for edge  %p \n", static_cast<void*>(e));
    ierr = 1;
    return;
  }
  // Nothing is read from the nodes; the queries only check that each is a valid object.
  for (int k = 0; k < nnode; ++k)
    if (EG_getTopology(nodes[k], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != eg::SUCCESS) {
      std::printf(" cad_getedgenodes : EG_getTopology failed for nodes %d edge %p \n", k, static_cast<void*>(e));
      ierr = 1;
      return;
    }
  const double tmin = range[0], tmax = range[1];
  if (mtype == eg::TWONODE) {
    double p0[9], p1[9];
    if (EG_evaluate(e, &tmin, p0) != eg::SUCCESS || EG_evaluate(e, &tmax, p1) != eg::SUCCESS) {
      ierr = 1;
      return;
    }
    auto dist = [](const double* a, const double* b) {
      const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      return len3(d);
    };
    const double d10 = dist(xyz1, p0), d20 = dist(xyz2, p0), d11 = dist(xyz1, p1), d21 = dist(xyz2, p1);
    // The smallest of the four distances decides. On a straight edge from 0 to 10 with xyz1 at 9
    // and xyz2 at 2, d10 = 9, d20 = 2, d11 = 1 and d21 = 8: d11 is smallest, so the order is
    // reversed and t1 = tmax. When a start distance is smallest or tied, the edge runs forward
    // unless xyz2 is strictly nearer the start.
    const double m = std::min(d10, d20);
    bool forward;
    if (std::min(d11, m) > d21)
      forward = true;
    else if (m > d11)
      forward = false;
    else
      forward = !(d20 < d10);
    t1 = forward ? tmin : tmax;
    t2 = forward ? tmax : tmin;
  } else if (mtype == eg::ONENODE) {
    // Both ends of a closed edge are the same point, so distances cannot tell them apart. With the
    // range 0 to 6 and tdir = {2, 1}, the product is -6 and t1 becomes 6, t2 becomes 0. Equal
    // values in tdir count as forward.
    const bool forward = (tdir[1] - tdir[0]) * (tmax - tmin) >= 0.0;
    t1 = forward ? tmin : tmax;
    t2 = forward ? tmax : tmin;
  } else {
    std::printf("  ## ERROR: cad_getuedge: degenerate edge\n");
    ierr = 1;
  }
}

// Does the work of cad_evalline_ without its messages, and takes xyz before t.
void am_getxyzfromcadu_(msh* mesh, const int32_t& iline, double* xyz, const double& t, int32_t& ierr) {
  double ev[9];
  ierr = eval_edge(mesh, iline, t, ev) ? 0 : 1;
  if (ierr) return;
  for (int i = 0; i < 3; ++i) xyz[i] = ev[i];
}

// Returns the point alone, so it does not need the face senses that cad_evalsurf_ requires.
void am_getxyzfromcaduv_(msh* mesh, const int32_t& isurf, double* xyz, const double* uv, int32_t& ierr) {
  const ego f = face_of(mesh, isurf);
  ierr = f ? 0 : 1;
  if (!f) return;
  double ev[18];
  if (EG_evaluate(f, uv, ev) != eg::SUCCESS) {
    ierr = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) xyz[i] = ev[i];
}
