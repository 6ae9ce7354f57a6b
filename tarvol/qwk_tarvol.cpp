/*
 * Runs the metric tool's modes: metrics from a solution, a function or a CAD face, sampled
 * solutions, curved surface meshes and error measures. A run opens its mesh in an Xov, checks the
 * options, maps reference nodes into the elements through polynomials and passes node values to
 * the metric or error routines. Display arrays leave slot 0 unused, so vertex v sits at 3v and
 * element e at e G, while several local arrays start with item 1. Refusals return a status after
 * an error line; qwk_exit throws instead, and the destructors of Xov and Cad then release their
 * objects.
 */
#include "tarvol/qwk_tarvol.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/vardoa_occ.hpp"
#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_nodes.hpp"
#include "highorder/qwk_simplex.hpp"
#include "kernel/locate/am_octwrap.hpp"
#include "meshio/gmflib.hpp"
#include "support/tpool.hpp"
#include "support/uti_liblapack.hpp"
#include "tarvol/qwk_adap.hpp"
#include "tarvol/qwk_egads.hpp"
#include "support/vardoa_ownfiles.hpp"
#include "tarvol/qwk_files.hpp"
#include "xov/xov_object.hpp"
#include "xov/xov_solution.hpp"

namespace {

// A file of error lines the tool appends to, one line a run: the -out name or a name made from it.
// Opened by the guarded writer: never through a link, never a pipe, a device or a file the run
// reads (its line out); null after a line naming the file.
std::FILE* open_appended(const std::string& name) {
  // Cleared so that a failure that sets no errno shows as 0 below and is reported as EIO, not with
  // a stale reason.
  errno = 0;
  std::FILE* f = run_files_open_own(name, "ZIVAVAVA", "a");
  if (!f && !(errno == EEXIST && run_files_refused(name)))
    std::printf("  ## ERROR: ZIVAVAVA: CANNOT WRITE %s: %s \n", name.c_str(), std::strerror(errno != 0 ? errno : EIO));
  return f;
}

// A display object released with its owner.
struct Xov {
  // Stays null when the interface cannot be created; open_mesh tests it before any other use of
  // the object.
  XovObject* obj = nullptr;
  char status[kXovStatusBufLen] = {};
  Xov() { xov_NewInterface(&obj); }
  ~Xov() {
    if (obj) xov_FreeInterface(&obj);
  }
  // A copy would hold the same pointer and free the object a second time.
  Xov(const Xov&) = delete;
  Xov& operator=(const Xov&) = delete;
  // A missing object or a type outside 1 to kXovKinds - 1 counts as 0, so callers can ask for a
  // type without testing first.
  int count(int type) const { return obj && type > 0 && type < kXovKinds ? obj->Nbr[type] : 0; }
};

// The CAD context of a run, closed with its owner.
struct Cad {
  ego context = nullptr, face = nullptr;
  // Carries the face pointer of the open context, so it may be used only while this Cad lives.
  QwkSurface surf;
  ~Cad() { closeCAD(&context, &face); }
  // 0 when the face is open; the failing line printed otherwise.
  int open(const QwkOptions& opt) {
    // Tested first, so that a build without a kernel gets this line whatever the geometry name is.
    if (!EG_hasKernel()) {
      std::printf("  ## ERROR: ZIVAVAVA: THIS BUILD HAS NO CAD KERNEL, THE SURFACE MODES CANNOT RUN \n");
      return 1;
    }
    if (openCAD(opt.GeoNam.c_str(), opt.body, opt.face, &context, &face) != 0) return 1;
    surf = qwk_cadSurface(face);
    return 0;
  }
};

bool open_mesh(Xov& x, const std::string& name) {
  // x.status holds the reason of a failed opening; without an object there is no reason to print,
  // hence the fixed text.
  if (!x.obj || xov_OpenMesh(x.obj, name.c_str(), x.status) != 0) {
    std::printf("\n  ## ERROR: ZIVAVAVA: %s \n", x.obj ? x.status : "cannot create the display object");
    return false;
  }
  // A coordinate that is no finite number makes every element around the vertex meaningless.
  const int nv = x.count(XovVertex);
  // Coordinates are held in double or in single precision; with neither array the loop does not
  // run.
  for (int i = 1; (x.obj->Crd || x.obj->FltCrd) && i <= nv; ++i)
    for (int c = 0; c < 3; ++c) {
      // Slot 0 is unused: the y of vertex 2 is entry 3 * 2 + 1 = 7.
      const std::size_t at = 3 * static_cast<std::size_t>(i) + c;
      const double v = x.obj->Crd ? x.obj->Crd[at] : static_cast<double>(x.obj->FltCrd[at]);
      if (!std::isfinite(v)) {
        std::printf("\n  ## ERROR: ZIVAVAVA: VERTEX %d OF %s HAS A COORDINATE THAT IS NO FINITE NUMBER (%lg) \n", i,
                    name.c_str(), v);
        return false;
      }
    }
  std::printf("\n  %% %s OPENED \n", name.c_str());
  return true;
}

// A degree within what the element library and the display interface build.
bool degree_ok(int k, const char* from) {
  if (k >= 1 && k <= kQwkMaxDegree) return true;
  // from names the solution file the degree was read in; null means that the degree came from the
  // options.
  std::printf("  ## ERROR: ZIVAVAVA: INVALID SOLUTION DEGREE %d%s%s (-pk TAKES 1 TO %d) \n", k, from ? " IN " : "",
              from ? from : "", kQwkMaxDegree);
  return false;
}

// p3p4 and p3tet let a mode hide the element types it does not take: the metric mode shows P3 and
// P4 triangles and P3 tetrahedra, the Lp error and the solution writer do not. A type with no
// element prints no line.
void print_counts(Xov& x, bool p3p4, bool p3tet) {
  std::printf("  Dimension %d  \n", x.obj->Dim);
  std::printf("  Number Of Vertices            %12d \n", x.count(XovVertex));
  struct L {
    int type;
    const char* text;
    bool show;
  } lines[] = {{4, "  Number Of Triangles           %12d \n", true},
               {12, "  Number Of P2 Triangles        %12d \n", true},
               {19, "  Number Of P3 Triangles        %12d \n", p3p4},
               {26, "  Number Of P4 Triangles        %12d \n", p3p4},
               {7, "  Number Of Tetrahedra          %12d \n", true},
               {14, "  Number Of P2 Tetrahedra       %12d \n", true},
               {21, "  Number Of P3 Tetrahedra       %12d \n", p3tet}};
  for (const L& l : lines)
    if (l.show && x.count(l.type) > 0) std::printf(l.text, x.count(l.type));
  double b[6];
  if (xov_GetMeshBoundingBox(x.obj, b, x.status) == 0)
    std::printf("  x:[%lg %lg] y:[%lg %lg] z:[%lg %lg]\n", b[0], b[1], b[2], b[3], b[4], b[5]);
}

void print_nodes(const char* head, int dim, int n, const double* ref) {
  std::printf("%s\n", head);
  qwk_printGeomtry(dim, n, ref);
}

// The folder of a file name exists (the current folder for a bare name).
// The companion linear mesh of the working folder and the name its metric is written under.
constexpr const char* kCompanion = "currentP1.mesh";
// qwk_buildpkmet checks this name before it computes and writes it as its last step.
constexpr const char* kCompanionMetric = "met.p1.sol";

// lstat looks at the name itself, so a link to nothing counts as present. Whether the mesh can be
// read shows only when it is opened.
bool companion_present() {
  struct stat st;
  return ::lstat(kCompanion, &st) == 0;
}

bool ends_with(const std::string& s, const char* end) {
  const std::size_t n = std::strlen(end);
  // The length is compared first, since s.size() - n would wrap around for a name shorter than the
  // ending.
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// The metric's file for the output name `out`, derived once: a solution name (".sol", ".solb")
// as it stands; a mesh name loses its ending and takes the solution ending of its form (".meshb"
// gives ".solb", ".mesh" ".sol"); any other name takes the ending of the form of the input mesh
// `in`.
std::string metric_name(const std::string& out, const std::string& in) {
  if (ends_with(out, ".sol") || ends_with(out, ".solb")) return out;
  if (ends_with(out, ".meshb")) return out.substr(0, out.size() - 6) + ".solb";
  if (ends_with(out, ".mesh")) return out.substr(0, out.size() - 5) + ".sol";
  // The default output name "wing.o" of an input "wing.meshb" becomes "wing.o.solb".
  return out + (ends_with(in, ".meshb") ? ".solb" : ".sol");
}

bool folder_exists(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(name).parent_path();
  std::error_code ec;
  // An empty parent path means the current folder. With the error code, a failed query gives false
  // and throws nothing.
  return dir.empty() || std::filesystem::is_directory(dir, ec);
}

// One row for an element type: its entity number in the display object, the degree g of its
// geometry, and the type under which a solution at such elements is asked for.
struct Kind {
  int type, g, solType;
};

// The mesh file of a name: the name itself when it ends with ".meshb" or ".mesh", else the name
// followed by ".meshb".
std::string with_mesh_ending(const std::string& name) {
  const auto ends = [&](const char* e) {
    const std::size_t n = std::strlen(e);
    // The name must be longer than the ending, unlike in ends_with: a bare ".mesh" has no stem and
    // becomes ".mesh.meshb".
    return name.size() > n && name.compare(name.size() - n, n, e) == 0;
  };
  return ends(".meshb") || ends(".mesh") ? name : name + ".meshb";
}

// The one error line of a field named where none is wanted (both -sol and -fun, or either in
// surface mode).
void no_field_needed() { std::printf("  ## ERROR: ZIVAVAVA: IN SURFACE MODE, NO FUNCTION OR SOLUTION NAME NEEDED "); }

// In surface mode neither -sol nor -fun: true, else false after the error line.
bool surface_takes_no_field(const QwkOptions& opt) {
  if (opt.SolNam.empty() && opt.FunNam.empty()) return true;
  no_field_needed();
  return false;
}

// The number of the analytical function -fun names, printed; -1 (after the name's own error line)
// when it names none.
int named_function(int dim, const QwkOptions& opt) {
  const int f = qwk_name2ifun(dim, opt.FunNam.c_str());
  if (f >= 0) std::printf("  Analytical function %d\n", f);
  return f;
}

}  // namespace

// A node's record holds dim + 1 reference numbers, so the inner loop includes j = dim: a triangle
// node prints three of them. Node numbers are printed from 1.
void qwk_printGeomtry(int dim, int n, const double* coords) {
  for (int i = 0; i < n; ++i) {
    std::printf("  Node %4d : ", i + 1);
    for (int j = 0; j <= dim; ++j) std::printf(" %lg ", coords[i * (dim + 1) + j]);
    std::printf("\n");
  }
}

// Gives the function's number, or -1 after an error line for another dimension or an unknown name.
int qwk_name2ifun(int dim, const char* name) {
  if (dim != 2 && dim != 3) {
    std::printf("  ##ERROR : qwk_name2ifun : invalid dimension\n");
    return -1;
  }
  // The highest function number: 0 to 10 are taken in 2-D, 0 to 14 in 3-D.
  const int top = dim == 2 ? 10 : 14;
  // The whole text must equal the decimal number, so "3" is taken while "03" and "3x" are refused.
  // A null name skips the loop and falls to the error line.
  for (int f = 0; f <= top && name; ++f)
    if (std::to_string(f) == name) return f;
  std::printf("  ##ERROR : invalid function name %s\n", name ? name : "(none)");
  return -1;
}

// Builds a sample polynomial of degree k on the reference element by interpolating fixed node
// values. The caller owns the result and releases it with FreePol(dim, k, P); null means a bad
// argument or a failed interpolation.
Polynomial qwk_pkfun(int dim, int k) {
  if ((dim != 2 && dim != 3) || k < 0) {
    if (k < 0) std::printf("  invalid solution degree %d ! \n", k);
    return nullptr;
  }
  const int n = qwk_NbrNodePk(dim, k);
  std::printf("\n  Order of interpolation %d Nbr. Nodes/Elt. %d \n", k, n);
  std::vector<double> ref(static_cast<std::size_t>(n) * (dim + 1)), pts(3 * static_cast<std::size_t>(n), 0.0),
      val(n);
  if (!qwk_CreatePkGeometry(dim, k, ref.data())) return nullptr;
  // The reference element itself: a node's point is its reference point.
  for (int e = 0; e < n; ++e) {
    // The first of a node's dim + 1 reference numbers is skipped; the other dim are the
    // polynomial's variables. The unused z stays 0 in 2-D.
    for (int c = 0; c < dim; ++c) pts[3 * e + c] = ref[static_cast<std::size_t>(e) * (dim + 1) + 1 + c];
    // The values alternate in sign and grow with the node: 0, -1, 2, -3, and so on.
    val[e] = (e % 2 ? -1.0 : 1.0) * e;
  }
  Polynomial P = AllocPol(dim, k);
  if (!qwk_makePoly(dim, k, n, pts.data(), val.data(), P)) {
    // P was allocated before the interpolation, so a failure must release it here.
    FreePol(dim, k, P);
    return nullptr;
  }
  return P;
}

// Computes the metric at the mesh vertices and writes it, then carries it over to the companion
// mesh when there is one. Names, options and the solution file are checked before the costly work,
// and the metrics are checked before the first file is written. Returns 0 on success and 1 on a
// refusal; a metric that is not positive definite ends the run through qwk_exit.
int qwk_buildpkmet(const QwkOptions& opt) {
  const double t0 = GetWallClock();
  if (opt.InpNam.empty()) {
    std::printf("\n\n  ## ERROR: ZIVAVAVA: MISSING INPUT NAME \n");
    qwk_usage();
    return 1;
  }
  Xov x;
  if (!open_mesh(x, opt.InpNam)) {
    qwk_usage();
    return 1;
  }
  const int dim = x.obj->Dim;
  print_counts(x, true, true);
  // The order of the rows decides: the first type present is used alone, so a mesh holding both P1
  // and P2 triangles is treated as a P1 mesh.
  static const Kind k2[] = {{4, 1, 101}, {12, 2, 108}, {19, 3, 115}, {26, 4, 122}};
  static const Kind k3[] = {{7, 1, 103}, {14, 2, 110}, {21, 3, 117}};
  const Kind* kind = nullptr;
  if (dim == 2) {
    for (const Kind& kk : k2)
      if (!kind && x.count(kk.type) > 0) kind = &kk;
    if (!kind) std::printf("\n  ## ERROR: ZIVAVAVA: THE MESH HAS NO TRIANGLES (P1, P2, P3 OR P4) ! \n");
  } else if (dim == 3) {
    for (const Kind& kk : k3)
      if (!kind && x.count(kk.type) > 0) kind = &kk;
    if (!kind)
      std::printf("\n  ## ERROR: ZIVAVAVA: THE MESH HAS NOT VOLUME ELEMENTS (TET OR P2-TET or P3-TET or P4-TET) ! ");
  } else {
    std::printf("\n  ## ERROR: ZIVAVAVA: INVALID MESH DIMENSION %d \n", dim);
  }
  if (!kind) return 1;
  const int g = kind->g;
  int k = opt.k;
  if (!degree_ok(k, nullptr)) return 1;
  int f = 0;
  Cad cad;
  const bool surf = opt.surf == 1;
  if (!surf) {
    if (opt.SolNam.empty() && opt.FunNam.empty()) {
      std::printf("\n  ## ERROR: ZIVAVAVA: NO SOLUTION FILE PROVIDED OR ANALYTICAL FUNCTION  ");
      qwk_usage();
      return 1;
    }
    // The values have exactly one source: the test above refuses none, this one refuses two.
    if (!opt.SolNam.empty() && !opt.FunNam.empty()) {
      no_field_needed();
      qwk_usage();
      return 1;
    }
    // f is set inside the condition; a negative number means that the error line is already
    // printed.
    if (!opt.FunNam.empty() && (f = named_function(dim, opt)) < 0) return 1;
  } else {
    if (!surface_takes_no_field(opt)) return 1;
    // The mesh lies in the (u, v) plane of the face, so a 3-D mesh has no meaning here.
    if (dim != 2) {
      std::printf("  ## ERROR: ZIVAVAVA: IN SURFACE COMPUTING MODE, THE INPUT MESH MUST BE OF DIMENSION 2\n");
      return 1;
    }
    if (cad.open(opt) != 0) {
      std::printf(" CANNOT OPEN CAD AND ASSIGN SURFACE ID \n");
      return 1;
    }
  }
  // Written as !(x > 0) so that a NaN is refused as well. The message names -hmax when the
  // complexity itself is valid.
  if (!(opt.c > 0) || !(opt.hmax > 0)) {
    std::printf("  ## ERROR: ZIVAVAVA: %s MUST BE POSITIVE, GIVEN %lg \n", opt.c > 0 ? "THE MAXIMUM LENGTH (-hmax)" : "THE COMPLEXITY (-c)",
                opt.c > 0 ? opt.hmax : opt.c);
    return 1;
  }
  double target = opt.c;
  // A cmax of -1, the default, sets no bound. With -c 5000 and -cmax 1000 the target becomes 1000.
  if (opt.cmax > 0 && target > opt.cmax) {
    std::printf("  ## INFO: ZIVAVAVA: THE COMPLEXITY %lg IS BOUNDED BY -cmax TO %lg \n", target, opt.cmax);
    target = opt.cmax;
  }
  // A solution file is read first: a solution at elements carries its degree, which is the
  // run's degree unless -pk names one.
  const double* vtxSol = nullptr;
  const double* eltSol = nullptr;
  int solCount = 0, solKind = 0, solNodes = 0;
  if (!surf && !opt.SolNam.empty()) {
    std::printf("  opening solution name %s \n", opt.SolNam.c_str());
    if (xov_OpenSolution(x.obj, opt.SolNam.c_str(), x.status) != 0) {
      std::printf("  ## ERROR: qwk_buildpkmet: unable to open solution file %s: %s\n", opt.SolNam.c_str(), x.status);
      return 1;
    }
    std::printf("  %%%% solution %s opened \n ", opt.SolNam.c_str());
    int it = 0, dg = 0;
    double tm = 0;
    // A solution at vertices is looked for first and wins; the elements are asked only when there
    // is none.
    vtxSol = xov_GetSolutionsArray(x.obj, XovSolVertices, 1, &solCount, &solKind, &it, &tm, &dg, &solNodes, x.status);
    if (!vtxSol) {
      eltSol = xov_GetSolutionsArray(x.obj, kind->solType, 1, &solCount, &solKind, &it, &tm, &dg, &solNodes, x.status);
      // With -pk given, k stays as asked, and a file of another degree is refused later by its
      // node count.
      if (eltSol && !opt.kGiven) {
        if (!degree_ok(dg, opt.SolNam.c_str())) return 1;
        if (dg != k) std::printf("  Degree of the solution file %d \n", dg);
        k = dg;
      }
    }
  }
  int shkMod = opt.shkMod;
  // This must come before the flags are computed, since shkMod decides below whether they are
  // filled.
  if (k == 1 && shkMod == 1) {
    std::printf("  Shock mod desactivated for P1 adaptation\n");
    shkMod = 0;
  }
  // Tested before the computation, so that a long run does not end on a file it cannot create.
  if (!folder_exists(opt.OutNam)) {
    std::printf("\n  ## ERROR: ZIVAVAVA: THE FOLDER OF THE OUTPUT FILE %s DOES NOT EXIST \n", opt.OutNam.c_str());
    return 1;
  }
  const std::string name = metric_name(opt.OutNam, opt.InpNam);
  // With a companion mesh the metric is written twice, the second time as "met.p1.sol": a name the
  // tool will not write (a link, a folder) makes the run fail before anything is computed or written,
  // rather than after the first file.
  if (companion_present() && !qwk_fixedNameFree(kCompanionMetric)) {
    std::printf("  ## ERROR: ZIVAVAVA: THE METRIC ON %s CANNOT BE WRITTEN AS %s: NOTHING IS WRITTEN \n", kCompanion,
                kCompanionMetric);
    return 1;
  }
  // N counts the solution nodes of an element, G its geometry nodes: a degree-2 field on straight
  // triangles gives N = 6 and G = 3.
  const int N = qwk_NbrNodePk(dim, k), G = qwk_NbrNodePk(dim, g);
  std::printf("  reading input mesh %lg (s)\n", GetWallClock() - t0);
  std::printf("\n  Order of interpolation %d Nbr. Nodes/Elt. %d \n", k, N);
  std::vector<double> refK(static_cast<std::size_t>(N) * (dim + 1)), refG(static_cast<std::size_t>(G) * (dim + 1));
  // Both tables hold dim + 1 numbers per node, the layout that the maps and the printing below
  // rely on.
  if (!qwk_setGeometry(dim, k, N, refK.data()) || !qwk_setGeometry(dim, g, G, refG.data())) return 1;
  print_nodes("  Geometry of the solution : ", dim, N, refK.data());
  print_nodes("  Geometry of the entities : ", dim, G, refG.data());
  std::printf("  mesh geometry done \n");

  int nbrVer = 0, nbrElt = 0, nn = 0;
  const double* crd = x.obj->Crd;
  // Called for the vertex count alone; the coordinates come from the Crd array.
  xov_GetIndicesArray(x.obj, XovVertex, &nbrVer, &nn, x.status);
  const int* eleNod = static_cast<const int*>(xov_GetIndicesArray(x.obj, kind->type, &nbrElt, &nn, x.status));
  // nn must equal G, because element records are read below with a stride of G. An object without
  // the double-precision array stops here too.
  if (!crd || !eleNod || nn != G) {
    std::printf("  ## ERROR: ZIVAVAVA: CANNOT READ THE VERTICES AND ELEMENTS OF %s \n", opt.InpNam.c_str());
    return 1;
  }
  std::vector<double> values;
  const double* solVal = nullptr;  // element 1's block
  if (!surf) {
    if (!opt.SolNam.empty()) {
      const int ne = solCount, kd = solKind, np = solNodes;
      if (vtxSol) {
        const double* vs = vtxSol;
        std::printf("  ... using solution at vertices for adaptation \n");
        // w is the number of doubles stored per vertex. It serves as the stride, and the first
        // double of each record is the value used.
        const int w = xov_solwidth(kd, dim) * (np > 0 ? np : 1);
        if (ne != nbrVer || w < 1) {
          std::printf(" ## ERROR: INVALID NUMBER OF SOLUTIONS AT VERTICES, PROVIDED IN MESH FILE %d, READ IN SOLUTION FILE %d \n",
                      nbrVer, ne);
          return 1;
        }
        // Vertex values reach an element through its own nodes, so it cannot supply more than G of
        // them: a degree-2 field needs 6 values, and a straight triangle has 3 nodes.
        if (N > G) {
          std::printf(" ## ERROR: INVALID DEGREE OF SOLUTION, PROVIDED %d, THE ELEMENTS HOLD %d NODES \n", N, G);
          return 1;
        }
        // Here element e starts at (e - 1) N, with no unused block, whereas eleNod keeps one and
        // is read at e G.
        values.assign(static_cast<std::size_t>(N) * nbrElt, 0.0);
        for (int e = 1; e <= nbrElt; ++e)
          for (int j = 0; j < N; ++j)
            values[static_cast<std::size_t>(e - 1) * N + j] =
                vs[static_cast<std::size_t>(eleNod[static_cast<std::size_t>(e) * G + j]) * w];
        solVal = values.data();
      } else {
        std::printf("  ... using solution at elements for adaptation \n");
        const double* es = eltSol;
        if (!es) {
          std::printf(" ## ERROR: NO SOLUTION AT ELEMENTS PROVIDED \n");
          return 1;
        }
        // Element e's block is found by position alone, so the file must have one block for each
        // element of the mesh.
        if (ne != nbrElt) {
          std::printf(" ## ERROR: INVALID NUMBER OF SOLUTIONS, PROVIDED IN MESH FILE %d, READ IN SOLUTION FILE %d \n",
                      nbrElt, ne);
          return 1;
        }
        // A degree-3 file on triangles has 10 nodes per element; with -pk 2, N is 6 and the run
        // stops here.
        if (np != N) {
          std::printf(" ## ERROR: INVALID DEGREE OF SOLUTION, PROVIDED %d, READ IN SOLUTION FILE %d \n", N, np);
          return 1;
        }
        // Blocks are read as N consecutive doubles, one per node, which a vector or tensor field
        // would break.
        if (xov_solwidth(kd, dim) != 1) {
          std::printf(" ## ERROR: THE SOLUTION AT ELEMENTS OF %s IS NOT A SCALAR FIELD \n", opt.SolNam.c_str());
          return 1;
        }
        // The display array keeps an unused block for element 0; skipping N doubles gives the
        // layout of values, with element 1 first.
        solVal = es + N;
      }
    } else {
      values.assign(static_cast<std::size_t>(N) * nbrElt, 0.0);
      // One polynomial per coordinate, allocated once and filled again for each element, then
      // freed after the loop.
      Polynomial map[3] = {};
      for (int c = 0; c < dim; ++c) map[c] = AllocPol(dim, g);
      std::vector<double> ecrd(3 * static_cast<std::size_t>(G));
      for (int e = 1; e <= nbrElt; ++e) {
        const int* en = eleNod + static_cast<std::size_t>(e) * G;
        for (int j = 0; j < G; ++j)
          for (int c = 0; c < 3; ++c) ecrd[3 * j + c] = crd[3 * static_cast<std::size_t>(en[j]) + c];
        // Fits the element's geometry: map[c] gives coordinate c as a polynomial of the reference
        // point, so curved elements are sampled at their true positions.
        qwk_MapRef2Pk(dim, g, refG.data(), ecrd.data(), map);
        for (int j = 0; j < N; ++j) {
          // The + 1 skips the first reference number; the maps take the remaining dim as their
          // variables.
          const double* r = &refK[static_cast<std::size_t>(j) * (dim + 1) + 1];
          double xp[3] = {0, 0, 0};
          for (int c = 0; c < dim; ++c) xp[c] = EvalPolHorner(dim, g, map[c], r);
          // The function is evaluated at the mapped point, so the N values are exact at the nodes
          // and the field between them is their interpolation.
          values[static_cast<std::size_t>(e - 1) * N + j] = qwk_anafun(dim, f, xp, nullptr, nullptr);
        }
      }
      for (int c = 0; c < dim; ++c) FreePol(dim, g, map[c]);
      solVal = values.data();
    }
    std::printf("  reading solution done \n");
  }
  // Doubles in a packed symmetric matrix: 3 in 2-D, 6 in 3-D.
  const int msz = 3 * dim - 3;
  // One flag per element with slot 0 unused; they stay 0 when no shock detection runs.
  std::vector<int> flags(static_cast<std::size_t>(nbrElt) + 1, 0);
  // Vertex v sits at v * msz, so the first msz doubles are unused and the check below starts at i
  // = 1.
  std::vector<double> met(static_cast<std::size_t>(msz) * (nbrVer + 1), 0.0);
  if (surf) {
    std::vector<int> pos(static_cast<std::size_t>(nbrVer) + 1), lst(3 * static_cast<std::size_t>(nbrElt) + 1);
    const int* t1 = eleNod + G;
    // The strided accessors take the address of the last record's start, not the end of the array.
    const int* tn = eleNod + static_cast<std::size_t>(nbrElt) * G;
    // Builds the triangles around each vertex: those of vertex v, counted from 0, are entries
    // pos[v] to pos[v + 1] - 1 of lst. With pos[v] = 4 and pos[v + 1] = 10, six triangles surround
    // v.
    if (!qwk_GetVer2Tri(nbrVer, nbrElt, t1, tn, pos.data(), lst.data())) return 1;
    // Moves past the unused slot 0: the surface routines count vertices from 0, so their vertex 0
    // is mesh vertex 1.
    const double* c1 = crd + 3;
    const double* cn = crd + 3 * static_cast<std::size_t>(nbrVer);
    for (int v = 0; v < nbrVer; ++v)
      qwk_GetLocalPkAdapMetSurf(&cad.surf, v, nbrVer, c1, cn, nbrElt, t1, tn, pos[v + 1] - pos[v], &lst[pos[v]],
                                opt.p, opt.hmax, 1000000.0, k, &met[3 * (static_cast<std::size_t>(v) + 1)]);
    // The loop above gives metrics that are right only up to a common scale. The complexity is a
    // sum over the whole mesh, so this step must wait until every vertex has its metric.
    qwk_NormalizePkMet(dim, g, refG.data(), nbrVer, c1, cn, target, opt.p, nbrElt, t1, tn, k, &met[3],
                       &met[3 * static_cast<std::size_t>(nbrVer)]);
  } else {
    // The flags must be filled before qwk_ComputePkMet, which reads them in shock mode.
    if (shkMod == 1)
      qwk_FlagDiscontinuityMsh(dim, f, nbrVer, refG.data(), crd, nbrElt, g, G, eleNod, N, refK.data(), flags.data(),
                               2);
    // This call normalises to the target itself, so this branch needs no separate scaling. The
    // anisotropy bound is fixed at 1000000, as in the surface branch.
    qwk_ComputePkMet(dim, g, k, nbrVer, crd, nbrElt, opt.p, target, opt.hmax, 1000000.0, eleNod, refG.data(), solVal,
                     refK.data(), met.data(), shkMod, flags.data(), opt.verbosity >= 3 ? "debug.txt" : nullptr);
  }
  // Check, and the file order (3-D: the third and fourth values exchanged).
  std::vector<double> out(static_cast<std::size_t>(msz) * (nbrVer > 0 ? nbrVer : 1));
  // All vertices are checked and converted before the output file is opened, so an invalid metric
  // leaves no partial file.
  for (int i = 1; i <= nbrVer; ++i) {
    const double* m = &met[static_cast<std::size_t>(i) * msz];
    double l[3] = {0, 0, 0}, v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (dim == 2) {
      // A failed eigenvalue solve is turned into a negative eigenvalue, so that the one test below
      // rejects it too.
      if (eigen2_(m, l, v) != 0) l[0] = -1;
    } else {
      int ierr = 0;
      eigen3e_(m, l, v, ierr);
      if (ierr != 0) l[0] = -1;
    }
    // The negated comparison also rejects a NaN. In 2-D, l[2] keeps its initial 0 and must be left
    // out of the test.
    if (!(l[0] > 0) || !(l[1] > 0) || (dim == 3 && !(l[2] > 0))) {
      std::printf("  ## ERROR: INVALID METRIC AT POINT %d NEGATIVE OR NULL EIGENVALUES \n", i);
      std::printf("  Met %d ", i);
      std::printf("  eigenvalues %lg %lg", l[0], l[1]);
      if (dim == 3) std::printf(" %lg\n", l[2]);
      else std::printf("\n");
      std::printf("\n  Vectors");
      std::printf("  %lg   %lg   %lg\n  %lg   %lg   %lg\n  %lg   %lg   %lg\n\n", v[0], v[1], v[2], v[3], v[4], v[5],
                  v[6], v[7], v[8]);
      std::printf("  Metric");
      if (dim == 2)
        std::printf("  %lg %lg\n  %lg %lg\n", m[0], m[1], m[1], m[2]);
      else
        std::printf("  %lg %lg %lg\n  %lg %lg %g\n  %lg %lg %lg\n", m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4],
                    m[5]);
      // The throw unwinds through x and cad, which release the mesh and the CAD context.
      qwk_exit(1);
    }
    // The output array has no unused slot: vertex i goes to (i - 1) * msz.
    double* o = &out[static_cast<std::size_t>(i - 1) * msz];
    for (int c = 0; c < msz; ++c) o[c] = m[c];
    // Turns (m11, m12, m13, m22, m23, m33) into the file's (m11, m12, m22, m13, m23, m33). In 2-D
    // the two orders agree.
    if (dim == 3) std::swap(o[2], o[3]);
  }
  // The GMF type number of a symmetric matrix, one such field per vertex.
  const int symType = 3;
  if (xov_WriteSolutionFromArray(name.c_str(), dim, 1, &symType, GmfSolAtVertices, nbrVer, 0, 0, 1, out.data(),
                                 x.status) != 0) {
    std::printf("\n  ## ERROR: ZIVAVAVA: CANNOT WRITE SOLUTION FILE  %s \n", name.c_str());
    return 1;
  }
  std::printf("\n  %% %s CREATED \n", name.c_str());

  // The metric at the vertices of the companion linear mesh, by nearest vertex.
  Xov p1;
  // The main metric is already written, so a missing or unreadable companion gives a warning and
  // status 0.
  if (!p1.obj || xov_OpenMesh(p1.obj, kCompanion, p1.status) != 0 || !p1.obj->Crd) {
    std::printf("  ## WARNING: ZIVAVAVA: NO READABLE %s, %s NOT WRITTEN \n", kCompanion, kCompanionMetric);
    return 0;
  }
  const int nv1 = p1.count(XovVertex);
  std::vector<double> out1(static_cast<std::size_t>(msz) * (nv1 > 0 ? nv1 : 1));
  // the octree's handle is a debug figure
  std::int64_t oct = 0;
  if (opt.verbosity >= 3)
    oct_pointoctree_(oct, nbrVer, crd + 3);
  else
    oct = oct_quietpointoctree(nbrVer, crd + 3);
  for (int i = 1; i <= nv1; ++i) {
    double dmin = 0;
    int iclose = 0;
    oct_nearoctree_(oct, &p1.obj->Crd[3 * static_cast<std::size_t>(i)], dmin, iclose);
    // iclose counts from 1 and is used as an index just below. The octree has no owning object, so
    // it is freed by hand before the throw.
    if (iclose < 1 || iclose > nbrVer) {
      std::printf("  ## ERROR: PK-TARVOL: INVALID ICLOSE %d DMIN %lg\n", iclose, dmin);
      oct_freeoctree_(&oct);
      qwk_exit(1);
    }
    // Copied from out rather than met, so the values are already in file order. The nearest
    // vertex's metric is taken unchanged, with no interpolation.
    for (int c = 0; c < msz; ++c)
      out1[static_cast<std::size_t>(i - 1) * msz + c] = out[static_cast<std::size_t>(iclose - 1) * msz + c];
  }
  oct_freeoctree_(&oct);
  // A fixed name: never written through a link planted under it.
  const bool written = qwk_writeFixed(kCompanionMetric, [&](const std::string& file) {
    if (xov_WriteSolutionFromArray(file.c_str(), dim, 1, &symType, GmfSolAtVertices, nv1, 0, 0, 1, out1.data(),
                                   p1.status) == 0)
      return true;
    std::printf("\n  ## ERROR: ZIVAVAVA: CANNOT WRITE SOLUTION FILE  %s \n", kCompanionMetric);
    return false;
  });
  // The main metric file remains in place when this second one fails.
  if (!written) return 1;
  std::printf("\n  %% %s CREATED \n", kCompanionMetric);
  return 0;
}

namespace {

// Samples an analytical function at the degree-k nodes of the linear elements and writes the field
// as "essai.sol". Returns 0 once the file is in place, else 1.
int buildpksol(const QwkOptions& opt) {
  const double t0 = GetWallClock();
  Xov x;
  if (opt.InpNam.empty() || !open_mesh(x, opt.InpNam)) {
    if (opt.InpNam.empty()) std::printf("\n\n  ## ERROR: ZIVAVAVA: MISSING INPUT NAME \n");
    qwk_usage();
    return 1;
  }
  const int dim = x.obj->Dim;
  print_counts(x, false, false);
  if (opt.FunNam.empty()) {
    std::printf("  No function id provided \n");
    return 1;
  }
  const int f = qwk_name2ifun(dim, opt.FunNam.c_str());
  if (f < 0) return 1;
  const int k = opt.k;
  if (!degree_ok(k, nullptr)) return 1;
  std::printf("  Analytical function %d\n", f);
  std::printf("  reading input mesh %lg (s)\n", GetWallClock() - t0);
  const double t1 = GetWallClock();
  const int N = qwk_NbrNodePk(dim, k);
  std::printf("\n  Order of interpolation %d Nbr. Nodes/Elt. %d \n", k, N);
  std::vector<double> refK(static_cast<std::size_t>(N) * (dim + 1)), ref1(static_cast<std::size_t>(dim + 1) * (dim + 1));
  if (!qwk_setGeometry(dim, k, N, refK.data()) || !qwk_setGeometry(dim, 1, dim + 1, ref1.data())) return 1;
  print_nodes("  Geometry of the solution : ", dim, N, refK.data());
  print_nodes("  Geometry of the entities : ", dim, dim + 1, ref1.data());
  // Only linear elements are sampled, so the geometry map below has degree 1 and dim + 1 nodes.
  const int type = dim == 3 ? XovTetrahedron : XovTriangle;
  const int ne = x.count(type);
  // Element e starts at e N with an unused block 0, unlike the arrays of the metric mode: with N =
  // 6, element 1 fills entries 6 to 11.
  std::vector<double> val(static_cast<std::size_t>(N) * (ne + 1), 0.0);
  Polynomial map[3] = {};
  for (int c = 0; c < dim; ++c) map[c] = AllocPol(dim, 1);
  for (int e = 1; e <= ne; ++e) {
    int nn = 0, ref = 0, nod[4], nc = 0, refs[4];
    double ec[12];
    xov_GetEntityData(x.obj, type, e, &nn, nod, &ref, x.status);
    // Gathers the corners' coordinates, three doubles each even in 2-D; ec has room for the four
    // corners of a tetrahedron.
    xov_VertexDataList(x.obj, dim + 1, nod, &nc, ec, refs, x.status);
    qwk_MapRef2Pk(dim, 1, ref1.data(), ec, map);
    for (int j = 0; j < N; ++j) {
      double xp[3] = {0, 0, 0};
      for (int c = 0; c < dim; ++c) xp[c] = EvalPolHorner(dim, 1, map[c], &refK[static_cast<std::size_t>(j) * (dim + 1) + 1]);
      // xp is the node's position in the mesh, found on the line above from its reference point.
      val[static_cast<std::size_t>(e) * N + j] = qwk_anafun(dim, f, xp, nullptr, nullptr);
    }
  }
  for (int c = 0; c < dim; ++c) FreePol(dim, 1, map[c]);
  std::printf("  creating solution %lg (s)\n", GetWallClock() - t1);
  std::printf("  Attach solution array deg = %d \n", k);
  if (xov_AttachSolution(x.obj, type, 1, ne, k, N, 0.0, N, 0, val.data(), x.status) != 0) {
    std::printf(" cannot attach solution : %s \n", x.status);
    return 1;
  }
  // The writer must use the name it is handed, a temporary one; "essai.sol" appears only after it
  // returns true.
  const bool written = qwk_writeFixed("essai.sol", [&](const std::string& file) {
    if (xov_WriteSolution(x.obj, file.c_str(), k, x.status) == 0) return true;
    std::printf(" cannot write solution : %s \n", x.status);
    return false;
  });
  return written ? 0 : 1;
}

// Fills r with the face's point followed by its derivatives; callers provide 18 doubles. A missing
// surface or a failed evaluation ends the run, so callers use r without a test.
void face_point(const QwkSurface* s, double u, double v, double* r) {
  const double uv[2] = {u, v};
  if (!s || !s->evaluate || s->evaluate(s->face, uv, r) != 0) {
    std::printf("  ## ERROR: ZIVAVAVA: CANNOT EVALUATE THE CAD FACE AT (%lg, %lg) \n", u, v);
    qwk_exit(1);
  }
}

}  // namespace

int qwk_buildpksol(const QwkOptions& opt) { return buildpksol(opt); }
int qwk_WriteSol(const QwkOptions& opt) {
  buildpksol(opt);
  return 0;
}

// Lifts a mesh of the parameter plane onto the face and writes it as a 3-D mesh of the given
// order. Vertex i is read at uv[3i] and element e at tri[e c], both from 1. Returns 1 on success
// and 0 on a failed write, the reverse of the run functions' status.
int qwk_writeShape(const QwkSurface* face, int order, int nv, int ntri, const double* uv, const int* tri,
                   const char* name) {
  const std::string file = with_mesh_ending(name);
  std::printf("  Name of the high order surface mesh : %s\n", file.c_str());
  // Format version 2 stores coordinates in double precision; the 3 is the dimension, since the
  // vertices are points in space.
  const std::int64_t h = GmfOpenMesh(file.c_str(), GmfWrite, 2, 3);
  if (!h) {
    std::printf("  ## ERROR: qwk_writeShape: cannot write %s\n", file.c_str());
    return 0;
  }
  // ok carries the first failure through the rest of the function: later loops and writes are
  // skipped, yet the file is still closed.
  bool ok = GmfSetKwd(h, GmfVertices, nv) != 0;
  for (int i = 1; ok && i <= nv; ++i) {
    double r[18];
    face_point(face, uv[3 * i], uv[3 * i + 1], r);
    ok = GmfSetLin(h, GmfVertices, r[0], r[1], r[2], 0) != 0;
  }
  const int kw = order == 1 ? GmfTriangles : order == 2 ? GmfTrianglesP2 : order == 3 ? GmfTrianglesP3 : 0;
  // The node count of a triangle, (k + 1)(k + 2) / 2: 3, 6 and 10 for orders 1, 2 and 3.
  const int c = order == 1 ? 3 : order == 2 ? 6 : 10;
  if (!kw) {
    std::fprintf(stderr, "##ERROR qwk_writeShape : wrong order in input : %d\n", order);
  } else {
    ok = ok && GmfSetKwd(h, kw, ntri) != 0;
    // The line writer takes 64-bit integers: c node numbers, then the element's reference, set to
    // 0.
    std::vector<std::int64_t> l(c + 1);
    for (int e = 1; ok && e <= ntri; ++e) {
      for (int j = 0; j < c; ++j) l[j] = tri[static_cast<std::size_t>(e) * c + j];
      l[c] = 0;
      ok = GmfSetLinVal(h, kw, l.data(), c + 1, nullptr, 0, nullptr, 0) != 0;
    }
  }
  // The close stands first in the condition so that it runs even when ok is already false.
  ok = GmfCloseMesh(h) != 0 && ok;
  if (!ok) std::printf("  ## ERROR: qwk_writeShape: cannot write %s\n", file.c_str());
  return ok ? 1 : 0;
}

// Reads a metric file of nv vertices into met, with vertex i, from 0, at i * sz. sz is 1 for one
// size value per vertex and 6 for a full tensor, so met needs room for 6 nv doubles unless the
// caller knows the file's kind. Returns 1; a failure ends the run.
int qwk_loadMetTab3(const char* name, int nv, double* met) {
  std::string nam = name;
  int ver = 0, dim = 0;
  std::int64_t h = 0;
  const std::size_t at = nam.find(".sol");
  const bool ends = at != std::string::npos && (nam.compare(at, std::string::npos, ".sol") == 0 ||
                                                nam.compare(at, std::string::npos, ".solb") == 0);
  if (ends) {
    h = GmfOpenMesh(nam.c_str(), GmfRead, &ver, &dim);
    if (!h) {
      std::fprintf(stderr, " Metric data file %s not found ! ", nam.c_str());
      std::printf("  ## ERROR: qwk_loadMetTab3: metric file %s not found\n", nam.c_str());
      qwk_exit(1);
    }
  } else {
    // With no ending given, the binary form is tried before the text form, and nam takes the name
    // that opened.
    for (const char* ext : {".solb", ".sol"}) {
      if (!h) {
        h = GmfOpenMesh((std::string(name) + ext).c_str(), GmfRead, &ver, &dim);
        if (h) nam = std::string(name) + ext;
      }
    }
    if (!h) {
      std::fprintf(stderr, " Metric data file %s.sol[b] not found ! \n", name);
      std::printf("  ## ERROR: qwk_loadMetTab3: metric file %s.sol[b] not found\n", name);
      qwk_exit(1);
    }
  }
  std::printf("  %% %s OPENED\n", nam.c_str());
  // Prints the line on both streams and closes the file before the throw, because the handle has
  // no owner to close it. It does not return, so the checks below need no else.
  auto fail = [&](const char* line) {
    std::fprintf(stderr, "%s", line);
    std::printf("%s", line);
    GmfCloseMesh(h);
    qwk_exit(1);
  };
  int nf = 0, sz = 0, typ[16] = {};
  const std::int64_t n = GmfStatKwd(h, GmfSolAtVertices, &nf, &sz, typ);
  // The checks run before the first value is stored: a file with more vertices than nv would
  // otherwise overrun met.
  if (n == 0) fail("  ## ERROR: No SolAtVertices in the solution file !\n");
  if (dim != 3) fail("  ## ERROR: WRONG DIMENSION NUMBER. IGNORED\n");
  if (n != nv) fail("  ## ERROR: WRONG SOLUTION NUMBER. IGNORED\n");
  if (nf != 1) fail("  ## ERROR: METRIC FILE CONTAINS MORE THAN A METRIC. IGNORED\n");
  // Type 1 is a scalar and type 3 a symmetric matrix; a vector field is refused.
  if (typ[0] != 1 && typ[0] != 3) fail("  ## ERROR: METRIC FILE IS NOT CONTAINING A METRIC. IGNORED\n");
  if (sz != 1 && sz != 6) fail("  ## ERROR: METRIC FILE CONTAINS MORE THAN A METRIC. IGNORED\n");
  if (ver < 1 || ver > 4) fail("\n  ## ERROR: WRONG MESH FORMAT VERSION. IGNORED\n");
  // GmfStatKwd reported only the counts; the file has to be positioned on the keyword before its
  // lines are read.
  GmfGotoKwd(h, GmfSolAtVertices);
  for (int i = 0; i < nv; ++i) {
    double* m = met + static_cast<std::size_t>(i) * sz;
    if (!GmfGetLinVal(h, GmfSolAtVertices, nullptr, 0, m, sz, nullptr, 0))
      fail("  ## ERROR: WRONG SOLUTION NUMBER. IGNORED\n");
    // Back from file order to the tool's packed order, the inverse of the exchange made when a 3-D
    // metric is written.
    if (sz == 6) std::swap(m[2], m[3]);
  }
  if (!GmfCloseMesh(h)) {
    std::printf("  ## ERROR: Cannot close solution file %s ! \n", nam.c_str());
    qwk_exit(1);
  }
  return 1;
}

// Builds a curved surface mesh from a triangle mesh of the parameter plane: reads the triangles,
// raises them to degree k in (u, v), writes that mesh if -par asks for it, then evaluates the
// vertices on the face. Returns 0, or 1 on a refusal or a failed write.
int qwk_BuildPkSurf(const QwkOptions& opt) {
  if (opt.InpNam.empty()) {
    std::printf("\n\n  ## ERROR: ZIVAVAVA: MISSING INPUT NAME \n");
    qwk_usage();
    return 1;
  }
  const int k = opt.k;
  // The highest degree qwk_writeShape has a triangle keyword for is 3.
  if (k < 1 || k > 3) {
    std::printf("  ## ERROR: ZIVAVAVA: THE SURFACE BUILDER WRITES DEGREES 1 TO 3, NOT %d \n", k);
    return 1;
  }
  std::vector<double> crd;
  std::vector<int> tri;
  int nv = 0, nt = 0;
  {
    // The display object lives only in this block: vertices and triangles are copied to crd and
    // tri, then it is released.
    Xov x;
    if (!open_mesh(x, opt.InpNam)) return 1;
    if (x.obj->Dim != 2) {
      std::printf("  ## ERROR: ZIVAVAVA: IN SURFACE COMPUTING MODE, THE INPUT MESH MUST BE OF DIMENSION 2\n");
      return 1;
    }
    nv = x.count(XovVertex), nt = x.count(XovTriangle);
    std::printf("  Dimension %d  \n", x.obj->Dim);
    std::printf("  Number Of Vertices            %12d \n", nv);
    std::printf("  Number Of Triangles           %12d \n", nt);
    std::printf("  Nodes per Triangle            %12d\n", 3);
    std::printf("  Number Of P2 Triangles        %12d \n", x.count(XovP2Triangle));
    double b[6];
    if (xov_GetMeshBoundingBox(x.obj, b, x.status) == 0) std::printf("  x:[%lg %lg] y:[%lg %lg]\n", b[0], b[1], b[2], b[3]);
    // The copies keep the unused slot 0, so vertex numbers index them directly.
    crd.assign(3 * (static_cast<std::size_t>(nv) + 1), 0.0);
    tri.assign(3 * (static_cast<std::size_t>(nt) + 1), 0);
    for (int i = 1; i <= nv; ++i) {
      int nc = 0, ref = 0;
      xov_VertexData(x.obj, i, &nc, &crd[3 * static_cast<std::size_t>(i)], &ref, x.status);
    }
    for (int e = 1; e <= nt; ++e) {
      int nn = 0, ref = 0;
      xov_GetTriangleData(x.obj, e, &nn, &tri[3 * static_cast<std::size_t>(e)], &ref, x.status);
    }
  }
  const double t0 = GetWallClock();
  std::printf("  par %d\n", k);
  // Nodes in a degree-k triangle: 6 for k = 2, 10 for k = 3.
  const int c = (k + 1) * (k + 2) / 2;
  std::vector<double> pkCrd;
  std::vector<int> pkTri;
  // Starts as the number of mesh vertices; raising the degree adds edge and interior nodes and
  // updates it.
  int npk = nv;
  // The input already is its own degree-1 mesh. No parameter mesh is written in this case, even
  // with -par.
  if (k == 1) {
    pkCrd = crd;
    pkTri = tri;
  } else {
    std::vector<double> ref(3 * static_cast<std::size_t>(c));
    qwk_setGeometry(2, k, c, ref.data());
    // Room for the original vertices plus c nodes per triangle, as if no node were shared, plus
    // slot 0: 4 vertices and 2 triangles at k = 2 give 4 + 12 + 1 = 17 points.
    pkCrd.assign(3 * (static_cast<std::size_t>(nv) + static_cast<std::size_t>(nt) * c + 1), 0.0);
    pkTri.assign(static_cast<std::size_t>(c) * (nt + 1), 0);
    if (!qwk_WritePkMesh2D(nv, crd.data(), nt, tri.data(), 0, c, ref.data(), pkCrd.data(), pkTri.data(), &npk))
      return 1;
    if (!opt.ParNam.empty()) {
      const std::string pn = with_mesh_ending(opt.ParNam);
      std::printf("\n  Name of the parameters space mesh %s \n", pn.c_str());
      // Written with dimension 2, so the lines hold u and v and no third coordinate.
      const std::int64_t h = GmfOpenMesh(pn.c_str(), GmfWrite, 2, 2);
      bool ok = h != 0 && GmfSetKwd(h, GmfVertices, npk);
      for (int i = 1; ok && i <= npk; ++i) ok = GmfSetLin(h, GmfVertices, pkCrd[3 * i], pkCrd[3 * i + 1], 0) != 0;
      const int kw = k == 2 ? GmfTrianglesP2 : GmfTrianglesP3;
      ok = ok && GmfSetKwd(h, kw, nt);
      // The extra last entry is the element's reference and stays 0.
      std::vector<std::int64_t> l(c + 1, 0);
      for (int e = 1; ok && e <= nt; ++e) {
        for (int j = 0; j < c; ++j) l[j] = pkTri[static_cast<std::size_t>(e) * c + j];
        ok = GmfSetLinVal(h, kw, l.data(), c + 1, nullptr, 0, nullptr, 0) != 0;
      }
      // A file that did not open must not be closed; one that did is closed even after a failed
      // line.
      if (h) ok = GmfCloseMesh(h) != 0 && ok;
      if (!ok) {
        std::printf("  ## ERROR: ZIVAVAVA: CANNOT WRITE %s \n", pn.c_str());
        return 1;
      }
    }
  }
  std::printf("\n  Writting the P%d mesh %lg s\n", k, GetWallClock() - t0);
  // The CAD file is opened after the parameter mesh is written, so that mesh exists even if the
  // face cannot be opened.
  Cad cad;
  if (cad.open(opt) != 0) {
    std::printf(" CANNOT OPEN CAD AND ASSIGN SURFACE ID \n");
    return 1;
  }
  const double t1 = GetWallClock();
  if (!qwk_writeShape(&cad.surf, k, npk, nt, pkCrd.data(), pkTri.data(), opt.OutNam.c_str())) return 1;
  std::printf("\n  Writting the P%d shape %lg s\n\n", k, GetWallClock() - t1);
  return 0;
}

// Integrates over one triangle the p-th power of the gap between the face and its degree-k
// interpolant, measured along the face's normal. The result is the plain sum, without the root
// 1/p, so that triangles can be added together. NaN means that the interpolation failed.
double qwk_SurfPkTriError(const QwkSurface* face, int k, const double* positions, const double* params, int npts,
                          const double* points, double p, const double* weights) {
  const int c = (k + 1) * (k + 2) / 2;
  std::vector<double> refPt(3 * static_cast<std::size_t>(c)), uvPt(3 * static_cast<std::size_t>(c)), u(c), v(c),
      X(c), Y(c), Z(c);
  for (int j = 0; j < c; ++j) {
    // positions holds three reference numbers per node; the first is skipped and the other two
    // become the interpolation point.
    refPt[3 * j] = positions[3 * j + 1], refPt[3 * j + 1] = positions[3 * j + 2], refPt[3 * j + 2] = 0;
    u[j] = params[3 * j], v[j] = params[3 * j + 1];
    // Two sets of points feed the fits: refPt for the map from the reference triangle to (u, v),
    // uvPt for X, Y and Z as polynomials of (u, v).
    uvPt[3 * j] = u[j], uvPt[3 * j + 1] = v[j], uvPt[3 * j + 2] = 0;
    double r[18];
    face_point(face, u[j], v[j], r);
    X[j] = r[0], Y[j] = r[1], Z[j] = r[2];
  }
  Polynomial map[2] = {AllocPol(2, k), AllocPol(2, k)};
  Polynomial sx = AllocPol(2, k), sy = AllocPol(2, k), sz = AllocPol(2, k);
  // The chain stops at the first failed fit; ok then skips the loop below, and all five
  // polynomials are still freed.
  bool ok = qwk_makePoly(2, k, c, refPt.data(), u.data(), map[0]) && qwk_makePoly(2, k, c, refPt.data(), v.data(), map[1]) &&
            qwk_makePoly(2, k, c, uvPt.data(), X.data(), sx) && qwk_makePoly(2, k, c, uvPt.data(), Y.data(), sy) &&
            qwk_makePoly(2, k, c, uvPt.data(), Z.data(), sz);
  double sum = 0;
  for (int g = 0; ok && g < npts; ++g) {
    const double* gp = points + 2 * g;
    // The integration point is taken to (u, v) first, so the face and the interpolant are compared
    // at the same parameters.
    const double uv[2] = {EvalPolHorner(2, k, map[0], gp), EvalPolHorner(2, k, map[1], gp)};
    double r[18];
    face_point(face, uv[0], uv[1], r);
    // The cross product of the two first derivatives, r[3..5] and r[6..8]. Its length is the area
    // scale of the face: tangents (2, 0, 0) and (0, 3, 0) give n = (0, 0, 6) and ln = 6.
    const double n[3] = {r[4] * r[8] - r[5] * r[7], r[5] * r[6] - r[3] * r[8], r[3] * r[7] - r[4] * r[6]};
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double q[3] = {EvalPolHorner(2, k, sx, uv), EvalPolHorner(2, k, sy, uv), EvalPolHorner(2, k, sz, uv)};
    // The gap projected on the unit normal, so a shift along the surface does not count as error.
    // Where the normal vanishes the plain distance avoids a division by zero, and the factor ln =
    // 0 below cancels that term anyway.
    const double d = ln > 0 ? ((q[0] - r[0]) * n[0] + (q[1] - r[1]) * n[1] + (q[2] - r[2]) * n[2]) / ln
                            : std::sqrt((q[0] - r[0]) * (q[0] - r[0]) + (q[1] - r[1]) * (q[1] - r[1]) +
                                        (q[2] - r[2]) * (q[2] - r[2]));
    // The determinant of the map from the reference triangle to (u, v). Its sign is kept, so an
    // inverted triangle can make the sum negative.
    const double jac = JacPkEntPol(2, k, map, gp);
    // Weight, face area per unit of parameter area, gap to the power p, and parameter area per
    // unit of reference area.
    sum += weights[g] * ln * std::pow(std::fabs(d), p) * jac;
  }
  FreePol(2, k, map[0]), FreePol(2, k, map[1]), FreePol(2, k, sx), FreePol(2, k, sy), FreePol(2, k, sz);
  // NaN spreads through the caller's sum, which is tested once at the end.
  if (!ok) {
    std::printf("  ## ERROR: qwk_SurfPkTriError: the triangle's interpolation failed\n");
    return std::nan("");
  }
  if (sum < 0) {
    std::printf("  Negative value of the total error !\n");
    std::printf("  errTri %lg\n", sum);
  }
  return sum;
}

// Measures how far the parameter mesh's triangles, lifted to the CAD face, lie from it; prints the
// statistics, appends a line to the output name and writes the lifted P2 mesh. Returns the sum of
// the p-th powers, not its root, or -1 on failure.
double qwk_SurfError(const QwkOptions& opt) {
  double p = opt.p;
  if (p <= 0) {
    std::printf("  Lp norm undefined, using default value 2\n");
    p = 2;
  }
  // Three reference numbers per node: 3 nodes for ref1, 6 for ref2.
  double ref1[9], ref2[18];
  qwk_CreatePkGeometry(2, 1, ref1);
  qwk_CreateP2TriPelmoGeometry(ref2);
  Xov x;
  if (opt.InpNam.empty() || !open_mesh(x, opt.InpNam)) return -1;
  const int nv = x.count(XovVertex), nt = x.count(XovTriangle), nt2 = x.count(XovP2Triangle);
  std::printf("  Dimension             %d\n", x.obj->Dim);
  std::printf("  Number of vertices    %d\n", nv);
  std::printf("  Number of triangles   %d\n", nt);
  std::printf("  Number of P2triangles %d\n", nt2);
  if (x.obj->Dim != 2) {
    std::printf("\n  ## ERROR: qwk_SurfError: invalid parameters mesh dimension\n");
    return -1;
  }
  Cad cad;
  if (cad.open(opt) != 0) {
    std::printf(" CANNOT OPEN CAD AND ASSIGN SURFACE ID \n");
    return -1;
  }
  // The arrays hold up to 81 points of two coordinates; npts receives the number in use.
  int npts = 0;
  double pts[2 * 81], wgt[81];
  ini_tria_prod(5, npts, pts, wgt);
  double S = 0, emax = -1;
  int imax = 0;
  // Fetches one triangle's nodes and parameters and gives its error. The buffers are sized for 6
  // nodes, the larger of the two types measured here.
  auto measure = [&](int type, int e, int k, const double* pos) {
    int nn = 0, ref = 0, nod[6], nc = 0, refs[6];
    double par[18];
    xov_GetEntityData(x.obj, type, e, &nn, nod, &ref, x.status);
    xov_VertexDataList(x.obj, nn, nod, &nc, par, refs, x.status);
    return qwk_SurfPkTriError(&cad.surf, k, pos, par, npts, pts, p, wgt);
  };
  for (int i = 1; i <= nt; ++i) {
    const double e = measure(XovTriangle, i, 1, ref1);
    S += e;
    // emax starts at -1, so the first triangle is recorded even with a zero error. imax counts
    // from 1 within the triangle's own type.
    if (e > emax) emax = e, imax = i;
  }
  // P2 errors are kept because the references written to "Test.meshb" are derived from them.
  std::vector<double> err(static_cast<std::size_t>(nt2) + 1, 0.0);
  for (int j = 1; j <= nt2; ++j) {
    err[j] = measure(XovP2Triangle, j, 2, ref2);
    S += err[j];
    if (err[j] > emax) emax = err[j], imax = j;
  }
  // One unmeasured triangle makes S a NaN, so this single test covers them all, before any file is
  // written.
  if (!std::isfinite(S)) {
    std::printf("  ## ERROR: qwk_SurfError: the error of a triangle could not be measured\n");
    return -1;
  }
  std::printf("\n  --------------- Error Stats ---------------");
  std::printf("\n  Number of degrees of freedom    %d\n", nv);
  // The root is taken here, on the total: the errors of single triangles add up only as p-th
  // powers.
  std::printf("  Interpolation error             %lg\n", std::pow(S, 1.0 / p));
  std::printf("  Average error                   %lg^(1/%lg)\n", nt + nt2 > 0 ? S / (nt + nt2) : 0.0, p);
  std::printf("  Triangle with the largest error %d error %lg^(1/%lg)\n", imax, emax, p);
  std::printf("  Proportion of its contribution  %lg\n\n", S > 0 ? emax / S : 0.0);
  std::printf("  -------------------------------------------\n");
  // Appended, so repeated runs with the same output name collect one line each: vertex count and
  // error.
  if (std::FILE* out = open_appended(opt.OutNam)) {
    std::fprintf(out, "%d            %lg\n", nv, std::pow(S, 1.0 / p));
    if (std::fclose(out) != 0) return -1;
  } else {
    return -1;
  }
  const bool written = qwk_writeFixed("Test.meshb", [&](const std::string& file) {
    const std::int64_t h = GmfOpenMesh(file.c_str(), GmfWrite, 2, 3);
    bool ok = h != 0 && GmfSetKwd(h, GmfVertices, nv);
    for (int i = 1; ok && i <= nv; ++i) {
      double r[18];
      // The vertices are placed on the face itself, and the P2 triangles alone are written on
      // them.
      face_point(&cad.surf, x.obj->Crd[3 * i], x.obj->Crd[3 * i + 1], r);
      ok = GmfSetLin(h, GmfVertices, r[0], r[1], r[2], 0) != 0;
    }
    ok = ok && GmfSetKwd(h, GmfTrianglesP2, nt2);
    for (int j = 1; ok && j <= nt2; ++j) {
      std::int64_t l[7];
      for (int q = 0; q < 6; ++q) l[q] = x.obj->Nod[XovP2Triangle][6 * j + q];
      // The reference grades a triangle by its share of the total: err / S = 0.01 has a logarithm
      // of about -4.6, giving 4 + 1 = 5. A larger share gives a smaller number, down to 1 for the
      // whole error; 0 marks a zero error.
      l[6] = err[j] == 0 || !(S > 0) ? 0 : static_cast<std::int64_t>(std::floor(std::fabs(std::log(err[j] / S)))) + 1;
      ok = GmfSetLinVal(h, GmfTrianglesP2, l, 7, nullptr, 0, nullptr, 0) != 0;
    }
    if (h) ok = GmfCloseMesh(h) != 0 && ok;
    if (!ok) std::printf("  ## ERROR: ZIVAVAVA: CANNOT WRITE Test.meshb \n");
    return ok;
  });
  if (!written) return -1;
  return S;
}

// Interpolates the function or the face at the degree-k nodes, integrates the Lp error and appends
// it to "<out>.txt". Returns 0 on success, 2 when the CAD face cannot be opened, 3 when a surplus
// field is named, and 1 for the other failures.
int qwk_ErrorLp(const QwkOptions& opt) {
  if (opt.InpNam.empty()) {
    std::printf("\n\n  ## ERROR: ZIVAVAVA: MISSING INPUT NAME \n");
    qwk_usage();
    return 1;
  }
  const double t0 = GetWallClock();
  Xov x;
  if (!open_mesh(x, opt.InpNam)) return 1;
  const int dim = x.obj->Dim;
  print_counts(x, false, false);
  const bool surf = opt.surf == 1;
  int f = 0;
  Cad cad;
  if (!surf) {
    if (opt.FunNam.empty()) {
      if (opt.SolNam.empty())
        std::printf("\n  ## ERROR: ZIVAVAVA: NO SOLUTION FILE PROVIDED OR ANALYTICAL FUNCTION  ");
      else
        std::printf("\n  ## ERROR: ZIVAVAVA: THE Lp ERROR NEEDS AN ANALYTICAL FUNCTION (-fun), A SOLUTION ALONE CANNOT BE MEASURED  ");
      return 1;
    }
    // the Lp error refuses a field with status 3, where the metric's refusals end with 1
    if (!opt.SolNam.empty()) {
      no_field_needed();
      return 3;
    }
    if ((f = named_function(dim, opt)) < 0) return 1;
  } else {
    if (!surface_takes_no_field(opt)) return 3;
    if (cad.open(opt) != 0) {
      std::printf(" CANNOT OPEN CAD AND ASSIGN SURFACE ID \n");
      return 2;
    }
  }
  int type = 0, g = 1;
  // Linear elements are preferred over P2 ones. The comma matters: type is settled before g is
  // derived from it.
  if (dim == 2) type = x.count(4) > 0 ? 4 : x.count(12) > 0 ? 12 : 0, g = type == 12 ? 2 : 1;
  if (dim == 3) type = x.count(7) > 0 ? 7 : x.count(14) > 0 ? 14 : 0, g = type == 14 ? 2 : 1;
  if (!type) {
    std::printf("\n  ## ERROR: ZIVAVAVA: THE MESH HAS NOT VOLUME ELEMENTS (TET OR P2-TET) ! ");
    return 1;
  }
  const int k = opt.k;
  if (!degree_ok(k, nullptr)) return 1;
  const int N = qwk_NbrNodePk(dim, k), G = qwk_NbrNodePk(dim, g);
  std::printf("  reading input mesh %lg (s)\n", GetWallClock() - t0);
  std::printf("\n  Order of interpolation %d Nbr. Nodes/Elt. %d \n", k, N);
  std::vector<double> refK(static_cast<std::size_t>(N) * (dim + 1)), refG(static_cast<std::size_t>(G) * (dim + 1));
  qwk_CreatePkGeometry(dim, k, refK.data());
  qwk_CreatePkGeometry(dim, g, refG.data());
  int ne = 0, nn = 0, nv = 0, n1 = 0;
  const int* nodes = static_cast<const int*>(xov_GetIndicesArray(x.obj, type, &ne, &nn, x.status));
  // Called for nv alone.
  xov_GetIndicesArray(x.obj, XovVertex, &nv, &n1, x.status);
  const double* crd = x.obj->Crd;
  if (!nodes || !crd || nn != G) {
    std::printf("  ## ERROR: ZIVAVAVA: CANNOT READ THE ELEMENTS OF %s \n", opt.InpNam.c_str());
    return 1;
  }
  // Element e goes to (e - 1) N, while nodes, taken from the display object, is read at e G.
  std::vector<double> val(static_cast<std::size_t>(N) * ne);
  Polynomial map[3] = {};
  for (int c = 0; c < dim; ++c) map[c] = AllocPol(dim, g);
  for (int e = 1; e <= ne; ++e) {
    // Takes the coordinates from vertex 1 on, hence crd + 3, and finds the element's points
    // through its node numbers.
    MapRef2Pk(dim, g, refG.data(), crd + 3, nodes + static_cast<std::size_t>(e) * G, map);
    for (int j = 0; j < N; ++j) {
      double xp[3] = {0, 0, 0}, pt[3];
      for (int c = 0; c < dim; ++c) xp[c] = EvalPolHorner(dim, g, map[c], &refK[static_cast<std::size_t>(j) * (dim + 1) + 1]);
      // With a face, the function routine receives the surface; otherwise null. pt is only a
      // buffer and is not read here.
      val[static_cast<std::size_t>(e - 1) * N + j] = qwk_anafun(dim, f, xp, pt, surf ? &cad.surf : nullptr);
    }
  }
  for (int c = 0; c < dim; ++c) FreePol(dim, g, map[c]);
  const double t1 = GetWallClock();
  // Slot 0 is unused: qwk_FlagDiscontinuityMsh takes the whole array, while the error and count
  // routines take flags.data() + 1, where element 1 comes first.
  std::vector<int> flags(static_cast<std::size_t>(ne) + 1, 0);
  int marked = 0;
  const int shk = opt.shkMod == 1 ? 1 : 0;
  if (shk) {
    qwk_FlagDiscontinuityMsh(dim, f, nv, refG.data(), crd, ne, g, G, nodes, N, refK.data(), flags.data(), 2);
    // Marks the first dim + 1 nodes of flagged elements. A mark is 0 or 1, so a shared vertex
    // counts once: two flagged triangles with a common edge add 4, not 6.
    std::vector<char> mark(static_cast<std::size_t>(nv) + 1, 0);
    for (int e = 1; e <= ne; ++e)
      if (flags[e])
        for (int j = 0; j <= dim; ++j) mark[nodes[static_cast<std::size_t>(e) * G + j]] = 1;
    for (char m : mark) marked += m;
  }
  double mes = 0, linErr = 0, linMes = 0, err = 0;
  // Both calls receive nodes and coordinates without slot 0. The surface call takes neither values
  // nor flags and leaves linErr and linMes at 0.
  if (!surf)
    err = qwk_InterpErrorLp(dim, f, g, nv, ne, G, opt.errlp, refG.data(), nodes + G, crd + 3, k, N, refK.data(),
                            val.data(), 5, &mes, shk, flags.data() + 1, &linErr, &linMes, opt.OutNam.c_str());
  else
    err = qwk_FaceInterpErrorLp(&cad.surf, 0, g, ne, G, refG.data(), opt.errlp, nodes + G, crd + 3, k, N,
                                refK.data(), 5, &mes);
  // Tested before the files are opened, so a failed measure adds no line to them.
  if (!std::isfinite(err)) {
    std::printf("  ## ERROR: ZIVAVAVA: THE Lp ERROR COULD NOT BE COMPUTED \n");
    return 1;
  }
  // The count's lines of every tetrahedron only at a debug verbosity.
  const int dof = qwk_Dof(x.obj, k, shk, flags.data() + 1, opt.verbosity >= 3);
  std::printf("  Computing the Lp error %lg(s)\n", GetWallClock() - t1);
  std::printf("  Global error %lg\n", err);
  std::printf("  Number of degrees of freedom %d\n", dof);
  std::printf(dim == 2 ? "  Domain area %lg\n" : "  Domain volume %lg\n", mes);
  if (shk) {
    // The flagged part's share of the error, 0 when the total is 0.
    std::printf("  P1 error %lg rate %lg\n", linErr, err != 0 ? linErr / err : 0.0);
    std::printf("  P1 aera volume %lg rate %lg\n\n", linMes, mes != 0 ? linMes / mes : 0.0);
  }
  // Runs with the same output name add up to a table of error against degrees of freedom.
  const std::string txt = opt.OutNam + ".txt";
  std::FILE* out = open_appended(txt);
  if (!out) return 1;
  std::fprintf(out, "%d %lg\n", dof, err);
  // Buffered text may reach the disk only at the close, so a full disk can show up here first.
  if (std::fclose(out) != 0) return 1;
  if (shk) {
    std::FILE* o1 = open_appended(opt.OutNam + "-P1.txt");
    if (!o1) return 1;
    // This second table pairs the error of the flagged part with its marked vertices instead of
    // the overall count.
    std::fprintf(o1, "%d %lg\n", marked, linErr);
    if (std::fclose(o1) != 0) return 1;
  }
  return 0;
}
