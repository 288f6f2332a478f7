// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/GraphicsBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTextureBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The installed query hands out this value, so a test chooses the pass state by assigning here
// before it calls Begin or draws a mesh. SetUp puts it back to the default, so no test inherits
// the state of the one before.
ImmediatePassState g_PassState;
ImmediatePassState CurrentPass()
{
    return g_PassState;
}

// Starts at -2, a value the tests do not pass as a submesh, so finding -1 here later shows that
// the recorder really ran.
int g_DrawnSubmesh = -2;
float g_DrawWorldX = 0;
// Reads the world matrix from the device at the moment of the draw. That shows the matrix was set
// before the draw function was called, which a check after the call could not tell. The mesh
// pointer is ignored, so tests can pass null.
void RecordDrawMeshNow(void*, int submesh, int32_t)
{
    g_DrawnSubmesh = submesh;
    g_DrawWorldX = GetGfxDevice().GetWorldMatrix().m_Data[12];
}

class GraphicsBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp and gtest skips the test body, though TearDown still
        // runs.
        ASSERT_NE(VelmirInitializeRootDomain("GraphicsBindingsTests"), nullptr);
        RegisterGraphicsBindings();
        // Has to follow RegisterGraphicsBindings, which installs its own query over
        // Material::SetPass. In the other order that query would replace this one and g_PassState
        // would have no effect.
        SetImmediatePassStateQuery(CurrentPass);
        SetDrawMeshNowFunction(RecordDrawMeshNow);
        g_PassState = ImmediatePassState{};
    }
    void TearDown() override
    {
        // Both hooks point at functions of this file and are cleared before the runtime goes down,
        // so a later fixture does not start with them.
        SetImmediatePassStateQuery(nullptr);
        SetDrawMeshNowFunction(nullptr);
        VelmirRuntimeShutdown();
    }

    // Looks a binding up by its registered script name. The cast is unchecked, so the function
    // type given by the caller must match the binding exactly. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value; a missing name is reported and then
    // returned as null.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }

    ScopedTestGfxDevice m_Device;
};

// An identity matrix with x in element 12, the x translation in column order. Reading back that
// one float is enough to tell which matrix is in place.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = x;
    return m;
}

// Without further arguments the surface has the load and store actions, which are also the values
// a surface returns to once its actions have been taken.
RenderSurfaceBase Surface(bool backBuffer, uint32_t flags = 0, uint8_t load = kSurfaceLoad, uint8_t store = kSurfaceStore)
{
    RenderSurfaceBase surface{};
    surface.isBackBuffer = backBuffer ? 1 : 0;
    surface.flags = flags;
    surface.loadAction = load;
    surface.storeAction = store;
    return surface;
}
} // namespace

TEST_F(GraphicsBindingsTest, BeginMapsScriptModesToPrimitives)
{
    // The index is the script mode and -1 marks a mode without a primitive. So mode 1 gives lines,
    // 4 gives triangles and 7 gives quads, while 0, 3 and 6 are refused.
    const int expected[8] = {-1, kPrimitiveLines, kPrimitiveLineStrip, -1, kPrimitiveTriangles, kPrimitiveTriangleStrip,
                             -1, kPrimitiveQuads};
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ(GLModeToPrimitive(mode), expected[mode]) << mode;

    // The query reports a pass from here on, so Begin with mode 7 opens the immediate block.
    g_PassState = ImmediatePassState{true, 0x9};
    auto begin = Find<void (*)(int32_t)>("KorvaEngine.GL::Begin");
    auto end = Find<void (*)()>("KorvaEngine.GL::End");
    begin(7);
    EXPECT_TRUE(m_Device->GetImmediateModeState().IsOpen());
    LogCapture log; // the recording device has no bound pass
    end();
    EXPECT_TRUE(log.Contains("GL.End requires material.SetPass before!"));
    // End closes the block even when it could not draw, so a failed draw does not leave the state
    // open for the next Begin.
    EXPECT_FALSE(m_Device->GetImmediateModeState().IsOpen());
}

TEST_F(GraphicsBindingsTest, LoadOrthoAndPushPopRestoreTheMatrices)
{
    // Three different offsets, 3, 4 and 5, so a pop that mixed up projection, view and world would
    // show.
    m_Device->SetProjectionMatrix(Translation(3));
    m_Device->SetViewMatrix(Translation(4));
    m_Device->SetWorldMatrix(Translation(5));
    Find<void (*)()>("KorvaEngine.GL::PushMatrix")();
    Find<void (*)()>("KorvaEngine.GL::LoadOrtho")();

    Matrix4x4f ortho;
    // The expected projection maps the unit square, with depth from -1 to 100.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    // Compares 64 bytes, which is sixteen floats of four bytes, so the binding must give exactly
    // the values of SetOrtho and not merely close ones.
    EXPECT_EQ(std::memcmp(m_Device->GetProjectionMatrix().m_Data, ortho.m_Data, 64), 0);
    EXPECT_EQ(std::memcmp(m_Device->GetViewMatrix().m_Data, Matrix4x4f::identity.m_Data, 64), 0);

    Find<void (*)()>("KorvaEngine.GL::PopMatrix")();
    // One pop brings back the three matrices together, although LoadOrtho had replaced the
    // projection and the view in between.
    EXPECT_EQ(m_Device->GetProjectionMatrix().m_Data[12], 3.0f);
    EXPECT_EQ(m_Device->GetViewMatrix().m_Data[12], 4.0f);
    EXPECT_EQ(m_Device->GetWorldMatrix().m_Data[12], 5.0f);

    LogCapture log;
    // The single push has been used up by now. Another pop is reported in the log instead of
    // raising into the script.
    Find<void (*)()>("KorvaEngine.GL::PopMatrix")();
    EXPECT_TRUE(log.Contains("Matrix stack empty"));
}

TEST_F(GraphicsBindingsTest, StereoMatricesArePushedAndPoppedPerEye)
{
    SinglePassStereoSupport& stereo = m_Device->GetSinglePassStereoSupport();
    // With stereo on, the push, load and pop must also cover the matrices kept per eye. The right
    // eye's view goes from 6 to 0 with the identity and back to 6 with the pop.
    stereo.SetStereoEnabled(true);
    m_Device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, Translation(6));
    GLPushMatrix();
    GLLoadIdentity();
    EXPECT_EQ(m_Device->GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView).m_Data[12], 0.0f);
    GLPopMatrix();
    EXPECT_EQ(m_Device->GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView).m_Data[12], 6.0f);
    stereo.SetStereoEnabled(false);
}

TEST_F(GraphicsBindingsTest, SetRenderTargetRulesInOrder)
{
    RenderSurfaceBase screenColor = Surface(true), screenDepth = Surface(true);
    RenderSurfaceBase textureColor = Surface(false), textureDepth = Surface(false);
    const ScriptingRenderBuffer screenC{0, &screenColor}, screenD{0, &screenDepth};
    const ScriptingRenderBuffer textureC{12, &textureColor}, textureD{12, &textureDepth};
    // Has an owner ID but no surface, which is what makes a buffer count as bad in the rows below.
    const ScriptingRenderBuffer missing{12, nullptr};
    const ScriptingRenderBuffer mixed[2] = {textureC, screenC};
    struct Case
    {
        const ScriptingRenderBuffer* colors;
        int count;
        const ScriptingRenderBuffer* depth;
        const char* message;
    };
    // The first six rows break one rule and expect its message, and the last two are valid pairs
    // that expect null. Apart from the empty array, the failing rows differ from a valid pair by a
    // missing surface or by mixing screen and texture surfaces.
    const Case cases[] = {
        {nullptr, 0, &textureD, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {&textureC, 1, &missing, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {&missing, 1, &textureD, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {mixed, 2, &textureD,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {&screenC, 1, &textureD,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {&textureC, 1, &screenD,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
        {&textureC, 1, &textureD, nullptr},
        {&screenC, 1, &screenD, nullptr},
    };
    for (const Case& c : cases)
    {
        const char* message = ValidateScriptRenderTargets(c.colors, c.count, *c.depth);
        // Null becomes an empty string on both sides, so valid rows compare equal and a mismatch
        // prints readable text instead of pointers.
        EXPECT_EQ(std::string(message != nullptr ? message : ""), std::string(c.message != nullptr ? c.message : ""));
    }
}

TEST_F(GraphicsBindingsTest, MemorylessTargetsRefuseLoadAndStoreAndStayReset)
{
    // Flag 0x2000 marks the surface as memoryless. Clear on load and don't-care on store keep
    // nothing in memory, so this combination is accepted.
    RenderSurfaceBase color = Surface(false, 0x2000, kSurfaceClear, kSurfaceDontCareStore);
    RenderSurfaceBase depth = Surface(false, 0, kSurfaceClear, kSurfaceDontCareStore);
    const ScriptingRenderBuffer colorBuffer{12, &color}, depthBuffer{12, &depth};
    RenderTargetSetup setup{};
    char message[160] = "";
    // Taking the actions copies them from the surfaces into the setup and puts the surfaces back
    // to load and store. They therefore apply to one selection only.
    EXPECT_TRUE(TakeScriptRenderTargetActions(&colorBuffer, 1, depthBuffer, setup, message, sizeof(message)));
    EXPECT_EQ(setup.colorLoadAction[0], kSurfaceClear);
    EXPECT_EQ(setup.colorStoreAction[0], kSurfaceDontCareStore);

    // The call above has reset the surfaces, so the actions are set anew. Load is now the one that
    // breaks the rule, since a memoryless surface has no earlier contents to load.
    color.loadAction = kSurfaceLoad;
    color.storeAction = kSurfaceDontCareStore;
    depth.loadAction = kSurfaceClear;
    // A fresh setup keeps the values taken by the first call out of this one.
    setup = RenderTargetSetup{};
    EXPECT_FALSE(TakeScriptRenderTargetActions(&colorBuffer, 1, depthBuffer, setup, message, sizeof(message)));
    EXPECT_STREQ(message, "Memoryless color RenderBuffer with index 0 can't be used with load/store action.");
    EXPECT_EQ(color.storeAction, kSurfaceStore); // taken actions stay reset
    // The depth action was reset from clear to load as well, although the color surface was the
    // one refused. A rejected selection leaves no actions behind for the next call.
    EXPECT_EQ(depth.loadAction, kSurfaceLoad);

    // The same rule for depth: a don't-care store does not help while the load action still asks
    // for old contents. The color surface is an ordinary one, so the message can come from depth
    // alone.
    RenderSurfaceBase memorylessDepth = Surface(false, 0x2000, kSurfaceLoad, kSurfaceDontCareStore);
    RenderSurfaceBase plainColor = Surface(false);
    const ScriptingRenderBuffer plainBuffer{12, &plainColor}, memorylessDepthBuffer{12, &memorylessDepth};
    EXPECT_FALSE(TakeScriptRenderTargetActions(&plainBuffer, 1, memorylessDepthBuffer, setup, message, sizeof(message)));
    EXPECT_STREQ(message, "Memoryless depth RenderBuffer can't be used with load/store action.");

    // A valid selection reaches the device with the taken actions.
    RenderSurfaceBase rtColor = Surface(false, 0, kSurfaceClear, kSurfaceStore), rtDepth = Surface(false);
    // This surface goes on to the device and not just through the checks, so it gets a texture ID
    // and is marked as color.
    rtColor.textureID.m_ID = 44;
    rtColor.isColor = 1;
    const ScriptingRenderBuffer rtColorBuffer{12, &rtColor}, rtDepthBuffer{12, &rtDepth};
    Find<void (*)(const ScriptingRenderBuffer*, const ScriptingRenderBuffer*, int32_t, int32_t, int32_t)>(
        "KorvaEngine.Graphics::Internal_SetRTSimple_Injected")(&rtColorBuffer, &rtDepthBuffer, 0, -1, 0);
    // The device returns the address of the test's own surface and not a copy, so a surface has to
    // stay alive while it is the active target.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), &rtColor);
    // The surface asked for clear, and load here shows that the action was taken through the
    // script binding too.
    EXPECT_EQ(rtColor.loadAction, kSurfaceLoad);
}

TEST_F(GraphicsBindingsTest, DrawMeshNowNeedsASuccessfulPass)
{
    const Matrix4x4f matrix = Translation(7);
    {
        LogCapture log;
        // A null mesh is enough because the pass is checked before the mesh is used. With the
        // default state no pass has been set, which gives the first message.
        EXPECT_FALSE(GraphicsDrawMeshNow(nullptr, 0, matrix));
        EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
    }
    // A pass was set but the value is -1, which is also what Material::SetPass returns on failure.
    // That gets its own message, so a script author can tell a failed pass from a forgotten one.
    g_PassState = ImmediatePassState{true, -1};
    {
        LogCapture log;
        EXPECT_FALSE(GraphicsDrawMeshNow(nullptr, 0, matrix));
        EXPECT_TRUE(log.Contains("DrawMesh requires a successful material.SetPass before!"));
    }
    g_PassState = ImmediatePassState{true, 0x9};
    // Gives the view a known offset, to show further down that the draw leaves it alone while it
    // replaces the world matrix.
    m_Device->SetViewMatrix(Translation(2));
    EXPECT_TRUE(GraphicsDrawMeshNow(nullptr, -1, matrix));
    // Submesh -1 reaches the draw function unchanged; the binding neither rejects nor clamps it.
    EXPECT_EQ(g_DrawnSubmesh, -1);
    EXPECT_EQ(g_DrawWorldX, 7.0f);
    EXPECT_EQ(m_Device->GetViewMatrix().m_Data[12], 2.0f);
}

TEST_F(GraphicsBindingsTest, SmallQueries)
{
    EXPECT_EQ(Find<int (*)()>("KorvaEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount")(), 1023);

    Matrix4x4f projection = Translation(1), out;
    GLGetGPUProjectionMatrix(projection, true, &out);
    // The expected matrix comes from the device's own conversion, with both flags derived from the
    // caps. The check therefore holds whichever projection convention the device reports.
    Matrix4x4f expected = projection;
    const bool glConventions = GetGraphicsCaps().usesOpenGLConventions != 0;
    m_Device->CalculateDeviceProjectionMatrix(expected, glConventions, !glConventions);
    EXPECT_EQ(std::memcmp(out.m_Data, expected.m_Data, 64), 0);

    m_Device->ClearLog();
    GLClear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
    // Must be an assertion that stops the test, because calling back() on an empty log would be
    // undefined.
    ASSERT_FALSE(m_Device->GetLog().empty());
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix and ignores the logged arguments.
    EXPECT_EQ(m_Device->GetLog().back().rfind("Clear(", 0), 0u) << m_Device->GetLog().back();
}

namespace
{
constexpr const char* kGraphicsTestAssembly = "KorvaGraphicsBindingsTests.dll";

// Any managed engine object or native-pointer class: the native pointer sits in the field after the header.
struct GraphicsTestManagedObject : VelmirObject
{
    // Written by Wrap. The wrapper does not own what it points to; the tests pass in objects that
    // live on their own stack.
    void* m_CachedPtr;
};

// Filled in when the test assembly is loaded, so Wrap cannot be used before SetUp has opened that
// assembly.
VelmirClass* s_GraphicsTestObjectClass = nullptr;

void LoadGraphicsTestAssembly(VelmirImage* image)
{
    // The size covers the header and the pointer field, so instances created from this class have
    // room for m_CachedPtr.
    s_GraphicsTestObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(GraphicsTestManagedObject)});
    // The field is described by a member pointer, so its offset follows the struct if the layout
    // changes.
    VelmirClassBuilder(s_GraphicsTestObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &GraphicsTestManagedObject::m_CachedPtr);
}

// A texture with a fixed size of 4 by 4 whose dimension is free to choose, because the slice rule
// of the blits depends on the dimension.
class BlitTestTexture : public Texture
{
public:
    explicit BlitTestTexture(int dimension) : Texture(kMemTexture), m_Dimension(dimension) {}
    int GetDimension() const override { return m_Dimension; }
    int GetGPUWidth() const override { return 4; }
    int GetGPUHeight() const override { return 4; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
    int m_Dimension;
};

// What the installed blits were asked to do.
struct BlitCall
{
    std::string kind;
    Texture* source;
    Texture* destination;
    int slice;
    // Null for a plain blit. Otherwise it is the address of the caller's material, which must
    // still exist when the test compares it.
    Material* material;
    int pass;
    bool setRenderTarget;
    // Holds a copy of the offsets, so checks made after the call do not depend on the script
    // array.
    std::vector<Vector2f> taps;
    Vector2f scale;
};
// Calls are appended in the order they arrive, so tests can address them by index. An unchanged
// size proves that a call did not get as far as drawing.
std::vector<BlitCall> g_Blits;

void RecordBlit(Texture* source, Texture* destination, int slice, const Vector2f& scale, const Vector2f&)
{
    g_Blits.push_back(BlitCall{"blit", source, destination, slice, nullptr, 0, false, {}, scale});
}
void RecordMaterialBlit(Texture* source, Texture* destination, int slice, Material& material, int pass, bool setRenderTarget,
                        const Vector2f& scale, const Vector2f&)
{
    g_Blits.push_back(BlitCall{"material", source, destination, slice, &material, pass, setRenderTarget, {}, scale});
}
void RecordMultiTap(Texture* source, Texture* destination, int slice, Material& material, const Vector2f* offsets, int count)
{
    g_Blits.push_back(BlitCall{
        "multitap", source, destination, slice, &material, 0, false, std::vector<Vector2f>(offsets, offsets + count), {}});
}
// The order of the entries has to match the members of ScriptBlitFunctions. The table is static
// because SetScriptBlitFunctions is given its address.
const ScriptBlitFunctions kRecordingBlits = {&RecordBlit, &RecordMaterialBlit, &RecordMultiTap};

// Returns the class name of the raised script exception, or an empty string when the call returns
// normally, so a missing exception fails the comparison. Other C++ exceptions pass through to
// gtest.
std::string RaisedClass(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        return VelmirClassGetName(VelmirObjectGetClass(reinterpret_cast<const VelmirObject*>(raised.GetException())));
    }
    return "";
}

class GraphicsScriptDrawTest : public GraphicsBindingsTest
{
protected:
    void SetUp() override
    {
        // A local static is initialized once per process, so the assembly is registered a single
        // time although SetUp runs for each test. The comma expression exists to give the
        // registration call a value to store.
        static const bool registered = (VelmirRegisterAssembly(kGraphicsTestAssembly, &LoadGraphicsTestAssembly), true);
        (void)registered;
        GraphicsBindingsTest::SetUp();
        // The domain is new for each test, so the assembly has to be opened again after the base
        // SetUp has created it. Loading it also supplies the class that Wrap instantiates.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), kGraphicsTestAssembly), nullptr);
        SetScriptBlitFunctions(&kRecordingBlits);
        g_Blits.clear();
    }
    void TearDown() override
    {
        // The recording blits are removed before the base class shuts the runtime down.
        SetScriptBlitFunctions(nullptr);
        GraphicsBindingsTest::TearDown();
    }

    // Creates a new script object on each call, so wrapping the same native object twice gives two
    // wrappers with the same pointer. The native object must outlive its use through them.
    static ScriptingObjectPtr Wrap(void* native)
    {
        ScriptingObjectPtr managed = ScriptingInstantiateObject(s_GraphicsTestObjectClass);
        SetCachedPtrOfScriptingWrapper(managed, native);
        return managed;
    }
};
} // namespace

TEST_F(GraphicsScriptDrawTest, BlitsPassTheSliceRuleWithAndWithoutMaterial)
{
    // The numbers are texture dimensions. A source of dimension 5 is blitted with slice -1 and one
    // of dimension 2 with slice 0.
    BlitTestTexture flat(2), array(5), target(2);
    Material material(kMemBaseObject);
    auto blit = Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("KorvaEngine.Graphics::Blit2");
    auto blitMaterial = Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, bool)>(
        "KorvaEngine.Graphics::Internal_BlitMaterial");
    blit(Wrap(&flat), Wrap(&target));
    blit(Wrap(&array), nullptr); // null destination: the back buffer
    // A null source is allowed and passed on as null, unlike a null material, which raises further
    // down.
    blitMaterial(nullptr, Wrap(&target), Wrap(&material), 2, true);
    blitMaterial(Wrap(&array), Wrap(&target), Wrap(&material), -1, false);
    ASSERT_EQ(g_Blits.size(), 4u);
    EXPECT_EQ(g_Blits[0].kind, "blit");
    EXPECT_EQ(g_Blits[0].source, &flat);
    EXPECT_EQ(g_Blits[0].destination, &target);
    EXPECT_EQ(g_Blits[0].slice, 0);
    // Blit2 takes no scale, so the binding has to supply 1 itself.
    EXPECT_EQ(g_Blits[0].scale.x, 1.0f);
    EXPECT_EQ(g_Blits[1].slice, -1);
    EXPECT_EQ(g_Blits[1].destination, nullptr);
    EXPECT_EQ(g_Blits[2].kind, "material");
    EXPECT_EQ(g_Blits[2].source, nullptr);
    EXPECT_EQ(g_Blits[2].material, &material);
    EXPECT_EQ(g_Blits[2].pass, 2);
    EXPECT_TRUE(g_Blits[2].setRenderTarget);
    // The array source gets slice -1 here as it did without a material, so both paths follow the
    // same rule. Pass -1 is handed on unchanged.
    EXPECT_EQ(g_Blits[3].slice, -1);
    EXPECT_EQ(g_Blits[3].pass, -1);

    // The material is checked before the blit is called, which is why the count stays at four.
    EXPECT_EQ(RaisedClass([&] { blitMaterial(Wrap(&flat), Wrap(&target), nullptr, 0, false); }), "ArgumentNullException");
    EXPECT_EQ(g_Blits.size(), 4u);

    // Without installed blits nothing is drawn and nothing fails.
    SetScriptBlitFunctions(nullptr);
    blit(Wrap(&flat), Wrap(&target));
    EXPECT_EQ(g_Blits.size(), 4u);
}

TEST_F(GraphicsScriptDrawTest, MultiTapReadsTheOffsetsInPlace)
{
    BlitTestTexture source(2), target(2);
    Material material(kMemBaseObject);
    auto multiTap = Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr)>(
        "KorvaEngine.Graphics::Internal_BlitMultiTap");
    // Two 8-byte elements stand for two Vector2 taps.
    ScriptingArrayPtr taps = ScriptingArrayNew(VelmirGetCorlibClass(kVelmirCorlibDouble), sizeof(Vector2f), 2);
    // The elements lie next to each other at a distance of sizeof(Vector2f), so the address of
    // element 0 gives access to both taps.
    Vector2f* values = static_cast<Vector2f*>(ScriptingArrayElementAddress(taps, 0, sizeof(Vector2f)));
    values[0] = Vector2f(0.5f, -0.5f);
    values[1] = Vector2f(1.5f, 2.0f);
    multiTap(Wrap(&source), Wrap(&target), Wrap(&material), taps);
    ASSERT_EQ(g_Blits.size(), 1u);
    EXPECT_EQ(g_Blits[0].kind, "multitap");
    EXPECT_EQ(g_Blits[0].material, &material);
    ASSERT_EQ(g_Blits[0].taps.size(), 2u);
    EXPECT_EQ(g_Blits[0].taps[0].y, -0.5f);
    EXPECT_EQ(g_Blits[0].taps[1].x, 1.5f);

    // A missing offset array and a missing material both raise before anything is drawn, so the
    // one recorded blit stays the last.
    EXPECT_EQ(RaisedClass([&] { multiTap(Wrap(&source), Wrap(&target), Wrap(&material), nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedClass([&] { multiTap(Wrap(&source), Wrap(&target), nullptr, taps); }), "ArgumentNullException");
    EXPECT_EQ(g_Blits.size(), 1u);
}

TEST_F(GraphicsScriptDrawTest, RandomWriteTargetResetsCountersAndKeepsDeviceBounds)
{
    auto setTarget =
        Find<void (*)(int32_t, ScriptingObjectPtr, bool)>("KorvaEngine.Graphics::Internal_SetRandomWriteTargetBuffer");
    GetGraphicsCaps().shaderFeatures |= 1u << 14; // compute buffers get GPU buffers
    ComputeBuffer append(4, 4, 2);                // an append buffer
    ComputeBuffer plain(4, 4, 0);
    // The IDs are needed to build the exact log lines expected below.
    const unsigned appendID = append.GetBufferID().m_ID;
    // Drops what creating the buffers logged, so the counts cover just the three calls that
    // follow.
    m_Device->ClearLog();
    // Slot 1 gets the append buffer without preserving its counter, slot 2 preserves it, and slot
    // 3 gets a buffer without a counter. Only the first should write 0 to the counter.
    setTarget(1, Wrap(&append), false);
    setTarget(2, Wrap(&append), true);
    setTarget(3, Wrap(&plain), false);
    EXPECT_EQ(m_Device->CountCalls(("SetComputeBufferCounterValue(" + std::to_string(appendID) + ", 0)").c_str()), 1);
    EXPECT_EQ(m_Device->CountCalls("SetComputeBufferCounterValue("), 1); // not for a preserved or plain buffer
    EXPECT_EQ(m_Device->CountCalls(("SetRandomWriteTargetBuffer(1, " + std::to_string(appendID) + ")").c_str()), 1);
    EXPECT_EQ(m_Device->CountCalls(("SetRandomWriteTargetBuffer(3, " + std::to_string(plain.GetBufferID().m_ID) + ")").c_str()),
              1);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());

    // Past the device's eight slots the device refuses the index; a missing buffer raises.
    Find<void (*)()>("KorvaEngine.Graphics::ClearRandomWriteTargets")();
    LogCapture log;
    // Slots run from 0 to 7, so 8 is the first one out of range. The earlier targets were cleared
    // just above, so finding none active shows that the refused call bound nothing.
    setTarget(8, Wrap(&plain), true);
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    EXPECT_EQ(RaisedClass([&] { setTarget(0, nullptr, false); }), "ArgumentNullException");
}

TEST_F(GraphicsScriptDrawTest, DrawProceduralIndirectNeedsSupportABufferAndQuadTopology)
{
    auto draw = Find<void (*)(int32_t, ScriptingObjectPtr, int32_t)>("KorvaEngine.Graphics::Internal_DrawProceduralIndirect");
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.shaderFeatures |= 1u << 14; // compute buffers get GPU buffers; indirect draws also need 0x800
    ComputeBuffer arguments(4, 4, 0x100);
    {
        // Each refusal has its own log capture, so a message from an earlier draw cannot satisfy a
        // later check.
        LogCapture log;
        draw(kPrimitiveTriangles, Wrap(&arguments), 0);
        EXPECT_TRUE(log.Contains("Can't do indirect Graphics.DrawProcedural"));
    }
    // With indirect draws supported, the next calls get past the first check and reach those for
    // the buffer and the topology.
    caps.shaderFeatures |= 0x800;
    {
        LogCapture log;
        draw(kPrimitiveTriangles, nullptr, 0);
        EXPECT_TRUE(log.Contains("Graphics.DrawProceduralIndirect with invalid buffer"));
    }
    {
        LogCapture log;
        draw(kPrimitiveQuads, Wrap(&arguments), 0);
        EXPECT_TRUE(log.Contains("DrawProceduralIndirect can't draw quads if platform does not support quad topology"));
    }
    // The statistics keep counting, so the test compares with a value taken just before the draw.
    // The refused draws above are not part of the difference.
    const int drawCalls = m_Device->GetFrameStats().m_Draw.drawCalls;
    // The final argument, 16, must arrive at the device unchanged, together with the ID of the
    // arguments buffer.
    draw(kPrimitiveTriangles, Wrap(&arguments), 16);
    EXPECT_EQ(
        m_Device->CountCalls(("DrawNullGeometryIndirect(0, " + std::to_string(arguments.GetBufferID().m_ID) + ", 16)").c_str()),
        1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, drawCalls + 1);
}

namespace
{
// Immediate drawing with the pass state that RegisterGraphicsBindings installs over Material::SetPass.
class ImmediatePassTest : public testing::Test
{
protected:
    // Installs no pass query of its own, so drawing depends on what Material::SetPass really
    // recorded.
    void SetUp() override
    {
        ASSERT_NE(VelmirInitializeRootDomain("ImmediatePassTests"), nullptr);
        RegisterGraphicsBindings();
        SerializedShader parsed;
        parsed.m_Name = "Test/Immediate";
        // The shader has a single pass, so index 0 can be set and index 3 in the failure test
        // cannot.
        parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("FORWARD", "Always")}));
        m_Shader = CreateBuiltShader(parsed);
        // Stops here on failure, because the next line dereferences the shader.
        ASSERT_NE(m_Shader, nullptr);
        m_Material = Material::CreateMaterial(*m_Shader, 0);
    }
    void TearDown() override
    {
        // Either pointer may be null: SetUp can stop early, and a test may destroy the material
        // itself. The material goes first because it was created from the shader.
        if (m_Material != nullptr)
            DestroyTestObject(m_Material);
        if (m_Shader != nullptr)
            DestroyTestObject(m_Shader);
        SetImmediatePassStateQuery(nullptr);
        VelmirRuntimeShutdown();
    }
    // GL.Begin(TRIANGLES), three vertices, GL.End through the script bindings.
    void DrawImmediateTriangle()
    {
        // The assertions below leave only this helper, so a missing binding is reported without
        // calling a null pointer.
        auto begin = reinterpret_cast<void (*)(int32_t)>(VelmirLookupInternalCall("KorvaEngine.GL::Begin"));
        auto end = reinterpret_cast<void (*)()>(VelmirLookupInternalCall("KorvaEngine.GL::End"));
        ASSERT_NE(begin, nullptr);
        ASSERT_NE(end, nullptr);
        // Mode 4 is triangles, so the three vertices make up exactly one.
        begin(4);
        for (int i = 0; i < 3; ++i)
            GetGfxDevice().ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
        end();
    }

    ScopedShaderTestDevice m_Device;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};
} // namespace

TEST_F(ImmediatePassTest, BeginEndAfterARealSetPassDraws)
{
    {
        LogCapture log;
        DrawImmediateTriangle(); // no pass yet
        EXPECT_TRUE(log.Contains("GL.End requires material.SetPass before!"));
        // The vertices of the refused block are dropped and not kept for a later draw.
        EXPECT_TRUE(m_Device->drawInstanceCounts.empty());
    }
    ShaderGlobalContext context;
    ASSERT_NE(m_Material->SetPass(0, context, 0), -1);
    // The state refers to the material by instance ID and not by pointer, which allows a destroyed
    // material to be noticed later.
    EXPECT_EQ(GetCurrentSetPassState().material, m_Material->GetInstanceID());
    LogCapture log;
    DrawImmediateTriangle();
    EXPECT_FALSE(log.Contains("GL.End requires material.SetPass before!")) << log.Text();
    EXPECT_EQ(m_Device->drawInstanceCounts.size(), 1u);
    // Mesh drawing without a renderer sees the same pass.
    EXPECT_TRUE(GraphicsDrawMeshNow(nullptr, 0, Matrix4x4f::identity));
}

TEST_F(ImmediatePassTest, FailedOrDestroyedPassesAreReported)
{
    ShaderGlobalContext context;
    // The shader has no pass 3. The failure is still recorded as the current state, so the draw
    // reports a failed pass and not a missing one.
    EXPECT_EQ(m_Material->SetPass(3, context, 0), -1);
    {
        LogCapture log;
        EXPECT_FALSE(GraphicsDrawMeshNow(nullptr, 0, Matrix4x4f::identity));
        EXPECT_TRUE(log.Contains("DrawMesh requires a successful material.SetPass before!"));
    }
    // A successful pass replaces the failed state, so the message at the end can come only from
    // destroying the material.
    ASSERT_NE(m_Material->SetPass(0, context, 0), -1);
    DestroyTestObject(m_Material);
    // Keeps TearDown from destroying the material a second time.
    m_Material = nullptr;
    LogCapture log;
    EXPECT_FALSE(GraphicsDrawMeshNow(nullptr, 0, Matrix4x4f::identity));
    // Once its material is gone, the pass counts as not set, and the message is the one for a
    // missing pass.
    EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
}
