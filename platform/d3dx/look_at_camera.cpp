// The framework's look-at camera: stores the last view and projection parameters and the
// matrices D3DXMatrixLookAtLH and D3DXMatrixPerspectiveFovLH make from them.
#include "platform/api/look_at_camera.h"

// Starts at the framework's defaults: eye at the origin looking down +z, a 45-degree square
// projection from 1 to 1000.
LookAtCamera::LookAtCamera()
    : eye{0.0f, 0.0f, 0.0f},
      at{0.0f, 0.0f, 1.0f},
      up{0.0f, 1.0f, 0.0f},
      fov(0.78539816f),
      aspect(1.0f),
      nearPlane(1.0f),
      farPlane(1000.0f) {
    SetView(eye, at, up);
    SetPerspective(fov, aspect, nearPlane, farPlane);
}

void LookAtCamera::SetView(const D3DXVECTOR3& newEye, const D3DXVECTOR3& newAt, const D3DXVECTOR3& newUp) {
    eye = newEye;
    at = newAt;
    up = newUp;
    D3DXMatrixLookAtLH(&viewMatrix, &eye, &at, &up);
}

void LookAtCamera::SetPerspective(float fovRadians, float newAspect, float newNear, float newFar) {
    fov = fovRadians;
    aspect = newAspect;
    nearPlane = newNear;
    farPlane = newFar;
    D3DXMatrixPerspectiveFovLH(&projMatrix, fov, aspect, nearPlane, farPlane);
}
