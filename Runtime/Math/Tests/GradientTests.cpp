// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Gradient.h"

// Checks the default gradient, the repair of gradients with fewer than two keys, the create and
// destroy bindings, and the version upgrade of BitField. Colour and alpha keys have separate
// counts and times but share the m_Keys slots, so each repair must touch only its own part.
TEST(Gradient, DefaultIsTwoOpaqueWhiteKeys)
{
    const Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Mode, 0);
    EXPECT_EQ(g.m_Keys[0], ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(g.m_Keys[1], ColorRGBAf(1, 1, 1, 1));
    // Times are 16-bit fractions of the gradient, with 65535 as its end.
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    for (int i = 2; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(g.m_Keys[i], ColorRGBAf(0, 0, 0, 0));
        EXPECT_EQ(g.m_ColorTimes[i], 0);
        EXPECT_EQ(g.m_AlphaTimes[i], 0);
    }
}

TEST(Gradient, RepairsFillInMissingKeys)
{
    Gradient g;
    g.m_NumColorKeys = 1;
    g.m_NumAlphaKeys = 0;
    g.m_Keys[0] = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.4f);
    g.m_Keys[1] = ColorRGBAf(9, 9, 9, 9);
    g.m_ColorTimes[0] = 100;
    g.m_ColorTimes[1] = 200;
    g.m_AlphaTimes[1] = 300;
    // A single key is spread over the whole gradient: slot 0 is copied to slot 1 and the times 100
    // and 200 become 0 and 65535.
    g.RepairColorKeys();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_Keys[1], g.m_Keys[0]);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    // Makes the two alphas differ, so that the copy of 0.4 from slot 0 becomes visible.
    g.m_Keys[1].a = 0.9f;
    g.RepairAlphaKeys();
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[1].a, 0.4f);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);

    // Two or more keys are left alone.
    Gradient full;
    full.m_NumColorKeys = 3;
    full.m_ColorTimes[1] = 5;
    full.RepairColorKeys();
    EXPECT_EQ(full.m_ColorTimes[1], 5);
}

TEST(Gradient, BindingsCreateAndDestroyDefaultGradients)
{
    // The caller owns the new gradient and must hand it to Cleanup, which also accepts null.
    Gradient* g = Gradient_Bindings::Init();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_NumColorKeys, 2);
    Gradient_Bindings::Cleanup(g);
    Gradient_Bindings::Cleanup(nullptr);
}

TEST(BitField, Version1UpgradeSetsUpperBitsWhenBit5IsSet)
{
    struct Case
    {
        uint32_t stored, expected;
    };
    // Bit 5 is 0x20. When it is set the upper 16 bits all become 1 and the lower 16 stay: 0x10021
    // turns into 0xFFFF0021. 0x1F lacks the bit and does not change.
    const Case kCases[] = {{0x20, 0xFFFF0020u}, {0x1F, 0x1F}, {0x0, 0x0}, {0x10021, 0xFFFF0021u}};
    for (const Case& c : kCases)
    {
        BitField field;
        field.m_Bits = c.stored;
        field.UpgradeFromVersion1();
        EXPECT_EQ(field.m_Bits, c.expected) << std::hex << c.stored;
    }
    EXPECT_EQ(BitField::kVersion, 2);
}
