// pelmo-export as its users run it: the command line and its exit codes, and the files it writes
// read back: node transforms at many times against pelmo-inspect --at over the whole corpus,
// meshes against the inspection's counts and bounds, exact key times, unit quaternions without
// sign flips, and textures embedded, referenced, converted or missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/scene/scene_fixture.h"
#include "tests/tools/capture_test_support.h"
#include "tests/tools/gltf_reader.h"
#include "tools/pelmo-export/texture_image.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fallback "build" is relative, so without PELMO_BUILD_DIR the tests find the tools only when
// run from the folder that holds it. The corpus path below is relative to the working directory
// too.
std::string Build() {
    const char* build = std::getenv("PELMO_BUILD_DIR");
    return build ? build : "build";
}

// Both tools are required even by the tests that run only pelmo-export, so a build with just one
// of them skips the whole suite instead of failing.
bool HaveTools() { return fs::exists(Build() + "/pelmo-export") && fs::exists(Build() + "/pelmo-inspect"); }

fs::path Corpus() { return fs::path("..") / "shared" / "corpus"; }

// The error_code overload turns a missing corpus folder into an empty list, which the caller
// answers with a skip. The order of directory entries is unspecified, so the list is sorted to
// give the same run each time.
std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Corpus(), ec)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".ase" || ext == ".ASE") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct ToolRun {
    int status;
    std::string out;
};

// The tool with arguments; standard error joined to standard output.
ToolRun Tool(const std::string& tool, const std::string& arguments) {
    ToolRun run;
    // Only the tool's path is quoted here. The arguments reach the shell as written, which lets
    // one string carry several options, so callers quote paths that may hold spaces.
    run.status = RunCommand(ShellQuote(Build() + "/" + tool) + " " + arguments + " 2>&1", &run.out);
    return run;
}

// Each time becomes its own --at, in the order given, and callers rely on entry k of an "at" array
// belonging to times[k]. Standard error is left out of the output, unlike in Tool, because
// anything mixed into it would spoil the JSON.
json Inspect(const fs::path& scene, const std::vector<float>& times) {
    std::string arguments = "--no-textures";
    char buffer[32];
    for (float t : times) {
        // Nine significant digits are enough to bring any float back exactly, so the inspection is
        // evaluated at the very time the export was sampled at, even one float step before a
        // loop's end.
        std::snprintf(buffer, sizeof(buffer), " --at %.9g", double(t));
        arguments += buffer;
    }
    std::string out;
    RunCommand(ShellQuote(Build() + "/pelmo-inspect") + " " + arguments + " " + ShellQuote(scene.string()), &out);
    // Exceptions are turned off, so bad output comes back as a discarded value that the caller can
    // test with is_discarded.
    return json::parse(out, nullptr, false);
}

// pelmo's row-vector matrix in glTF's space: C M^T C, with C the mirror of z.
std::array<std::array<double, 4>, 4> MirroredColumns(const json& m) {
    // Multiplying by c on both sides changes the sign of the entries with exactly one index equal
    // to 2; the entry [2][2] is changed twice and keeps its sign.
    const double c[4] = {1, 1, -1, 1};
    std::array<std::array<double, 4>, 4> out{};
    // Reading m[j * 4 + i] transposes the matrix. The translation in m[12], m[13], m[14] lands in
    // out[0][3], out[1][3], out[2][3], the last one negated.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = c[i] * c[j] * m[j * 4 + i].get<double>();
    return out;
}

// The same mirror for a point, so that camera positions and bounds can be compared in the space
// MirroredColumns uses for matrices.
std::array<double, 3> Mirrored(const json& v) { return {v[0].get<double>(), v[1].get<double>(), -v[2].get<double>()}; }

// Every time of the animation's samplers, in order.
std::vector<float> SampleTimes(const GltfFile& file) {
    // The set sorts the times and merges those that several samplers share. A file without
    // animations gives an empty list, and the caller has to supply times of its own.
    std::set<float> times;
    if (file.json.contains("animations"))
        for (const json& sampler : file.json["animations"][0]["samplers"])
            for (double t : AccessorValues(file, sampler["input"])) times.insert(float(t));
    return {times.begin(), times.end()};
}

// Up to count of the times, spread evenly, with the first and the last.
std::vector<float> Spread(const std::vector<float>& times, size_t count) {
    // Past this line there are more times than asked for, so the index step is at least 1 and no
    // time is picked twice. The count must be at least 2, since the step divides by count - 1.
    // With 100 times and a count of 48 the indices are i * 99 / 47: 0, 2, 4 and so on up to 99.
    if (times.size() <= count) return times;
    std::vector<float> picked;
    for (size_t i = 0; i < count; ++i) picked.push_back(times[i * (times.size() - 1) / (count - 1)]);
    return picked;
}

TEST(Export, CommandLineAndExitCodes) {
    if (!HaveTools()) GTEST_SKIP() << "pelmo-export not built";
    TempDir dir;
    // A value that is not a number makes the load fail with E_FAIL, while the good scene below has
    // no objects at all and must still export with status 0.
    scene_test::WriteFile(fs::path(dir.path) / "bad.ase", "*SCENE_LASTFRAME x\n");
    scene_test::WriteFile(fs::path(dir.path) / "good.ase", "*SCENE_LASTFRAME 30\n");
    const std::string d = dir.path + "/";
    // The arguments are raw shell text, and says is a piece of text that must occur somewhere in
    // the joined output, not the whole message.
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"", 1, "no scene file given"},
        {"--rate", 1, "--rate needs a value"},
        {"--rate 0 a.ase", 1, "--rate needs samples per second"},
        {"--fov 180 a.ase", 1, "--fov needs degrees"},
        {"--near 10 --far 5 a.ase", 1, "--near must be less than --far"},
        {"--frobnicate a.ase", 1, "unknown option --frobnicate"},
        {"a.ase b.ase", 1, "only one scene file"},
        {d + "good.ase -o " + d + "out.obj", 1, "must end in .glb or .gltf"},
        {d + "absent.ase -o " + d + "out.glb", 2, "did not load: 0x8200000b (D3DAPPERR_MEDIANOTFOUND)"},
        {d + "bad.ase -o " + d + "out.glb", 2, "did not load: 0x80004005 (E_FAIL)"},
        {d + "good.ase -o " + d + "out.glb", 0, "wrote"},
        {d + "good.ase -o /nonexistent-folder/out.glb", 1, "cannot write"},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool("pelmo-export", c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
        // Status 1 covers both a wrong command line and an output that cannot be used. The usage
        // text is expected only for the first kind, told apart by the absence of an output name:
        // the .obj case and the unwritable folder return 1 without being checked for it.
        bool commandLine = c.status == 1 && c.arguments.find(".glb") == std::string::npos &&
                           c.arguments.find(".obj") == std::string::npos;
        if (commandLine) {
            EXPECT_NE(run.out.find("usage: pelmo-export"), std::string::npos) << c.arguments;
        }
    }
    EXPECT_FALSE(fs::exists(d + "absent.glb"));
    ToolRun help = Tool("pelmo-export", "--help");
    EXPECT_EQ(help.status, 0);
    // Position 0 means the help text opens the output, with no message before it.
    EXPECT_EQ(help.out.find("usage: pelmo-export"), 0u);
    EXPECT_NE(help.out.find("(x, z, -y)"), std::string::npos) << "the space is explained";
}

// Every corpus file: the export read back gives the matrices pelmo-inspect prints at every time
// compared, the camera's eye and target and its view direction, and the meshes' vertex counts,
// faces per material and bounds.
TEST(Export, CorpusRoundTripMatchesInspect) {
    if (!HaveTools()) GTEST_SKIP() << "pelmo-export or pelmo-inspect not built";
    std::vector<fs::path> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "../shared/corpus not present";
    TempDir dir;
    double worst = 0, worstCamera = 0;
    size_t fileCount = 0, timeCount = 0, matrices = 0, meshes = 0;
    for (const fs::path& scene : files) {
        std::string out = dir.path + "/" + scene.stem().string() + ".glb";
        ToolRun run = Tool("pelmo-export", ShellQuote(scene.string()) + " -o " + ShellQuote(out));
        ASSERT_EQ(run.status, 0) << scene << "\n" << run.out;
        GltfFile file = ReadGltf(out);
        ASSERT_EQ(file.error, "") << scene;
        // The cap keeps the command line and the number of comparisons bounded for long
        // animations, while the first and last samples are still compared.
        std::vector<float> times = Spread(SampleTimes(file), 48);
        // A file without sample times has nodes that do not move. Comparing them at three
        // different times also shows that the inspection's matrices stay the same there.
        if (times.empty()) times = {0.0f, 1.5f, 7.0f};
        json inspected = Inspect(scene, times);
        ASSERT_FALSE(inspected.is_discarded()) << scene;
        ASSERT_EQ(inspected["result"], "0x00000000") << scene;
        const json& objects = inspected["objects"];
        // The two lists are matched by index: node i is object i, and the camera's two nodes, if
        // present, come after the last object. An exporter change that reorders nodes breaks the
        // comparisons below.
        const json& nodes = file.json["nodes"];
        ++fileCount;
        timeCount += times.size();
        for (size_t i = 0; i < objects.size(); ++i) {
            const json& object = objects[i];
            // An object without a name accepts whatever name the exporter gave its node: the
            // node's name is then compared with itself.
            EXPECT_EQ(nodes[i]["name"], object["name"].get<std::string>().empty() ? nodes[i]["name"] : object["name"])
                << scene << " object " << i;
            for (size_t k = 0; k < times.size(); ++k) {
                auto expected = MirroredColumns(object["at"][k]);
                auto got = TrsMatrix(NodeAt(file, int(i), times[k]));
                // The largest entry of the expected matrix, but at least 1, sets the scale. A
                // translation of 500 therefore allows a difference of 0.05, while a matrix of
                // small entries is held to 1e-4 absolute.
                double scale = 1;
                for (auto& row : expected)
                    for (double e : row) scale = std::max(scale, std::fabs(e));
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) {
                        double difference = std::fabs(got[r][c] - expected[r][c]) / scale;
                        worst = std::max(worst, difference);
                        EXPECT_LE(difference, 1e-4)
                            << scene << " object " << i << " at " << times[k] << " [" << r << "][" << c << "]";
                    }
                ++matrices;
            }
            // The absence of a mesh is checked as well, so an object without geometry must not
            // gain an empty one. The mesh checks below are then left out for it.
            if (!object["hasMesh"].get<bool>()) {
                EXPECT_FALSE(nodes[i].contains("mesh")) << scene << " object " << i;
                continue;
            }
            ASSERT_TRUE(nodes[i].contains("mesh")) << scene << " object " << i;
            // There is one primitive per material, and they share one set of vertices: the first
            // primitive's POSITION accessor must count all the object's vertices, and the corner
            // indices of the others are later looked up in it too.
            const json& primitives = file.json["meshes"][nodes[i]["mesh"].get<int>()]["primitives"];
            const json& position = file.json["accessors"][primitives[0]["attributes"]["POSITION"].get<int>()];
            EXPECT_EQ(position["count"], object["vertexCount"]) << scene << " object " << i;
            // Bounds mirrored in z: the lowest z becomes the highest.
            const json& bounds = object["bounds"];
            // For a z range of -2 to 5 the mirror gives a low of 2 and a high of -5; the swap
            // makes that -5 to 2. Without it the z comparisons would fail wherever the two differ.
            std::array<double, 3> low = Mirrored(bounds[0]), high = Mirrored(bounds[1]);
            std::swap(low[2], high[2]);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(position["min"][c].get<double>(), low[c], 1e-6 * std::max(1.0, std::fabs(low[c])))
                    << scene << " object " << i;
                EXPECT_NEAR(position["max"][c].get<double>(), high[c], 1e-6 * std::max(1.0, std::fabs(high[c])))
                    << scene << " object " << i;
            }
            std::vector<uint64_t> perMaterial, perPrimitive;
            // The keys are the inspection's material ids and the values are face counts. Only the
            // counts are compared, as sorted lists, so the order of the primitives does not
            // matter. An index count of 36 stands for 12 faces.
            for (const auto& [id, faces] : object["attributes"].items()) perMaterial.push_back(faces);
            for (const json& primitive : primitives)
                perPrimitive.push_back(
                    file.json["accessors"][primitive["indices"].get<int>()]["count"].get<uint64_t>() / 3);
            std::sort(perMaterial.begin(), perMaterial.end());
            std::sort(perPrimitive.begin(), perPrimitive.end());
            EXPECT_EQ(perPrimitive, perMaterial) << scene << " object " << i << ": faces per material";
            // Front faces are counter-clockwise in glTF: each face's normal (the one the demo's
            // mesh has, toward the side that sees it as the demo draws it) is on the side from
            // which its corners turn counter-clockwise.
            std::vector<double> p = AccessorValues(file, primitives[0]["attributes"]["POSITION"]);
            std::vector<double> n = AccessorValues(file, primitives[0]["attributes"]["NORMAL"]);
            size_t turned = 0, faces = 0;
            for (const json& primitive : primitives) {
                std::vector<double> corners = AccessorValues(file, primitive["indices"]);
                // Three indices make one face. The cross product of the edges from its first
                // corner points to the side from which the corners turn counter-clockwise.
                for (size_t f = 0; f + 2 < corners.size(); f += 3) {
                    const double* a = &p[size_t(corners[f]) * 3];
                    const double* b = &p[size_t(corners[f + 1]) * 3];
                    const double* c = &p[size_t(corners[f + 2]) * 3];
                    double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                           v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                    double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                    double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
                    double scale = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                   std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                    // Length over scale is the sine of the angle between the two edges, so faces
                    // with an angle under about 0.06 degrees are left out: rounding could decide
                    // their direction. The negated form also drops faces of zero size, where both
                    // sides are 0, and values that are not numbers.
                    if (!(length > 1e-3 * scale)) continue;  // degenerate or nearly so
                    const double* normal = &n[size_t(corners[f]) * 3];
                    ++faces;
                    // The normal of the first corner stands for the face. A product of zero counts
                    // as turned too, because such a normal is on neither side.
                    if (cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2] <= 0) ++turned;
                }
            }
            EXPECT_EQ(turned, 0u) << scene << " object " << i << ": of " << faces << " faces";
            ++meshes;
        }
        const json& camera = inspected["camera"];
        // A camera adds exactly two nodes, the eye and then the target, so the node count alone
        // tells whether one was exported. This must agree with the inspection before the nodes are
        // indexed below.
        ASSERT_EQ(camera["present"].get<bool>(), nodes.size() == objects.size() + 2) << scene;
        if (!camera["present"].get<bool>()) continue;
        int eyeNode = int(objects.size()), targetNode = eyeNode + 1;
        EXPECT_TRUE(nodes[eyeNode].contains("camera")) << scene;
        for (size_t k = 0; k < times.size(); ++k) {
            GltfTrs eye = NodeAt(file, eyeNode, times[k]), target = NodeAt(file, targetNode, times[k]);
            std::array<double, 3> e = Mirrored(camera["at"][k]["eye"]), t = Mirrored(camera["at"][k]["target"]);
            double scale = 1, length = 0;
            // Eye and target share one scale, the largest coordinate of either but at least 1, as
            // for the matrices.
            for (int c = 0; c < 3; ++c) scale = std::max({scale, std::fabs(e[c]), std::fabs(t[c])});
            for (int c = 0; c < 3; ++c) {
                // This is a running maximum over all files and times, so the first message printed
                // by the check below names the time at which the limit was passed.
                worstCamera =
                    std::max({worstCamera, std::fabs(eye.t[c] - e[c]) / scale, std::fabs(target.t[c] - t[c]) / scale});
                length += (t[c] - e[c]) * (t[c] - e[c]);
            }
            EXPECT_LE(worstCamera, 1e-4) << scene << " camera at " << times[k];
            // The camera looks down its -z: that direction, turned by its rotation, points at the target.
            auto m = TrsMatrix(eye);
            // Column 2 of the matrix is the node's z axis after rotation, and its negation is the
            // view direction. It has unit length, so the vector from eye to target is divided by
            // its own length before the two are compared.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(-m[c][2], (t[c] - e[c]) / std::sqrt(length), 1e-4) << scene << " camera at " << times[k];
        }
    }
    std::printf(
        "round trip: %zu files x %zu times in all, %zu node matrices and %zu meshes compared; largest "
        "relative difference %.3g (objects), %.3g (camera eye and target)\n",
        fileCount, timeCount, matrices, meshes, worst, worstCamera);
}

// A scene of its own: TCB keys off the sampling grid are samples (exact there), the rate option
// sets the grid, objects repeat over their loop with a sample on each side of its end, and the
// rotations are unit quaternions, each on the side of the one before.
TEST(Export, KeyTimesAreExactAndRotationsStayOnOneSide) {
    if (!HaveTools()) GTEST_SKIP() << "pelmo-export not built";
    TempDir dir;
    fs::path scene = fs::path(dir.path) / "keys.ase";
    // Loop of 2 s (lastFrame 60); keys at frames 0, 7, 23 and 50; the rotation turns 3.5 times.
    scene_test::WriteFile(
        scene,
        "*SCENE_LASTFRAME 60\n*GEOMOBJECT {\n*NODE_NAME \"Spinner\"\n*TM_SCALE 1 1 1\n"
        "*CONTROL_POS_TCB {\n*CONTROL_TCB_POS_KEY 0 0 0 0 0 0 0 0 0\n"
        "*CONTROL_TCB_POS_KEY 1120 10 5 2 0.0002 0.0001 0 0 0\n*CONTROL_TCB_POS_KEY 3680 -4 8 1 0 0 0.0002 0 0\n"
        "*CONTROL_TCB_POS_KEY 8000 3 3 3 0 0 0 0.0004 0.0002\n}\n"
        "*CONTROL_ROT_TCB {\n*CONTROL_TCB_ROT_KEY 0 0 0 1 1.5707964 0 0 0 0 0\n"
        "*CONTROL_TCB_ROT_KEY 1120 0 0 1 3 0 0 0 0 0\n*CONTROL_TCB_ROT_KEY 3680 0 1 0 3 0 0 0 0 0\n"
        "*CONTROL_TCB_ROT_KEY 8000 1 0 0 3 0 0 0 0 0\n}\n}\n");
    std::string out = dir.path + "/keys.gltf";
    // A rate of 7 keeps the keys after the first off the grid: 7/30 s lies between 1/7 and 2/7,
    // 23/30 s between 5/7 and 6/7, and 50/30 s between 11/7 and 12/7. They can be found among the
    // samples only if the exporter adds them itself.
    ToolRun run = Tool("pelmo-export", "--rate 7 " + ShellQuote(scene.string()) + " -o " + ShellQuote(out));
    ASSERT_EQ(run.status, 0) << run.out;
    GltfFile file = ReadGltf(out);
    ASSERT_EQ(file.error, "");
    // The .gltf form keeps its binary data in a file beside the document, named after it.
    ASSERT_TRUE(fs::exists(dir.path + "/keys.bin"));
    const json& animation = file.json["animations"][0];
    std::vector<double> times = AccessorValues(file, animation["samplers"][0]["input"]);
    // The times are stored as floats, so narrowing them back loses nothing and the lookups below
    // can ask for exact equality. A sample one float step away from a key time fails.
    std::set<float> have(times.begin(), times.end());
    for (float key : {0.0f, 7 / 30.0f, 23 / 30.0f, 50 / 30.0f}) EXPECT_TRUE(have.count(key)) << "key time " << key;
    // The grid time is divided in double and rounded to float once, so the exporter's grid has to
    // round to the same floats. The last one, 14/7, is the loop's end.
    for (int k = 0; k <= 14; ++k) EXPECT_TRUE(have.count(float(k / 7.0))) << "grid time " << k << "/7";
    // At 2 s the object is back at its start, so the jump has to fit between two neighbouring
    // floats. With only the grid, interpolation would spread it over the stretch from 13/7 to 2 s
    // and show a motion the scene does not have.
    EXPECT_TRUE(have.count(2.0f) && have.count(std::nextafter(2.0f, 0.0f))) << "both sides of the loop's end";
    EXPECT_EQ(times.back(), 2.0f);
    // Values at the key times and just before the loop's end, against the inspection.
    std::vector<float> at = {0.0f, 7 / 30.0f, 23 / 30.0f, 50 / 30.0f, std::nextafter(2.0f, 0.0f), 2.0f};
    // The list holds both sides of the loop's end, so the values there are compared as well as the
    // times: the pose just before the jump and the one after it.
    json inspected = Inspect(scene, at);
    for (size_t k = 0; k < at.size(); ++k) {
        auto expected = MirroredColumns(inspected["objects"][0]["at"][k]);
        auto got = TrsMatrix(NodeAt(file, 0, at[k]));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[r][c], expected[r][c], 1e-5) << at[k] << " " << r << c;
    }
    for (const json& channel : animation["channels"]) {
        // Translation and scale channels are passed over, since the checks below read the output
        // as groups of four numbers.
        if (channel["target"]["path"] != "rotation") continue;
        std::vector<double> q = AccessorValues(file, animation["samplers"][channel["sampler"].get<int>()]["output"]);
        // More than 40 numbers means more than ten quaternions, so the loop below cannot pass by
        // having almost nothing to check.
        ASSERT_GT(q.size(), 40u);
        for (size_t i = 0; i + 3 < q.size(); i += 4) {
            EXPECT_NEAR(q[i] * q[i] + q[i + 1] * q[i + 1] + q[i + 2] * q[i + 2] + q[i + 3] * q[i + 3], 1.0, 1e-6);
            // A quaternion and its negation are the same rotation, so a flip would not show in the
            // matrices compared above. It matters between samples: halfway from q to -q the
            // components cancel to zero. A dot product of at least 0 with the previous sample
            // rules that out.
            if (i >= 4) {
                double dot = q[i] * q[i - 4] + q[i + 1] * q[i - 3] + q[i + 2] * q[i - 2] + q[i + 3] * q[i - 1];
                EXPECT_GE(dot, 0.0) << "sample " << i / 4 << " flips sign";
            }
        }
    }
}

// Textures: a PNG file is embedded as it is, a BMP converted to PNG, a missing file is a warning
// and its material keeps its diffuse colour; in a .gltf the PNG is referenced where it is and the
// BMP written beside the document.
TEST(Export, TexturesEmbeddedReferencedConvertedOrMissing) {
    if (!HaveTools()) GTEST_SKIP() << "pelmo-export not built";
    TempDir dir;
    // The scene and its textures lie in one folder and the exports go to its sibling "out", so a
    // reference from the document has to climb out with "../scene/".
    fs::path maps = fs::path(dir.path) / "scene";
    fs::create_directories(maps);
    // Four by four pixels of four bytes each, all opaque white. The BMP below is 2 by 2, so the
    // width is enough to tell which image a material ended up with.
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xFF);
    std::vector<uint8_t> png = EncodePng(4, 4, rgba);
    ASSERT_FALSE(png.empty());
    scene_test::WriteFile(maps / "red wall.png", std::string(png.begin(), png.end()));
    scene_test::WriteFile(maps / "floor.bmp", scene_test::BmpBytes(2, 2, 0x336699));
    // The smallest mesh that gives a material a use: one triangle, repeated in three objects that
    // refer to materials 0, 1 and 2.
    std::string face =
        "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n"
        "*MESH_VERTEX 2 0 1 0\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n";
    // The first bitmap path names a folder on a Windows drive, and the texture must still be found
    // by its file name beside the scene. The file name of the third carries a terminal escape
    // sequence and matches no file.
    scene_test::WriteFile(
        maps / "t.ase",
        "*MATERIAL_COUNT 3\n*MATERIAL 0 {\n*MATERIAL_NAME \"Wall\"\n*MATERIAL_DIFFUSE 0.5 0.5 0.5\n"
        "*BITMAP \"C:\\\\maps\\\\red wall.png\"\n}\n*MATERIAL 1 {\n*MATERIAL_NAME \"Floor\"\n*BITMAP \"floor.bmp\"\n}\n"
        "*MATERIAL 2 {\n*MATERIAL_NAME \"Lost\"\n*MATERIAL_DIFFUSE 0.25 0.5 0.75\n*BITMAP \"lost\x1b[2J.jpg\"\n}\n"
        "*GEOMOBJECT {\n*TM_SCALE 1 1 1\n" +
            face +
            "*MATERIAL_REF 0\n}\n"
            "*GEOMOBJECT {\n*TM_SCALE 1 1 1\n" +
            face +
            "*MATERIAL_REF 1\n}\n"
            "*GEOMOBJECT {\n*TM_SCALE 1 1 1\n" +
            face + "*MATERIAL_REF 2\n}\n");
    for (const char* form : {"glb", "gltf"}) {
        fs::path out = fs::path(dir.path) / "out" / (std::string("t.") + form);
        // The folder must exist before the tool runs. On the second pass it already does, which
        // create_directories accepts.
        fs::create_directories(out.parent_path());
        ToolRun run = Tool("pelmo-export", ShellQuote((maps / "t.ase").string()) + " -o " + ShellQuote(out.string()));
        ASSERT_EQ(run.status, 0) << run.out;
        // The name's escape sequence is printed escaped, so it cannot clear the terminal.
        EXPECT_NE(run.out.find("warning: texture '" + (maps / "lost\\x1b[2J.jpg").string() +
                               "' of material 'Lost' cannot be opened; the material keeps its colour"),
                  std::string::npos)
            << run.out;
        // The raw escape byte must not occur anywhere in the output, not just in the warning
        // checked above.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        GltfFile file = ReadGltf(out.string());
        ASSERT_EQ(file.error, "") << form;
        const json& materials = file.json["materials"];
        ASSERT_EQ(materials.size(), 3u);
        EXPECT_EQ(materials[2]["name"], "Lost");
        // Alpha is added as 1. The colour's components are exact in binary, so they can be
        // compared as JSON without a tolerance.
        EXPECT_EQ(materials[2]["pbrMetallicRoughness"]["baseColorFactor"], json::parse("[0.25, 0.5, 0.75, 1.0]"));
        EXPECT_FALSE(materials[2]["pbrMetallicRoughness"].contains("baseColorTexture"));
        const json& images = file.json["images"];
        // Three materials but two images: the missing texture leaves no entry behind.
        ASSERT_EQ(images.size(), 2u) << form;
        for (int m = 0; m < 2; ++m) {
            const json& pbr = materials[m]["pbrMetallicRoughness"];
            ASSERT_TRUE(pbr.contains("baseColorTexture")) << form << " material " << m;
            // A material names a texture, and the texture names the image through its source. The
            // indices of material and image need not agree, so both steps are followed.
            int image = file.json["textures"][pbr["baseColorTexture"]["index"].get<int>()]["source"];
            std::vector<uint8_t> bytes;
            if (std::string(form) == "glb") {
                EXPECT_EQ(images[image]["mimeType"], "image/png");
                const json& view = file.json["bufferViews"][images[image]["bufferView"].get<int>()];
                // The offset counts from the start of the file's binary data, where an embedded
                // image is a plain range of bytes.
                size_t offset = view["byteOffset"], length = view["byteLength"];
                bytes.assign(file.bin.begin() + offset, file.bin.begin() + offset + length);
            } else {
                std::string uri = images[image]["uri"];
                // URIs are relative to the document and percent-encoded, so the space becomes %20.
                // The converted BMP is named after the document and the bitmap, "t" and "floor".
                EXPECT_EQ(uri, m == 0 ? "../scene/red%20wall.png" : "t_floor.png");
                // The encoded URI is not a file name, so the PNG is opened by its name with the
                // space. The other name has nothing to decode and serves as it is.
                bytes = ReadFileBytes((out.parent_path() / (m == 0 ? "../scene/red wall.png" : uri)).string());
            }
            if (m == 0) {
                // Only the PNG can be compared byte for byte. The BMP was converted, so the checks
                // below look at its format and width instead.
                EXPECT_EQ(bytes, png) << form << ": the PNG file as it is";
            }
            // The signature and the width and height in the header end at byte 23, so this guards
            // the fixed positions read below.
            ASSERT_GT(bytes.size(), 24u);
            EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG") << form << " material " << m;
            // In a PNG the width is a big-endian 32-bit number in bytes 16 to 19, after the 8-byte
            // signature and the first chunk's length and type. For widths under 256 the last byte
            // holds the whole value.
            EXPECT_EQ(bytes[19], m == 0 ? 4 : 2) << form << ": the image's width";
        }
    }
}

}  // namespace
