// Vertex-tuple hash table (`HashTable`): a fixed-capacity chained table of five-integer items keyed
// by a short tuple of vertex numbers held in the item, its process-wide kernel instance
// `VardoaGloHashTab`, and the generic hash of up to five tables whose keys live in a caller's array.
//
// A table created for ni items holds one pool of ni + 1 items; when every item is in use an
// insertion reports the table full and stores nothing. Inserting and removing never allocate.
// Buckets are the key modulo the bucket count (any count works); a negative key is folded onto
// a valid bucket the same way by every add and find.
#pragma once
#include <cstdint>

struct HashItem {
  int f1, f2, f3, f4, f5;
  HashItem* next;  // bucket chain or free list
};

struct HashTable {
  int nb;     // bucket count
  int ni;     // item capacity (the pool holds ni + 1)
  int count;  // stored items
  HashItem* pool;
  HashItem** heads;  // nb + 1 allocated, the first nb used
  HashItem* free;
};

using HashKeyFn = int (*)(const HashItem* item);
using HashCmpFn = int (*)(const HashItem* stored, const HashItem* given);  // 1 when they match

HashTable* vardoa_NewHashTable(int nb, int ni);  // null for nb <= 0, ni <= 0 or no memory
int vardoa_FreeHashTable(HashTable* table);      // returns 1
// Stores a copy of the five fields of item in bucket key(item); 0, or 1 for a null or full table.
int vardoa_AddHashTab(HashTable* table, const HashItem* item, HashKeyFn key);
int vardoa_AddHashTabTriVoi(HashTable* table, int triangle, int a, int b, int k);
int vardoa_AddHashTabTetVoi(HashTable* table, int owner, int a, int b, int c, int extra);
int vardoa_AddHashTabEdgVoi(HashTable* table, int owner, int a, int extra);
HashItem* vardoa_HashTabFind(HashTable* table, const HashItem* item, HashKeyFn key, HashCmpFn cmp);
HashItem* vardoa_HashTabFindTriVoi(HashTable* table, int a, int b);          // either order
HashItem* vardoa_HashTabFindTetVoi(HashTable* table, int a, int b, int c);   // any order
HashItem* vardoa_HashTabFindEdgVoi(HashTable* table, int a);
// 0 removed (fields zeroed), 2 empty bucket or null item, 1 null table or no match.
int vardoa_RemHashTab(HashTable* table, const HashItem* item, HashKeyFn key, HashCmpFn cmp);
// Removes the first match keeping its fields (readable until the next insertion); null otherwise.
HashItem* vardoa_FindRemHashTab(HashTable* table, const HashItem* item, HashKeyFn key, HashCmpFn cmp);
void vardoa_GetRemHashTab(const HashTable* table);
// (f1, f2) of every item whose f5 is 0, in bucket and chain order; n their number. Null and n = 0
// for a null table. The caller frees the array with std::free.
int* vardoa_HashTableRidges(const HashTable* table, int& n);
void vardoa_HashTableStat(const HashTable* table);
int key_int4(const HashItem* item);                        // f1 + f2 + f3
int cmp_int4(const HashItem* x, const HashItem* y);        // f1, f2, f3 equal in order

// The kernel's table.
extern HashTable* VardoaGloHashTab;

void f77newhashtable_(const int& nb, const int& ni, int& ierr);
void f77freehashtable_();
void f77printhashtab_();
void f77resethashtable_(int& ierr);
void f77addhashtab_(const int* item, int& ierr);                 // item[5]
void f77remhashtab_(const int* key, int& ierr);                  // key[3], same order
void f77sizehashtab_(int& n);
void f77findhashtab_(const int* key, int* item, int& ierr);      // key[3], item[5]
void f77findremhashtab_(const int* key, int* item, int& ierr);

// Generic hash: five slots; an item holds an id whose key is column id (from 1) of a caller's
// array of leading dimension ld, compared as a set of klen values.
void allochash_(int& slot, const int& nb, const int& klen, const int& ni);
void freehash_(int& slot);
void addhash_(const int& slot, const int& id, const int* key, int& ierr);
void findhash_(const int& slot, const int* key, int& id, const int& ld, const int* keys, int& ierr);
int cmp_gen(int n, const int* x, const int* y);
