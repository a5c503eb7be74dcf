// GltfDocument: buffer views, accessors and the two file forms (.glb; .gltf and .bin).
#include "tools/pelmo-export/gltf_document.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Collects a glTF document as a JSON tree and one byte buffer, and writes them out as one or two
// files. Data is copied to the end of the buffer, a buffer view records where it lies, and an
// accessor records how to read it; the returned index is what other JSON entries use to refer to
// it. The buffer's own JSON entry is made at writing time, when its final length is known, so data
// has to be added before that.
int ComponentsOf(const char* type) {
    std::string t = type;
    return t == "SCALAR" ? 1 : t == "VEC2" ? 2 : t == "VEC3" ? 3 : 4;
}

void Put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

bool WriteBytes(const std::string& path, const std::string& head, const std::vector<uint8_t>& body,
                const std::string& tail, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(head.data(), std::streamsize(head.size()));
    if (out && !body.empty()) out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    if (out) out.write(tail.data(), std::streamsize(tail.size()));
    // Closing flushes what is still buffered, so the stream is tested after it; a full disk may
    // show up no earlier than here.
    out.close();
    if (!out) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace

GltfDocument::GltfDocument() { json["asset"] = {{"version", "2.0"}, {"generator", "pelmo-export"}}; }

int GltfDocument::Append(const char* array, GltfJson value) {
    // An ordered_map may move its entries when a key is added, so this reference must not be held
    // across the creation of another key.
    GltfJson& list = json[array];
    if (list.is_null()) list = GltfJson::array();
    list.push_back(std::move(value));
    return int(list.size()) - 1;
}

int GltfDocument::AddView(const void* bytes, size_t size, int target) {
    while (bin_.size() % 4) bin_.push_back(0);
    // The padding lies before this offset and outside byteLength: after 6 bytes, two zeros follow
    // and the new view starts at 8.
    size_t offset = bin_.size();
    bin_.resize(offset + size);
    if (size) std::memcpy(bin_.data() + offset, bytes, size);
    GltfJson view = {{"buffer", 0}, {"byteOffset", uint64_t(offset)}, {"byteLength", uint64_t(size)}};
    if (target) view["target"] = target;
    return Append("bufferViews", std::move(view));
}

int GltfDocument::AddFloats(const std::vector<float>& values, const char* type, int target, bool withBounds) {
    int components = ComponentsOf(type);
    size_t count = values.size() / size_t(components);
    GltfJson accessor = {{"bufferView", AddView(values.data(), values.size() * sizeof(float), target)},
                         {"componentType", kGltfFloat},
                         {"count", uint64_t(count)},
                         {"type", type}};
    if (withBounds && count > 0) {
        // Bounds are per component and start from the first element, hence the count test: (1, 5,
        // 0) and (3, 2, 0) give min (1, 2, 0) and max (3, 5, 0).
        std::vector<float> low(values.begin(), values.begin() + components);
        std::vector<float> high = low;
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < components; ++c) {
                low[c] = std::min(low[c], values[i * components + c]);
                high[c] = std::max(high[c], values[i * components + c]);
            }
        accessor["min"] = low;
        accessor["max"] = high;
    }
    return Append("accessors", std::move(accessor));
}

// The width is chosen from vertexCount without looking at the indices, so each index must be below
// vertexCount or the 16-bit copy could wrap.
int GltfDocument::AddIndices(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
    GltfJson accessor;
    // 16-bit indices while every index fits below 65535 (the largest value is reserved).
    if (vertexCount <= 65535) {
        std::vector<uint16_t> narrow(indices.begin(), indices.end());
        accessor["bufferView"] = AddView(narrow.data(), narrow.size() * 2, kGltfElementArrayBuffer);
        accessor["componentType"] = kGltfUnsignedShort;
    } else {
        accessor["bufferView"] = AddView(indices.data(), indices.size() * 4, kGltfElementArrayBuffer);
        accessor["componentType"] = kGltfUnsignedInt;
    }
    accessor["count"] = uint64_t(indices.size());
    accessor["type"] = "SCALAR";
    return Append("accessors", std::move(accessor));
}

std::string GltfDocument::Write(const std::string& path, bool glb, const std::string& binPath,
                                const std::string& binUri) {
    while (bin_.size() % 4) bin_.push_back(0);
    if (!bin_.empty()) {
        GltfJson buffer = {{"byteLength", uint64_t(bin_.size())}};
        if (!glb) buffer["uri"] = binUri;
        json["buffers"] = GltfJson::array({buffer});
    }
    std::string text = json.dump();
    std::string error;
    if (!glb) {
        text += '\n';
        // The .bin goes first, so a failure there returns before a .gltf that names it is written.
        if (!bin_.empty() && !WriteBytes(binPath, "", bin_, "", error)) return error;
        WriteBytes(path, text, {}, "", error);
        return error;
    }
    while (text.size() % 4) text += ' ';
    // 12 bytes of file header, then 8 bytes of chunk header before each chunk: 100 bytes of JSON
    // and 40 of buffer make 168. The limit is tested before the lengths are cast to their 32-bit
    // fields and before the file is opened.
    uint64_t total = 12 + 8 + text.size() + (bin_.empty() ? 0 : 8 + bin_.size());
    if (total > 0xFFFFFFFFu) return "the scene is too large for a .glb file (4 GiB); write .gltf instead";
    std::string head;
    Put32(head, 0x46546C67u);  // "glTF"
    Put32(head, 2);
    Put32(head, uint32_t(total));
    Put32(head, uint32_t(text.size()));
    Put32(head, 0x4E4F534Au);  // "JSON"
    head += text;
    if (!bin_.empty()) {
        Put32(head, uint32_t(bin_.size()));
        Put32(head, 0x004E4942u);  // "BIN"
    }
    WriteBytes(path, head, bin_, "", error);
    return error;
}
