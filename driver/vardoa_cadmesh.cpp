#include "driver/vardoa_cadmesh.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <new>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "driver/vardoa_cadpk.hpp"
#include "driver/vardoa_metopt.hpp"
#include "driver/vardoa_octree.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_subline.hpp"
#include "kernel/geometry/am_surfmetcurv.hpp"
#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "meshio/run_files.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_lines.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

constexpr double kPi = 3.1415926536;

template <class T>
T* grown(T* p, std::size_t n) {
  T* q = static_cast<T*>(std::realloc(p, std::max<std::size_t>(n, 1) * sizeof(T)));
  if (!q) vardoa_memoryexit_();
  return q;
}

uint64_t key_of(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// The largest extent of a CAD box (xmin, ymin, zmin, xmax, ymax, zmax).
double extent(const double* b) { return std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]}); }

// Counted read failures: the first 14 printed, the 15th says no more are.
struct ErrorCount {
  int n = 0;
  void add(const char* fmt, int i, int total, int st) {
    ++n;
    if (n < 15) std::printf(fmt, i, total, st);
    else if (n == 15) std::printf("  --- NO MORE ERRORS PRINTED \n");
  }
};

// The surface reference of a face: its "SurfId" attribute, else its number from 1.
int face_reference(ego face, int number) {
  int atype = 0, len = 0;
  const int* ints = nullptr;
  const double* reals = nullptr;
  const char* str = nullptr;
  if (EG_attributeRet(face, "SurfId", &atype, &len, &ints, &reals, &str) == eg::SUCCESS && len >= 1 && ints)
    return ints[0];
  return number;
}

// Removes a file this run began to write, when it is a plain file (never a folder, a device or
// what a link points to).
void drop_file(const char* name) {
  std::error_code ec;
  if (std::filesystem::symlink_status(name, ec).type() == std::filesystem::file_type::regular)
    std::filesystem::remove(name, ec);
}

// The edge discretisation's files, written under passing names and given their own names only
// when the run wrote its mesh: a failed run (a face that cannot be meshed, a stop anywhere after
// them) leaves no side output beside the missing result.
struct SideFiles {
  const char* names[2] = {"body-edge.meshb", "body-edge.solb"};
  const char* part[2] = {"body-edge.part.meshb", "body-edge.part.solb"};
  bool kept = false;
  void keep() {
    for (int i = 0; i < 2; ++i) {
      std::error_code ec;
      if (std::filesystem::symlink_status(part[i], ec).type() != std::filesystem::file_type::regular) continue;
      // the run's own names: a link, a pipe or a file the run reads there is the user's, kept
      if (!run_files_own_free(names[i], "VARDO.A", true)) {
        drop_file(part[i]);
        continue;
      }
      drop_file(names[i]);
      std::filesystem::rename(part[i], names[i], ec);
      if (ec) std::printf("  ## WARNING: CANNOT WRITE %s \n", names[i]);
    }
    kept = true;
  }
  ~SideFiles() {
    if (!kept) drop_file(part[0]), drop_file(part[1]);
  }
};

// The mesh file of output name `out` under the program's name rule (a ".meshb" or ".mesh" ending
// kept, else ".meshb" added) and its metric file beside it (".solb" or ".sol").
void output_names(const char* out, std::string& mesh, std::string& sol) {
  char buf[4096];
  vardoa_outputname(nullptr, out, buf, sizeof buf);
  mesh = buf;
  const bool ascii = mesh.size() >= 5 && mesh.compare(mesh.size() - 5, 5, ".mesh") == 0;
  sol = mesh.substr(0, mesh.size() - (ascii ? 5 : 6)) + (ascii ? ".sol" : ".solb");
}

void unit_metric(double* m, double h) {
  const double d = 1.0 / (h * h);
  m[0] = d, m[1] = 0, m[2] = 0, m[3] = d, m[4] = 0, m[5] = d;
}

}  // namespace

// ---- edge records ---------------------------------------------------------------------------------

void vardoa_nullifyCadEdgeMesh(CadEdgeMesh* rec) {
  if (rec) *rec = CadEdgeMesh{};
}

void vardoa_allocCadEdgeMesh(CadEdgeMesh* rec, int n) {
  if (!rec) return;
  vardoa_nullifyCadEdgeMesh(rec);
  rec->npmax = rec->nlmax = n;
  vardoa_reallocCadEdgeMesh(rec, n);
}

void vardoa_reallocCadEdgeMesh(CadEdgeMesh* rec, int n) {
  if (!rec) return;
  rec->npmax = rec->nlmax = n;
  const std::size_t m = std::size_t(std::max(n, 1));
  rec->xyz = grown(rec->xyz, 3 * m);
  rec->t = grown(rec->t, m);
  rec->met = grown(rec->met, 6 * m);
  rec->samp = grown(rec->samp, m);
  rec->ifin = grown(rec->ifin, m);
  rec->iwork = grown(rec->iwork, m);
}

void vardoa_freeCadEdgeMesh(CadEdgeMesh* rec) {
  if (!rec) return;
  for (void** p : {reinterpret_cast<void**>(&rec->xyz), reinterpret_cast<void**>(&rec->t),
                   reinterpret_cast<void**>(&rec->met), reinterpret_cast<void**>(&rec->samp),
                   reinterpret_cast<void**>(&rec->ifin), reinterpret_cast<void**>(&rec->iwork)}) {
    std::free(*p);
    *p = nullptr;
  }
}

void vardoa_adapCadEdgeMesh(int k, int /*fullpk*/, int aniso, ego edge, const CadHashTable* edgetable,
                            CadEdgeMesh* rec, double rmax, double hmin, double hmax, double eps) {
  double lim[4] = {0, 0, 0, 0};
  int oclass = 0, mtype = 0;
  if (EG_getTopology(edge, nullptr, &oclass, &mtype, lim, nullptr, nullptr, nullptr) != eg::SUCCESS ||
      mtype == eg::DEGENERATE) {
    std::printf("     Final number of points 0 (degenerate)\n");
    return;
  }
  CadEdgeMesh& r = *rec;
  const double t0 = lim[0], t1 = lim[1];
  const int n = std::min(r.npmax / 2, 512) - 1;
  const double dt = (t1 - t0) / n;
  std::printf(" tol %lg \n", eps);
  r.nsamp = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = i < n ? t0 + i * dt : t1;
    double ev[9];
    if (EG_evaluate(edge, &t, ev) != eg::SUCCESS) continue;
    const int p = ++r.nstore;
    for (int c = 0; c < 3; ++c) r.xyz[3 * (p - 1) + c] = ev[c];
    r.t[p - 1] = t;
    r.samp[r.nsamp++] = p;
  }
  std::printf(" typ = %d \n", 0);
  // the faces of the edge cap its largest size
  const CadHashItem* item = vardoa_findAllHashCadTable(edgetable, key_of(edge));
  double hloc = hmax, cap = 1e300;
  for (const CadHashLink* l = item ? item->links : nullptr; l; l = l->next) {
    double box[6];
    if (EG_getBoundingBox(static_cast<ego>(l->datum), box) == eg::SUCCESS) cap = std::min(cap, extent(box) / 10.0);
  }
  if (cap < 1e300 && cap > 0.0) hloc = std::min(hloc, cap);
  // curve metric
  for (int j = 0; j < r.nsamp; ++j) {
    const int p = r.samp[j];
    double* m = r.met + 6 * (p - 1);
    unit_metric(m, hloc);
    double ev[9], curv[4];
    if (EG_evaluate(edge, &r.t[p - 1], ev) != eg::SUCCESS) continue;
    if (EG_curvature(edge, &r.t[p - 1], curv) != eg::SUCCESS) continue;
    int32_t ierr = 0;
    double mc[6];
    am_linmetcurv_(p, eps, hmin, hloc, ev, curv, mc, ierr);
    if (ierr == 0) std::copy(mc, mc + 6, m);
  }
  // face metrics
  if (!item) {
    std::printf("  ** internal : current edge is not in hash tab  \n");
  } else {
    for (const CadHashLink* l = item->links; l; l = l->next) {
      const ego face = static_cast<ego>(l->datum);
      for (int j = 0; j < r.nsamp; ++j) {
        const int p = r.samp[j];
        double uv[2], ev[18], curv[8], mf[6], nor[3], res[6];
        if (EG_getEdgeUV(face, edge, 0, r.t[p - 1], uv) != eg::SUCCESS &&
            EG_getEdgeUV(face, edge, 1, r.t[p - 1], uv) != eg::SUCCESS)
          continue;
        if (EG_evaluate(face, uv, ev) != eg::SUCCESS || EG_curvature(face, uv, curv) != eg::SUCCESS) continue;
        int32_t ierr = 0;
        am_surfmetcurv_(p, eps, hmin, hloc, aniso, rmax, ev, curv, mf, nor, ierr);
        if (ierr != 0) continue;
        // the face's curvature bounds the size along the edge as it does inside the face
        vardoa_cadCurvatureCap(mf, ev, curv, hmin, hloc);
        int incl = 0;
        if (intermet3_(r.met + 6 * (p - 1), mf, res, incl) == 0) std::copy(res, res + 6, r.met + 6 * (p - 1));
      }
    }
  }
  int ncutmin = 0, ncutmax = 0;
  truncsize_(r.nstore, hmin, hloc, rmax, Cols<double>(r.met, 6), ncutmin, ncutmax);
  double L = 0.0;
  std::vector<int> v(r.samp, r.samp + r.nsamp);
  am_lenseg_(Cols<const double>(r.xyz, 3), Cols<const double>(r.met, 6), r.nsamp, Vec1<const int>(v.data()), L);
  std::printf(" lenlin %lg trunacted minsize %d maxsize %d \n", L, ncutmin, ncutmax);
  // the walk appends its points after the samples and lists about L of them: room for both
  const double need = std::max(2.0 * L, double(r.nstore) + 1.5 * L + 16.0);
  if (L > r.nlmax || need > r.npmax) vardoa_reallocCadEdgeMesh(rec, int(std::min(need, 2.0e9)));
  int nnewp = 0, ierr = 0, np = 0;
  am_sublineloc_(3, r.npmax, r.nstore, Cols<double>(r.xyz, 3), Vec1<double>(r.t), Cols<double>(r.met, 6), nnewp,
                 r.nsamp, Vec1<const int>(v.data()), mtype == eg::ONENODE ? 1 : 0, L, 0, r.nlmax, np,
                 Vec1<int>(r.ifin), Vec1<int>(r.iwork), ierr);
  (void)k;
  if (ierr != 0) {  // the walk outgrew the record's lists: the edge's cut would stop short of its end
    std::printf("  ## ERROR: CAD_MESHMODEL: THE CUT OF AN EDGE OUTGREW ITS LISTS (%d POINTS, %d ENTRIES) \n", r.npmax,
                r.nlmax);
    std::fflush(stdout);
    vardoa_memoryexit_();
  }
  // compaction to exactly the np final points, with fresh coordinates
  std::vector<double> xyz(3 * std::size_t(std::max(np, 1))), t(std::size_t(std::max(np, 1))),
      met(6 * std::size_t(std::max(np, 1)));
  for (int j = 1; j <= np; ++j) {
    const int p = r.ifin[j - 1];
    t[std::size_t(j - 1)] = r.t[p - 1];
    double ev[9];
    const bool ok = EG_evaluate(edge, &r.t[p - 1], ev) == eg::SUCCESS;
    for (int c = 0; c < 3; ++c) xyz[3 * std::size_t(j - 1) + std::size_t(c)] = ok ? ev[c] : r.xyz[3 * (p - 1) + c];
    std::copy(r.met + 6 * (p - 1), r.met + 6 * p, met.begin() + 6 * (j - 1));
  }
  // The walk follows the metric at its samples; a segment it left longer than the curvature bound
  // of a face of the edge allows, read at the segment's ends and middle, is halved at its middle
  // parameter until none is (a segment within twice -hmin stays).
  for (int pass = 0; pass < 8 && item; ++pass) {
    std::vector<double> nt, nx, nm;
    bool split = false;
    for (int j = 0; j < np; ++j) {
      nt.push_back(t[std::size_t(j)]);
      nx.insert(nx.end(), xyz.begin() + 3 * j, xyz.begin() + 3 * j + 3);
      nm.insert(nm.end(), met.begin() + 6 * j, met.begin() + 6 * j + 6);
      if (j + 1 == np) break;
      const double* a = xyz.data() + 3 * j;
      const double* b = a + 3;
      double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (!(l > 0.0) || l <= 2.0 * hmin) continue;
      for (double& x : d) x /= l;
      const double tm = 0.5 * (t[std::size_t(j)] + t[std::size_t(j) + 1]);
      double kmax = 0.0;
      for (const CadHashLink* lk = item->links; lk; lk = lk->next) {
        const ego face = static_cast<ego>(lk->datum);
        for (const double at : {t[std::size_t(j)], tm, t[std::size_t(j) + 1]}) {
          double uv[2], c[8];
          if (EG_getEdgeUV(face, edge, 0, at, uv) != eg::SUCCESS && EG_getEdgeUV(face, edge, 1, at, uv) != eg::SUCCESS)
            continue;
          if (EG_curvature(face, uv, c) == eg::SUCCESS) kmax = std::max(kmax, vardoa_cadNormalCurvature(c, d));
        }
      }
      double ev[9];
      if (l * kmax <= kBoundMargin * kCurvatureSpan || EG_evaluate(edge, &tm, ev) != eg::SUCCESS) continue;
      nt.push_back(tm);
      nx.insert(nx.end(), ev, ev + 3);
      nm.insert(nm.end(), met.begin() + 6 * j, met.begin() + 6 * j + 6);
      split = true;
    }
    if (!split) break;
    t.swap(nt), xyz.swap(nx), met.swap(nm);
    np = int(t.size());
  }
  std::printf("     Final number of points %d\n", np);
  vardoa_reallocCadEdgeMesh(rec, std::max(np, 1));
  std::copy(xyz.begin(), xyz.begin() + 3 * np, r.xyz);
  std::copy(t.begin(), t.begin() + np, r.t);
  std::copy(met.begin(), met.begin() + 6 * np, r.met);
  for (int j = 1; j <= np; ++j) r.ifin[j - 1] = j;
  r.npmax = r.nstore = r.nlmax = r.nsamp = r.np = np;
}

// ---- the vertex estimate --------------------------------------------------------------------------

namespace {

// The size along a direction of normal curvature k under the chord rule of eps, within [hmin, hloc];
// with `cap`, also at most the curvature bound's part of the radius.
double curvature_size(double k, double eps, double hmin, double hloc, bool cap) {
  k = std::fabs(k);
  double h = hloc;
  if (std::isfinite(k) && k > 1e-300) {
    h = std::min(h, std::sqrt(4.0 * eps * (2.0 - eps)) / k);
    if (cap) h = std::min(h, kCurvatureSpan / k);
  }
  return std::max(std::min(h, hloc), hmin);
}

// The normal curvature along unit tangent t of a face whose curvature record is c (k1, its unit
// direction, k2, its unit direction).
double normal_curvature(const double* c, const double* t) {
  const double ct = t[0] * c[1] + t[1] * c[2] + t[2] * c[3];
  const double c2 = std::min(1.0, ct * ct);
  return c[0] * c2 + c[4] * (1.0 - c2);
}

double largest_size(ego obj, double hmax) {
  double b[6] = {0, 0, 0, 0, 0, 0};
  if (EG_getBoundingBox(obj, b) != eg::SUCCESS) return hmax;
  const double e = extent(b) / 10.0;
  return e > 0.0 && std::isfinite(e) ? std::min(hmax, e) : hmax;
}

}  // namespace

double vardoa_cadFaceVertexEstimate(ego face, double eps, double hmin, double hmax) {
  constexpr int kGrid = 16;
  double lim[4] = {0, 0, 0, 0}, area = 0.0;
  if (EG_getTopology(face, nullptr, nullptr, nullptr, lim, nullptr, nullptr, nullptr) != eg::SUCCESS) return 0.0;
  const double hloc = largest_size(face, hmax);
  double wsum = 0.0, rsum = 0.0;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const double uv[2] = {lim[0] + (i + 0.5) * (lim[1] - lim[0]) / kGrid,
                            lim[2] + (j + 0.5) * (lim[3] - lim[2]) / kGrid};
      double ev[18], c[8];
      if (EG_evaluate(face, uv, ev) != eg::SUCCESS) continue;
      const double n[3] = {ev[4] * ev[8] - ev[5] * ev[7], ev[5] * ev[6] - ev[3] * ev[8], ev[3] * ev[7] - ev[4] * ev[6]};
      const double w = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!std::isfinite(w)) continue;
      double h1 = hloc, h2 = hloc;
      if (EG_curvature(face, uv, c) == eg::SUCCESS)
        h1 = curvature_size(c[0], eps, hmin, hloc, true), h2 = curvature_size(c[4], eps, hmin, hloc, true);
      wsum += w, rsum += w / (h1 * h2);
    }
  if (!(wsum > 0.0)) return 0.0;
  if (EG_getArea(face, &area) != eg::SUCCESS || !(area > 0.0))
    area = wsum * (lim[1] - lim[0]) * (lim[3] - lim[2]) / (kGrid * kGrid);
  return kVerticesPerSurfaceUnit * area * rsum / wsum;
}

double vardoa_cadVertexEstimate(int nface, ego* faces, int nedge, ego* edges, const CadHashTable* edgetable,
                                double eps, double hmin, double hmax) {
  constexpr int kAlong = 64;
  double total = 0.0;
  for (int f = 0; f < nface; ++f) total += vardoa_cadFaceVertexEstimate(faces[f], eps, hmin, hmax);
  for (int e = 0; e < nedge; ++e) {
    double t01[2] = {0, 0};
    int mtype = 0;
    if (EG_getTopology(edges[e], nullptr, nullptr, &mtype, t01, nullptr, nullptr, nullptr) != eg::SUCCESS ||
        mtype == eg::DEGENERATE)
      continue;
    std::vector<std::pair<ego, double>> fl;  // the edge's faces with their largest sizes
    const CadHashItem* item = vardoa_findAllHashCadTable(edgetable, key_of(edges[e]));
    double hloc = hmax;
    for (const CadHashLink* l = item ? item->links : nullptr; l; l = l->next) {
      const ego face = static_cast<ego>(l->datum);
      fl.push_back({face, largest_size(face, hmax)});
      hloc = std::min(hloc, fl.back().second);
    }
    for (int i = 0; i < kAlong; ++i) {
      const double t = t01[0] + (i + 0.5) * (t01[1] - t01[0]) / kAlong;
      double ev[9], c[4];
      if (EG_evaluate(edges[e], &t, ev) != eg::SUCCESS) continue;
      const double speed = std::sqrt(ev[3] * ev[3] + ev[4] * ev[4] + ev[5] * ev[5]);
      const double ds = speed * std::fabs(t01[1] - t01[0]) / kAlong;
      if (!std::isfinite(ds) || !(speed > 0.0)) continue;
      const double tan[3] = {ev[3] / speed, ev[4] / speed, ev[5] / speed};
      double h = EG_curvature(edges[e], &t, c) == eg::SUCCESS ? curvature_size(c[0], eps, hmin, hloc, false) : hloc;
      std::vector<double> along(fl.size(), 0.0);  // each face's size along the edge
      for (std::size_t k = 0; k < fl.size(); ++k) {
        double uv[2], cf[8];
        along[k] = fl[k].second;
        if ((EG_getEdgeUV(fl[k].first, edges[e], 0, t, uv) == eg::SUCCESS ||
             EG_getEdgeUV(fl[k].first, edges[e], 1, t, uv) == eg::SUCCESS) &&
            EG_curvature(fl[k].first, uv, cf) == eg::SUCCESS)
          along[k] = curvature_size(normal_curvature(cf, tan), eps, hmin, fl[k].second, true);
        h = std::min(h, along[k]);
      }
      total += ds / h;
      // the rows from the edge's spacing h up to the face's size along it, each the gradation times
      // the last, each as long as the edge
      for (const double hf : along)
        if (hf > h) total += ds / h * std::max(0.0, (1.0 - h / hf) / (1.0 - 1.0 / kFaceGradation) - 1.0);
    }
  }
  return total;
}

// ---- the model ------------------------------------------------------------------------------------

char* vardoa_cadOutputName(const char* cadname) {
  std::string s = cadname ? cadname : "";
  for (const char* e : {".iges", ".igs", ".step", ".stp", ".brep", ".egads", ".lite"}) {
    const std::size_t n = std::strlen(e);
    if (s.size() > n && s.compare(s.size() - n, n, e) == 0) {
      s.resize(s.size() - n);
      break;
    }
  }
  return vardoa_copyText(s.c_str());
}

const char* vardoa_cadColour(bool on) {
  static const bool tty = isatty(STDOUT_FILENO) == 1;
  return tty ? (on ? "\33[31m" : "\33[0m") : "";
}

// One face task: a stop inside the kernel (a fatal condition, memory that cannot be had) fails
// this face alone, named with its cause at the end of the run, instead of ending the run from a
// worker thread with no word of the face.
static void gen_face_guarded(CadMeshShared* shared, CadFaceTask* task) {
  // a kernel failure met point after point prints its line a bounded number of times
  KPrintBound bound(kFaceLinesOfAKind);
  struct Tell {
    const KPrintBound& b;
    const CadFaceTask& t;
    ~Tell() {
      if (b.dropped() > 0)
        std::printf("  -- face %d (reference %d): %ld repeated kernel lines left out of the log \n", t.iface + 1, t.ref,
                    b.dropped());
    }
  } tell{bound, *task};
  try {
    vardoa_GenCadFaceMesh(shared, task);
  } catch (const FatalExit& e) {
    task->failed = e.code == 5 ? 3 : 1;
    if (!task->cause) task->cause = e.code == 5 ? "NOT ENOUGH MEMORY" : "A FATAL ERROR OF THE SURFACE MESHER";
  } catch (const std::bad_alloc&) {
    task->failed = 3;
    task->cause = "NOT ENOUGH MEMORY";
  }
}

void vardoa_GenCadFaceMeshThread(int begin, int end, int /*thread*/, CadMeshShared* shared, CadFaceTask* tasks) {
  for (int i = begin; i <= end; ++i) gen_face_guarded(shared, &tasks[i - 1]);
}

namespace {

// The high-order nodes of face-mesh triangle tv (vertices) with slots th in the final mesh, appended
// to gho (turned with the triangle for a reversed face). Surface nodes were glued with the face's
// points; the nodes of a line edge are glued once for all the faces that share it, keyed by its two
// final vertices. False when the final mesh has no room or a slot is unset.
bool glue_ho(int k, msh* fm, const int* tv, const int* th, int orient, int ref, msh& m,
             std::map<std::pair<int, int>, int>& linenodes, std::vector<int>& gho) {
  const int nho = (k + 1) * (k + 2) / 2 - 3, ne = k - 1;
  constexpr int kEdge[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (int j = 0; j < nho; ++j)
    if (th[j] <= 0) {
      std::printf("  ** internal : ho-face not set  index %d \n", j + 1);
      return false;
    }
  for (int s = 0; s < 3; ++s) {
    const int A = fm->colpoi[tv[kEdge[s][0]] - 1], B = fm->colpoi[tv[kEdge[s][1]] - 1];
    const int* en = th + s * ne;  // the edge's nodes from its first vertex
    if (fm->colpoi[en[0] - 1] > 0) continue;
    // position i from the smaller final vertex is slot node i (A < B) or ne - 1 - i
    auto slot = [&](int i) { return en[A < B ? i : ne - 1 - i]; };
    const auto key = std::make_pair(std::min(A, B), std::max(A, B));
    auto it = linenodes.find(key);
    if (it == linenodes.end()) {
      if (m.npoin + ne >= m.npmax || m.nbpoi + ne >= m.nbpmax) {
        std::printf("  ## ERROR: NOT ENOUGH MEMORY TO STORE THE FINAL MESH (REALLOC TODO) \n");
        return false;
      }
      it = linenodes.emplace(key, m.npoin + 1).first;
      for (int i = 0; i < ne; ++i) {
        const int p = slot(i), b = fm->lpoib[p - 1];
        const int v = ++m.npoin, nb = ++m.nbpoi;
        std::copy(fm->coord + 3 * (p - 1), fm->coord + 3 * p, m.coord + 3 * (v - 1));
        std::copy(fm->usrmet1 + 6 * (p - 1), fm->usrmet1 + 6 * p, m.usrmet1 + 6 * (v - 1));
        std::copy(fm->bconr + 5 * (b - 1), fm->bconr + 5 * b, m.bconr + 5 * (nb - 1));
        m.lpoib[v - 1] = nb;
        const int row[6] = {v, 0, 0, 1, ref, 0};
        std::copy(row, row + 6, m.bconi + 6 * (nb - 1));
      }
    }
    for (int i = 0; i < ne; ++i) fm->colpoi[slot(i) - 1] = it->second + i;
  }
  int glob[64];
  for (int j = 0; j < nho; ++j) {
    glob[j] = fm->colpoi[th[j] - 1];
    if (glob[j] <= 0) {
      std::printf("  ** internal : ho-face not set  index %d \n", j + 1);
      return false;
    }
  }
  if (orient != 1) {
    int turned[64];
    am_fliphoface_(k, 1, turned, glob);
    std::copy(turned, turned + nho, glob);
  }
  gho.insert(gho.end(), glob, glob + nho);
  return true;
}

// The poles of a face mesh: the glued vertices that two or more of its boundary points stand for
// (the points of a degenerate edge), each with one of those points.
std::vector<std::pair<int, int>> face_poles(const msh& fm) {
  std::map<int, std::pair<int, int>> seen;  // glued vertex -> (count, a point)
  for (int p = 1; p <= fm.npoin; ++p) {
    const int b = fm.lpoib[p - 1];
    if (b <= 0 || fm.bconi[6 * std::size_t(b - 1) + 3] == 2 || fm.colpoi[p - 1] <= 0) continue;
    auto& e = seen[fm.colpoi[p - 1]];
    ++e.first, e.second = p;
  }
  std::vector<std::pair<int, int>> poles;
  for (const auto& [v, e] : seen)
    if (e.first >= 2) poles.push_back({v, e.second});
  return poles;
}

// The pole vertex that face point p stands on (within 1e-12 of the pole's size, at least 1), else 0.
int on_pole(const msh& fm, const std::vector<std::pair<int, int>>& poles, int p) {
  if (poles.empty()) return 0;
  const double* x = fm.coord + 3 * std::size_t(p - 1);
  for (const auto& [v, q] : poles) {
    const double* y = fm.coord + 3 * std::size_t(q - 1);
    const double ext = std::max({std::abs(y[0]), std::abs(y[1]), std::abs(y[2]), 1.0});
    if (std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]) <= 1e-12 * ext) return v;
  }
  return 0;
}

// The model's vertices of the nodes of a face's degenerate edges (its poles), from the node table.
std::vector<int> pole_vertices(ego face, const CadHashTable* nodetable) {
  std::vector<int> poles;
  int nloop = 0;
  ego* loops = nullptr;
  if (EG_getTopology(face, nullptr, nullptr, nullptr, nullptr, &nloop, &loops, nullptr) != eg::SUCCESS) return poles;
  for (int l = 0; l < nloop; ++l) {
    int ne = 0;
    ego* le = nullptr;
    if (EG_getTopology(loops[l], nullptr, nullptr, nullptr, nullptr, &ne, &le, nullptr) != eg::SUCCESS) continue;
    for (int j = 0; j < ne; ++j) {
      int mtype = 0, nn = 0;
      ego* en = nullptr;
      if (EG_getTopology(le[j], nullptr, nullptr, &mtype, nullptr, &nn, &en, nullptr) != eg::SUCCESS ||
          mtype != eg::DEGENERATE || nn < 1)
        continue;
      const int32_t* val = vardoa_findHashCadTable(nodetable, key_of(en[0]));
      if (val && std::find(poles.begin(), poles.end(), val[0] + 1) == poles.end()) poles.push_back(val[0] + 1);
    }
  }
  return poles;
}

// A pole of the face that none of its final triangles first..nface uses (the face's mesh closed round
// the first point of a seam beside it, its triangles on the pole collapsed) is put into the triangle
// of the face its point projects into, split in three: the model's vertex on the surface, not a point
// written and used by no triangle. False when the final mesh has no room.
bool poles_into_fans(msh& m, const std::vector<int>& poles, int first, int ref) {
  auto tri = [&](int f) { return m.bface + 4 * std::size_t(f - 1); };
  auto at = [&](int v) { return m.coord + 3 * std::size_t(v - 1); };
  auto normal = [&](int a, int b, int c, double* n) {
    const double *x = at(a), *y = at(b), *z = at(c);
    const double e1[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]}, e2[3] = {z[0] - x[0], z[1] - x[1], z[2] - x[2]};
    n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  };
  // the new triangles (rows of three) all turn as the one they replace
  auto keeps_turn = [&](const double* n0, std::initializer_list<std::array<int, 3>> rows) {
    for (const auto& r : rows) {
      double n[3];
      normal(r[0], r[1], r[2], n);
      if (!(n[0] * n0[0] + n[1] * n0[1] + n[2] * n0[2] > 0.0)) return false;
    }
    return true;
  };
  auto add = [&](int a, int b, int c) {
    int* out = m.bface + 4 * std::size_t(m.nface);
    out[0] = a, out[1] = b, out[2] = c, out[3] = 0;
    std::fill(m.fsufa + 4 * std::size_t(m.nface), m.fsufa + 4 * std::size_t(m.nface) + 4, 0);
    m.lfasu[m.nface] = ref;
    ++m.nface;
  };
  for (const int v : poles) {
    bool used = false;
    for (int f = first; f <= m.nface && !used; ++f)
      for (int k = 0; k < 3; ++k) used = used || tri(f)[k] == v;
    if (used) continue;
    // the triangle of the face nearest the pole in its own plane: its barycentric weights there
    const double* x = at(v);
    int best = 0;
    double w[3] = {0, 0, 0}, gap = 1e300;
    for (int f = first; f <= m.nface; ++f) {
      const int* t = tri(f);
      const double *a = at(t[0]), *b = at(t[1]), *c = at(t[2]);
      const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double d[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
      const double g11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], g22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
      const double g12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
      const double r1 = d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2], r2 = d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2];
      const double det = g11 * g22 - g12 * g12;
      if (!(det > 0.0)) continue;
      const double s1 = (r1 * g22 - r2 * g12) / det, s2 = (r2 * g11 - r1 * g12) / det;
      const double ws[3] = {1.0 - s1 - s2, s1, s2};
      // the distance to the triangle's nearest point (its plane's, moved back inside)
      double q[3] = {0, 0, 0};
      double sum = 0.0;
      double wc[3];
      for (int k = 0; k < 3; ++k) wc[k] = std::max(ws[k], 0.0), sum += wc[k];
      for (int k = 0; k < 3; ++k)
        for (int c3 = 0; c3 < 3; ++c3) q[c3] += wc[k] / sum * at(t[k])[c3];
      const double h = std::hypot(q[0] - x[0], q[1] - x[1], q[2] - x[2]);
      if (h < gap) gap = h, best = f, std::copy(ws, ws + 3, w);
    }
    if (best == 0) continue;
    if (m.nface + 3 >= m.nfamax) {
      std::printf("  ## ERROR: NOT ENOUGH MEMORY TO STORE THE FINAL MESH (REALLOC TODO) \n");
      return false;
    }
    int* t = tri(best);
    const int a = t[0], b = t[1], c = t[2];
    double n0[3];
    normal(a, b, c, n0);
    bool put = false;
    if (keeps_turn(n0, {{a, b, v}, {b, c, v}, {c, a, v}})) {  // inside: the triangle in three
      t[2] = v;
      add(b, c, v), add(c, a, v);
      put = true;
    } else {
      // beyond the side opposite its smallest weight: that side and the triangle across it, in four
      const int k = int(std::min_element(w, w + 3) - w);
      const int p = t[(k + 1) % 3], r = t[(k + 2) % 3], o = t[k];  // side (p, r), this triangle's third o
      int across = 0, d = 0;
      for (int f = first; f <= m.nface && across == 0; ++f) {
        const int* u = tri(f);
        for (int j = 0; j < 3; ++j)
          if (f != best && u[j] == r && u[(j + 1) % 3] == p) across = f, d = u[(j + 2) % 3];
      }
      double n1[3] = {0, 0, 0};
      if (across > 0) normal(r, p, d, n1);
      if (across > 0 && keeps_turn(n0, {{o, p, v}, {r, o, v}}) && keeps_turn(n1, {{p, d, v}, {d, r, v}})) {
        int* u = tri(across);
        t[0] = o, t[1] = p, t[2] = v;
        u[0] = p, u[1] = d, u[2] = v;
        add(r, o, v), add(d, r, v);
        put = true;
      }
    }
    if (put) std::printf("  -- pole vertex %d of surface %d put into the triangles beside it \n", v, ref);
    else std::printf("  ## WARNING: CAD_MESHMODEL: POLE VERTEX %d OF SURFACE %d IS ON NO TRIANGLE \n", v, ref);
  }
  return true;
}

// True when no edge of the final triangles first..nface (one face's) lies on more than two of
// them: a face mesh folded on itself (two sides of a seam both holding a chord between the same two
// seam vertices) glues into a surface that is no surface.
bool manifold_from(const msh& m, int first) {
  std::unordered_map<uint64_t, int> uses;
  uses.reserve(std::size_t(3 * std::max(m.nface - first + 1, 1)));
  for (int f = first; f <= m.nface; ++f) {
    const int* t = m.bface + 4 * std::size_t(f - 1);
    for (int k = 0; k < 3; ++k) {
      const uint64_t a = uint64_t(std::min(t[k], t[(k + 1) % 3])), b = uint64_t(std::max(t[k], t[(k + 1) % 3]));
      if (++uses[a << 32 | b] > 2) return false;
    }
  }
  return true;
}

}  // namespace

bool vardoa_CadFaceMesh(Parser* parser, ego context, int nnode, ego* nodes, int nedge, ego* edges,
                        const int* edgebody, CadEdgeMesh* edgemeshes, int nface, ego* faces, ego* bodies, msh* mesh,
                        CadFaceSlot* slots, int& nfailed) {
  nfailed = 0;
  Parser& o = *parser;
  msh& m = *mesh;
  // tolerances
  const double t = o.geotol, a = o.geodev;
  double eps = std::min(1.0, t * t), deviation = 30.0;
  if (a > 0) {
    deviation = a;
    eps = std::min(eps, (1.0 - std::fabs(std::cos(a * kPi / 180.0))) / 4.0);
  } else if (t > 0) {
    deviation = std::fabs(std::acos(std::max(-1.0, 1.0 - 4.0 * eps))) * 57.29577951289617;
  }
  const int k = std::max(1, o.pk);
  if (k > 4) {
    std::printf("degree %d not supported !\n", k);
    return true;
  }
  const double epsedge = k == 1 ? eps : std::pow(eps, 2.0 / (k + 1));
  // tables and the CAD link of the mesh
  std::unique_ptr<CadHashTable, void (*)(CadHashTable*)> etab(vardoa_newHashCadTable(std::max(nedge, 1), nedge),
                                                              vardoa_freeHashCadTable);
  std::unique_ptr<CadHashTable, void (*)(CadHashTable*)> ntab(vardoa_newHashCadTable(std::max(nnode, 1), nnode),
                                                              vardoa_freeHashCadTable);
  CadLink& cl = m.cad;
  cl.nface = nface, cl.nedge = nedge, cl.context = context;
  cl.faces = static_cast<void**>(std::calloc(std::size_t(std::max(nface, 1)), sizeof(void*)));
  cl.fsense = static_cast<int32_t*>(std::calloc(std::size_t(std::max(nface, 1)), sizeof(int32_t)));
  cl.edges = static_cast<void**>(std::calloc(std::size_t(std::max(nedge, 1)), sizeof(void*)));
  if (!cl.faces || !cl.fsense || !cl.edges) vardoa_memoryexit_();
  for (int f = 0; f < nface; ++f) {
    cl.faces[f] = faces[f];
    int mtype = 1;
    EG_getTopology(faces[f], nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr);
    cl.fsense[f] = mtype == eg::SREVERSE ? -1 : 1;
  }
  for (int e = 0; e < nedge; ++e) cl.edges[e] = edges[e];
  cl.release = cad_freelink;
  // box and point filter
  // the box of the whole model, the first body's box grown by every face's box (the points of the
  // other bodies must fit in the point filter too, and the default largest size is the model's extent)
  double box[6] = {0, 0, 0, 1, 1, 1};
  EG_getBoundingBox(bodies[0], box);
  for (int f = 0; f < nface; ++f) {
    double bb[6] = {0, 0, 0, 0, 0, 0};
    if (EG_getBoundingBox(faces[f], bb) != eg::SUCCESS) continue;
    for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], bb[k]), box[k + 3] = std::max(box[k + 3], bb[k + 3]);
  }
  std::printf("  Model Bounding box [%lg %lg]x[%lg %lg]x[%lg %lg]\n", box[0], box[3], box[1], box[4], box[2], box[5]);
  const double ebox[6] = {box[0] - 1e-10, box[3] + 1e-10, box[1] - 1e-10, box[4] + 1e-10, box[2] - 1e-10,
                          box[5] + 1e-10};
  // a size beyond the model's extent asks for nothing more than the extent (metrics of sizes far past
  // the model's own scale lose every digit of its curvature)
  const double H = o.hmax < extent(box) ? o.hmax : extent(box);
  const double hmin = std::min(H, o.hmin > 0 ? o.hmin : 1e-15);
  PointOctree filter;
  vardoa_newoctree(&filter);
  vardoa_emptypoifilter(&filter, ebox);
  // nodes
  ErrorCount nerr;
  bool full = false;
  for (int i = 0; i < nnode && !full; ++i) {
    double xyz[3] = {0, 0, 0};
    const int st = EG_getTopology(nodes[i], nullptr, nullptr, nullptr, xyz, nullptr, nullptr, nullptr);
    if (st != eg::SUCCESS)
      nerr.add("  ## ERROR: CANNOT READ CAD-NODES %d/%d, FAILED WITH ERROR %d \n", i + 1, nnode, st);
    int near = 0;
    double d2 = 1e30;
    vardoa_keepcloser(&filter, m.npoin, m.coord, xyz, &near, &d2);
    int v = 0;
    if (near > 0 && std::sqrt(d2) < 1e-15) {
      v = near;
    } else if (cad_addmshpoint(&m, xyz, 0, 0)) {
      v = m.npoin;
      vardoa_inspoifilter(&filter, m.npoin, m.coord, v);
    } else {
      full = true;
      break;
    }
    const int32_t val[2] = {v - 1, 0};
    vardoa_addHashCadTable(ntab.get(), key_of(nodes[i]), val);
  }
  if (nerr.n > 15) std::printf(" %d ERRORS DETECTED WHILE READING CAD NODES \n", nerr.n);
  if (full) {
    std::printf(" ## ERROR: CAD_MESHMODEL: NOT ENOUGH MEMORY : RE RUN WITH -gmem OR -imem \n");
    std::printf(" MAXIMAL NUMBER OF NODES %d (BODY) %d CAD NODES %d \n", m.npmax, m.nbpmax, nnode);
    vardoa_freeoctree(&filter);
    vardoa_memoryexit_();
  }
  // edges
  ErrorCount eerr;
  for (int e = 0; e < nedge; ++e) {
    int mtype = 0;
    const int st = EG_getTopology(edges[e], nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr);
    if (st != eg::SUCCESS)
      eerr.add("  ## ERROR: CANNOT READ CAD-EDGE %d/%d, FAILED WITH ERROR %d \n", e + 1, nedge, st);
    const int32_t val[2] = {e, mtype};
    vardoa_addHashCadTable(etab.get(), key_of(edges[e]), val);
  }
  if (eerr.n > 15) std::printf(" %d ERRORS DETECTED WHILE READING CAD EDGES \n", eerr.n);
  // faces linked to their edges
  for (int f = 0; f < nface; ++f) {
    int nloop = 0;
    ego* loops = nullptr;
    if (EG_getTopology(faces[f], nullptr, nullptr, nullptr, nullptr, &nloop, &loops, nullptr) != eg::SUCCESS) continue;
    for (int l = 0; l < nloop; ++l) {
      int ne = 0;
      ego* le = nullptr;
      if (EG_getTopology(loops[l], nullptr, nullptr, nullptr, nullptr, &ne, &le, nullptr) != eg::SUCCESS) continue;
      for (int j = 0; j < ne; ++j) {
        CadHashItem* it = vardoa_findAllHashCadTable(etab.get(), key_of(le[j]));
        if (!it) {
          std::printf(" ## INTERNAL ERROR : MISSING AN EDGE IN HASH TAB \n");
          continue;
        }
        bool linked = false;
        for (const CadHashLink* q = it->links; q; q = q->next) linked = linked || q->datum == faces[f];
        if (!linked) vardoa_addLinkHashCadTable(etab.get(), key_of(le[j]), faces[f]);
      }
    }
  }
  // The vertices the model asks for at the sizes of the run, before any of the work they cost: a
  // chord tolerance or a smallest size whose mesh the memory cannot hold is refused here, with the
  // estimate and what asked for it.
  {
    const double need = vardoa_cadVertexEstimate(nface, faces, nedge, edges, etab.get(), eps, hmin, H);
    const int room = std::min(m.npmax, m.nbpmax);
    std::printf("  -- vertex estimate %.3g (room %d) \n", need, room);
    const char* model = o.cad ? o.cad : "THE MODEL";
    int nbody = nedge > 0 ? 1 : 0;  // the bodies the edges come from
    for (int e = 0; e < nedge; ++e) nbody = std::max(nbody, edgebody[2 * e] + 1);
    if (!(need <= double(room))) {
      std::printf("  ## ERROR: CAD_MESHMODEL: %s AT -hmax %g, -hmin %g AND THE CHORD TOLERANCE OF -geotol %g ASKS FOR "
                  "ABOUT %.3g VERTICES (%d BODIES, %d FACES) \n",
                  model, H, o.hmin > 0.0 ? o.hmin : 0.0, t > 0.0 ? t : 1.0, need, nbody, nface);
      vardoa_freeoctree(&filter);
      std::fflush(stdout);
      am_vertexcapacity_(need, room);
    }
    // the largest face's own part: one task meshes it on one thread
    double largest = 0.0;
    int which = 0;
    for (int f = 0; f < nface; ++f) {
      const double own = vardoa_cadVertexEstimate(1, faces + f, 0, nullptr, etab.get(), eps, hmin, H);
      if (own > largest) largest = own, which = f + 1;
    }
    if (largest > kFaceVertexBound) {
      std::printf("  ## ERROR: CAD_MESHMODEL: %s AT -hmax %g, -hmin %g AND THE CHORD TOLERANCE OF -geotol %g ASKS FOR "
                  "ABOUT %.3g VERTICES ON FACE %d (REFERENCE %d), %.3g IN ALL: ONE FACE IS MESHED AT MOST %.3g "
                  "(RAISE -geotol, -hmin OR -hmax) \n",
                  model, H, o.hmin > 0.0 ? o.hmin : 0.0, t > 0.0 ? t : 1.0, largest, which,
                  face_reference(faces[which - 1], which), need, kFaceVertexBound);
      vardoa_freeoctree(&filter);
      std::fflush(stdout);
      vardoa_memoryexit_();
    }
  }
  vardoa_setmetric1(parser, mesh, ebox, m.npoin, m.usrmet1);
  // edge discretisation
  int ninvalid = 0;
  std::vector<int> lrows;  // 4 per line edge
  std::vector<int> lref;
  for (int e = 1; e <= nedge; ++e) {
    std::printf(" --- Adapting edge %d/%d \n", e, nedge);
    CadEdgeMesh& r = edgemeshes[e - 1];
    vardoa_nullifyCadEdgeMesh(&r);
    int mtype = 0, nn = 0;
    ego* en = nullptr;
    if (EG_getTopology(edges[e - 1], nullptr, nullptr, &mtype, nullptr, &nn, &en, nullptr) != eg::SUCCESS) {
      ++ninvalid;
      continue;
    }
    if (mtype == eg::DEGENERATE) {
      std::printf("     Final number of points 0 (degenerate)\n");
      ++ninvalid;
      continue;
    }
    vardoa_allocCadEdgeMesh(&r, 10000);
    vardoa_adapCadEdgeMesh(k, o.fullPk, o.anisotropic, edges[e - 1], etab.get(), &r, o.rmax, hmin, H, epsedge);
    const int np = r.np;
    if (np < 2) continue;
    for (int j = 2; j <= np - 1; ++j) {
      if (!cad_addlinmshpoint(&m, r.xyz + 3 * (j - 1), 1, e, r.met + 6 * (j - 1), r.t[j - 1])) {
        std::printf(" ## ERROR: CAD_MESHMODEL: NOT ENOUGH MEMORY : RE RUN WITH -gmem OR -imem \n");
        std::printf(" MAXIMAL NUMBER OF NODES %d (BODY) %d \n", m.npmax, m.nbpmax);
        vardoa_freeoctree(&filter);
        vardoa_memoryexit_();
      }
      r.samp[j - 1] = m.npoin;
    }
    for (int end = 0; end < 2; ++end) {
      const ego node = nn >= 1 ? en[end == 0 ? 0 : std::min(1, nn - 1)] : nullptr;
      const int32_t* val = node ? vardoa_findHashCadTable(ntab.get(), key_of(node)) : nullptr;
      const int pos = end == 0 ? 1 : np;
      if (!val) {
        std::printf("  ## error: internal : edge node missing ! \n");
        r.samp[pos - 1] = 0;
        continue;
      }
      const int v = val[0] + 1;
      r.samp[pos - 1] = v;
      double res[6];
      int incl = 0;
      if (intermet3_(m.usrmet1 + 6 * (v - 1), r.met + 6 * (pos - 1), res, incl) == 0)
        std::copy(res, res + 6, m.usrmet1 + 6 * (v - 1));
    }
    for (int j = 1; j < np; ++j) {
      const int a = r.samp[j - 1], b = r.samp[j];
      if (a <= 0 || b <= 0 || a == b) continue;
      const int rec[4] = {std::min(a, b), std::max(a, b), 1, e};
      int ierr = 0;
      glovaddhashefr_(&m, rec, ierr);
      if (ierr != 0) std::printf("  ## error : cannot create discrete edge  \n");
      if (ierr == 1) vardoa_memoryexit_();  // no memory for the segment (2: two edges share it)
      lrows.insert(lrows.end(), {a, b, 0, 0});
      lref.push_back(e);
    }
  }
  std::printf("  %d INVALID/DEGENERATED EDGES FOUND \n", ninvalid);
  const Cols<const double> coord(m.coord, 3);
  SideFiles side;
  std::optional<OwnNamedFiles> own(std::in_place, "VARDO.A", true);  // fixed names: the run's own files
  if (!gmfwrtmshgeo_(&m, side.part[0], 3, m.npoin, 0, 0, coord, Cols<const int>(m.intmat, 4),
                     Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi, Cols<const int>(m.bconi, 6)))
    std::printf("  ## WARNING: CANNOT WRITE body-edge.meshb \n");
  if (!gmfwrtmet_(side.part[1], 3, m.npoin, Cols<const double>(m.usrmet1, 6)))
    std::printf("  ## WARNING: CANNOT WRITE body-edge.solb \n");
  own.reset();
  // line topology: one line per CAD edge, starting at a node
  const int nl = int(lref.size());
  std::vector<int> linestart(std::size_t(nedge) + 1, 0);
  if (nl > 0) {
    vardoa_TopoLine(m.npoin, nl, Cols<int32_t>(lrows.data(), 4));
    am_splitlin_(nl, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6), Cols<int>(lrows.data(), 4));
  }
  int ntagged = 0;
  for (int l = 1; l <= nl; ++l)
    if (lrows[std::size_t(4 * (l - 1) + 2)] <= 0 && linestart[std::size_t(lref[std::size_t(l - 1)])] == 0) {
      linestart[std::size_t(lref[std::size_t(l - 1)])] = l;
      ++ntagged;
    }
  std::printf(" number of tagged lines %d nedge cad = %d \n", ntagged, nedge);
  // face tasks
  std::vector<CadTess> tess(std::size_t(std::max(nface, 1)));
  std::vector<CadFaceTask> tasks(std::size_t(std::max(nface, 1)));
  for (int f = 0; f < nface; ++f) {
    CadFaceTask& tk = tasks[std::size_t(f)];
    tk.ref = face_reference(faces[f], f + 1);
    tk.iface = f;
    tk.face = faces[f];
    tk.slot = &slots[f];
    tk.tess = &tess[std::size_t(f)];
  }
  CadMeshShared sh;
  sh.opt = parser, sh.context = context, sh.nnode = nnode, sh.nodes = nodes, sh.nedge = nedge, sh.edges = edges;
  sh.edgebody = edgebody, sh.nface = nface, sh.edgemeshes = edgemeshes, sh.mesh = mesh, sh.edgetable = etab.get();
  sh.nodetable = ntab.get(), sh.linestart = linestart.data(), sh.ledge = lrows.data(), sh.ledg1 = lref.data();
  sh.nledge = nl, sh.eps = eps, sh.deviation = deviation, sh.k = k, sh.fullpk = o.fullPk;
  sh.nho = (k + 1) * (k + 2) / 2 - 3, sh.rmax = o.rmax, sh.hmax = H, sh.hmin = hmin;
  const int nthreads = o.nproc > 0 ? o.nproc : 2 * std::max(1, GetNumberOfCores());
  ParallelContext* pool = nface > 0 ? InitParallel(nthreads) : nullptr;
  std::printf(" tpool %lld ncpu %d\n", static_cast<long long>(reinterpret_cast<intptr_t>(pool)), nthreads);
  std::fflush(stdout);
  if (pool) {
    const int type = NewType(pool, nface);
    LaunchParallelMultiArg(pool, type, 0, vardoa_GenCadFaceMeshThread, 2, &sh, tasks.data());
    StopParallel(pool);
  } else {
    for (int f = 1; f <= nface; ++f) gen_face_guarded(&sh, &tasks[std::size_t(f - 1)]);
  }
  // A face whose geometry cannot be tessellated (points that are not finite, or a surface no
  // tolerance reaches) comes from a damaged file: the run ends before anything is written.
  if (const auto n = std::count_if(tasks.begin(), tasks.end(), [](const CadFaceTask& t) { return t.failed == 2; })) {
    for (CadTess& t : tess) vardoa_FreeCadTess(&t);
    vardoa_freeoctree(&filter);
    nfailed = -static_cast<int>(n);
    return true;
  }
  // gluing
  bool room = true;
  int ncollapsed = 0, nmerged = 0;
  // the high-order nodes of the final triangles, and the first node of each line edge already glued
  // (from its smaller vertex)
  const int nho = k >= 2 ? sh.nho : 0, ne = k - 1;
  std::vector<int> gho(std::size_t(nho) * std::size_t(m.nface), 0);
  std::map<std::pair<int, int>, int> linenodes;
  for (int f = 1; f <= nface && room; ++f) {
    CadFaceTask& tk = tasks[std::size_t(f - 1)];
    const int ref = face_reference(faces[f - 1], f);
    if (tk.failed != 0) {
      std::printf("%s\n  ## ERROR : PATCH  %d NOT MESHED  ## \n%s ", vardoa_cadColour(true), f, vardoa_cadColour(false));
      ++nfailed;
      continue;
    }
    msh* fm = tk.slot->mesh;
    if (!fm || fm->npoin < 1) continue;
    std::printf("\n  -----------------------\n");
    std::printf("  Gluing  patch = %4d\n", f);
    std::printf("  Initial patch = %4d\n", ref);
    std::printf("  -----------------------\n");
    const Cols<const int> fbi(fm->bconi, 6);
    const std::vector<std::pair<int, int>> poles = face_poles(*fm);
    for (int p = 1; p <= fm->npoin && room; ++p) {
      const int b = fm->lpoib[p - 1];
      if (b <= 0 || fbi(4, b) != 2) continue;
      if (const int v = on_pole(*fm, poles, p)) {
        fm->colpoi[p - 1] = v;  // its triangles collapse on the pole and are not stored
        ++nmerged;
        continue;
      }
      if (m.npoin + 1 >= m.npmax || m.nbpoi + 1 >= m.nbpmax) {
        std::printf("  ## ERROR: NOT ENOUGH MEMORY TO STORE THE FINAL MESH (REALLOC TODO) \n");
        room = false;
        break;
      }
      const int v = ++m.npoin, nb = ++m.nbpoi;
      std::copy(fm->coord + 3 * (p - 1), fm->coord + 3 * p, m.coord + 3 * (v - 1));
      std::copy(fm->usrmet1 + 6 * (p - 1), fm->usrmet1 + 6 * p, m.usrmet1 + 6 * (v - 1));
      const double* br = fm->bconr + 5 * (b - 1);
      double* mr = m.bconr + 5 * (nb - 1);
      mr[0] = br[0], mr[1] = br[1];
      for (int c = 2; c < 5; ++c) mr[c] = br[c] * tk.orient;
      m.lpoib[v - 1] = nb;
      int* mi = m.bconi + 6 * (nb - 1);
      const int row[6] = {v, 0, 0, 2, ref, 0};
      std::copy(row, row + 6, mi);
      fm->colpoi[p - 1] = v;
    }
    const int first = m.nface + 1;  // the face's first triangle in the final mesh
    for (int tf = 1; tf <= fm->nface && room; ++tf) {
      const int* tv = fm->bface + 4 * (tf - 1);
      if (tv[0] <= 0) continue;
      if (m.nface + 1 >= m.nfamax) {
        std::printf("  ## ERROR: NOT ENOUGH MEMORY TO STORE THE FINAL MESH (REALLOC TODO) \n");
        room = false;
        break;
      }
      if (tv[0] == tv[1] || tv[1] == tv[2] || tv[0] == tv[2])
        std::printf(" ## INVALID TRIANGLES %d %d %d \n", tv[0] - 1, tv[1] - 1, tv[2] - 1);
      const int a = fm->colpoi[tv[0] - 1], b = fm->colpoi[tv[1] - 1], c = fm->colpoi[tv[2] - 1];
      if (a == b || b == c || a == c) {
        ++ncollapsed;  // on a degenerate edge (a pole): a segment in space, not stored
        continue;
      }
      const int* th = nho > 0 ? tk.slot->ho + std::size_t(nho) * (tf - 1) : nullptr;
      if (nho > 0 && !glue_ho(k, fm, tv, th, tk.orient, ref, m, linenodes, gho)) {
        room = false;
        break;
      }
      int* out = m.bface + 4 * m.nface;
      out[0] = a, out[1] = tk.orient == 1 ? b : c, out[2] = tk.orient == 1 ? c : b, out[3] = 0;
      std::fill(m.fsufa + 4 * m.nface, m.fsufa + 4 * m.nface + 4, 0);
      m.lfasu[m.nface] = ref;
      ++m.nface;
    }
    if (room && nho == 0) room = poles_into_fans(m, pole_vertices(faces[f - 1], ntab.get()), first, ref);
    if (room && !manifold_from(m, first)) {
      std::printf("%s\n  ## ERROR : PATCH  %d FOLDED: AN EDGE OF ITS MESH ON MORE THAN TWO TRIANGLES ## \n%s ",
                  vardoa_cadColour(true), f, vardoa_cadColour(false));
      tk.failed = 1;
      tk.cause = "ITS MESH IS FOLDED (AN EDGE ON MORE THAN TWO TRIANGLES)";
      ++nfailed;
    }
  }
  if (nmerged > 0) std::printf("  %d FACE POINTS ON POLES MERGED WITH THEIR POLE \n", nmerged);
  if (ncollapsed > 0) std::printf("  %d TRIANGLES COLLAPSED ON DEGENERATE EDGES NOT STORED \n", ncollapsed);
  if (!room) m.incomplete = 1;
  std::string names, solnames;
  output_names(o.out, names, solnames);
  const char* name = names.c_str();
  for (const CadFaceTask& t : tasks)
    if (t.failed == 3) m.incomplete = 1;  // a face that outgrew its memory: the memory code
  // A model meshed in part is no result: the run ends with its code and nothing under the output's
  // name, the faces it could not mesh named.
  if (nfailed > 0 || !room) {
    for (int f = 1; f <= nface; ++f)
      if (tasks[std::size_t(f - 1)].failed != 0)
        std::printf("  ## ERROR: CAD_MESHMODEL: FACE %d (REFERENCE %d) OF %s IS NOT MESHED: %s \n", f,
                    tasks[std::size_t(f - 1)].ref, o.cad ? o.cad : "THE MODEL",
                    tasks[std::size_t(f - 1)].cause ? tasks[std::size_t(f - 1)].cause : "ITS MESH FAILED");
    if (nfailed > 0)
      std::printf("%s\n  ## ERROR : %d PATCH(ES) FAILED  ## \n%s ", vardoa_cadColour(true), nfailed, vardoa_cadColour(false));
    std::printf("  ## ERROR: CAD_MESHMODEL: %s AND ITS METRIC NOT WRITTEN \n", name);
    for (CadTess& t : tess) vardoa_FreeCadTess(&t);
    vardoa_freeoctree(&filter);
    return true;
  }
  // the outputs the user named: under temporary names, named once both are whole
  StagedOutputs staged;
  const bool written =
      nho > 0 ? gmfwrtmshho_(name, 3, k, m.npoin, 0, m.nface, coord, Cols<const int>(nullptr, 2),
                             Cols<const int>(nullptr, ne), Vec1<const int>(nullptr), Cols<const int>(m.bface, 4),
                             Cols<const int>(gho.data(), nho), Vec1<const int>(m.lfasu))
              : gmfwrtmshgeo_(&m, name, 3, m.npoin, 0, m.nface, coord, Cols<const int>(m.intmat, 4),
                              Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                              Cols<const int>(m.bconi, 6));
  if (!written) std::printf("  ## ERROR: CANNOT WRITE %s \n", name);
  const char* solname = solnames.c_str();
  const bool metric = written && gmfwrtmet_(solname, 3, m.npoin, Cols<const double>(m.usrmet1, 6)) && staged.commit();
  if (written && !metric) std::printf("  ## ERROR: CANNOT WRITE %s \n", solname);
  if (metric) side.keep();
  for (CadTess& t : tess) vardoa_FreeCadTess(&t);
  vardoa_freeoctree(&filter);
  return metric;
}

namespace {

// Faces outside solids that come as bodies of their own (a compound of faces, as a revolved profile
// is written with its base: each face a body of one face) or as several shells share their edges
// only once sewn: meshed body by body, an edge two of them share would be cut once for each and the
// surface written open along it, its points twice. Those bodies are sewn into one, in their place
// (after the solids, before the wires), their faces in the model's order; where the sewing fails
// they are meshed as they come, and the log says so.
void sew_loose_faces(std::vector<ego>& bodies) {
  std::vector<ego> loose;
  std::size_t first = bodies.size();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    int mtype = 0;
    EG_getTopology(bodies[i], nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr);
    if (mtype != eg::FACEBODY && mtype != eg::SHEETBODY) continue;
    loose.push_back(bodies[i]);
    first = std::min(first, i);
  }
  if (loose.size() < 2) return;
  auto count = [](const std::vector<ego>& list, int oclass) {
    int total = 0;
    for (ego b : list) {
      int n = 0;
      ego* l = nullptr;
      if (EG_getBodyTopos(b, nullptr, oclass, &n, &l) == eg::SUCCESS) EG_free(l), total += n;
    }
    return total;
  };
  ego model = nullptr;
  const int st = EG_sewFaces(int(loose.size()), loose.data(), 0.0, 0, &model);
  int nsewn = 0;
  ego* sewn = nullptr;
  if (st != eg::SUCCESS ||
      EG_getTopology(model, nullptr, nullptr, nullptr, nullptr, &nsewn, &sewn, nullptr) != eg::SUCCESS || nsewn != 1) {
    std::printf("  ## WARNING: CAD_MESHMODEL: THE FACES OF %d BODIES OUTSIDE SOLIDS CANNOT BE SEWN (STATUS %d): EACH "
                "BODY IS MESHED ON ITS OWN, THE EDGES THEY SHARE CUT ONCE FOR EACH \n",
                int(loose.size()), st);
    return;
  }
  const std::vector<ego> one{sewn[0]};
  std::printf("  -- %d FACES OF %d BODIES OUTSIDE SOLIDS SEWN INTO ONE BODY: %d EDGES, %d NODES (%d AND %d APART) \n",
              count(loose, eg::FACE), int(loose.size()), count(one, eg::EDGE), count(one, eg::NODE),
              count(loose, eg::EDGE), count(loose, eg::NODE));
  std::vector<ego> kept;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (i == first) kept.push_back(sewn[0]);
    if (std::find(loose.begin(), loose.end(), bodies[i]) == loose.end()) kept.push_back(bodies[i]);
  }
  bodies.swap(kept);
}

}  // namespace

int32_t cad_meshmodel(Parser* parser, msh* mesh) {
  if (!parser || !mesh) return 0;
  Parser& o = *parser;
  if (!o.cad) {
    std::printf("\n  The name of the CAD file is not provided  \n");
    vardoa_ioerror_();
  }
  int major = 0, minor = 0;
  const char* kernel = nullptr;
  EG_revision(&major, &minor, &kernel);
  std::printf("\n  Using EGADS %2d.%02d OpenCascade %s\n", major, minor, kernel ? kernel : "");
  ego context = nullptr;
  int st = EG_open(&context);
  if (st != eg::SUCCESS) {
    // the model asked for cannot be meshed: no success
    std::printf(" EG_open = %d!\n\n", st);
    cad_loadfailure(o.cad, st);
    std::fflush(stdout);
    vardoa_ioerror_();
  }
  ego model = nullptr;
  st = EG_loadModel(context, 1, o.cad, &model);
  std::printf(" status %d \n", st);
  if (st != eg::SUCCESS) {
    cad_loadfailure(o.cad, st, EG_loadProblem(context));
    EG_close(context);
    vardoa_ioerror_();
  }
  int nbody = 0;
  ego* bodies = nullptr;
  st = EG_getTopology(model, nullptr, nullptr, nullptr, nullptr, &nbody, &bodies, nullptr);
  std::printf(" status %d nbody %d\n", st, nbody);
  if (!o.out) o.out = vardoa_cadOutputName(o.cad);
  std::vector<ego> blist(bodies, bodies + std::max(nbody, 0));
  sew_loose_faces(blist);
  nbody = int(blist.size());
  bodies = blist.data();
  std::printf(" merged model nbr. of bodies %d status %d \n", nbody, st);
  int nnode = 0, nedge = 0, nface = 0;
  for (int b = 0; b < nbody; ++b) {
    int nn = 0, ne = 0, nf = 0, mtype = 0;
    ego* list = nullptr;
    if (EG_getBodyTopos(bodies[b], nullptr, eg::NODE, &nn, &list) == eg::SUCCESS) EG_free(list);
    if (EG_getBodyTopos(bodies[b], nullptr, eg::EDGE, &ne, &list) == eg::SUCCESS) EG_free(list);
    if (EG_getBodyTopos(bodies[b], nullptr, eg::FACE, &nf, &list) == eg::SUCCESS) EG_free(list);
    EG_getTopology(bodies[b], nullptr, nullptr, &mtype, nullptr, nullptr, nullptr, nullptr);
    std::printf(" body %d \t type = %d nbr edges %d nface %d \n", b + 1, mtype, ne, nf);
    nnode += nn, nedge += ne, nface += nf;
  }
  std::vector<ego> nodes, edges, faces;
  std::vector<int> edgebody;
  for (int b = 0; b < nbody; ++b) {
    int n = 0;
    ego* list = nullptr;
    if (EG_getBodyTopos(bodies[b], nullptr, eg::NODE, &n, &list) == eg::SUCCESS) {
      nodes.insert(nodes.end(), list, list + n);
      EG_free(list);
    }
    if (EG_getBodyTopos(bodies[b], nullptr, eg::EDGE, &n, &list) == eg::SUCCESS) {
      for (int i = 0; i < n; ++i) edgebody.insert(edgebody.end(), {b, i + 1});
      edges.insert(edges.end(), list, list + n);
      EG_free(list);
    }
    if (EG_getBodyTopos(bodies[b], nullptr, eg::FACE, &n, &list) == eg::SUCCESS) {
      faces.insert(faces.end(), list, list + n);
      EG_free(list);
    }
  }
  nnode = int(nodes.size()), nedge = int(edges.size()), nface = int(faces.size());
  if (o.egads == 1) {
    EG_close(context);  // the context owns the model
    return 1;
  }
  // A model with no face (a wire, a lone curve, no body at all) has nothing for this road to mesh:
  // no success, and nothing written under the output's names (an older output there stays as it is).
  if (nface < 1) {
    std::string name, solname;
    output_names(o.out, name, solname);
    std::printf("  ## ERROR: CAD_MESHMODEL: %s HOLDS NO FACE TO MESH (%d BODIES, %d EDGES, %d NODES) \n", o.cad, nbody,
                nedge, nnode);
    std::printf("  ## ERROR: CAD_MESHMODEL: %s AND ITS METRIC NOT WRITTEN \n", name.c_str());
    EG_close(context);
    std::fflush(stdout);
    vardoa_ioerror_();
  }
  // A face the kernel's own checker finds no domain of its surface (loops that cross, a hole in a
  // hole) is refused, named, whichever reader built it: a STEP reader's healing may leave such a
  // face meshable, its mesh then covering what the model does not say.
  int nrefused = 0;
  for (int f = 0; f < nface; ++f) {
    const char* why = EG_faceProblem(faces[f]);
    if (!why || !*why) continue;
    std::printf("  ## ERROR: CAD_MESHMODEL: FACE %d (REFERENCE %d) OF %s IS NOT MESHED: OPENCASCADE'S CHECKER FINDS "
                "IT INVALID: %s \n",
                f + 1, face_reference(faces[f], f + 1), o.cad, why);
    ++nrefused;
  }
  if (nrefused > 0) {
    std::string name, solname;
    output_names(o.out, name, solname);
    std::printf("%s\n  ## ERROR : %d PATCH(ES) FAILED  ## \n%s ", vardoa_cadColour(true), nrefused,
                vardoa_cadColour(false));
    std::printf("  ## ERROR: CAD_MESHMODEL: %s AND ITS METRIC NOT WRITTEN \n", name.c_str());
    EG_close(context);
    std::fflush(stdout);
    vardoa_internalexit_();
  }
  gloinihashefr_(mesh, 3 * std::max(mesh->nfamax, 1), std::max(mesh->nfamax, 1) / 10 + 1);
  std::vector<CadEdgeMesh> records(std::size_t(std::max(nedge, 1)));
  std::vector<CadFaceSlot> slots(std::size_t(std::max(nface, 1)));
  int nfailed = 0;
  const bool written = vardoa_CadFaceMesh(parser, context, nnode, nodes.data(), nedge, edges.data(), edgebody.data(), records.data(), nface,
                     faces.data(), bodies, mesh, slots.data(), nfailed);
  // The mesh keeps the model (and closes it with its CAD link) once the faces were meshed; a degree
  // the mesher does not take leaves it here.
  if (mesh->cad.context != context) EG_close(context);
  for (CadEdgeMesh& r : records) vardoa_freeCadEdgeMesh(&r);
  for (CadFaceSlot& s : slots) {
    if (s.mesh) {
      vardoa_FreeMesh(s.mesh);
      delete s.mesh;
    }
    std::free(s.ho);
  }
  if (nfailed < 0) cad_loadfailure(o.cad, eg::TOOLONG);
  std::fflush(stdout);
  if (nfailed < 0) vardoa_ioerror_();
  if (!written) vardoa_outputerror_();
  if (mesh->incomplete != 0) vardoa_memoryexit_();  // the final mesh had no room for every face
  if (nfailed > 0) vardoa_internalexit_();
  return 1;
}
