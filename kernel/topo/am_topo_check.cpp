// Orientation of the tetrahedra and the global consistency check of the data base.
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_local.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

using namespace topo_local;

namespace {

// Relative bound under which the sign of the orientation determinant is not trusted.
constexpr double kDetBound = 0x1.9385c44dd789p-50;

void det_and_bound(Cols<const double> coord, int a, int b, int c, int d, double& det, double& bound) {
  const double ux = coord(1, b) - coord(1, a), uy = coord(2, b) - coord(2, a), uz = coord(3, b) - coord(3, a);
  const double wx = coord(1, c) - coord(1, a), wy = coord(2, c) - coord(2, a), wz = coord(3, c) - coord(3, a);
  const double tx = coord(1, d) - coord(1, a), ty = coord(2, d) - coord(2, a), tz = coord(3, d) - coord(3, a);
  det = (uy * wz - uz * wy) * tx + (uz * wx - ux * wz) * ty + (ux * wy - uy * wx) * tz;
  bound = (std::fabs(uz * wy) + std::fabs(uy * wz)) * std::fabs(tx) +
          (std::fabs(uz * wx) + std::fabs(ux * wz)) * std::fabs(ty) +
          (std::fabs(uy * wx) + std::fabs(ux * wy)) * std::fabs(tz);
  bound *= kDetBound;
}

}  // namespace

void chktetori_(int npoin, int nelem, Cols<const double> coord, Cols<int> intmat, Vec1<double> vol, int ireor,
                int& nreor, int& nbad) {
  nreor = 0;
  nbad = 0;
  for (int ie = 1; ie <= nelem; ++ie) {
    double det = 0.0, bound = 0.0;
    if (intmat(1, ie) > 0) {
      for (int k = 1; k <= 4; ++k)
        if (intmat(k, ie) < 1 || intmat(k, ie) > npoin)
          bad_input("CHKTETORI", "INVALID VERTEX NUMBER IN TETRAHEDRON ", ie, intmat(k, ie));
      det_and_bound(coord, intmat(1, ie), intmat(2, ie), intmat(3, ie), intmat(4, ie), det, bound);
      vol[ie] = std::fabs(det);
      if (std::fabs(det) < bound) continue;  // doubtful: left as read
    } else {
      vol[ie] = 0.0;
    }
    if (det <= 0.0) {
      ++nbad;
      if (ireor == 1) {
        std::swap(intmat(3, ie), intmat(4, ie));
        ++nreor;
      }
    }
  }
}

void chkvoltet_(Cols<const double> coord, int a, int b, int c, int d, double& det, int& iunc) {
  det = 0.0;
  iunc = 0;
  if (a <= 0) return;
  double bound;
  det_and_bound(coord, a, b, c, d, det, bound);
  iunc = std::fabs(det) < bound ? 1 : 0;
}

void chkfa2_(const int* t1, const int* t2, int& isame, int& iori) {
  const int rel = cyclic_relation(t1[0], t1[1], t1[2], t2[0], t2[1], t2[2]);
  isame = rel != 0 ? 1 : 0;
  iori = rel == 1 ? 1 : 0;
}

namespace {

// Whether (d, e, f) holds (a, b, c) in either cyclic order: cyclic_relation(...) != 0, with the
// first vertex tested once.
inline bool same_face(int a, int b, int c, int d, int e, int f) {
  if (d == a) return (e == b && f == c) || (e == c && f == b);
  if (d == b) return (e == c && f == a) || (e == a && f == c);
  if (d == c) return (e == a && f == b) || (e == b && f == a);
  return false;
}

// Whether every link of the live tetrahedron ie holds, by the same tests as the full check below,
// read straight from the columns. This is the case of every tetrahedron of a sound mesh; any
// failure is left to the full check, which finds it again and prints its lines.
bool tet_links_hold(int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                    Cols<const int> fsufa, int ie) {
  const int* t = intmat.col(ie);
  const int* n = esuel.col(ie);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const int a = t[kFace[k][0] - 1], b = t[kFace[k][1] - 1], c = t[kFace[k][2] - 1];
    const int v = n[k];
    if (v > 0) {
      if (v > nelem) return false;
      const int* tv = intmat.col(v);
      if (tv[0] <= 0) return false;
      const int* nv = esuel.col(v);
      // The last of v's faces that names ie, as the full check takes it.
      const int back = nv[3] == ie ? 4 : nv[2] == ie ? 3 : nv[1] == ie ? 2 : nv[0] == ie ? 1 : 0;
      if (back == 0) return false;
      const int* fv = kFace[back - 1];
      if (!same_face(a, b, c, tv[fv[0] - 1], tv[fv[1] - 1], tv[fv[2] - 1])) return false;
    } else if (v < 0) {
      const int f = -v;
      if (f > nface) return false;
      const int* tf = bface.col(f);
      if (tf[0] <= 0 || !same_face(a, b, c, tf[0], tf[1], tf[2])) return false;
      if (tf[3] != ie && fsufa(4, f) != ie) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool all_tet_links_hold(int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface,
                        Cols<const int> fsufa, int threads) {
  struct Look {
    int nelem, nface;
    Cols<const int> intmat, esuel, bface, fsufa;
    std::atomic<bool> sound{true};
  } look{nelem, nface, intmat, esuel, bface, fsufa};
  // The neighbours of a large mesh lie all over its tables and each test waits on their misses: the
  // look asks for the rows of the neighbours of the tetrahedron kLinksAhead further on, so that the
  // misses of consecutive tests overlap. A prefetch changes no result.
  constexpr int kLinksAhead = 8;
  const PlainBody body = [](int first, int last, int, void* arg) {
    Look& k = *static_cast<Look*>(arg);
    for (int ie = first; ie <= last && k.sound.load(std::memory_order_relaxed); ++ie) {
      if (ie + kLinksAhead <= last) {
        const int* na = k.esuel.col(ie + kLinksAhead);
        for (int j = 0; j < 4; ++j) {
          const int v = na[j];
          if (v > 0 && v <= k.nelem) {
            __builtin_prefetch(k.intmat.col(v));
            __builtin_prefetch(k.esuel.col(v));
          } else if (v < 0 && -v <= k.nface) {
            __builtin_prefetch(k.bface.col(-v));
          }
        }
      }
      if (k.intmat(1, ie) > 0 && !tet_links_hold(k.nelem, k.nface, k.intmat, k.esuel, k.bface, k.fsufa, ie))
        k.sound.store(false, std::memory_order_relaxed);
    }
  };
  if (nelem < 2 * kTetsPerThread || !LaunchOnOwnPool(std::min(threads, nelem / kTetsPerThread), nelem, body, &look))
    body(1, nelem, 0, &look);
  return look.sound.load();
}

void check_tet_links(const char* caller, int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel,
                     Cols<const int> bface, Cols<const int> fsufa, int ie, int& ierr, const FileNumbering* file) {
  ierr = 0;
  if (ie < 1 || ie > nelem || intmat(1, ie) <= 0) return;
  if (tet_links_hold(nelem, nface, intmat, esuel, bface, fsufa, ie)) return;
  auto report = [&](const char* line) {
    kprint(line);
    if (file == nullptr || !file->known()) {
      kprint("  Tet  = [", intmat(1, ie), intmat(2, ie), intmat(3, ie), intmat(4, ie), "]");
      kprint("  Voi  = [", esuel(1, ie), esuel(2, ie), esuel(3, ie), esuel(4, ie), "]");
    } else {
      // The file's tetrahedron and vertices; a neighbour tetrahedron by its file line, a triangle
      // (negative entry) or no neighbour (0) as the run holds it.
      int v[4] = {intmat(1, ie), intmat(2, ie), intmat(3, ie), intmat(4, ie)};
      file->vertices(v, 4);
      auto voi = [&](int k) { return esuel(k, ie) > 0 ? file->tet(esuel(k, ie)) : esuel(k, ie); };
      kprint("  Tet ", file->tet(ie), " = [", v[0], v[1], v[2], v[3], "]");
      kprint("  Voi  = [", voi(1), voi(2), voi(3), voi(4), "]");
    }
    ierr = 1;
  };
  for (int k = 1; k <= 4; ++k) {
    int a, b, c;
    face_vertices(intmat, ie, k, a, b, c);
    const int v = esuel(k, ie);
    if (v > 0) {
      if (v > nelem || intmat(1, v) <= 0) {
        report("  ## ERROR: FACE POINTER TO A DELETED TET ");
        continue;
      }
      int back = 0;
      for (int kk = 1; kk <= 4; ++kk)
        if (esuel(kk, v) == ie) back = kk;
      if (back == 0) {
        report("  ## ERROR: CHKVOI: THE NEIGHBOUR DATA BASE IS NOT SYMMETRIC ");
        continue;
      }
      int d, e, f;
      face_vertices(intmat, v, back, d, e, f);
      if (cyclic_relation(a, b, c, d, e, f) == 0) report("  ## ERROR: CHKVOI: A NEIG. FOUND BUT NOT IN RIGHT PLACE ");
    } else if (v < 0) {
      const int f = -v;
      if (f > nface) {
        report("  ## ERROR: WRONG FACE POINTER OR VOIS ");
        continue;
      }
      if (bface(1, f) <= 0) {
        report("  ## ERROR: FACE POINTER TO A DELETED FACE ");
        continue;
      }
      if (cyclic_relation(a, b, c, bface(1, f), bface(2, f), bface(3, f)) == 0) {
        report("  ## ERROR: CHKVOI: WRONG FACE/TET POINTER FOR TET/FACE ");
        continue;
      }
      if (bface(4, f) != ie && fsufa(4, f) != ie) report("  ## ERROR: CHKVOI: UN-SYMMETRIC DATA BASE FOR FACE");
    } else {
      report("  ## ERROR: WRONG FACE POINTER OR VOIS ");
    }
  }
  if (ierr != 0) kprint("  ## ERROR CATCHED BY CHKVOI (BLOCKING) ", caller);
}

void checktopo_(const TopoChecks& checks, int nface, int nelem, Vec1<const int> lpoib, Cols<const int> bface,
                Cols<const int> fsufa, Cols<const int> intmat, Cols<const int> esuel, int& ierr,
                const FileNumbering* file) {
  ierr = 0;
  if (checks.neighbours || !all_tet_links_hold(nelem, nface, intmat, esuel, bface, fsufa, checks.threads))
    for (int ie = 1; ie <= nelem; ++ie) {
      if (checks.neighbours)
        checks.neighbours(ie, ierr);
      else
        check_tet_links("CHKTOPO", nelem, nface, intmat, esuel, bface, fsufa, ie, ierr, file);
      if (ierr != 0) return;
    }
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    if (checks.surface_edges) {
      checks.surface_edges(f, ierr);
      if (ierr != 0) return;
    }
    for (int k = 1; k <= 3; ++k) {
      const int ip = bface(k, f);
      if (lpoib[ip] < 1) {
        if (file == nullptr || !file->known()) {
          kprint("  ## ERROR: CHECKTOPO: INVALID SURFACE POINT ", ip);
          kprint("  ## FACE ", f, "=", bface(1, f), bface(2, f), bface(3, f), bface(4, f));
        } else {
          int v[4] = {ip, bface(1, f), bface(2, f), bface(3, f)};
          file->vertices(v, 4);
          kprint("  ## ERROR: CHECKTOPO: INVALID SURFACE POINT ", v[0]);
          kprint("  ## FACE =", v[1], v[2], v[3], file->tet(bface(4, f)));
        }
        kprint("  NO VALID BOUNDARY STRUCTURE ", lpoib[ip]);
        ierr = 1;
        return;
      }
    }
  }
}

namespace {

// chktetori_ on equal ranges of the tetrahedra, one per thread of a pool, the counts added; false,
// with nothing done, when the pool cannot be had. Each tetrahedron is measured and turned on its
// own, so the ranges give what one pass gives.
bool chktetori_on_threads(int npoin, int nelem, Cols<const double> coord, Cols<int> intmat, Vec1<double> vol,
                          int ireor, int& nreor, int& nbad, int threads) {
  std::vector<int> reor(std::size_t(threads), 0), bad(std::size_t(threads), 0);
  struct Ranges {
    int npoin, nelem, ireor, threads;
    Cols<const double> coord;
    Cols<int> intmat;
    Vec1<double> vol;
    int *reor, *bad;
  } r{npoin, nelem, ireor, threads, coord, intmat, vol, reor.data(), bad.data()};
  const PlainBody body = [](int first, int last, int, void* arg) {
    const Ranges& r = *static_cast<const Ranges*>(arg);
    for (int part = first; part <= last; ++part) {
      const LineRange tets = part_lines(r.nelem, part, r.threads);
      if (tets.first > tets.last) continue;
      chktetori_(r.npoin, tets.last - tets.first + 1, r.coord, Cols<int>(r.intmat.col(tets.first), 4),
                 Vec1<double>(&r.vol[tets.first]), r.ireor, r.reor[part - 1], r.bad[part - 1]);
    }
  };
  if (!LaunchOnOwnPool(threads, threads, body, &r)) return false;
  nreor = nbad = 0;
  for (int i = 0; i < threads; ++i) {
    nreor += reor[std::size_t(i)];
    nbad += bad[std::size_t(i)];
  }
  return true;
}

}  // namespace

int orient_fresh_mesh(int npoin, int nelem, Cols<const double> coord, Cols<int> intmat, Vec1<double> vol,
                      bool reorient, int threads) {
  int nreor = 0, nbad = 0;
  const int parts = std::min(threads, nelem / kTetsPerThread);
  if (parts < 2 || !chktetori_on_threads(npoin, nelem, coord, intmat, vol, reorient ? 1 : 0, nreor, nbad, parts))
    chktetori_(npoin, nelem, coord, intmat, vol, reorient ? 1 : 0, nreor, nbad);
  if (nbad != 0) {
    kprintf("  ## WARNING: VARDO.A: %d TETRAHEDRA FOUND WITH A NEGATIVE VOLUME \n", nbad);
    kprintf("  YOUR MESH MAY BE INVALID \n");
  }
  // Every tetrahedron negative is the opposite orientation convention, not a damaged mesh: the
  // mesh is turned over as a whole, as "-orient-vol" would.
  const bool all_negative = !reorient && nelem > 0 && nbad == nelem;
  if (all_negative) {
    chktetori_(npoin, nelem, coord, intmat, vol, 1, nreor, nbad);
    nbad = 0;
  }
  if (reorient || all_negative) kprintf("  ## INFO: VARDO.A: %d/%d TETRAHEDRA REORIENTED \n", nreor, nelem);
  return nbad;
}

void check_fresh_mesh(const TopoChecks& checks, int nface, int nelem, Vec1<const int> lpoib, Cols<const int> bface,
                      Cols<const int> fsufa, Cols<const int> intmat, Cols<const int> esuel,
                      const FileNumbering* file) {
  int ierr = 0;
  checktopo_(checks, nface, nelem, lpoib, bface, fsufa, intmat, esuel, ierr, file);
  if (ierr != 0) {
    kprintf("  ## ERROR: VARDO.A: INVALID INTIAL TOPOLOGY => FATAL ERROR \n");
    vardoa_invalidtopo_();
  }
}
