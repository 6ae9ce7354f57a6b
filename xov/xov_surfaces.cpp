// Surface meshes and cut planes of a display object's volume mesh: the entities a plane passes
// through, and the faces of one entity of a set (a kind, the volume kinds of a degree, a reference
// domain, a cut layer) as new surface elements linked to their volume element.
#include "xov/xov_surfaces.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "support/uti_tool.hpp"
#include "xov/xov_refs.hpp"

namespace {
namespace xovsurf {

constexpr int kFaceRoom = 25;  // ints of a face record of xov_GetEntityFaces
constexpr int kMaxFaces = 6;
// Volume kinds of degree 1..4 in the order of the surfaces, and the triangle and quadrilateral kinds.
constexpr int kVolumeKinds[5][4] = {{0, 0, 0, 0}, {7, 8, 9, 10}, {14, 16, 17, 15}, {21, 23, 24, 22}, {28, 30, 31, 29}};
constexpr int kSurfaceKinds[5][2] = {{0, 0}, {4, 6}, {12, 13}, {19, 20}, {26, 27}};

// ---- checks ----------------------------------------------------------------------------------

int cut_null(char* status, const char* what) {
  // the name and its closing bracket padded to 14 characters after the opening one
  xov_writestatus(status, "NULL (%s)%*sparameter on input\n", what, static_cast<int>(13 - std::strlen(what)), "");
  return 2;
}

int surface_null(char* status, const char* what) {
  xov_writestatus(status, "NULL (%s) parameter on input\n", what);
  return 2;
}

// ---- cut entities ----------------------------------------------------------------------------

// One byte per vertex 1..NbrVer: +1 on the positive side of the plane, -1 otherwise; null with a
// message when the vertices have no coordinates or no memory is left.
signed char* sides_of(const XovObject* o, const double* plane, char* status) {
  const int nv = o->Nbr[XovVertex];
  const XovCoords xyz(o);
  if (!xyz.ok()) {
    xov_writestatus(status, "Vertex arrays are wrongly allocated, cannot access %d\n", 1);
    return nullptr;
  }
  auto* side = static_cast<signed char*>(std::malloc(static_cast<std::size_t>(nv) + 1));
  if (!side) {
    xov_writestatus(status, "Allocation failed for the sides of %d vertices\n", nv);
    return nullptr;
  }
  side[0] = 0;
  for (int v = 1; v <= nv; ++v) {
    const double s = plane[0] * xyz.at(v, 0) + plane[1] * xyz.at(v, 1) + plane[2] * xyz.at(v, 2) - plane[3];
    side[v] = s > 0 ? 1 : -1;
  }
  return side;
}

// Whether entity e of kind t has nodes on both sides; an entity with a node outside the vertices is
// passed over.
bool is_cut(const XovObject* o, int t, int k, int e, const signed char* side) {
  const int* v = o->Nod[t] + static_cast<std::int64_t>(e) * k;
  const int nv = o->Nbr[XovVertex];
  int pos = 0, neg = 0;
  for (int a = 0; a < k; ++a) {
    if (v[a] < 1 || v[a] > nv) return false;
    (side[v[a]] > 0 ? pos : neg)++;
  }
  return pos > 0 && neg > 0;
}

// Kind t's count and node count per entity, 0 and a message for a kind without node array.
bool kind_arrays(const XovObject* o, int t, int& n, int& k, char* status) {
  n = o->Nbr[t], k = xov_Typ2Siz(t, nullptr);
  if (n > 0 && (!o->Nod[t] || k <= 0)) {
    xov_writestatus(status, "Arrays of kind %d are wrongly allocated, cannot cut its %d entities\n", t, n);
    return false;
  }
  return true;
}

int* alloc_ints(long long n) { return static_cast<int*>(std::malloc(static_cast<std::size_t>(std::max(n, 1LL)) * sizeof(int))); }

// ---- surfaces --------------------------------------------------------------------------------

int key_length(int nodes) { return nodes == 4 || nodes == 9 || nodes == 16 || nodes == 25 ? 4 : 3; }

inline void order(int& a, int& b) {
  if (b < a) std::swap(a, b);
}
void sort_key(int* k, int n) {
  if (n == 3) {
    order(k[0], k[1]), order(k[1], k[2]), order(k[0], k[1]);
  } else {
    order(k[0], k[1]), order(k[2], k[3]), order(k[0], k[2]), order(k[1], k[3]), order(k[1], k[2]);
  }
}

int face_count(int type) {
  int fam = 0, degree = 0;
  if (!xov_VolumeTypeFamily(type, fam, degree)) return 1;
  return fam == xov_detail::kTet ? 4 : fam == xov_detail::kHex ? 6 : 5;
}

// A face table for `slots` face slots of n entities: 6 n buckets, and a first pool of items for the
// distinct faces of a conforming set (each inner face in two slots), grown when more come.
HybridHashTable* face_table(long long n, long long slots) {
  const long long buckets = std::clamp(6 * n, 1LL, static_cast<long long>(INT_MAX));
  const long long pool = std::clamp(slots / 2 + slots / 16 + 64, 1LL, static_cast<long long>(INT_MAX));
  return uti_NewHybridHashTable(static_cast<int>(buckets), static_cast<int>(pool));
}

// The entities of a set: runs of one kind (entities 1..n, or those of a list), or a list whose
// entities have their own kinds. `bound` is the last position of a run, for the messages.
struct Run {
  int type;
  const int* list;  // null: entities 1..n
  int n;
};
struct Set {
  std::vector<Run> runs;
  const int* types = nullptr;  // the cut form: run 0 is the list, entity j of kind types[j]
  bool cut = false;
  long long entities() const {
    long long n = 0;
    for (const Run& r : runs) n += r.n;
    return n;
  }
  long long slots() const {
    long long s = 0;
    for (const Run& r : runs) s += static_cast<long long>(r.n) * (cut ? kMaxFaces : face_count(r.type));
    return s;
  }
};

// f(type, e, j, run) for each entity of the set in order; false when f stops the walk.
template <class F>
bool visit(const Set& s, F&& f) {
  for (const Run& r : s.runs)
    for (int j = 0; j < r.n; ++j) {
      const int e = r.list ? r.list[j] : j + 1;
      const int type = s.types ? s.types[j] : r.type;
      if (!f(type, e, j, r)) return false;
    }
  return true;
}

// The face's corners sorted into key[0..klen-1]; klen returned.
int face_key(const int* face, int nodes, int* key) {
  const int klen = key_length(nodes);
  for (int a = 0; a < klen; ++a) key[a] = face[a];
  sort_key(key, klen);
  return klen;
}

// Which reference domains hold a face, for the domains' own tables: the key, then the first and
// second domain (-1 none) and 1 when more hold it.
enum { kFirstDomain, kSecondDomain, kMoreDomains, kDomainWords };

// Counts the faces of the set into h (the counter after the key, then `extra` ints), and, with a
// domain table, notes domain `domain` for each face new to h. An entity whose faces cannot be had
// prints its line and is passed over, or, `refusedFails`, fails; an entity with a node outside the
// vertices fails. 0, or 2 with a message.
int count_faces(XovObject* o, const Set& s, HybridHashTable* h, int extra, bool refusedFails, char* status,
                HybridHashTable* domains = nullptr, int domain = 0) {
  const int nv = o->Nbr[XovVertex];
  int rc = 0;
  visit(s, [&](int type, int e, int j, const Run& r) {
    int nbrFac = 0, nn[kMaxFaces], fac[kMaxFaces * kFaceRoom];
    if (xov_GetEntityFaces(o, e, type, &nbrFac, nn, fac, status)) {
      char line[160];
      if (s.cut)
        std::snprintf(line, sizeof line, "  .... problem id entity %d iEnt %d [0-%d] nbrFac %d \n", e, j, r.n - 1,
                      nbrFac);
      else
        std::snprintf(line, sizeof line, "  .... problem id entity with iEnt %d [0-%d] nbrFac %d \n", e, r.n - 1,
                      nbrFac);
      std::fputs(line, stdout);
      if (!refusedFails) return true;
      xov_writestatus(status, "%s", line);
      rc = 2;
      return false;
    }
    const int k = xov_Typ2Siz(type, nullptr);
    const int* v = o->Nod[type] + static_cast<std::int64_t>(e) * k;
    for (int a = 0; a < k; ++a)
      if (v[a] < 1 || v[a] > nv) {
        xov_writestatus(status, "Node %d of entity %d of type %d is vertex %d, outside 1 to %d\n", a + 1, e, type,
                        v[a], nv);
        rc = 2;
        return false;
      }
    for (int f = 0; f < nbrFac; ++f) {
      int item[9] = {};
      const int klen = face_key(fac + kFaceRoom * f, nn[f], item);
      if (HybridHashItem* it = uti_HybridHashTabFind(h, 0, klen, item)) {
        ++it->vals[klen];
        continue;
      }
      item[klen] = 1;
      // the table takes type codes 1 to 127: every face is kept under 1 and looked up under any
      bool ok = uti_AddHybridHashTab(h, 1, klen + 1 + extra, klen, item) != nullptr;
      if (ok && domains) {
        if (HybridHashItem* d = uti_HybridHashTabFind(domains, 0, klen, item)) {
          int* w = d->vals + klen;
          if (w[kSecondDomain] < 0)
            w[kSecondDomain] = domain;
          else
            w[kMoreDomains] = 1;
        } else {
          int* w = item + klen;
          w[kFirstDomain] = domain, w[kSecondDomain] = -1, w[kMoreDomains] = 0;
          ok = uti_AddHybridHashTab(domains, 1, klen + kDomainWords, klen, item) != nullptr;
        }
      }
      if (!ok) {
        xov_writestatus(status, "Allocation failed for the face table at entity %d of type %d\n", e, type);
        rc = 2;
        return false;
      }
    }
    return true;
  });
  return rc;
}

// The existing surface entities of degree deg that are faces of the set: counter -k, and their
// corners after it when `extra`. With a domain table, only the tables of the domains that hold the
// face are looked at.
void mark_surface(const XovObject* o, int deg, HybridHashTable* const* tables, int ntables, int extra,
                  const HybridHashTable* domains = nullptr) {
  for (int s = 0; s < 2; ++s) {
    const int t = kSurfaceKinds[deg][s], klen = s == 0 ? 3 : 4;
    const int n = o->Nbr[t], k = xov_Typ2Siz(t, nullptr);
    const int* nod = o->Nod[t];
    if (!nod) continue;
    for (int i = 1; i <= n; ++i) {
      const int* v = nod + static_cast<std::int64_t>(i) * k;
      int key[4];
      for (int a = 0; a < klen; ++a) key[a] = v[a];
      sort_key(key, klen);
      const auto mark = [&](HybridHashTable* h) {
        HybridHashItem* it = uti_HybridHashTabFind(h, 0, klen, key);
        if (!it) return;
        it->vals[klen] = -i;
        for (int a = 0; extra && a < klen; ++a) it->vals[klen + 1 + a] = v[a];
      };
      const HybridHashItem* d = domains ? uti_HybridHashTabFind(domains, 0, klen, key) : nullptr;
      if (domains && !d) continue;
      if (d && !d->vals[klen + kMoreDomains]) {
        mark(tables[d->vals[klen + kFirstDomain]]);
        if (d->vals[klen + kSecondDomain] >= 0) mark(tables[d->vals[klen + kSecondDomain]]);
        continue;
      }
      for (int m = 0; m < ntables; ++m) mark(tables[m]);
    }
  }
}

// Orientation words of a face (its corners) read against the corners of the surface entity.
void orientation(const int* face, int klen, const int* corners, XovFaceLink& r) {
  if (klen == 3) {
    int* words[3] = {&r.Ori0, &r.Ori1, &r.Ori2};
    for (int j = 0; j < 3; ++j)
      for (int a = 0; a < 3; ++a)
        if (corners[a] == face[j]) *words[j] = a;
    return;
  }
  for (int p = 0; p < 4; ++p)
    if (face[p] == corners[0]) {
      r.Ori2 = p;
      r.Ori1 = face[(p + 1) % 4] == corners[1] ? 1 : 0;
      r.Ori0 = 1 - r.Ori1;
      return;
    }
}

// The new faces of a set: node and link lists in the order made, the counts and node counts.
struct Lists {
  Tuple* nod[2] = {nullptr, nullptr};  // triangles, quadrilaterals
  Tuple* lnk[2] = {nullptr, nullptr};
  int count[2] = {0, 0};
  int siz[2] = {0, 0};
  Lists() = default;
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;
  ~Lists() {
    for (int s = 0; s < 2; ++s) uti_FreeTuple(nod[s]), uti_FreeTuple(lnk[s]);
  }
};

// Collects the faces of counter 1 as new elements and writes the records of the faces that are
// surface entities. 0, or 2 when the set mixes degrees.
int collect(XovObject* o, const Set& s, HybridHashTable* h, bool orient, XovFaceLink* triLink, XovFaceLink* quaLink,
            Lists& out, char* status) {
  int rc = 0;
  visit(s, [&](int type, int e, int, const Run&) {
    // the faces were had in the count: a refused entity is passed over again, silently
    int nbrFac = 0, nn[kMaxFaces], fac[kMaxFaces * kFaceRoom];
    char scratch[kXovStatusBufLen];
    if (xov_GetEntityFaces(o, e, type, &nbrFac, nn, fac, scratch)) return true;
    for (int f = 0; f < nbrFac; ++f) {
      const int* face = fac + kFaceRoom * f;
      int key[4];
      const int klen = face_key(face, nn[f], key);
      const HybridHashItem* it = uti_HybridHashTabFind(h, 0, klen, key);
      if (!it) continue;
      const int c = it->vals[klen], sh = klen == 3 ? 0 : 1;
      if (c == 1) {
        if (out.count[sh] == 0) {
          out.siz[sh] = nn[f];
        } else if (out.siz[sh] != nn[f]) {
          xov_writestatus(status, "The entities are of several degrees: %s faces of %d and of %d nodes\n",
                          sh ? "quadrilateral" : "triangular", out.siz[sh], nn[f]);
          rc = 2;
          return false;
        }
        for (int a = 0; a < nn[f]; ++a) out.nod[sh] = uti_AddTuple(face[a], out.nod[sh]);
        out.lnk[sh] = uti_AddTuple(type, out.lnk[sh]);
        out.lnk[sh] = uti_AddTuple(e, out.lnk[sh]);
        out.lnk[sh] = uti_AddTuple(f, out.lnk[sh]);
        ++out.count[sh];
      } else if (c < 0) {
        XovFaceLink* recs = sh ? quaLink : triLink;
        if (!recs) continue;
        XovFaceLink& r = recs[-c];
        r.VolTyp = type, r.VolEnt = e, r.VolFac = f;
        if (orient) orientation(face, klen, it->vals + klen + 1, r);
      }
    }
    return true;
  });
  return rc;
}

// A list's values in the order they were appended (the chunks run from the newest); null when empty
// or when no memory is left (`failed` then set).
int* in_order(const Tuple* t, bool& failed) {
  const int n = uti_GetTupleSize(t);
  if (n == 0) return nullptr;
  auto* out = static_cast<int*>(std::malloc(static_cast<std::size_t>(n) * sizeof(int)));
  if (!out) {
    failed = true;
    return nullptr;
  }
  std::size_t end = static_cast<std::size_t>(n);
  for (const Tuple* c = t; c; c = c->next) {
    end -= static_cast<std::size_t>(c->count);
    std::memcpy(out + end, c->val, static_cast<std::size_t>(c->count) * sizeof(int));
  }
  return out;
}

// The outputs of one surface: arrays flattened in order after the length checks.
struct Surface {
  int count[2] = {0, 0};
  int siz[2] = {0, 0};
  int* nod[2] = {nullptr, nullptr};
  int* lnk[2] = {nullptr, nullptr};
  void release() {
    for (int s = 0; s < 2; ++s) std::free(nod[s]), std::free(lnk[s]), nod[s] = lnk[s] = nullptr;
  }
};

int finish(const Lists& l, Surface& out, char* status) {
  static const char* const kLinkError[2] = {"error with triangular faces link array\n",
                                            "error with quadrilateral faces link array\n"};
  static const char* const kNodeError[2] = {"error with triangular faces node array\n",
                                            "error with quadrilateral faces node array\n"};
  for (int s = 0; s < 2; ++s) {
    const long long n = l.count[s];
    const char* fault = uti_GetTupleSize(l.lnk[s]) != 3 * n                  ? kLinkError[s]
                        : uti_GetTupleSize(l.nod[s]) != n * l.siz[s] ? kNodeError[s]
                                                                             : nullptr;
    if (fault) {
      std::fputs(fault, stdout);
      xov_writestatus(status, "%s", fault);
      return 2;
    }
  }
  bool failed = false;
  for (int s = 0; s < 2; ++s) {
    out.count[s] = l.count[s];
    out.siz[s] = l.count[s] ? l.siz[s] : 0;
    out.nod[s] = in_order(l.nod[s], failed);
    out.lnk[s] = in_order(l.lnk[s], failed);
  }
  if (failed) {
    out.release();
    xov_writestatus(status, "Allocation failed for the lists of %d triangles and %d quadrilaterals\n", l.count[0],
                    l.count[1]);
    return 2;
  }
  return 0;
}

// The surface of one set into `out`: count, mark (when deg > 0), collect, finish.
int surface_of(XovObject* o, const Set& s, int deg, bool orient, XovFaceLink* triLink, XovFaceLink* quaLink,
               Surface& out, char* status) {
  HybridHashTable* h = face_table(s.entities(), s.slots());
  if (!h) {
    xov_writestatus(status, "Allocation failed for the face table of %lld entities\n", s.entities());
    return 2;
  }
  const int extra = orient ? 4 : 0;
  Lists l;
  int rc = count_faces(o, s, h, extra, false, status);
  if (rc == 0 && deg > 0) mark_surface(o, deg, &h, 1, extra);
  if (rc == 0) rc = collect(o, s, h, orient, triLink, quaLink, l, status);
  uti_FreeHybridHashTable(h);
  return rc ? rc : finish(l, out, status);
}

// The caller's outputs of a surface operation.
struct SurfaceOut {
  int* nbrTri;
  int** triNod;
  int** triLnk;
  int* triSiz;
  int* nbrQua;
  int** quaNod;
  int** quaLnk;
  int* quaSiz;
  bool given() const { return nbrTri && triNod && triLnk && triSiz && nbrQua && quaNod && quaLnk && quaSiz; }
  void store(const Surface& s) const {
    *nbrTri = s.count[0], *triNod = s.nod[0], *triLnk = s.lnk[0], *triSiz = s.siz[0];
    *nbrQua = s.count[1], *quaNod = s.nod[1], *quaLnk = s.lnk[1], *quaSiz = s.siz[1];
  }
};

// Clears the counts and checks the object, the status and the outputs.
int surface_checks(const XovObject* o, const SurfaceOut& out, char* status) {
  if (out.nbrTri) *out.nbrTri = 0;
  if (out.nbrQua) *out.nbrQua = 0;
  if (!o) return surface_null(status, "XovObject");
  if (!status) return 2;
  if (!out.given()) return surface_null(status, "surface output");
  return 0;
}

void creation_line(const Surface& s, bool blank) {
  if (s.count[0] <= 0 && s.count[1] <= 0) return;
  std::printf("  Creation of");
  if (s.count[0] > 0) std::printf(" %d new surface triangles", s.count[0]);
  if (s.count[0] > 0 && s.count[1] > 0) std::printf(" and");
  if (s.count[1] > 0) std::printf(" %d new surface quadrilaterals", s.count[1]);
  std::printf(" from the volume mesh\n");
  if (blank) std::printf("\n");
}

// Surface of the kinds of `kinds` (one kind, or the four of a degree).
int volume_surface(XovObject* o, const int* kinds, int nkinds, int deg, bool orient, XovFaceLink* triLink,
                   XovFaceLink* quaLink, const SurfaceOut& out, bool blank, char* status) {
  Set s;
  for (int k = 0; k < nkinds; ++k)
    if (o->Nbr[kinds[k]] > 0) s.runs.push_back({kinds[k], nullptr, o->Nbr[kinds[k]]});
  if (s.runs.empty()) return 0;
  Surface r;
  if (int rc = surface_of(o, s, deg, orient, triLink, quaLink, r, status)) return rc;
  out.store(r);
  creation_line(r, blank);
  return 0;
}

// The cut surfaces: entity lists of one kind or of their own kinds.
int cut_surface(XovObject* o, int typ, int nbrCutEnt, const int* lstCutEnt, const int* lstCutTyp,
                const SurfaceOut& out, char* status) {
  if (int rc = surface_checks(o, out, status)) return rc;
  if (nbrCutEnt <= 0) return 0;
  if (!lstCutEnt) return surface_null(status, "lstCutEnt");
  Set s;
  s.cut = true;
  s.types = lstCutTyp;
  s.runs.push_back({typ, lstCutEnt, nbrCutEnt});
  Surface r;
  if (int rc = surface_of(o, s, 0, false, nullptr, nullptr, r, status)) return rc;
  out.store(r);
  return 0;
}

// The reference groups of kind t (all of whose arrays exist), or null with a message.
XovRefGroup* groups_of(XovObject* o, int t, int& nbrRef, int*& lstRef, char* status) {
  const int n = o->Nbr[t], k = xov_Typ2Siz(t, nullptr);
  const int* nod = o->Nod[t];
  const int* ref = o->Ref[t];
  if (!nod || !ref || k <= 0) {
    xov_writestatus(status, "Arrays of kind %d are wrongly allocated, cannot group its %d entities\n", t, n);
    return nullptr;
  }
  XovRefGroup* g = xov_GetListOfReferences(t, o->Nbr[XovVertex], n, nod + k, nod + static_cast<std::int64_t>(n) * k,
                                           ref + 1, ref + n, &nbrRef, &lstRef, status);
  return g;
}

}  // namespace xovsurf
}  // namespace

using namespace xovsurf;

int xov_GetVolumeMeshCutEntitiesByTyp(XovObject* object, const double* plane, int typ, int* nbrCutEnt,
                                      int** lstCutEnt, char* status) {
  if (!object) return cut_null(status, "XovObject");
  if (!status) return 2;
  if (!nbrCutEnt) return cut_null(status, "nbrCutEnt");
  if (!lstCutEnt) return cut_null(status, "lstCutEnt");
  if (!plane) return cut_null(status, "plane");
  *nbrCutEnt = 0, *lstCutEnt = nullptr;
  int n = 0, k = 0;
  xov_GetNumberOfEntities(object, typ, &n, status);
  if (n <= 0 || typ <= XovCorner || object->Nbr[XovVertex] <= 0) return 0;
  if (!kind_arrays(object, typ, n, k, status)) return 2;
  signed char* side = sides_of(object, plane, status);
  if (!side) return 2;
  int cut = 0;
  for (int e = 1; e <= n; ++e) cut += is_cut(object, typ, k, e, side);
  int* list = cut ? alloc_ints(cut) : nullptr;
  if (cut && !list) {
    std::free(side);
    xov_writestatus(status, "Allocation failed for the list of %d cut entities\n", cut);
    return 2;
  }
  for (int e = 1, j = 0; j < cut; ++e)
    if (is_cut(object, typ, k, e, side)) list[j++] = e;
  std::free(side);
  *nbrCutEnt = cut, *lstCutEnt = list;
  return 0;
}

int xov_GetVolumeMeshCutEntities(XovObject* object, const double* plane, int deg, int* nbrCutEnt, int** lstCutEnt,
                                 int** lstCutTyp, char* status) {
  if (!object) return cut_null(status, "XovObject");
  if (!status) return 2;
  if (!nbrCutEnt) return cut_null(status, "nbrCutEnt");
  if (!lstCutEnt) return cut_null(status, "lstCutEnt");
  if (!lstCutTyp) return cut_null(status, "lstCutTyp");
  if (!plane) return cut_null(status, "plane");
  if (deg < 1 || deg > 4) return 0;
  *nbrCutEnt = 0, *lstCutEnt = nullptr, *lstCutTyp = nullptr;
  int n[4], k[4];
  long long sum = 0;
  for (int q = 0; q < 4; ++q) {
    if (!kind_arrays(object, kVolumeKinds[deg][q], n[q], k[q], status)) return 2;
    sum += n[q];
  }
  if (sum == 0 || object->Nbr[XovVertex] <= 0) return 0;
  signed char* side = sides_of(object, plane, status);
  if (!side) return 2;
  long long cut = 0;
  for (int q = 0; q < 4; ++q)
    for (int e = 1; e <= n[q]; ++e) cut += is_cut(object, kVolumeKinds[deg][q], k[q], e, side);
  int* ent = alloc_ints(cut);
  int* typ = alloc_ints(cut);
  if (!ent || !typ || cut > INT_MAX) {
    std::free(side), std::free(ent), std::free(typ);
    xov_writestatus(status, "Allocation failed for the list of %lld cut entities\n", cut);
    return 2;
  }
  long long j = 0;
  for (int q = 0; q < 4; ++q)
    for (int e = 1; e <= n[q]; ++e)
      if (is_cut(object, kVolumeKinds[deg][q], k[q], e, side)) ent[j] = e, typ[j++] = kVolumeKinds[deg][q];
  std::free(side);
  *nbrCutEnt = static_cast<int>(cut), *lstCutEnt = ent, *lstCutTyp = typ;
  return 0;
}

int xov_GetVolumeMeshCutEntitiesByTypAndRef(XovObject* object, const double* plane, int typ, int* nbrRef,
                                            int** lstRef, int** nbrCutEnt, int*** lstCutEnt, char* status) {
  if (!object) return cut_null(status, "XovObject");
  if (!status) return 2;
  if (!nbrCutEnt) return cut_null(status, "nbrCutEnt");
  if (!lstCutEnt) return cut_null(status, "lstCutEnt");
  if (!nbrRef) return cut_null(status, "nbrRef");
  if (!lstRef) return cut_null(status, "lstRef");
  if (!plane) return cut_null(status, "plane");
  *nbrRef = 0, *lstRef = nullptr, *nbrCutEnt = nullptr, *lstCutEnt = nullptr;
  int n = 0, k = 0;
  xov_GetNumberOfEntities(object, typ, &n, status);
  if (n <= 0 || typ <= XovCorner || object->Nbr[XovVertex] <= 0) return 0;
  if (!kind_arrays(object, typ, n, k, status)) return 2;
  signed char* side = sides_of(object, plane, status);
  if (!side) return 2;
  int nr = 0;
  int* refs = nullptr;
  XovRefGroup* g = groups_of(object, typ, nr, refs, status);
  int* counts = g ? static_cast<int*>(std::calloc(static_cast<std::size_t>(nr), sizeof(int))) : nullptr;
  int** lists = g ? static_cast<int**>(std::calloc(static_cast<std::size_t>(nr), sizeof(int*))) : nullptr;
  bool ok = counts && lists;
  for (int m = 0; ok && m < nr; ++m) {
    int cut = 0;
    for (int j = 0; j < g[m].NbrEnt; ++j) cut += is_cut(object, typ, k, g[m].LstEnt[j], side);
    ok = (lists[m] = alloc_ints(cut)) != nullptr;
    for (int j = 0, i = 0; ok && i < cut; ++j)
      if (is_cut(object, typ, k, g[m].LstEnt[j], side)) lists[m][i++] = g[m].LstEnt[j];
    counts[m] = cut;
  }
  std::free(side);
  xov_FreeRefGroups(g, nr);
  if (!ok) {
    for (int m = 0; lists && m < nr; ++m) std::free(lists[m]);
    std::free(lists), std::free(counts), std::free(refs);
    if (g) xov_writestatus(status, "Allocation failed for the cut lists of %d references\n", nr);
    return 2;
  }
  *nbrRef = nr, *lstRef = refs, *nbrCutEnt = counts, *lstCutEnt = lists;
  return 0;
}

int xov_GetSurfaceMeshFromVolumeMeshByTyp(XovObject* object, int typ, int* nbrTri, int** triNod, int** triLnk,
                                          XovFaceLink* triLink, int* triSiz, int* nbrQua, int** quaNod, int** quaLnk,
                                          XovFaceLink* quaLink, int* quaSiz, char* status) {
  const SurfaceOut out{nbrTri, triNod, triLnk, triSiz, nbrQua, quaNod, quaLnk, quaSiz};
  if (int rc = surface_checks(object, out, status)) return rc;
  const int deg = xov_Typ2Deg(typ);
  if (deg == 0) return 0;
  return volume_surface(object, &typ, 1, deg, true, triLink, quaLink, out, false, status);
}

int xov_GetSurfaceMeshFromVolumeMesh(XovObject* object, int deg, int* nbrTri, int** triNod, int** triLnk,
                                     XovFaceLink* triLink, int* triSiz, int* nbrQua, int** quaNod, int** quaLnk,
                                     XovFaceLink* quaLink, int* quaSiz, char* status) {
  const SurfaceOut out{nbrTri, triNod, triLnk, triSiz, nbrQua, quaNod, quaLnk, quaSiz};
  if (int rc = surface_checks(object, out, status)) return rc;
  if (deg < 1 || deg > 4) return 0;
  return volume_surface(object, kVolumeKinds[deg], 4, deg, false, triLink, quaLink, out, true, status);
}

int xov_GetSurfaceMeshFromVolumeMeshByTypAndRef(XovObject* object, int typ, int* nbrRef, int* reserved, int** lstRef,
                                                int** nbrTri, int*** triNod, int*** triLnk, XovFaceLink* triLink,
                                                int* triSiz, int** nbrQua, int*** quaNod, int*** quaLnk,
                                                XovFaceLink* quaLink, int* quaSiz, char* status) {
  if (nbrRef) *nbrRef = 0;
  if (nbrTri) *nbrTri = nullptr;
  if (nbrQua) *nbrQua = nullptr;
  if (!object) return surface_null(status, "XovObject");
  if (!status) return 2;
  if (!nbrRef || !reserved || !lstRef || !nbrTri || !triNod || !triLnk || !triSiz || !nbrQua || !quaNod || !quaLnk ||
      !quaSiz)
    return surface_null(status, "surface output");
  const int deg = xov_Typ2Deg(typ);
  if (deg == 0 || object->Nbr[typ] <= 0 || object->Nbr[XovVertex] <= 0) return 0;
  int nr = 0;
  int* refs = nullptr;
  XovRefGroup* g = groups_of(object, typ, nr, refs, status);
  if (!g) return 2;
  *reserved = 0;
  // one face table and one set a reference
  std::vector<HybridHashTable*> tables(static_cast<std::size_t>(nr), nullptr);
  std::vector<Set> sets(static_cast<std::size_t>(nr));
  std::vector<Surface> surfaces(static_cast<std::size_t>(nr));
  const int extra = 4;
  // the domains that hold each face, so that a surface entity is looked for in those alone
  HybridHashTable* domains = face_table(object->Nbr[typ], static_cast<long long>(object->Nbr[typ]) * face_count(typ));
  int rc = 0;
  if (!domains) {
    xov_writestatus(status, "Allocation failed for the face table of %d entities\n", object->Nbr[typ]);
    rc = 2;
  }
  for (int m = 0; rc == 0 && m < nr; ++m) {
    sets[m].runs.push_back({typ, g[m].LstEnt, g[m].NbrEnt});
    tables[m] = face_table(g[m].NbrEnt, sets[m].slots());
    if (!tables[m]) {
      xov_writestatus(status, "Allocation failed for the face table of reference %d\n", refs[m]);
      rc = 2;
    } else {
      rc = count_faces(object, sets[m], tables[m], extra, true, status, domains, m);
    }
  }
  if (rc == 0) mark_surface(object, deg, tables.data(), nr, extra, domains);
  uti_FreeHybridHashTable(domains);
  for (int m = 0; rc == 0 && m < nr; ++m) {
    Lists l;
    rc = collect(object, sets[m], tables[m], true, triLink, quaLink, l, status);
    tables[m] = uti_FreeHybridHashTable(tables[m]);
    if (rc == 0) rc = finish(l, surfaces[m], status);
  }
  for (HybridHashTable* h : tables) uti_FreeHybridHashTable(h);
  xov_FreeRefGroups(g, nr);
  // the per-reference arrays
  const std::size_t bytes = static_cast<std::size_t>(std::max(nr, 1));
  int* cTri = rc ? nullptr : static_cast<int*>(std::malloc(bytes * sizeof(int)));
  int* cQua = rc ? nullptr : static_cast<int*>(std::malloc(bytes * sizeof(int)));
  int** nTri = rc ? nullptr : static_cast<int**>(std::malloc(bytes * sizeof(int*)));
  int** nQua = rc ? nullptr : static_cast<int**>(std::malloc(bytes * sizeof(int*)));
  int** lTri = rc ? nullptr : static_cast<int**>(std::malloc(bytes * sizeof(int*)));
  int** lQua = rc ? nullptr : static_cast<int**>(std::malloc(bytes * sizeof(int*)));
  if (rc == 0 && (!cTri || !cQua || !nTri || !nQua || !lTri || !lQua)) {
    xov_writestatus(status, "Allocation failed for the surfaces of %d references\n", nr);
    rc = 2;
  }
  if (rc) {
    for (Surface& s : surfaces) s.release();
    std::free(cTri), std::free(cQua), std::free(nTri), std::free(nQua), std::free(lTri), std::free(lQua);
    std::free(refs);
    return rc;
  }
  int siz[2] = {0, 0};
  for (int m = 0; m < nr; ++m) {
    const Surface& s = surfaces[m];
    cTri[m] = s.count[0], nTri[m] = s.nod[0], lTri[m] = s.lnk[0];
    cQua[m] = s.count[1], nQua[m] = s.nod[1], lQua[m] = s.lnk[1];
    for (int q = 0; q < 2; ++q)
      if (s.count[q] > 0) siz[q] = s.siz[q];
  }
  *nbrRef = nr, *lstRef = refs;
  *nbrTri = cTri, *triNod = nTri, *triLnk = lTri, *triSiz = siz[0];
  *nbrQua = cQua, *quaNod = nQua, *quaLnk = lQua, *quaSiz = siz[1];
  return 0;
}

int xov_GetSurfaceMeshFromCutPlaneVolumeByTyp(XovObject* object, int typ, int nbrCutEnt, const int* lstCutEnt,
                                              int* nbrTri, int** triNod, int** triLnk, int* triSiz, int* nbrQua,
                                              int** quaNod, int** quaLnk, int* quaSiz, char* status) {
  return cut_surface(object, typ, nbrCutEnt, lstCutEnt, nullptr,
                     {nbrTri, triNod, triLnk, triSiz, nbrQua, quaNod, quaLnk, quaSiz}, status);
}

int xov_GetSurfaceMeshFromCutPlaneVolume(XovObject* object, int nbrCutEnt, const int* lstCutEnt,
                                         const int* lstCutTyp, int* nbrTri, int** triNod, int** triLnk, int* triSiz,
                                         int* nbrQua, int** quaNod, int** quaLnk, int* quaSiz, char* status) {
  const SurfaceOut out{nbrTri, triNod, triLnk, triSiz, nbrQua, quaNod, quaLnk, quaSiz};
  if (nbrCutEnt > 0 && lstCutEnt && !lstCutTyp) {
    if (int rc = surface_checks(object, out, status)) return rc;
    return surface_null(status, "lstCutTyp");
  }
  return cut_surface(object, 0, nbrCutEnt, lstCutEnt, lstCutTyp, out, status);
}
