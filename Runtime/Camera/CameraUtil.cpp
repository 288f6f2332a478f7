// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraUtil.h"

#include <cmath>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

// Sets up device matrices, viewports and built-in shader values for drawing, and finds or creates
// the materials such drawing uses. The scope objects read the device's matrices when constructed
// and write them back when destroyed, so nested scopes must end in reverse order. World clip
// planes are derived from the device's projection and view, and reach shaders through the same
// built-in value table that the vector and matrix setters write. The material functions keep an
// instance ID in the caller's variable instead of a pointer, so a destroyed material is noticed
// and replaced.
DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Comes after both matrices are back, because the planes are computed from what the device
    // holds at this moment.
    SetCameraClipPlanesFromDevice(m_Device);
}

DeviceViewProjMatricesState::DeviceViewProjMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The world matrix is not saved here, and restoring the view resets it, so code that draws after
// this scope must set its own world matrix.
DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetCameraClipPlanesFromDevice(m_Device);
}

DeviceStereoMatricesState::DeviceStereoMatricesState(GfxDevice& device)
    : m_Device(device), m_SinglePassStereo(device.GetDeviceFlags().singlePassStereo != 0 ? 1 : 0)
{
    // The mode seen at construction is remembered, so the destructor restores exactly when
    // something was saved, even if single-pass stereo was switched on or off in between.
    if (m_SinglePassStereo != 0)
        m_Device.SaveStereoConstants();
}

DeviceStereoMatricesState::~DeviceStereoMatricesState()
{
    if (m_SinglePassStereo != 0)
        m_Device.RestoreStereoConstants();
}

void LoadOrthoMatrices(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadRectOrthoMatrices(const Rectf& rect, GfxDevice& device, bool resetView)
{
    Matrix4x4f projection;
    // A rectangle at (10, 20) of size 100 by 50 maps x from 10 to 110 and y from 20 to 70 onto the
    // full viewport.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    // Without the reset the current view still applies, so the rectangle is then measured in view
    // space.
    if (resetView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

RectInt RoundRectfToDeviceRect(const Rectf& rect)
{
    const RectT<int> r = RoundRectfToRectInt(rect);
    RectInt out;
    out.x = r.x, out.y = r.y, out.width = r.width, out.height = r.height;
    return out;
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RoundRectfToDeviceRect(rect));
}

void LoadDisplayPixelMatrices(GfxDevice& device, int displayIndex)
{
    // Only display 0 exists: its rectangle is the screen's.
    (void)displayIndex;
    Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
    if (const ScreenManager* screen = GetScreenManagerPtr())
        rect = Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
    const RectInt viewport = RoundRectfToDeviceRect(rect);
    device.SetViewport(viewport);
    // Built from the rounded viewport, not from the float rectangle, so that one unit of the
    // projection is exactly one pixel.
    LoadRectOrthoMatrices(Rectf(static_cast<float>(viewport.x), static_cast<float>(viewport.y),
                                static_cast<float>(viewport.width), static_cast<float>(viewport.height)),
                          device, true);
}

int BuiltinVectorSlot(const char* name)
{
    // The -1 for an unknown name can go straight to SetBuiltinVector, which ignores slots outside
    // the table.
    int slot = -1;
    return FindBuiltinVector(name, &slot) ? slot : -1;
}

int BuiltinMatrixSlotIndex(const char* name)
{
    int slot = -1;
    return FindBuiltinMatrix(name, &slot) ? slot : -1;
}

void SetBuiltinVector(GfxDevice& device, int slot, float x, float y, float z, float w)
{
    // An out-of-range slot returns before the values are marked changed, so it neither writes past
    // the array nor raises the dirty flag.
    if (slot < 0 || slot >= kBuiltinVectorCount)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.dirty = 1;
    float* v = values.vectors[slot];
    v[0] = x, v[1] = y, v[2] = z, v[3] = w;
}

void SetBuiltinMatrix(GfxDevice& device, int slot, const Matrix4x4f& matrix)
{
    if (slot < 0 || slot >= kBuiltinMatrixCount)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.dirty = 1;
    values.matrices[slot] = matrix;
}

void SetCameraClipPlanesFromDevice(GfxDevice& device)
{
    // The name is looked up on the first call only; the six planes take consecutive slots from
    // there.
    static const int s_Slot = BuiltinVectorSlot("korva_CameraWorldClipPlanes");
    // Projection times view maps world space to clip space, so the planes extracted from the
    // product are in world space.
    Matrix4x4f worldToClip = device.GetDeviceProjectionMatrix();
    worldToClip.MultiplyBy(device.GetViewMatrix());
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f& n = planes[i].normal;
        // Each plane is packed as its normal in x, y, z and its distance in w.
        SetBuiltinVector(device, s_Slot + i, n.x, n.y, n.z, planes[i].distance);
    }
}

float GammaToLinearChannel(float value)
{
    // The linear foot of the curve, which also takes negative input and keeps its sign: 0.04 gives
    // about 0.0031.
    if (value <= 0.04045f)
        return value / 12.92f;
    // For example, 0.5 becomes (0.555 / 1.055) to the power 2.4, about 0.214.
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    // White is returned as exactly 1, free of any rounding in the power function.
    if (value == 1.0f)
        return 1.0f;
    // Brighter than white: 2.0 gives about 4.59.
    return std::pow(value, 2.2f);
}

// A live cached material is returned without looking at the name or the hide flags, so each cached
// variable must belong to one shader name.
Material* GetMaterialForShaderName(const char* shaderName, uint32_t hideFlags, InstanceID& cached)
{
    if (cached != kInstanceIDNone)
    {
        Object* object = InstanceIDToObject(cached);
        if (object != nullptr && object->Is<Material>())
            return static_cast<Material*>(object);
        // The ID no longer leads to a material, so it is cleared and a new material is made below.
        cached = kInstanceIDNone;
    }
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(*shader, hideFlags) : nullptr;
    // With no shader found, the ID stays empty and the next call searches again.
    cached = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}

Material* GetBuiltinShaderMaterial(int builtinType, InstanceID& cached, int minimumPasses)
{
    constexpr uint32_t kBuiltinMaterialHideFlags = 61;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(builtinType));
    // Mode 0 switches the built-in shader off; the caller gets null and no error is logged.
    Object* object = setting.m_Mode != 0 ? InstanceIDToObject(setting.m_Shader.GetInstanceID()) : nullptr;
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    if (shader == nullptr)
        return nullptr;
    // Checked on the shader before any material exists: a material made for a shader that cannot serve would be
    // made again on every call and never destroyed (engine materials live for the process).
    const Glimstack::RuntimeShader* runtime = shader->GetGlimstackShaderConst();
    // The order of the tests matters: the active subshader is asked for its passes only once the
    // shader is known to have a subshader.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || runtime->GetActiveSubShader().GetPassCount() < minimumPasses)
    {
        KORVA_ERROR_OBJECT(shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.",
                           minimumPasses);
        return nullptr;
    }
    if (cached != kInstanceIDNone)
    {
        Object* existing = InstanceIDToObject(cached);
        if (existing != nullptr && existing->Is<Material>())
        {
            Material* material = static_cast<Material*>(existing);
            // The cached material follows a change of the setting, and SetShader is skipped while
            // the shader is the same.
            if (material->GetShader() != shader)
                material->SetShader(shader);
            return material;
        }
        cached = kInstanceIDNone;
    }
    Material* material = Material::CreateMaterial(*shader, kBuiltinMaterialHideFlags);
    cached = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}
