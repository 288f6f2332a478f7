// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderBindings.h"

#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// Checks script-facing shader and system-info calls by fetching each one under its registered name
// and calling it through a typed function pointer. Every test gets a fresh start: the scripting
// domain comes up first, then the bindings are registered, the property names are initialised and
// the shared graphics caps are reset. Tests change those caps through a reference and the calls
// read them back, so teardown resets them again before the runtime shuts down.
class ShaderBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VelmirInitializeRootDomain("ShaderBindingsTests"), nullptr);
        RegisterShaderBindings();
        InitializeFastPropertyNames();
        ResetGraphicsCaps();
    }
    void TearDown() override
    {
        ResetGraphicsCaps();
        VelmirRuntimeShutdown();
    }

    // The lookup yields an untyped pointer, so nothing checks the signature: the Function type
    // given by the caller must match the registered function exactly. A missing name is recorded
    // as a failure with that name, and null is returned.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }
};
} // namespace

// Covers four kinds of input: null gives -1, a built-in name gives its tagged id (0x40000000 | 74
// is 1073741898), an ordinary name gives the id that interning it gives, and the reserved
// "<noninit>" gives -1.
TEST_F(ShaderBindingsTest, PropertyToID)
{
    auto propertyToID = Find<int32_t (*)(ScriptingStringPtr)>("KorvaEngine.Shader::PropertyToID");
    EXPECT_EQ(propertyToID(nullptr), -1);
    EXPECT_EQ(propertyToID(ScriptingStringNew("_Time")), static_cast<int32_t>(0x40000000u | 74));
    const int32_t id = propertyToID(ScriptingStringNew("_BindingsColor"));
    EXPECT_EQ(id, InternPropertyName("_BindingsColor"));
    EXPECT_EQ(propertyToID(ScriptingStringNew("<noninit>")), -1);
}

TEST_F(ShaderBindingsTest, SystemInfoQueries)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    auto imageEffects = Find<bool (*)()>("KorvaEngine.SystemInfo::SupportsImageEffects");
    auto compute = Find<bool (*)()>("KorvaEngine.SystemInfo::SupportsComputeShaders");
    auto randomWrite = Find<int32_t (*)()>("KorvaEngine.SystemInfo::SupportedRandomWriteTargetCount");
    auto native = Find<bool (*)(int32_t)>("KorvaEngine.SystemInfo::HasRenderTextureNative");
    auto formatSupported = Find<bool (*)(int32_t, int32_t)>("KorvaEngine.SystemInfo::IsFormatSupported");
    auto level = Find<int32_t (*)()>("KorvaEngine.SystemInfo::GetGraphicsShaderLevel");
    EXPECT_FALSE(imageEffects());
    EXPECT_FALSE(compute());
    // The bindings read the caps at call time, so pointers fetched earlier see these changes
    // without a new lookup.
    caps.npotRenderTextureSupport = 1;
    caps.shaderFeatures |= 1u << 14;
    caps.maxRandomWriteTargets = 8;
    EXPECT_TRUE(imageEffects());
    EXPECT_TRUE(compute());
    EXPECT_EQ(randomWrite(), 8);
    EXPECT_FALSE(native(0));
    // Usage is a bit mask per graphics format, so the render texture format is first translated to
    // its graphics format and bit 3 is set there. The same call that answered false above now
    // answers true.
    caps.formatUsage[GetGraphicsFormatForRenderTexture(0, 0)] |= 1u << 3;
    EXPECT_TRUE(native(0));
    EXPECT_FALSE(native(-1));
    // Format 0 and a negative format are both answered with false.
    EXPECT_FALSE(formatSupported(0, 4));
    EXPECT_FALSE(formatSupported(-3, 4));
    EXPECT_EQ(level(), GetShaderLevelFromRequirements(caps.shaderFeatures));
}
