// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stored forms of the canvas, the canvas group and the canvas renderer, and the repairs of CheckConsistency.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
// The stored fields at depth 1 as "name type byte-size meta-flags".
std::vector<std::string> CanvasTopLevelFields(Object& object)
{
    std::vector<std::string> fields;
    // The space in "1 " matters: it keeps out lines of depth 10 and deeper, which also start with
    // the digit 1. The last word of the line, where the type tree prints the version, is cut off
    // too, so "1 m_Alpha float 4 0 v1" becomes "m_Alpha float 4 0".
    for (const std::string& line : DescribeTypeTree(object, kNoTransferFlags))
        if (line.rfind("1 ", 0) == 0)
            fields.push_back(line.substr(2, line.rfind(' ') - 2));
    return fields;
}

// A canvas stored by an older or the current version with only the channel flags (the reader keeps every other
// field as it is).
struct StoredCanvasChannels
{
    // The defaults describe current data; the test overwrites both values for its cases.
    int version = 3;
    int32_t channels = 7;
    static const char* GetTypeString() { return "Canvas"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version has to be set along with the field, because it decides whether the canvas
        // takes the stored channel flags or replaces them.
        transfer.SetVersion(version);
        transfer.Transfer(channels, "m_AdditionalShaderChannelsFlag");
    }
};
} // namespace

TEST(CanvasTransfer, TypeTreeListsTheFieldsWithTheirLayout)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    // The comparison covers the order as well as the contents, so moving a field, changing its
    // width or changing its flags fails here. The binary layout follows the same order.
    const std::vector<std::string> expected = {
        "m_GameObject PPtr<GameObject> 12 41",
        "m_Enabled UInt8 1 4101",
        "m_RenderMode int 4 0",
        "m_Camera PPtr<Camera> 12 0",
        "m_PlaneDistance float 4 0",
        "m_PixelPerfect bool 1 0",
        "m_ReceivesEvents bool 1 0",
        "m_OverrideSorting bool 1 0",
        "m_OverridePixelPerfect bool 1 0",
        "m_SortingBucketNormalizedSize float 4 0",
        "m_AdditionalShaderChannelsFlag int 4 4000",
        "m_SortingLayerID int 4 800001",
        "m_SortingOrder SInt16 2 1",
        "m_TargetDisplay SInt8 1 1",
    };
    EXPECT_EQ(CanvasTopLevelFields(*canvas), expected);
    // The root line is cut to 9 characters, enough for the depth, the name Base and the start of
    // the type name. The version is searched for separately because it stands further along the
    // line.
    EXPECT_EQ(DescribeTypeTree(*canvas, kNoTransferFlags).front().substr(0, 9), "0 Base Ca");
    EXPECT_NE(DescribeTypeTree(*canvas, kNoTransferFlags).front().find(" v3"), std::string::npos);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST(CanvasTransfer, BinaryFormRoundTrips)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceCamera);
    Camera* camera = CreateUITestCamera("Camera");
    canvas->SetWorldCamera(camera);
    // The values set here differ from those the copy is expected to start with, so a field that is
    // skipped in either direction shows up below.
    canvas->SetPlaneDistance(42.0f);
    canvas->SetPixelPerfect(true);
    canvas->SetAdditionalShaderChannels(9);
    canvas->SetTargetDisplay(3);
    canvas->SetSortingOrder(-7);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*canvas, kNoTransferFlags);
    // With 12 bytes for a reference, the enabled byte ends at 13 and is padded to 16. Mode, camera
    // and plane distance then reach 36, the four bools 40, the next float and two ints 52, the
    // sorting order 54 and the target display 55. Nothing pads the end. The order -7 is stored in
    // 16 bits as 65529, hence the cast.
    const std::vector<uint8_t> expected = ExpectedBytes()
                                              .Reference(canvas->GetGameObjectPtr()->GetInstanceID())
                                              .UInt8(1)
                                              .Align()
                                              .Int(1)
                                              .Reference(camera->GetInstanceID())
                                              .Float(42.0f)
                                              .UInt8(1) // pixel perfect
                                              .UInt8(1) // receives events
                                              .UInt8(0) // override sorting
                                              .UInt8(0) // override pixel perfect
                                              .Float(0.0f)
                                              .Int(9)
                                              .Int(0)
                                              .UInt16(static_cast<uint16_t>(-7))
                                              .UInt8(3)
                                              .Get();
    EXPECT_EQ(bytes, expected);

    // Without the game object link, so that the copy stays on its own object.
    const std::vector<uint8_t> fieldBytes = WriteObjectBytes(*canvas, kTransferSkipHierarchyLinks);
    // The copy starts in another render mode, so the mode checked below can only come from the
    // bytes.
    UI::Canvas* copy = CreateTestCanvas("Copy", UI::kRenderModeWorldSpace);
    // The count of consumed bytes must match the size, here 55 - 12 = 43. A field read with the
    // wrong width would fail this even if the values checked below happened to be right.
    EXPECT_EQ(ReadObjectBytes(*copy, fieldBytes, kTransferSkipHierarchyLinks), fieldBytes.size());
    // This asks for the stored mode. GetRenderMode would also depend on the camera being there.
    EXPECT_EQ(copy->GetOwnRenderMode(), 1);
    EXPECT_EQ(copy->GetPlaneDistance(), 42.0f);
    EXPECT_EQ(copy->GetAdditionalShaderChannels(), 9);
    EXPECT_EQ(copy->GetTargetDisplay(), 3);
    EXPECT_EQ(copy->GetSortingOrder(), -7);
    // Skipping the hierarchy links drops the game object reference but keeps the camera, which is
    // an ordinary field.
    EXPECT_EQ(copy->GetWorldCamera(), camera);
    DestroyUITestObject(copy->GetGameObjectPtr());
    DestroyUITestObject(canvas->GetGameObjectPtr());
    DestroyUITestObject(camera->GetGameObjectPtr());
}

TEST(CanvasTransfer, OlderDataReadsTheChannelFlagsAs25)
{
    struct Case
    {
        const char* name;
        int version;
        int32_t stored;
        int32_t expected;
    };
    // The stored 7 in the first case also tells replacing from merging: 7 combined with 25 bit by
    // bit would give 31. The second case shows that a stored 0 is replaced as well.
    const Case cases[] = {
        {"version 2 ignores what was stored", 2, 7, UI::kCanvasChannelsOfVersion2},
        {"version 1 as well", 1, 0, UI::kCanvasChannelsOfVersion2},
        {"version 3 keeps the stored flags", 3, 7, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new canvas for each case keeps the flags read by one case from passing the check of
        // the next.
        UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeWorldSpace);
        StoredCanvasChannels stored;
        stored.version = c.version;
        stored.channels = c.stored;
        ReadFromStoredLayout(stored, *canvas);
        EXPECT_EQ(canvas->GetAdditionalShaderChannels(), c.expected);
        DestroyUITestObject(canvas->GetGameObjectPtr());
    }
}

TEST(CanvasTransfer, GroupAndRendererFieldsRoundTrip)
{
    GameObject* object = CreateUITestObject("Object");
    UI::CanvasGroup* group = AddTestCanvasGroup(object, 0.25f);
    group->SetIgnoreParentGroups(true);
    const std::vector<std::string> groupFields = {
        "m_GameObject PPtr<GameObject> 12 41", "m_Enabled UInt8 1 4101",           "m_Alpha float 4 0", "m_Interactable bool 1 0",
        "m_BlocksRaycasts bool 1 0",           "m_IgnoreParentGroups bool 1 4000",
    };
    EXPECT_EQ(CanvasTopLevelFields(*group), groupFields);
    const std::vector<uint8_t> groupBytes = WriteObjectBytes(*group, kNoTransferFlags);
    // The three bools end at 12 + 4 + 4 + 3 = 23 and are padded to 24. Unlike the canvas, the
    // group does align its end.
    EXPECT_EQ(groupBytes, ExpectedBytes()
                              .Reference(object->GetInstanceID())
                              .UInt8(1)
                              .Align()
                              .Float(0.25f)
                              .UInt8(1)
                              .UInt8(1)
                              .UInt8(1)
                              .Align()
                              .Get());

    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(object);
    renderer->SetCullTransparentMesh(true);
    // The renderer has no enabled field, so its flag directly follows the game object reference.
    const std::vector<std::string> rendererFields = {"m_GameObject PPtr<GameObject> 12 41",
                                                     "m_CullTransparentMesh bool 1 800000"};
    EXPECT_EQ(CanvasTopLevelFields(*renderer), rendererFields);
    const std::vector<uint8_t> rendererBytes = WriteObjectBytes(*renderer, kNoTransferFlags);
    // One byte after the component's reference, no alignment.
    EXPECT_EQ(rendererBytes, ExpectedBytes().Reference(object->GetInstanceID()).UInt8(1).Get());

    GameObject* other = CreateUITestObject("Other");
    // The copy starts with alpha 1, so the 0.25 below must have been read.
    UI::CanvasGroup* groupCopy = AddTestCanvasGroup(other, 1.0f);
    ReadObjectBytes(*groupCopy, WriteObjectBytes(*group, kTransferSkipHierarchyLinks), kTransferSkipHierarchyLinks);
    EXPECT_EQ(groupCopy->GetAlpha(), 0.25f);
    EXPECT_TRUE(groupCopy->GetIgnoreParentGroups());
    UI::CanvasRenderer* rendererCopy = AddTestCanvasRenderer(other);
    const std::vector<uint8_t> rendererFieldBytes = WriteObjectBytes(*renderer, kTransferSkipHierarchyLinks);
    // Of the 13 bytes above, the 12 of the reference are gone.
    EXPECT_EQ(rendererFieldBytes.size(), 1u);
    EXPECT_EQ(ReadObjectBytes(*rendererCopy, rendererFieldBytes, kTransferSkipHierarchyLinks), 1u);
    EXPECT_TRUE(rendererCopy->GetCullTransparentMesh());
    DestroyUITestObject(other);
    DestroyUITestObject(object);
}

TEST(CanvasTransfer, CheckConsistencyRepairsStoredValues)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    // The setter accepts 0.0005, while CheckConsistency has the higher lower bound of 0.001. The
    // first check pins the value before the repair, so the second proves that the repair raised
    // it.
    canvas->SetScaleFactor(0.0005f);
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 0.0005f);
    canvas->CheckConsistency();
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 0.001f);

    GameObject* object = CreateUITestObject("Grouped");
    UI::CanvasGroup* group = AddTestCanvasGroup(object, 1.0f);
    // The alpha is patched into the bytes so that it reaches the group without passing its setter.
    // Without the link the enabled byte is at 0, its padding at 1 to 3 and the alpha at 4 to 7.
    std::vector<uint8_t> bytes = WriteObjectBytes(*group, kTransferSkipHierarchyLinks);
    const std::vector<uint8_t> alpha = ExpectedBytes().Float(1.5f).Get();
    std::copy(alpha.begin(), alpha.end(), bytes.begin() + 4); // the alpha follows the aligned enabled byte
    ReadObjectBytes(*group, bytes, kTransferSkipHierarchyLinks);
    // Reading keeps the value out of range; bringing it back to 1 is left to CheckConsistency.
    EXPECT_EQ(group->GetAlpha(), 1.5f);
    group->CheckConsistency();
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    // A stored NaN reads as the default alpha.
    const std::vector<uint8_t> notANumber = ExpectedBytes().Float(std::nanf("")).Get();
    std::copy(notANumber.begin(), notANumber.end(), bytes.begin() + 4);
    ReadObjectBytes(*group, bytes, kTransferSkipHierarchyLinks);
    group->CheckConsistency();
    // This check cannot pass by accident with a NaN still in place, since a NaN compares unequal
    // to everything.
    EXPECT_EQ(group->GetAlpha(), 1.0f);

    // A canvas on an object with a plain transform gets a rect transform.
    GameObject* plain = CreateGameObjectWithComponents(core::string("Plain"), "Transform", nullptr);
    UI::Canvas* plainCanvas = static_cast<UI::Canvas*>(AddComponentByName(*plain, "Canvas", nullptr));
    ASSERT_NE(plainCanvas, nullptr);
    // Adding the canvas by name leaves the repair to this explicit call, after which the object is
    // asked for its rect transform anew.
    plainCanvas->CheckConsistency();
    EXPECT_NE(plain->FindComponentOfType(TypeOf<UI::RectTransform>()), nullptr);
    DestroyUITestObject(plain);
    DestroyUITestObject(object);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}
