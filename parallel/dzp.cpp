/*
 * Answers the message-passing calls for a single process; apart from an error line and a name
 * copy, they do nothing.
 */
#include "parallel/dzp.hpp"

#include <cstdio>
#include <cstring>

int dzp_mpiinit(int*, char***) { return 0; }
int dzp_nbrmpi() { return 1; }
void dzp_mpirun(int, char**) { std::fprintf(stderr, "  ## ERROR: VARDO.A IS NOT COMPILED WITH MPI-SUPPORT \n"); }
void dzp_mpiend() {}
void dzp_release() {}

char* dzp_mpilogfile(const char* name) {
  if (!name) return nullptr;
  const std::size_t n = std::strlen(name);
  // The extra byte holds the terminating null, which the memcpy below copies too.
  char* copy = new char[n + 1];
  std::memcpy(copy, name, n + 1);
  return copy;
}
