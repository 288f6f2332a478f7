// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the script rendering class tests: the object model with the shader, texture, render and mesh classes
// started once; per test the scripting runtime with "KorvaEngine.CoreModule.dll" open, the engine's own bindings of
// objects, logging, meshes, shaders, textures, render textures and graphics registered, a recording device whose
// capabilities take every format and 3D and array textures, and a test shader of one pass with four properties. Engine objects
// left by a test are destroyed by TearDown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Runtime/BaseClasses/Object.h"

class GfxDeviceRecording;
class Shader;

namespace RenderingTests
{
// A managed exception that left a call: its full class name and its message, followed by " (parameter)" for an
// argument exception that names one.
struct RaisedException
{
    std::string className;
    std::string message;
};
std::optional<RaisedException> CatchRaised(const std::function<void()>& call);

class RenderingTestWorld : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static const KorvaEngine::CoreModuleClasses& Classes() { return KorvaEngine::GetCoreModuleClasses(); }
    GfxDeviceRecording& Device() { return *m_Device; }
    /// The test shader: one subshader of one pass, unnamed, with the float "_Stripes", the colour "_Color", the
    /// vector "_Offset" and the texture "_MainTex".
    ::Shader* TestShader() { return m_Shader; }

    /// The engine object behind a managed wrapper, when it is alive and of type T.
    template <typename T> static T* NativeOf(KorvaEngine::Object* wrapper)
    {
        ::Object* object = NativeObjectOf(wrapper);
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    /// The managed wrapper of an engine object (made when it has none yet).
    template <typename T> static T* WrapperOf(::Object* object) { return static_cast<T*>(WrapperObjectOf(object)); }
    /// Destroys the engine object behind the wrapper and detaches the wrapper, as destruction leaves it.
    static void DestroyNative(KorvaEngine::Object* wrapper);

private:
    static ::Object* NativeObjectOf(KorvaEngine::Object* wrapper);
    static KorvaEngine::Object* WrapperObjectOf(::Object* object);

    GfxDeviceRecording* m_Device = nullptr;
    ::Shader* m_Shader = nullptr;
};
} // namespace RenderingTests
