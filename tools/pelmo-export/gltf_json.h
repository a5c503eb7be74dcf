// The JSON value type of the glTF documents pelmo-export writes: keys in the order they are set,
// and numbers as single floats, printed with the fewest digits that read back to the same float.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using GltfJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;
