#include "kernel/geometry/am_periosrf.hpp"

void am_invquaelem_(double& value) { value = 0.048112522432468816; }
