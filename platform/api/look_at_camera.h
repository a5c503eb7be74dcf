// The framework's look-at camera utility: keeps the last view and projection parameters and the
// matrices made from them (D3DXMatrixLookAtLH and D3DXMatrixPerspectiveFovLH).
#pragma once

#include "platform/api/d3dx8.h"

class LookAtCamera {
public:
    LookAtCamera();
    void SetView(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
    void SetPerspective(float fovRadians, float aspect, float nearPlane, float farPlane);
    const D3DXMATRIX& GetViewMatrix() const { return viewMatrix; }
    const D3DXMATRIX& GetProjMatrix() const { return projMatrix; }

    D3DXVECTOR3 eye, at, up;
    float fov, aspect, nearPlane, farPlane;

private:
    D3DXMATRIX viewMatrix;
    D3DXMATRIX projMatrix;
};
