/*
 * Stores integer values under (type, key) pairs and intersects the values of up to four keys. Each
 * bucket is a linked list of records holding up to eight values; records are cut from large blocks
 * and released only with the whole table, while the bucket array doubles as items accumulate.
 * Lookups write into buffers owned by the table, so two of them must not run on one table at the
 * same time. The functions with a trailing underscore wrap the others for callers that hold the
 * table as a 64-bit integer.
 */
#include "tarvol/libhash.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kIdx = 10000, kBlk = 10000, kBuf = 10000;

void* alloc(std::size_t n, const char* what) {
  void* p = std::calloc(n, 1);
  if (!p) std::printf("  ## ERROR: libhash: cannot allocate the %s\n", what);
  return p;
}

TplSct* new_block(HshTabSct* t) {
  auto* b = static_cast<TplSct*>(alloc(sizeof(TplSct) * kBlk, "storage block"));
  if (b) t->MemUse += 48LL * kBlk;
  return b;
}

// The next free record, linking a new block when the current one fills; null on a failed allocation.
TplSct* take_record(HshTabSct* t) {
  // The last slot of a block is never handed out: of 10000 records, 0 to 9998 are used and 9999
  // becomes the link to the next block, marked by typ -1.
  if (t->NbrSlt + 1 >= t->BlkSiz) {
    TplSct* b = new_block(t);
    if (!b) return nullptr;
    TplSct* link = &t->tpl[t->BlkSiz - 1];
    link->typ = -1;
    link->nxt = b;
    t->tpl = b;
    t->NbrSlt = 0;
  }
  return &t->tpl[t->NbrSlt++];
}

bool grow_index(HshTabSct* t) {
  const int n = 2 * t->IdxSiz;
  auto** idx = static_cast<TplSct**>(alloc(sizeof(TplSct*) * static_cast<std::size_t>(n), "bucket array"));
  if (!idx) return false;
  // Records are relinked, not copied, so pointers to them stay valid. Key 15000 moves from bucket
  // 5000 of 10000 to bucket 15000 of 20000.
  for (int b = 0; b < t->IdxSiz; ++b)
    for (TplSct* r = t->idx[b]; r;) {
      TplSct* next = r->nxt;
      const int nb = r->key % n;
      r->nxt = idx[nb];
      idx[nb] = r;
      r = next;
    }
  std::free(t->idx);
  t->MemUse += 8LL * (n - t->IdxSiz);
  t->idx = idx;
  t->IdxSiz = n;
  return true;
}

bool push(HshTabSct* t, int i, int& cnt, int v) {
  if (cnt >= t->BufSiz[i]) {
    const int n = 2 * t->BufSiz[i];
    // The result goes to a temporary because a failed realloc leaves the old buffer alive, and the
    // table must still own it.
    auto* b = static_cast<int*>(std::realloc(t->buf[i], sizeof(int) * static_cast<std::size_t>(n)));
    if (!b) {
      std::printf("  ## ERROR: libhash: cannot allocate the result buffer\n");
      return false;
    }
    t->MemUse += 4LL * (n - t->BufSiz[i]);
    t->buf[i] = b;
    t->BufSiz[i] = n;
  }
  t->buf[i][cnt++] = v;
  return true;
}

}  // namespace

HshTabSct* hsh_NewTable() {
  auto* t = static_cast<HshTabSct*>(alloc(sizeof(HshTabSct), "table"));
  if (!t) return nullptr;
  t->IdxSiz = kIdx, t->BlkSiz = kBlk, t->TypSiz = kBuf;
  t->MemUse = 104;
  t->idx = static_cast<TplSct**>(alloc(sizeof(TplSct*) * kIdx, "bucket array"));
  t->typ = static_cast<signed char*>(alloc(kBuf, "type buffer"));
  bool ok = t->idx && t->typ;
  for (int i = 0; i < 4; ++i) {
    t->BufSiz[i] = kBuf;
    t->buf[i] = static_cast<int*>(alloc(sizeof(int) * kBuf, "result buffer"));
    ok = ok && t->buf[i];
  }
  t->IniBlk = t->tpl = ok ? new_block(t) : nullptr;
  // The table was allocated zeroed, so pieces that could not be had are null and a half-built
  // table can be released the normal way.
  if (!t->tpl) {
    hsh_FreeTable(t);
    return nullptr;
  }
  t->MemUse += 4LL * 4 * kBuf + 8LL * kIdx;
  return t;
}

std::int64_t hsh_FreeTable(HshTabSct* t) {
  if (!t) return 0;
  const std::int64_t per = t->NbrItm > 0 ? t->MemUse / t->NbrItm : 0;
  for (TplSct* b = t->IniBlk; b;) {
    // Blocks start zeroed, so typ is -1 here only once a further block has been linked. The link
    // must be read before its block is freed.
    TplSct* next = b[t->BlkSiz - 1].typ == -1 ? b[t->BlkSiz - 1].nxt : nullptr;
    std::free(b);
    b = next;
  }
  for (int* b : t->buf) std::free(b);
  std::free(t->idx);
  std::free(t->typ);
  std::free(t);
  return per;
}

int hsh_AddItem(HshTabSct* t, int type, int key, int value, int check) {
  if (!t || key < 0) {
    std::printf("  ## ERROR: hsh_AddItem: invalid key %d\n", key);
    return 0;
  }
  TplSct* room = nullptr;
  const int b = key % t->IdxSiz;
  if (check) {
    // The search goes on after room is found, since a later record of the same key may already
    // hold the value. A duplicate returns 0, as a failure does.
    for (TplSct* r = t->idx[b]; r; r = r->nxt)
      if (r->typ == type && r->key == key) {
        for (int i = 0; i < r->nbr; ++i)
          if (r->val[i] == value) return 0;
        if (r->nbr < 8 && !room) room = r;
      }
  } else if (TplSct* h = t->idx[b]; h && h->typ == type && h->key == key && h->nbr < 8) {
    // Without `check` only the head of the bucket is tried, so the cost does not grow with the
    // chain and repeated values are stored.
    room = h;
  }
  if (!room) {
    // Growth is considered only when a new record is needed, first beyond 160000 items for 10000
    // buckets.
    if (t->NbrItm > 16 * t->IdxSiz && !grow_index(t)) return 0;
    room = take_record(t);
    if (!room) return 0;
    room->typ = static_cast<signed char>(type);
    room->key = key;
    room->nbr = 0;
    // Computed again because growing changes IdxSiz and makes b stale.
    const int nb = key % t->IdxSiz;
    room->nxt = t->idx[nb];
    t->idx[nb] = room;
  }
  room->val[room->nbr++] = value;
  ++t->NbrItm;
  return 1;
}

int hsh_DeleteItem(HshTabSct* t, int type, int key, int value) {
  if (!t || key < 0) return 0;
  // Removes one occurrence and keeps the order of the others in its record. An emptied record
  // stays linked and can take values again.
  for (TplSct* r = t->idx[key % t->IdxSiz]; r; r = r->nxt)
    if (r->typ == type && r->key == key)
      for (int i = 0; i < r->nbr; ++i)
        if (r->val[i] == value) {
          std::memmove(&r->val[i], &r->val[i + 1], sizeof(int) * static_cast<std::size_t>(r->nbr - i - 1));
          --r->nbr;
          return 1;
        }
  return 0;
}

int hsh_GetItem(HshTabSct* t, int type, int n, const int* keys, int** list, signed char** types) {
  if (!t || n < 1 || n > 4 || !keys || !list) return 0;
  int cnt[4] = {0, 0, 0, 0};
  // Stage i leaves in buf[i] the values of keys[i] that are also in buf[i - 1]: {1, 2, 5} and then
  // {2, 5, 9} leave {2, 5}.
  for (int i = 0; i < n; ++i) {
    if (keys[i] < 0) return 0;
    for (TplSct* r = t->idx[keys[i] % t->IdxSiz]; r; r = r->nxt) {
      if (r->key != keys[i] || (type != 0 && r->typ != type)) continue;
      for (int j = 0; j < r->nbr; ++j) {
        const int v = r->val[j];
        bool keep = i == 0;
        for (int q = 0; !keep && q < cnt[i - 1]; ++q) keep = t->buf[i - 1][q] == v;
        if (!keep) continue;
        if (!push(t, i, cnt[i], v)) return 0;
        if (i == n - 1) {
          if (t->TypSiz < t->BufSiz[i]) {
            auto* ty = static_cast<signed char*>(std::realloc(t->typ, static_cast<std::size_t>(t->BufSiz[i])));
            if (!ty) {
              std::printf("  ## ERROR: libhash: cannot allocate the type buffer\n");
              return 0;
            }
            t->MemUse += t->BufSiz[i] - t->TypSiz;
            t->typ = ty;
            t->TypSiz = t->BufSiz[i];
          }
          // The type reported is that of the last key's record.
          t->typ[cnt[i] - 1] = r->typ;
        }
      }
    }
  }
  *list = t->buf[n - 1];
  // Both results point into the table: they last until the next lookup or the release, and the
  // caller must not free them.
  if (types) *types = t->typ;
  return cnt[n - 1];
}

void hshnewtable_(std::int64_t& tab) { tab = reinterpret_cast<std::int64_t>(hsh_NewTable()); }
std::int64_t hshfreetable_(std::int64_t& tab) {
  const std::int64_t r = hsh_FreeTable(reinterpret_cast<HshTabSct*>(tab));
  // With the handle cleared, a second release does nothing and returns 0.
  tab = 0;
  return r;
}
int hshadditem_(const std::int64_t& tab, const int& type, const int& key, const int& value, const int& check) {
  return hsh_AddItem(reinterpret_cast<HshTabSct*>(tab), type, key, value, check);
}
int hshdeleteitem_(const std::int64_t& tab, const int& type, const int& key, const int& value) {
  return hsh_DeleteItem(reinterpret_cast<HshTabSct*>(tab), type, key, value);
}
int hshgetitem_(const std::int64_t& tab, const int& type, const int& n, const int* keys, const int& max, int* list,
                signed char* types) {
  int* res = nullptr;
  signed char* ty = nullptr;
  const int cnt = hsh_GetItem(reinterpret_cast<HshTabSct*>(tab), type, n, keys, &res, &ty);
  // The return value counts what was copied, not what was found: 25 hits with max = 10 return 10.
  const int m = cnt < max ? cnt : max;
  for (int i = 0; i < m; ++i) {
    list[i] = res[i];
    if (types) types[i] = ty[i];
  }
  return m;
}
