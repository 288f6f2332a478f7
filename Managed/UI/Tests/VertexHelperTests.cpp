// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The vertex helper: appending, quads, record read and write, the stream conversions and release to the pools.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace UITests
{
namespace
{
using KorvaEngine::UIVertex;
using KorvaUI::VertexHelper;

// Tests the vertex helper, which splits UIVertex records into parallel attribute streams beside
// one index stream. The fixture makes a fresh helper for each test and returns its lists to the
// pools afterwards. Tests feed it numbered vertices whose position tells which record they came
// from, then read records or indices back to see what was kept, dropped, replaced or shifted.
// Managed exceptions are turned into class names, so a refusal can be compared as a string. The
// later tests carry data on into a mesh and back out of one.
static_assert(sizeof(UIVertex) == 76);
// Position and normal take 12 bytes each and tangent 16, which puts color at 40. Its four bytes
// lead to uv0 at 44, and four 8-byte uv pairs end the record at 76.
static_assert(offsetof(UIVertex, color) == 40);
static_assert(offsetof(UIVertex, uv0) == 44);

// Runs the call and gives the full class name of the managed exception it raised, or an empty
// string when it returned normally. A C++ exception of another type is not caught and fails the
// test.
template <typename F> std::string VertexHelperRaised(F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        return VelmirReflectionFullName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(raised.GetException())));
    }
    return std::string();
}

// A record whose every attribute is derived from `n`, uv2 and uv3 included.
UIVertex NumberedVertex(float n)
{
    UIVertex v{};
    v.position = {n, n + 0.5f, 0.0f};
    v.normal = {0.0f, 1.0f, 0.0f};
    v.tangent = {0.0f, 0.0f, 1.0f, 1.0f};
    // The cast keeps whole values from 0 to 255, so callers stay in that range; 20 gives a red of
    // 20.
    v.color = {static_cast<uint8_t>(n), 2, 3, 4};
    v.uv0 = {n, 0.25f};
    v.uv1 = {0.5f, n};
    // uv2 and uv3 hold fixed nonzero values, so a channel that was dropped shows up as 0 when read
    // back.
    v.uv2 = {7.0f, 8.0f};
    v.uv3 = {9.0f, 10.0f};
    return v;
}

class VertexHelperTest : public UITest
{
protected:
    VertexHelper* m_Helper = nullptr;

    void SetUp() override
    {
        UITest::SetUp();
        m_Helper = VertexHelper::New();
    }
    void TearDown() override
    {
        // A test may already have released the helper, which leaves the position stream null.
        // Releasing is skipped then.
        if (m_Helper->m_PositionStream != nullptr)
            m_Helper->ReleaseToPools();
        UITest::TearDown();
    }
    // Copies the index stream into a plain vector, so that order and length are compared in one
    // expectation.
    std::vector<int32_t> Indices()
    {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < m_Helper->IndexCount(); ++i)
            indices.push_back(*static_cast<int32_t*>(VelmirListAddressAt(m_Helper->m_IndexStream, i)));
        return indices;
    }
    // Builds a pooled managed list holding the given records in order, the form that the stream
    // methods take.
    static VelmirList* RecordList(const std::vector<UIVertex>& vertices)
    {
        VelmirList* list = KorvaUI::ListRecycler::Get(KorvaUI::ListKind::UIVertex);
        for (const UIVertex& v : vertices)
            VelmirListAdd(list, &v);
        return list;
    }
    // Appends vertices whose position.x equals their append order, 0 to count - 1, so a read
    // position names its source vertex.
    void AppendNumbered(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Helper->AppendRecord(NumberedVertex(static_cast<float>(i)));
    }
};

// AppendRecord stores zero for uv2 and uv3 whatever the record holds, while WriteVertex stores the
// full record over an existing slot. The count stays 1 because writing does not append.
TEST_F(VertexHelperTest, AppendingARecordDropsItsUv2AndUv3WhileWritingKeepsThem)
{
    m_Helper->AppendRecord(NumberedVertex(5.0f));
    UIVertex read{};
    m_Helper->ReadVertex(read, 0);
    EXPECT_EQ(read.position.x, 5.0f);
    EXPECT_EQ(read.color.r, 5);
    EXPECT_EQ(read.uv1.y, 5.0f);
    EXPECT_EQ(read.uv2.x, 0.0f);
    EXPECT_EQ(read.uv2.y, 0.0f);
    EXPECT_EQ(read.uv3.x, 0.0f);
    EXPECT_EQ(read.uv3.y, 0.0f);

    m_Helper->WriteVertex(NumberedVertex(6.0f), 0);
    m_Helper->ReadVertex(read, 0);
    EXPECT_EQ(read.position.x, 6.0f);
    EXPECT_EQ(read.uv2.x, 7.0f);
    EXPECT_EQ(read.uv3.y, 10.0f);
    EXPECT_EQ(m_Helper->VertexCount(), 1);
}

// With only position, color and uv0 given, the normal points along -z, the tangent has x 1 and w
// -1, and uv1 is zero.
TEST_F(VertexHelperTest, TheThreeValueFormUsesTheFallbackNormalAndTangent)
{
    m_Helper->AppendSimpleVertex({1.0f, 2.0f, 3.0f}, {9, 8, 7, 6}, {0.5f, 0.75f});
    UIVertex read{};
    m_Helper->ReadVertex(read, 0);
    EXPECT_EQ(read.normal.z, -1.0f);
    EXPECT_EQ(read.tangent.x, 1.0f);
    EXPECT_EQ(read.tangent.w, -1.0f);
    EXPECT_EQ(read.uv1.x, 0.0f);
    EXPECT_EQ(read.color.a, 6);
    EXPECT_EQ(read.uv0.y, 0.75f);
}

// Quad indices start from the vertex count before the append: with 8 vertices present, the
// triangles are 8, 9, 10 and 10, 11, 8. The last corner lands in slot 11 with x = 20 + 3 = 23.
TEST_F(VertexHelperTest, AQuadAfterEightVerticesIndexesFromEight)
{
    AppendNumbered(8);
    VelmirArray* quad = VelmirArrayNew(KorvaEngine::GetTextRenderingModuleClasses().uiVertex, 4);
    for (uintptr_t i = 0; i < 4; ++i)
        *static_cast<UIVertex*>(VelmirArrayAddressAt(quad, sizeof(UIVertex), i)) = NumberedVertex(20.0f + static_cast<float>(i));
    m_Helper->AppendQuad(quad);
    EXPECT_EQ(m_Helper->VertexCount(), 12);
    EXPECT_EQ(Indices(), (std::vector<int32_t>{8, 9, 10, 10, 11, 8}));
    UIVertex read{};
    m_Helper->ReadVertex(read, 11);
    EXPECT_EQ(read.position.x, 23.0f);
}

// The refusal must come before the first corner is stored. Otherwise three stray vertices without
// indices would remain, so both counts are checked for 0.
TEST_F(VertexHelperTest, AQuadOfFewerThanFourRecordsIsRefusedBeforeAppending)
{
    VelmirArray* three = VelmirArrayNew(KorvaEngine::GetTextRenderingModuleClasses().uiVertex, 3);
    EXPECT_EQ(VertexHelperRaised([&] { m_Helper->AppendQuad(three); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(m_Helper->VertexCount(), 0);
    EXPECT_EQ(m_Helper->IndexCount(), 0);
}

TEST_F(VertexHelperTest, ReadingOrWritingOutsideTheListsRaisesRangeErrors)
{
    AppendNumbered(2);
    UIVertex read{};
    // Two vertices occupy slots 0 and 1, so 2 is the first index past the end; -1 covers the other
    // side.
    EXPECT_EQ(VertexHelperRaised([&] { m_Helper->ReadVertex(read, 2); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(VertexHelperRaised([&] { m_Helper->WriteVertex(read, -1); }), "System.ArgumentOutOfRangeException");
}

TEST_F(VertexHelperTest, LoadingAVertexStreamReplacesVerticesAndKeepsOldIndicesInFront)
{
    AppendNumbered(4);
    m_Helper->AppendTriangle(0, 1, 2);
    VelmirList* records = RecordList({NumberedVertex(30.0f), NumberedVertex(31.0f)});
    VelmirList* indices = KorvaUI::ListRecycler::Get(KorvaUI::ListKind::Int32);
    for (int32_t index : {1, 0, 1})
        VelmirListAdd(indices, &index);
    m_Helper->LoadVertexStream(records, indices);
    EXPECT_EQ(m_Helper->VertexCount(), 2);
    // The streams must stay equally long, since one vertex is spread over them at the same index.
    // The last uv stream therefore shrinks to 2 as well.
    EXPECT_EQ(m_Helper->m_Uv3Stream->_size, 2);
    // The three old indices stay first and the three loaded ones follow with their values
    // unchanged, not offset by the earlier vertex count.
    EXPECT_EQ(Indices(), (std::vector<int32_t>{0, 1, 2, 1, 0, 1}));
    UIVertex read{};
    m_Helper->ReadVertex(read, 1);
    EXPECT_EQ(read.position.x, 31.0f);
    // Streams keep uv2 and uv3, unlike AppendVertex.
    EXPECT_EQ(read.uv2.x, 7.0f);

    // Absent lists leave their part alone.
    m_Helper->LoadVertexStream(nullptr, nullptr);
    EXPECT_EQ(m_Helper->VertexCount(), 2);
    EXPECT_EQ(m_Helper->IndexCount(), 6);
}

TEST_F(VertexHelperTest, TriangleStreamsGiveSequentialIndicesAndExtractingDuplicatesSharedVertices)
{
    AppendNumbered(3);
    m_Helper->AppendTriangle(2, 1, 0);
    std::vector<UIVertex> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(NumberedVertex(40.0f + static_cast<float>(i)));
    // A triangle stream has no index list of its own, so six records become indices 0 to 5. The
    // earlier 2, 1, 0 triangle is replaced, unlike in LoadVertexStream.
    m_Helper->LoadTriangleStream(RecordList(six));
    EXPECT_EQ(m_Helper->VertexCount(), 6);
    EXPECT_EQ(Indices(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

    m_Helper->ClearAll();
    AppendNumbered(4);
    m_Helper->AppendTriangle(0, 1, 2);
    m_Helper->AppendTriangle(2, 3, 0);
    // The list starts with an unrelated record, to show that extraction replaces its content
    // instead of adding to it.
    VelmirList* extracted = RecordList({NumberedVertex(99.0f)});
    m_Helper->ExtractTriangleStream(extracted);
    ASSERT_EQ(extracted->_size, 6);
    // One record comes out per index, so four vertices with six indices give six records; vertices
    // 0 and 2 appear twice.
    const float expected[] = {0.0f, 1.0f, 2.0f, 2.0f, 3.0f, 0.0f};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<UIVertex*>(VelmirListAddressAt(extracted, i))->position.x, expected[i]) << i;
}

TEST_F(VertexHelperTest, ClearingEmptiesEveryListAndReleasingReturnsThemToThePools)
{
    AppendNumbered(3);
    m_Helper->AppendTriangle(0, 1, 2);
    m_Helper->ClearAll();
    EXPECT_EQ(m_Helper->VertexCount(), 0);
    EXPECT_EQ(m_Helper->IndexCount(), 0);
    EXPECT_EQ(m_Helper->m_TangentStream->_size, 0);

    KorvaUI::ObjectPool* intPool = KorvaUI::ListRecycler::Pool(KorvaUI::ListKind::Int32);
    // Taken right before the release, so that the difference counts just the index stream, the
    // helper's one Int32 list.
    const int32_t idleBefore = intPool->get_idleCount();
    m_Helper->ReleaseToPools();
    EXPECT_EQ(intPool->get_idleCount(), idleBefore + 1);
    EXPECT_EQ(m_Helper->m_PositionStream, nullptr);
    // After the release the streams are null, so even reading a count raises.
    EXPECT_EQ(VertexHelperRaised([&] { m_Helper->VertexCount(); }), "System.NullReferenceException");
    EXPECT_EQ(VertexHelperRaised([&] { m_Helper->AppendTriangle(0, 1, 2); }), "System.NullReferenceException");
}
// Vertex counts around the limit: below it the mesh receives every vertex, at it the mesh is left cleared.
TEST_F(VertexHelperTest, WritingToAMeshStopsAtTheVertexLimitAfterClearingIt)
{
    struct Case
    {
        int32_t vertices;
        bool written;
    };
    // 64999 is the largest count accepted and 65000 the first refused.
    for (const Case& c : {Case{64999, true}, Case{65000, false}})
    {
        KorvaEngine::Mesh* mesh = KorvaEngine::Mesh::New();
        // An earlier quad that the write must replace (or, when refused, clear).
        m_Helper->ClearAll();
        AppendNumbered(4);
        m_Helper->AppendTriangle(0, 1, 2);
        m_Helper->AppendTriangle(2, 3, 0);
        m_Helper->WriteToMesh(mesh);
        // Confirms that the mesh really holds four vertices, so a later length of 0 proves that it
        // was cleared and not merely never filled.
        ASSERT_EQ(VelmirArrayGetLength(mesh->get_vertices()), 4u);

        m_Helper->ClearAll();
        for (int32_t i = 0; i < c.vertices; ++i)
            m_Helper->AppendSimpleVertex({static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f}, {1, 2, 3, 4},
                                         {0.5f, 0.25f});
        // The triangle uses the last vertex, index 64998 in the accepted case, so the highest
        // index is written too.
        m_Helper->AppendTriangle(0, 1, c.vertices - 1);
        const std::string raised = VertexHelperRaised([&] { m_Helper->WriteToMesh(mesh); });
        EXPECT_EQ(raised, c.written ? "" : "System.ArgumentException") << c.vertices;
        EXPECT_EQ(VelmirArrayGetLength(mesh->get_vertices()), c.written ? static_cast<uintptr_t>(c.vertices) : 0u) << c.vertices;
        EXPECT_EQ(VelmirArrayGetLength(mesh->get_colors32()), c.written ? static_cast<uintptr_t>(c.vertices) : 0u) << c.vertices;
        EXPECT_EQ(VelmirArrayGetLength(mesh->GetIndices(0)), c.written ? 3u : 0u) << c.vertices;
    }
}

TEST_F(VertexHelperTest, AHelperMadeFromAMeshHoldsItsChannelsAndIndices)
{
    AppendNumbered(4);
    m_Helper->AppendTriangle(0, 1, 2);
    m_Helper->AppendTriangle(2, 3, 0);
    // Appending would have zeroed uv2 and uv3, so the last vertex is overwritten through
    // WriteVertex to give those channels something to carry through the mesh.
    m_Helper->WriteVertex(NumberedVertex(3.0f), 3); // uv2 and uv3 (7, 8) and (9, 10) on the last vertex
    KorvaEngine::Mesh* mesh = KorvaEngine::Mesh::New();
    m_Helper->WriteToMesh(mesh);

    VertexHelper* copy = VertexHelper::New(mesh);
    EXPECT_EQ(copy->VertexCount(), 4);
    // Every other attribute stream must match the position count of 4, or reading a vertex by
    // index would run past a shorter one.
    for (VelmirList* list : {copy->m_ColorStream, copy->m_Uv0Stream, copy->m_Uv1Stream, copy->m_Uv2Stream, copy->m_Uv3Stream,
                             copy->m_NormalStream, copy->m_TangentStream})
        EXPECT_EQ(list->_size, 4);
    UIVertex read{};
    copy->ReadVertex(read, 3);
    const UIVertex expected = NumberedVertex(3.0f);
    EXPECT_EQ(read.position.y, expected.position.y);
    EXPECT_EQ(read.color.r, expected.color.r);
    EXPECT_EQ(read.color.a, expected.color.a);
    EXPECT_EQ(read.uv0.x, expected.uv0.x);
    EXPECT_EQ(read.uv1.y, expected.uv1.y);
    EXPECT_EQ(read.uv2.y, 8.0f);
    EXPECT_EQ(read.uv3.x, 9.0f);
    EXPECT_EQ(read.normal.y, 1.0f);
    EXPECT_EQ(read.tangent.z, 1.0f);
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < copy->IndexCount(); ++i)
        indices.push_back(*static_cast<int32_t*>(VelmirListAddressAt(copy->m_IndexStream, i)));
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    // The fixture releases only its own helper, so this second one has to return its lists here.
    copy->ReleaseToPools();
}
} // namespace
} // namespace UITests
