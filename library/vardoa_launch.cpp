// The in-process launch: interfaces that hold the records of one remeshing run, the run itself on
// a command line given in one string, the queries on the adapted mesh, and the command-line
// services of a subdomain.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_io.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "include/vardoa.h"
#include "kernel/adapt/am_paraitf.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_cmdline.hpp"

struct VardoaNode {
  int status = 0;
  msh mesh;
  BackMsh bak;
  PointOctree octree;
  Parser options{};
  VardoaInterface* itf = nullptr;
  VardoaNode* next = nullptr;
  // The interface reference of the zone: the last of the surfaces the launch kept, 0 for none.
  int itfref = 0;
};

namespace {

constexpr int kLaunchWords = 128;

// The process-wide list of live interfaces, newest first; reached under zub_runlock().
VardoaNode*& interface_list() {
  static VardoaNode* head = nullptr;
  return head;
}

void release_records(VardoaNode& n) {
  vardoa_FreeParser(&n.options);
  vardoa_FreeMesh(&n.mesh);
  vardoa_FreeBackMsh(&n.bak);
  vardoa_FreeOctree(&n.octree);
}

// The help of a launch: nothing (a command line without an input is not run).
int no_help() { return 0; }

// The lines of a fatal end of a launch; codes 5 and 8 say it in their own words.
void launch_fatal_lines(int code, FatalCause cause) {
  if (code == 5) {
    std::printf("\n  ## FATAL ERROR: VARDOA: NOT ENOUGH MEMORY EXCEPTION \n");
    std::printf("  USE -imem OR -gmem OPTION TO INCREASE INITIAL MEMORY \n");
  } else if (code == 8) {
    std::printf("\n  ## FATAL ERROR: VARDOA: INITIAL MESH HAS AN INCONSISTANT TOPOLOGY \n");
  } else {
    vardoa_fatalend(code, cause);
    return;
  }
  std::printf("\n  Thank you for using vardo.a \n\n");
  std::fflush(stdout);
}

}  // namespace

VardoaNode* codeFromInterface(VardoaInterface* itf) {
  if (!itf) return nullptr;
  for (VardoaNode* n = interface_list(); n; n = n->next)
    if (n->itf == itf) return n;
  return nullptr;
}

void vardoa_finalize(VardoaInterface* itf, msh* mesh, bool germs) {
  if (!itf || !mesh) return;
  msh& m = *mesh;
  if (germs && m.base && m.intmat) {
    std::fill_n(m.base, m.npoin, 0);
    setbase_(m.npoin, m.nelem, Cols<const int>(m.intmat, 4), Vec1<int>(m.base));
  }
  itf->npmax = m.npmax;
  itf->npoin = m.npoin;
  itf->nfamax = m.nfamax;
  itf->nface = m.nface;
  itf->nemax = m.nemax;
  itf->nelem = m.nelem;
  // Views from which entity i, numbered from 1, is read at position i.
  auto from1 = [](auto* p, std::ptrdiff_t width) { return p ? p - width : nullptr; };
  itf->coord = from1(m.coord, 3);
  itf->metric = from1(m.usrmet1, 6);
  itf->colpoi = from1(m.colpoi, 1);
  itf->bface = from1(m.bface, 4);
  itf->fsufa = from1(m.fsufa, 4);
  itf->lfasu = from1(m.lfasu, 1);
  itf->intmat = from1(m.intmat, 4);
  itf->esuel = from1(m.esuel, 4);
  itf->coltet = from1(m.coltet, 1);
}

int vardoa_interface(msh* mesh, int reference) {
  if (!mesh) return 0;
  msh& m = *mesh;
  std::fill_n(m.coltet, m.nelem, 0);
  const int stamp = ++m.stamp;
  std::vector<int> seeds, ring;
  Cols<const int> bf(m.bface, 4);
  for (int32_t f = 1; f <= m.nface; ++f) {
    if (bf(1, f) <= 0 || m.lfasu[f - 1] <= reference) continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = bf(k, f);
      if (m.pmark[p - 1] == stamp) continue;
      m.pmark[p - 1] = stamp;
      seeds.push_back(p);
    }
  }
  std::vector<int> ball(1024), pos(1024);
  StampCounter counter(m.stamp);
  counter.attach(m.lelem, &m.nelem);
  Cols<const int> t(m.intmat, 4);
  // Two rings of tetrahedra around the seeds: each ring marks the balls of its points and lists
  // the points of those balls not seen yet.
  auto grow = [&](const std::vector<int>& points, std::vector<int>& next) {
    for (const int p : points) {
      const int germ = m.base[p - 1];
      if (germ <= 0) continue;
      int n = 0, ierr = 0;
      ball3_(t, Cols<const int>(m.esuel, 4), Vec1<int>(m.lelem), counter, p, germ, int(ball.size()), n,
             Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
      for (int i = 0; i < n; ++i) {
        const int e = ball[std::size_t(i)];
        m.coltet[e - 1] = 1;
        for (int k = 1; k <= 4; ++k) {
          const int q = t(k, e);
          if (m.pmark[q - 1] == stamp) continue;
          m.pmark[q - 1] = stamp;
          next.push_back(q);
        }
      }
    }
  };
  grow(seeds, ring);
  std::vector<int> third;
  grow(ring, third);
  m.stamp = std::max(m.stamp, counter.value);
  return 1;
}

extern "C" {

VardoaInterface* vardoa_NewInterface(void) {
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  VardoaInterface* itf = new (std::nothrow) VardoaInterface{};
  VardoaNode* node = new (std::nothrow) VardoaNode;
  if (!itf || !node) {
    delete itf;
    delete node;
    return nullptr;
  }
  itf->node = node;
  node->itf = itf;
  node->next = interface_list();
  interface_list() = node;
  return itf;
}

int vardoa_FreeInterface(VardoaInterface* itf) {
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  VardoaNode* node = codeFromInterface(itf);
  if (!node) return 0;
  for (VardoaNode** p = &interface_list(); *p; p = &(*p)->next)
    if (*p == node) {
      *p = node->next;
      break;
    }
  release_records(*node);
  delete node;
  delete itf;
  return 0;
}

int vardoa_launch(const char* cmdline, int nitf, const int* itf_refs, const char* logfile, VardoaInterface* itf) {
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  VardoaNode* node = codeFromInterface(itf);
  if (!node) return 0;
  LaunchWords line(cmdline, kLaunchWords);
  const int n = line.n, found = line.found;
  char** words = line.words.data();
  // the log is opened for writing from its first byte: never over a file the run reads
  if (const std::string read = zub_logreadfile(logfile, n, words); !read.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: VARDOA_LAUNCH: THE LOG FILE %s IS %s, WHICH THE RUN READS: NO RUN \n", logfile,
                 read.c_str());
    return VARDOA_ERROR_USAGE;
  }
  LogRedirect log(logfile);
  if (found > kLaunchWords) {
    std::printf("\n  ## ERROR: VARDOA_LAUNCH: THE COMMAND LINE HOLDS %d WORDS, AT MOST %d ARE READ \n", found,
                kLaunchWords);
    launch_fatal_lines(15, FatalCause::code_message);
    return 15;
  }
  // A second launch on the same interface starts from empty records.
  release_records(*node);
  node->itfref = nitf > 0 && itf_refs ? itf_refs[nitf - 1] : 0;
  bool reached = false, noinput = false;
  std::optional<RunInputs> inputs;  // past the fatal ends of the run
  const int code = zub_guarded(
      [&] {
        vardoa_checkcompil();
        vardoa_welcome();
        std::printf("\n vardoa_parallel version  15th July 2013 \n");
        vardoa_commandLine(n, words);
        Parser& o = node->options;
        // a misspelt option or a value refused ends the launch as it ends vardo.a; without an
        // input the launch does not run
        if (!zub_launchwords(n, words, o)) {
          noinput = true;
          return 0;
        }
        inputs.emplace(o);
        vardoa_sizeAndRead(o, node->mesh, nitf, itf_refs);
        // the interface surfaces are a list of references as the options' lists are: one no
        // triangle carries ends the launch with the usage code before any work (the run would keep
        // no interface)
        if (nitf > 0 && itf_refs) {
          AskedRefs asked;
          asked.lists.push_back({AskedRefs::Kind::surface, "AN INTERFACE SURFACE OF vardoa_launch",
                                 std::vector<int>(itf_refs, itf_refs + nitf)});
          vardoa_checkreferences(node->mesh, asked);
        }
        std::printf("\n  interface surface(s) : ");
        for (int i = 0; i < nitf && itf_refs; ++i) std::printf("  %d ", itf_refs[i]);
        std::printf("\n");
        vardoa_IniBackMsh(&node->bak);
        vardoa_ReadBackMsh(&o, &node->bak, &node->mesh);
        vardoa_locateBak(0, &o, &node->octree, &node->mesh, &node->bak);
        std::fflush(stdout);
        reached = true;
        am_main_(node->mesh, o, 1, o.in, node->bak);
        vardoa_iopost(o.out, o.itp, &node->mesh, vardoa_outputmade(o));
        return 1;
      },
      -1, launch_fatal_lines);
  if (noinput) return 0;
  if (code == 1 || code == -1) {
    // A normal end, also one reached early through the return point.
    std::printf("\n  Thank you for using vardo.a \n");
    vardoa_finalize(itf, &node->mesh, reached);
    std::fflush(stdout);
    return 1;
  }
  if (code != 16) vardoa_finalize(itf, &node->mesh, reached);
  return code;
}

int vardoa_ball3(VardoaInterface* itf, int point, int capacity, int* list, int* list2) {
  if (!itf || !list || !list2 || capacity < 1) return 0;
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  VardoaNode* node = codeFromInterface(itf);
  if (!node) return 0;
  msh& m = node->mesh;
  if (!m.base || point < 1 || point > m.npoin) return 0;
  const int germ = m.base[point - 1];
  if (germ <= 0) return 0;
  StampCounter counter(m.stamp);
  counter.attach(m.lelem, &m.nelem);
  int n = 0, ierr = 0;
  ball3_(Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Vec1<int>(m.lelem), counter, point, germ, capacity,
         n, Vec1<int>(list), Vec1<int>(list2), ierr);
  m.stamp = std::max(m.stamp, counter.value);
  return ierr != 0 ? -n : n;
}

int vardoa_interface0(VardoaInterface* itf) {
  if (!itf) return 0;
  std::lock_guard<std::recursive_mutex> lock(zub_runlock());
  VardoaNode* node = codeFromInterface(itf);
  if (!node) return 0;
  msh& m = node->mesh;
  // A record without tetrahedra or faces (no launch yet, or one that ended before reading) has no
  // zone: its counts are taken as empty rather than read through missing arrays.
  const bool tets = m.nelem > 0 && m.intmat && m.esuel && m.coltet && m.lelem && m.pmark;
  const bool faces = tets && m.nface > 0 && m.bface && m.lfasu;
  const int nelem = tets ? m.nelem : 0, nface = faces ? m.nface : 0, npoin = tets ? m.npoin : 0;
  constexpr int kBall = 8192;
  std::vector<int> list(std::size_t(std::max(nelem, 1))), ball(kBall), bpos(kBall);
  int stamp = m.stamp;
  am_edgelenitf_(node->itfref, nface, nelem, npoin, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu),
                 Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Vec1<int>(m.coltet), Vec1<int>(list.data()),
                 stamp, Vec1<int>(m.pmark), Vec1<int>(m.lelem), kBall, Vec1<int>(ball.data()), Vec1<int>(bpos.data()));
  m.stamp = std::max(m.stamp, stamp);
  std::fflush(stdout);
  return 1;
}

char* vardoa_reparsecmdline(const char* cmdline) {
  char* words[kLaunchWords + 1];
  char* copy = nullptr;
  const int n = vardoa_cmdLine2Arguments(cmdline ? cmdline : "", kLaunchWords, words, &copy);
  static const char* const programs[] = {"vardo.a", "vardoa", "vardoapara"};
  static const char* const withValue[] = {"-in", "-out", "-sol", "-met", "-surf", "-p", "-c", "-cfac", "-cmax", "-hgrad"};
  std::string out;
  for (int i = 0; i < n; ++i) {
    const char* w = words[i];
    if (std::any_of(std::begin(programs), std::end(programs), [w](const char* p) { return std::strcmp(w, p) == 0; }))
      continue;
    if (std::any_of(std::begin(withValue), std::end(withValue), [w](const char* p) { return std::strcmp(w, p) == 0; })) {
      ++i;
      continue;
    }
    out += w;
    out += ' ';
  }
  std::free(copy);
  char* result = static_cast<char*>(std::malloc(out.size() + 1));
  if (result) std::memcpy(result, out.c_str(), out.size() + 1);
  return result;
}

int vardoa_tarvoloptions(int argc, char** argv, double* hmax, double* hmin, double* p, double* c, double* hgrad) {
  if (argc < 1 || !argv) return 0;
  ParserRecord rec;
  vardoa_FreeParser(&rec.p);
  const int code = zub_guarded([&] {
    vardoa_Parser(argc, argv, &rec.p, no_help);
    return 1;
  }, 0);
  if (code != 1) return 0;
  if (hmax) *hmax = rec.p.hmax;
  if (hmin) *hmin = rec.p.hmin;
  if (p) *p = rec.p.lpNorm;
  if (c) *c = rec.p.complexity;
  if (hgrad) *hgrad = rec.p.hgrad;
  return 1;
}

const char* vardoa_error(int code) {
  switch (code) {
    case 0: return "VARDOA NOT RUN                ";
    case 1: return "VARDOA SUCCESS       ";
    case 2: return "VARDOA EXCEPTION         ERROR";
    case 5: return "VARDOA MEMEORY           ERROR";
    case 7: return "VARDOA INVALID REFERENCE ERROR";
    case 8: return "VARDOA INVALID TOPOLOGY  ERROR";
    case 9: return "VARDOA INTERNAL FACE     ERROR";
    case 10: return "VARDOA NON MANIFOLD      ERROR";
    case 11: return "VARDOA INVALID METRIC    ERROR";
    case 12: return "VARDOA AUTO INTERSECTION ERROR";
    case 13: return "VARDOA INTERNAL          ERROR";
    case 14: return "VARDOA IO                ERROR";
    case 15: return "VARDOA INVALID USAGE     ERROR";
    case 16: return "VARDOA COMPILATION       ERROR";
    default: return "VARDOA UNKNOWN  RETURN CODE   ";
  }
}

int cmp_mint(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return (y > x) - (y < x);
}

}  // extern "C"
