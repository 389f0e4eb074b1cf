// The Windows names a resource script may use without including a header: window, dialog and
// control styles, dialog ids, version-information values and language ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zrrc {

std::optional<uint32_t> BuiltinSymbol(std::string_view name);

}  // namespace zrrc
