// Progress and error lines of the oct-tree bins. Private to the folder.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "gridlib/otb/otb.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_print.hpp"

namespace otbl {

using ugl::fail;
using ugl::message;

}  // namespace otbl
