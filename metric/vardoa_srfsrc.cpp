#include "metric/vardoa_srfsrc.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void vardoa_applysurfsrc_(msh* mesh, int& flag, int& count) {
  flag = 1;
  count = 0;
  if (mesh == nullptr || mesh->nsrc <= 0) return;
  kprint("  ## ERROR: VARDO.A: THE SURFACE SIZE SOURCES ARE NOT AVAILABLE IN THIS BUILD ");
  vardoa_internalexit_();
}
