// pelmo-inspect as its users run it: the command line, and the JSON it prints.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

// Result of one run of the tool. The status is its exit code, or -1 when it could not be started
// or did not exit normally, such as when a signal ended it. The text is standard output and
// standard error as one stream.
struct ToolRun {
    int status;
    std::string out;
};

// The command goes through a shell with the arguments pasted in as they are, so a caller quotes
// paths that need it, and the text in before lands directly ahead of the tool's path. The closing
// 2>&1 applies after any redirection in the arguments, so standard error goes wherever standard
// output then points.
ToolRun Inspect(const std::string& arguments, const std::string& before = "") {
    const char* build = std::getenv("PELMO_BUILD_DIR");
    std::string command = before + std::string(build ? build : "build") + "/pelmo-inspect " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the tool closes its end. Closing the pipe earlier could block the tool on a full
    // pipe or end it with SIGPIPE, and the status would then say nothing about its own behaviour.
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.out.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Needs the variable itself to be set, unlike Inspect, which falls back to a relative build
// folder. Tests call this first and skip, since a shell that cannot find the tool would otherwise
// look like a failing exit code.
bool HaveTool() {
    const char* build = std::getenv("PELMO_BUILD_DIR");
    return build && fs::exists(fs::path(build) / "pelmo-inspect");
}

TEST(Inspect, BadCommandLinesExitWithOneAndSayWhy) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    // In turn: no scene, an option without its value, a time that is no number, one that is not
    // finite, one too large for a double and so infinite, an unknown option, and two scenes.
    const char* bad[] = {
        "", "--at", "--at x a.ase", "--at nan a.ase", "--at 1e999 a.ase", "--frobnicate a.ase", "a.ase b.ase"};
    for (const char* arguments : bad) {
        ToolRun run = Inspect(arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_NE(run.out.find("pelmo-inspect: "), std::string::npos) << arguments;
        EXPECT_NE(run.out.find("usage: pelmo-inspect"), std::string::npos) << arguments;
    }
    ToolRun help = Inspect("--help");
    EXPECT_EQ(help.status, 0);
    // Position 0 means the usage text comes first, with no error message ahead of it as in the
    // cases above.
    EXPECT_EQ(help.out.find("usage: pelmo-inspect"), 0u);
}

TEST(Inspect, MissingFileStillPrintsTheObjectWithItsResult) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    // The folder is created but the file is not, so the load fails before any record is read. The
    // tool must still print the requested times, while the camera has no entry for them because
    // there is none to evaluate.
    ToolRun run = Inspect("--at 1 " + (dir.path() / "absent.ase").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("\"result\": \"0x8200000b\", \"resultName\": \"D3DAPPERR_MEDIANOTFOUND\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"times\": [1]"), std::string::npos);
    EXPECT_NE(run.out.find("\"camera\": {\"present\": false, \"at\": []}"), std::string::npos) << run.out;
}

TEST(Inspect, PrintsTheSceneInTheDocumentedShape) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    WriteFile(dir.path() / "wall.bmp", BmpBytes(2, 2, 0x808080));
    // Built so that each value below can be worked out by hand. Of the two sub-materials only
    // number 1 is defined, the two faces use different sub-materials, and the position track has
    // two keys, at ticks 0 and 4800.
    WriteFile(dir.path() / "s.ase",
              "*SCENE_LASTFRAME 60\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_NAME \"Brick wall\"\n"
              "*MATERIAL_DIFFUSE 0.5 0.25 1\n"
              "*BITMAP \"C:\\\\x\\\\wall.bmp\"\n*NUMSUBMTLS 2\n*SUBMATERIAL 1 {\n}\n}\n"
              "*GEOMOBJECT {\n*NODE_NAME \"Box01\"\n*TM_SCALE 1 1 1\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2\n"
              "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 2 0 0\n*MESH_VERTEX 2 0 0 3\n"
              "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_MTLID 1\n"
              "*MESH_FACE 1: A: 0 B: 2 C: 1 AB: 1 BC: 1 CA: 1 *MESH_MTLID 0\n"
              "*CONTROL_POS_TRACK {\n*CONTROL_POS_SAMPLE 0 0 0 0\n*CONTROL_POS_SAMPLE 4800 30 0 0\n}\n"
              "*MATERIAL_REF 0\n}\n"
              "*CAMERAOBJECT {\n*NODE_TM {\n*TM_POS 0 -10 0\n}\n*NODE_TM {\n*TM_POS 0 0 0\n}\n}\n");
    ToolRun run = Inspect("--at 0.5 --at 0.5 --at 2.5 " + (dir.path() / "s.ase").string());
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string& out = run.out;
    // Sub-material 1 gets id 2 and the undefined one keeps 0, so the faces with *MESH_MTLID 1 and
    // 0 land in attributes 2 and 0. Two faces give 2 x 3 = 6 vertices. Y and z are exchanged:
    // vertex 0 0 3 becomes 0 3 0, hence the upper bound 2 3 0, and the eye 0 -10 0 becomes 0 0
    // -10. Time 0.5 is halfway between the keys at 0 and 30, giving 15; time 2.5 gives 15 again,
    // not the last key's 30, so the track repeats.
    const char* inOrder[] = {
        "\"result\": \"0x00000000\", \"resultName\": \"S_OK\", \"textures\": \"loaded\"",
        "\"times\": [0.5, 0.5, 2.5]",
        "\"header\": {\"firstFrame\": 0, \"lastFrame\": 60, \"frameSpeed\": 0, \"ticksPerFrame\": 0, "
        "\"ambient\": [1, 1, 1, 1]}",
        "\"materials\": [",
        "{\"name\": \"Brick wall\", \"diffuse\": [0.5, 0.25, 1], \"ambient\": [0, 0, 0]",
        "\"texture\": \"",
        "wall.bmp\", \"textureFile\": \"",
        "wall.bmp\"",
        "\"subMaterials\": [",
        "{\"name\": \"\", \"diffuse\"",
        "\"texture\": null, \"textureFile\": null, \"id\": 0}",
        "\"texture\": null, \"textureFile\": null, \"id\": 2}",
        "\"objects\": [",
        "{\"name\": \"Box01\", \"faceCount\": 2, \"vertexCount\": 6, \"materialRef\": 0",
        "\"tracks\": {\"pos\": 2, \"rot\": null, \"scale\": null}",
        "\"hasMesh\": true",
        "\"attributes\": {\"0\": 1, \"2\": 1}",
        "\"bounds\": [[0, 0, 0], [2, 3, 0]]",
        "\"at\": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15, 0, 0, 1], "
        "[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15, 0, 0, 1], "
        "[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15, 0, 0, 1]]}",
        "\"camera\": {\"present\": true, \"at\": [{\"eye\": [0, 0, -10], \"target\": [0, 0, 0]}",
        "\"nonFinite\": 0\n}"};
    size_t at = 0;
    // Each search starts where the piece before was found, so text that occurs only earlier in the
    // output counts as missing.
    for (const char* piece : inOrder) {
        size_t found = out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\n" << out;
        at = found;
    }
    // The captured text includes standard error, so a stray message there would fail this as
    // surely as malformed JSON.
    EXPECT_TRUE(nlohmann::json::accept(out)) << out;
}

// Nor is it any other file the load reads: a texture (by its name, in another letter case, through
// a link or another name of it, or one that fails to decode) keeps its bytes, and the tool says
// why it wrote no log. The log is written whole, beside no stray file, where the load reads none.
TEST(Inspect, RefusesALogThatIsATextureTheSceneReads) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    const std::string scene = (dir.path() / "s.ase").string();
    const std::string picture = BmpBytes(4, 4, 0x336699);
    // The capital letter differs from the scene's wall.bmp on purpose: the tool has to recognise
    // the file the load really opens, not the spelling on the *BITMAP line.
    WriteFile(dir.path() / "Wall.bmp", picture);
    WriteFile(dir.path() / "broken.jpg", "not a picture");
    fs::create_hard_link(dir.path() / "Wall.bmp", dir.path() / "other.bmp");
    fs::create_symlink(dir.path() / "Wall.bmp", dir.path() / "link.bmp");
    WriteFile(scene,
              "*MATERIAL_COUNT 2\n*MATERIAL 0 {\n*BITMAP \"C:\\maps\\wall.bmp\"\n}\n"
              "*MATERIAL 1 {\n*BITMAP \"broken.jpg\"\n}\n");
    for (const char* log : {"Wall.bmp", "other.bmp", "link.bmp", "broken.jpg"}) {
        ToolRun run = Inspect("--log '" + (dir.path() / log).string() + "' '" + scene + "'");
        // Refusing the log decides the exit code: this scene's load fails at broken.jpg, which
        // alone would give 2, as the run with log.txt below shows.
        EXPECT_EQ(run.status, 1) << log;
        EXPECT_NE(run.out.find("is a file the scene's load reads"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"result\": "), std::string::npos) << "the JSON is still printed";
        EXPECT_EQ(ReadFile(dir.path() / "Wall.bmp"), picture) << log;
        EXPECT_EQ(ReadFile(dir.path() / "broken.jpg"), "not a picture") << log;
    }
    // The link must survive as a link too; replacing it with a log would leave Wall.bmp intact and
    // so pass the checks above.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.bmp"));
    ToolRun logged = Inspect("--log '" + (dir.path() / "log.txt").string() + "' '" + scene + "'");
    EXPECT_EQ(logged.status, 2) << "the log written, the load failed at broken.jpg: " << logged.out;
    EXPECT_NE(ReadFile(dir.path() / "log.txt").find("*BITMAP \"broken.jpg\"\n"), std::string::npos);
    // A temporary file made by mkstemp is readable by its owner alone, and a log renamed from such
    // a file would keep that mode. The check relies on a umask that lets others read, such as 022.
    EXPECT_EQ(fs::status(dir.path() / "log.txt").permissions() & fs::perms::others_read, fs::perms::others_read);
    size_t files = 0;
    // Counts names that begin with a dot; the iterator leaves out the entries . and .. by itself,
    // so anything counted is a real file.
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0u) << "no temporary file left";
}

// Under a limit on the size of files (ulimit -f) a log that does not fit is a failure said in its
// message, not the end of the tool by a signal, and an earlier log at that name stays as it was.
TEST(Inspect, AFileSizeLimitFailsTheLogAndLeavesTheEarlierOneWhole) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    const std::string scene = (dir.path() / "s.ase").string();
    std::string text;
    // The lines alone come to 42890 bytes, and the trace repeats them. The limit of 8 blocks is
    // 4096 or 8192 bytes, depending on whether the shell counts in 512 or 1024, so the log cannot
    // fit either way.
    for (int i = 0; i < 2000; ++i) text += "*SCENE_LASTFRAME " + std::to_string(i) + "\n";
    WriteFile(scene, text);
    std::string earlier;
    // 20000 lines of 27 bytes make 540000, well beyond the limit and the new trace, so truncating
    // this file or writing over its start would show.
    for (int i = 0; i < 20000; ++i) earlier += "a line of an earlier trace\n";
    WriteFile(dir.path() / "log.txt", earlier);
    // Going past the limit raises SIGXFSZ, which by default ends the process. With exec the tool
    // takes the shell's place, so such a death reaches Inspect as a signal and gives -1 instead of
    // a shell's own exit code.
    ToolRun run = Inspect("--log '" + (dir.path() / "log.txt").string() + "' '" + scene + "'", "ulimit -f 8 && exec ");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("the log could not be written"), std::string::npos) << run.out;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, half a megabyte each,
    // on a failure.
    EXPECT_TRUE(ReadFile(dir.path() / "log.txt") == earlier);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " left behind";
}

// Texture names are the scene file's text: on standard error their control characters come
// escaped, so a scene cannot retitle, clear or move about the terminal.
TEST(Inspect, TextureNamesReachStandardErrorEscaped) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    const std::string scene = (dir.path() / "s.ase").string();
    const std::string undecodable = "\x1b[2J\x1b[Hbad.jpg";
    WriteFile(dir.path() / undecodable, "not a picture");
    // The first name has no file and the second has one that does not decode, so both kinds of
    // message are covered. The literal is split after \x9b because a hex escape takes every hex
    // digit that follows and would swallow the 2. Byte 0x9b is the single-byte form of ESC [.
    for (const std::string& name : {std::string("\x1b]0;owned\x07\x9b"
                                                "2J.bmp"),
                                    undecodable}) {
        WriteFile(scene, "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*BITMAP \"" + name + "\"\n}\n");
        ToolRun run = Inspect("'" + scene + "'");  // the JSON escapes them its own way
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\x9b'), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\\x1b"), std::string::npos) << run.out;
    }
}

// The log is never the scene itself, and output that cannot be written is an error.
TEST(Inspect, RefusesALogThatIsTheSceneAndFailsWhenItCannotWrite) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    const std::string scene = (dir.path() / "s.ase").string();
    const std::string text = "*SCENE_LASTFRAME 9\n";
    WriteFile(scene, text);
    fs::create_hard_link(scene, dir.path() / "other.ase");
    fs::create_symlink(scene, dir.path() / "link.ase");
    // The same file under its own path, a hard link and a symbolic link; comparing path text would
    // catch only the first.
    for (const std::string& log : {scene, (dir.path() / "other.ase").string(), (dir.path() / "link.ase").string()}) {
        ToolRun run = Inspect("--log '" + log + "' '" + scene + "'");
        EXPECT_EQ(run.status, 1) << log;
        EXPECT_NE(run.out.find("is the scene file itself"), std::string::npos) << run.out;
        EXPECT_EQ(ReadFile(scene), text) << log;
    }
    ToolRun logged = Inspect("--log '" + (dir.path() / "log.txt").string() + "' '" + scene + "'");
    EXPECT_EQ(logged.status, 0) << logged.out;
    // The 19 equals the length of the line above it, counting its newline.
    EXPECT_EQ(ReadFile(dir.path() / "log.txt"), "*SCENE_LASTFRAME 9\n19\n");
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ToolRun fullLog = Inspect("--log /dev/full '" + scene + "'");
    EXPECT_EQ(fullLog.status, 1);
    EXPECT_NE(fullLog.out.find("the log could not be written"), std::string::npos) << fullLog.out;
    // Standard output on a full device; its messages on standard error.
    const char* build = std::getenv("PELMO_BUILD_DIR");
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone moves to the full device. Inspect cannot do this, because its own 2>&1
    // comes last and would send the messages to the device as well.
    std::string command = std::string(build) + "/pelmo-inspect '" + scene + "' 2>&1 > /dev/full";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string messages;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) messages.append(buffer, n);
    int status = pclose(pipe);
    // Output this short can sit in a buffer until the final flush, so exit code 1 depends on the
    // tool noticing a failure there and not just while printing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(messages.find("the output could not be written"), std::string::npos) << messages;
}

// A NaN vertex shows in the bounds, as every non-finite number does (through the node's inverse
// matrix it makes the whole vertex NaN): as null in strict JSON, and counted.
TEST(Inspect, BoundsShowANaNVertexAsNullAndCountIt) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    WriteFile(dir.path() / "s.ase",
              "*GEOMOBJECT {\n*TM_SCALE 1 1 1\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
              "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 nan 5 0\n*MESH_VERTEX 2 1 0 3\n"
              "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n*WIREFRAME_COLOR 1 1 1\n}\n");
    ToolRun run = Inspect((dir.path() / "s.ase").string());
    ASSERT_EQ(run.status, 0) << run.out;
    nlohmann::json json;
    // Strict JSON has no token for NaN or infinity, so a bare nan in the output would throw here.
    ASSERT_NO_THROW(json = nlohmann::json::parse(run.out)) << run.out;
    EXPECT_EQ(json["objects"][0]["bounds"], nlohmann::json::parse("[[null, null, null], [null, null, null]]"));
    // Two corners of three coordinates each, all null: 2 x 3 = 6.
    EXPECT_EQ(json["nonFinite"], 6);
}

// A camera eye that is infinite at its key: every number of the view is strict JSON.
TEST(Inspect, AnInfiniteCameraEyePrintsAsNull) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    WriteFile(dir.path() / "s.ase",
              "*CAMERAOBJECT {\n*NODE_TM {\n*TM_POS 1e39 0 0\n}\n*NODE_TM {\n*TM_POS 0 0 0\n}\n}\n");
    ToolRun run = Inspect("--at 0 --at 1 " + (dir.path() / "s.ase").string());
    ASSERT_EQ(run.status, 0) << run.out;
    nlohmann::json json;
    ASSERT_NO_THROW(json = nlohmann::json::parse(run.out)) << run.out;
    EXPECT_TRUE(json["camera"]["at"][1]["eye"][0].is_null()) << run.out;
    // One infinite x for each of the two times asked for; the target stays finite.
    EXPECT_EQ(json["nonFinite"], 2);
}

// A failed load exits with 2 and still prints the JSON with the code's name; without textures the
// same scene loads, says so, and names the file its *BITMAP line gave.
TEST(Inspect, AFailedLoadExitsWithTwoAndNoTexturesLoadsWithoutThem) {
    if (!HaveTool()) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    WriteFile(dir.path() / "missing.ase",
              "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_NAME \"Rust\"\n*BITMAP \"C:\\\\maps\\\\rust.jpg\"\n}\n");
    // The value is not a number, so this scene fails with or without textures, whereas missing.ase
    // fails only because rust.jpg does not exist.
    WriteFile(dir.path() / "bad.ase", "*SCENE_LASTFRAME x\n");
    struct Case {
        const char* options;
        const char* scene;
        int status;
        const char* result;
        // Says whether textures were asked for, not whether they arrived: it is loaded even for
        // the scene whose texture is missing.
        const char* textures;
    } cases[] = {
        {"", "missing.ase", 2, "\"0x8200000b\", \"resultName\": \"D3DAPPERR_MEDIANOTFOUND\"", "loaded"},
        {"--no-textures ", "missing.ase", 0, "\"0x00000000\", \"resultName\": \"S_OK\"", "skipped"},
        {"", "bad.ase", 2, "\"0x80004005\", \"resultName\": \"E_FAIL\"", "loaded"},
        {"--no-textures ", "bad.ase", 2, "\"0x80004005\", \"resultName\": \"E_FAIL\"", "skipped"},
    };
    for (const Case& c : cases) {
        ToolRun run = Inspect(c.options + (dir.path() / c.scene).string());
        std::string what = std::string(c.options) + c.scene + "\n" + run.out;
        EXPECT_EQ(run.status, c.status) << what;
        EXPECT_NE(run.out.find(std::string("\"result\": ") + c.result), std::string::npos) << what;
        EXPECT_NE(run.out.find(std::string("\"textures\": \"") + c.textures + "\""), std::string::npos) << what;
        // Messages on standard error may come ahead of the JSON in the shared stream, so parsing
        // starts at the first brace.
        EXPECT_TRUE(nlohmann::json::accept(run.out.substr(run.out.find('{')))) << what;
    }
    ToolRun skipped = Inspect("--no-textures " + (dir.path() / "missing.ase").string());
    EXPECT_NE(skipped.out.find("{\"name\": \"Rust\""), std::string::npos) << skipped.out;
    // The file name is the scene's folder plus the last part of the *BITMAP path, with C: and maps
    // dropped. It is printed although nothing was opened, and the null texture tells the two cases
    // apart.
    EXPECT_NE(skipped.out.find("\"texture\": null, \"textureFile\": \"" + dir.dir() + "rust.jpg\""), std::string::npos)
        << skipped.out;
}

}  // namespace
