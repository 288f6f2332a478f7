// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The transition records: defaults, the approximate equality of the colours and the trigger names.
#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/UI/SelectionTransitions.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace UITests
{
namespace
{
using KorvaUI::TransitionColors;

// Adds nothing to UITest; the separate name only groups these tests, so shared setup belongs in
// UITest rather than here.
class SelectionTransitionsTest : public UITest
{
};

TEST_F(SelectionTransitionsTest, DefaultsAreTheEightBitGreysOverTwoHundredFiftyFive)
{
    const TransitionColors colors = TransitionColors::Default();
    // Each check reads a different channel of a different colour. They compare exactly, so the
    // defaults must come from the same float division, 245 / 255 and so on, not from rounded
    // decimals such as 0.96.
    EXPECT_EQ(colors.normalColor.r, 1.0f);
    EXPECT_EQ(colors.highlightedColor.g, 245.0f / 255.0f);
    EXPECT_EQ(colors.pressedColor.b, 200.0f / 255.0f);
    EXPECT_EQ(colors.disabledColor.a, 128.0f / 255.0f);
    EXPECT_EQ(colors.colorMultiplier, 1.0f);
    EXPECT_EQ(colors.fadeDuration, 0.1f);
}

TEST_F(SelectionTransitionsTest, ColoursCompareApproximatelyAndTimesExactly)
{
    const TransitionColors base = TransitionColors::Default();
    TransitionColors nearly = base;
    // Near 200 / 255 = 0.784 neighbouring floats lie about 6e-8 apart, so adding 1e-6 really
    // changes the channel and the comparison has to tolerate it.
    nearly.pressedColor.g += 1e-6f;
    EXPECT_TRUE(TransitionColors::op_Equality(base, nearly));
    EXPECT_FALSE(TransitionColors::op_Inequality(base, nearly));

    TransitionColors slower = base;
    slower.fadeDuration += 0.001f;
    EXPECT_FALSE(TransitionColors::op_Equality(base, slower));
    TransitionColors brighter = base;
    // The same 1e-6 that a colour channel tolerates makes the multiplier unequal: floats just
    // above 1 are about 1.2e-7 apart, so the sum does not round back to 1.
    brighter.colorMultiplier = 1.0f + 1e-6f;
    EXPECT_FALSE(base.Equals(brighter));
    TransitionColors tinted = base;
    tinted.disabledColor.r = 0.0f;
    EXPECT_TRUE(TransitionColors::op_Inequality(base, tinted));
}

TEST_F(SelectionTransitionsTest, EqualityWithAnObjectNeedsABoxedRecord)
{
    TransitionColors base = TransitionColors::Default();
    TransitionColors nearly = base;
    nearly.normalColor.a -= 1e-6f;
    // The boxed record differs by 1e-6 in one alpha, so this overload must apply the colours'
    // tolerance as well, not compare bytes.
    EXPECT_TRUE(base.Equals(VelmirValueBox(KorvaUI::GetUIClasses().transitionColors, &nearly)));
    // A box of another class is unequal whatever it holds; the class has to be checked before the
    // contents are read as a record.
    EXPECT_FALSE(base.Equals(VelmirValueBox(KorvaEngine::GetCoreModuleClasses().color, &base.normalColor)));
    // The typed null selects the object overload, which answers false instead of raising.
    EXPECT_FALSE(base.Equals(static_cast<VelmirObject*>(nullptr)));
}

TEST_F(SelectionTransitionsTest, TriggersStartWithOneNamePerStateAndOldKeysReadIntoTheirFields)
{
    KorvaUI::TransitionTriggers* triggers = KorvaUI::TransitionTriggers::New();
    EXPECT_EQ(VelmirStringToUTF8(triggers->get_normalTrigger()), "Normal");
    EXPECT_EQ(VelmirStringToUTF8(triggers->get_highlightedTrigger()), "Highlighted");
    EXPECT_EQ(VelmirStringToUTF8(triggers->get_pressedTrigger()), "Pressed");
    EXPECT_EQ(VelmirStringToUTF8(triggers->get_disabledTrigger()), "Disabled");

    const auto formerKeys = [](const char* type, const char* field)
    {
        std::string keys;
        // Every former name is followed by a semicolon in the order found, so the expected strings
        // fix the number and the order of the names, not just their presence.
        for (const FieldNameConversion& conversion : FindFieldNameConversions(type, field))
            keys += std::string(conversion.oldName) + ";";
        return keys;
    };
    EXPECT_EQ(formerKeys("TransitionTriggers", "m_HighlightedTrigger"), "highlightedTrigger;m_SelectedTrigger;");
    EXPECT_EQ(formerKeys("TransitionColors", "highlightedColor"), "m_SelectedColor;");
}
} // namespace
} // namespace UITests
