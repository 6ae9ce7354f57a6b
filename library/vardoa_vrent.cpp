// The boundary-layer run against the layer library: the data file merged with the command line,
// the library's parameters, the mesh and its background read, the layers grown with the wall
// vertices placed by the cavity operator, the outer volume re-adapted with the walls kept, the
// layers merged by the library and the mixed-element mesh written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_io.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/vrent3/vrent3.hpp"
#include "include/vardoa.h"
#include "kernel/adapt/am_blmain.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "library/vardoa_vrent.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "meshio/run_files.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_cmdline.hpp"
#include "support/vardoa_openread.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// The grid library's files during a layer run are opened as the run opens its own: a file read
// through the one open (a regular file that fits in memory, never waited on), a file written as
// the run's own file (never through a link, never over a file the run reads).
std::FILE* gridlib_open(const char* name, const char* mode) {
  if (mode[0] == 'r') return vardoa_openread(name, mode);
  return run_files_open_own(name, "VRENT3", mode, false);
}

// A copy of a reference list into an option list of the record (std::malloc, as it frees them).
bool copy_refs(int count, const int* ids, int32_t& to_count, int32_t*& to) {
  int32_t* c = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::size_t(count > 0 ? count : 1)));
  if (!c) return false;
  for (int k = 0; k < count; ++k) c[k] = ids[k];
  vardoa_replaceBlock(to, c);
  to_count = count;
  return true;
}

bool take_refs(VrentRefs& r, int count, const int32_t* ids) {
  int* c = static_cast<int*>(std::malloc(sizeof(int) * std::size_t(count > 0 ? count : 1)));
  if (!c) return false;
  for (int k = 0; k < count; ++k) c[k] = ids[k];
  std::free(r.ids);
  r.ids = c;
  r.count = count;
  return true;
}

void merge_list(int32_t& count, int32_t*& ids, VrentRefs& refs) {
  if (count != 0 && ids) {
    take_refs(refs, count, ids);
  } else if (refs.count > 0) {
    copy_refs(refs.count, refs.ids, count, ids);
  }
}

// Everything a run holds, released on every way out; the library's records cleaned too.
struct RunState {
  const VrentCalls& calls;
  VrentOptions options;
  ZubBlm blm;
  std::unique_ptr<msh> mesh = std::make_unique<msh>();
  BackMsh bak;
  PointOctree octree;
  bool handed = false;  // the library owns the arrays of blm
  explicit RunState(const VrentCalls& c) : calls(c) {}
  ~RunState() {
    if (calls.cleanup) calls.cleanup();
    if (!handed) {
      for (double* p : {blm.xb, blm.x, blm.dsb, blm.delb}) ug_free(p);
      for (int* p : {blm.inibf, blm.idibf, blm.iniqf, blm.iniel, blm.idiel, blm.inipyr, blm.iniprism, blm.inihex,
                     blm.iqibf, blm.ibcibf})
        ug_free(p);
    }
    vardoa_freeZubBlm(&blm);
    vardoa_freeVrentOptions(&options);
    vardoa_FreeBackMsh(&bak);
    vardoa_FreeOctree(&octree);
    vardoa_FreeMesh(mesh.get());
  }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
};

int library_error(const char* what, int ierr) {
  std::fflush(stdout);
  std::fprintf(stderr, "  ## ERROR: %s : ierr = %d\n", what, ierr);
  return 1;
}

bool all_entries(const VrentCalls& c) {
  struct Entry {
    const void* p;
    const char* name;
  };
  const Entry entries[] = {
      {reinterpret_cast<const void*>(c.set_mesh_data), "vrent3_set_mesh_data"},
      {reinterpret_cast<const void*>(c.check_bsurf), "vrent3_check_bsurf"},
      {reinterpret_cast<const void*>(c.grow_bl), "vrent3_grow_bl"},
      {reinterpret_cast<const void*>(c.xb_new), "vrent3_xb_new"},
      {reinterpret_cast<const void*>(c.get_iblisibf), "vrent3_get_iblisibf"},
      {reinterpret_cast<const void*>(c.get_bl_map_data), "vrent3_get_bl_map_data"},
      {reinterpret_cast<const void*>(c.reset_bl), "vrent3_reset_bl"},
      {reinterpret_cast<const void*>(c.set_bl), "vrent3_set_bl"},
      {reinterpret_cast<const void*>(c.update_mesh_data), "vrent3_update_mesh_data"},
      {reinterpret_cast<const void*>(c.merge_bl), "vrent3_merge_bl"},
      {reinterpret_cast<const void*>(c.get_mesh_data), "vrent3_get_mesh_data"},
      {reinterpret_cast<const void*>(c.cleanup), "vrent3_cleanup"},
  };
  bool all = true;
  for (const Entry& e : entries) all = vardoa_vrentneeds(e.p, e.name) && all;
  return all;
}

// The library's current arrays back into the record (they may have been reallocated); with
// `merged`, the merged counts too, into the record and the mesh.
void take_back(const VrentCalls& calls, ZubBlm& blm, msh& m, bool merged) {
  int nquad = 0, nnodeb = 0, npyr = 0, nprism = 0, nhex = 0;
  const int nbface = blm.nbface, ntet = blm.ntet, nnode = blm.nnode;
  double* xnd6 = nullptr;
  calls.get_mesh_data(&blm.nbface, &nquad, &nnodeb, &blm.ntet, &npyr, &nprism, &nhex, &blm.nnode, 1, &blm.ibcibf,
                      &blm.idibf, &blm.iqibf, &blm.inibf, &blm.iniqf, &blm.idiel, &blm.iniel, &blm.inipyr,
                      &blm.iniprism, &blm.inihex, &blm.dsb, &blm.delb, &blm.x, &blm.xb, &xnd6);
  if (!merged) {
    blm.nbface = nbface, blm.ntet = ntet, blm.nnode = nnode;
    return;
  }
  m.nbpoi = nnodeb, m.nquad = nquad, m.npyr = npyr, m.npri = nprism, m.nhex = nhex;
  blm.nnodeb = nnodeb;
}

int run(Parser& opt, RunState& s, const VrentPlacement* placement) {
  const VrentCalls& calls = s.calls;
  VrentOptions& options = s.options;
  ZubBlm& blm = s.blm;
  msh& m = *s.mesh;
  vardoa_alloczubblmoptions(&options);
  if (!all_entries(calls)) return 1;
  const int read = vardoa_ParseVrentDataFile(opt.blData, &options);
  if (read == 2) return 14;
  const bool spacing_option = opt.blInitialSpacing != -1.0;
  const bool walls_option = opt.blSurfIdsCount > 0, planes_option = opt.blSymIdsCount > 0;
  vardoa_setzubblmoptions(&opt, &options);
  if (const int e = vardoa_setvrentparameters(&options)) return library_error("vrent3 parameters", e);

  // the reader that numbers the wall vertices first drops the references it does not find from the
  // lists: the lists asked are kept aside for the check, those the data file gave named after it
  AskedRefs asked = vardoa_askedrefs(opt);
  const std::string data = std::string(" OF THE LAYER DATA FILE ") + (opt.blData[0] ? opt.blData : "DEFAULT.vrent");
  if (AskedRefs::List* l = asked.of(AskedRefs::Kind::wall); l && !walls_option) l->from = "blreference" + data;
  // (the data file's imprinted surfaces join its planes)
  if (AskedRefs::List* l = asked.of(AskedRefs::Kind::symmetry); l && !planes_option)
    l->from = "blsymmetryreference OR blimprintreference" + data;
  // and the periodic surfaces the data file alone names, which the library's layers imprint on
  if (const VrentRefs& p = options.periodic_refs; p.count > 0 && p.ids)
    asked.lists.push_back(
        {AskedRefs::Kind::surface, "blperiodicimprintreference" + data, std::vector<int>(p.ids, p.ids + p.count)});
  vardoa_sizeAndRead(opt, m, 0, nullptr);
  // tetrahedra kept aside (-hybrid-domn-ids) are not handed to the library and would be missing
  // from the merged mesh: the usage code, the line naming the option, whether any is left or not
  if (m.nq5 > 0) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "  ## ERROR: ZUB_VRENT: THE LAYER RUN KEEPS NO TETRAHEDRA ASIDE: -hybrid-domn-ids PUTS %d OF THE "
                 "%d TETRAHEDRA OF %s ASIDE \n",
                 m.nq5, m.nq5 + std::max(m.nelem, 0), opt.in);
    vardoa_invalidusage_();
  }
  // the library is handed the tetrahedra alone: the other elements would be missing from the
  // merged mesh, and a mesh without tetrahedra has no volume to grow the layers into
  if (m.nquad > 0 || m.npyr > 0 || m.npri > 0 || m.nhex > 0 || m.nelem <= 0) {
    std::fflush(stdout);
    if (m.nelem <= 0)
      std::fprintf(stderr,
                   "  ## ERROR: ZUB_VRENT: THE LAYER RUN TAKES TETRAHEDRAL MESHES ONLY: %s HOLDS NO TETRAHEDRON \n", opt.in);
    else
      std::fprintf(stderr,
                   "  ## ERROR: ZUB_VRENT: THE LAYER RUN TAKES TETRAHEDRAL MESHES ONLY: %s HOLDS %d QUADRILATERALS, %d "
                   "PYRAMIDS, %d PRISMS AND %d HEXAHEDRA \n",
                   opt.in, m.nquad, m.npyr, m.npri, m.nhex);
    return 14;
  }
  // the walls, planes and other surfaces, lines and domains are checked as vardo.a checks them: a
  // reference the mesh does not carry, or a wall that is also a plane, is refused with the usage
  // code, before any work
  vardoa_checkreferences(m, asked);
  am_blcheckspacing_(m, options.dsdef, spacing_option ? "-bl-initial-spacing" : "initialspacing OF THE LAYER DATA FILE");
  vardoa_IniBackMsh(&s.bak);
  vardoa_ReadBackMsh(&opt, &s.bak, &m);
  vardoa_locateBak(0, &opt, &s.octree, &m, &s.bak);
  vardoa_iniBakVol(&opt, &m, nullptr);
  vardoa_setBakVol(&opt, &m, nullptr);
  // the metric the outer volume is adapted to, estimated as vardo.a estimates it before any work
  am_metcapacity_(m, m.nelem >= 1);

  blm.options = &options;
  if (vardoa_iniZubBlm(&blm, &m)) return 1;
  std::fflush(stdout);
  if (vardoa_setBLSurf(m.nsurf, &opt, &options)) return 1;
  if (vardoa_setarraysforvrent(0, &blm, &options, &m)) return 1;
  int e = calls.set_mesh_data(blm.nbface, m.nquad, blm.ntet, 0, 0, 0, blm.nnode, 1, &blm.ibcibf, blm.idibf, blm.iqibf,
                              blm.inibf, blm.iniqf, blm.idiel, blm.iniel, blm.inipyr, blm.iniprism, blm.inihex,
                              &blm.dsb, &blm.delb, blm.x, &blm.xb, nullptr);
  if (e != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n  ## ERROR: The mesh is not correctly set by Vrent3\n");
    std::fprintf(stderr, "  ## ERROR: vrent3_set_mesh_data : ierr = %d (input %s)\n", e, opt.in);
    return 1;
  }
  s.handed = true;
  std::printf("\n --- Vrent3 checking the input mesh");
  std::fflush(stdout);
  e = calls.check_bsurf();
  if (e != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n  ## ERROR: The surface is not admissible for Vrent3\n");
    std::fprintf(stderr, "  ## ERROR: vrent3_check_bsurf : ierr = %d (surface of %s)\n", e, opt.in);
    return 1;
  }
  // the check may have split quadrilaterals into new arrays: the record takes the library's
  take_back(calls, blm, m, false);

  std::printf("\n --- Boundary layer mesh generation\n");
  // the stages' meshes are debug dumps, written from verbosity 3 on as the program's stages do
  const bool dumps = opt.verbosity >= 3;
  auto dump = [&](const char* name) {
    if (dumps && !gmfwrtmshgeo_(&m, name, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                       Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                       Cols<const int>(m.bconi, 6)))
      gmf_debug_unwritten(name);
  };
  dump("input_debug.meshb");
  if (vardoa_growbl(&opt, &m, &s.bak, &options, &blm, calls, placement) != 0) return 1;

  // the walls carry the outer front of the layers: the re-adaptation keeps them, beside the
  // surfaces the caller asked to keep
  std::vector<int> kept;
  if (opt.keepSurfIds) kept.assign(opt.keepSurfIds, opt.keepSurfIds + std::max(opt.keepSurfIdsCount, 0));
  for (int k = 0; k < opt.blSurfIdsCount && opt.blSurfIds; ++k)
    if (std::find(kept.begin(), kept.end(), opt.blSurfIds[k]) == kept.end()) kept.push_back(opt.blSurfIds[k]);
  if (!copy_refs(int(kept.size()), kept.data(), opt.keepSurfIdsCount, opt.keepSurfIds)) {
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: CANNOT ALLOCATE THE KEPT SURFACES \n");
    return 1;
  }
  {
    RefOptions ro = ref_options(opt);
    RefBook book;
    zub_updateadapsurf(&ro, &book, std::max(m.nsurf, 1), std::max(m.nline, 1));
    if (m.tagsurf)
      for (int32_t k = 0; k < m.nsurf && std::size_t(k) < book.tagsurf.size(); ++k) m.tagsurf[k] = book.tagsurf[std::size_t(k)];
  }
  zub_adap(&opt, &m, &s.bak);
  std::printf(" zub mesh vertices : %d  boundary %d triangles : %d  tets : %d \n", m.npoin, m.nbpoi, m.nface, m.nelem);

  if (vardoa_setarraysforvrent(1, &blm, &options, &m)) return 1;
  if (dumps) {
    // the record's arrays as 0-based rows for the writer
    std::vector<int> none(blm.idiel ? 0 : std::size_t(blm.ntet) + 1, 0);
    if (!gmfwrtmsh63_("final_debug.meshb", 3, blm.nnode, blm.ntet, blm.nbface, Cols<const double>(blm.x + 3, 3),
                      Cols<const int>(blm.iniel + 4, 4), Vec1<const int>(blm.idiel ? blm.idiel + 1 : none.data()),
                      Cols<const int>(blm.inibf + 3, 3), Vec1<const int>(blm.idibf + 1)))
      gmf_debug_unwritten("final_debug.meshb");
  }
  dump("final_debug_vardo.meshb");
  e = calls.update_mesh_data(blm.nbface, m.nquad, blm.ntet, 0, 0, 0, blm.nnode, 1, blm.ibcibf, blm.idibf, blm.iqibf,
                             blm.inibf, blm.iniqf, blm.idiel, blm.iniel, blm.inipyr, blm.iniprism, blm.inihex, blm.dsb,
                             blm.delb, blm.x, blm.xb, nullptr);
  if (e != 0) return library_error("vrent3_update_mesh_data", e);
  e = calls.merge_bl();
  if (e != 0) return library_error("vrent3_merge_bl", e);
  take_back(calls, blm, m, true);
  if (vardoa_updateVardoaMeshfromZubBlm(&blm, &m)) return 1;

  // never over the input: without "-out" the name the parser gives by default
  std::string out = opt.out && *opt.out ? std::string(opt.out) : std::string(opt.in) + ".o";
  auto ends = [&](const char* e) {
    const std::size_t n = std::strlen(e);
    return out.size() > n && out.compare(out.size() - n, n, e) == 0;
  };
  if (!ends(".mesh") && !ends(".meshb")) out += ".meshb";
  std::vector<int> vref(std::size_t(m.npoin) + 1, 0);
  auto rows = [](const int* p, int ld) { return Cols<const int>(p, ld); };
  // written under a temporary name and named once whole, as vardo.a writes its result; a name
  // made from the input's is the run's own (never written through a link)
  StagedOutputs staged(vardoa_outputmade(opt) ? "VARDO.A" : nullptr);
  if (!gmfwrtmshgeovrent_(&m, out.c_str(), 3, m.npoin, m.nelem, m.npyr, m.npri, m.nhex, m.nface, m.nquad,
                          Cols<const double>(m.coord, 3), Vec1<const int>(vref.data()), rows(m.intmat, 4),
                          Vec1<const int>(m.coltet), rows(m.pyrel, 5), Vec1<const int>(m.pyrref), rows(m.priel, 6),
                          Vec1<const int>(m.priref), rows(m.hexel, 8), Vec1<const int>(m.hexref), rows(m.bface, 4),
                          Vec1<const int>(m.lfasu), rows(m.quael, 4), Vec1<const int>(m.lqasu)) ||
      !staged.commit()) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: THE LAYER MESH %s CANNOT BE WRITTEN \n", out.c_str());
    return 14;
  }
  vardoa_printBLHistoryHistogramm(options.nbl, &blm);
  // an adaptation that stopped for lack of room left a mesh written but not finished: as vardo.a
  // ends such a run, not a success
  if (m.incomplete != 0) {
    std::printf("  ## ERROR: VARDO.A: THE RESULT IS INCOMPLETE: A STAGE STOPPED FOR LACK OF MEMORY \n");
    std::fflush(stdout);
    vardoa_memoryexit_();
  }
  return 0;
}

}  // namespace

void vardoa_setzubblmoptions(Parser* opt, VrentOptions* o) {
  if (!opt || !o) return;
  merge_list(opt->blSurfIdsCount, opt->blSurfIds, o->bl_refs);
  merge_list(opt->blSymIdsCount, opt->blSymIds, o->sym_refs);
  if (opt->blInitialSpacing != -1.0)
    o->dsdef = opt->blInitialSpacing;
  else if (o->dsdef > 0)
    opt->blInitialSpacing = o->dsdef;
  if (opt->blGrowFactor != -1.0)
    o->cdfrbl = opt->blGrowFactor;
  else if (o->cdfrbl > 0)
    opt->blGrowFactor = o->cdfrbl;
  if (opt->blAccFactor != 1.0)
    o->dcdfrbl = opt->blAccFactor;
  else if (o->dcdfrbl > 1.0)
    opt->blAccFactor = o->dcdfrbl;
  if (opt->blMaxFactor != -1.0) o->cdfrblm = opt->blMaxFactor;
  if (opt->blFixedLayer != 0)
    o->iblri = opt->blFixedLayer;
  else if (o->iblri >= 1)
    opt->blFixedLayer = o->iblri;
  if (opt->blMaxLayer != 0)
    o->nbl = opt->blMaxLayer;
  else if (o->nbl >= 1)
    opt->blMaxLayer = o->nbl;
  o->mblelc = opt->blHybrid;
  if (o->cdfrblm == -1.0) o->cdfrblm = o->cdfrbl;
  // the layer count from the data file or "-bl-max-layer" keeps the command-line road's bound
  o->nbl = am_blchecknlay_(o->nbl);
}

int vardoa_setvrentparameters(const VrentOptions* o) {
  if (!o) return 1;
  std::printf("\n  --- Set vrent3 parameters");
  vrent3_set_mode(1);
  ug_set_prog_param_function2(vrent3_initialize_param);
  if (const int e = vrent3_set_param(1, nullptr, 2)) return e;
  int err = 0;
  // the setters answer 1 (or 0) when they stored the value
  auto said = [&](const char* n, int e) {
    if ((e < 0 || e > 1) && !err) {
      std::fflush(stdout);
      std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: THE LAYER LIBRARY REFUSES ITS PARAMETER %s (%d) \n", n, e);
      err = e < 0 ? 1 : e;
    }
  };
  auto i = [&](const char* n, int v) {
    if (!err) said(n, vrent3_set_int_param(n, v));
  };
  auto d = [&](const char* n, double v) {
    if (!err) said(n, vrent3_set_double_param(n, v));
  };
  i("mmsg", 2);
  i("Set_Vol_ID_Flag", 1);
  if (!err) said("Output_Grid_File_Name", vrent3_set_char_param("Output_Grid_File_Name", "tovi.b8.ugrid"));
  i("mblelc", o->mblelc);
  i("nbl", o->nbl);
  d("cdfrbl", o->cdfrbl);
  d("cdfrblm", o->cdfrblm);
  d("dcdfrbl", o->dcdfrbl);
  i("iblri", o->iblri);
  d("dsdef", o->dsdef);
  d("deldef", o->deldef);
  if (o->write_germs == 1) i("m_get_inbin", 1);
  i("mblchkv", o->mblchkv);
  i("mblend", o->mblend);
  i("nbldiff", o->nbldiff);
  if (!err) said("BL_IDs", vrent3_set_int_param_vector("BL_IDs", o->bl_refs.count, o->bl_refs.ids));
  const int nint = o->sym_refs.count + o->imprint_refs.count + o->periodic_refs.count;
  if (nint > 0 && !err) {
    std::vector<int> ids;
    for (const VrentRefs* r : {&o->sym_refs, &o->imprint_refs, &o->periodic_refs})
      ids.insert(ids.end(), r->ids, r->ids + r->count);
    said("Int_IDs", vrent3_set_int_param_vector("Int_IDs", int(ids.size()), ids.data()));
    if (!err && o->periodic_refs.count > 0)
      said("PS_IDs", vrent3_set_int_param_vector("PS_IDs", o->periodic_refs.count, o->periodic_refs.ids));
  }
  d("cblmnr", o->cblmnr);
  d("cblmnrmin", o->cblmnr);
  i("mbv_mode", 2);
  d("cbldsm", 0.0);
  i("mw_merged", 0);
  i("mw_bl", 1);
  i("mw_separate", 0);
  for (const char* n : {"angblqmax", "angblqmaxd", "angblqmaxd2"}) d(n, 179.9);
  for (const char* n : {"angqbf", "angblqfmax", "angblqfmax2"}) d(n, 179.99);
  if (o->angqbf > 0) d("angqbf", o->angqbf);
  if (err) return err;
  vrent3_check_param();
  return 0;
}

int vardoa_runvrentwith(Parser opt, const VrentCalls& calls, const VrentPlacement* placement) {
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  struct Owned {
    Parser& p;
    ~Owned() { vardoa_FreeParser(&p); }
  } owned{opt};
  // the library numbers its boundary nodes first
  opt.boundaryFirst = 1;
  if (!opt.in) return 0;
  // the files the run reads, and at "-v 3" those there before it, are never written by its debug
  // dumps (a link planted under a dump's name included), as in vardo.a's runs
  struct Guarded {
    RunInputs inputs;
    explicit Guarded(const Parser& p) : inputs(p) {
      if (p.blData[0]) run_files_guard_input(p.blData);
      run_files_guard_input("DEFAULT.vrent");
      ug_register_open(&gridlib_open);
    }
    ~Guarded() { ug_register_open(nullptr); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
  } guarded(opt);
  // a plain stop of the readers or the adaptation leaves no layer mesh: not a success
  return zub_guarded(
      [&] {
        RunState s(calls);
        return run(opt, s, placement);
      },
      13);
}

int vardoa_runvrent(Parser opt) { return vardoa_runvrentwith(opt, vardoa_vrentcalls()); }

namespace {

constexpr int kLaunchVrentWords = 128;

}  // namespace

extern "C" int vardoa_launchvrent(const char* cmdline, const char* logfile) {
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  LaunchWords line(cmdline, kLaunchVrentWords);
  const int n = line.n, found = line.found;
  char** words = line.words.data();
  // the log is opened for writing from its first byte: never over a file the run reads, the
  // default layer data file among them
  if (const std::string read = zub_logreadfile(logfile, n, words, {"DEFAULT.vrent"}); !read.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: VARDOA_LAUNCHVRENT: THE LOG FILE %s IS %s, WHICH THE RUN READS: NO RUN \n",
                 logfile, read.c_str());
    return VARDOA_ERROR_USAGE;
  }
  LogRedirect log(logfile);
  if (found > kLaunchVrentWords) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: VARDOA_LAUNCHVRENT: THE COMMAND LINE HOLDS %d WORDS, AT MOST %d ARE READ \n",
                 found, kLaunchVrentWords);
    return VARDOA_ERROR_USAGE;
  }
  // The words are read as the program reads its command line: the input name loses its ".mesh" or
  // ".meshb" ending, the reader tries the binary file then the text one, and the output is named
  // as the program names its outputs.
  Parser opt{};
  bool input = false;
  const int parsed = zub_guarded(
      [&] {
        input = zub_launchwords(n, words, opt);
        return 0;
      },
      VARDOA_ERROR_USAGE);
  if (parsed != 0 || !input) {
    vardoa_FreeParser(&opt);
    return parsed != 0 ? parsed : VARDOA_NOT_RUN;
  }
  const int code = vardoa_runvrentwith(opt, vardoa_vrentcalls());
  std::fflush(stdout);
  std::fflush(stderr);
  if (code == 0) return VARDOA_SUCCESS;
  // a refusal or a failure of the layer library, said in its line
  if (code == 1) return VARDOA_ERROR_INTERNAL;
  return code;
}
