/*
 * Holds one module handle, null until SetSelfModule stores it.
 */
#include "self.h"

namespace zrva32 {
namespace {
HINSTANCE g_self = nullptr;
}
void SetSelfModule(HINSTANCE instance) { g_self = instance; }
HINSTANCE SelfModule() { return g_self; }
}  // namespace zrva32
