/*
 * Keeps three hashed containers: an edge table keyed by an ordered pair of integers and carrying a
 * type and a reference, a gather table from one integer to another, and a marking set of integers
 * from 0 to n. Both tables chain items from power-of-two bucket arrays and draw them from pooled
 * blocks, so freeing the pools releases the entries without walking the chains. Listing and
 * counting go through one walk that passes over edges of type 0. The hashefr_ functions turn table
 * results into output arguments, and the handle forms accept a pointer to the table pointer. The
 * marking set needs its range set after creation and before values are added.
 */
#include "support/vardoa_hash.hpp"

#include "support/vardoa_lines.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

using std::size_t;

// Items in each pool after the first, whose size comes from the constructor's m.
constexpr size_t kLaterPool = 100001;

// The largest power of two not above n (n >= 1).
int floor_pow2(int n) {
  // Comparing with n / 2 before doubling keeps p within n, so the doubling cannot overflow. For n
  // = 1000, p stops at 512 because 512 > 500.
  int p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

// Cap exponent of the edge table's bucket count: 18 for m < 1; otherwise the natural logarithm of
// m truncated to an integer, divided by ln 2, truncated again, and at least 18.
int cap_exponent(int m) {
  if (m < 1) return 18;
  // The inner truncation comes before the division and changes the result. For m = 10,000,000 the
  // logarithm 16.1 becomes 16, and 16 / 0.693 = 23.08 gives 23. The largest int gives 21 / 0.693 =
  // 30.3, hence 30, so shifting 1 by the result fits an int.
  const double t = std::trunc(std::log(double(m))) / std::log(2.0);
  return t < 18.0 ? 18 : int(std::trunc(t));
}

// The mask replaces a remainder and works only because nbuck is a power of two. Unsigned
// arithmetic wraps, so large or negative numbers still land in a bucket. The order of the pair
// counts: with 8 buckets, (1,2) gives 6 and (2,1) gives 9 & 7 = 1.
std::uint32_t bucket3(int i1, int i2, int nbuck) {
  return (std::uint32_t(i2) + 4u * std::uint32_t(i1)) & std::uint32_t(nbuck - 1);
}

void full_table_message() { std::fputs("  ## HASHTABLE FATAL ERROR: FULL HASH TABLE \n", stderr); }

// Allocates a block of `count` items and puts it in front of the pool list; its items are handed
// out in address order as they are needed, so that a first pool sized for the largest use costs only
// the pages the table fills. False when the allocation fails.
template <class Table, class Item, class Pool>
bool add_pool(Table* t, size_t count) {
  Item* items = new (std::nothrow) Item[count];
  if (items == nullptr) return false;
  Pool* node = new (std::nothrow) Pool{items, t->pools};
  // The table is not touched until both allocations have succeeded, so a failure here leaves it as
  // it was.
  if (node == nullptr) {
    delete[] items;
    return false;
  }
  t->pools = node;
  ++t->npool;
  // Overwriting the fresh range loses nothing, because take_item asks for a new pool only when the
  // previous range is used up.
  t->fresh = items;
  t->fresh_end = items + count;
  return true;
}

// An item for a new entry: a removed one, else the next untouched one of the newest pool, else the
// first of a later pool; null when that pool cannot be allocated.
template <class Table, class Item, class Pool>
Item* take_item(Table* t) {
  // Reused items come first, so a table with balanced removals and additions does not grow. The
  // item returned still holds old contents; the caller must fill every field, including next.
  // Items never move, since a later pool is a separate block.
  if (Item* it = t->free) {
    t->free = it->next;
    return it;
  }
  if (t->fresh == t->fresh_end && !add_pool<Table, Item, Pool>(t, kLaterPool)) return nullptr;
  return t->fresh++;
}

template <class Pool>
void free_pools(Pool* p) {
  while (p != nullptr) {
    // The link has to be read before its node is deleted.
    Pool* next = p->next;
    delete[] p->items;
    delete p;
    p = next;
  }
}

// Takes an item from the free list, allocating a later pool when it is empty; null on failure
// (after the full-table message).
Hash3Item* take3(Hash3Table* t) {
  Hash3Item* it = take_item<Hash3Table, Hash3Item, Hash3Pool>(t);
  if (it == nullptr) full_table_message();
  return it;
}

// Puts the item at the head of its chain, so the newest entry of a bucket is found and listed
// first. It does not look for an existing pair; vardoa_addHash3Table does that before calling.
void link3(Hash3Table* t, Hash3Item* it, int i1, int i2, int typ, int ref) {
  it->i1 = i1;
  it->i2 = i2;
  it->typ = typ;
  it->ref = ref;
  Hash3Item*& head = t->heads[bucket3(i1, i2, t->nbuck)];
  it->next = head;
  head = it;
  ++t->nedge;
}

// Visits the feature edges in table order (buckets from 0, each chain from its head) until `f`
// returns false.
template <class F>
void each_feature(const Hash3Table* t, F&& f) {
  for (int b = 0; b < t->nbuck; ++b)
    for (const Hash3Item* it = t->heads[b]; it != nullptr; it = it->next)
      if (it->typ != 0 && !f(*it)) return;
}

// Counts by walking all buckets, because nedge also includes the edges of type 0.
int feature_count(const Hash3Table* t) {
  int n = 0;
  each_feature(t, [&n](const Hash3Item&) {
    ++n;
    return true;
  });
  return n;
}

// Writes four integers per edge, the last two zero, and optionally its reference and type. Returns
// 2 only when one more feature turns up after max rows: with max = 2 and three features, two rows
// are written and n = 2. Exactly max features is a success.
int list_features(const Hash3Table* t, int max, int& n, int* edges, int* refs, int* types) {
  n = 0;
  if (t == nullptr) return 0;
  bool over = false;
  each_feature(t, [&](const Hash3Item& it) {
    if (n >= max) {
      over = true;
      return false;
    }
    const size_t r = size_t(n);
    edges[4 * r] = it.i1;
    edges[4 * r + 1] = it.i2;
    edges[4 * r + 2] = 0;
    edges[4 * r + 3] = 0;
    if (refs != nullptr) refs[r] = it.ref;
    if (types != nullptr) types[r] = it.typ;
    ++n;
    return true;
  });
  if (over) return 2;
  // Reached only with a complete list; after an overflow the third and fourth columns keep their
  // zeros.
  vardoa_TopoLine(std::numeric_limits<int32_t>::max(), n, Cols<int32_t>(edges, 4));
  return 0;
}

// Two passes, one to size the array and one to fill it, so the table must not change in between.
// The result comes from calloc and the caller releases it with free. Null with n = 0 stands alike
// for no table, no feature edge and a failed allocation. Width 3 adds the reference; width 4
// leaves its last two columns at zero.
int* feature_rows(const Hash3Table* t, int& n, int width) {
  n = 0;
  if (t == nullptr) return nullptr;
  const int count = feature_count(t);
  if (count == 0) return nullptr;
  int* rows = static_cast<int*>(std::calloc(size_t(count) * size_t(width), sizeof(int)));
  if (rows == nullptr) return nullptr;
  size_t r = 0;
  each_feature(t, [&](const Hash3Item& it) {
    rows[r * size_t(width)] = it.i1;
    rows[r * size_t(width) + 1] = it.i2;
    if (width == 3) rows[r * 3 + 2] = it.ref;
    ++r;
    return true;
  });
  n = count;
  return rows;
}

}  // namespace

// ---- Edge table -------------------------------------------------------------------------------

int vardoa_sizeHash3Table(int n, int m, int& p) {
  // Gives p, the power of two for n, and returns the bucket count, which is p limited by the cap.
  // For n = m = 1,000,000, p is 524288 and the cap is 2^18, so 262144 buckets are used. Both are 0
  // when n is not positive.
  p = n > 0 ? floor_pow2(n) : 0;
  return n > 0 ? std::min(p, 1 << cap_exponent(m)) : 0;  // the exponent is at most 30
}

Hash3Table* vardoa_newHash3Table(int n, int m) {
  if (n <= 0) return nullptr;
  int p = 0;
  const int b = vardoa_sizeHash3Table(n, m, p);
  Hash3Table* t = new (std::nothrow) Hash3Table{b, p, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
  if (t == nullptr) return nullptr;
  // Only the B heads in use are written; the rest of the P allocated stay untouched.
  t->heads = static_cast<Hash3Item**>(std::malloc(size_t(p) * sizeof(Hash3Item*)));
  // With a positive m the first pool has room for m + 1 edges, so later pools are needed only
  // beyond that; otherwise it holds 1001.
  const size_t first = m >= 1 ? size_t(m) + 1 : 1001;
  if (t->heads == nullptr || !add_pool<Hash3Table, Hash3Item, Hash3Pool>(t, first)) {
    // A failed add_pool leaves no pool behind, so only the heads and the table itself remain to be
    // released; free accepts null heads.
    std::free(t->heads);
    delete t;
    return nullptr;
  }
  // malloc leaves the heads undefined and every lookup reads one, so the buckets in use must be
  // cleared. The mask in bucket3 never selects a head beyond them.
  std::fill(t->heads, t->heads + b, nullptr);
  return t;
}

// The result is always null, so a caller can free the table and clear its pointer in one
// assignment, as uti_freehashefr_ does.
Hash3Table* vardoa_freeHash3Table(Hash3Table* t) {
  if (t == nullptr) return nullptr;
  free_pools(t->pools);
  std::free(t->heads);
  delete t;
  return nullptr;
}

// Matches the pair in the given order only. The type and reference of the returned item may be
// changed in place, but its two numbers choose its bucket, so changing them would make it
// unfindable.
Hash3Item* vardoa_findHash3Table(const Hash3Table* t, int i1, int i2) {
  if (t == nullptr) return nullptr;
  for (Hash3Item* it = t->heads[bucket3(i1, i2, t->nbuck)]; it != nullptr; it = it->next)
    if (it->i1 == i1 && it->i2 == i2) return it;
  return nullptr;
}

// Meant for two calls per pair: stage 1 requests the bucket's head, and any other stage reads that
// head and requests the first item. The second call itself loads the head, so it gains from some
// work in between.
void vardoa_prefetchHash3Table(const Hash3Table* t, int i1, int i2, int stage) {
  if (t == nullptr || i1 < 1 || i2 < 1) return;
  Hash3Item* const* head = &t->heads[bucket3(i1, i2, t->nbuck)];
  if (stage == 1) {
    __builtin_prefetch(head);
  } else if (*head != nullptr) {
    __builtin_prefetch(*head);
  }
}

// Returns 0 when added, 2 when the pair is present (its type and reference stay as they are) and 1
// when memory runs out. A missing table also gives 0.
int vardoa_addHash3Table(Hash3Table* t, int i1, int i2, int type, int ref) {
  if (t == nullptr) return 0;
  if (vardoa_findHash3Table(t, i1, i2) != nullptr) return 2;
  Hash3Item* it = take3(t);
  if (it == nullptr) return 1;
  link3(t, it, i1, i2, type, ref);
  return 0;
}

int vardoa_remHash3Table(Hash3Table* t, int i1, int i2, int* record) {
  if (t == nullptr) return 1;
  // link addresses the pointer that leads to the current item, either the bucket head or the
  // previous item's next, so unlinking is the same in both places.
  Hash3Item** link = &t->heads[bucket3(i1, i2, t->nbuck)];
  for (Hash3Item* it = *link; it != nullptr; link = &it->next, it = it->next) {
    if (it->i1 != i1 || it->i2 != i2) continue;
    *link = it->next;
    if (record != nullptr) {
      record[0] = it->i1;
      record[1] = it->i2;
      record[2] = it->typ;
      record[3] = it->ref;
    }
    // The item's next may be reused only now, after the chain has been joined around it.
    it->next = t->free;
    t->free = it;
    --t->nedge;
    return 0;
  }
  return 1;
}

int* vardoa_efrHash3Table(const Hash3Table* t, int& n) { return feature_rows(t, n, 3); }
int* vardoa_efrHash4Table(const Hash3Table* t, int& n) { return feature_rows(t, n, 4); }

int vardoa_maxRefLine(const Hash3Table* t) {
  if (t == nullptr) return 0;
  bool any = false;
  int best = 0;
  each_feature(t, [&](const Hash3Item& it) {
    // The first reference is taken as it is, so negative ones count: -5 and -2 give -2, not 0.
    // Zero is returned when there is no feature edge.
    best = any ? std::max(best, it.ref) : it.ref;
    any = true;
    return true;
  });
  return best;
}

// Renumbers the endpoints through newnum, indexed from the old number minus 1: with newnum = {3,
// 2, 1}, edge (1,3) becomes (3,1). New numbers mean new buckets, so the edges are first copied out
// and then linked again; relinking during the walk could meet an edge twice. Edges with an
// endpoint below 1 are dropped.
int vardoa_cmpHash3Table(Hash3Table* t, const int* newnum) {
  if (t == nullptr) return 0;
  // The extra row keeps the request above zero bytes, for which malloc may return null. On failure
  // the table is still unchanged.
  int* buf = static_cast<int*>(std::malloc(4 * (size_t(std::max(t->nedge, 0)) + 1) * sizeof(int)));
  if (buf == nullptr) return 1;
  size_t nbuf = 0;
  // the first item of the chain sixteen buckets on asked of the memory ahead (changes nothing)
  constexpr int kAhead = 16;
  for (int b = 0; b < t->nbuck; ++b) {
    if (b + kAhead < t->nbuck && t->heads[b + kAhead] != nullptr) __builtin_prefetch(t->heads[b + kAhead]);
    Hash3Item* it = t->heads[b];
    t->heads[b] = nullptr;
    while (it != nullptr) {
      Hash3Item* next = it->next;
      if (it->i1 > 0 && it->i2 > 0 && nbuf < size_t(std::max(t->nedge, 0))) {
        buf[4 * nbuf] = newnum[it->i1 - 1];
        buf[4 * nbuf + 1] = newnum[it->i2 - 1];
        buf[4 * nbuf + 2] = it->typ;
        buf[4 * nbuf + 3] = it->ref;
        ++nbuf;
      }
      it->next = t->free;
      t->free = it;
      it = next;
    }
  }
  // link3 counts the edges again from zero. The items just released cover every saved row, so
  // take3 can serve them from the free list.
  t->nedge = 0;
  for (size_t r = 0; r < nbuf; ++r) {
    Hash3Item* it = take3(t);
    if (it == nullptr) {
      kline("  ## ERROR: HASH TAB CANNOT ADD ");
      continue;
    }
    link3(t, it, buf[4 * r], buf[4 * r + 1], buf[4 * r + 2], buf[4 * r + 3]);
  }
  std::free(buf);
  return 0;
}

// Marks the endpoints of feature edges: edge (4,7) sets index[3] = 4 and index[6] = 7, and the
// same places of tag to -1. Other entries are not written, so the caller initialises both arrays,
// which must reach the largest endpoint.
int vardoa_setHash3Table(const Hash3Table* t, int* index, int* tag) {
  if (t == nullptr || index == nullptr) return 1;
  each_feature(t, [&](const Hash3Item& it) {
    for (int v : {it.i1, it.i2}) {
      if (v < 1) continue;
      index[v - 1] = v;
      if (tag != nullptr) tag[v - 1] = -1;
    }
    return true;
  });
  return 0;
}

// The second parameter is not read; max alone limits the rows.
int vardoa_getDistLines(const Hash3Table* t, const int&, const int& max, int& n, int* edges, int* refs,
                        int* types) {
  return list_features(t, max, n, edges, refs, types);
}

int vardoa_getDistLines0(const Hash3Table* t, const int&, const int& max, int& n, int* edges) {
  return list_features(t, max, n, edges, nullptr, nullptr);
}

// Packs two integers per edge, unlike the four-column lists, and leaves out vardoa_TopoLine. On
// overflow it returns 2 with the first max pairs written.
int vardoa_getLineEdges(const Hash3Table* t, const int&, const int& max, int& n, int* pairs) {
  n = 0;
  if (t == nullptr) return 0;
  bool over = false;
  each_feature(t, [&](const Hash3Item& it) {
    if (n >= max) {
      over = true;
      return false;
    }
    pairs[2 * size_t(n)] = it.i1;
    pairs[2 * size_t(n) + 1] = it.i2;
    ++n;
    return true;
  });
  return over ? 2 : 0;
}

int vardoa_getNbrDistLines(const Hash3Table* t, int& n) {
  n = t != nullptr ? feature_count(t) : 0;
  return 0;
}

// ---- Kernel bodies ----------------------------------------------------------------------------

void hashefr_ini(Hash3Table*& slot, int n, int m) { slot = vardoa_newHash3Table(n, m); }

// A missing edge and an edge of type 0 both give type 0; only found tells them apart.
void hashefr_fnd(const Hash3Table* t, int i1, int i2, int& found, int& type) {
  const Hash3Item* it = vardoa_findHash3Table(t, i1, i2);
  found = it != nullptr ? 1 : 0;
  type = it != nullptr ? it->typ : 0;
}

void hashefr_fndref(const Hash3Table* t, int i1, int i2, int& found, int& ref) {
  const Hash3Item* it = vardoa_findHash3Table(t, i1, i2);
  found = it != nullptr ? 1 : 0;
  // On a miss ref keeps the caller's value, whereas hashefr_fnd resets its type.
  if (it != nullptr) ref = it->ref;
}

void hashefr_vfnd(const Hash3Table* t, int i1, int i2, int& found, int* record) {
  record[0] = i1;
  record[1] = i2;
  const Hash3Item* it = vardoa_findHash3Table(t, i1, i2);
  found = it != nullptr ? 1 : 0;
  // The pair is written to the record in either case, the type and reference only on a hit.
  if (it != nullptr) {
    record[2] = it->typ;
    record[3] = it->ref;
  }
}

void hashefr_typ(Hash3Table* t, int i1, int i2, int& found, int type) {
  Hash3Item* it = vardoa_findHash3Table(t, i1, i2);
  found = it != nullptr ? 1 : 0;
  // Setting type 0 keeps the edge in the table but takes it out of every feature list and count.
  if (it != nullptr) it->typ = type;
}

void hashefr_setref(Hash3Table* t, int i1, int i2, int& found, int ref) {
  Hash3Item* it = vardoa_findHash3Table(t, i1, i2);
  found = it != nullptr ? 1 : 0;
  if (it != nullptr) it->ref = ref;
}

void hashefr_vupd(Hash3Table* t, int i1, int i2, int& found, int type, int ref) {
  // The message comes before the lookup, so it also appears for an edge that is not in the table.
  if (t != nullptr && type != 0 && ref == 0)
    kprintf("  ## WARNING: GLOVUPDHASHEFR: FEATURE EDGE %d %d SET TO TYPE %d WITH REFERENCE %d\n", i1, i2,
            type, ref);
  Hash3Item* it = vardoa_findHash3Table(t, i1, i2);
  found = it != nullptr ? 1 : 0;
  if (it != nullptr) {
    it->typ = type;
    it->ref = ref;
  }
}

void hashefr_add(Hash3Table* t, int i1, int i2, int type, int ref, int& ierr) {
  ierr = vardoa_addHash3Table(t, i1, i2, type, ref);
}

void hashefr_rem(Hash3Table* t, int i1, int i2, int* record, int& ierr) {
  // A missing table gives 0 here, although vardoa_remHash3Table would return 1, so 1 means the
  // edge was not found.
  ierr = t != nullptr ? vardoa_remHash3Table(t, i1, i2, record) : 0;
}

// ---- Handle forms -----------------------------------------------------------------------------

void uti_inihashefr_(Hash3Table** handle, const int& n, const int& m) {
  // The handle is overwritten without a look at its value, so a table it already holds must be
  // freed first.
  if (handle != nullptr) *handle = vardoa_newHash3Table(n, m);
}

void uti_freehashefr_(Hash3Table** handle) {
  if (handle != nullptr) *handle = vardoa_freeHash3Table(*handle);
}

void uti_fndhashefr_(Hash3Table** handle, const int& i1, const int& i2, int& found, int& type) {
  hashefr_fnd(handle != nullptr ? *handle : nullptr, i1, i2, found, type);
}

// Edges added through this form carry reference 0.
void uti_addhashefr_(Hash3Table** handle, const int& i1, const int& i2, const int& type, int& ierr) {
  hashefr_add(handle != nullptr ? *handle : nullptr, i1, i2, type, 0, ierr);
}

void uti_remhashefr_(Hash3Table** handle, const int& i1, const int& i2, int* record, int& ierr) {
  hashefr_rem(handle != nullptr ? *handle : nullptr, i1, i2, record, ierr);
}

void hshgetdlines_(Hash3Table** handle, const int& nbv, const int& max, int& n, int* edges, int* refs,
                   int* types, int& ierr) {
  // Without a table n is not written, so the caller must test ierr before using it.
  if (handle == nullptr || *handle == nullptr) {
    ierr = 1;
    return;
  }
  ierr = vardoa_getDistLines(*handle, nbv, max, n, edges, refs, types);
}

// ---- Gather table -----------------------------------------------------------------------------

Hash2Table* vardoa_newHash2Table(int n, int m) {
  if (n <= 0) return nullptr;
  // The bucket count follows n alone; the cap of the edge table does not apply.
  const int b = floor_pow2(n);
  Hash2Table* t = new (std::nothrow) Hash2Table{b, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
  if (t == nullptr) return nullptr;
  t->heads = new (std::nothrow) Hash2Item*[size_t(b)];
  const size_t first = m >= 1 ? size_t(m) + 1 : 1001;
  if (t->heads == nullptr || !add_pool<Hash2Table, Hash2Item, Hash2Pool>(t, first)) {
    delete[] t->heads;
    delete t;
    return nullptr;
  }
  std::fill(t->heads, t->heads + b, nullptr);
  return t;
}

Hash2Item* vardoa_findHash2Table(const Hash2Table* t, const int& key) {
  if (t == nullptr) return nullptr;
  // The unsigned conversion gives a negative key a valid bucket: with 8 buckets, -1 goes to bucket
  // 7.
  for (Hash2Item* it = t->heads[std::uint32_t(key) & std::uint32_t(t->nbuck - 1)]; it != nullptr; it = it->next)
    if (it->key == key) return it;
  return nullptr;
}

// The pair is key, then value. A key already present keeps its old value and gives 2.
int vardoa_addHash2Table(Hash2Table* t, const int* pair) {
  if (t == nullptr) return 0;
  if (vardoa_findHash2Table(t, pair[0]) != nullptr) return 2;
  Hash2Item* it = take_item<Hash2Table, Hash2Item, Hash2Pool>(t);
  if (it == nullptr) {
    full_table_message();
    return 1;
  }
  it->key = pair[0];
  it->value = pair[1];
  Hash2Item*& head = t->heads[std::uint32_t(pair[0]) & std::uint32_t(t->nbuck - 1)];
  it->next = head;
  head = it;
  ++t->nitem;
  return 0;
}

int vardoa_freeHash2Table(Hash2Table* t) {
  if (t == nullptr) return 0;
  free_pools(t->pools);
  delete[] t->heads;
  delete t;
  return 0;
}

void vardoa_statHash2Table(const Hash2Table* t) {
  if (t == nullptr) return;
  vardoa_printChainStats(t->heads, t->nbuck);
}

// ---- Marking set ------------------------------------------------------------------------------

void uti_newstatichash_(StaticHash** handle) {
  if (handle == nullptr) return;
  *handle = new (std::nothrow) StaticHash;
  if (*handle != nullptr) {
    (*handle)->mask = 0;
    (*handle)->n = 0;
    (*handle)->bits = nullptr;
  }
}

void uti_inistatichash_(StaticHash** handle, const int& n) {
  if (handle == nullptr || *handle == nullptr) return;
  StaticHash* s = *handle;
  std::free(s->bits);
  s->bits = nullptr;
  // Clearing the mask empties all 32 buckets at once, since a bucket's count and values are read
  // only when its bit is set.
  s->mask = 0;
  s->n = std::max(n, 0);
}

// Values go to the bucket given by their low five bits until one bucket overflows; from then on a
// bitmap over 0..n holds the whole set. Repeated values are not detected in a bucket and take a
// slot each.
void uti_addstatichash_(StaticHash** handle, const int& v, int& ierr) {
  ierr = 1;
  if (handle == nullptr || *handle == nullptr) return;
  StaticHash* s = *handle;
  if (v < 0 || v > s->n) return;  // outside the set's range: never written
  ierr = 0;
  // Eight values share a byte: 19 is bit 3 of byte 2.
  auto setbit = [s](int x) { s->bits[x / 8] = static_cast<unsigned char>(s->bits[x / 8] | (1u << (x % 8))); };
  if (s->bits != nullptr) {
    setbit(v);
    return;
  }
  const int k = v & 31;
  int* bk = s->bucket[k];
  if ((s->mask & (1u << k)) == 0) {
    s->mask |= 1u << k;
    // Slot 0 holds the count and slots 1 to 511 the values. The first use of a bucket sets the
    // count, so no earlier clearing is needed.
    bk[0] = 1;
    bk[1] = v;
    return;
  }
  ++bk[0];
  if (bk[0] <= 511) {
    bk[bk[0]] = v;
    return;
  }
  std::fprintf(stderr,
               "  ## ERROR: STATICHASH: THE HASH STATIC TAB IS FULL: ALLOCATING STANDARD MARK FOR %d ENTITIES\n",
               s->n);
  // n / 8 + 1 bytes include n itself: n = 16 needs bit 0 of byte 2, hence 3 bytes.
  s->bits = static_cast<unsigned char*>(std::calloc(size_t(s->n) / 8 + 1, 1));
  if (s->bits == nullptr) {
    std::fputs("  ## ERROR: STATICHAS: FATAL ERROR: ALLOCATION FAILED ! => MUST EXIT\n", stderr);
    vardoa_internalexit_();
  }
  // Every bucket is copied, not just the full one, because lookups consult only the bitmap once it
  // exists.
  for (int b = 0; b < 32; ++b) {
    if ((s->mask & (1u << b)) == 0) continue;
    // The count has already been raised to 512 for the value that did not fit, so it is limited to
    // the slots really filled; that value is marked after the loop.
    const int cnt = std::min(s->bucket[b][0], 511);
    for (int i = 1; i <= cnt; ++i) setbit(s->bucket[b][i]);
  }
  setbit(v);
}

void uti_findstatichash_(StaticHash** handle, const int& v, int& found) {
  found = 0;
  if (handle == nullptr || *handle == nullptr) return;
  const StaticHash* s = *handle;
  if (s->bits != nullptr) {
    // The range test keeps the read inside the bitmap; a value outside 0..n is reported as absent.
    if (v >= 0 && v <= s->n) found = (s->bits[v / 8] >> (v % 8)) & 1;
    return;
  }
  const int k = v & 31;
  if ((s->mask & (1u << k)) == 0) return;
  for (int i = std::min(s->bucket[k][0], 511); i >= 1; --i)
    if (s->bucket[k][i] == v) {
      found = 1;
      return;
    }
}

void uti_resstatichash_(StaticHash** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  std::free((*handle)->bits);
  (*handle)->bits = nullptr;
}

void uti_freestatichash_(StaticHash** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  std::free((*handle)->bits);
  delete *handle;
  *handle = nullptr;
}
