// A whole number a test takes from the environment (a seed, how many roads or cycles to run), or its
// fallback when the variable is unset or empty.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kxtest {

inline std::uint32_t environmentNumber(const char* name, std::uint32_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::uint32_t(std::strtoul(value, nullptr, 10)) : fallback;
}

}  // namespace kxtest
