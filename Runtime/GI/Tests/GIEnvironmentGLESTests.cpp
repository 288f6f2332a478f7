// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The realtime GI's environment capture rendering the skybox through the OpenGL ES device on a live surfaceless
// context (Mesa llvmpipe): each cube face read back and converted to linear colours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kSkyCaptureSize = 4;
constexpr int kSkyGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles

// A pass drawing the sky's geometry in one colour.
std::string SkyPassCode(float red, float green, float blue)
{
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "in highp vec4 in_POSITION0;\n"
           "uniform highp mat4 korva_MatrixVP;\n"
           "void main() { gl_Position = korva_MatrixVP * vec4(in_POSITION0.xyz, 1.0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "out highp vec4 fragColor;\n"
           "void main() { fragColor = vec4(" +
           std::to_string(red) + ", " + std::to_string(green) + ", " + std::to_string(blue) +
           ", 1.0); }\n"
           "#endif\n";
}

// Pass p's colour: red (p + 1) / 8, green 0.5, blue 0.25.
float SkyPassRed(int pass)
{
    return static_cast<float>(pass + 1) / 8.0f;
}

class GIEnvironmentGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, kSkyCaptureSize, kSkyCaptureSize));
        RegisterGfxDeviceGLES();
        SetManagerInTable(kManagerRenderSettings, &*m_Settings);
        m_Settings->SetAmbientMode(kAmbientSkybox);
        m_Settings->SetAmbientIntensity(1.0f);
        m_Settings->SetAmbientColors(ColorRGBAf(0.2f, 0.2f, 0.2f, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    }
    void TearDown() override
    {
        SetManagerInTable(kManagerRenderSettings, nullptr);
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        // The capture's temporary target waits in the pool: freed while its device lives.
        GetRenderBufferManager().ReleaseAll();
        if (m_Device != nullptr && m_Device->Get() != nullptr)
            DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }

    // A sky material of `passCount` passes (culling off), pass p in SkyPassRed(p), 0.5, 0.25.
    Material* MakeSky(int passCount)
    {
        SerializedShader parsed;
        parsed.m_Name = "Test/Sky";
        SerializedSubShader subShader;
        for (int p = 0; p < passCount; ++p)
        {
            SerializedPass pass;
            pass.m_Type = kSerializedPassNormal;
            pass.m_State.culling = SerializedShaderFloatValue(0.0f);
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            const std::string code = SkyPassCode(SkyPassRed(p), 0.5f, 0.25f);
            for (int stage : {1, 2})
            {
                SerializedSubProgram variant;
                variant.m_GpuProgramType = kSkyGLSLProgramType;
                variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                                      reinterpret_cast<const uint8_t*>(code.data()) + code.size());
                pass.m_Programs[stage].m_SubPrograms.push_back(variant);
            }
            subShader.m_Passes.push_back(pass);
        }
        parsed.m_SubShaders.push_back(subShader);
        Shader* shader = CreateTestShaderFromParsed(parsed);
        m_Assets.push_back(shader);
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }

    // Every texel of face `face` holds sRGBToLinear(scale x colour) (the target is half floats, the colour space
    // not linear), alpha 1.
    void ExpectFace(const std::vector<float>& buffer, int face, float red, float scale)
    {
        for (int texel = 0; texel < kSkyCaptureSize * kSkyCaptureSize; ++texel)
        {
            const float* out =
                &buffer[(static_cast<size_t>(face) * kSkyCaptureSize * kSkyCaptureSize + static_cast<size_t>(texel)) * 4];
            SCOPED_TRACE(testing::Message() << "face " << face << " texel " << texel);
            EXPECT_NEAR(out[0], GammaToLinearSpace(scale * red), 2e-3f);
            EXPECT_NEAR(out[1], GammaToLinearSpace(scale * 0.5f), 2e-3f);
            EXPECT_NEAR(out[2], GammaToLinearSpace(scale * 0.25f), 2e-3f);
            EXPECT_EQ(out[3], 1.0f);
        }
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    SettingsTestObject<RenderSettings> m_Settings;
    std::vector<Object*> m_Assets;
};
} // namespace

// A six-pass sky draws each cube face (+X, -X, +Y, -Y, +Z, -Z) with its own pass: 2, 3, 4, 5, 0, 1.
TEST_F(GIEnvironmentGLESTest, ASixPassSkyDrawsEachFaceWithItsPass)
{
    ASSERT_NE(GetActiveColorSpace(), 1); // not linear: the faces are read as gamma-encoded
    m_Settings->SetSkyboxMaterial(MakeSky(6)->GetInstanceID());
    std::vector<float> buffer(6 * kSkyCaptureSize * kSkyCaptureSize * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(kSkyCaptureSize, buffer.data()));
    const int passes[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
        ExpectFace(buffer, face, SkyPassRed(passes[face]), 1.0f);
}

// Any other sky draws the sphere with every pass on every face; the ambient intensity scales the colour in gamma
// space before it turns linear.
TEST_F(GIEnvironmentGLESTest, OtherSkiesDrawTheSphereScaledByTheAmbientIntensity)
{
    m_Settings->SetSkyboxMaterial(MakeSky(1)->GetInstanceID());
    m_Settings->SetAmbientIntensity(0.5f);
    std::vector<float> buffer(6 * kSkyCaptureSize * kSkyCaptureSize * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(kSkyCaptureSize, buffer.data()));
    for (int face = 0; face < 6; ++face)
        ExpectFace(buffer, face, SkyPassRed(0), 0.5f);
}

// A sky whose shader has no subshader cannot draw: the flat sky colour, as without a sky.
TEST_F(GIEnvironmentGLESTest, ASkyThatCannotDrawGivesTheFlatColour)
{
    {
        LogCapture log;
        m_Settings->SetSkyboxMaterial(MakeSky(0)->GetInstanceID());
        EXPECT_NE(log.Messages().find("is not supported on this GPU"), std::string::npos) << log.Messages();
    }
    std::vector<float> buffer(6 * kSkyCaptureSize * kSkyCaptureSize * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(kSkyCaptureSize, buffer.data()));
    for (size_t texel = 0; texel < buffer.size(); texel += 4)
        ASSERT_NEAR(buffer[texel], GammaToLinearSpace(0.2f), 1e-6f) << texel;
}

// A sun whose transform has no hierarchy storage yet cannot give its direction: the capture warns (tagged with the
// light) and fails, and the sky's hash takes the unturned direction instead of reading the transform.
TEST_F(GIEnvironmentGLESTest, ASunWithoutItsHierarchyStopsTheCaptureWithAWarning)
{
    Material* sky = MakeSky(6);
    m_Settings->SetSkyboxMaterial(sky->GetInstanceID());
    GameObject* object = CreateGameObjectWithComponents(core::string("GI Sky Sun"), "Transform", "Light", nullptr);
    Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
    Transform* transform = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
    m_Settings->SetSun(light->GetInstanceID());
    // Switched off first: an active light leaves the light manager through its transform when it is destroyed.
    object->Deactivate(kDeactivateNormal);
    transform->DetachHierarchy();
    ASSERT_FALSE(transform->HasHierarchy());
    std::vector<float> buffer(6 * kSkyCaptureSize * kSkyCaptureSize * 4, -1.0f);
    {
        LogCapture log;
        EXPECT_FALSE(ProcessSkybox(kSkyCaptureSize, buffer.data()));
        EXPECT_EQ(log.Messages(), "Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox.\n");
    }
    EXPECT_EQ(buffer[0], -1.0f);
    EXPECT_EQ(ComputeSkyboxMaterialHash(sky),
              CombineHash128(ComputeMaterialContentHash(sky), EmptyHash128(), DirectionHash(Vector3f(0, 0, -1))));
    m_Settings->SetSun(kInstanceIDNone);
    DestroyTestGameObject(object);
}
