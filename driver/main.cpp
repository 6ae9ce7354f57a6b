#include <malloc.h>

#include "driver/vardoa_entry.hpp"

int main(int argc, char** argv) {
  // Blocks of a megabyte or more are always mapped from the system, never carved from freed heap
  // memory: a zeroed work array sized by a capacity then costs only the pages the run writes, where
  // the allocator's sliding threshold would hand later ones heap memory that calloc must clear.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return vardoa_main(argc, argv);
}
