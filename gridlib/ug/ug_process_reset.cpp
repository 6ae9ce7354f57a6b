// The start state of the file layer and the process services, for tests.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_reset.hpp"

void ug_process_reset() {
  ug_wait_compress();
  ug_fio_reset();
  ug_case_name_reset();
  ug_check_file_reset();
  ug_mp_reset();
  ug_version_reset();
  ug_signal_reset();
}
