/*
 * Keeps a linked list of signed entries for each normal number, all in one block hung on the mesh.
 * am_hshgefa_ reads back the positive entries and am_hshgepo_ the negative ones without their
 * sign. Adding and clearing only move cells between the lists and a chain of free cells, so
 * am_ininor2fa_ must run first: without its block, the list operations return ierr 1.
 */
#include "kernel/layers/am_hshnor.hpp"

#include <cstdlib>

#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The block: this header, then the heads of normals 0..n (a cell number, 0 for an empty list),
// then the cells 1..ncell. Cell numbers instead of pointers keep the block position-free.
struct NorMap {
  // free is the first cell of the free chain, 0 when every cell is in use.
  int n, ncell, free;
  int pad;
};
struct NorCell {
  int entry, next;
};

NorMap* map_of(msh& m) { return static_cast<NorMap*>(m.hshNrm2Fac); }
int* heads(NorMap* h) { return reinterpret_cast<int*>(h + 1); }
static_assert(alignof(NorCell) == alignof(int));
// cells(h)[c] for c = 1..ncell.
NorCell* cells(NorMap* h) { return reinterpret_cast<NorCell*>(heads(h) + h->n + 1) - 1; }

NorMap* checked(msh& m, int k, int& ierr) {
  NorMap* h = map_of(m);
  ierr = h == nullptr || k < 0 || k > h->n ? 1 : 0;
  return ierr ? nullptr : h;
}

template <class Keep>
void read_list(msh& m, int k, int cap, int& count, int* list, int& ierr, Keep keep) {
  count = 0;
  NorMap* h = checked(m, k, ierr);
  if (!h) return;
  NorCell* c = cells(h);
  for (int i = heads(h)[k]; i != 0; i = c[i].next) {
    // Tested before the sign filter, so once the list is full any further cell gives ierr 2, even
    // one that would be skipped. The entries already stored stay valid.
    if (count >= cap) {
      ierr = 2;
      return;
    }
    const int v = keep(c[i].entry);
    if (v > 0) list[count++] = v;
  }
}

}  // namespace

void am_ininor2fa_(msh& m, int n, int ncell, int& ierr) {
  ierr = 1;
  if (n <= 0 || ncell <= 0) return;
  am_freenor2fa_(m);
  const std::size_t bytes = sizeof(NorMap) + sizeof(int) * (std::size_t(n) + 1) +
                            sizeof(NorCell) * std::size_t(ncell);
  // The zero fill matters: a head of 0 is an empty list.
  void* block = std::calloc(1, bytes);
  if (block == nullptr) {
    kprintf("  ## ERROR: VARDO.A: CANNOT ALLOCATE %s ADR %p \n", "msh->hshNrm2Fac->Dat", nullptr);
    vardoa_memoryexit_();
  }
  NorMap* h = static_cast<NorMap*>(block);
  h->n = n, h->ncell = ncell, h->free = 1;
  NorCell* c = cells(h);
  for (int i = 1; i <= ncell; ++i) c[i] = {0, i < ncell ? i + 1 : 0};
  m.hshNrm2Fac = block;
  ierr = 0;
}

void am_freenor2fa_(msh& m) {
  std::free(m.hshNrm2Fac);
  m.hshNrm2Fac = nullptr;
}

void am_hshadfa_(msh& m, int k, int entry, int& ierr) {
  NorMap* h = checked(m, k, ierr);
  if (!h) return;
  if (h->free == 0) {
    kline("  ## FATAL ERROR : HASH TABLE NORMAL TO FACE FULL ");
    vardoa_internalexit_();
  }
  NorCell* c = cells(h);
  const int i = h->free;
  // The next free cell must be read before the cell is overwritten. New entries go to the front,
  // so lists read back newest first, and duplicates are kept.
  h->free = c[i].next;
  c[i] = {entry, heads(h)[k]};
  heads(h)[k] = i;
}

void am_hshrefa_(msh& m, int k, int& ierr) {
  NorMap* h = checked(m, k, ierr);
  if (!h) return;
  NorCell* c = cells(h);
  for (int i = heads(h)[k]; i != 0;) {
    // Saved first, because the next line redirects the link into the free chain.
    const int next = c[i].next;
    c[i].next = h->free;
    h->free = i;
    i = next;
  }
  heads(h)[k] = 0;
}

void am_hshgefa_(msh& m, int k, int cap, int& count, int* list, int& ierr) {
  read_list(m, k, cap, count, list, ierr, [](int e) { return e > 0 ? e : 0; });
}

void am_hshgepo_(msh& m, int k, int cap, int& count, int* list, int& ierr) {
  read_list(m, k, cap, count, list, ierr, [](int e) { return e < 0 ? -e : 0; });
}
