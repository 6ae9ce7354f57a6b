/*
 * Plain objects and edges share one set of buckets and one free list: new_item takes an item,
 * links it at the head of its bucket, and the callers fill in the values. Both add functions
 * search first, so a match already stored is reported with 2 and left as it was. Items are neither
 * moved nor handed back until the whole table is freed, which keeps the pointers returned by the
 * find functions valid for the table's lifetime. Edge lookups depend on edge_key, which reads the
 * topology and arc length anew on each call.
 */
#include "cad/vardoa_cadhash.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int64_t kLaterBlock = 100001;
constexpr double kEdgeTol = 1e-6;

// Adds a block of n items to the free list; false when memory runs out.
bool add_block(CadHashTable& t, int64_t n) {
  auto* pool = static_cast<CadHashPool*>(std::malloc(sizeof(CadHashPool)));
  // Zeroed memory matters here: the release loop walks the links of every item in a block,
  // including those never handed out, and relies on their null links.
  auto* items = static_cast<CadHashItem*>(std::calloc(std::size_t(n), sizeof(CadHashItem)));
  if (!pool || !items) {
    std::free(pool);
    std::free(items);
    return false;
  }
  for (int64_t i = 0; i + 1 < n; ++i) items[i].next = &items[i + 1];
  // The last item is joined to whatever was still free, so adding a block loses nothing.
  items[n - 1].next = t.free;
  t.free = items;
  *pool = CadHashPool{items, n, t.pool};
  t.pool = pool;
  ++t.pools;
  return true;
}

// A fresh item at the head of key's bucket; null after the message when no block can be added.
CadHashItem* new_item(CadHashTable& t, uint64_t key, uint64_t bucket_key) {
  if (!t.free && !add_block(t, kLaterBlock)) {
    std::fprintf(stderr, "  ## HASHTABLE FATAL ERROR: FULL HASH TABLE \n");
    return nullptr;
  }
  CadHashItem* it = t.free;
  t.free = it->next;
  *it = CadHashItem{};
  it->key = key;
  // The mask picks a bucket only because size is a power of two: with 512 buckets, key 1000 gives
  // 1000 & 511 = 488.
  CadHashItem*& head = t.buckets[bucket_key & uint64_t(t.size - 1)];
  it->next = head;
  head = it;
  ++t.items;
  return it;
}

uint64_t key_of(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// End nodes, parameter range and arc length of an edge; false when it cannot be read.
struct EdgeKey {
  uint64_t a = 0, b = 0;
  double t[2] = {0, 0};
  double len = 0;
};
bool edge_key(ego edge, EdgeKey& k) {
  if (!edge) return false;
  int nnode = 0;
  ego* nodes = nullptr;
  if (EG_getTopology(edge, nullptr, nullptr, nullptr, k.t, &nnode, &nodes, nullptr) != eg::SUCCESS || nnode < 1 ||
      !nodes)
    return false;
  k.a = key_of(nodes[0]);
  // An edge with a single node takes it as both ends, so a equals b.
  k.b = key_of(nodes[nnode >= 2 ? 1 : 0]);
  if (EG_arcLength(edge, k.t[0], k.t[1], &k.len) != eg::SUCCESS) k.len = 0.0;
  return true;
}

// Ends are compared in both orders, but parameter ranges only in the stored order; a reversed copy
// whose range differs has to match by length. The length tolerance is relative: a stored length of
// 50 accepts a difference of 5e-5.
bool same_edge(const CadHashItem& it, const EdgeKey& k) {
  const bool ends = (it.a == k.a && it.b == k.b) || (it.a == k.b && it.b == k.a);
  if (!ends) return false;
  const bool params = std::fabs(it.t[0] - k.t[0]) <= kEdgeTol && std::fabs(it.t[1] - k.t[1]) <= kEdgeTol;
  return params || std::fabs(it.len - k.len) <= kEdgeTol * it.len;
}

CadHashItem* find_edge(const CadHashTable* t, const EdgeKey& k) {
  if (!t || t->size <= 0) return nullptr;
  // The sum of the two node keys is the same in either order, so an edge and its reverse land in
  // the same bucket.
  for (CadHashItem* it = t->buckets[(k.a + k.b) & uint64_t(t->size - 1)]; it; it = it->next)
    if (it->edge && same_edge(*it, k)) return it;
  return nullptr;
}

}  // namespace

CadHashTable* vardoa_newHashCadTable(int64_t n, int64_t m) {
  if (n <= 0) return nullptr;
  auto* t = new (std::nothrow) CadHashTable;
  if (!t) return nullptr;
  // Doubling stops at the first power of two above n / 2: n = 1000 gives 512, n = 1024 gives 1024,
  // and n = 1 leaves a single bucket.
  int64_t size = 1;
  while (size <= n / 2) size *= 2;
  t->size = size;
  t->buckets = static_cast<CadHashItem**>(std::calloc(std::size_t(size), sizeof(CadHashItem*)));
  if (!t->buckets || !add_block(*t, m > 0 ? m + 1 : 1001)) {
    // Works on a half-built table because its pointers start null and freeing null does nothing.
    vardoa_freeHashCadTable(t);
    return nullptr;
  }
  return t;
}

void vardoa_freeHashCadTable(CadHashTable* t) {
  if (!t) return;
  // Only the link records are released; whatever their datum pointers refer to is not touched.
  for (CadHashPool* p = t->pool; p;) {
    for (int64_t i = 0; i < p->count; ++i)
      for (CadHashLink* l = p->items[i].links; l;) {
        CadHashLink* next = l->next;
        std::free(l);
        l = next;
      }
    CadHashPool* next = p->next;
    std::free(p->items);
    std::free(p);
    p = next;
  }
  std::free(t->buckets);
  delete t;
}

// Edge items are skipped because their key, a sum of two node keys, may equal the address of a
// plain object in the same bucket.
CadHashItem* vardoa_findAllHashCadTable(const CadHashTable* t, uint64_t key) {
  if (!t || key == 0 || t->size <= 0) return nullptr;
  for (CadHashItem* it = t->buckets[key & uint64_t(t->size - 1)]; it; it = it->next)
    if (it->key == key && !it->edge) return it;
  return nullptr;
}

// The result points into the stored item, so writing through it changes the table.
int32_t* vardoa_findHashCadTable(const CadHashTable* t, uint64_t key) {
  CadHashItem* it = vardoa_findAllHashCadTable(t, key);
  return it ? it->v : nullptr;
}

int vardoa_addHashCadTable(CadHashTable* t, uint64_t key, const int32_t* v) {
  if (!t || key == 0 || !v) return 1;
  if (vardoa_findAllHashCadTable(t, key)) return 2;
  CadHashItem* it = new_item(*t, key, key);
  if (!it) return 1;
  it->v[0] = v[0], it->v[1] = v[1];
  return 0;
}

int vardoa_addLinkHashCadTable(CadHashTable* t, uint64_t key, void* datum) {
  CadHashItem* it = vardoa_findAllHashCadTable(t, key);
  if (!it) return 0;
  auto* l = static_cast<CadHashLink*>(std::malloc(sizeof(CadHashLink)));
  if (!l) return 0;
  *l = CadHashLink{datum, it->links};
  it->links = l;
  return 1;
}

void vardoa_statHashCadTable(const CadHashTable* t) {
  if (!t) return;
  // A bucket of n items counts n - 1 collisions, and the mean is taken over buckets with at least
  // two. Buckets of 3, 1, 0 and 2 items give 3 collisions, worst 2, mean 1.5 and one empty.
  long long collisions = 0, empty = 0, worst = 0, crowded = 0;
  for (int64_t i = 0; i < t->size; ++i) {
    long long n = 0;
    for (const CadHashItem* it = t->buckets[i]; it; it = it->next) ++n;
    if (n == 0) ++empty;
    if (n > 1) {
      collisions += n - 1;
      ++crowded;
      worst = std::max(worst, n - 1);
    }
  }
  std::printf("    Number of objects    %lld Table size %lld\n", (long long)t->items, (long long)t->size);
  std::printf("    Number of collisions %lld\n", collisions);
  std::printf("    Number of empty box  %lld\n", empty);
  std::printf("    Maximum number of collisons for a key %lld\n", worst);
  std::printf("    Mean    number of collisons for a key %2.2lf\n",
              crowded > 0 ? double(collisions) / double(crowded) : 0.0);
}

int vardoa_addHashCadEdge(CadHashTable* t, ego edge, const int32_t* pair) {
  EdgeKey k;
  if (!t || !pair || !edge_key(edge, k)) return 1;
  if (find_edge(t, k)) return 2;
  // The bucket key must be the same sum that find_edge uses, otherwise the stored edge would not
  // be found again.
  CadHashItem* it = new_item(*t, k.a + k.b, k.a + k.b);
  if (!it) return 1;
  it->v[0] = pair[0], it->v[1] = pair[1];
  it->edge = edge;
  it->a = k.a, it->b = k.b;
  it->t[0] = k.t[0], it->t[1] = k.t[1];
  it->len = k.len;
  return 0;
}

int32_t* vardoa_findHashCadEdge(const CadHashTable* t, ego edge, int32_t* pair, ego* found) {
  EdgeKey k;
  if (!t || !edge_key(edge, k)) return nullptr;
  CadHashItem* it = find_edge(t, k);
  if (!it) return nullptr;
  if (pair) pair[0] = it->v[0], pair[1] = it->v[1];
  if (found) *found = it->edge;
  return it->v;
}
