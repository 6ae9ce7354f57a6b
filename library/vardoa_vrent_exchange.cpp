// The exchange record between the mesh record and the layer library: its set-up, the copy of the
// mesh into the library's layout, the per-surface layer flags and the copy of the merged mesh back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "library/vardoa_vrent.hpp"
#include "support/cols.hpp"

namespace {

// n entries of T from the suite's allocator (handed to the library, which frees them); null and
// a line on the error stream when that fails.
template <class T>
T* suite_alloc(std::size_t n, const char* what) {
  int err = 0;
  // At least one entry is asked for, so a null result is a failure and not the answer to a request
  // for zero bytes.
  T* p = static_cast<T*>(ug_malloc(&err, sizeof(T) * std::max<std::size_t>(n, 1)));
  if (err || !p) {
    if (p) ug_free(p);
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: CANNOT ALLOCATE %zu ENTRIES OF %s \n", n, what);
    return nullptr;
  }
  return p;
}

// Allocates only when `p` is null. An array already there is kept without a look at its size, so a
// caller whose count may have risen must compare it with the room first, as outgrown does.
template <class T>
bool ensure(T*& p, std::size_t n, const char* what) {
  if (p) return true;
  p = suite_alloc<T>(n, what);
  return p != nullptr;
}

// The record's array `p` grown to hold n entries of T (std::realloc, as the record frees them).
template <class T>
bool grow(T*& p, std::size_t n, const char* what) {
  // The result goes to `q` first because a failed realloc leaves the old block alive, and `p` must
  // still point at it for the record to free it.
  T* q = static_cast<T*>(std::realloc(p, sizeof(T) * std::max<std::size_t>(n, 1)));
  if (!q) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: CANNOT GROW THE MESH ARRAY %s TO %zu ENTRIES \n", what, n);
    return false;
  }
  p = q;
  return true;
}

bool outgrown(const char* what, int count, int capacity) {
  if (count <= capacity) return false;
  std::fflush(stdout);
  std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: %d %s OUTGROW THE EXCHANGE RECORD (ROOM FOR %d) \n", count, what, capacity);
  return true;
}

// The flag of a surface reference: 1 outside the flag table.
int flag_of(const VrentOptions* o, int ref) {
  if (!o || !o->surf_bcflag || ref < 1 || ref > o->nsurf) return 1;
  return o->surf_bcflag[ref - 1];
}

// Copies n rows of `width` ints from the mesh's 0-based rows into the library's 1-based rows.
void copy_rows(int* to, const int* from, int n, int width) {
  // Row 0 of the target is skipped and not written: with width 5 the first pyramid lands in to[5]
  // to to[9].
  if (n > 0) std::memcpy(to + width, from, sizeof(int) * std::size_t(n) * std::size_t(width));
}

}  // namespace

// Resets the record and sizes it from the mesh. Pointers it held, apart from the options, are
// overwritten and not freed, so it must own nothing on entry. On failure 1 is returned and
// whichever of the two arrays was obtained stays in the record.
int vardoa_iniZubBlm(ZubBlm* blm, const msh* mesh) {
  if (!blm || !mesh) return 1;
  VrentOptions* options = blm->options;
  *blm = ZubBlm{};
  blm->options = options;
  blm->nnode = mesh->npoin, blm->nnodeb = mesh->nbpoi, blm->nbface = mesh->nface, blm->ntet = mesh->nelem;
  blm->mnode = mesh->npmax, blm->mnodeb = mesh->nbpmax, blm->mbface = mesh->nfamax, blm->mtet = mesh->nemax;
  // One row more than the capacity, because rows start at 1: with mnodeb = 100 this asks for 303
  // doubles.
  blm->xb = suite_alloc<double>(3 * (std::size_t(blm->mnodeb) + 1), "PROPOSED POSITIONS");
  blm->inibf = suite_alloc<int>(3 * (std::size_t(blm->mbface) + 1), "TRIANGLES");
  return blm->xb && blm->inibf ? 0 : 1;
}

// Releases the arrays that come from the C allocator. Those made by suite_alloc are left alone,
// being the library's to free. Pointers and counts are cleared, so a second call finds nothing to
// free.
void vardoa_freeZubBlm(ZubBlm* blm) {
  if (!blm) return;
  std::free(blm->imprint);
  std::free(blm->hist_all);
  std::free(blm->hist_imprint);
  blm->imprint = nullptr;
  blm->hist_all = blm->hist_imprint = nullptr;
  blm->nhist = 0;
  blm->nimprint = 0;
}

int vardoa_setBLSurf(int nsurf, const Parser* opt, VrentOptions* options) {
  if (!options) return 1;
  std::free(options->surf_bcflag);
  options->nsurf = std::max(nsurf, 0);
  options->surf_bcflag = static_cast<int*>(std::malloc(sizeof(int) * (std::size_t(options->nsurf) + 1)));
  if (!options->surf_bcflag) {
    options->nsurf = 0;
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: CANNOT ALLOCATE THE FLAGS OF %d SURFACES \n", nsurf);
    return 1;
  }
  std::fill(options->surf_bcflag, options->surf_bcflag + options->nsurf + 1, 1);
  if (!opt) return 0;
  auto mark = [&](int count, const int32_t* ids, int flag, const char* option) {
    for (int k = 0; k < count && ids; ++k) {
      const int r = ids[k];
      if (r < 1 || r > options->nsurf) {
        std::printf("  ## WARNING: ZUB_VRENT: REFERENCE %d OF %s NAMES NO SURFACE (1 TO %d): SKIPPED \n", r, option,
                    options->nsurf);
        continue;
      }
      options->surf_bcflag[r - 1] = flag;
    }
  };
  // The symmetry list is applied last, so a reference named in both lists ends as 2, not -1.
  mark(opt->blSurfIdsCount, opt->blSurfIds, -1, "-bl-surf-ids");
  mark(opt->blSymIdsCount, opt->blSymIds, 2, "-bl-sym-ids");
  return 0;
}

// The layer loop calls this after each layer: arrays are made when first needed and refilled
// later, with nodes, triangles and tetrahedra held to the capacities set in vardoa_iniZubBlm. Mode
// 1 drops deleted triangles; any other mode keeps their places.
int vardoa_setarraysforvrent(int mode, ZubBlm* blm, const VrentOptions* options, const msh* mesh) {
  if (!blm || !mesh) return 1;
  const msh& m = *mesh;
  // Tested before any copy, so a mesh refused here leaves the record as it was.
  if (outgrown("VERTICES", m.npoin, blm->mnode) || outgrown("TRIANGLES", m.nface, blm->mbface) ||
      outgrown("TETRAHEDRA", m.nelem, blm->mtet))
    return 1;
  if (m.coord) {
    if (!ensure(blm->x, 3 * (std::size_t(blm->mnode) + 1), "COORDINATES")) return 1;
    if (m.npoin > 0) std::memcpy(blm->x + 3, m.coord, sizeof(double) * 3 * std::size_t(m.npoin));
    blm->nnode = m.npoin;
  }
  blm->nnodeb = m.nbpoi;
  if (m.bface && m.lfasu) {
    if (!blm->idibf) {
      if (!ensure(blm->idibf, std::size_t(blm->mbface) + 1, "SURFACE IDS")) return 1;
      if (!ensure(blm->ibcibf, std::size_t(blm->mbface) + 1, "LAYER FLAGS")) return 1;
    }
    if (!ensure(blm->inibf, 3 * (std::size_t(blm->mbface) + 1), "TRIANGLES")) return 1;
    const Cols<const int> bf(m.bface, 4), fs(m.fsufa, 4);
    int j = 0;
    for (int f = 1; f <= m.nface; ++f) {
      const bool deleted = bf(1, f) <= 0;
      // With 5 triangles of which the third is deleted, mode 1 numbers the others 1 to 4 and
      // nbface becomes 4; mode 0 keeps 5 rows, so row j is still mesh triangle j.
      if (deleted && mode == 1) continue;
      ++j;
      const int ref = m.lfasu[f - 1];
      blm->idibf[j] = ref;
      int flag = flag_of(options, ref);
      // a deleted triangle, and a triangle between two tetrahedra, generate nothing
      if (deleted || (bf(4, f) > 0 && m.fsufa && fs(4, f) > 0)) flag = 0;
      blm->ibcibf[j] = flag;
      int* t = blm->inibf + 3 * std::size_t(j);
      // Vertices 2 and 3 change places to reverse the triangle; vardoa_updateVardoaMeshfromZubBlm
      // makes the same swap on the way back, so (a, b, c) returns as (a, b, c).
      t[0] = bf(1, f), t[1] = bf(3, f), t[2] = bf(2, f);
    }
    blm->nbface = j;
  }
  if (m.quael && m.nquad > 0) {
    if (blm->iniqf && m.nquad > blm->cquad && outgrown("QUADRILATERALS", m.nquad, blm->cquad)) return 1;
    // The room is the count met when the array is first made; a later mesh may bring fewer
    // quadrilaterals, not more.
    if (!blm->iniqf) blm->cquad = m.nquad;
    if (!ensure(blm->iniqf, 4 * (std::size_t(m.nquad) + 1), "QUADRILATERALS")) return 1;
    // the library turns its faces the other way (into its elements): a quadrilateral goes in as
    // the reversed loop of the mesh's, as a triangle does
    for (int q = 1; q <= m.nquad; ++q) {
      const int* from = m.quael + 4 * std::size_t(q - 1);
      int* to = blm->iniqf + 4 * std::size_t(q);
      to[0] = from[0], to[1] = from[3], to[2] = from[2], to[3] = from[1];
    }
  }
  if (m.intmat) {
    if (!ensure(blm->iniel, 4 * (std::size_t(blm->mtet) + 1), "TETRAHEDRA")) return 1;
    if (m.coltet && !ensure(blm->idiel, std::size_t(blm->mtet) + 1, "VOLUME IDS")) return 1;
    const Cols<const int> el(m.intmat, 4);
    int j = 0;
    for (int e = 1; e <= m.nelem; ++e) {
      // Deleted tetrahedra are left out in every mode, so row j need not be mesh tetrahedron j,
      // and the volume id is stored under j as well.
      if (el(1, e) <= 0) continue;
      ++j;
      int* t = blm->iniel + 4 * std::size_t(j);
      for (int k = 0; k < 4; ++k) t[k] = el(k + 1, e);
      if (blm->idiel) blm->idiel[j] = m.coltet[e - 1];
    }
    blm->ntet = j;
  }
  // True means go on, also when the mesh has none of these elements. The first copy fixes the
  // room, and later ones must fit in it.
  auto hybrid = [&](int*& to, int& room, const int* from, int n, int width, const char* what) {
    if (!from || n <= 0) return true;
    if (to && n > room) return !outgrown(what, n, room);
    if (!to) room = n;
    if (!ensure(to, std::size_t(width) * (std::size_t(n) + 1), what)) return false;
    copy_rows(to, from, n, width);
    return true;
  };
  if (!hybrid(blm->inipyr, blm->cpyr, m.pyrel, m.npyr, 5, "PYRAMIDS") ||
      !hybrid(blm->iniprism, blm->cprism, m.priel, m.npri, 6, "PRISMS") ||
      !hybrid(blm->inihex, blm->chex, m.hexel, m.nhex, 8, "HEXAHEDRA"))
    return 1;
  return 0;
}

// Copies the merged mesh back. The record's counts drive nodes, triangles and tetrahedra, but
// those of quadrilaterals, pyramids, prisms and hexahedra are read from the mesh, which must hold
// the merged values before the call.
int vardoa_updateVardoaMeshfromZubBlm(ZubBlm* blm, msh* mesh) {
  if (!blm || !mesh) return 1;
  msh& m = *mesh;
  // the capacities grow to the merged counts, never shrink
  if (blm->nnode >= m.npmax) {
    if (!grow(m.coord, 3 * std::size_t(blm->nnode), "coord")) return 1;
    m.npmax = blm->nnode;
  }
  if (blm->nbface >= m.nfamax) {
    // nfamax speaks for all three arrays, so it is raised only once each has grown; after a
    // failure the old capacity still holds true.
    if (!grow(m.bface, 4 * std::size_t(blm->nbface), "bface") || !grow(m.fsufa, 4 * std::size_t(blm->nbface), "fsufa") ||
        !grow(m.lfasu, std::size_t(blm->nbface), "lfasu"))
      return 1;
    m.nfamax = blm->nbface;
  }
  if (blm->ntet >= m.nemax) {
    if (!grow(m.intmat, 4 * std::size_t(blm->ntet), "intmat") || !grow(m.esuel, 4 * std::size_t(blm->ntet), "esuel") ||
        !grow(m.coltet, std::size_t(blm->ntet), "coltet"))
      return 1;
    m.nemax = blm->ntet;
  }
  if (blm->x) {
    if (blm->nnode > 0) std::memcpy(m.coord, blm->x + 3, sizeof(double) * 3 * std::size_t(blm->nnode));
    m.npoin = blm->nnode;
  }
  if (blm->inibf) {
    Cols<int> bf(m.bface, 4);
    for (int k = 1; k <= blm->nbface; ++k) {
      const int* t = blm->inibf + 3 * std::size_t(k);
      bf(1, k) = t[0], bf(2, k) = t[2], bf(3, k) = t[1];
    }
    m.nface = blm->nbface;
  }
  if (blm->iniqf && m.nquad > 0) {
    if (!grow(m.quael, 4 * std::size_t(m.nquad), "quael")) return 1;
    // turned back out of the elements, as the triangles are: the side quadrilaterals of the layers
    // on a symmetry plane then face the way its triangles do
    for (int q = 1; q <= m.nquad; ++q) {
      const int* from = blm->iniqf + 4 * std::size_t(q);
      int* to = m.quael + 4 * std::size_t(q - 1);
      to[0] = from[0], to[1] = from[3], to[2] = from[2], to[3] = from[1];
    }
    m.nquamax = std::max(m.nquamax, m.nquad);
  }
  if (blm->idibf) {
    for (int k = 1; k <= blm->nbface; ++k) m.lfasu[k - 1] = blm->idibf[k];
    if (m.nquad > 0) {
      if (!grow(m.lqasu, std::size_t(m.nquad), "lqasu")) return 1;
      // The quadrilaterals' ids follow the triangles' in the same array: with nbface = 100,
      // quadrilateral 1 takes idibf[101].
      for (int k = 1; k <= m.nquad; ++k) m.lqasu[k - 1] = blm->idibf[blm->nbface + k];
    }
  }
  if (blm->iniel) {
    if (blm->ntet > 0) std::memcpy(m.intmat, blm->iniel + 4, sizeof(int) * 4 * std::size_t(blm->ntet));
    m.nelem = blm->ntet;
  }
  auto hybrid = [&](int*& to, int n, const int* from, int width, const char* what) {
    if (!from || n <= 0) return true;
    if (!grow(to, std::size_t(width) * std::size_t(n), what)) return false;
    std::memcpy(to, from + width, sizeof(int) * std::size_t(width) * std::size_t(n));
    return true;
  };
  if (!hybrid(m.hexel, m.nhex, blm->inihex, 8, "hexel") || !hybrid(m.priel, m.npri, blm->iniprism, 6, "priel") ||
      !hybrid(m.pyrel, m.npyr, blm->inipyr, 5, "pyrel"))
    return 1;
  m.nhexmax = std::max(m.nhexmax, m.nhex), m.nprimax = std::max(m.nprimax, m.npri);
  m.npyrmax = std::max(m.npyrmax, m.npyr);
  if (blm->idiel) {
    for (int k = 1; k <= blm->ntet; ++k) m.coltet[k - 1] = blm->idiel[k];
    // the pyramids after the tetrahedra, the prisms after the pyramids, the hexahedra last
    int at = blm->ntet;
    auto refs = [&](int*& to, int n, const char* what) {
      if (n <= 0) return true;
      if (!grow(to, std::size_t(n), what)) return false;
      for (int k = 1; k <= n; ++k) to[k - 1] = blm->idiel[at + k];
      at += n;
      return true;
    };
    // Each call moves `at` forward and || runs them left to right, so their order here must be the
    // order of the ids in idiel.
    if (!refs(m.pyrref, m.npyr, "pyrref") || !refs(m.priref, m.npri, "priref") || !refs(m.hexref, m.nhex, "hexref"))
      return 1;
  }
  return 0;
}
