/*
 * Renumbers the tetrahedron references as dense domain numbers, turns the option lists into
 * per-domain, per-surface and per-line switches, and answers queries on the result.
 * zub_hashrefdomn comes first: it rewrites coltet in place and fills domtab, which is from then on
 * the way back from a domain to its reference. The flag, lookup and resizing routines work on that
 * table within ndom and mdom. Surface and line switches need no table, as the reference itself is
 * their index. The periodic and boundary-layer records are kept apart, in C-allocated arrays of
 * the mesh record.
 */
#include "kernel/topo/am_topo_refs.hpp"

#include "support/vardoa_msh.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <new>

namespace {

// Resizes a record array; an allocation failure ends the run with the memory exit.
template <class T>
void reallocate(std::vector<T>& v, std::size_t n, const char* name) {
  try {
    // The swap gives the old storage back before the new one is requested, so the two blocks are
    // not held at the same time.
    std::vector<T>().swap(v);
    v.assign(n, T(0));
  } catch (const std::bad_alloc&) {
    vardoa_checkAlloc(name, nullptr);
  }
}

int domain_of(const RefBook& b, int ref) {
  // find does not insert, so asking for an unknown reference leaves the table as it was; 0 is free
  // to mean unknown because domains start at 1.
  const auto it = b.domain_of_ref.find(ref);
  return it == b.domain_of_ref.end() ? 0 : it->second;
}

// tag = 0 everywhere and 1 on the listed known entries when `adapt` is given; then with `keep`,
// 1 everywhere and 0 on its listed entries. `index` maps a listed reference to 1..n or 0.
template <class Index>
void fill_switches(int* tag, int n, const IdList& adapt, const IdList& keep, Index index) {
  for (int i = 0; i < n; ++i) tag[i] = adapt.given ? 0 : 1;
  if (adapt.given)
    for (int r : adapt.ids)
      if (int i = index(r); i >= 1 && i <= n) tag[i - 1] = 1;
  // A given keep list overwrites what the adapt list set: with n = 4, adapt 2 and keep 3 the tags
  // go from 0 1 0 0 to 1 1 0 1.
  if (keep.given) {
    for (int i = 0; i < n; ++i) tag[i] = 1;
    for (int r : keep.ids)
      if (int i = index(r); i >= 1 && i <= n) tag[i - 1] = 0;
  }
}

// Reads one byte of the flag word of each domain: a word of 257 (1 | 1 << 8) answers 1 for byte 0
// and for byte 1. Entries beyond ndom stay 0, and so does the whole array without a usable book.
void domain_flags(const RefBook* book, int n, int* flag, int byte) {
  for (int i = 0; i < n; ++i) flag[i] = 0;
  if (book == nullptr || !book->initialised) return;
  for (int i = 1; i <= std::min(n, book->ndom); ++i)
    if (((book->domtab[std::size_t(i - 1) * 2 + 1] >> (8 * byte)) & 0xff) == 1) flag[i - 1] = 1;
}

}  // namespace

// Works in two passes over coltet, the first collecting the references and the second replacing
// them: references 7 7 3 7 become domains 1 1 2 1, with 7 and 3 as the references in domtab.
void zub_hashrefdomn(const RefOptions* opts, RefBook* book) {
  if (opts == nullptr || book == nullptr) return;
  RefBook& b = *book;
  // Tetrahedra of one domain mostly follow each other: the table is asked only when the reference
  // changes.
  for (int e = 0; e < b.nelem; ++e) {
    const int ref = b.coltet[e];
    if (e > 0 && ref == b.coltet[e - 1]) continue;
    // emplace leaves a known reference alone; a new one gets the next number and is appended,
    // which keeps distinct_refs[d - 1] the reference of domain d.
    if (b.domain_of_ref.emplace(ref, int(b.distinct_refs.size()) + 1).second) b.distinct_refs.push_back(ref);
  }
  b.ndom = int(b.distinct_refs.size());
  // The 1000 spare slots let zub_updatedomnsize_ add domains without reallocating the table.
  b.mdom = b.ndom + 1000;
  reallocate(b.domtab, std::size_t(b.mdom) * 2, "domtab");
  for (int d = 1; d <= b.ndom; ++d) b.domtab[std::size_t(d - 1) * 2] = b.distinct_refs[std::size_t(d - 1)];
  // The last reference is held in ref because coltet[e - 1] has by now been overwritten with a
  // domain number and can no longer be compared.
  for (int e = 0, ref = 0, d = 0; e < b.nelem; ++e) {
    if (e == 0 || b.coltet[e] != ref) {
      ref = b.coltet[e];
      d = domain_of(b, ref);
    }
    if (d == 0) {
      kline("  ** internal error : ref not found in hash tab, please report ");
      vardoa_internalexit_();
    }
    b.coltet[e] = d;
  }
  reallocate(b.tagvol, std::size_t(b.mdom), "tagvol");
  fill_switches(b.tagvol.data(), b.ndom, opts->adap_domn_ids, opts->keep_domn_ids,
                [&](int r) { return domain_of(b, r); });
  // Bit 0 sits in byte 0 and bit 8 in byte 1, where domain_flags looks for them; references the
  // mesh does not have give domain 0 and are skipped.
  for (int r : opts->discard_hessian_domn_ids.ids)
    if (int d = domain_of(b, r); d > 0) b.domtab[std::size_t(d - 1) * 2 + 1] |= 1;
  for (int r : opts->blend_domn_ids.ids)
    if (int d = domain_of(b, r); d > 0) b.domtab[std::size_t(d - 1) * 2 + 1] |= 1 << 8;
}

void zub_hashref(RefBook* book) {
  if (book == nullptr) return;
  RefBook& b = *book;
  // Sorting is done on a copy, since the order of lfasu ties each reference to its triangle.
  std::vector<int> trirefs;
  if (b.lfasu != nullptr) trirefs.assign(b.lfasu, b.lfasu + std::max(b.nface, 0));
  std::sort(trirefs.begin(), trirefs.end());
  trirefs.erase(std::unique(trirefs.begin(), trirefs.end()), trirefs.end());
  kprintf(" Number of triangles references %d \n", int(trirefs.size()));
  kprintf(" Surface Domain ids. : ");
  for (int r : trirefs) kprintf(" %d ", r);
  kprintf("\n");
  // The domain table follows the numbering (order of first appearance), so that entry d is the
  // reference of domain d.
  RefOptions none;
  // An empty option record is passed because a null one would make zub_hashrefdomn return without
  // numbering anything.
  zub_hashrefdomn(&none, book);
  std::vector<int>().swap(b.tagvol);
}

int zub_nbrsurf(const RefBook* book) {
  if (book == nullptr || book->lfasu == nullptr) return 0;
  int m = 0;
  for (int f = 0; f < book->nface; ++f) m = std::max(m, book->lfasu[f]);
  return m;
}

int zub_nbrline(const RefBook* book) { return book == nullptr ? 0 : book->maxrefline; }

// The result follows what coltet holds at the time: the largest reference before zub_hashrefdomn,
// the largest domain number in use after it.
int zub_nbrdomn(const RefBook* book) {
  if (book == nullptr || book->coltet == nullptr) return 0;
  int m = 0;
  for (int e = 0; e < book->nelem; ++e) m = std::max(m, book->coltet[e]);
  return m;
}

int zub_updateadapsurf(const RefOptions* opts, RefBook* book, int nsurf, int nline) {
  if (opts == nullptr || book == nullptr) return 0;
  RefBook& b = *book;
  if (nsurf <= 0) nsurf = zub_nbrsurf(book);
  if (nline <= 0) nline = zub_nbrline(book);
  kprintf(" zub_updateadapsurf : nsurf %d nline %d\n", nsurf, nline);
  // With an unchanged nsurf, blref and fxsurf keep their contents from the previous call, while
  // tagsurf is refilled below. The extra entry keeps the arrays non-empty even for nsurf = 0, so
  // empty() means not yet allocated.
  if (nsurf != b.nsurf || b.tagsurf.empty()) {
    reallocate(b.tagsurf, std::size_t(nsurf) + 1, "tagsurf");
    reallocate(b.blref, std::size_t(nsurf) + 1, "blref  ");
    reallocate(b.fxsurf, std::size_t(nsurf) + 1, "fxsurf ");
  }
  if (nline != b.nline || b.taglin.empty()) reallocate(b.taglin, std::size_t(nline) + 1, "taglin ");
  b.nsurf = nsurf;
  b.nline = nline;
  auto same = [](int r) { return r; };
  fill_switches(b.tagsurf.data(), nsurf, opts->adap_surf_ids, opts->keep_surf_ids, same);
  fill_switches(b.taglin.data(), nline, opts->adap_line_ids, opts->keep_line_ids, same);
  return nsurf;
}

int zub_updateperiodiccdt(const RefOptions* opts, msh* mesh) {
  if (mesh == nullptr) return 0;
  msh& m = *mesh;
  // Every array gets at least one entry, so that a mesh without surfaces or lines still holds a
  // store the reader and the retrieval routines can address.
  const std::size_t ns = std::size_t(std::max(m.nsurf, 1)), nl = std::size_t(std::max(m.nline, 1));
  // Takes the pointer by reference so that the mesh record itself receives the new block. free
  // accepts the null pointer of a first call, and calloc supplies the zeros.
  auto renew = [](auto*& p, std::size_t n, const char* name) {
    std::free(p);
    p = static_cast<std::remove_reference_t<decltype(*p)>*>(std::calloc(n, sizeof(*p)));
    vardoa_checkAlloc(name, p);
  };
  renew(m.bsurf, 4 * ns, "bsurf");
  renew(m.lsur2, ns, "lsur2");
  renew(m.psrfi, 3 * ns, "psrfi");
  renew(m.psrfr, 6 * ns, "psrfr");
  m.nsurfcdt = 0;
  renew(m.bline, 4 * nl, "bline");
  renew(m.plini, 3 * nl, "plini");
  renew(m.plinr, 6 * nl, "plinr");
  m.nlinecdt = 0;
  if (opts == nullptr) return 1;
  // There are four entries per surface, so surface 5 is marked at index 18. This loop runs before
  // the wall loop, hence a surface in both lists ends with 1.
  for (int s : opts->bl_sym_ids.ids)
    if (s >= 1 && s <= m.nsurf) m.bsurf[std::size_t(s - 1) * 4 + 2] = -1;
  for (int s : opts->bl_surf_ids.ids) {
    if (s >= 1 && s <= m.nsurf)
      m.bsurf[std::size_t(s - 1) * 4 + 2] = 1;
    else if (m.nq5 > 0)  // the wall may lie on the tetrahedra kept aside, which the mesh here lacks
      kprint("  ## WARNING: ZUB_UPDATEPERIODICCDT: NO BOUNDARY TRIANGLE OUTSIDE THE DOMAINS KEPT ASIDE CARRIES THE "
             "WALL REFERENCE ",
             s);
    else  // a wall the mesh does not have: no layer would grow on it, and nothing else would say so
      kprint("  ## WARNING: ZUB_UPDATEPERIODICCDT: NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE ", s);
  }
  // The files are read last, because the renewals above would wipe whatever had been stored
  // earlier.
  if (!opts->periodic_surf.empty()) vardoa_readPeriodic(mesh, opts->periodic_surf.c_str(), 1);
  if (!opts->periodic_line.empty()) vardoa_readPeriodic(mesh, opts->periodic_line.c_str(), 0);
  return 1;
}

void zub_tagsurfmetric_(const RefOptions* opts, int n, int* tag) {
  if (opts == nullptr || tag == nullptr || !opts->initialised) return;
  for (int i = 0; i < n; ++i) tag[i] = 0;
  auto add = [&](bool all, const IdList& list, int v) {
    if (all) {
      for (int i = 0; i < n; ++i) tag[i] += v;
    } else {
      for (int s : list.ids)
        if (s >= 1 && s <= n) tag[s - 1] += v;
    }
  };
  // The weights 1 and 2 keep the two options apart in one number: a surface named once by each
  // ends at 3.
  add(opts->recover_allsurf_ids, opts->recover_surf_ids, 1);
  add(opts->geoapp_allsurf_ids, opts->geoapp_surf_ids, 2);
}

void zub_fields2metoptions_(const RefBook* book, const int* ifield, double& complexity, double& error,
                            double& lp, double& hmax, double& hmin, double& rmax, int& active) {
  if (book == nullptr || !book->initialised || ifield == nullptr) return;
  const int i = *ifield;
  if (i < 1 || i > book->nfields) return;
  const FieldOptions& f = book->fields;
  const std::size_t k = std::size_t(i - 1);
  // Writes the output only for an acceptable value, so an option left at -1 keeps what the caller
  // had put there.
  auto take = [k](const std::vector<double>& v, double& out, double floor, bool strict) {
    if (k < v.size() && (strict ? v[k] > floor : v[k] >= floor)) out = v[k];
  };
  active = 1;
  take(f.complexity, complexity, 0.0, true);
  take(f.error, error, 0.0, true);
  take(f.lp, lp, 1.0, false);
  take(f.hmax, hmax, 0.0, true);
  take(f.hmin, hmin, 0.0, true);
  take(f.rmax, rmax, 0.0, true);
  if (k < f.active.size()) active = f.active[k] == 1 ? 1 : 0;
}

// ierr is 1 only for a domain number outside 1..ndom; a missing or uninitialised book gives ref 0
// with ierr 0.
void zub_getmapdomn_(const RefBook* book, const int* idom, int& ref, int& ierr) {
  ref = 0;
  ierr = 0;
  if (book == nullptr || !book->initialised || idom == nullptr) return;
  if (*idom < 1 || *idom > book->ndom) {
    ierr = 1;
    return;
  }
  ref = book->domtab[std::size_t(*idom - 1) * 2];
}

void zub_resethessiandomn_(const RefBook* book, int n, int* flag) { domain_flags(book, n, flag, 0); }
void zub_blendingdomn_(const RefBook* book, int n, int* flag) { domain_flags(book, n, flag, 1); }

// Keeps the references of the first nkeep domains and gives the later ones new references above
// the largest kept. With references 7 and 3, nkeep = 2 and domain 4 the highest in coltet, domains
// 3 and 4 get 8 and 9 and their flags are cleared.
void zub_updatedomnsize_(RefBook* book, int nkeep) {
  if (book == nullptr || !book->initialised) return;
  RefBook& b = *book;
  const int m = std::max(b.ndom, zub_nbrdomn(book));
  int r = b.mdom > 0 ? b.domtab[0] : 0;
  for (int d = 1; d <= std::min(nkeep, b.mdom); ++d) r = std::max(r, b.domtab[std::size_t(d - 1) * 2]);
  const int first = std::max(nkeep, 0) + 1;
  for (int d = first; d <= m && d <= b.mdom; ++d) {
    b.domtab[std::size_t(d - 1) * 2] = r + (d - first + 1);
    b.domtab[std::size_t(d - 1) * 2 + 1] = 0;
  }
  b.ndom = std::min(m, b.mdom);
}

// Keeps all ndom domains, so only numbers that coltet uses beyond ndom get new references.
void zub_updatedomn_(RefBook* book) {
  if (book != nullptr) zub_updatedomnsize_(book, book->ndom);
}

// Compares instead of subtracting, since a - b could overflow for references of opposite sign.
int cmp_idx_ref(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

int zub_loadMesh() { return 0; }
int zub_loadSol() { return 0; }
int zub_loadMet() { return 0; }
