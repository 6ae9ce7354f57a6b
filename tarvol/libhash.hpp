// A growable hash table of integer values filed under a pair (type, key), with the lookup of the
// values shared by up to four keys. Keys are non-negative; a table is used by one thread at a time.
#pragma once

#include <cstdint>

struct TplSct {
  signed char typ;  // -1 (255): the link record of a full block
  signed char nbr;  // values held, at most 8
  int key;
  int val[8];
  TplSct* nxt;
};

struct HshTabSct {
  signed char* typ;  // types of the results of the last lookup
  int IdxSiz;        // buckets
  int BlkSiz;        // records per storage block
  int NbrItm;        // values added (never decreased)
  int NbrSlt;        // records used in the current block
  int BufSiz[4];
  int* buf[4];
  std::int64_t MemUse;
  TplSct** idx;
  TplSct* tpl;
  TplSct* IniBlk;
  int TypSiz;
};

// A new empty table; null (after a line) when memory runs out.
HshTabSct* hsh_NewTable();
// Frees the table; the bytes it held per value (0 for an empty table).
std::int64_t hsh_FreeTable(HshTabSct* tab);
// Adds value to (type, key): 1 added; 0 when check is set and the value is held already, or for a
// negative key or a failed allocation (its line printed). With check set every record of the pair
// is searched.
int hsh_AddItem(HshTabSct* tab, int type, int key, int value, int check);
// Removes one occurrence: 1 removed, 0 not found.
int hsh_DeleteItem(HshTabSct* tab, int type, int key, int value);
// The values held under every one of the n keys (1 to 4; type 0 matches every type), in the order
// of the last key's records; list points at the table's buffer (overwritten by the next lookup).
int hsh_GetItem(HshTabSct* tab, int type, int n, const int* keys, int** list, signed char** types);

// The by-reference forms; the table is an 8-byte handle.
void hshnewtable_(std::int64_t& tab);
std::int64_t hshfreetable_(std::int64_t& tab);
int hshadditem_(const std::int64_t& tab, const int& type, const int& key, const int& value, const int& check);
int hshdeleteitem_(const std::int64_t& tab, const int& type, const int& key, const int& value);
int hshgetitem_(const std::int64_t& tab, const int& type, const int& n, const int* keys, const int& max, int* list,
                signed char* types);
