// A copy of a file under its name followed by ".bak".
#include <string>

#include "gridlib/ug/ug.hpp"

int ug_backup_file(const char* path) { return ug_copy_file(path, (std::string(path) + ".bak").c_str()); }
