#include <cstdio>

#include "support/vardoa_optrec.hpp"
#include "parallel/dzp.hpp"
#include "support/fatal.hpp"

// The domain-split road is not part of this build: choosing it ends the run as an error.
void vardoa_runpara(Parser opt) {
  std::printf("\n  ## ERROR: VARDO.A: THE DOMAIN-SPLIT ROAD IS NOT AVAILABLE IN THIS BUILD \n");
  vardoa_FreeParser(&opt);
  vardoa_internalexit_();
}
