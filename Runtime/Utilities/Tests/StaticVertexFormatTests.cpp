// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Utilities/StaticVertexFormat.h"

namespace
{
// Declared before `main`, like the formats of rendering units.
StaticVertexFormat s_WarmupFormat(0x3F);

// Stands in for the mesh system's format manager: one distinct address per resolved declaration.
std::vector<const StaticVertexFormat*> s_Resolved;
// Only the addresses of these bytes matter. They are compared as VertexFormat pointers and must
// never be read through. One byte per possible declaration is enough to keep them distinct.
alignas(16) unsigned char s_FakeFormats[StaticVertexFormat::kMaxStaticVertexFormats];

// The index is taken after the push, so the first declaration gets element 0 and the next gets
// element 1. The list must be emptied before each resolving run, or the indices go on from the
// last one.
VertexFormat* FakeResolve(const StaticVertexFormat& declaration)
{
    s_Resolved.push_back(&declaration);
    return reinterpret_cast<VertexFormat*>(&s_FakeFormats[s_Resolved.size() - 1]);
}

// Searches by address, not by mask, since two declarations may share a mask. Answers -1 when the
// declaration isn't registered.
int IndexOf(const StaticVertexFormat* declaration)
{
    for (int i = 0; i < GetStaticVertexFormatCount(); ++i)
    {
        if (GetStaticVertexFormat(i) == declaration)
            return i;
    }
    return -1;
}
} // namespace

TEST(StaticVertexFormat, DeclarationRecordsItsMaskAndRegistersUnresolved)
{
    // Asks only that the format is listed, not where: the order in which static objects of
    // different source files are set up isn't fixed by the language.
    EXPECT_GE(IndexOf(&s_WarmupFormat), 0);
    EXPECT_EQ(s_WarmupFormat.GetChannelMask(), 0x3Fu);
    EXPECT_FALSE(s_WarmupFormat.HasExplicitLayout());
    for (int i = 0; i < StaticVertexFormat::kExplicitLayoutSize; ++i)
        EXPECT_EQ(s_WarmupFormat.GetExplicitLayout()[i], 0) << i;
    EXPECT_EQ(s_WarmupFormat.GetVertexFormat(), nullptr);
}

TEST(StaticVertexFormat, GraphicsStartResolvesEveryDeclarationAndShutdownClearsThem)
{
    s_Resolved.clear();
    ResolveStaticVertexFormats(&FakeResolve);

    // Fatal on a mismatch, because the loop below uses the same count to index the list.
    ASSERT_EQ(static_cast<int>(s_Resolved.size()), GetStaticVertexFormatCount());
    for (int i = 0; i < GetStaticVertexFormatCount(); ++i)
    {
        // Declarations are resolved in the order they are listed, which is what lets index i name
        // both the declaration and its fake format.
        EXPECT_EQ(s_Resolved[i], GetStaticVertexFormat(i));
        EXPECT_EQ(GetStaticVertexFormat(i)->GetVertexFormat(), reinterpret_cast<VertexFormat*>(&s_FakeFormats[i]));
    }

    // Also leaves the shared declarations unresolved again, as the test above expects if it runs
    // after this one.
    ClearStaticVertexFormats();
    for (int i = 0; i < GetStaticVertexFormatCount(); ++i)
        EXPECT_EQ(GetStaticVertexFormat(i)->GetVertexFormat(), nullptr);
}
