/*
 * Chained hash tables for small integer keys, whose items come from a pool allocated once, so
 * adding and removing never allocate. Each table strings its unused pool items on a free list;
 * adding moves one to the head of a bucket, removing puts it back. Keys are sums of vertex
 * numbers, so the order of the vertices does not change the bucket and the match test must decide.
 * The `f77` routines work on one shared global table and the `vardoa_` functions on a table passed
 * in. The generic tables sit in five global slots and store only row numbers into a key array the
 * caller keeps.
 */
#include "support/am_hash.hpp"

#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

HashTable* VardoaGloHashTab = nullptr;

namespace {

using std::size_t;

// Bucket of a key: the key modulo nb, folded onto 0..nb-1 for a negative key.
size_t bucket_of(std::int64_t key, int nb) {
  // The remainder takes the sign of the key in C++: key -3 with nb = 7 gives -3, folded to 4.
  std::int64_t r = key % nb;
  if (r < 0) r += nb;
  return size_t(r);
}

// Links all ni + 1 pool items in index order. It rewrites every `next`, so the bucket heads must
// be emptied along with it, or they would lead into the free list.
void chain_free(HashTable* t) {
  for (int i = 0; i < t->ni; ++i) t->pool[i].next = &t->pool[i + 1];
  t->pool[t->ni].next = nullptr;
  t->free = &t->pool[0];
}

// Takes the item off the free list only; filling it, linking it into a bucket and counting it are
// left to `store`.
HashItem* take(HashTable* t) {
  if (t->free == nullptr) {
    std::fputs("  ## HASHTABLE FATAL ERROR: FULL HASH TABLE \n", stderr);
    std::fprintf(stderr, "     MAX NBR OF FACES %lld CURRENT SIZE %lld \n", (long long)t->ni, (long long)t->count);
    return nullptr;
  }
  HashItem* it = t->free;
  t->free = it->next;
  return it;
}

// Adds without looking for an equal item, so duplicates coexist and a search meets the newest
// first. Returns 0 when stored, 1 for a null or full table.
int store(HashTable* t, std::int64_t key, int f1, int f2, int f3, int f4, int f5) {
  if (t == nullptr) return 1;
  HashItem* it = take(t);
  if (it == nullptr) return 1;
  *it = {f1, f2, f3, f4, f5, nullptr};
  // `head` is a reference into the table, so assigning it below changes the bucket itself.
  HashItem*& head = t->heads[bucket_of(key, t->nb)];
  it->next = head;
  head = it;
  ++t->count;
  return 0;
}

// Different keys can share a bucket and `match` alone tells them apart, so it must compare the
// complete key. `key` must be computed as it was when the item was added.
template <class Match>
HashItem* find_in(HashTable* t, std::int64_t key, Match&& match) {
  if (t == nullptr) return nullptr;
  for (HashItem* it = t->heads[bucket_of(key, t->nb)]; it != nullptr; it = it->next)
    if (match(*it)) return it;
  return nullptr;
}

// Unlinks the first item that matches and puts it at the head of the free list. Result: 0
// removed, 2 empty bucket, 1 no match.
template <class Match>
int unlink_in(HashTable* t, std::int64_t key, Match&& match, HashItem*& removed) {
  removed = nullptr;
  // `link` points at whichever pointer leads to the current item, the bucket head or the previous
  // item's `next`, so both cases unlink the same way. The table must not be null; the callers test
  // it.
  HashItem** link = &t->heads[bucket_of(key, t->nb)];
  if (*link == nullptr) return 2;
  for (HashItem* it = *link; it != nullptr; link = &it->next, it = it->next) {
    if (!match(*it)) continue;
    *link = it->next;
    it->next = t->free;
    t->free = it;
    --t->count;
    // The item keeps its f1 to f5 on the free list, so the caller can still read them until a
    // later add reuses it.
    removed = it;
    return 0;
  }
  return 1;
}

// Adds in 64 bits, since three large vertex numbers can exceed an int.
std::int64_t sum3(const int* k) { return std::int64_t(k[0]) + k[1] + k[2]; }

void print_items(const HashTable* t) {
  if (t == nullptr) return;
  for (int b = 0; b < t->nb; ++b)
    for (const HashItem* it = t->heads[b]; it != nullptr; it = it->next)
      kprintf("  %8d %8d %8d from face %10d from %3d  \n", it->f1, it->f2, it->f3, it->f5, it->f4);
}

// ---- Generic hash -----------------------------------------------------------------------------

struct GenItem {
  // Row of the caller's key array, counted from 1.
  int id;
  GenItem* next;
};

struct GenHashTable {
  int nb;
  int ni;
  int klen;
  GenItem* pool;
  GenItem** heads;
  GenItem* free;
};

// A null entry marks a free slot.
GenHashTable* VardoaGloGenHashTab[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

GenHashTable* gen_slot(int slot) { return slot >= 0 && slot < 5 ? VardoaGloGenHashTab[slot] : nullptr; }

void gen_free(GenHashTable* g) {
  if (g == nullptr) return;
  delete[] g->pool;
  delete[] g->heads;
  delete g;
}

// The sum ignores the order of the values, as the comparison in `cmp_gen` does.
std::int64_t gen_key(const int* key, int klen) {
  std::int64_t s = 0;
  for (int j = 0; j < klen; ++j) s += key[j];
  return s;
}

}  // namespace

// ---- Driver functions -------------------------------------------------------------------------

HashTable* vardoa_NewHashTable(int nb, int ni) {
  if (nb <= 0 || ni <= 0) return nullptr;
  HashTable* t = new (std::nothrow) HashTable{nb, ni, 0, nullptr, nullptr, nullptr};
  if (t == nullptr) return nullptr;
  t->pool = new (std::nothrow) HashItem[size_t(ni) + 1]();
  t->heads = new (std::nothrow) HashItem*[size_t(nb) + 1];
  // Either allocation may have failed; delete[] accepts null, so one clean-up serves both cases.
  if (t->pool == nullptr || t->heads == nullptr) {
    delete[] t->pool;
    delete[] t->heads;
    delete t;
    return nullptr;
  }
  chain_free(t);
  // The heads were allocated without initialisation and must be null before the first search.
  std::fill(t->heads, t->heads + nb, nullptr);
  t->heads[nb] = nullptr;
  return t;
}

int vardoa_FreeHashTable(HashTable* t) {
  if (t != nullptr) {
    delete[] t->pool;
    delete[] t->heads;
    delete t;
  }
  return 1;
}

int vardoa_AddHashTab(HashTable* t, const HashItem* item, HashKeyFn key) {
  if (t == nullptr || item == nullptr) return 1;
  return store(t, key(item), item->f1, item->f2, item->f3, item->f4, item->f5);
}

// Edge (3, 8) and edge (8, 3) both give key 11, and the search accepts either order. The zero
// stored in f5 is what vardoa_HashTableRidges selects on.
int vardoa_AddHashTabTriVoi(HashTable* t, int triangle, int a, int b, int k) {
  return store(t, std::int64_t(a) + b, a, b, triangle, k, 0);
}

// The owner goes to f5 and `extra` to f4, unlike the edge variant below, which keeps its owner in
// f3.
int vardoa_AddHashTabTetVoi(HashTable* t, int owner, int a, int b, int c, int extra) {
  return store(t, std::int64_t(a) + b + c, a, b, c, extra, owner);
}

int vardoa_AddHashTabEdgVoi(HashTable* t, int owner, int a, int extra) { return store(t, a, a, 0, owner, extra, 0); }

HashItem* vardoa_HashTabFind(HashTable* t, const HashItem* item, HashKeyFn key, HashCmpFn cmp) {
  if (t == nullptr || item == nullptr) return nullptr;
  // `cmp` has to return exactly 1 for a match; another non-zero value counts as different.
  return find_in(t, key(item), [&](const HashItem& s) { return cmp(&s, item) == 1; });
}

HashItem* vardoa_HashTabFindTriVoi(HashTable* t, int a, int b) {
  return find_in(t, std::int64_t(a) + b,
                 [&](const HashItem& s) { return (s.f1 == a && s.f2 == b) || (s.f1 == b && s.f2 == a); });
}

HashItem* vardoa_HashTabFindTetVoi(HashTable* t, int a, int b, int c) {
  return find_in(t, std::int64_t(a) + b + c, [&](const HashItem& s) {
    // Sorts copies, so (7, 2, 5) finds a stored (5, 7, 2) while the item keeps its own vertex
    // order.
    int x[3] = {s.f1, s.f2, s.f3}, y[3] = {a, b, c};
    std::sort(x, x + 3);
    std::sort(y, y + 3);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
  });
}

HashItem* vardoa_HashTabFindEdgVoi(HashTable* t, int a) {
  return find_in(t, a, [&](const HashItem& s) { return s.f1 == a; });
}

// Returns 0 when removed, 1 for a null table or no match, 2 for a null item or an empty bucket.
int vardoa_RemHashTab(HashTable* t, const HashItem* item, HashKeyFn key, HashCmpFn cmp) {
  if (t == nullptr) return 1;
  if (item == nullptr) return 2;
  HashItem* gone = nullptr;
  const int r = unlink_in(t, key(item), [&](const HashItem& s) { return cmp(&s, item) == 1; }, gone);
  if (gone != nullptr) gone->f1 = gone->f2 = gone->f3 = gone->f4 = gone->f5 = 0;
  return r;
}

// The returned item is already back on the free list with its fields intact. Read it before the
// next add to this table, which takes that very item.
HashItem* vardoa_FindRemHashTab(HashTable* t, const HashItem* item, HashKeyFn key, HashCmpFn cmp) {
  if (t == nullptr || item == nullptr) return nullptr;
  HashItem* gone = nullptr;
  unlink_in(t, key(item), [&](const HashItem& s) { return cmp(&s, item) == 1; }, gone);
  return gone;
}

// Prints the items still in the table and removes none.
void vardoa_GetRemHashTab(const HashTable* t) { print_items(t); }

// Returns f1, f2 pairs in a malloc'd array that the caller must free, even when n is 0. A null
// table or failed allocation gives null with n = 0.
int* vardoa_HashTableRidges(const HashTable* t, int& n) {
  n = 0;
  if (t == nullptr) return nullptr;
  size_t cap = 10000, len = 0;
  int* out = static_cast<int*>(std::malloc(2 * cap * sizeof(int)));
  if (out == nullptr) return nullptr;
  for (int b = 0; b < t->nb; ++b)
    for (const HashItem* it = t->heads[b]; it != nullptr; it = it->next) {
      if (it->f5 != 0) continue;
      if (len == cap) {
        // `cap` counts pairs, so 4 * cap ints doubles it: from 10000 pairs to 20000.
        int* grown = static_cast<int*>(std::realloc(out, 4 * cap * sizeof(int)));
        if (grown == nullptr) {
          std::free(out);
          return nullptr;
        }
        out = grown;
        cap *= 2;
      }
      out[2 * len] = it->f1;
      out[2 * len + 1] = it->f2;
      ++len;
    }
  n = int(len);
  return out;
}

void vardoa_HashTableStat(const HashTable* t) {
  if (t != nullptr) vardoa_printChainStats(t->heads, t->nb);
}

// Unsigned addition wraps where signed addition would be undefined. A negative result is fine, as
// bucket_of folds it.
int key_int4(const HashItem* it) { return int(std::uint32_t(it->f1) + std::uint32_t(it->f2) + std::uint32_t(it->f3)); }

// Returns 1 for equal items, not 0 as strcmp does, and the three values must agree in order.
int cmp_int4(const HashItem* x, const HashItem* y) {
  return x->f1 == y->f1 && x->f2 == y->f2 && x->f3 == y->f3 ? 1 : 0;
}

// ---- Kernel routines on VardoaGloHashTab ------------------------------------------------------

void f77newhashtable_(const int& nb, const int& ni, int& ierr) {
  VardoaGloHashTab = vardoa_NewHashTable(nb, ni);
  ierr = VardoaGloHashTab != nullptr ? 0 : 1;
}

void f77freehashtable_() {
  vardoa_FreeHashTable(VardoaGloHashTab);
  // Cleared so that later calls see no table instead of a freed one.
  VardoaGloHashTab = nullptr;
}

void f77printhashtab_() { print_items(VardoaGloHashTab); }

void f77resethashtable_(int& ierr) {
  HashTable* t = VardoaGloHashTab;
  ierr = 1;
  if (t == nullptr) return;
  // This also wipes the `next` links, so the free list has to be rebuilt right after.
  std::memset(static_cast<void*>(t->pool), 0, (size_t(t->ni) + 1) * sizeof(HashItem));
  chain_free(t);
  std::fill(t->heads, t->heads + t->nb, nullptr);
  t->count = 0;
  ierr = 0;
}

// `item` holds five ints: the first three form the key, the last two are carried data.
void f77addhashtab_(const int* item, int& ierr) {
  ierr = store(VardoaGloHashTab, sum3(item), item[0], item[1], item[2], item[3], item[4]);
}

void f77remhashtab_(const int* key, int& ierr) {
  HashTable* t = VardoaGloHashTab;
  ierr = 1;
  if (t == nullptr) return;
  HashItem* gone = nullptr;
  // `ierr` is 0 when removed, 1 without a match and 2 for an empty bucket.
  ierr = unlink_in(
      t, sum3(key), [&](const HashItem& s) { return s.f1 == key[0] && s.f2 == key[1] && s.f3 == key[2]; }, gone);
  if (gone != nullptr) gone->f1 = gone->f2 = gone->f3 = gone->f4 = gone->f5 = 0;
}

void f77sizehashtab_(int& n) { n = VardoaGloHashTab != nullptr ? VardoaGloHashTab->count : 0; }

namespace {
// Without an item all five values are set to zero, so the caller never reads old contents.
void copy_out(const HashItem* it, int* item) {
  const int z[5] = {0, 0, 0, 0, 0};
  const int f[5] = {it ? it->f1 : 0, it ? it->f2 : 0, it ? it->f3 : 0, it ? it->f4 : 0, it ? it->f5 : 0};
  std::memcpy(item, it ? f : z, sizeof f);
}
}  // namespace

// The order matters here: (1, 2, 3) and (3, 2, 1) share a bucket but do not match.
void f77findhashtab_(const int* key, int* item, int& ierr) {
  const HashItem* it = find_in(VardoaGloHashTab, sum3(key), [&](const HashItem& s) {
    return s.f1 == key[0] && s.f2 == key[1] && s.f3 == key[2];
  });
  copy_out(it, item);
  ierr = it != nullptr ? 0 : 1;
}

void f77findremhashtab_(const int* key, int* item, int& ierr) {
  HashTable* t = VardoaGloHashTab;
  HashItem* gone = nullptr;
  if (t != nullptr)
    unlink_in(
        t, sum3(key), [&](const HashItem& s) { return s.f1 == key[0] && s.f2 == key[1] && s.f3 == key[2]; },
        gone);
  copy_out(gone, item);
  ierr = gone != nullptr ? 0 : 1;
}

// ---- Generic hash -----------------------------------------------------------------------------

void allochash_(int& slot, const int& nb, const int& klen, const int& ni) {
  // Stays -1 on each failure below, which is how the caller learns of it.
  slot = -1;
  if (nb <= 0 || ni <= 0 || klen <= 0) return;
  int k = 0;
  while (k < 5 && VardoaGloGenHashTab[k] != nullptr) ++k;
  if (k == 5) {
    kline("  ## ERROR: ALLOCHASH: NO MORE FREE HASH TABLES AVAILABLE");
    return;
  }
  GenHashTable* g = new (std::nothrow) GenHashTable{nb, ni, klen, nullptr, nullptr, nullptr};
  if (g == nullptr) return;
  g->pool = new (std::nothrow) GenItem[size_t(ni) + 1]();
  g->heads = new (std::nothrow) GenItem*[size_t(nb) + 1]();
  if (g->pool == nullptr || g->heads == nullptr) {
    gen_free(g);
    return;
  }
  // The last item's `next` is already null from the value-initialised pool and ends the free list.
  for (int i = 0; i < ni; ++i) g->pool[i].next = &g->pool[i + 1];
  g->free = &g->pool[0];
  // Entered only once complete, so a failed allocation leaves the slot free.
  VardoaGloGenHashTab[k] = g;
  slot = k;
  // The message counts tables from 1, the returned slot from 0.
  kprintf("   hashtab %d: allocated %4.2f Mo \n", k + 1,
          (16.0 * double(ni) + 8.0 * double(nb) + 24.0) / 1048576.0);
}

void freehash_(int& slot) {
  if (slot < 0 || slot >= 5) return;
  gen_free(VardoaGloGenHashTab[slot]);
  VardoaGloGenHashTab[slot] = nullptr;
  // With -1 a second call returns at the range test.
  slot = -1;
}

// Only `id` is stored, not the key, so the key must also stand in row `id` of the array later
// given to findhash_.
void addhash_(const int& slot, const int& id, const int* key, int& ierr) {
  ierr = 1;
  GenHashTable* g = gen_slot(slot);
  if (g == nullptr) return;
  if (g->free == nullptr) {
    std::fprintf(stderr, "## GENHASHTABLE FATAL ERROR: FULL HASH TABLE %d \n", slot);
    return;
  }
  GenItem* it = g->free;
  g->free = it->next;
  it->id = id;
  GenItem*& head = g->heads[bucket_of(gen_key(key, g->klen), g->nb)];
  it->next = head;
  head = it;
  ierr = 0;
}

// An absent key gives id = 0 with ierr = 0; ierr = 1 means the slot holds no table.
void findhash_(const int& slot, const int* key, int& id, const int& ld, const int* keys, int& ierr) {
  id = 0;
  ierr = 1;
  const GenHashTable* g = gen_slot(slot);
  if (g == nullptr) return;
  ierr = 0;
  for (const GenItem* it = g->heads[bucket_of(gen_key(key, g->klen), g->nb)]; it != nullptr; it = it->next) {
    if (it->id < 1) continue;
    // Rows are `ld` ints apart: id 3 with ld = 4 starts at offset 8.
    const int* stored = keys + size_t(it->id - 1) * size_t(ld);
    if (cmp_gen(g->klen, stored, key) == 1) {
      id = it->id;
      return;
    }
  }
}

// Tests that each value of x occurs somewhere in y, so (4, 9, 2) matches (2, 4, 9). When x has no
// repeated value this means the same set.
int cmp_gen(int n, const int* x, const int* y) {
  for (int i = 0; i < n; ++i) {
    bool in = false;
    for (int j = 0; j < n && !in; ++j) in = x[i] == y[j];
    if (!in) return 0;
  }
  return 1;
}
