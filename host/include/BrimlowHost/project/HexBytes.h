#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimlow::host {

// Flat bytes (stored options, custom values, sequence data) as lower-case hexadecimal text in
// saved projects, and back; FromHex throws Error "<what> are not hexadecimal bytes".
std::string ToHex(const std::vector<char>& bytes);
std::vector<char> FromHex(std::string_view hex, std::string_view what);

} // namespace brimlow::host
