// The library's process-wide record.
#include "gridlib/vrent3/vrent3_lines.hpp"

namespace vrent3l {

State& state() {
  static State s;
  return s;
}

}  // namespace vrent3l
