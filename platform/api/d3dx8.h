// D3DX 8 as the program uses it: meshes, normals, texture and surface loading, matrix helpers.
//
// Everything here works through the IDirect3DDevice8 interface only, so it runs the same on the
// OpenGL device and on the recording device. Image files are recognised by their content (BMP,
// JPEG, PNG, DDS), not by their name. Matrices follow Direct3D: row vectors, left-handed.
#pragma once

#include "platform/api/d3d8.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_MANAGED = 0x220;

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

struct D3DXVECTOR3 {
    float x, y, z;
};

struct D3DXMATRIX : D3DMATRIX {};

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// A mesh of triangles with 16-bit indices (or 32-bit with D3DXMESH_32BIT), one vertex buffer of the
// given flexible vertex format and one 32-bit attribute id per face.
struct ID3DXBaseMesh : IUnknown {
    // Sets the vertex format, stream 0 and the indices, then draws each run of consecutive faces with
    // this id as one indexed triangle list; an id no face has makes no device call. A run whose
    // indices reach past the vertex buffer is skipped and the call returns D3DERR_INVALIDCALL.
    virtual HRESULT DrawSubset(DWORD attributeId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
};

// Zero faces, or more vertices than the index size addresses, fail with D3DERR_INVALIDCALL.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh);
// Per-vertex normals: each face's unit normal summed into its vertices, then normalised. The face
// normal is (v1 - v0) x (v2 - v0), toward the side that sees the face clockwise. Degenerate faces
// add nothing; a vertex left with a zero sum gets a zero normal. The format needs D3DFVF_XYZ and
// D3DFVF_NORMAL; an index past the vertex buffer gives D3DERR_INVALIDCALL.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);

// File errors of every loader below: a file that cannot be opened gives D3DERR_NOTAVAILABLE; one that
// is not a BMP, JPEG, PNG or DDS file, or is truncated or damaged, D3DXERR_INVALIDDATA. The device's
// own failures are passed on unchanged.
//
// The file's size, a full mip chain, the file's format (or the nearest one the device takes), managed pool.
// Levels the file stores (DDS) are copied; the others are made with a box filter from the level above.
// Paletted and 24-bit files become X8R8G8B8; a format the device refuses becomes A8R8G8B8.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* srcFile, IDirect3DTexture8** texture);
// Width or height 0 or D3DX_DEFAULT: 256. Levels 0 or D3DX_DEFAULT (or more than a full chain): a full
// chain. Format D3DFMT_UNKNOWN: A8R8G8B8. The format is never replaced by another one.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);
// Loads an image file into a surface, scaled to the destination rectangle and converted to its format.
// Rectangles null: the whole image or surface. Filters: D3DX_FILTER_POINT, _LINEAR, _BOX, _TRIANGLE and
// D3DX_DEFAULT (area average when shrinking, bilinear when enlarging); D3DX_FILTER_NONE copies unscaled.
// A colour key other than 0 turns source pixels of exactly that ARGB value transparent black.
// A rectangle outside its image, or a depth or index format, gives D3DERR_INVALIDCALL.
HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette, const RECT* destRect,
                                 const char* srcFile, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey,
                                 D3DXIMAGE_INFO* srcInfo);
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, IDirect3DSurface8* srcSurface, const PALETTEENTRY* srcPalette,
                                   const RECT* srcRect, DWORD filter, D3DCOLOR colorKey);
HRESULT D3DXGetImageInfoFromFileA(const char* srcFile, D3DXIMAGE_INFO* info);

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);
