// Seed scenes: every block and line the reader handles, in small files whose materials name the
// reader target's textures (each format, names in another letter case). "T.Dds" takes the standard
// loader: the ".dds" route resamples through 256 x 256, which under the sanitizers costs as much
// as twenty loads, so only inputs the fuzzer makes with the dictionary's "t.dds" take it.
#include "fuzz/seed_files.h"

namespace fuzz_seeds {
namespace {

// Builds the text scenes a fuzzer starts from, as seven named byte buffers. Five raw string
// literals each hold one part of a scene, and AseSeeds joins them in different combinations, so
// some files lack the header or the material list. It also makes a CRLF copy and two generated
// stress files. The parts refer to each other by number, so renumbering the materials changes what
// the object's references reach.
const char kHeader[] = R"(*3DSMAX_ASCIIEXPORT	200
*SCENE {
	*SCENE_FILENAME "seed.max"
	*SCENE_FIRSTFRAME 0
	*SCENE_LASTFRAME 100
	*SCENE_FRAMESPEED 30
	*SCENE_TICKSPERFRAME 160
	*SCENE_AMBIENT_STATIC 0.1 0.2 0.3
}
)";

// Being raw, the literal keeps the backslashes of C:\maps\t.bmp; in an ordinary one \t would turn
// into a tab. Material 1 numbers its submaterials 0 to 2, which the face ids in kObject rely on.
const char kMaterials[] = R"(*MATERIAL_LIST {
	*MATERIAL_COUNT 3
	*MATERIAL 0 {
		*MATERIAL_NAME "bitmap"
		*MATERIAL_AMBIENT 0.5 0.5 0.5
		*MATERIAL_DIFFUSE 0.6 0.6 0.6
		*MATERIAL_SPECULAR 0.9 0.9 0.9
		*MAP_DIFFUSE {
			*BITMAP "C:\maps\t.bmp"
		}
	}
	*MATERIAL 1 {
		*MATERIAL_NAME "multi"
		*NUMSUBMTLS 3
		*SUBMATERIAL 0 {
			*MATERIAL_NAME "png"
			*BITMAP "t.png"
		}
		*SUBMATERIAL 1 {
			*MATERIAL_NAME "jpeg"
			*BITMAP "../maps/T.JPG"
		}
		*SUBMATERIAL 2 {
			*MATERIAL_NAME "dds"
			*BITMAP "T.Dds"
		}
	}
	*MATERIAL 2 {
		*MATERIAL_NAME "plain"
		*MATERIAL_DIFFUSE 1 0 0
	}
}
)";

// The object refers to material 1 and its faces carry ids 0 and 2, which match that material's
// "png" and "dds" submaterials. Key times are in ticks: at kHeader's 160 per frame, the key at
// 1600 falls on frame 10 and the one at 3200 on frame 20.
const char kObject[] = R"(*GEOMOBJECT {
	*NODE_NAME "box"
	*NODE_TM {
		*NODE_NAME "box"
		*TM_POS 1.0 2.0 3.0
		*TM_ROTAXIS 0.0 0.0 1.0
		*TM_ROTANGLE 0.5
		*TM_SCALE 1.0 2.0 1.0
	}
	*MESH {
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0	-1.0	-1.0	0.0
			*MESH_VERTEX 1	1.0	-1.0	0.0
			*MESH_VERTEX 2	-1.0	1.0	0.0
			*MESH_VERTEX 3	1.0	1.0	0.0
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
			*MESH_FACE    1:    A:    1 B:    3 C:    2 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 2
		}
		*MESH_NUMTVERTEX 4
		*MESH_TVERTLIST {
			*MESH_TVERT 0	0.0	0.0	0.0
			*MESH_TVERT 1	1.0	0.0	0.0
			*MESH_TVERT 2	0.0	1.0	0.0
			*MESH_TVERT 3	1.0	1.0	0.0
		}
		*MESH_NUMTVFACES 2
		*MESH_TFACELIST {
			*MESH_TFACE 0	0	1	2
			*MESH_TFACE 1	1	3	2
		}
	}
	*TM_ANIMATION {
		*NODE_NAME "box"
		*CONTROL_POS_TCB {
			*CONTROL_TCB_POS_KEY 0	0.0	0.0	0.0	0.0	0.0	0.0	0.0	0.0
			*CONTROL_TCB_POS_KEY 1600	10.0	0.0	5.0	0.5	-0.5	0.2	0.0	0.0
		}
		*CONTROL_ROT_TCB {
			*CONTROL_TCB_ROT_KEY 0	0.0	0.0	1.0	0.0	0.0	0.0	0.0	0.0	0.0
			*CONTROL_TCB_ROT_KEY 3200	0.0	1.0	0.0	1.5	0.0	0.0	0.0	0.0	0.0
		}
		*CONTROL_SCALE_TCB {
			*CONTROL_TCB_SCALE_KEY 0	1.0	1.0	1.0	0.0	0.0	1.0	0.0	0.0	0.0	0.0	0.0
			*CONTROL_TCB_SCALE_KEY 800	2.0	2.0	2.0	0.0	0.0	1.0	0.0	0.0	0.0	0.0	0.0
		}
	}
	*MATERIAL_REF 1
}
)";

// Omits what kObject has: texture coordinates, smoothing groups, face material ids and a material
// reference. Samples at 0, 160 and 320 are successive frames at kHeader's tick rate.
const char kSampled[] = R"(*GEOMOBJECT {
	*NODE_NAME "sampled"
	*NODE_TM {
		*NODE_NAME "sampled"
		*TM_POS 0.0 0.0 0.0
	}
	*MESH {
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 1
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0	0.0	0.0	0.0
			*MESH_VERTEX 1	1.0	0.0	0.0
			*MESH_VERTEX 2	0.0	1.0	0.0
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1
		}
	}
	*TM_ANIMATION {
		*NODE_NAME "sampled"
		*CONTROL_POS_TRACK {
			*CONTROL_POS_SAMPLE 0	0.0	0.0	0.0
			*CONTROL_POS_SAMPLE 160	1.0	0.0	0.0
			*CONTROL_POS_SAMPLE 320	2.0	1.0	0.0
		}
		*CONTROL_ROT_TRACK {
			*CONTROL_ROT_SAMPLE 0	0.0	0.0	1.0	0.0
			*CONTROL_ROT_SAMPLE 160	0.0	0.0	1.0	0.3
		}
	}
	*WIREFRAME_COLOR 0.2 0.4 0.6
}
)";

// Two transforms and two animations sit in one block, told apart by node name. The camera's track
// is sampled and its target's is keyed, so both kinds meet here.
const char kCamera[] = R"(*CAMERAOBJECT {
	*NODE_NAME "Camera01"
	*CAMERA_TYPE Target
	*NODE_TM {
		*NODE_NAME "Camera01"
		*TM_POS 0.0 -50.0 20.0
	}
	*NODE_TM {
		*NODE_NAME "Camera01.Target"
		*TM_POS 0.0 0.0 0.0
	}
	*TM_ANIMATION {
		*NODE_NAME "Camera01"
		*CONTROL_POS_TRACK {
			*CONTROL_POS_SAMPLE 0	0.0	-50.0	20.0
			*CONTROL_POS_SAMPLE 1600	10.0	-40.0	20.0
		}
	}
	*TM_ANIMATION {
		*NODE_NAME "Camera01.Target"
		*CONTROL_POS_TCB {
			*CONTROL_TCB_POS_KEY 0	0.0	0.0	0.0	0.0	0.0	0.0	0.0	0.0
		}
	}
}
)";

// Copies the characters alone, with no terminating NUL.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::vector<Seed> AseSeeds() {
    const std::string header = kHeader, materials = kMaterials, object = kObject, sampled = kSampled, camera = kCamera;
    std::string crlf;
    for (char c : header + materials + object) {
        // Only a carriage return is put in, before each newline, so "}\n" becomes "}\r\n" and the
        // text is otherwise that of the joined parts.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Two faults found by fuzzing, kept as seeds: an object whose mesh is defined twice, and many
    // lines asking for a table of 2^20 materials.
    std::string twice = "*GEOMOBJECT {\n";
    // The object's brace is never closed, so the input also ends inside a block.
    for (int i = 0; i < 2; ++i) twice += "*MESH_NUMFACES 1\n*WIREFRAME_COLOR 1 1 1\n";
    std::string counts;
    // Each line is 24 bytes, so 4,800 bytes of input ask for 2^20 entries 200 times over.
    for (int i = 0; i < 200; ++i) counts += "*MATERIAL_COUNT 1048576\n";
    return {
        {"mesh_twice.ase", Text(twice)},
        {"material_count_repeated.ase", Text(counts)},
        {"whole.ase", Text(header + materials + object + sampled + camera)},
        {"materials.ase", Text(header + materials)},
        {"object.ase", Text(materials + object)},
        {"sampled_camera.ase", Text(sampled + camera)},
        {"crlf.ase", Text(crlf)},
    };
}

}  // namespace fuzz_seeds
