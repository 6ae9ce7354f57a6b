// The CAD object table: CAD objects (faces, edges, nodes, by their handle) mapped to two integer
// values and a list of linked data, in buckets chained from a power-of-two head array, with items
// taken from growing blocks. The edge variant files an edge by its two end nodes and tells apart
// edges that share their ends by their parameter range or their arc length.
#pragma once
#include <cstdint>

#include "cad/vardoa_occ.hpp"

struct CadHashLink {
  void* datum;
  CadHashLink* next;
};

struct CadHashItem {
  uint64_t key;  // the object's address; for an edge the sum of its two end-node keys
  int32_t v[2];
  CadHashLink* links;
  CadHashItem* next;
  // Edge variant: the edge, its two end nodes, its parameter range and its arc length.
  ego edge;
  uint64_t a, b;
  double t[2];
  double len;
};

struct CadHashPool {
  CadHashItem* items;
  int64_t count;
  CadHashPool* next;
};

struct CadHashTable {
  int64_t size = 0;   // buckets, a power of two
  int64_t pools = 0;  // item blocks allocated
  int64_t items = 0;  // items stored
  CadHashPool* pool = nullptr;
  CadHashItem** buckets = nullptr;
  CadHashItem* free = nullptr;
};

// A table for about n items (2^floor(log2 n) buckets) whose first block holds m + 1 items (1001
// when m <= 0); null for n <= 0 or when memory runs out.
CadHashTable* vardoa_newHashCadTable(int64_t n, int64_t m);
// Frees the linked data of every item, the blocks, the buckets and the table; null is accepted.
void vardoa_freeHashCadTable(CadHashTable* t);
// Stores key with the values v[0], v[1]: 0; 2 (nothing changed) when the key is stored already;
// 1 after "  ## HASHTABLE FATAL ERROR: FULL HASH TABLE " on the error stream when no block can be
// allocated. Key 0 is refused with 1.
int vardoa_addHashCadTable(CadHashTable* t, uint64_t key, const int32_t* v);
// The two values stored for key, or null (key 0 is never found).
int32_t* vardoa_findHashCadTable(const CadHashTable* t, uint64_t key);
// The whole item of key, or null.
CadHashItem* vardoa_findAllHashCadTable(const CadHashTable* t, uint64_t key);
// Prepends datum to the linked data of key's item: 1, or 0 for a null table, key 0, an absent key
// or no memory.
int vardoa_addLinkHashCadTable(CadHashTable* t, uint64_t key, void* datum);
// Prints the number of items and buckets, the collisions, the empty buckets and the largest and mean
// collision counts of a bucket.
void vardoa_statHashCadTable(const CadHashTable* t);

// Edge variant. Stores `edge` with the values pair[0], pair[1]: 2 when an edge matching it is stored
// (same end nodes in either order, and the same parameter ends within 1e-6 or arc lengths within
// 1e-6 of the stored one's), 0 when stored, 1 when the block cannot be allocated (message as above)
// or the edge cannot be read.
int vardoa_addHashCadEdge(CadHashTable* t, ego edge, const int32_t* pair);
// The values of the stored edge matching `edge` (pair gets them, found the stored edge), or null
// (pair and found unchanged).
int32_t* vardoa_findHashCadEdge(const CadHashTable* t, ego edge, int32_t* pair, ego* found);
