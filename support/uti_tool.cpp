/*
 * Keeps growable lists as chains of fixed-size chunks, a chained hash table whose items and values
 * live in pools, and parsers that turn text into number arrays. A list grows at its head, and a
 * flattening step copies the chain into one malloc'd array; the parsers build such a list, flatten
 * it and free it. The hash table takes items from a free list threaded through its item pools and
 * values from the newest key pool. Removed items go back to the free list, while their values stay
 * in the key pool until the table is freed. The utif_ forms wrap the table calls behind a handle
 * and an error code.
 */
#include "support/uti_tool.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using std::size_t;

// The value array is left uninitialised; count tells how much of it may be read.
template <class T>
T* new_chunk(T* next) {
  T* c = new (std::nothrow) T;
  if (c != nullptr) {
    c->count = 0;
    c->next = next;
  }
  return c;
}

// Appends v; false (list unchanged) when a new chunk cannot be allocated.
template <class T, class V>
bool push(T*& head, V v) {
  // Since a chunk is added just when the head is full, the chunks behind the head hold 1024
  // values. The 1025th value opens a new head with count 1.
  if (head == nullptr || head->count >= kTupleChunk) {
    T* c = new_chunk<T>(head);
    if (c == nullptr) return false;
    head = c;
  }
  head->val[head->count++] = v;
  return true;
}

// Reads next before deleting the chunk that holds it. The null result lets a caller overwrite its
// head pointer in the same statement.
template <class T>
T* free_chunks(T* head) {
  while (head != nullptr) {
    T* next = head->next;
    delete head;
    head = next;
  }
  return nullptr;
}

// Sums in 64 bits and clamps at INT_MAX, so the int result cannot wrap to a negative size.
template <class T>
int size_of(const T* head) {
  std::int64_t n = 0;
  for (const T* c = head; c != nullptr; c = c->next) n += c->count;
  return int(std::min<std::int64_t>(n, INT_MAX));
}

// Null means either an empty list or a failed allocation, and count is 0 in both cases. With 1500
// values, out[0] to out[475] hold the last 476 values and the first 1024 follow.
template <class V, class T>
V* flatten(const T* head, int* count) {
  const int n = size_of(head);
  if (count != nullptr) *count = 0;
  if (n == 0) return nullptr;
  V* out = static_cast<V*>(std::malloc(size_t(n) * sizeof(V)));
  if (out == nullptr) return nullptr;
  size_t k = 0;
  // The k < n bounds matter when size_of has clamped the total: the chain is then longer than the
  // array.
  for (const T* c = head; c != nullptr && k < size_t(n); c = c->next)
    for (int i = 0; i < c->count && k < size_t(n); ++i) out[k++] = c->val[i];
  if (count != nullptr) *count = n;
  return out;
}

// Largest power of two not above n, for n >= 1. Comparing with n / 2 stops before p * 2 could
// overflow: for n = 100, p reaches 64 and stops because 64 > 50.
int floor_pow2(int n) {
  int p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

// The unsigned sum may wrap harmlessly, and the mask replaces a modulo because nbuck is a power of
// two. Key {3, 5, 7} with 16 buckets gives 12 + 5 + 7 = 24, bucket 8. The type is left out of the
// hash, so a search over any type needs one bucket only.
std::uint32_t hybrid_bucket(const HybridHashTable* t, int klen, const int* key) {
  std::uint32_t h = 4u * std::uint32_t(key[0]);
  for (int i = 1; i < klen; ++i) h += std::uint32_t(key[i]);
  return h & std::uint32_t(t->nbuck - 1);
}

// Both allocations are made before the table is touched, so a failure leaves it unchanged. The
// count must be at least 1, because the last item is linked to the old free list.
bool add_item_pool(HybridHashTable* t, size_t count) {
  HybridHashItem* items = new (std::nothrow) HybridHashItem[count];
  if (items == nullptr) return false;
  HybridItemPool* node = new (std::nothrow) HybridItemPool{items, t->pools};
  if (node == nullptr) {
    delete[] items;
    return false;
  }
  for (size_t i = 0; i + 1 < count; ++i) items[i].next = &items[i + 1];
  items[count - 1].next = t->free;
  t->free = items;
  t->pools = node;
  ++t->npool;
  return true;
}

// The new pool becomes the head of the chain, the one place insertion looks for room; space left
// in older pools is not used again.
bool add_key_pool(HybridHashTable* t, size_t count) {
  int* buf = new (std::nothrow) int[count];
  if (buf == nullptr) return false;
  HybridKeyPool* node = new (std::nothrow) HybridKeyPool{0, std::int64_t(count), buf, t->keys};
  if (node == nullptr) {
    delete[] buf;
    return false;
  }
  t->keys = node;
  return true;
}

// Expects the multiplier after doubling: the first growth asks for 200000 entries and arrives here
// with mul 2, so the size printed is 200000.
void grow_message(int mul) {
  std::fprintf(stderr, "  ## HASHTABLE FATAL ERROR: FULL HASH TABLE NCALL %d SIZE %lld \n", mul,
               100000LL * (long long)mul);
}

// Other white space, such as a newline, does not cut a token.
bool is_sep(char c) { return c == ' ' || c == '\t' || c == ','; }

// Cuts text into its non-empty tokens.
std::vector<std::string> tokens(const char* text) {
  std::vector<std::string> out;
  const size_t len = std::strlen(text);
  size_t i = 0;
  while (i < len) {
    while (i < len && is_sep(text[i])) ++i;
    // After trailing separators i equals len, so j equals i and no empty token is stored.
    size_t j = i;
    while (j < len && !is_sep(text[j])) ++j;
    if (j > i) out.emplace_back(text + i, j - i);
    i = j;
  }
  return out;
}

}  // namespace

// ---- Tuples -----------------------------------------------------------------------------------

Tuple* uti_NewTuple() { return new_chunk<Tuple>(nullptr); }

// push changes the local head, so the caller must keep the returned pointer; the old one would
// miss a newly added chunk.
Tuple* uti_AddTuple(int value, Tuple* head) {
  push(head, value);
  return head;
}

Tuple* uti_FreeTuple(Tuple* head) { return free_chunks(head); }
int uti_GetTupleSize(const Tuple* head) { return size_of(head); }
int* uti_GetTupleArray(const Tuple* head, int* count) { return flatten<int>(head, count); }

RealTuple* uti_NewRealTuple() { return new_chunk<RealTuple>(nullptr); }

RealTuple* uti_AddRealTuple(double value, RealTuple* head) {
  push(head, value);
  return head;
}

RealTuple* uti_FreeRealTuple(RealTuple* head) { return free_chunks(head); }
int uti_GetRealTupleSize(const RealTuple* head) { return size_of(head); }
double* uti_GetRealTupleArray(const RealTuple* head, int* count) { return flatten<double>(head, count); }

// Values appear in the order of the flattened array, and a null list prints just the newline.
void uti_PrintRealTuple(const RealTuple* head) {
  for (const RealTuple* c = head; c != nullptr; c = c->next)
    for (int i = 0; i < c->count; ++i) std::printf(" %lg ", c->val[i]);
  std::printf("\n");
}

// ---- Hybrid hash table ------------------------------------------------------------------------

HybridHashTable* uti_NewHybridHashTable(int n, int m) {
  if (n <= 0) return nullptr;
  const int nb = floor_pow2(n);
  HybridHashTable* t = new (std::nothrow) HybridHashTable{nb, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr};
  if (t == nullptr) return nullptr;
  const size_t first = m > 0 ? size_t(m) : 1000;
  // The trailing parentheses set every bucket to null. If a later allocation fails, the free
  // function copes with the partly built table, since its pointers start as null.
  t->heads = new (std::nothrow) HybridHashItem*[size_t(nb)]();
  if (t->heads == nullptr || !add_item_pool(t, first + 1) || !add_key_pool(t, first)) return uti_FreeHybridHashTable(t);
  return t;
}

HybridHashItem* uti_AddHybridHashTab(HybridHashTable* t, int type, int nstored, int klen, const int* values) {
  if (t == nullptr || values == nullptr) return nullptr;
  // Type and both counts are stored in int8_t, hence the limit of 127.
  if (type < 1 || type > 127 || klen < 1 || nstored < klen || nstored > 127) return nullptr;
  const std::uint32_t b = hybrid_bucket(t, klen, values);
  // Growth does not depend on the first pool size: successive item pools get 200001, 400001,
  // 800001 items and so on.
  if (t->free == nullptr) {
    const int prev = t->itemmul;
    t->itemmul *= 2;
    if (!add_item_pool(t, 200000 * size_t(prev) + 1)) {
      grow_message(t->itemmul);
      return nullptr;
    }
  }
  // An item's values must be contiguous, so a pool with too little room is passed over even when
  // it is not full.
  if (t->keys == nullptr || t->keys->free < nstored) {
    const int prev = t->keymul;
    t->keymul *= 2;
    if (!add_key_pool(t, 200000 * size_t(prev))) {
      grow_message(t->keymul);
      return nullptr;
    }
  }
  // Nothing can fail from here on. Both pools are secured before an item is unlinked, so a failed
  // growth leaves the bucket chains and the item count as they were.
  HybridHashItem* it = t->free;
  t->free = it->next;
  HybridKeyPool* kp = t->keys;
  it->type = std::int8_t(type);
  it->klen = std::int8_t(klen);
  it->nstored = std::int8_t(nstored);
  it->vals = kp->buf + kp->used;
  std::memcpy(it->vals, values, size_t(nstored) * sizeof(int));
  kp->used += nstored;
  kp->free -= nstored;
  it->tuple = nullptr;
  // Inserting at the front of the bucket is what makes a search meet the newer of two equal keys
  // first.
  it->next = t->heads[b];
  t->heads[b] = it;
  ++t->nitem;
  return it;
}

// A match needs the same key length as well as equal values: key {1, 2} does not find an item
// stored with key {1, 2, 3}. A type of 0 or less accepts any type.
HybridHashItem* uti_HybridHashTabFind(const HybridHashTable* t, int type, int klen, const int* key) {
  if (t == nullptr || key == nullptr || klen < 1 || klen > 127) return nullptr;
  for (HybridHashItem* it = t->heads[hybrid_bucket(t, klen, key)]; it != nullptr; it = it->next) {
    if (it->klen != klen) continue;
    if (type > 0 && std::uint8_t(it->type) != std::uint8_t(type & 0xff)) continue;
    if (std::memcmp(it->vals, key, size_t(klen) * sizeof(int)) == 0) return it;
  }
  return nullptr;
}

// Unlike in the search, type 0 is no wildcard: stored types are 1 to 127, so it removes nothing.
int uti_HybridHashFreeTyp(HybridHashTable* t, int type) {
  if (t == nullptr) return 0;
  int removed = 0;
  for (int b = 0; b < t->nbuck; ++b) {
    // link points at the pointer leading to the current item, so the bucket head and inner items
    // are unlinked alike. After a removal it stays put, because it already leads to the next item.
    HybridHashItem** link = &t->heads[b];
    while (*link != nullptr) {
      HybridHashItem* it = *link;
      if (std::uint8_t(it->type) != std::uint8_t(type & 0xff)) {
        link = &it->next;
        continue;
      }
      *link = it->next;
      it->tuple = uti_FreeTuple(it->tuple);
      // The next insertion may reuse this item, so pointers a caller still holds to it no longer
      // mean the removed entry.
      it->next = t->free;
      t->free = it;
      --t->nitem;
      ++removed;
    }
  }
  return removed;
}

// A bucket of len items counts as len - 1 collisions, and the mean is taken over buckets holding
// at least two. Bucket lengths 0, 1, 3, 2 give 6 objects, 3 collisions, 1 empty box, maximum 2 and
// mean 1.5. Without a collision the mean is NaN. The return value is the character count of the
// last printf.
int uti_HybridHashTableStat(const HybridHashTable* t) {
  if (t == nullptr) return 0;
  long long objects = 0, collisions = 0, empty = 0, maxc = 0, crowded = 0;
  for (int b = 0; b < t->nbuck; ++b) {
    long long len = 0;
    for (const HybridHashItem* it = t->heads[b]; it != nullptr; it = it->next) ++len;
    objects += len;
    if (len == 0) {
      ++empty;
      continue;
    }
    collisions += len - 1;
    maxc = std::max(maxc, len - 1);
    if (len >= 2) ++crowded;
  }
  std::printf("    Number of objects    %d Table size %d\n", int(objects), t->nbuck);
  std::printf("    Number of collisions %d\n", int(collisions));
  std::printf("    Number of empty box  %d\n", int(empty));
  std::printf("    Maximum number of collisons for a key %d\n", int(maxc));
  const double mean = crowded > 0 ? double(collisions) / double(crowded) : std::nan("");
  return std::printf("    Mean    number of collisons for a key %2.2lf\n", mean);
}

// The hung lists go first, because the items that point to them lie in the pools deleted next.
// Just the chained items are walked: a pool item not yet used has no initialised tuple pointer.
HybridHashTable* uti_FreeHybridHashTable(HybridHashTable* t) {
  if (t == nullptr) return nullptr;
  if (t->heads != nullptr)
    for (int b = 0; b < t->nbuck; ++b)
      for (HybridHashItem* it = t->heads[b]; it != nullptr; it = it->next) it->tuple = uti_FreeTuple(it->tuple);
  for (HybridItemPool* p = t->pools; p != nullptr;) {
    HybridItemPool* next = p->next;
    delete[] p->items;
    delete p;
    p = next;
  }
  for (HybridKeyPool* p = t->keys; p != nullptr;) {
    HybridKeyPool* next = p->next;
    delete[] p->buf;
    delete p;
    p = next;
  }
  delete[] t->heads;
  delete t;
  return nullptr;
}

// ierr starts at 1 so that every early return reports failure.
void utif_newhybridhashtable_(HybridHashTable** handle, const int& n, const int& m, int& ierr) {
  ierr = 1;
  if (handle == nullptr) return;
  *handle = uti_NewHybridHashTable(n, m);
  if (*handle == nullptr) {
    std::printf("  ## ERROR: UTIF_NEWHYBRIDHASHTABLE FAILS SIZE = %d  NBROBJ = %d\n", n, m);
    return;
  }
  ierr = 0;
}

void utif_addhybridhashtab_(HybridHashTable** handle, const int& type, const int& nstored, const int& klen,
                            const int* values, int& ierr) {
  ierr = 1;
  if (handle == nullptr || *handle == nullptr) return;
  ierr = uti_AddHybridHashTab(*handle, type, nstored, klen, values) != nullptr ? 0 : 1;
}

void utif_hybridhashtabfind_(HybridHashTable** handle, const int& type, const int&, const int& klen,
                             const int* key, int& found, int* values, int& ierr) {
  ierr = 1;
  if (handle == nullptr || *handle == nullptr) return;
  // A search without a hit is still a success: ierr is 0 and found is 0. The copy length comes
  // from the item, so values must have room for all the item stores, not merely the key.
  ierr = 0;
  const HybridHashItem* it = uti_HybridHashTabFind(*handle, type, klen, key);
  found = it != nullptr ? 1 : 0;
  if (it != nullptr && values != nullptr) std::memcpy(values, it->vals, size_t(it->nstored) * sizeof(int));
}

// The handle is reset to null, so freeing it again takes the failure branch.
void utif_freehybridhashtable_(HybridHashTable** handle, int& ierr) {
  if (handle == nullptr || *handle == nullptr) {
    ierr = 1;
    return;
  }
  *handle = uti_FreeHybridHashTable(*handle);
}

// Three compare-and-swap steps give ascending order: 3, 2, 1 becomes 2, 3, 1, then 2, 1, 3, then
// 1, 2, 3.
void utif_isort3_(int& a, int& b, int& c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
}

// ---- Number lists -----------------------------------------------------------------------------

int* uti_String2Array(const char* text, int* count) {
  if (count != nullptr) *count = 0;
  if (text == nullptr || *text == '\0') return nullptr;
  const std::vector<std::string> toks = tokens(text);
  // Ranges are first collected and counted, and expanded only after the whole text has passed the
  // limits, so a refused list allocates no tuple.
  struct Range {
    long a, b;
  };
  std::vector<Range> ranges;
  std::int64_t total = 0;
  for (const std::string& tok : toks) {
    char* end = nullptr;
    const long a = std::strtol(tok.c_str(), &end, 10);
    long b = a;
    // Skipping exactly one character lets the upper bound carry its own sign: "-3--1" gives -3,
    // -2, -1.
    if (*end != '\0') b = std::strtol(end + 1, nullptr, 10);  // the character after the number is the range sign
    // A descending range such as "10-2" adds nothing and is not an error.
    if (b < a) continue;
    // With b >= a already known, these two tests bound both ends.
    if (a < INT_MIN || b > INT_MAX) {
      std::fprintf(stderr, "  ## ERROR: UTI_STRING2ARRAY: VALUE OUT OF RANGE IN %s \n", tok.c_str());
      return nullptr;
    }
    total += std::int64_t(b) - a + 1;
    if (total > kMaxListValues) {
      std::fprintf(stderr, "  ## ERROR: UTI_STRING2ARRAY: TOO MANY VALUES IN %s \n", text);
      return nullptr;
    }
    ranges.push_back({a, b});
  }
  Tuple* tup = nullptr;
  for (const Range& r : ranges)
    for (long v = r.a; v <= r.b; ++v)
      if (!push(tup, int(v))) {
        uti_FreeTuple(tup);
        return nullptr;
      }
  int* out = uti_GetTupleArray(tup, count);
  uti_FreeTuple(tup);
  return out;
}

// There are no ranges here: text after the number is ignored, so "2-10" gives 2, and a token
// without a number gives 0.
double* uti_String2RealArray(const char* text, int* count) {
  if (count != nullptr) *count = 0;
  if (text == nullptr || *text == '\0') return nullptr;
  RealTuple* tup = nullptr;
  for (const std::string& tok : tokens(text))
    if (!push(tup, std::strtod(tok.c_str(), nullptr))) {
      uti_FreeRealTuple(tup);
      return nullptr;
    }
  double* out = uti_GetRealTupleArray(tup, count);
  uti_FreeRealTuple(tup);
  return out;
}
