// Writers of the test scenes and pictures, and the temporary working directory.
#include "tests/parts/test_content.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Four fixed decimals whatever the size of the value, so 30 becomes "30.0000". The text must fit
// in 31 characters, as snprintf cuts off anything longer.
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// A program-space point as the file writes it: (x, z, y).
std::string FilePoint(float x, float y, float z) { return Num(x) + "\t" + Num(z) + "\t" + Num(y); }

// Appends a transform that only moves: the angle is zero, so the axis has no effect, and the scale
// is one. Squares, the camera and its target all use it, told apart by name.
void NodeTm(std::string& out, const char* name, float x, float y, float z) {
    out += "\t*NODE_TM {\n";
    out += std::string("\t\t*NODE_NAME \"") + name + "\"\n";
    out += "\t\t*TM_POS " + FilePoint(x, y, z) + "\n";
    out += "\t\t*TM_ROTAXIS 0.0000\t0.0000\t1.0000\n";
    out += "\t\t*TM_ROTANGLE 0.0000\n";
    out += "\t\t*TM_SCALE 1.0000\t1.0000\t1.0000\n";
    out += "\t}\n";
}

}  // namespace

std::string AseText(const TestScene& scene) {
    std::string out;
    out += "*3DSMAX_ASCIIEXPORT\t200\n";
    out += "*SCENE {\n\t*SCENE_FILENAME \"test.max\"\n\t*SCENE_FIRSTFRAME 0\n";
    out += "\t*SCENE_LASTFRAME " + std::to_string(scene.lastFrame) + "\n";
    out += "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n}\n";
    // Material 1 is listed only when a bitmap is named, so a scene whose squares have materialRef
    // 1 must set one.
    int materials = scene.bitmap.empty() ? 1 : 2;
    out += "*MATERIAL_LIST {\n\t*MATERIAL_COUNT " + std::to_string(materials) + "\n";
    for (int m = 0; m < materials; ++m) {
        out += "\t*MATERIAL " + std::to_string(m) + " {\n";
        out += "\t\t*MATERIAL_NAME \"m" + std::to_string(m) + "\"\n";
        out += "\t\t*MATERIAL_AMBIENT 1.0000\t1.0000\t1.0000\n";
        out += "\t\t*MATERIAL_DIFFUSE 1.0000\t1.0000\t1.0000\n";
        out += "\t\t*MATERIAL_SPECULAR 0.0000\t0.0000\t0.0000\n";
        // For gomb.bmp the text holds C:\maps\gomb.bmp, although WriteDemoData puts the picture
        // under data/.
        if (m == 1) out += "\t\t*MAP_DIFFUSE {\n\t\t\t*BITMAP \"C:\\maps\\" + scene.bitmap + "\"\n\t\t}\n";
        out += "\t}\n";
    }
    out += "}\n";
    int index = 0;
    for (const TestSquare& s : scene.squares) {
        std::string name = "square" + std::to_string(index++);
        out += "*GEOMOBJECT {\n\t*NODE_NAME \"" + name + "\"\n";
        // The node stays at the origin because the vertices below already include the square's
        // centre.
        NodeTm(out, name.c_str(), 0, 0, 0);
        out += "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 4\n\t\t*MESH_NUMFACES 4\n";
        out += "\t\t*MESH_VERTEX_LIST {\n";
        // Counter-clockwise in x and y from the low corner. With x = 30 and half = 10, corner 0 is
        // (20, -10, 0) and is written as 20, 0, -10.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
            out += "\t\t\t*MESH_VERTEX " + std::to_string(i) + "\t" +
                   FilePoint(s.x + corners[i][0] * s.half, s.y + corners[i][1] * s.half, s.z) + "\n";
        out += "\t\t}\n\t\t*MESH_FACE_LIST {\n";
        // Both windings, so that the square shows whichever way the culling faces.
        const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
        for (int f = 0; f < 4; ++f)
            out += "\t\t\t*MESH_FACE " + std::to_string(f) + ":    A:    " + std::to_string(faces[f][0]) +
                   " B:    " + std::to_string(faces[f][1]) + " C:    " + std::to_string(faces[f][2]) +
                   " AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n";
        out += "\t\t}\n\t\t*MESH_NUMTVERTEX 4\n\t\t*MESH_TVERTLIST {\n";
        // The sign of a corner picks its texture coordinate: corner 0 gets (0, 0) and corner 2
        // gets (1, 1).
        for (int i = 0; i < 4; ++i)
            out += "\t\t\t*MESH_TVERT " + std::to_string(i) + "\t" + Num(corners[i][0] > 0 ? 1.0f : 0.0f) + "\t" +
                   Num(corners[i][1] > 0 ? 1.0f : 0.0f) + "\t0.0000\n";
        out += "\t\t}\n\t\t*MESH_NUMTVFACES 4\n\t\t*MESH_TFACELIST {\n";
        // Texture vertices are in the same order as the positions, so the same index table serves
        // both.
        for (int f = 0; f < 4; ++f)
            out += "\t\t\t*MESH_TFACE " + std::to_string(f) + "\t" + std::to_string(faces[f][0]) + "\t" +
                   std::to_string(faces[f][1]) + "\t" + std::to_string(faces[f][2]) + "\n";
        out += "\t\t}\n\t}\n";
        out += "\t*MATERIAL_REF " + std::to_string(s.materialRef) + "\n}\n";
    }
    if (scene.camera) {
        out += "*CAMERAOBJECT {\n\t*NODE_NAME \"Camera01\"\n\t*CAMERA_TYPE Target\n";
        NodeTm(out, "Camera01", scene.eye[0], scene.eye[1], scene.eye[2]);
        NodeTm(out, "Camera01.Target", scene.target[0], scene.target[1], scene.target[2]);
        out += "\t*CAMERA_SETTINGS {\n\t\t*TIMEVALUE 0\n\t\t*CAMERA_FOV 0.7854\n\t}\n}\n";
    }
    // The text above uses bare LF, and this one pass puts a CR before each. A CR added earlier
    // would come out doubled. The extra sixteenth is only a guess at the line count; the string
    // grows if it is short.
    std::string crlf;
    crlf.reserve(out.size() + out.size() / 16);
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Binary mode keeps the bytes as given, which both the ready-made CR LF ends and the BMP data
// need. A failed open leaves the stream in a failed state too, so the one test after the write
// also reports a missing directory.
void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

void WriteBmp(const std::string& path, int width, int height, const PixelFunction& pixel) {
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a row
    // of 16.
    int rowBytes = (width * 3 + 3) & ~3;
    uint32_t imageBytes = uint32_t(rowBytes) * uint32_t(height);
    // Zero filling supplies the padding and every header field not set below.
    std::vector<uint8_t> data(54 + imageBytes, 0);
    // Stores the low byte first, as BMP requires, whatever the byte order of the machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * i));
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, uint32_t(data.size()));
    // Pixels start after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    data[26] = 1;
    data[28] = 24;
    put32(34, imageBytes);
    for (int y = 0; y < height; ++y) {
        // The last row is stored first: with height 8, y = 0 lands in stored row 7.
        uint8_t* row = data.data() + 54 + size_t(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = pixel(x, y);
            // BMP keeps blue, green, red, so the low byte of 0xRRGGBB goes first.
            row[x * 3 + 0] = uint8_t(rgb);
            row[x * 3 + 1] = uint8_t(rgb >> 8);
            row[x * 3 + 2] = uint8_t(rgb >> 16);
        }
    }
    WriteTextFile(path, std::string(data.begin(), data.end()));
}

uint32_t BlockColour(int x, int y, int blockW, int blockH, uint32_t seed) {
    // Integer division gives all pixels of a block the same hash: with blockW 4, x = 4 to 7 all
    // count as 1. Block sizes must not be zero. The products wrap as unsigned values, so the
    // result is repeatable.
    uint32_t h = uint32_t(x / blockW) * 73856093u ^ uint32_t(y / blockH) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Channels 16..207: never white, never black.
    uint32_t r = 16 + (h & 0xFF) * 3 / 4, g = 16 + (h >> 8 & 0xFF) * 3 / 4, b = 16 + (h >> 16 & 0xFF) * 3 / 4;
    return r << 16 | g << 8 | b;
}

const TestPicture kTestPictures[5] = {
    {"istenkep2.bmp", 128, 96, 16, 16, 1}, {"szolthozzank.bmp", 64, 48, 16, 16, 2}, {"demot.bmp", 64, 48, 16, 16, 3},
    {"koorrra.bmp", 64, 48, 16, 16, 4},    {"asztan.bmp", 64, 48, 16, 16, 5},
};

void WriteDemoData(const std::string& dir) {
    std::string data = dir + "/data/";
    std::filesystem::create_directories(data);
    TestScene scene;
    scene.squares.push_back(TestSquare{});
    for (const char* name :
         {"terep2_2.ase", "ut.ase", "terem2_1.ase", "wire1.ase", "wire2.ase", "wire3.ase", "wire4.ase"})
        WriteTextFile(data + name, AseText(scene));
    TestScene model;
    model.camera = false;
    model.bitmap = "gomb.bmp";
    // Centres at 0, 30, 60 and 90 with half 10 leave gaps of 10 between squares. The first uses
    // the plain material, the others the bitmap.
    for (int i = 0; i < 4; ++i) model.squares.push_back(TestSquare{float(i) * 30, 0, 0, 10, i == 0 ? 0u : 1u});
    WriteTextFile(data + "gomb.ase", AseText(model));
    WriteBmp(data + "gomb.bmp", 8, 8, [](int x, int y) { return BlockColour(x, y, 4, 4, 9); });
    for (const TestPicture& p : kTestPictures)
        WriteBmp(data + p.file, p.width, p.height,
                 [&](int x, int y) { return BlockColour(x, y, p.blockW, p.blockH, p.seed); });
}

ScopedWorkDir::ScopedWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmo-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    dir = buf.data();
    std::filesystem::create_directories(dir + "/data");
    // Saved before the change below, since the destructor returns here. The working directory
    // belongs to the whole process, so nested objects must end in reverse order.
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

ScopedWorkDir::~ScopedWorkDir() {
    // The error codes keep a failed cleanup from throwing out of the destructor. The old directory
    // is restored first, so the process is not left inside the one being removed.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(dir, ignored);
}
