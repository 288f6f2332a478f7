// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the canvas module's script classes, called as script code calls them: every binding text
// resolves, instance bindings refuse a destroyed self, and the values cross as the script side passes them.
#include "Runtime/UI/UIBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
// Resolves the canvas natives by binding text and calls them through hand-written function types,
// then checks the native objects, script lists or exceptions that result. SetUp starts a scripting
// runtime for the test and registers the bindings before Find can look one up; TearDown shuts that
// runtime down, so wrappers and lists belong to the test that made them. Find supplies the
// function and WrapperOf the self argument of instance bindings. The stream tests add script
// lists, filled by memory copy and read back the same way.
class UIBindingsTest : public testing::Test
{
protected:
    // A fatal assertion here ends SetUp early and the test body is then skipped, so the tests can
    // rely on an open domain and registered bindings.
    void SetUp() override
    {
        // Both modules are registered before the runtime starts, because they are opened by name
        // further down.
        KorvaEngine::RegisterCoreModuleAssembly();
        KorvaEngine::RegisterTextRenderingModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        // The core module supplies the engine-object class for WrapperOf and the vector and colour
        // classes for the component lists; the text module supplies the UI vertex class.
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kTextRenderingModuleAssembly), nullptr);
        RegisterUIBindings();
    }
    void TearDown() override { ScriptingRuntimeShutdown(); }

    // The cast is unchecked: `Function` must repeat the native's return type and parameters by
    // hand. A wrong parameter list still compiles and is undefined behaviour once called.
    template <typename Function> static Function Find(const char* name)
    {
        const std::string full = std::string("KorvaEngine.") + name;
        void* function = VelmirLookupInternalCall(full.c_str());
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. A missing binding is reported with its full text and null is returned.
        EXPECT_NE(function, nullptr) << full;
        return reinterpret_cast<Function>(function);
    }
    // A wrapper of the engine-object base class attached to `object` (it stands in for the script class).
    static ScriptingObjectPtr WrapperOf(Object* object)
    {
        return CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().object, object);
    }
};
} // namespace

// Covers the names only and calls none of the functions. In the texts `&` marks a parameter passed
// by reference and `/` a nested type. The long entries are adjacent literals joined by the
// compiler, so a comma between the halves would make two broken entries of one.
TEST_F(UIBindingsTest, EveryBindingTextResolves)
{
    const char* const names[] = {
        "Canvas::get_renderMode()",
        "Canvas::get_isRootCanvas()",
        "Canvas::get_scaleFactor()",
        "Canvas::set_scaleFactor(System.Single)",
        "Canvas::get_referencePixelsPerUnit()",
        "Canvas::set_referencePixelsPerUnit(System.Single)",
        "Canvas::get_pixelPerfect()",
        "Canvas::get_renderOrder()",
        "Canvas::get_overrideSorting()",
        "Canvas::set_overrideSorting(System.Boolean)",
        "Canvas::get_sortingOrder()",
        "Canvas::set_sortingOrder(System.Int32)",
        "Canvas::get_targetDisplay()",
        "Canvas::get_sortingLayerID()",
        "Canvas::set_sortingLayerID(System.Int32)",
        "Canvas::get_rootCanvas()",
        "Canvas::get_worldCamera()",
        "Canvas::GetDefaultCanvasMaterial()",
        "Canvas::GetETC1SupportedCanvasMaterial()",
        "CanvasGroup::get_alpha()",
        "CanvasGroup::set_alpha(System.Single)",
        "CanvasGroup::get_interactable()",
        "CanvasGroup::get_blocksRaycasts()",
        "CanvasGroup::get_ignoreParentGroups()",
        "CanvasRenderer::set_hasPopInstruction(System.Boolean)",
        "CanvasRenderer::get_materialCount()",
        "CanvasRenderer::set_materialCount(System.Int32)",
        "CanvasRenderer::set_popMaterialCount(System.Int32)",
        "CanvasRenderer::get_absoluteDepth()",
        "CanvasRenderer::get_hasMoved()",
        "CanvasRenderer::get_cull()",
        "CanvasRenderer::set_cull(System.Boolean)",
        "CanvasRenderer::SetColor_Injected(KorvaEngine.Color&)",
        "CanvasRenderer::GetColor_Injected(KorvaEngine.Color&)",
        "CanvasRenderer::EnableRectClipping_Injected(KorvaEngine.Rect&)",
        "CanvasRenderer::DisableRectClipping()",
        "CanvasRenderer::SetMaterial(KorvaEngine.Material,System.Int32)",
        "CanvasRenderer::SetPopMaterial(KorvaEngine.Material,System.Int32)",
        "CanvasRenderer::SetTexture(KorvaEngine.Texture)",
        "CanvasRenderer::SetAlphaTexture(KorvaEngine.Texture)",
        "CanvasRenderer::SetMesh(KorvaEngine.Mesh)",
        "CanvasRenderer::Clear()",
        "CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object)",
        "CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)",
        "CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object,System.Object)",
        "RectTransformUtility::PixelAdjustPoint_Injected(KorvaEngine.Vector2&,KorvaEngine.Transform,KorvaEngine.Canvas,"
        "KorvaEngine.Vector2&)",
        "RectTransformUtility::PixelAdjustRect_Injected(KorvaEngine.RectTransform,KorvaEngine.Canvas,KorvaEngine.Rect&)",
        "RectTransformUtility::PointInRectangle_Injected(KorvaEngine.Vector2&,KorvaEngine.RectTransform,KorvaEngine.Camera)",
        "UISystemProfilerApi::BeginSample(KorvaEngine.UISystemProfilerApi/SampleType)",
        "UISystemProfilerApi::EndSample(KorvaEngine.UISystemProfilerApi/SampleType)",
        "UISystemProfilerApi::AddMarker(System.String,KorvaEngine.Object)"};
    // The type given to Find doesn't matter here, as the result is dropped. The loop runs on after
    // a failure, so one run lists each text that doesn't resolve.
    for (const char* name : names)
        Find<const void*>(name);
}

TEST_F(UIBindingsTest, SortingOrderIsCutToSixteenBitsAndADestroyedCanvasRaisesNullReference)
{
    // An overlay canvas with a wrapper is enough for both halves: first the order is written and
    // read through the bindings, then the same wrapper is used after the canvas is gone.
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    GameObject* object = canvas->GetGameObjectPtr();
    ScriptingObjectPtr wrapper = WrapperOf(canvas);
    // The order keeps its low 16 bits, read back as a signed value.
    const std::pair<int32_t, int32_t> orders[] = {{70000, 4464}, {40000, -25536}, {-3, -3}};
    // 70000 is 65536 + 4464, so 4464 remains. 40000 fits in 16 bits but has the sign bit set and
    // reads back as 40000 - 65536 = -25536. -3 is within the signed range and survives.
    for (const auto& [written, read] : orders)
    {
        Find<void (*)(ScriptingObjectPtr, int32_t)>("Canvas::set_sortingOrder(System.Int32)")(wrapper, written);
        EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("Canvas::get_sortingOrder()")(wrapper), read) << written;
    }
    // Without the script assembly manager destruction keeps the wrapper bound: the test detaches it as destruction does.
    canvas->SetScriptWrapper(nullptr);
    // Neither `canvas` nor `object` may be touched after this; the wrapper is a script object and
    // can still be passed as self.
    DestroyUITestObject(object);
    // Starts with a text of its own, so that an empty message must have been written by the catch
    // helper.
    std::string message = "unset";
    const auto raised =
        CatchUITestException([&] { Find<int32_t (*)(ScriptingObjectPtr)>("Canvas::get_renderMode()")(wrapper); }, &message);
    // Compared with a filled optional, so the check also fails if the call raises nothing.
    EXPECT_EQ(raised, std::optional<std::string>("System.NullReferenceException"));
    EXPECT_EQ(message, "");
}

// One renderer goes through the steps in order: colour out and back, depth, material count, then a
// material index that doesn't exist.
TEST_F(UIBindingsTest, RendererValuesCrossByReferenceAndABadMaterialIndexIsLogged)
{
    GameObject* object = CreateUITestObject("Renderer");
    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(object);
    ScriptingObjectPtr wrapper = WrapperOf(renderer);
    // 1 and 0.5 have exact float values, so the exact comparisons below hold.
    const ColorRGBAf red(1, 0, 0, 0.5f);
    Find<void (*)(ScriptingObjectPtr, const ColorRGBAf*)>("CanvasRenderer::SetColor_Injected(KorvaEngine.Color&)")(wrapper, &red);
    // Starts all zero, so the 1 and 0.5 read below can only come from the binding writing through
    // the pointer.
    ColorRGBAf read(0, 0, 0, 0);
    Find<void (*)(ScriptingObjectPtr, ColorRGBAf*)>("CanvasRenderer::GetColor_Injected(KorvaEngine.Color&)")(wrapper, &read);
    EXPECT_EQ(read.r, 1.0f);
    EXPECT_EQ(read.a, 0.5f);
    // The object was created without a parent, so no canvas stands above the renderer; its depth
    // reads -1.
    EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("CanvasRenderer::get_absoluteDepth()")(wrapper), -1);
    // One slot makes 0 the only valid index, so the 1 used below is the first one outside.
    Find<void (*)(ScriptingObjectPtr, int32_t)>("CanvasRenderer::set_materialCount(System.Int32)")(wrapper, 1);
    {
        // The capture lasts for this block only. The bad index shows up as a log line and not as a
        // script exception, which is why the call isn't wrapped in the catch helper.
        LogCapture log;
        Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>(
            "CanvasRenderer::SetMaterial(KorvaEngine.Material,System.Int32)")(wrapper, nullptr, 1);
        EXPECT_TRUE(log.Contains("Failed setting material. Index is out of bounds.")) << log.Text();
    }
    // The refused call must not grow the count to make room for index 1.
    EXPECT_EQ(Find<int32_t (*)(ScriptingObjectPtr)>("CanvasRenderer::get_materialCount()")(wrapper), 1);
    DestroyUITestObject(object);
}

// These bindings are static and have no self, so a null object is an ordinary argument: each call
// returns a plain result instead of raising NullReferenceException as the instance bindings do.
TEST_F(UIBindingsTest, RectTransformUtilityPassesNullObjectsOnAsNull)
{
    // Filled with non-zero values, so the zero rectangle checked below must have been written by
    // the call.
    Rectf rect(1, 2, 3, 4);
    Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, Rectf*)>(
        "RectTransformUtility::PixelAdjustRect_Injected(KorvaEngine.RectTransform,KorvaEngine.Canvas,KorvaEngine.Rect&)")(
        nullptr, nullptr, &rect);
    EXPECT_EQ(rect, Rectf(0, 0, 0, 0));
    // Fractional coordinates tell a point handed back unchanged from one snapped to whole pixels,
    // where 10.3 would become 10.
    const Vector2f point(10.3f, 4.2f);
    Vector2f result(0, 0);
    Find<void (*)(const Vector2f*, ScriptingObjectPtr, ScriptingObjectPtr, Vector2f*)>(
        "RectTransformUtility::PixelAdjustPoint_Injected(KorvaEngine.Vector2&,KorvaEngine.Transform,KorvaEngine.Canvas,"
        "KorvaEngine.Vector2&)")(&point, nullptr, nullptr, &result);
    EXPECT_EQ(result.x, 10.3f);
    EXPECT_EQ(result.y, 4.2f);
    // With no rectangle to test against, no point counts as inside.
    EXPECT_FALSE((Find<bool (*)(const Vector2f*, ScriptingObjectPtr, ScriptingObjectPtr)>(
        "RectTransformUtility::PointInRectangle_Injected(KorvaEngine.Vector2&,KorvaEngine.RectTransform,KorvaEngine.Camera)")(
        &point, nullptr, nullptr)));
}

// Follows the moved flag through a full cycle: clear after an update, set by a move, clear again
// after the next update.
TEST_F(UIBindingsTest, ARendererHasMovedAfterItsTransformMovesUntilItsCanvasSynchronisesIt)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeWorldSpace);
    GameObject* image = CreateUITestObject("Image", canvas->GetGameObjectPtr());
    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(image);
    ScriptingObjectPtr wrapper = WrapperOf(renderer);
    // Resolved once and called three times; the wrapper stays the same throughout.
    const auto hasMoved = Find<bool (*)(ScriptingObjectPtr)>("CanvasRenderer::get_hasMoved()");
    // Brings the new renderer up to date first. Without this the check after the move would not
    // show that the move itself set the flag.
    canvas->UpdateCanvas(false);
    EXPECT_FALSE(hasMoved(wrapper));
    TransformOf(image)->SetPosition(Vector3f(5, 0, 0));
    EXPECT_TRUE(hasMoved(wrapper)); // the binding runs the pending transform passes itself
    // This update takes up the new position, so the flag read next is false although the image
    // still stands at x = 5.
    canvas->UpdateCanvas(false);
    EXPECT_FALSE(hasMoved(wrapper));
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

namespace
{
// The 76-byte UI vertex as script lists hold it.
struct TestUIVertex
{
    // Field order and types are the memory layout of a list element: 12 + 12 + 16 + 4 + 4 * 8 = 76
    // bytes. Elements are copied as raw bytes, so a field added or moved here would shift the ones
    // after it.
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    Vector2f uv0, uv1, uv2, uv3;
};

// A new script List of `klass` holding `values`. The test registers the list class itself, as the assembly whose
// code uses such lists does while it loads.
template <typename T> VelmirList* UIBindingsList(VelmirClass* klass, const std::vector<T>& values)
{
    // Builds the List type with `klass` as its type argument; the result is the class of the list
    // created next.
    VelmirClass* listClass = VelmirGenericInstanceRegister(VelmirGetBaseClasses().list, {VelmirClassGetType(klass)});
    // The capacity equals the number of values, so the copies below fit exactly. An empty vector
    // gives a list without room, and the loop doesn't run.
    VelmirList* list = VelmirListNew(listClass, static_cast<int32_t>(values.size()));
    // sizeof(T) is both the stride and the length copied, so T must have the size of a script
    // element of `klass`.
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(VelmirArrayAddressAt(list->_items, sizeof(T), i), &values[i], sizeof(T));
    // The copies write straight into the array and bypass the list's own methods, so the count is
    // set by hand.
    list->_size = static_cast<int32_t>(values.size());
    return list;
}

// Returns a copy of one element. The index isn't checked here and T must match the element type,
// so callers check the list's size before they read.
template <typename T> T UIBindingsListAt(VelmirList* list, int32_t index)
{
    T value;
    std::memcpy(&value, VelmirArrayAddressAt(list->_items, sizeof(T), static_cast<uintptr_t>(index)), sizeof(T));
    return value;
}

// The eight component lists of the streams, `count` entries each, entry i carrying i in its first component.
struct TestStreams
{
    // Each member points to a list of its own, even where two lists hold equal values, so a test
    // can change one without touching the others.
    VelmirList* positions;
    VelmirList* colors;
    VelmirList* uvs[4];
    VelmirList* normals;
    VelmirList* tangents;

    // A count of 0 gives eight empty lists, which the split below uses as its outputs.
    explicit TestStreams(int count)
    {
        const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
        std::vector<Vector3f> p;
        std::vector<ColorRGBA32> c;
        std::vector<Vector2f> uv;
        std::vector<Vector4f> t;
        // Entry 3, for example, gets position (3, 0, 0), colour (3, 0, 0, 255), uv (3, 1) and
        // tangent (3, 0, 0, 1), so a value found in a vertex tells which entry it came from.
        for (int i = 0; i < count; ++i)
        {
            p.push_back(Vector3f(static_cast<float>(i), 0, 0));
            // The byte cast would repeat values from entry 256 on; the tests use at most four
            // entries.
            c.push_back(ColorRGBA32(static_cast<uint8_t>(i), 0, 0, 255));
            uv.push_back(Vector2f(static_cast<float>(i), 1));
            t.push_back(Vector4f(static_cast<float>(i), 0, 0, 1));
        }
        positions = UIBindingsList(core.vector3, p);
        colors = UIBindingsList(core.color32, c);
        // The loop variable is a reference to the pointer, so the assignment reaches the array
        // member. A plain copy would leave all four unset.
        for (VelmirList*& list : uvs)
            list = UIBindingsList(core.vector2, uv);
        normals = UIBindingsList(core.vector3, p);
        tangents = UIBindingsList(core.vector4, t);
    }
};
} // namespace

// A round trip: four source entries become six vertices through the index list, then the vertices
// are taken apart into component lists and a fresh index list.
TEST_F(UIBindingsTest, VertexStreamsSplitAndRebuildThroughTheIndexList)
{
    VelmirClass* vertexClass = KorvaEngine::GetTextRenderingModuleClasses().uiVertex;
    ASSERT_NE(vertexClass, nullptr);
    TestStreams streams(4);
    // Starts empty, so the six vertices found later all come from the call.
    VelmirList* vertices = UIBindingsList(vertexClass, std::vector<TestUIVertex>{});
    // Two triangles that share entries 0 and 2. The shared entries are written out once per use,
    // which turns four entries into six vertices.
    VelmirList* indices = UIBindingsList(VelmirGetCorlibClass(kVelmirCorlibInt32), std::vector<int32_t>{0, 1, 2, 2, 3, 0});
    using Create = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                            ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);
    const Create create =
        Find<Create>("CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"
                     "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)");
    const auto call = [&](VelmirList* order)
    {
        // All ten parameters have the same type, so the compiler can't catch a swapped pair. The
        // order is the vertex list, positions, colours, four uv sets, normals, tangents and last
        // the indices.
        create(vertices, streams.positions, streams.colors, streams.uvs[0], streams.uvs[1], streams.uvs[2], streams.uvs[3],
               streams.normals, streams.tangents, order);
    };
    call(indices);
    // Fatal, because the loop below reads elements 0 to 5 without a bounds check of its own.
    ASSERT_EQ(vertices->_size, 6);
    // Output vertex i comes from source entry indices[i]; vertex 4, for example, carries the
    // values of entry 3.
    const int expected[] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
    {
        const TestUIVertex vertex = UIBindingsListAt<TestUIVertex>(vertices, i);
        EXPECT_EQ(vertex.position.x, static_cast<float>(expected[i])) << i;
        EXPECT_EQ(vertex.color.r, expected[i]) << i;
        EXPECT_EQ(vertex.uv3.x, static_cast<float>(expected[i])) << i;
        EXPECT_EQ(vertex.tangent.x, static_cast<float>(expected[i])) << i;
    }

    // Split back: each component list and the indices follow the six vertices.
    TestStreams split(0);
    using Split = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                           ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);
    // The same order of lists as for the creation, but without indices: the vertex list is the
    // source and the eight component lists are written.
    Find<Split>(
        "CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object)")(vertices, split.positions, split.colors, split.uvs[0],
                                                                    split.uvs[1], split.uvs[2], split.uvs[3], split.normals,
                                                                    split.tangents);
    ASSERT_EQ(split.positions->_size, 6);
    // Vertex 4 was built from source entry 3, so 3 is expected here, not 4.
    EXPECT_EQ(UIBindingsListAt<Vector3f>(split.positions, 4).x, 3.0f);
    EXPECT_EQ(UIBindingsListAt<ColorRGBA32>(split.colors, 4).r, 3);
    EXPECT_EQ(UIBindingsListAt<Vector2f>(split.uvs[2], 4).x, 3.0f);
    EXPECT_EQ(split.tangents->_size, 6);
    // Starts with one stray value, so the checks show that old content is replaced: had the call
    // appended, the size would be 7.
    VelmirList* sequence = UIBindingsList(VelmirGetCorlibClass(kVelmirCorlibInt32), std::vector<int32_t>{9});
    Find<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(
        "CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)")(vertices, sequence);
    ASSERT_EQ(sequence->_size, 6);
    // After the split no vertex is shared any more, so the index list is the plain sequence 0 to 5
    // instead of the original 0, 1, 2, 2, 3, 0.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(UIBindingsListAt<int32_t>(sequence, i), i);
}

// The indices are checked before the vertex list is changed, so a refused call leaves its size and
// its version alone.
TEST_F(UIBindingsTest, AnIndexOutsideAComponentListIsRefusedAndTheVerticesStayAsTheyWere)
{
    TestStreams streams(4);
    VelmirList* vertices = UIBindingsList(KorvaEngine::GetTextRenderingModuleClasses().uiVertex, std::vector<TestUIVertex>(2));
    using Create = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                            ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);
    const Create create =
        Find<Create>("CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"
                     "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)");
    // `message` is the full expected exception text and also labels the failing case.
    struct Case
    {
        std::vector<int32_t> indices;
        const char* message;
    };
    // 4 is the first index past the end of four elements and -1 the first one below the start. All
    // eight lists are too short for them, yet the text names 'positions'. In {0, 4} the valid 0
    // comes first, so entry 1 is blamed.
    for (const Case& c : {Case{{0, 4}, "The index 4 (entry 1 of the index list) is outside the list 'positions' of 4 elements"},
                          Case{{-1}, "The index -1 (entry 0 of the index list) is outside the list 'positions' of 4 elements"}})
    {
        SCOPED_TRACE(c.message);
        VelmirList* order = UIBindingsList(VelmirGetCorlibClass(kVelmirCorlibInt32), c.indices);
        // Taken anew before each call, to be compared with the value afterwards.
        const int32_t version = vertices->_version;
        std::string message;
        const auto raised = CatchUITestException(
            [&]
            {
                create(vertices, streams.positions, streams.colors, streams.uvs[0], streams.uvs[1], streams.uvs[2],
                       streams.uvs[3], streams.normals, streams.tangents, order);
            },
            &message);
        EXPECT_EQ(raised, std::optional<std::string>("System.ArgumentException"));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(vertices->_size, 2);
        // A successful call with the two indices {0, 4} would also leave two vertices, so the size
        // alone can't show that nothing was written; the version can.
        EXPECT_EQ(vertices->_version, version);
    }
    // A shorter later list is named too.
    streams.tangents->_size = 2;
    // Index 3 fits the lists of four and misses only the shortened one. Just the count was
    // lowered, the array still has four slots, so the limit is the list's size and not its
    // capacity.
    VelmirList* order = UIBindingsList(VelmirGetCorlibClass(kVelmirCorlibInt32), std::vector<int32_t>{3});
    std::string message;
    // The exception type was checked in the loop above; only the message matters here.
    CatchUITestException(
        [&]
        {
            create(vertices, streams.positions, streams.colors, streams.uvs[0], streams.uvs[1], streams.uvs[2], streams.uvs[3],
                   streams.normals, streams.tangents, order);
        },
        &message);
    EXPECT_EQ(message, "The index 3 (entry 0 of the index list) is outside the list 'tangents' of 2 elements");
}
