/*
 * Each exit routine ends in one throw of FatalExit, carrying its code and a cause that defaults to
 * the code's own message.
 */
#include "support/fatal.hpp"

#include <cstdio>

void vardoa_exit(int code, FatalCause cause) {
  // Flushed before the throw so that buffered lines come out ahead of anything the catcher prints.
  std::fflush(stdout);
  std::fflush(stderr);
  throw FatalExit{code, cause};
}

extern "C" {
void vardoa_f77throw_() { vardoa_exit(2); }
void vardoa_normalexit_() { vardoa_exit(3); }
void vardoa_errorexit_() { vardoa_exit(4); }
void vardoa_memoryexit_() { vardoa_exit(5); }
void vardoa_invalidtopo_() { vardoa_exit(8); }
void vardoa_invalidtopoexit_() { vardoa_exit(8); }
void vardoa_invalidmetric_() { vardoa_exit(11); }
void vardoa_internalexit_() { vardoa_exit(13); }
void vardoa_ioerror_() { vardoa_exit(14); }
void vardoa_outputerror_() { vardoa_exit(14, FatalCause::output_not_written); }
void vardoa_invalidusage_() { vardoa_exit(15); }
}
