// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small device utilities around camera and screen-space drawing: scopes that save the device's transform
// matrices (or its stereo constants) and put them back when they end, the orthographic set-ups of unit-square and
// pixel-space drawing, the built-in camera clip planes, and the writes into the device's built-in shader values by
// name. Main thread (or the thread that records rendering).
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/InstanceID.h"

/// a × b as a new matrix (a applied after b).
inline Matrix4x4f MatrixProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result.MultiplyBy(b);
    return result;
}

class GfxDevice;
class Material;
struct Plane;
struct RectInt;

// Saves world, view and projection; restores projection, then view, then world (setting the view resets the world
// matrix), then recomputes the built-in camera clip planes.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves view and projection; restores projection, then view, then recomputes the camera clip planes.
class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device);
    ~DeviceViewProjMatricesState();
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves and restores the device's stereo constants, only while its single-pass stereo mode is on.
class DeviceStereoMatricesState
{
public:
    explicit DeviceStereoMatricesState(GfxDevice& device);
    ~DeviceStereoMatricesState();
    DeviceStereoMatricesState(const DeviceStereoMatricesState&) = delete;
    DeviceStereoMatricesState& operator=(const DeviceStereoMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    uint8_t m_SinglePassStereo;
};

/// The material of the graphics settings' built-in shader `builtinType` (a BuiltinShaderType), made on first use
/// with hide flags 61 and remembered in `cached` (an instance ID; a cached material is given the setting's shader
/// when that changed); null without the settings, with the setting's mode 0 or without the shader, and null with
/// the error "This custom render path shader needs to have at least %i passes." when the shader's active subshader
/// has fewer than `minimumPasses` passes. Main thread.
Material* GetBuiltinShaderMaterial(int builtinType, InstanceID& cached, int minimumPasses = 1);

/// The material of the shader the script mapper knows by `shaderName`, made on first use with `hideFlags` and
/// remembered in `cached` (kept while the material lives); null while the shader is missing. Main thread.
Material* GetMaterialForShaderName(const char* shaderName, uint32_t hideFlags, InstanceID& cached);

/// Projection = orthographic unit square (0..1 in x and y) with the given depth range; view = identity.
void LoadOrthoMatrices(GfxDevice& device, float zNear, float zFar);
/// Projection = orthographic (x, x + width, y, y + height, -1, 100); view = identity only when `resetView`.
void LoadRectOrthoMatrices(const Rectf& rect, GfxDevice& device, bool resetView);
/// RoundRectfToRectInt in the device's rectangle type.
RectInt RoundRectfToDeviceRect(const Rectf& rect);
/// The viewport = the rectangle rounded with RoundRectfToRectInt.
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
/// Viewport = the screen's rectangle (display 0 is the only display), then pixel-space orthographic matrices.
void LoadDisplayPixelMatrices(GfxDevice& device, int displayIndex);

/// "korva_CameraWorldClipPlanes" (left, right, bottom, top, near, far) from the device's projection and view.
void SetCameraClipPlanesFromDevice(GfxDevice& device);

/// Writes a built-in vector (by slot) into the device's built-in values and marks them changed.
void SetBuiltinVector(GfxDevice& device, int slot, float x, float y, float z, float w);
void SetBuiltinMatrix(GfxDevice& device, int slot, const Matrix4x4f& matrix);
/// The slot of a built-in vector or matrix name; -1 when the tables do not hold it. Any thread after start-up.
int BuiltinVectorSlot(const char* name);
int BuiltinMatrixSlotIndex(const char* name);

/// One colour channel from gamma to linear space with the sRGB curve (values above 1 use the power 2.2).
float GammaToLinearChannel(float value);
