// A small glTF 2.0 reader for the export tests: the JSON and the binary buffer of a .glb or a
// .gltf with its .bin, accessors as numbers, and node transforms with their animation channels
// evaluated at a time as glTF defines them (LINEAR: lerp, and slerp for rotations).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct GltfFile {
    nlohmann::json json;
    std::vector<uint8_t> bin;  // buffer 0
    std::string error;         // empty when the file was read
};

GltfFile ReadGltf(const std::string& path);

// The accessor's elements as floats (float, unsigned byte, short and int components), in order.
std::vector<double> AccessorValues(const GltfFile& file, int accessor);

struct GltfTrs {
    std::array<double, 3> t{0, 0, 0};
    std::array<double, 4> r{0, 0, 0, 1};  // x, y, z, w
    std::array<double, 3> s{1, 1, 1};
};

// The node's translation, rotation and scale at time seconds, with the channels of animation 0.
GltfTrs NodeAt(const GltfFile& file, int node, double seconds);
// T * R * S as a column-vector matrix, m[row][column].
std::array<std::array<double, 4>, 4> TrsMatrix(const GltfTrs& trs);
