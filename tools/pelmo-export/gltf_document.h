// A glTF 2.0 document being built: its JSON and its one binary buffer, with the accessors and
// buffer views that index into it; written as one .glb, or as .gltf text beside a .bin file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pelmo-export/gltf_json.h"

// glTF's numbers for accessor component types and buffer view targets.
constexpr int kGltfFloat = 5126;
constexpr int kGltfUnsignedShort = 5123;
constexpr int kGltfUnsignedInt = 5125;
constexpr int kGltfArrayBuffer = 34962;
constexpr int kGltfElementArrayBuffer = 34963;

class GltfDocument {
public:
    GltfDocument();

    GltfJson json;  // asset, scene, scenes, nodes, meshes, ... as the exporter fills them

    // A buffer view of the bytes (placed at a 4-byte boundary); target 0 for none. Its index.
    int AddView(const void* bytes, size_t size, int target);
    // An accessor of count elements of type ("SCALAR", "VEC2", "VEC3", "VEC4") over new bytes; with
    // min and max when given (glTF needs them on positions and animation inputs). Its index.
    int AddFloats(const std::vector<float>& values, const char* type, int target, bool withBounds);
    int AddIndices(const std::vector<uint32_t>& indices, uint32_t vertexCount);
    // Appends value to the named top-level array (made on first use) and gives its index.
    int Append(const char* array, GltfJson value);

    // Writes the document: binary glTF (glb true) to path, or its JSON to path and the buffer to
    // binPath, which the JSON names by binUri. An error message, or empty when all was written.
    std::string Write(const std::string& path, bool glb, const std::string& binPath, const std::string& binUri);

private:
    std::vector<uint8_t> bin_;
};
