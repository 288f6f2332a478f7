// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/LogCapture.h"

namespace CoreModuleTests
{
namespace
{
int s_NativeStandIn = 0;

Vector3f ToNative(const KorvaEngine::Vector3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

void SlerpInjected(const KorvaEngine::Vector3* a, const KorvaEngine::Vector3* b, float t, KorvaEngine::Vector3* result)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const Vector3f r = Slerp(ToNative(*a), ToNative(*b), clamped);
    *result = KorvaEngine::Vector3(r.x, r.y, r.z);
}

void FromEulerRadInjected(const KorvaEngine::Vector3* euler, KorvaEngine::Quaternion* result)
{
    const Quaternionf q = EulerToQuaternion(ToNative(*euler), kOrderDefault);
    *result = KorvaEngine::Quaternion(q.x, q.y, q.z, q.w);
}

void ToEulerRadInjected(const KorvaEngine::Quaternion* rotation, KorvaEngine::Vector3* result)
{
    const Vector3f e =
        QuaternionToEuler(Normalize(Quaternionf(rotation->x, rotation->y, rotation->z, rotation->w)), kOrderDefault);
    *result = KorvaEngine::Vector3(e.x, e.y, e.z);
}

void MatrixInverseInjected(const KorvaEngine::Matrix4x4* matrix, KorvaEngine::Matrix4x4* result)
{
    Matrix4x4f in;
    std::memcpy(in.GetPtr(), matrix, sizeof(Matrix4x4f));
    Matrix4x4f out;
    // A singular matrix writes nothing: the caller's zeroed result stands.
    if (Matrix4x4f::InvertFull(in, out))
        std::memcpy(result, out.GetPtr(), sizeof(Matrix4x4f));
}
} // namespace

std::string VelmirExceptionClassName(VelmirException* exception)
{
    VelmirClass* klass = VelmirObjectGetClass(exception);
    return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
}

std::string VelmirExceptionMessage(VelmirException* exception)
{
    return exception != nullptr ? VelmirStringToUTF8(exception->m_Message) : std::string();
}

void RegisterTestMathBindings()
{
    VelmirAddInternalCall("KorvaEngine.Vector3::Slerp_Injected", reinterpret_cast<const void*>(&SlerpInjected));
    VelmirAddInternalCall("KorvaEngine.Quaternion::Internal_FromEulerRad_Injected",
                          reinterpret_cast<const void*>(&FromEulerRadInjected));
    VelmirAddInternalCall("KorvaEngine.Quaternion::Internal_ToEulerRad_Injected",
                          reinterpret_cast<const void*>(&ToEulerRadInjected));
    VelmirAddInternalCall("KorvaEngine.Matrix4x4::Inverse_Injected", reinterpret_cast<const void*>(&MatrixInverseInjected));
}

void CoreModuleTest::SetUp()
{
    KorvaEngine::RegisterCoreModuleAssembly();
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    const char* arguments[] = {""};
    VelmirRuntimeSetCommandLineArguments(1, arguments, nullptr);
    VelmirRuntimeSetFolders("Data/Managed", "Data/Managed");
    VelmirDebuggerSetOptions("");
    LogCapture log;
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    ASSERT_NE(domain, nullptr);
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
    m_LoadLog = log.Text();
}

void CoreModuleTest::TearDown()
{
    VelmirRuntimeShutdown();
}

KorvaEngine::Object* CoreModuleTest::NewLiveWrapper(VelmirClass* klass)
{
    KorvaEngine::Object* wrapper = static_cast<KorvaEngine::Object*>(VelmirObjectNew(klass));
    if (wrapper != nullptr)
        wrapper->m_CachedPtr = &s_NativeStandIn;
    return wrapper;
}
} // namespace CoreModuleTests
