// Growable tuples, the hybrid hash table and the number-list parsers.
//
// Tuple / RealTuple: lists of int32 / doubles kept as a chain of chunks of 1024 values, newest
// chunk first; values never move. The flattened array lists the chunks from the newest to the
// oldest, each chunk's values in insertion order. Every function accepts a null tuple as empty.
//
// HybridHashTable: items with a type code (1 to 127), a key of up to 127 int32 and further stored
// int32 (at most 127 in all), found by type and key. Items and values live in pools that grow by
// doubling and never move, so item pointers stay valid for the table's life. Adding a key twice
// stores two items; a search finds the newer.
//
// Arrays returned to the caller are allocated with std::malloc and freed with std::free.
#pragma once
#include <cstdint>

constexpr int kTupleChunk = 1024;

struct Tuple {
  int count;
  int val[kTupleChunk];
  Tuple* next;  // older chunk
};

struct RealTuple {
  int count;
  double val[kTupleChunk];
  RealTuple* next;
};

Tuple* uti_NewTuple();
// The head after appending: the same chunk, or a new chunk in front when the head was full or
// null. When a new chunk cannot be allocated the value is dropped and the list is left as it was.
Tuple* uti_AddTuple(int value, Tuple* head);
Tuple* uti_FreeTuple(Tuple* head);  // returns null
int uti_GetTupleSize(const Tuple* head);
int* uti_GetTupleArray(const Tuple* head, int* count);  // null when empty

RealTuple* uti_NewRealTuple();
RealTuple* uti_AddRealTuple(double value, RealTuple* head);
RealTuple* uti_FreeRealTuple(RealTuple* head);
int uti_GetRealTupleSize(const RealTuple* head);
double* uti_GetRealTupleArray(const RealTuple* head, int* count);
void uti_PrintRealTuple(const RealTuple* head);

struct HybridHashItem {
  std::int8_t type;
  std::int8_t klen;
  std::int8_t nstored;
  int* vals;    // nstored values inside a key pool; the key is the first klen
  Tuple* tuple;  // a caller's list hung on the item (null at insertion, freed with the item)
  HybridHashItem* next;
};

struct HybridItemPool {
  HybridHashItem* items;
  HybridItemPool* next;
};

struct HybridKeyPool {
  std::int64_t used;
  std::int64_t free;
  int* buf;
  HybridKeyPool* next;
};

struct HybridHashTable {
  int nbuck;    // a power of two
  int npool;    // item pools so far
  int nitem;    // items stored
  int keymul;   // key-pool multiplier
  int itemmul;  // item-pool multiplier
  HybridItemPool* pools;
  HybridKeyPool* keys;  // newest first
  HybridHashItem** heads;
  HybridHashItem* free;
};

// n: bucket request (the largest power of two not above n); m: first pool size (1000 when m <= 0).
HybridHashTable* uti_NewHybridHashTable(int n, int m);
// Null for a null table, an exhausted pool, or counts outside the item's limits (type 1..127,
// 1 <= key length <= stored count <= 127).
HybridHashItem* uti_AddHybridHashTab(HybridHashTable* table, int type, int nstored, int klen, const int* values);
// The newest item with that key (and type, when type > 0), or null.
HybridHashItem* uti_HybridHashTabFind(const HybridHashTable* table, int type, int klen, const int* key);
int uti_HybridHashFreeTyp(HybridHashTable* table, int type);  // number of items removed
int uti_HybridHashTableStat(const HybridHashTable* table);
HybridHashTable* uti_FreeHybridHashTable(HybridHashTable* table);  // returns null

// Kernel-callable forms: the table in an 8-byte handle; ierr 0 success, 1 failure.
void utif_newhybridhashtable_(HybridHashTable** handle, const int& n, const int& m, int& ierr);
void utif_addhybridhashtab_(HybridHashTable** handle, const int& type, const int& nstored, const int& klen,
                            const int* values, int& ierr);
// found 1 and the item's stored values copied into values (as many as the item stores), else 0.
void utif_hybridhashtabfind_(HybridHashTable** handle, const int& type, const int& nstored, const int& klen,
                             const int* key, int& found, int* values, int& ierr);
void utif_freehybridhashtable_(HybridHashTable** handle, int& ierr);
void utif_isort3_(int& a, int& b, int& c);

// Number lists such as "1,2-10,150": tokens cut at blanks and commas; an integer token gives one
// value, or a range when text follows the number (the character after it is the range sign, the
// upper bound follows). Null and count 0 when no value results, on an allocation failure, and for
// a number outside the int32 range or more than kMaxListValues values in all (with a message): a
// range such as 1-2000000000 is refused instead of filling the memory.
constexpr int kMaxListValues = 10'000'000;
int* uti_String2Array(const char* text, int* count);
double* uti_String2RealArray(const char* text, int* count);
