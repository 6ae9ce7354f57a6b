// The slots of an external layer check.
#include "gridlib/vrent3/vrent3.hpp"

namespace {

// Keeps one process-wide set of three callbacks, which the register functions overwrite and the
// call functions forward to. An empty slot makes the check and the parameter set-up return 0 and
// the clean-up do nothing, so callers need not test first. Registering null empties a slot again.
struct CheckSlots {
  Vrent3HookFunction6 check = nullptr;
  Vrent3CleanupFunction cleanup = nullptr;
  Vrent3HookFunction6 initialize_param = nullptr;
};
CheckSlots check_slots;

}  // namespace

void vrent3_register_check_bl(Vrent3HookFunction6 function) { check_slots.check = function; }
void vrent3_register_check_bl_cleanup(Vrent3CleanupFunction function) { check_slots.cleanup = function; }
void vrent3_register_check_bl_initialize_param(Vrent3HookFunction6 function) { check_slots.initialize_param = function; }

int vrent3_check_bl(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
  return check_slots.check ? check_slots.check(a1, a2, a3, a4, a5, a6) : 0;
}

// Tests the check slot alone; the other two slots have no say in the answer.
int vrent3_check_bl_check() { return check_slots.check ? 1 : 0; }

void vrent3_check_bl_cleanup() {
  if (check_slots.cleanup) check_slots.cleanup();
}

int vrent3_check_bl_initialize_param(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
  return check_slots.initialize_param ? check_slots.initialize_param(a1, a2, a3, a4, a5, a6) : 0;
}
