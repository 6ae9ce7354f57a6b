// The suite's one place for this system call.
#include <unistd.h>

#include "gridlib/ug/ug.hpp"

char* ug_getcwd(char* buffer, std::size_t size) { return getcwd(buffer, size); }
