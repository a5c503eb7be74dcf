// pelmo-export: converts an ASE scene to glTF 2.0 (.glb or .gltf with .bin) as pelmo reads,
// animates and draws it. See ExportUsage (export_options.cpp) and the README.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/api/file_open.h"
#include "platform/api/null_device.h"
#include "platform/api/result_names.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"
#include "tools/pelmo-export/export_options.h"
#include "tools/pelmo-export/gltf_document.h"
#include "tools/pelmo-export/scene_export.h"

namespace fs = std::filesystem;

namespace {

// Runs one conversion from command line to written files. The output name settles the format and
// where the files go; the scene is then loaded on a null device, exported into a document in
// memory, and written, with the side files after the main output. Failures before the load return
// at once with 1. From the load on, the outcome is kept in a status, so that scene, camera and
// device are torn down in order before the exit: 2 for a scene that does not load, 1 for a failed
// write, while warnings do not change it.
int Fail(const std::string& message) {
    std::fprintf(stderr, "pelmo-export: %s\n", PrintableName(message.c_str()).c_str());
    return 1;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char outside ASCII
    // can hold, hence the cast.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    ExportOptions options;
    std::string error;
    if (!ParseExportOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "pelmo-export: %s\n%s", error.c_str(), ExportUsage().c_str());
        return 1;
    }
    if (options.help) {
        std::fputs(ExportUsage().c_str(), stdout);
        return 0;
    }
    // 'scenes/Room.ase' gives 'Room.glb' in the working folder, since stem drops both folder and
    // extension.
    if (options.output.empty()) options.output = fs::path(options.scene).stem().string() + ".glb";
    fs::path output(options.output);
    std::string extension = Lower(output.extension().string());
    if (extension != ".glb" && extension != ".gltf")
        return Fail("the output '" + options.output + "' must end in .glb or .gltf");
    ExportPlace place;
    place.glb = extension == ".glb";
    place.stem = output.stem().string();
    // For 'out/Room.gltf' the folder is 'out/' with its slash, so file names can be appended
    // directly; the .bin name is kept without it because the JSON refers to the .bin relative to
    // itself.
    place.folder = output.has_parent_path() ? output.parent_path().string() + "/" : "";
    std::string binName = place.stem + ".bin";
    std::error_code ec;
    // equivalent compares the files themselves, not the spelling of their paths, and needs an
    // existing file, so exists comes first. Without this test the write could truncate the scene
    // file.
    for (const fs::path& written : {output, fs::path(place.folder + binName)})
        if (fs::exists(written, ec) && fs::equivalent(written, options.scene, ec))
            return Fail("the output '" + written.string() + "' is the scene file itself");

    std::string directory = "./", name = options.scene;
    size_t slash = options.scene.find_last_of('/');
    if (slash != std::string::npos) {
        directory = options.scene.substr(0, slash + 1);
        name = options.scene.substr(slash + 1);
    }
    IDirect3DDevice8* device = nullptr;
    if (FAILED(CreateNullDevice(640, 480, &device))) return Fail("no device to load the scene on (out of memory)");
    int status = 0;
    {
        // The block ends the life of scene and camera, which were both given the device, before
        // the device is released below.
        SceneCamera camera(device);
        Scene scene(device);
        // The whole set is assigned first; clearing loadTexture has to follow it, and both have to
        // precede Load.
        scene.imports = kRenderSceneImports;
        // Textures are read by the export itself, so that one that cannot be read is a warning.
        scene.imports.loadTexture = nullptr;
        scene.logFile = "";
        HRESULT result = scene.Load(name.c_str(), directory.c_str(), &camera);
        if (FAILED(result)) {
            const char* code = ResultName(result);
            std::fprintf(stderr, "pelmo-export: '%s' did not load: 0x%08x%s%s%s\n",
                         PrintableName(options.scene.c_str()).c_str(), unsigned(result), code ? " (" : "",
                         code ? code : "", code ? ")" : "");
            status = 2;
        } else {
            GltfDocument document;
            ExportResult exported = ExportScene(scene, camera, device, options, place, document);
            for (const std::string& warning : exported.warnings)
                std::fprintf(stderr, "pelmo-export: warning: %s\n", PrintableName(warning.c_str()).c_str());
            error = document.Write(options.output, place.glb, place.folder + binName, binName);
            // The first failure, in the document or in a side file, ends the loop; files already
            // written stay.
            for (const SideFile& side : exported.sideFiles) {
                if (!error.empty()) break;
                std::ofstream out(side.path, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(side.bytes.data()), std::streamsize(side.bytes.size()));
                out.close();
                if (!out) error = "cannot write '" + side.path + "'";
            }
            if (!error.empty()) {
                status = Fail(error);
            } else {
                std::fprintf(stderr,
                             "pelmo-export: wrote %s: %zu nodes, %zu meshes, %zu materials, %zu images, %zu animation "
                             "channels over %g s, %zu warnings\n",
                             options.output.c_str(), exported.nodes, exported.meshes, exported.materials,
                             exported.images, exported.channels, double(exported.seconds), exported.warnings.size());
            }
        }
    }
    device->Release();
    return status;
}
