// The program's CAD entry points: each loads the CAD module on the first call of any of them and
// forwards to it. The module is looked for only beside the program or the shared library that holds
// this code (and, from a build's test folder or an installed program's folder, one level up or in
// the library folder): never in the working folder, nor through a path the environment names. A
// build without OpenCASCADE, or one whose module cannot be loaded (said once, with the loader's
// reason), answers as a build without a CAD kernel: opening a context gives NOCAD and every other
// query NULLOBJ.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cad/vardoa_occ.hpp"
#include "cad/vardoa_occ_module.hpp"

#ifndef VARDO_OCC_BIN_TO_LIB
#define VARDO_OCC_BIN_TO_LIB "../lib"
#endif

namespace {

#if defined(VARDO_HAS_OCCT)
// The folder of a file, from its real path ("" when it has none).
std::string folder_of(const char* path) {
  if (path == nullptr || path[0] == '\0') return {};
  char real[PATH_MAX];
  if (::realpath(path, real) == nullptr) return {};
  std::string s(real);
  const std::size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

void marker() {}

const VardoaOccTable* load_module() {
  std::vector<std::string> folders;
  // the shared library that holds this code, or the program
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&marker), &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/')
    folders.push_back(folder_of(info.dli_fname));
  folders.push_back(folder_of("/proc/self/exe"));
  std::vector<std::string> candidates;
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    for (const char* sub : {"", "/..", "/" VARDO_OCC_BIN_TO_LIB}) {
      std::string path = f;
      path.append(sub).append("/").append(kVardoaOccModuleName);
      candidates.push_back(std::move(path));
    }
  }
  std::string why;  // the first candidate's failure
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      const char* e = ::dlerror();
      if (why.empty()) why = e ? e : path;
      continue;
    }
    using Entry = const VardoaOccTable* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(h, kVardoaOccTableName));
    const VardoaOccTable* t = entry ? entry() : nullptr;
    if (t != nullptr && t->version == kVardoaOccTableVersion) return t;  // kept loaded for the process
    if (why.empty()) why = path + std::string(" is a module of another build");
    ::dlclose(h);
  }
  if (why.empty()) why = "not found beside the program";
  std::printf("  ## WARNING: VARDO.A: THE CAD MODULE %s CANNOT BE LOADED (%s): NO CAD MODEL CAN BE READ \n",
              kVardoaOccModuleName, why.c_str());
  std::fflush(stdout);
  return nullptr;
}
#endif

// The module's table, loaded once (null without a CAD kernel).
const VardoaOccTable* module() {
#if defined(VARDO_HAS_OCCT)
  static const VardoaOccTable* const table = load_module();
  return table;
#else
  return nullptr;
#endif
}

}  // namespace

int EG_hasKernel() {
  const VardoaOccTable* t = module();
  return t ? t->hasKernel() : 0;
}
int EG_revision(int* major, int* minor, const char** kernel) {
  if (const VardoaOccTable* t = module()) return t->revision(major, minor, kernel);
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (kernel) *kernel = "none";
  return eg::SUCCESS;
}
int EG_open(ego* context) {
  if (const VardoaOccTable* t = module()) return t->open(context);
  if (context) *context = nullptr;
  return eg::NOCAD;
}
int EG_close(ego context) {
  const VardoaOccTable* t = module();
  return t ? t->close(context) : eg::NULLOBJ;
}
int EG_loadModel(ego context, int flags, const char* name, ego* model) {
  const VardoaOccTable* t = module();
  return t ? t->loadModel(context, flags, name, model) : eg::NOCAD;
}
int EG_importModel(ego context, std::size_t nbytes, const char* stream, ego* model) {
  const VardoaOccTable* t = module();
  return t ? t->importModel(context, nbytes, stream, model) : eg::NOCAD;
}
int EG_sewFaces(int nobj, const ego* objs, double toler, int flag, ego* result) {
  const VardoaOccTable* t = module();
  return t ? t->sewFaces(nobj, objs, toler, flag, result) : eg::NULLOBJ;
}
const char* EG_loadProblem(const ego context) {
  const VardoaOccTable* t = module();
  return t ? t->loadProblem(context) : "";
}
int EG_getTopology(const ego topo, ego* geom, int* oclass, int* mtype, double* limits, int* nchild, ego** children,
                   int** senses) {
  const VardoaOccTable* t = module();
  return t ? t->getTopology(topo, geom, oclass, mtype, limits, nchild, children, senses) : eg::NULLOBJ;
}
int EG_getBodyTopos(const ego body, ego ref, int oclass, int* ntopo, ego** topos) {
  const VardoaOccTable* t = module();
  return t ? t->getBodyTopos(body, ref, oclass, ntopo, topos) : eg::NULLOBJ;
}
int EG_getBoundingBox(const ego obj, double* box) {
  const VardoaOccTable* t = module();
  return t ? t->getBoundingBox(obj, box) : eg::NULLOBJ;
}
int EG_getArea(const ego obj, double* area) {
  const VardoaOccTable* t = module();
  return t ? t->getArea(obj, area) : eg::NULLOBJ;
}
const char* EG_faceProblem(const ego face) {
  const VardoaOccTable* t = module();
  return t ? t->faceProblem(face) : "";
}
int EG_evaluate(const ego obj, const double* param, double* result) {
  const VardoaOccTable* t = module();
  return t ? t->evaluate(obj, param, result) : eg::NULLOBJ;
}
int EG_invEvaluate(const ego obj, const double* xyz, double* param, double* result) {
  const VardoaOccTable* t = module();
  return t ? t->invEvaluate(obj, xyz, param, result) : eg::NULLOBJ;
}
int EG_invEvaluateGuess(const ego obj, const double* xyz, double* param, double* result) {
  const VardoaOccTable* t = module();
  return t ? t->invEvaluateGuess(obj, xyz, param, result) : eg::NULLOBJ;
}
int EG_arcLength(const ego obj, double t1, double t2, double* length) {
  const VardoaOccTable* t = module();
  return t ? t->arcLength(obj, t1, t2, length) : eg::NULLOBJ;
}
int EG_curvature(const ego obj, const double* param, double* result) {
  const VardoaOccTable* t = module();
  return t ? t->curvature(obj, param, result) : eg::NULLOBJ;
}
int EG_relPosTs(const ego edge, int n, const double* rel, double* ts, double* xyzs) {
  const VardoaOccTable* t = module();
  return t ? t->relPosTs(edge, n, rel, ts, xyzs) : eg::NULLOBJ;
}
int EG_getEdgeUV(const ego face, const ego edge, int sense, double tt, double* uv) {
  const VardoaOccTable* t = module();
  return t ? t->getEdgeUV(face, edge, sense, tt, uv) : eg::NULLOBJ;
}
int EG_attributeRet(const ego obj, const char* name, int* atype, int* len, const int** ints, const double** reals,
                    const char** str) {
  const VardoaOccTable* t = module();
  return t ? t->attributeRet(obj, name, atype, len, ints, reals, str) : eg::NULLOBJ;
}
int EG_getGeometry(const ego geom, int* oclass, int* mtype, ego* ref, int** ivec, double** rvec) {
  const VardoaOccTable* t = module();
  return t ? t->getGeometry(geom, oclass, mtype, ref, ivec, rvec) : eg::NULLOBJ;
}
void EG_free(void* pointer) {
  if (const VardoaOccTable* t = module()) return t->free(pointer);
  std::free(pointer);
}
