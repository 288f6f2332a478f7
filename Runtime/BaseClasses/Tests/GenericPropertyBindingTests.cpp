// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
uint32_t Crc(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

// Values the test properties read and write, by property.
float s_Range = 0.0f;
float s_Intensity = 0.0f;

float GetRange(Object&)
{
    return s_Range;
}
void SetRange(Object&, float value)
{
    s_Range = value;
}
float GetIntensity(Object&)
{
    return s_Intensity;
}
void SetIntensity(Object&, float value)
{
    s_Intensity = value;
}

// "plumless" and "buckeroo" share one CRC-32.
class GenericPropertyBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Binding.RegisterProperty("m_Range", TypeOf<NonObjectType::Float>(), &GetRange, &SetRange, false);
        m_Binding.RegisterProperty("m_SortingOrder", TypeOf<NonObjectType::Int>(), &GetIntensity, &SetIntensity, true);
        m_Binding.RegisterProperty("plumless", TypeOf<NonObjectType::Float>(), &GetRange, &SetRange, false);
        m_Binding.RegisterProperty("buckeroo", TypeOf<NonObjectType::Bool>(), &GetIntensity, &SetIntensity, true);
    }

    GenericPropertyBinding m_Binding;
    TestThing m_Target{kMemBaseObject};
};
} // namespace

TEST_F(GenericPropertyBindingTest, GeneratedBindingCarriesTheNameHashAndTheWholeNumberFlag)
{
    GenericBinding binding;
    ASSERT_TRUE(m_Binding.GenerateBinding("m_SortingOrder", false, binding));
    EXPECT_EQ(binding.attribute, Crc("m_SortingOrder"));
    EXPECT_EQ(binding.isIntCurve, 1);

    GenericBinding floatBinding;
    ASSERT_TRUE(m_Binding.GenerateBinding("m_Range", false, floatBinding));
    EXPECT_EQ(floatBinding.isIntCurve, 0);

    GenericBinding unknown;
    EXPECT_FALSE(m_Binding.GenerateBinding("m_Colour", false, unknown));
    EXPECT_EQ(unknown.attribute, 0u);
}

TEST_F(GenericPropertyBindingTest, ObjectReferenceCurvesNeverBind)
{
    GenericBinding binding;
    EXPECT_FALSE(m_Binding.GenerateBinding("m_Range", true, binding));

    binding.attribute = Crc("m_Range");
    binding.isPPtrCurve = 1;
    BoundCurve bound;
    bound.bindingData = -1;
    EXPECT_EQ(m_Binding.BindValue(m_Target, binding, bound), nullptr);
    EXPECT_EQ(bound.bindingData, -1);
}

TEST_F(GenericPropertyBindingTest, BoundCurveReadsAndWritesThroughTheRegisteredFunctions)
{
    GenericBinding binding;
    binding.attribute = Crc("m_SortingOrder");
    BoundCurve bound;
    bound.targetObject = &m_Target;
    EXPECT_EQ(m_Binding.BindValue(m_Target, binding, bound), TypeOf<NonObjectType::Int>());
    EXPECT_EQ(bound.bindingData, 1);

    m_Binding.SetFloatValue(bound, 7.0f);
    EXPECT_EQ(s_Intensity, 7.0f);
    s_Intensity = 3.0f;
    EXPECT_EQ(m_Binding.GetFloatValue(bound), 3.0f);

    // Object references and the editing-time conversions do nothing here.
    m_Binding.SetPPtrValue(bound, 42);
    EXPECT_EQ(m_Binding.GetPPtrValue(bound), 0);
    EXPECT_EQ(m_Binding.SerializedPropertyPathToCurveAttribute(m_Target, "m_Range").size(), 0u);
    EXPECT_EQ(m_Binding.CurveAttributeToSerializedPropertyPath(bound).size(), 0u);
}

TEST_F(GenericPropertyBindingTest, NamesSharingACrcResolveToTheFirstRegistered)
{
    ASSERT_EQ(Crc("plumless"), Crc("buckeroo"));

    GenericBinding binding;
    ASSERT_TRUE(m_Binding.GenerateBinding("buckeroo", false, binding));
    EXPECT_EQ(binding.isIntCurve, 0); // the flag of "plumless"
    BoundCurve bound;
    EXPECT_EQ(m_Binding.BindValue(m_Target, binding, bound), TypeOf<NonObjectType::Float>());
    EXPECT_EQ(bound.bindingData, 2);
}

TEST_F(GenericPropertyBindingTest, PropertiesBeyondSixteenAreRefused)
{
    for (int i = m_Binding.GetPropertyCount(); i < GenericPropertyBinding::kMaxProperties; ++i)
        m_Binding.RegisterProperty(("p" + std::to_string(i)).c_str(), TypeOf<NonObjectType::Float>(), &GetRange, &SetRange,
                                   false);
    LogCapture log;

    m_Binding.RegisterProperty("m_Extra", TypeOf<NonObjectType::Float>(), &GetRange, &SetRange, false);

    EXPECT_EQ(m_Binding.GetPropertyCount(), GenericPropertyBinding::kMaxProperties);
    EXPECT_TRUE(log.Contains("Animated property 'm_Extra' not registered: a binding holds at most 16 properties"));
    GenericBinding binding;
    EXPECT_FALSE(m_Binding.GenerateBinding("m_Extra", false, binding));
}
