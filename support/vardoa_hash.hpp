// The mesh's global edge table (`Hash3Table`), the gather table (`Hash2Table`) and the marking set
// (`StaticHash`).
//
// The edge table keeps vertex pairs with a type (non-zero for a feature edge: a ridge or line edge)
// and a reference. A pair is stored and found in one order (the smaller vertex first by
// convention; only glovaddhashefr_ orders the pair itself). Items come from pools (the first sized by
// the caller, later ones of 100,001) that are never moved: handed out in order as the table fills,
// so an unused part of a pool is never touched, and recycled through a free list, so a find, add or
// remove allocates nothing except when every pool is full.
//
// Kernel routines take the mesh record first: any record type with a `self` field (null until the
// record is initialised) and an `efr` field (its `Hash3Table*` slot). Without a record, an
// initialised record or a table they change nothing, clear their found flag or count and answer
// ierr 0 (glolpoinhashefr_ answers 1); an insertion then stores nothing and reports success.
// Error codes: 0 done, 1 allocation failure or absent edge, 2 already present or a listing longer
// than the caller's maximum. Record arrays hold (i1, i2, type, reference).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Hash3Item {
  int i1;
  int i2;
  int typ;  // 0 plain edge, non-zero feature edge
  int ref;  // line reference
  Hash3Item* next;
};

struct Hash3Pool {
  Hash3Item* items;
  Hash3Pool* next;
};

struct Hash3Table {
  int nbuck;   // bucket count in use B (a power of two)
  int nalloc;  // allocated bucket count P
  int npool;
  int nedge;
  Hash3Pool* pools;  // newest first
  Hash3Item** heads;
  Hash3Item* free;        // removed items, handed out again first
  Hash3Item* fresh;       // the newest pool's items not yet handed out: [fresh, fresh_end)
  Hash3Item* fresh_end;
};

// Driver side, on a table pointer (null accepted everywhere).
Hash3Table* vardoa_newHash3Table(int n, int m);  // null for n <= 0 or an allocation failure
// Bucket count B in use for creation arguments n and m, with p = the allocated count P (0 for n <= 0).
int vardoa_sizeHash3Table(int n, int m, int& p);
Hash3Table* vardoa_freeHash3Table(Hash3Table* table);  // returns null
Hash3Item* vardoa_findHash3Table(const Hash3Table* table, int i1, int i2);
int vardoa_addHash3Table(Hash3Table* table, int i1, int i2, int type, int ref);  // 0, 1 or 2
int vardoa_remHash3Table(Hash3Table* table, int i1, int i2, int* record);       // 0 or 1
// Asks the memory ahead for what a later lookup of (i1, i2), the smaller vertex first, reads first:
// stage 1 the head of its chain, stage 2 (the head read, best once stage 1 has brought it) the
// chain's first item. Changes nothing.
void vardoa_prefetchHash3Table(const Hash3Table* table, int i1, int i2, int stage);
// (i1, i2, reference) of every feature edge in table order, n their number; null and n = 0 when
// there is none. The caller frees the array with std::free.
int* vardoa_efrHash3Table(const Hash3Table* table, int& n);
// As above with rows of four: (i1, i2, 0, 0).
int* vardoa_efrHash4Table(const Hash3Table* table, int& n);
int vardoa_maxRefLine(const Hash3Table* table);
// Renumbers after a compaction: newnum[v] (v from 1) is the new number of old vertex v. Returns 1
// when the work buffer cannot be allocated (table unchanged), else 0.
int vardoa_cmpHash3Table(Hash3Table* table, const int* newnum);
// index[v] = v and tag[v] = -1 (v from 1) for both vertices of every feature edge; 1 for a null
// table or index array.
int vardoa_setHash3Table(const Hash3Table* table, int* index, int* tag);
// Listings of the feature edges in table order. edges: rows of 4 (i1, i2, neighbour edge at i1,
// neighbour edge at i2); refs and types one per row; pairs: rows of 2. Return 2 when there are more
// than max feature edges (the first max are listed, nothing linked), else 0.
int vardoa_getDistLines(const Hash3Table* table, const int& nbv, const int& max, int& n, int* edges,
                        int* refs, int* types);
int vardoa_getDistLines0(const Hash3Table* table, const int& nbv, const int& max, int& n, int* edges);
int vardoa_getLineEdges(const Hash3Table* table, const int& ignored, const int& max, int& n, int* pairs);
int vardoa_getNbrDistLines(const Hash3Table* table, int& n);

// Kernel routines on a table slot (the bodies of the mesh-record forms below).
void hashefr_ini(Hash3Table*& slot, int n, int m);
void hashefr_fnd(const Hash3Table* t, int i1, int i2, int& found, int& type);
void hashefr_fndref(const Hash3Table* t, int i1, int i2, int& found, int& ref);
void hashefr_vfnd(const Hash3Table* t, int i1, int i2, int& found, int* record);
void hashefr_typ(Hash3Table* t, int i1, int i2, int& found, int type);
void hashefr_setref(Hash3Table* t, int i1, int i2, int& found, int ref);
void hashefr_vupd(Hash3Table* t, int i1, int i2, int& found, int type, int ref);
void hashefr_add(Hash3Table* t, int i1, int i2, int type, int ref, int& ierr);
void hashefr_rem(Hash3Table* t, int i1, int i2, int* record, int& ierr);

template <class Msh>
inline Hash3Table* hashefr_table(const Msh* msh) {
  return (msh != nullptr && msh->self != nullptr) ? msh->efr : nullptr;
}

template <class Msh>
void gloinihashefr_(Msh* msh, const int& n, const int& m) {
  if (msh != nullptr && msh->self != nullptr) hashefr_ini(msh->efr, n, m);
}
template <class Msh>
void glofreehashefr_(Msh* msh) {
  if (msh != nullptr && msh->self != nullptr) msh->efr = vardoa_freeHash3Table(msh->efr);
}
template <class Msh>
void gloduplicatehashefr_(Msh* msh, Hash3Table*& handle) {
  handle = nullptr;
  if (msh == nullptr || msh->self == nullptr) return;
  handle = msh->efr;
  msh->efr = nullptr;
}
template <class Msh>
void glofndhashefr_(Msh* msh, const int& i1, const int& i2, int& found, int& type) {
  hashefr_fnd(hashefr_table(msh), i1, i2, found, type);
}
template <class Msh>
void glofndrefefr_(Msh* msh, const int& i1, const int& i2, int& found, int& ref) {
  hashefr_fndref(hashefr_table(msh), i1, i2, found, ref);
}
template <class Msh>
void glovfndhashefr_(Msh* msh, const int& i1, const int& i2, int& found, int* record) {
  hashefr_vfnd(hashefr_table(msh), i1, i2, found, record);
}
template <class Msh>
void glotyphashefr_(Msh* msh, const int& i1, const int& i2, int& found, const int& type) {
  hashefr_typ(hashefr_table(msh), i1, i2, found, type);
}
template <class Msh>
void glosetrefefr_(Msh* msh, const int& i1, const int& i2, int& found, const int& ref) {
  hashefr_setref(hashefr_table(msh), i1, i2, found, ref);
}
template <class Msh>
void glovupdhashefr_(Msh* msh, const int& i1, const int& i2, int& found, const int& type, const int& ref) {
  hashefr_vupd(hashefr_table(msh), i1, i2, found, type, ref);
}
template <class Msh>
void gloaddhashefr_(Msh* msh, const int& i1, const int& i2, const int& type, int& ierr) {
  hashefr_add(hashefr_table(msh), i1, i2, type, 0, ierr);
}
template <class Msh>
void glovaddhashefr_(Msh* msh, const int* record, int& ierr) {
  const int a = record[0], b = record[1];
  hashefr_add(hashefr_table(msh), a < b ? a : b, a < b ? b : a, record[2], record[3], ierr);
}
template <class Msh>
void gloremhashefr_(Msh* msh, const int& i1, const int& i2, int* record, int& ierr) {
  hashefr_rem(hashefr_table(msh), i1, i2, record, ierr);
}
template <class Msh>
void glosizhashefr_(Msh* msh, int& count) {
  const Hash3Table* t = hashefr_table(msh);
  count = t != nullptr ? t->nedge : 0;
}
template <class Msh>
void glocmphashefr_(Msh* msh, const int* newnum, int& ierr) {
  Hash3Table* t = hashefr_table(msh);
  ierr = t != nullptr ? vardoa_cmpHash3Table(t, newnum) : 0;
}
template <class Msh>
void glolpoinhashefr_(Msh* msh, int* index, int* tag, int& ierr) {
  ierr = vardoa_setHash3Table(hashefr_table(msh), index, tag);
}
template <class Msh>
void glogetdlines_(Msh* msh, const int& nbv, const int& max, int& n, int* edges, int* refs, int* types,
                   int& ierr) {
  n = 0;
  const Hash3Table* t = hashefr_table(msh);
  ierr = t != nullptr ? vardoa_getDistLines(t, nbv, max, n, edges, refs, types) : 0;
}
template <class Msh>
void glogetdlines0_(Msh* msh, const int& nbv, const int& max, int& n, int* edges, int& ierr) {
  n = 0;
  const Hash3Table* t = hashefr_table(msh);
  ierr = t != nullptr ? vardoa_getDistLines0(t, nbv, max, n, edges) : 0;
}
template <class Msh>
void glogetedges_(Msh* msh, const int& ignored, const int& max, int& n, int* pairs, int& ierr) {
  n = 0;
  const Hash3Table* t = hashefr_table(msh);
  ierr = t != nullptr ? vardoa_getLineEdges(t, ignored, max, n, pairs) : 0;
}
template <class Msh>
void glogetnbrdlines_(Msh* msh, int& n, int& ierr) {
  ierr = vardoa_getNbrDistLines(hashefr_table(msh), n);
}

// The same table in a caller's handle (an 8-byte pointer variable).
void uti_inihashefr_(Hash3Table** handle, const int& n, const int& m);
void uti_freehashefr_(Hash3Table** handle);
void uti_fndhashefr_(Hash3Table** handle, const int& i1, const int& i2, int& found, int& type);
void uti_addhashefr_(Hash3Table** handle, const int& i1, const int& i2, const int& type, int& ierr);
void uti_remhashefr_(Hash3Table** handle, const int& i1, const int& i2, int* record, int& ierr);
// As glogetdlines_, except ierr 1 (n untouched) when the handle holds no table.
void hshgetdlines_(Hash3Table** handle, const int& nbv, const int& max, int& n, int* edges, int* refs,
                   int* types, int& ierr);

// Gather table: one int32 key to one int32 value.
struct Hash2Item {
  int key;
  int value;
  Hash2Item* next;
};

struct Hash2Pool {
  Hash2Item* items;
  Hash2Pool* next;
};

struct Hash2Table {
  int nbuck;
  int npool;
  int nitem;
  Hash2Pool* pools;
  Hash2Item** heads;
  Hash2Item* free;        // removed items, handed out again first
  Hash2Item* fresh;       // the newest pool's items not yet handed out: [fresh, fresh_end)
  Hash2Item* fresh_end;
};

Hash2Table* vardoa_newHash2Table(int n, int m);
Hash2Item* vardoa_findHash2Table(const Hash2Table* table, const int& key);
// pair = {key, value}: 0 stored (also for a null table), 1 no new pool, 2 key present.
int vardoa_addHash2Table(Hash2Table* table, const int* pair);
int vardoa_freeHash2Table(Hash2Table* table);  // returns 0
void vardoa_statHash2Table(const Hash2Table* table);

// Chain statistics of a bucket array, printed as the five lines of the table statistics (shared
// by the gather table and the vertex-tuple table). The mean is not a number when no bucket holds
// two items.
template <class Item>
void vardoa_printChainStats(Item* const* heads, std::int64_t nbuck) {
  std::int64_t objects = 0, collisions = 0, empty = 0, maxc = 0, crowded = 0;
  for (std::int64_t b = 0; b < nbuck; ++b) {
    std::int64_t len = 0;
    for (const Item* it = heads[b]; it != nullptr; it = it->next) ++len;
    objects += len;
    if (len == 0) {
      ++empty;
      continue;
    }
    collisions += len - 1;
    if (len - 1 > maxc) maxc = len - 1;
    if (len >= 2) ++crowded;
  }
  const double mean = crowded > 0 ? double(collisions) / double(crowded) : std::nan("");
  std::printf("    Number of objects    %lld Table size %lld\n", (long long)objects, (long long)nbuck);
  std::printf("    Number of collisions %lld\n", (long long)collisions);
  std::printf("    Number of empty box  %lld\n", (long long)empty);
  std::printf("    Maximum number of collisons for a key %lld\n", (long long)maxc);
  std::printf("    Mean    number of collisons for a key %2.2lf\n", mean);
}

// Marking set of entity numbers 1..n: 32 buckets of up to 511 values that overflow into a bit array.
struct StaticHash {
  int bucket[32][512];  // slot 0: count; slots 1..511: values
  std::uint32_t mask;   // bit k: bucket k has received a value
  int n;
  unsigned char* bits;  // null until the first overflow
};

void uti_newstatichash_(StaticHash** handle);
void uti_inistatichash_(StaticHash** handle, const int& n);
// ierr 1 for a null handle or a value outside 0..n (nothing stored), else 0.
void uti_addstatichash_(StaticHash** handle, const int& v, int& ierr);
void uti_findstatichash_(StaticHash** handle, const int& v, int& found);
void uti_resstatichash_(StaticHash** handle);
void uti_freestatichash_(StaticHash** handle);
