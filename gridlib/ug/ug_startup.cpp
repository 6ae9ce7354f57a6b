// Start and end of a program of the suite: monitors and TMP directory from the argument vector,
// and at the end monitors off, background compressions waited for and the log file closed.
#include <cstring>

#include "gridlib/ug/ug.hpp"

int ug_startup(int argc, char* const argv[]) {
  const char* tmp_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (std::strcmp(argv[i], "-File_Status_Monitor") == 0)
      ug_file_status_monitor("on");
    else if (std::strcmp(argv[i], "-Memory_Monitor") == 0)
      ug_memory_monitor("on");
    else if (std::strcmp(argv[i], "-TMP_File_Dir") == 0 && i + 1 < argc && argv[i + 1])
      tmp_dir = argv[++i];
  }
  if (tmp_dir && ug_tmp_file_dir_flag() == 0) return ug_set_tmp_file_dir(tmp_dir);
  return 0;
}

int ug_shutdown() {
  int compressed = ug_wait_compress();
  ug_file_status_monitor("off");
  ug_memory_monitor("off");
  int result = 0;
  if (FILE* log = ug_output_file()) {
    ug_set_output_file(nullptr, 1);
    result = ug_fclose(log);
  }
  return result != 0 ? result : compressed;
}
