// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"

#include <algorithm>
#include <map>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
int s_EffectsNativeStandIn = 0;
std::vector<RecordedCall> s_EffectsCalls;
std::vector<std::string> s_EffectsPropertyNames;
KorvaEngine::Vector2 s_EffectsTexelSize{1.0f / 256.0f, 1.0f / 256.0f};
bool s_EffectsImageEffectsSupported = true;
const void* s_EffectsUnsupportedShader = nullptr;
EffectsDevice s_EffectsDevice;
KorvaEngine::Object* s_EffectsCamera = nullptr;
int s_EffectsDepthTextureMode = 0;
KorvaEngine::Object* s_EffectsGameObject = nullptr;
std::map<const void*, std::string> s_EffectsDisplayNames;
std::map<const void*, const void*> s_EffectsMaterialShaders;
std::vector<std::pair<int, std::string>> s_EffectsLog;
std::map<const void*, std::pair<int, int>> s_EffectsTextureSizes;
int s_EffectsLiveTemporaries = 0;
int s_EffectsPeakTemporaries = 0;

std::string EffectsPropertyName(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < s_EffectsPropertyNames.size() ? s_EffectsPropertyNames[static_cast<size_t>(id)] : "?";
}

int32_t EffectsPropertyToID(VelmirString* name)
{
    s_EffectsPropertyNames.push_back(VelmirStringToUTF8(name));
    return static_cast<int32_t>(s_EffectsPropertyNames.size() - 1);
}

void EffectsTexelSize(const void*, KorvaEngine::Vector2* result)
{
    *result = s_EffectsTexelSize;
}

void EffectsSetFloat(const void* self, int32_t id, float value)
{
    s_EffectsCalls.push_back({"SetFloat", EffectsPropertyName(id), {self}, {value}});
}

void EffectsSetVector(const void* self, int32_t id, const KorvaEngine::Vector4* value)
{
    s_EffectsCalls.push_back({"SetVector", EffectsPropertyName(id), {self}, {value->x, value->y, value->z, value->w}});
}

void EffectsSetMatrix(const void* self, int32_t id, const KorvaEngine::Matrix4x4* value)
{
    s_EffectsCalls.push_back({"SetMatrix", EffectsPropertyName(id), {self}, {value->m00, value->m10, value->m01, value->m11}});
}

void EffectsSetTexture(const void* self, int32_t id, const void* texture)
{
    s_EffectsCalls.push_back({"SetTexture", EffectsPropertyName(id), {self, texture}, {}});
}

// Multi-tap blits record their offsets as x, y pairs.
void EffectsBlitMultiTap(const void* source, const void* destination, const void* material, VelmirArray* offsets)
{
    RecordedCall call{"BlitMultiTap", "", {source, destination, material}, {}};
    for (uintptr_t i = 0; i < VelmirArrayGetLength(offsets); ++i)
    {
        const auto* tap = static_cast<const KorvaEngine::Vector2*>(VelmirArrayAddressAt(offsets, sizeof(KorvaEngine::Vector2), i));
        call.numbers.push_back(tap->x);
        call.numbers.push_back(tap->y);
    }
    s_EffectsCalls.push_back(call);
}

void EffectsBlit(const void* source, const void* destination)
{
    s_EffectsCalls.push_back({"Blit", "", {source, destination}, {}});
}

void EffectsBlitMaterial(const void* source, const void* destination, const void* material, int32_t pass, bool)
{
    s_EffectsCalls.push_back({"BlitMaterial", "", {source, destination, material}, {static_cast<float>(pass)}});
}

// Euler stand-in: records the z angle (radians) and answers a quaternion carrying it in z so that the TRS
// stand-in can put it in the matrix.
void EffectsFromEulerRad(const KorvaEngine::Vector3* euler, KorvaEngine::Quaternion* result)
{
    s_EffectsCalls.push_back({"Euler", "", {}, {euler->x, euler->y, euler->z}});
    *result = KorvaEngine::Quaternion(0.0f, 0.0f, euler->z, 1.0f);
}

// TRS stand-in: the matrix carries the rotation's z in m01 and 1 on the diagonal, enough to see what was drawn.
void EffectsTRS(const KorvaEngine::Vector3*, const KorvaEngine::Quaternion* rotation, const KorvaEngine::Vector3*, KorvaEngine::Matrix4x4* result)
{
    *result = KorvaEngine::Matrix4x4{};
    result->m00 = result->m11 = result->m22 = result->m33 = 1.0f;
    result->m01 = rotation->z;
}


bool EffectsSupportsImageEffects()
{
    return s_EffectsImageEffectsSupported;
}

bool EffectsShaderIsSupported(const void* shader)
{
    return shader != s_EffectsUnsupportedShader;
}

void EffectsSetEnabled(const void* self, bool value)
{
    s_EffectsCalls.push_back({"SetEnabled", "", {self}, {value ? 1.0f : 0.0f}});
}

// Material creation binds the wrapper to a stand-in native object, as the engine does.
void EffectsCreateMaterial(KorvaEngine::Object* self, const void* shader)
{
    self->m_CachedPtr = &s_EffectsNativeStandIn;
    s_EffectsMaterialShaders[self] = shader;
    s_EffectsCalls.push_back({"CreateMaterial", "", {self, shader}, {}});
}

void EffectsSetHideFlags(const void* self, int32_t flags)
{
    s_EffectsCalls.push_back({"SetHideFlags", "", {self}, {static_cast<float>(flags)}});
}

void EffectsDestroyImmediate(KorvaEngine::Object* object, bool)
{
    s_EffectsCalls.push_back({"DestroyImmediate", "", {object}, {}});
    object->m_CachedPtr = nullptr;
}

void EffectsDestroy(KorvaEngine::Object* object, float)
{
    s_EffectsCalls.push_back({"Destroy", "", {object}, {}});
}


bool EffectsHasRenderTextureNative(int32_t format)
{
    return format == 2 ? s_EffectsDevice.floatFormat : format == 1 ? s_EffectsDevice.depthFormat : true;
}

int32_t EffectsShaderLevel()
{
    return s_EffectsDevice.shaderLevel;
}

bool EffectsComputeShaders()
{
    s_EffectsCalls.push_back({"SupportsComputeShaders", "", {}, {}});
    return s_EffectsDevice.computeShaders;
}

const void* EffectsMaterialShader(const void* material)
{
    auto found = s_EffectsMaterialShaders.find(material);
    return found != s_EffectsMaterialShaders.end() ? found->second : nullptr;
}

VelmirString* EffectsToString(const void* object)
{
    auto found = s_EffectsDisplayNames.find(object);
    return VelmirStringNew(((found != s_EffectsDisplayNames.end() ? found->second : std::string("object")) + " (Test)").c_str());
}

void EffectsLogLine(int32_t type, VelmirString* text, const void*)
{
    s_EffectsLog.emplace_back(type, VelmirStringToUTF8(text));
}

KorvaEngine::Object* EffectsGetGameObject(const void*)
{
    return s_EffectsGameObject;
}

KorvaEngine::Object* EffectsGetComponent(const void*, const void*)
{
    return s_EffectsCamera;
}

int32_t EffectsGetDepthTextureMode(const void*)
{
    return s_EffectsDepthTextureMode;
}

void EffectsSetDepthTextureMode(const void*, int32_t mode)
{
    s_EffectsDepthTextureMode = mode;
}

KorvaEngine::Object* EffectsGetTemporary(const KorvaEngine::RenderTextureDescriptor* descriptor)
{
    auto* texture = static_cast<KorvaEngine::Object*>(VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().renderTexture));
    texture->m_CachedPtr = &s_EffectsNativeStandIn;
    s_EffectsTextureSizes[texture] = {descriptor->width, descriptor->height};
    s_EffectsCalls.push_back({"GetTemporary", "", {texture},
                              {static_cast<float>(descriptor->width), static_cast<float>(descriptor->height),
                               static_cast<float>(descriptor->colorFormat), static_cast<float>(descriptor->depthBufferBitsIndex),
                               static_cast<float>(descriptor->flags)}});
    ++s_EffectsLiveTemporaries;
    s_EffectsPeakTemporaries = std::max(s_EffectsPeakTemporaries, s_EffectsLiveTemporaries);
    return texture;
}

void EffectsReleaseTemporary(const void* texture)
{
    s_EffectsCalls.push_back({"ReleaseTemporary", "", {texture}, {}});
    --s_EffectsLiveTemporaries;
}

void EffectsSetFilterMode(const void* texture, int32_t mode)
{
    s_EffectsCalls.push_back({"SetFilterMode", "", {texture}, {static_cast<float>(mode)}});
}

void EffectsSetAnisoLevel(const void* texture, int32_t level)
{
    s_EffectsCalls.push_back({"SetAnisoLevel", "", {texture}, {static_cast<float>(level)}});
}

int32_t EffectsGetFormat(const void*)
{
    return 9;
}

int32_t EffectsTextureWidth(const void* texture)
{
    auto found = s_EffectsTextureSizes.find(texture);
    return found != s_EffectsTextureSizes.end() ? found->second.first : 256;
}

int32_t EffectsTextureHeight(const void* texture)
{
    auto found = s_EffectsTextureSizes.find(texture);
    return found != s_EffectsTextureSizes.end() ? found->second.second : 256;
}

void RegisterEffectsStandIns()
{
    VelmirAddInternalCall("KorvaEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal", reinterpret_cast<const void*>(&EffectsGetTemporary));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::ReleaseTemporary", reinterpret_cast<const void*>(&EffectsReleaseTemporary));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::get_format", reinterpret_cast<const void*>(&EffectsGetFormat));
    VelmirAddInternalCall("KorvaEngine.Texture::set_anisoLevel", reinterpret_cast<const void*>(&EffectsSetAnisoLevel));
    VelmirAddInternalCall("KorvaEngine.Texture::set_filterMode", reinterpret_cast<const void*>(&EffectsSetFilterMode));
    VelmirAddInternalCall("KorvaEngine.Texture::GetDataWidth", reinterpret_cast<const void*>(&EffectsTextureWidth));
    VelmirAddInternalCall("KorvaEngine.Texture::GetDataHeight", reinterpret_cast<const void*>(&EffectsTextureHeight));
    // Render textures answer their size through their own bindings.
    VelmirAddInternalCall("KorvaEngine.RenderTexture::get_width", reinterpret_cast<const void*>(&EffectsTextureWidth));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::get_height", reinterpret_cast<const void*>(&EffectsTextureHeight));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::HasRenderTextureNative", reinterpret_cast<const void*>(&EffectsHasRenderTextureNative));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::GetGraphicsShaderLevel", reinterpret_cast<const void*>(&EffectsShaderLevel));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::SupportsComputeShaders", reinterpret_cast<const void*>(&EffectsComputeShaders));
    VelmirAddInternalCall("KorvaEngine.Material::get_shader", reinterpret_cast<const void*>(&EffectsMaterialShader));
    VelmirAddInternalCall("KorvaEngine.Object::ToString", reinterpret_cast<const void*>(&EffectsToString));
    VelmirAddInternalCall("KorvaEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&EffectsLogLine));
    VelmirAddInternalCall("KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&EffectsGetGameObject));
    VelmirAddInternalCall("KorvaEngine.GameObject::GetComponent", reinterpret_cast<const void*>(&EffectsGetComponent));
    VelmirAddInternalCall("KorvaEngine.Camera::get_depthTextureMode", reinterpret_cast<const void*>(&EffectsGetDepthTextureMode));
    VelmirAddInternalCall("KorvaEngine.Camera::set_depthTextureMode", reinterpret_cast<const void*>(&EffectsSetDepthTextureMode));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::SupportsImageEffects", reinterpret_cast<const void*>(&EffectsSupportsImageEffects));
    VelmirAddInternalCall("KorvaEngine.Shader::get_isSupported", reinterpret_cast<const void*>(&EffectsShaderIsSupported));
    VelmirAddInternalCall("KorvaEngine.Behaviour::set_enabled", reinterpret_cast<const void*>(&EffectsSetEnabled));
    VelmirAddInternalCall("KorvaEngine.Material::CreateWithShader", reinterpret_cast<const void*>(&EffectsCreateMaterial));
    VelmirAddInternalCall("KorvaEngine.Object::set_hideFlags", reinterpret_cast<const void*>(&EffectsSetHideFlags));
    VelmirAddInternalCall("KorvaEngine.Object::DestroyImmediate", reinterpret_cast<const void*>(&EffectsDestroyImmediate));
    VelmirAddInternalCall("KorvaEngine.Object::Destroy", reinterpret_cast<const void*>(&EffectsDestroy));
    VelmirAddInternalCall("KorvaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&EffectsPropertyToID));
    VelmirAddInternalCall("KorvaEngine.Texture::get_texelSize_Injected", reinterpret_cast<const void*>(&EffectsTexelSize));
    VelmirAddInternalCall("KorvaEngine.Material::SetFloatImpl", reinterpret_cast<const void*>(&EffectsSetFloat));
    VelmirAddInternalCall("KorvaEngine.Material::SetColorImpl_Injected", reinterpret_cast<const void*>(&EffectsSetVector));
    VelmirAddInternalCall("KorvaEngine.Material::SetMatrixImpl_Injected", reinterpret_cast<const void*>(&EffectsSetMatrix));
    VelmirAddInternalCall("KorvaEngine.Material::SetTextureImpl", reinterpret_cast<const void*>(&EffectsSetTexture));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_BlitMultiTap", reinterpret_cast<const void*>(&EffectsBlitMultiTap));
    VelmirAddInternalCall("KorvaEngine.Graphics::Blit2", reinterpret_cast<const void*>(&EffectsBlit));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_BlitMaterial", reinterpret_cast<const void*>(&EffectsBlitMaterial));
    VelmirAddInternalCall("KorvaEngine.Quaternion::Internal_FromEulerRad_Injected", reinterpret_cast<const void*>(&EffectsFromEulerRad));
    VelmirAddInternalCall("KorvaEngine.Matrix4x4::TRS_Injected", reinterpret_cast<const void*>(&EffectsTRS));
}
} // namespace

void EffectsTest::SetUp()
{
    KorvaEngine::RegisterCoreModuleAssembly();
    KorvaEngine::ImageEffects::RegisterImageEffectsAssembly();
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    const char* arguments[] = {""};
    VelmirRuntimeSetCommandLineArguments(1, arguments, nullptr);
    VelmirRuntimeSetFolders("Data/Managed", "Data/Managed");
    VelmirDebuggerSetOptions("");
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    ASSERT_NE(domain, nullptr);
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::ImageEffects::kImageEffectsAssembly), nullptr);
    RegisterEffectsStandIns();
    s_EffectsImageEffectsSupported = true;
    s_EffectsUnsupportedShader = nullptr;
    s_EffectsDevice = EffectsDevice{};
    s_EffectsCamera = nullptr;
    s_EffectsDepthTextureMode = 0;
    s_EffectsDisplayNames.clear();
    s_EffectsMaterialShaders.clear();
    s_EffectsLog.clear();
    s_EffectsTextureSizes.clear();
    s_EffectsLiveTemporaries = 0;
    s_EffectsPeakTemporaries = 0;
    s_EffectsGameObject = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().gameObject);
    s_EffectsCalls.clear();
    s_EffectsPropertyNames.clear();
    s_EffectsTexelSize = KorvaEngine::Vector2(1.0f / 256.0f, 1.0f / 256.0f);
}

void EffectsTest::TearDown()
{
    VelmirRuntimeShutdown();
}

KorvaEngine::Object* EffectsTest::NewLiveWrapper(VelmirClass* klass)
{
    auto* wrapper = static_cast<KorvaEngine::Object*>(VelmirObjectNew(klass));
    if (wrapper != nullptr)
        wrapper->m_CachedPtr = &s_EffectsNativeStandIn;
    return wrapper;
}

const std::vector<RecordedCall>& EffectsTest::Calls()
{
    return s_EffectsCalls;
}

void EffectsTest::ClearCalls()
{
    s_EffectsCalls.clear();
}

void EffectsTest::SetTexelSize(KorvaEngine::Vector2 texelSize)
{
    s_EffectsTexelSize = texelSize;
}
} // namespace EffectsTests

namespace EffectsTests
{
void EffectsTest::SetImageEffectsSupported(bool supported)
{
    s_EffectsImageEffectsSupported = supported;
}

void EffectsTest::SetUnsupportedShader(const void* shader)
{
    s_EffectsUnsupportedShader = shader;
}
} // namespace EffectsTests

namespace EffectsTests
{
EffectsDevice& EffectsTest::DeviceAnswers()
{
    return s_EffectsDevice;
}

void EffectsTest::SetCamera(KorvaEngine::Object* camera)
{
    s_EffectsCamera = camera;
}

int& EffectsTest::CameraDepthTextureMode()
{
    return s_EffectsDepthTextureMode;
}

void EffectsTest::SetDisplayName(const void* object, const std::string& name)
{
    s_EffectsDisplayNames[object] = name;
}

const std::vector<std::pair<int, std::string>>& EffectsTest::LogLines()
{
    return s_EffectsLog;
}
} // namespace EffectsTests

namespace EffectsTests
{
void EffectsTest::SetTextureSize(const void* texture, int width, int height)
{
    s_EffectsTextureSizes[texture] = {width, height};
}

int EffectsTest::LiveTemporaries()
{
    return s_EffectsLiveTemporaries;
}

int EffectsTest::PeakTemporaries()
{
    return s_EffectsPeakTemporaries;
}
} // namespace EffectsTests

namespace EffectsTests
{
std::vector<std::string> EffectsTest::CallNames()
{
    std::vector<std::string> names;
    for (const RecordedCall& call : s_EffectsCalls)
        names.push_back(call.name);
    return names;
}

void EffectFrameTest::SetUp()
{
    EffectsTest::SetUp();
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    source = static_cast<KorvaEngine::RenderTexture*>(NewLiveWrapper(core.renderTexture));
    destination = static_cast<KorvaEngine::RenderTexture*>(NewLiveWrapper(core.renderTexture));
    shader = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(core.shader));
}
} // namespace EffectsTests
