// A model from its own scene file, drawn at a fixed place with three of its pieces spinning:
// object 0 stands still, objects 1 to 3 turn with the time.
#pragma once

#include <cstdint>
#include <memory>

#include "maths/string_type.h"
#include "maths/vector3.h"
#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"

struct Scene;
struct ScenePreloads;

struct RotatingModel {
    Scene* scene = nullptr;                   // owned; the model's objects and materials
    Vector3 position{0, 0, 0};                // the model's place in the world
    std::unique_ptr<D3DXMATRIX[]> rotations;  // one per object after the first
    uint32_t rotationCount = 0;               // objectCount - 1 (0 for a file without objects)
    IDirect3DDevice8* device = nullptr;       // not owned
    ScenePreloads* preloads = nullptr;        // not owned; scenes read ahead (render/scene_preload.h)

    explicit RotatingModel(IDirect3DDevice8* device);
    ~RotatingModel();
    RotatingModel(const RotatingModel&) = delete;
    RotatingModel& operator=(const RotatingModel&) = delete;

    // Loads directory + fileName (its camera nodes are dropped) and places the model at (0, 100, 0).
    // The scene load's failure is returned unchanged; E_FAIL when memory runs out.
    HRESULT Load(const String& fileName, const String& directory);
    // Turns the first three rotations (as far as they exist) by the angle 6 x time radians.
    void Update(float time);
    // Object 0 plain white at the model's place, then each further object under its rotation.
    HRESULT Draw();
};
