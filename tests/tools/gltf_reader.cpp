// ReadGltf, accessors, and LINEAR channel evaluation.
#include "tests/tools/gltf_reader.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Loads a glTF asset into a JSON tree plus one byte buffer, then answers questions about it.
// ReadGltf comes first: it reads the raw bytes, splits a binary container or parses text and its
// side file, and leaves a message in the error field instead of throwing. The other functions
// index straight into that result, so they expect a file whose error is empty. NodeAt reads a
// node's stored transform and replaces parts of it with animation keys that AccessorValues decodes
// from the buffer. TrsMatrix turns the result into a matrix.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Assembles the word byte by byte, so the result depends neither on the host's byte order nor on
// the pointer's alignment.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string UriDecode(const std::string& uri) {
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        // A '%' too near the end to have two digits after it is copied as it stands. "a%20b"
        // becomes "a b": the two digits are parsed as hexadecimal 0x20 and skipped. Digits that
        // std::stoi cannot parse make it throw, which ReadGltf catches.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

}  // namespace

GltfFile ReadGltf(const std::string& path) {
    GltfFile file;
    std::vector<uint8_t> bytes = ReadBytes(path);
    try {
        // The size test comes first because the 20 bytes of file header and first chunk header are
        // read below without further checks.
        if (bytes.size() >= 20 && Le32(bytes.data()) == 0x46546C67u) {
            uint32_t jsonLength = Le32(bytes.data() + 12);
            // The sum is made in size_t so that a huge stored length cannot wrap around 32 bits
            // and pass the test.
            if (Le32(bytes.data() + 16) != 0x4E4F534Au || 20 + size_t(jsonLength) > bytes.size()) {
                file.error = "bad JSON chunk";
                return file;
            }
            file.json = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
            size_t at = 20 + jsonLength;
            // The second chunk is optional: without it the buffer stays empty and that is no
            // error. Its length stands first and its type four bytes later, hence the offsets at
            // and at + 4.
            if (at + 8 <= bytes.size() && Le32(bytes.data() + at + 4) == 0x004E4942u) {
                uint32_t binLength = Le32(bytes.data() + at);
                file.bin.assign(bytes.begin() + at + 8, bytes.begin() + at + 8 + binLength);
            }
        } else {
            // Whatever did not match the binary header is parsed as text. A path that could not be
            // opened also arrives here, as zero bytes, and the parser's exception becomes the
            // error.
            file.json = nlohmann::json::parse(bytes.begin(), bytes.end());
            if (file.json.contains("buffers") && file.json["buffers"][0].contains("uri")) {
                // The URI is relative to the folder of the .gltf, not to the working folder.
                std::filesystem::path bin = std::filesystem::path(path).parent_path() /
                                            UriDecode(file.json["buffers"][0]["uri"].get<std::string>());
                file.bin = ReadBytes(bin.string());
            }
        }
    } catch (const std::exception& e) {
        // The JSON may already be filled in when a later step throws, so callers must look at the
        // error rather than at whether json is empty.
        file.error = e.what();
    }
    return file;
}

std::vector<double> AccessorValues(const GltfFile& file, int index) {
    const nlohmann::json& accessor = file.json["accessors"][index];
    const nlohmann::json& view = file.json["bufferViews"][accessor["bufferView"].get<int>()];
    std::string type = accessor["type"];
    int components = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
    int componentType = accessor["componentType"];
    size_t size = componentType == 5126 || componentType == 5125 ? 4 : componentType == 5123 ? 2 : 1;
    // The view's offset into the buffer and the accessor's offset into the view add up; either may
    // be absent and then counts as 0.
    size_t offset = view.value("byteOffset", size_t(0)) + accessor.value("byteOffset", size_t(0));
    // Without a stride the elements are packed: a VEC3 of 4-byte components advances 12 bytes.
    // With a stride of 20, element 2 starts 40 bytes after the offset.
    size_t stride = view.value("byteStride", size * components);
    size_t count = accessor["count"];
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < components; ++c) {
            const uint8_t* p = file.bin.data() + offset + i * stride + c * size;
            if (componentType == 5126) {
                float f;
                // Copied rather than read through a cast pointer, which would break the aliasing
                // rules and could be misaligned.
                std::memcpy(&f, p, 4);
                values.push_back(f);
            } else if (size == 4) {
                // A double holds every 32-bit unsigned value exactly, so indices survive the
                // conversion.
                values.push_back(Le32(p));
            } else if (size == 2) {
                values.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8);
            } else {
                values.push_back(p[0]);
            }
        }
    return values;
}

// Starts from the node's own transform, where absent properties keep the defaults of GltfTrs, and
// lets each channel aimed at this node overwrite the one property it names. Accessors are decoded
// anew on each call.
GltfTrs NodeAt(const GltfFile& file, int index, double seconds) {
    const nlohmann::json& node = file.json["nodes"][index];
    GltfTrs trs;
    for (int i = 0; i < 3 && node.contains("translation"); ++i) trs.t[i] = node["translation"][i];
    for (int i = 0; i < 4 && node.contains("rotation"); ++i) trs.r[i] = node["rotation"][i];
    for (int i = 0; i < 3 && node.contains("scale"); ++i) trs.s[i] = node["scale"][i];
    if (!file.json.contains("animations")) return trs;
    const nlohmann::json& animation = file.json["animations"][0];
    for (const nlohmann::json& channel : animation["channels"]) {
        if (channel["target"]["node"] != index) continue;
        const nlohmann::json& sampler = animation["samplers"][channel["sampler"].get<int>()];
        std::vector<double> times = AccessorValues(file, sampler["input"]);
        std::vector<double> values = AccessorValues(file, sampler["output"]);
        std::string path = channel["target"]["path"];
        // Rotation keys have four components; the others are read as three. This is also the
        // spacing of the keys in the flat value list.
        size_t n = path == "rotation" ? 4 : 3;
        // The interval that holds the time; before the first and after the last, clamped.
        size_t k = 0;
        // With key times 0, 1 and 3 and seconds = 2, the search stops at k = 1 and u is (2 - 1) /
        // (3 - 1) = 0.5. In that branch the next key lies strictly after the time, so the divisor
        // is positive.
        double u = 0;
        if (seconds <= times.front()) {
            k = 0;
        } else if (seconds >= times.back()) {
            k = times.size() - 1;
        } else {
            while (k + 1 < times.size() && times[k + 1] <= seconds) ++k;
            if (k + 1 < times.size()) u = (seconds - times[k]) / (times[k + 1] - times[k]);
        }
        std::array<double, 4> a{}, b{}, out{};
        for (size_t c = 0; c < n; ++c) {
            a[c] = values[k * n + c];
            // At the last key there is no next one, so the key is paired with itself instead of
            // reading past the values.
            b[c] = k + 1 < times.size() ? values[(k + 1) * n + c] : a[c];
        }
        if (n == 4) {
            double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
            // A quaternion and its negation are the same rotation. Flipping b when the dot product
            // is negative makes the blend take the shorter way round.
            double sign = dot < 0 ? -1 : 1;
            dot = std::fabs(dot);
            double wa = 1 - u, wb = u;
            // For nearly equal rotations sin(angle) approaches 0 and the division would blow up,
            // so the linear weights stay. Otherwise, with 90 degrees between the quaternions and u
            // = 0.25, the weights are sin 67.5° = 0.924 and sin 22.5° = 0.383.
            if (dot < 1 - 1e-9) {
                double angle = std::acos(std::fmin(1.0, dot));
                wa = std::sin((1 - u) * angle) / std::sin(angle);
                wb = std::sin(u * angle) / std::sin(angle);
            }
            for (size_t c = 0; c < 4; ++c) out[c] = wa * a[c] + sign * wb * b[c];
            // Linear weights and rounded keys give a length slightly off 1, and TrsMatrix's
            // rotation formula holds for unit quaternions.
            double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
            for (size_t c = 0; c < 4; ++c) trs.r[c] = out[c] / length;
        } else {
            for (size_t c = 0; c < 3; ++c) (path == "translation" ? trs.t : trs.s)[c] = a[c] + (b[c] - a[c]) * u;
        }
    }
    return trs;
}

std::array<std::array<double, 4>, 4> TrsMatrix(const GltfTrs& trs) {
    double x = trs.r[0], y = trs.r[1], z = trs.r[2], w = trs.r[3];
    double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    std::array<std::array<double, 4>, 4> m{};
    for (int i = 0; i < 3; ++i) {
        // Scaling column j by s[j] applies the scale before the rotation. With no rotation, scale
        // (2, 1, 1) and translation (5, 0, 0), the first row is 2, 0, 0, 5, and the point (1, 0,
        // 0) lands at x = 7.
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j] * trs.s[j];
        m[i][3] = trs.t[i];
    }
    m[3][3] = 1;
    return m;
}
