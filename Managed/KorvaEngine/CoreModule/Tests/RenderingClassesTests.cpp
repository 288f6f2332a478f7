// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script rendering classes over the engine's real natives: meshes, materials, shaders and 2D textures made and
// changed as script code does it, with the engine's objects, bindings and log behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/ComputeBuffer.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Gradient.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Tests/RenderingTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"

namespace RenderingTests
{
namespace
{
namespace KE = KorvaEngine;

// Each test builds objects through the script classes and then checks them from two sides: through
// the script getters, and through the native object, the device's call log or the engine's
// messages. NewArray, NewList and Values carry plain values between std::vector and managed
// collections by copying bytes or elements, so T must have the same layout as the managed element
// class. Failures take two forms: exceptions, caught with CatchRaised, and logged messages, caught
// with LogCapture. ComputeBufferTest extends the common fixture with device capabilities and
// removes leftover native buffers.
template <typename T> VelmirArray* NewArray(VelmirClass* elementClass, const std::vector<T>& values)
{
    VelmirArray* array = VelmirArrayNew(elementClass, values.size());
    // An empty vector skips the copy, because an empty array has no element 0 to take the address
    // of.
    if (!values.empty())
        std::memcpy(VelmirArrayAddressAt(array, sizeof(T), 0), values.data(), values.size() * sizeof(T));
    return array;
}

// Copies a managed array into a vector. A null array gives an empty vector, so a check for
// emptiness alone does not tell null from a zero-length array.
template <typename T> std::vector<T> Values(VelmirArray* array)
{
    std::vector<T> out(array != nullptr ? VelmirArrayGetLength(array) : 0);
    if (!out.empty())
        std::memcpy(out.data(), VelmirArrayAddressAt(array, sizeof(T), 0), out.size() * sizeof(T));
    return out;
}

// A List<T> of the managed element class holding `values`.
template <typename T> VelmirObject* NewList(VelmirClass* elementClass, const std::vector<T>& values)
{
    VelmirList* list = VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(elementClass)}));
    // The list takes the address of each element, which lets one call serve every value type.
    for (const T& value : values)
        VelmirListAdd(list, &value);
    return list;
}

VelmirClass* IntClass()
{
    return VelmirGetCorlibClass(kVelmirCorlibInt32);
}

// Exact comparison suits coordinates that were stored and read back without arithmetic; computed
// values would need a tolerance.
bool SameVector(const KE::Vector3& a, const KE::Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// A call that must raise: the exception's full class name and, unless null, its message.
struct RaisingCall
{
    const char* what;
    std::function<void()> call;
    const char* exception;
    const char* message = nullptr;
};

// Runs each call and compares what it raises. A call that raises nothing ends this helper through
// ASSERT_TRUE, so the remaining calls are skipped, but the calling test goes on after it.
void ExpectEachRaises(const std::vector<RaisingCall>& calls)
{
    for (const RaisingCall& c : calls)
    {
        SCOPED_TRACE(c.what);
        const std::optional<RaisedException> raised = CatchRaised(c.call);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, c.exception);
        if (c.message != nullptr)
            EXPECT_EQ(raised->message, c.message);
    }
}

class RenderingClassesTest : public RenderingTestWorld
{
protected:
    // A quad of four vertices in the plane z = 0 and its two triangles.
    KE::Mesh* NewQuadMesh()
    {
        // Vertices go in before triangles, because indices are checked against the current vertex
        // count. The triangles 0 1 2 and 2 1 3 share the edge between vertices 1 and 2.
        KE::Mesh* mesh = KE::Mesh::New();
        mesh->set_vertices(NewArray<KE::Vector3>(Classes().vector3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
        mesh->SetTriangles(NewList<int32_t>(IntClass(), {0, 1, 2, 2, 1, 3}), 0);
        return mesh;
    }
};

TEST_F(RenderingClassesTest, MeshChannelsAndTrianglesRoundTrip)
{
    KE::Mesh* mesh = NewQuadMesh();
    ::Mesh* native = NativeOf<::Mesh>(mesh);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(mesh->get_canAccess());
    EXPECT_EQ(mesh->get_subMeshCount(), 1);

    const std::vector<KE::Vector3> vertices = Values<KE::Vector3>(mesh->get_vertices());
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_TRUE(SameVector(vertices[3], KE::Vector3(1, 1, 0)));
    EXPECT_EQ(Values<int32_t>(mesh->GetTriangles(0)), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));

    // The last colour uses four different bytes, so swapped or dropped channels would show in the
    // byte comparison below.
    const std::vector<KE::Color32> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 8, 7, 6}};
    mesh->SetColors(NewList(Classes().color32, colours));
    const std::vector<KE::Color32> read = Values<KE::Color32>(mesh->get_colors32());
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(std::memcmp(read.data(), colours.data(), sizeof(KE::Color32) * 4), 0);

    // Channel numbers start at 0 while property names start at 1, so channel 1 is read back
    // through get_uv2. The plain get_uv belongs to channel 0, which was not set.
    mesh->SetUVs(1, NewList<KE::Vector2>(Classes().vector2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    const std::vector<KE::Vector2> uv2 = Values<KE::Vector2>(mesh->get_uv2());
    ASSERT_EQ(uv2.size(), 4u);
    EXPECT_EQ(uv2[2].y, 1.0f);
    EXPECT_TRUE(Values<KE::Vector2>(mesh->get_uv()).empty()); // an absent channel reads as an empty array

    // The new positions keep the count at four. They span 0 to 4 in x, and an extent is half the
    // span, hence 2 after the bounds are recalculated.
    mesh->set_vertices(NewArray<KE::Vector3>(Classes().vector3, {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {4, 2, 0}}));
    mesh->RecalculateBounds();
    EXPECT_FLOAT_EQ(native->GetLocalAABB().GetExtent().x, 2.0f);

    // Clear drops the vertices and the indices together, so both getters come back empty.
    mesh->Clear();
    EXPECT_TRUE(Values<KE::Vector3>(mesh->get_vertices()).empty());
    EXPECT_TRUE(Values<int32_t>(mesh->GetTriangles(0)).empty());
}

TEST_F(RenderingClassesTest, MeshRefusesBadIndexListsAndKeepsItsTriangles)
{
    // The quad has four vertices, so 3 is the largest valid index, and one submesh, so 0 is the
    // only valid submesh number.
    KE::Mesh* mesh = NewQuadMesh();
    struct Case
    {
        const char* what;
        std::vector<int32_t> indices;
        int32_t submesh;
        const char* logged;
    };
    const Case cases[] = {
        {"an index past the last vertex",
         {0, 1, 4},
         0,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
        {"a count that is no multiple of three",
         {0, 1, 2, 3},
         0,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"a submesh past the last",
         {0, 1, 2},
         1,
         "Failed accessing triangles. Submesh index 1 is out of bounds (submesh count 1)."},
        {"a negative submesh", {0, 1, 2}, -1, "Failed accessing triangles. Submesh index -1 is out of bounds (submesh count 1)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case keeps a message logged by one case from satisfying the
        // check of the next.
        LogCapture log;
        mesh->SetTriangles(NewList(IntClass(), c.indices), c.submesh);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // The old triangles are read back after every refused call, which shows that a bad list is
        // rejected as a whole and not partly written.
        EXPECT_EQ(Values<int32_t>(mesh->GetTriangles(0)), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    }

    LogCapture log;
    // Reading past the last submesh also logs and returns an empty result instead of raising.
    EXPECT_TRUE(Values<int32_t>(mesh->GetIndices(3)).empty());
    EXPECT_TRUE(log.Contains("Failed accessing indices. Submesh index 3 is out of bounds (submesh count 1).")) << log.Text();

    // Quads are four indices each; the whole-mesh setter replaces every submesh and null clears the indices.
    mesh->SetIndices(NewArray<int32_t>(IntClass(), {0, 1, 3, 2}), 2, 0);
    // Reading back the four indices in their given order shows that a quad is stored as it is, not
    // split into two triangles.
    EXPECT_EQ(Values<int32_t>(mesh->GetIndices(0)), (std::vector<int32_t>{0, 1, 3, 2}));
    mesh->set_triangles(nullptr);
    EXPECT_TRUE(Values<int32_t>(mesh->GetTriangles(0)).empty());
}

TEST_F(RenderingClassesTest, UnreadableMeshesLogInsteadOfRaising)
{
    KE::Mesh* mesh = NewQuadMesh();
    ::Mesh* native = NativeOf<::Mesh>(mesh);
    native->SetName("Sealed");
    // The data is still there, but script access is now refused. The name is set first because
    // each message quotes it.
    native->SetIsReadable(false);
    LogCapture log;
    EXPECT_TRUE(Values<int32_t>(mesh->GetTriangles(0)).empty());
    mesh->RecalculateBounds();
    EXPECT_TRUE(Values<KE::Vector3>(mesh->get_vertices()).empty());
    // The whole captured text is compared, so the order of the three messages matters and any
    // further message fails the test.
    EXPECT_EQ(
        log.Messages(),
        "Not allowed to access triangles on mesh 'Sealed' (isReadable is false; Read/Write must be enabled in import settings)\n"
        "Not allowed to call RecalculateBounds() on mesh 'Sealed'\n"
        "Not allowed to access vertices on mesh 'Sealed' (isReadable is false; Read/Write must be enabled in import settings)\n");
}

TEST_F(RenderingClassesTest, ArgumentErrorsNameTheArgument)
{
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* exception;
        const char* message;
    };
    KE::Mesh* mesh = KE::Mesh::New();
    // The width case names the base class in the call, so it runs Texture's own setter even if the
    // derived class has another. Its null message means that just the exception class is compared.
    const Case cases[] = {
        {"texture-coordinate set 8", [] { KE::Mesh::GetUVChannel(8); }, "System.ArgumentException",
         "The texture coordinate set must lie between 0 and 7. (uvIndex)"},
        {"a plain texture's width", [] { KE::Texture2D::New(4, 4)->KE::Texture::set_width(8); }, "System.NotImplementedException",
         nullptr},
        {"an impossible texture size", [] { KE::Texture2D::New(20000, 4); }, "KorvaEngine.KorvaException",
         "Failed to create texture because of invalid parameters."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const std::optional<RaisedException> raised = CatchRaised(c.call);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, c.exception);
        if (c.message != nullptr)
            EXPECT_EQ(raised->message, c.message);
    }
    // 7 is the last accepted set, and it maps to channel number 11; the case with 8 above lies
    // just past it.
    EXPECT_EQ(KE::Mesh::GetUVChannel(7), 11);
    LogCapture log;
    // The same bad index is handled in two ways: GetUVChannel raises an exception, while SetUVs
    // logs a message and returns.
    mesh->SetUVs(8, NewList<KE::Vector2>(Classes().vector2, {}));
    EXPECT_EQ(log.Messages(), "The texture coordinate index must lie between 0 and 7.\n");
}

TEST_F(RenderingClassesTest, DestroyedObjectsRaiseNullReference)
{
    KE::Mesh* mesh = NewQuadMesh();
    KE::Texture2D* texture = KE::Texture2D::New(2, 2);
    KE::Material* material = KE::Material::New(WrapperOf<KE::Shader>(TestShader()));
    // DestroyNative removes the engine object while the script wrapper stays reachable, which is
    // the state that the calls below must detect.
    DestroyNative(mesh);
    DestroyNative(texture);
    DestroyNative(material);
    // Each kind of object gets one call that reads and one that changes it, so both paths have to
    // check for the missing native object.
    const std::function<void()> calls[] = {
        [&] { mesh->get_subMeshCount(); },  [&] { mesh->Clear(); },
        [&] { texture->get_width(); },      [&] { texture->Apply(); },
        [&] { material->get_passCount(); }, [&] { material->SetFloat("_Glow", 1.0f); },
    };
    for (const auto& call : calls)
    {
        const std::optional<RaisedException> raised = CatchRaised(call);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.NullReferenceException");
    }
}

TEST_F(RenderingClassesTest, Texture2DPixelsRoundTripThroughApply)
{
    KE::Texture2D* texture = KE::Texture2D::New(4, 2, KE::Texture2D::kDefaultFormat, false, true);
    ::Texture2D* native = NativeOf<::Texture2D>(texture);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(texture->get_width(), 4);
    EXPECT_EQ(texture->get_height(), 2);
    EXPECT_EQ(native->m_ColorSpace, 0); // linear: no sRGB format

    const KE::Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
    // Pixels are stored row by row: (0, 0) is element 0 and (3, 1) is element 1 * 4 + 3 = 7 of the
    // eight read back below.
    texture->SetPixel(0, 0, red);
    texture->SetPixel(3, 1, blue);
    // The count is taken after the SetPixel calls, so the increase of one belongs to Apply alone.
    const int uploads = Device().CountCalls("UploadTexture2D");
    texture->Apply();
    EXPECT_EQ(Device().CountCalls("UploadTexture2D"), uploads + 1);
    const std::vector<KE::Color> pixels = Values<KE::Color>(texture->GetPixels());
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(pixels[0].r, 1.0f);
    EXPECT_EQ(pixels[7].b, 1.0f);
    EXPECT_EQ(pixels[7].r, 0.0f);
    {
        // Past the smallest level the engine is still asked for a 1 x 1 block, and refuses the level.
        LogCapture log;
        EXPECT_EQ(Values<KE::Color>(texture->GetPixels(5)).size(), 1u);
        EXPECT_EQ(log.Messages(), "Invalid mip level\n");
    }
    // With every pixel red, any mix of neighbours gives red again, so the filtered result can be
    // compared exactly without working out weights.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            texture->SetPixel(x, y, red);
    const KE::Color filtered = texture->GetPixelBilinear(0.3f, 0.7f); // every neighbour is red
    EXPECT_EQ(filtered.r, 1.0f);
    EXPECT_EQ(filtered.b, 0.0f);

    texture->set_wrapMode(1);
    EXPECT_EQ(texture->get_wrapMode(), 1);
    // The texel size is one over the width: 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(texture->get_texelSize().x, 0.25f);

    native->SetName("Sealed");
    // The second argument gives up script access to the pixels after the upload, so the next
    // SetPixel has to raise. The native name was set beforehand because the message contains it.
    texture->Apply(false, true);
    const std::optional<RaisedException> raised = CatchRaised([&] { texture->SetPixel(0, 0, blue); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "KorvaEngine.KorvaException");
    EXPECT_EQ(raised->message,
              "Texture 'Sealed' is not readable, the texture memory can not be accessed from scripts. You can make "
              "the texture readable in the Texture Import Settings.");
}

TEST_F(RenderingClassesTest, Texture2DDefaultsToAnSRGBTextureWithMips)
{
    ::Texture2D* native = NativeOf<::Texture2D>(KE::Texture2D::New(4, 4));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(native->m_ColorSpace, 1);
    // A 4 x 4 texture has levels of 4, 2 and 1 pixels a side, which makes three.
    EXPECT_EQ(native->CountMipmaps(), 3);
}

TEST_F(RenderingClassesTest, SystemInfoReadsTheDeviceCapabilities)
{
    // This is a reference to the live capabilities, so each change is seen by the next SystemInfo
    // call. The 3D flag is tried both ways to show that the value is read and not fixed.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRandomWriteTargets = 4;
    caps.has3DTexture = 0;
    EXPECT_EQ(KE::SystemInfo::get_supportedRandomWriteTargetCount(), 4);
    EXPECT_FALSE(KE::SystemInfo::get_supports3DTextures());
    caps.has3DTexture = 1;
    EXPECT_TRUE(KE::SystemInfo::get_supports3DTextures());
    EXPECT_TRUE(KE::SystemInfo::IsFormatSupported(GetGraphicsFormat(kTexFormatRGBA32, 0), 0));
}

// Registered below as the engine's answer. It returns a plain int32_t, which the managed side
// treats as the enum's underlying value.
int32_t DesktopFamily()
{
    return 2;
}

TEST_F(RenderingClassesTest, TheOperatingSystemFamilyIsAnEnumPropertyOverItsBinding)
{
    // The getter is found by walking the class's properties, with the iterator keeping the
    // position between calls. It stays null when no property has the name, and the assertion below
    // catches that.
    const VelmirMethod* getter = nullptr;
    void* iterator = nullptr;
    while (const VelmirProperty* property = VelmirClassGetProperties(Classes().systemInfo, &iterator))
        if (std::strcmp(VelmirPropertyGetName(property), "operatingSystemFamily") == 0)
            getter = VelmirPropertyGetGetMethod(property);
    ASSERT_NE(getter, nullptr);
    // The declared return type must be the enum class itself, not Int32, although the binding
    // hands back an integer.
    EXPECT_EQ(VelmirClassFromType(VelmirMethodGetReturnType(getter)), Classes().operatingSystemFamily);

    VelmirAddInternalCall("KorvaEngine.SystemInfo::GetOperatingSystemFamily", reinterpret_cast<const void*>(&DesktopFamily));
    VelmirException* exception = nullptr;
    // Invoking a method that returns a value type yields a boxed object, so the number has to be
    // unboxed before it can be compared.
    VelmirObject* boxed = VelmirRuntimeInvoke(getter, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(boxed)), 2);
}

TEST_F(RenderingClassesTest, MaterialPropertiesKeywordsAndTextures)
{
    KE::Material* material = KE::Material::New(WrapperOf<KE::Shader>(TestShader()));
    ::Material* native = NativeOf<::Material>(material);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(NativeOf<::Shader>(material->get_shader()), TestShader());

    material->SetInt(VelmirStringNew("_Stripes"), 3);
    // The integer set by the script is read through the float getter: 3 is stored as 3.0.
    EXPECT_EQ(native->GetFloat(InternPropertyName("_Stripes")), 3.0f);
    material->SetColor(VelmirStringNew("_Color"), KE::Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(native->GetColor(InternPropertyName("_Color")).g, 0.25f);
    material->SetVector(VelmirStringNew("_Offset"), KE::Vector4(1, 2, 3, 4));
    // Vectors and colours are read through the same native getter, so w, the fourth component,
    // appears as a.
    EXPECT_EQ(native->GetColor(InternPropertyName("_Offset")).a, 4.0f);

    KE::Texture2D* texture = KE::Texture2D::New(2, 2);
    material->SetTexture(VelmirStringNew("_MainTex"), texture);
    // The script reads the main texture by its own property, and gets back the very wrapper that
    // was stored under _MainTex.
    EXPECT_EQ(material->get_mainTexture(), texture);
    EXPECT_TRUE(material->HasProperty(VelmirStringNew("_MainTex")));

    material->EnableKeyword(VelmirStringNew("KORVA_UI_CLIP_RECT"));
    EXPECT_TRUE(native->IsKeywordEnabled("KORVA_UI_CLIP_RECT"));
    material->DisableKeyword(VelmirStringNew("KORVA_UI_CLIP_RECT"));
    EXPECT_FALSE(native->IsKeywordEnabled("KORVA_UI_CLIP_RECT"));

    // The copy has a native material of its own but starts with the source's values, as the
    // _Stripes check shows.
    KE::Material* copy = KE::Material::New(material);
    EXPECT_NE(NativeOf<::Material>(copy), native);
    EXPECT_EQ(NativeOf<::Material>(copy)->GetFloat(InternPropertyName("_Stripes")), 3.0f);

    EXPECT_EQ(material->get_passCount(), 1);
    LogCapture log;
    // Passes are numbered from 0, so with one pass the number 1 is already out of range. The call
    // returns false and logs instead of raising.
    EXPECT_FALSE(material->SetPass(1));
    EXPECT_TRUE(log.Contains("Trying to access pass 1, but material '' subshader (0) has only 1 valid passes.")) << log.Text();
}
TEST_F(RenderingClassesTest, RenderTextureDescriptorsStoreDepthAsAnIndexAndAreChecked)
{
    KE::RenderTextureDescriptor descriptor{};
    descriptor.Construct(8, 4, KE::RenderTexture::kDefaultFormat, 0);
    EXPECT_EQ(descriptor.flags, 0x82u);
    EXPECT_EQ(descriptor.dimension, 2);
    EXPECT_EQ(descriptor.msaaSamples, 1);
    // A requested depth is rounded up to the next stored size: 15 becomes 16, 17 becomes 24, and
    // -1 becomes 0. An exact 16 stays as it is.
    for (const auto& [bits, stored] : {std::pair{-1, 0}, std::pair{15, 16}, std::pair{16, 16}, std::pair{17, 24}})
    {
        descriptor.set_depthBufferBits(bits);
        EXPECT_EQ(descriptor.get_depthBufferBits(), stored) << bits;
    }
    struct Case
    {
        const char* what;
        void (*change)(KE::RenderTextureDescriptor&);
        const char* exception;
        const char* message;
    };
    const Case cases[] = {
        {"three samples", [](KE::RenderTextureDescriptor& d) { d.msaaSamples = 3; }, "System.ArgumentException",
         "The sample count of a render texture must be 1, 2, 4 or 8 (msaaSamples). (msaaSamples)"},
        {"no slices", [](KE::RenderTextureDescriptor& d) { d.volumeDepth = 0; }, "System.ArgumentException",
         "The volume depth of a render texture must be greater than zero (volumeDepth). (volumeDepth)"},
        {"a depth index past the table", [](KE::RenderTextureDescriptor& d) { d.depthBufferBitsIndex = 3; },
         "System.IndexOutOfRangeException", "Index was outside the bounds of the array."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, so exactly one field is wrong and the errors of earlier
        // cases don't carry over.
        KE::RenderTextureDescriptor changed = descriptor;
        c.change(changed);
        const std::optional<RaisedException> raised = CatchRaised([&] { changed.Validate(); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, c.exception);
        EXPECT_EQ(raised->message, c.message);
    }
    // 8 is the largest accepted sample count. The descriptor also holds the 24 bits left by the
    // loop above, so the highest depth size used there validates too.
    descriptor.msaaSamples = 8;
    EXPECT_FALSE(CatchRaised([&] { descriptor.Validate(); }).has_value());
}

TEST_F(RenderingClassesTest, RenderTexturesMadeByScriptsTargetAndResize)
{
    KE::RenderTexture* texture =
        KE::RenderTexture::New(64, 32, 16, KE::RenderTexture::kDefaultFormat, KE::RenderTexture::kReadWriteLinear);
    ::RenderTexture* native = NativeOf<::RenderTexture>(texture);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(texture->get_width(), 64);
    EXPECT_EQ(texture->get_height(), 32);
    static_cast<KE::Texture*>(texture)->set_width(128); // the base setter reaches the render texture's own
    // The descriptor is read again after the change, which shows that the new width reached the
    // texture's settings and that the depth of 16 bits was kept.
    EXPECT_EQ(texture->get_descriptor().width, 128);
    EXPECT_EQ(texture->get_descriptor().get_depthBufferBits(), 16);

    // Allocation and construction are separate steps here: VelmirObjectNew gives an object that
    // has no render texture until Construct is called.
    auto* copy = static_cast<KE::RenderTexture*>(VelmirObjectNew(Classes().renderTexture));
    copy->Construct(texture);
    EXPECT_NE(NativeOf<::RenderTexture>(copy), native);
    EXPECT_EQ(copy->get_width(), 128);
    // The cast to a typed null selects the constructor that copies a render texture; a bare
    // nullptr would not say which overload is meant.
    const std::optional<RaisedException> refused =
        CatchRaised([&] { copy->Construct(static_cast<KE::RenderTexture*>(nullptr)); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->className, "System.ArgumentNullException");
    EXPECT_EQ(refused->message, "Value cannot be null. (textureToCopy)");

    // The log is cleared after both textures exist, so the count of two below covers the
    // SetRenderTarget calls, one with a live texture and one with a destroyed one.
    Device().ClearLog();
    KE::Graphics::SetRenderTarget(texture);
    DestroyNative(copy);
    KE::Graphics::SetRenderTarget(copy); // destroyed: the screen
    EXPECT_EQ(Device().CountCalls("SetRenderTargetsImpl"), 2);
    EXPECT_NE(texture->get_colorBuffer().bufferPtr, nullptr);
}

TEST_F(RenderingClassesTest, DrawingCallsCheckTheirArguments)
{
    KE::Material* material = KE::Material::New(WrapperOf<KE::Shader>(TestShader()));
    // Missing and empty offsets are separate cases: a null array raises a null reference, while an
    // array of length zero gets an argument error that names the parameter.
    ExpectEachRaises({
        {"a line loop", [] { KE::GL::Begin(3); }, "System.ArgumentException", "Invalid mode for GL.Begin: 3"},
        {"no mesh", [] { KE::Graphics::DrawMeshNow(nullptr, KE::Matrix4x4{}); }, "System.ArgumentNullException",
         "Value cannot be null. (mesh)"},
        {"no offsets", [&] { KE::Graphics::BlitMultiTap(nullptr, nullptr, material, nullptr); }, "System.NullReferenceException",
         nullptr},
        {"empty offsets", [&] { KE::Graphics::BlitMultiTap(nullptr, nullptr, material, VelmirArrayNew(Classes().vector2, 0)); },
         "System.ArgumentException", "A multi-tap blit needs at least one offset. (offsets)"},
        {"no render-texture format", [] { KE::SystemInfo::SupportsRenderTextureFormat(-1); }, "System.ArgumentException",
         "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat (format)"},
    });
    EXPECT_TRUE(KE::SystemInfo::SupportsRenderTextureFormat(0));
    // The format was supported one line earlier, so the false result below comes from clearing its
    // usage entry and from nothing else.
    GetGraphicsCaps().formatUsage[GetGraphicsFormatForRenderTexture(0, 0)] = 0;
    EXPECT_FALSE(KE::SystemInfo::SupportsRenderTextureFormat(0));
}

TEST_F(RenderingClassesTest, ImmediateDrawingReachesTheDevice)
{
    Device().ClearLog();
    KE::GL::Clear(true, true, KE::Color(1, 0, 0, 1));
    KE::Graphics::ClearRandomWriteTargets();
    // Comparing the complete log checks the order of the two commands and that neither causes a
    // further one.
    EXPECT_EQ(Device().GetLog(), (std::vector<std::string>{"Clear(7, 1, 0, 0, 1, 1, 0)", "ClearRandomWriteTargets"}));

    // PushMatrix saves the current projection and PopMatrix brings it back, so the orthographic
    // one does not leak into the later checks.
    KE::GL::PushMatrix();
    KE::GL::LoadOrtho();
    // Mapping a range of width 1 onto clip space, which runs from -1 to 1, needs a scale of 2 / 1
    // = 2.
    EXPECT_FLOAT_EQ(Device().GetProjectionMatrix().Get(0, 0), 2.0f); // x over 0..1
    KE::GL::PopMatrix();
    EXPECT_FLOAT_EQ(Device().GetProjectionMatrix().Get(0, 0), 1.0f);

    // The matrix starts as all zeros, and setting the diagonal to 1 makes it the identity.
    KE::Matrix4x4 projection{};
    projection.m00 = projection.m11 = projection.m22 = projection.m33 = 1.0f;
    KE::GL::LoadProjectionMatrix(projection);
    EXPECT_FLOAT_EQ(Device().GetProjectionMatrix().Get(3, 3), 1.0f);
    const KE::Matrix4x4 converted = KE::GL::GetGPUProjectionMatrix(projection, false);
    // Element m00 scales x, and converting the identity for the device leaves it at 1.
    EXPECT_FLOAT_EQ(converted.m00, 1.0f);
}

TEST_F(RenderingClassesTest, VolumeCubeAndArrayTexturesMadeByScripts)
{
    auto* cube = static_cast<KE::Cubemap*>(VelmirObjectNew(Classes().cubemap));
    cube->Construct(16, KE::Texture2D::kDefaultFormat, 0);
    ASSERT_NE(NativeOf<::Cubemap>(cube), nullptr);
    EXPECT_EQ(cube->get_width(), 16);

    auto* volume = static_cast<KE::Texture3D*>(VelmirObjectNew(Classes().texture3D));
    volume->Construct(4, 4, 2, KE::Texture2D::kDefaultFormat, false);
    ::Texture3D* nativeVolume = NativeOf<::Texture3D>(volume);
    ASSERT_NE(nativeVolume, nullptr);
    // The second argument seals the volume after its upload. The native flag changes at once, and
    // the next Apply raises because the data can no longer be read.
    volume->Apply(false, true);
    EXPECT_FALSE(nativeVolume->IsReadable());
    const std::optional<RaisedException> sealed = CatchRaised([&] { volume->Apply(); });
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->className, "KorvaEngine.KorvaException");

    auto* layers = static_cast<KE::Texture2DArray*>(VelmirObjectNew(Classes().texture2DArray));
    layers->Construct(8, 8, 3, KE::Texture2D::kDefaultFormat, false);
    EXPECT_NE(NativeOf<::Texture2DArray>(layers), nullptr);

    // A graphics format the device cannot sample is refused with an error; the object stays without a texture.
    auto* refused = static_cast<KE::Cubemap*>(VelmirObjectNew(Classes().cubemap));
    // The usage entry is cleared after the first three textures have been made, so just the
    // refused cubemap is affected.
    GetGraphicsCaps().formatUsage[8] = 0;
    LogCapture log;
    refused->ConstructWithGraphicsFormat(16, 8, 0);
    // The refusal is logged without an exception, so a caller has to look for the missing native
    // texture to notice it.
    EXPECT_EQ(NativeOf<::Cubemap>(refused), nullptr);
    EXPECT_EQ(log.Messages(), "Texture '': graphics format 8 is not supported for this usage on this device.\n");
}

// A script gradient owns a native default gradient from its construction until its finalizer frees it
// (LeakSanitizer reports the gradient otherwise).
TEST_F(RenderingClassesTest, AGradientOwnsADefaultNativeGradientUntilFinalized)
{
    KE::Gradient* gradient = KE::Gradient::New();
    const auto* native = static_cast<const ::Gradient*>(gradient->m_GradientPtr);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->m_NumColorKeys, 2);
    EXPECT_EQ(native->m_NumAlphaKeys, 2);
    EXPECT_EQ(native->m_AlphaTimes[1], ::Gradient::kEndTime);
    // A second gradient shows that the default is not one shared object, in which case the two
    // finalizers below would free it twice.
    KE::Gradient* other = KE::Gradient::New();
    EXPECT_NE(other->m_GradientPtr, gradient->m_GradientPtr) << "each gradient has its own";
    for (KE::Gradient* finalized : {gradient, other})
    {
        // The finalizer is called by hand and clears the pointer. The collector is then told to
        // leave the object alone, since its native gradient is already gone.
        KE::Gradient::Finalize(finalized);
        EXPECT_EQ(finalized->m_GradientPtr, nullptr);
        VelmirGCSuppressFinalize(finalized); // finalized here already
    }
}

// A script curve over the engine's curve bindings: its keys come back field for field, weights included, and its
// finalizer frees the native curve (LeakSanitizer reports the curve otherwise).
TEST_F(RenderingClassesTest, AScriptCurveKeepsEveryFieldOfItsKeysUntilFinalized)
{
    // A null key array is accepted and gives a curve with no keys.
    KE::AnimationCurve* empty = KE::AnimationCurve::New(nullptr);
    EXPECT_EQ(empty->get_length(), 0);

    KE::Keyframe plain{};
    // The constructor with time and value sets the five other fields to zero, which the comparison
    // with the written-out key confirms.
    plain.Construct(2.0f, 1.0f);
    const KE::Keyframe expectedPlain{2.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f};
    // A byte comparison works because the key consists of seven four-byte members with no padding
    // between them.
    EXPECT_EQ(std::memcmp(&plain, &expectedPlain, sizeof(KE::Keyframe)), 0);
    const KE::Keyframe weighted{0.5f, 3.0f, 0.25f, -0.75f, 3, 0.2f, 0.6f};
    // The later key, at time 2, goes in first and the one at 0.5 second, so the stored order is
    // the reverse of the order given here.
    VelmirArray* keys = VelmirArrayNew(Classes().keyframe, 2);
    *static_cast<KE::Keyframe*>(VelmirArrayAddressAt(keys, sizeof(KE::Keyframe), 0)) = plain;
    *static_cast<KE::Keyframe*>(VelmirArrayAddressAt(keys, sizeof(KE::Keyframe), 1)) = weighted;

    KE::AnimationCurve* curve = KE::AnimationCurve::New(keys);
    ASSERT_EQ(curve->get_length(), 2);
    // The keys are sorted by time: the weighted key comes first.
    const KE::Keyframe first = curve->GetKey(0);
    EXPECT_EQ(std::memcmp(&first, &weighted, sizeof(KE::Keyframe)), 0);
    VelmirArray* copies = curve->get_keys();
    ASSERT_EQ(VelmirArrayGetLength(copies), 2u);
    EXPECT_EQ(std::memcmp(VelmirArrayAddressAt(copies, sizeof(KE::Keyframe), 1), &plain, sizeof(KE::Keyframe)), 0);
    // At the exact time of a key the curve returns that key's value, here 1 at time 2.
    EXPECT_EQ(curve->Evaluate(2.0f), 1.0f);

    for (KE::AnimationCurve* finalized : {empty, curve})
    {
        KE::AnimationCurve::Finalize(finalized);
        EXPECT_EQ(finalized->m_CurvePtr, nullptr);
        VelmirGCSuppressFinalize(finalized); // finalized here already
    }
}

// Compute buffers of scripts over a device with compute support and eight random-write targets.
class ComputeBufferTest : public RenderingClassesTest
{
protected:
    void SetUp() override
    {
        RenderingClassesTest::SetUp();
        GetGraphicsCaps().shaderFeatures |= (1u << 14) | 0x800u | 0x4000u;
        // With eight targets the valid indices run from 0 to 7, so 8 is the first one that must be
        // refused.
        GetGraphicsCaps().maxRandomWriteTargets = 8;
    }
    void TearDown() override
    {
        // Buffers a case left unreleased (the finalizer frees none).
        while (::ComputeBuffer* left = ::ComputeBuffer::GetFirstBuffer())
            KORVA_DELETE(left, kMemGfxDevice);
        // The leftover buffers are deleted before the base fixture is torn down.
        RenderingClassesTest::TearDown();
    }

    // Reads the device's number for a buffer through its native object. Releasing the buffer
    // clears m_BufferPtr, so this must be called before Release.
    static uint32_t DeviceID(KE::ComputeBuffer* buffer)
    {
        return static_cast<::ComputeBuffer*>(buffer->m_BufferPtr)->GetBufferID().m_ID;
    }
};

TEST_F(ComputeBufferTest, ConstructorChecksCountThenStrideBeforeMakingABuffer)
{
    // The second case has both values wrong and still expects the message about the count, which
    // fixes the order of the checks. A negative stride gets the same message as a zero one.
    const struct
    {
        int32_t count;
        int32_t stride;
        const char* message;
    } cases[] = {
        {0, 4, "Attempting to create a zero length compute buffer (count)"},
        {0, 0, "Attempting to create a zero length compute buffer (count)"},
        {1, 0, "Attempting to create a compute buffer with a zero stride (stride)"},
        {1, -4, "Attempting to create a compute buffer with a zero stride (stride)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const std::optional<RaisedException> raised = CatchRaised([&] { KE::ComputeBuffer::New(c.count, c.stride, 0); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.ArgumentException");
        EXPECT_EQ(raised->message, c.message);
        // No native buffer may be left behind by a refused constructor. The list of live buffers
        // is global, so one left there would also show up in the cases that follow.
        EXPECT_EQ(::ComputeBuffer::GetFirstBuffer(), nullptr);
    }
    KE::ComputeBuffer* buffer = KE::ComputeBuffer::New(4, 16, 0);
    ::ComputeBuffer* native = static_cast<::ComputeBuffer*>(buffer->m_BufferPtr);
    // The new buffer is the head of the engine's list, and releasing it below empties the list
    // again.
    ASSERT_EQ(native, ::ComputeBuffer::GetFirstBuffer());
    EXPECT_EQ(native->GetCount(), 4u);
    EXPECT_EQ(native->GetStride(), 16u);
    EXPECT_NE(native->GetBufferID().m_ID, 0u);
    buffer->Release();
    EXPECT_EQ(buffer->m_BufferPtr, nullptr);
    EXPECT_EQ(::ComputeBuffer::GetFirstBuffer(), nullptr);
    buffer->Dispose(); // a second release is harmless
}

TEST_F(ComputeBufferTest, SetDataUploadsWholeArraysWhoseStrideDividesTheBuffersStride)
{
    KE::ComputeBuffer* buffer = KE::ComputeBuffer::New(4, 4, 0);
    Device().ClearLog();
    // Three ints take 12 bytes of a buffer of 4 * 4 = 16, so the fourth word in the logged
    // contents is still 0.
    buffer->SetData(NewArray<int32_t>(IntClass(), {7, 8, 9}));
    const std::string id = std::to_string(DeviceID(buffer));
    // Vector4 elements (16 bytes) on a stride of 4: the larger a multiple of the smaller.
    buffer->SetData(NewArray<KE::Vector4>(Classes().vector4, {{1, 2, 3, 4}}));
    // The device logs the contents as integers, so the floats show up as their bit patterns: 1.0
    // is 0x3f800000, which is 1065353216.
    EXPECT_EQ(Device().GetLog(),
              (std::vector<std::string>{"SetComputeBufferData(" + id + ", 12, 0: 7 8 9 0)",
                                        "SetComputeBufferData(" + id + ", 16, 0: 1065353216 1073741824 1077936128 1082130432)"}));

    // With a stride of 8, the 12-byte Vector3 elements fail: neither size is a whole multiple of
    // the other.
    KE::ComputeBuffer* wide = KE::ComputeBuffer::New(2, 8, 0);
    // The binding is called directly because its element size and start indices can then be given
    // values that the tests' plain SetData calls don't pass. In the range case, start 1 plus count
    // 2 ends at 3, past an array of two.
    static KE::Binding<void(KE::ComputeBuffer*, VelmirArray*, int32_t, int32_t, int32_t, int32_t)> s_SetData(
        "KorvaEngine.ComputeBuffer::InternalSetData(System.Array,System.Int32,System.Int32,System.Int32,System.Int32)");
    VelmirArray* vectors = NewArray<KE::Vector3>(Classes().vector3, {{1, 2, 3}, {4, 5, 6}});
    Device().ClearLog();
    ExpectEachRaises({
        {"12-byte elements on a stride of 8", [&] { wide->SetData(vectors); }, "System.ArgumentException",
         "ComputeBuffer.SetData() : C# Data stride (12 bytes) is not integer multiple of Compute Buffer stride (8 bytes)"},
        {"an element size of 0", [&] { s_SetData(wide, vectors, 0, 0, 2, 0); }, "System.ArgumentException",
         "ComputeBuffer.SetData() : C# Data stride (0 bytes) is not integer multiple of Compute Buffer stride (8 bytes)"},
        {"a range past the array",
         [&] {
             s_SetData(buffer, NewArray<int32_t>(IntClass(), {1, 2}), 1, 0, 2, 4);
         },
         "System.ArgumentException", "Bad indices/count arguments (managedBufferStartIndex:1 computeBufferStartIndex:0 count:2)"},
        {"a null array", [&] { buffer->SetData(nullptr); }, "System.ArgumentNullException", "Value cannot be null. (data)"},
        {"strings", [&] { buffer->SetData(VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibString), 2)); },
         "System.ArgumentException", "Array passed to ComputeBuffer.SetData(array) must be blittable.\nString is not blittable."},
    });
    // The log was cleared before the refused calls, so a count of zero shows that each check comes
    // before the upload.
    EXPECT_EQ(Device().CountCalls("SetComputeBufferData"), 0) << "nothing is written";

    wide->Release();
    // The arguments are valid in form, but the wrapper's native pointer is gone, and this is
    // reported before the mismatch of strides that this array would otherwise cause.
    const std::optional<RaisedException> released = CatchRaised([&] { s_SetData(wide, vectors, 0, 0, 2, 4); });
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(released->className, "System.NullReferenceException");
    EXPECT_EQ(released->message, "GetRef");
    buffer->Release();
}

TEST_F(ComputeBufferTest, TheFinalizerWarnsOnlyForABufferNeverReleased)
{
    KE::ComputeBuffer* released = KE::ComputeBuffer::New(1, 4, 0);
    released->Dispose();
    KE::ComputeBuffer* forgotten = KE::ComputeBuffer::New(1, 4, 0);
    ::ComputeBuffer* native = static_cast<::ComputeBuffer*>(forgotten->m_BufferPtr);
    // The capture starts after both buffers exist, so the log holds just what the two finalizers
    // write.
    LogCapture log;
    // The released buffer is finalized first, while the log is still empty, so a warning for it
    // could not be confused with the one expected for the other.
    KE::ComputeBuffer::Finalize(released);
    EXPECT_EQ(log.Messages(), "");
    KE::ComputeBuffer::Finalize(forgotten);
    EXPECT_EQ(log.Messages(),
              "The collector found a ComputeBuffer that was never released; call Release() or Dispose() on it when it is "
              "no longer needed.\n");
    EXPECT_EQ(forgotten->m_BufferPtr, nullptr);
    // The native pointer was saved earlier because finalizing clears the wrapper's own. The object
    // is still in the list, and TearDown deletes it.
    EXPECT_EQ(::ComputeBuffer::GetFirstBuffer(), native) << "the finalizer frees nothing";
}

TEST_F(ComputeBufferTest, RandomWriteTargetsAndIndirectDrawsTakeScriptBuffers)
{
    KE::ComputeBuffer* buffer = KE::ComputeBuffer::New(4, 4, 4); // a counter buffer
    KE::ComputeBuffer* released = KE::ComputeBuffer::New(4, 4, 0);
    released->Release();
    // The number is taken while the buffer is alive, since every expected log line below contains
    // it.
    const std::string id = std::to_string(DeviceID(buffer));
    Device().ClearLog();
    // The released buffer is passed with index 8, which is also invalid, and the disposed error
    // must win. So the buffer is checked before the index.
    ExpectEachRaises({
        {"no buffer", [] { KE::Graphics::SetRandomWriteTarget(0, nullptr); }, "System.ArgumentNullException"},
        {"a released buffer before a bad index", [&] { KE::Graphics::SetRandomWriteTarget(8, released); },
         "System.ObjectDisposedException"},
        {"the supported count as index", [&] { KE::Graphics::SetRandomWriteTarget(8, buffer); },
         "System.ArgumentOutOfRangeException"},
        {"a negative index", [&] { KE::Graphics::SetRandomWriteTarget(-1, buffer); }, "System.ArgumentOutOfRangeException"},
        {"no argument buffer", [] { KE::Graphics::DrawProceduralIndirect(0, nullptr, 0); }, "System.ArgumentNullException"},
    });
    // None of the refused calls may reach the device, not even with a counter reset.
    EXPECT_TRUE(Device().GetLog().empty());

    // Without the third argument the buffer's counter is set to 0 before binding. The next call
    // passes true, which keeps the counter, so the log has no reset for target 2.
    KE::Graphics::SetRandomWriteTarget(7, buffer);
    KE::Graphics::SetRandomWriteTarget(2, buffer, true);
    KE::Graphics::DrawProceduralIndirect(0, buffer, 16);
    EXPECT_EQ(
        Device().GetLog(),
        (std::vector<std::string>{"SetComputeBufferCounterValue(" + id + ", 0)", "SetRandomWriteTargetBuffer(7, " + id + ")",
                                  "SetRandomWriteTargetBuffer(2, " + id + ")", "DrawNullGeometryIndirect(0, " + id + ", 16)"}));
    buffer->Release();
}

TEST_F(ComputeBufferTest, MaterialsBindTheBuffersDeviceHandle)
{
    KE::Material* material = KE::Material::New(WrapperOf<KE::Shader>(TestShader()));
    ::Material* native = NativeOf<::Material>(material);
    ASSERT_NE(native, nullptr);
    KE::ComputeBuffer* buffer = KE::ComputeBuffer::New(2, 4, 0);
    // The property's number is looked up by name so that the native property sheet can be searched
    // for what SetBuffer stored.
    const int32_t name = KE::Shader::PropertyToID(VelmirStringNew("_Points"));
    material->SetBuffer(VelmirStringNew("_Points"), buffer);
    const uint32_t* bound = native->GetSharedMaterialData()->m_Properties.FindBufferValue(name);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(*bound, DeviceID(buffer));
    // A released buffer binds none, as a null one does.
    buffer->Release();
    // The entry is still found after the buffer's release, but its handle is now 0, so the old
    // device number is no longer bound.
    material->SetBuffer(VelmirStringNew("_Points"), buffer);
    EXPECT_EQ(*native->GetSharedMaterialData()->m_Properties.FindBufferValue(name), 0u);
}

TEST_F(RenderingClassesTest, TheMaxInstanceCountIsReadOnceFromTheEngine)
{
    EXPECT_EQ(KE::Graphics::GetMaxDrawMeshInstanceCount(), 1023);
    // The repeated call must give the same answer as the first.
    EXPECT_EQ(KE::Graphics::GetMaxDrawMeshInstanceCount(), 1023);
}
} // namespace
} // namespace RenderingTests
