// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Builds the world that the render tests share and the helpers that fill it. A global test
// environment starts the job system, registers the engine classes and the test kinds, and installs
// a screen whose size the tests can change. The create helpers depend on that setup: game objects
// are put together from class names, and the screen size is written through s_Screen, which is
// null until SetUp has run. Shader helpers assemble a parsed form in memory and pass it through
// the same load steps, ending in CreateTestShaderFromParsed.
class RenderTestScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t width = 1280;
    int32_t height = 720;
};
// Owned by the environment: created in its SetUp and deleted in its TearDown, so it may be used
// just between the two.
RenderTestScreen* s_Screen = nullptr;

// Attached to the RenderTestRenderer type record as its class initializer. The registration goes
// by renderer type, and RenderTestOtherRenderer passes through the same constructor with
// kRendererMesh, so this one entry serves both classes.
void InitializeRenderTestRendererClass()
{
    // The test kind updates through the generic transform job.
    GetRendererUpdateManager().RegisterType(kRendererMesh, 0, &Renderer::DefaultTransformJob, &Renderer::DefaultBeginAll,
                                            &Renderer::DefaultBeginOne, &Renderer::DefaultEnd);
}

class RenderTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        // Renderer updates and node preparation run as jobs.
        InitializeJobSystem(2);
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        RegisterRenderClasses();
        RegisterScriptingClasses();
        // The test kinds come after the engine classes they derive from, and each has its own type
        // ID, 9801 to 9805.
        TypeRegistrationRecord record =
            MakeTypeRegistrationRecord<RenderTestRenderer, Renderer>(9801, "RenderTestRenderer", "", "Test", kTypeConcrete);
        record.initializeClass = &InitializeRenderTestRendererClass;
        GetTypeRegistry().RegisterType(record);
        // Its base is RenderTestRenderer, so it follows that record. It sets no class initializer
        // because the update functions are already registered for the shared renderer type.
        GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<RenderTestOtherRenderer, RenderTestRenderer>(
            9802, "RenderTestOtherRenderer", "", "Test", kTypeConcrete));
        GetTypeRegistry().RegisterType(
            MakeTypeRegistrationRecord<RenderTestTexture, Texture>(9803, "RenderTestTexture", "", "Test", kTypeConcrete));
        GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<RenderTestGUIElement, GUIElement>(9804, "RenderTestGUIElement",
                                                                                                    "", "Test", kTypeConcrete));
        GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<RenderTestComputeShader, NamedObject>(
            9805, "RenderTestComputeShader", "", "Test", kTypeConcrete));
        // Runs once all records are in the registry, so the test kinds are initialized together
        // with the engine classes.
        InitializeRegisteredClasses();
        s_Screen = new RenderTestScreen();
        SetScreenManagerInstance(s_Screen);
    }
    void TearDown() override
    {
        // Detaches the screen before deleting it, so the global instance never points at freed
        // memory.
        SetScreenManagerInstance(nullptr);
        delete s_Screen;
        // Class cleanup comes while the job system is still running; the job system goes last, the
        // reverse of SetUp.
        GetTypeRegistry().CallCleanupClass();
        ShutdownJobSystem();
        CleanupJobSystem();
    }
};

// Registers the environment during static initialization, before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it; the variable exists just to make the call
// happen.
[[maybe_unused]] const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new RenderTestEnvironment);
} // namespace

void MakeRenderTestFormatsRenderable()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 4096;
    caps.npotRenderTextureSupport = 2; // camera-sized textures of the test screens
    // Visits every format number from 0 to 27 in its linear and sRGB form and skips pairs without
    // a graphics format. The usage bit is ORed in, so other usages already set for a format stay.
    for (RenderTextureFormat format = 0; format < 28; ++format)
        for (int srgb = 0; srgb < 2; ++srgb)
            if (const GraphicsFormat graphicsFormat = GetGraphicsFormatForRenderTexture(format, srgb);
                graphicsFormat != kFormatNone)
                caps.formatUsage[graphicsFormat] |= 1u << 3;
    for (GraphicsFormat depth : {90u, 92u, 94u, 144u})
        caps.formatUsage[depth] |= 1u << 3;
}

Shader* CreateTestShaderFromParsed(const SerializedShader& parsed)
{
    // The order matters: the shader gets its instance ID, then a copy of the parsed form, and
    // AwakeAfterLoadThreaded and PostLoad follow, since they must find the passes in place.
    // Because the form is copied, the caller's SerializedShader may go out of scope afterwards.
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(shader);
    *shader->GetParsedForm() = parsed;
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    shader->PostLoad();
    return shader;
}

namespace
{
// A pass with a vertex and a fragment program of the shader tests' program type, named `name`, with the
// "LightMode" tag `lightMode` (null: none).
SerializedPass RenderTestProgrammedPass(const char* name, const char* lightMode)
{
    static const char kCode[] = "ok";
    SerializedSubProgram program;
    program.m_GpuProgramType = kTestProgramType;
    // Copies the two letters without the terminating zero, so the program code is 2 bytes long.
    program.m_Code.assign(reinterpret_cast<const uint8_t*>(kCode), reinterpret_cast<const uint8_t*>(kCode) + 2);
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    // The mask bits have to match the m_Programs slots filled below: bits 1 and 2, a mask of 6,
    // for slots 1 and 2.
    pass.m_ProgramMask = (1u << 1) | (1u << 2); // vertex and fragment stages
    pass.m_Programs[1].m_SubPrograms.push_back(program);
    pass.m_Programs[2].m_SubPrograms.push_back(program);
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init(lightMode);
    return pass;
}
} // namespace

Shader* CreateTestShaderWithCaster(const char* name, bool shadowCaster, const char* renderType)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedSubShader subShader;
    // The plain pass is always added first, so it is pass 0 and a caster, when asked for, is pass
    // 1.
    subShader.m_Passes.push_back(RenderTestProgrammedPass("PLAIN", nullptr));
    if (shadowCaster)
        subShader.m_Passes.push_back(RenderTestProgrammedPass("CASTER", "ShadowCaster"));
    if (renderType != nullptr)
        subShader.m_Tags.tags[ShaderTagID::Init("RenderType")] = ShaderTagID::Init(renderType);
    parsed.m_SubShaders.push_back(subShader);
    return CreateTestShaderFromParsed(parsed);
}

Shader* CreateTestShaderWithLightModes(const char* name, const std::vector<const char*>& lightModes)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedSubShader subShader;
    // Passes keep the order of the list, and each is named after its tag. For example, {nullptr,
    // "ShadowCaster"} gives an untagged pass "PLAIN" and then a tagged pass "ShadowCaster"; an
    // empty list gives a subshader without passes.
    for (const char* lightMode : lightModes)
        subShader.m_Passes.push_back(RenderTestProgrammedPass(lightMode != nullptr ? lightMode : "PLAIN", lightMode));
    parsed.m_SubShaders.push_back(subShader);
    return CreateTestShaderFromParsed(parsed);
}

// Changes the installed screen in place, so the next GetWidth or GetHeight call reports the new
// size. The size carries over to later tests unless the caller sets it back.
void SetRenderTestScreenSize(int32_t width, int32_t height)
{
    s_Screen->width = width;
    s_Screen->height = height;
}

RenderTestRenderer* CreateTestRendererObject(const char* name)
{
    // The component names must match registered class names, and the nullptr ends the list.
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "RenderTestRenderer", nullptr);
    return static_cast<RenderTestRenderer*>(object->FindComponentOfType(TypeOf<RenderTestRenderer>()));
}

Camera* CreateTestCameraObject(const char* name)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "Camera", nullptr);
    return static_cast<Camera*>(object->FindComponentOfType(TypeOf<Camera>()));
}

// Shared by all elements and only appended to by RenderGUIElement, so entries of an earlier test
// remain until the list is cleared.
std::vector<int32_t> RenderTestGUIElement::s_DrawOrder;

void RenderTestGUIElement::RenderGUIElement(const Rectf& cameraRect, ShaderGlobalContext& context)
{
    (void)cameraRect, (void)context;
    s_DrawOrder.push_back(GetInstanceID());
}

RenderTestGUIElement* CreateTestGUIElementObject(const char* name, const Rectf& screenRect, float depth, int layer)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "RenderTestGUIElement", nullptr);
    object->SetLayer(layer);
    static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetLocalPosition(Vector3f(0.0f, 0.0f, depth));
    auto* element = static_cast<RenderTestGUIElement*>(object->FindComponentOfType(TypeOf<RenderTestGUIElement>()));
    element->screenRect = screenRect;
    return element;
}

RenderTestTexture* CreateTestTexture()
{
    RenderTestTexture* texture = KORVA_NEW(RenderTestTexture, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(texture);
    return texture;
}

RenderTestComputeShader* CreateTestComputeShader()
{
    RenderTestComputeShader* shader = KORVA_NEW(RenderTestComputeShader, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(shader);
    return shader;
}

void DestroyTestObject(Object* object)
{
    DestroyObjectWithRules(object, true);
}

void DestroyTestGameObject(GameObject* object)
{
    DestroyObjectWithRules(object, true);
}

// The stored fields at depth 1 as "name type meta-flags" (the byte size and version left out).
std::vector<std::string> DescribeTopLevelFields(Object& object)
{
    std::vector<std::string> fields;
    for (const std::string& line : DescribeTypeTree(object, 0))
    {
        // Keeps lines whose depth is exactly 1; the space in the prefix also rules out depths such
        // as 10.
        if (line.rfind("1 ", 0) != 0)
            continue;
        // Finds the last three columns from the right, because a type name may contain spaces. For
        // "1 m_Mask unsigned int 4 0 1" the cuts fall before 1, 0 and 4, and the result is "m_Mask
        // unsigned int 0".
        const size_t versionStart = line.rfind(' ');
        const size_t metaStart = line.rfind(' ', versionStart - 1);
        const size_t sizeStart = line.rfind(' ', metaStart - 1);
        fields.push_back(line.substr(2, sizeStart - 2) + line.substr(metaStart, versionStart - metaStart));
    }
    return fields;
}

void CreatePositionTriangle(GfxDevice& device, const float (&vertices)[9], GfxBuffer*& outBuffer,
                            VertexDeclaration*& outDeclaration)
{
    GfxBufferDesc desc;
    // The parameter is a reference to an array, so sizeof gives all nine floats, 36 bytes, and not
    // the size of a pointer.
    desc.size = sizeof(vertices);
    desc.target = kGfxBufferTargetVertex;
    outBuffer = device.CreateBuffer(desc);
    device.InitializeBuffer(outBuffer, vertices, 0);
    VertexChannelsInfo channels;
    // Zeroes every channel first, so that channel 0, with its three components, is the one entry
    // that describes data.
    std::memset(&channels, 0, sizeof(channels));
    channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
    outDeclaration = device.GetVertexDeclaration(channels);
}
