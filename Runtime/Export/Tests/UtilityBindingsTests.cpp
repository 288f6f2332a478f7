// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/UtilityBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Managed/KorvaEngine/CoreModule/PlayerConnection.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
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

namespace
{
// Exercises a group of small script-facing helpers: the player connection, list and type-size
// utilities, rect offsets, sorting layers and system information. The fixture registers the core
// module, creates the domain, opens the assembly and then registers the bindings. Most tests call
// the script classes, while the later ones look up or replace internal calls by name. An expected
// managed exception is caught here and flattened to "Namespace.Class: message"; the call is a
// plain function pointer, so a lambda must capture nothing and gets its state through the
// argument.
std::optional<std::string> RaisedClass(void (*call)(void*), void* argument)
{
    try
    {
        call(argument);
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass) + ": " +
               (raised.GetException()->m_Message != nullptr ? VelmirStringToUTF8(raised.GetException()->m_Message) : "");
    }
    return std::nullopt;
}

// Gives the managed type object of a class, the form in which the UnsafeUtility calls take their
// type.
VelmirObject* SystemType(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

class UtilityBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes before the domain opens the assembly by name, and the assembly is
        // open before the bindings are added.
        KorvaEngine::RegisterCoreModuleAssembly();
        VelmirDomain* domain = VelmirInitializeRootDomain("UtilityBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterUtilityBindings();
    }
    void TearDown() override { VelmirRuntimeShutdown(); }
};

TEST_F(UtilityBindingsTest, ThePlayerConnectionIsNeverConnectedAndDropsEveryCall)
{
    auto* connection = static_cast<KorvaEngine::PlayerConnectionInternal*>(
        VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().playerConnectionInternal));
    EXPECT_FALSE(connection->IsConnected());
    const KorvaEngine::MessageTypeId id{1, 2};
    connection->Initialize();
    connection->RegisterInternal(id);
    connection->SendMessage(id, VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), 3), 0);
    connection->Poll();
    connection->UnregisterInternal(id);
    connection->DisconnectAll();
    // Asked again after the whole sequence, because neither Initialize nor a registered message
    // may bring up a connection.
    EXPECT_FALSE(connection->IsConnected());
}

TEST_F(UtilityBindingsTest, ExtractArrayFromListReturnsTheBackingArray)
{
    // A null list gives a null array and raises nothing.
    EXPECT_EQ(KorvaEngine::NoAllocHelpers::ExtractArrayFromList(nullptr), nullptr);
    VelmirList* list =
        VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirCorlibType(kVelmirCorlibString)}));
    VelmirString* text = VelmirStringNew("kept");
    VelmirListAdd(list, &text);
    VelmirArray* items = KorvaEngine::NoAllocHelpers::ExtractArrayFromList(list);
    // The same array object is expected, not a copy, so a caller that writes to it changes the
    // list itself.
    EXPECT_EQ(items, list->_items);
    // Strings are references, so the element stride is the size of a pointer.
    EXPECT_EQ(*static_cast<VelmirString**>(VelmirArrayAddressAt(items, sizeof(VelmirString*), 0)), text);
}

TEST_F(UtilityBindingsTest, SizeOfIsTheInstanceSizeWithoutTheHeader)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    // Three floats of 4 bytes each make 12.
    EXPECT_EQ(KorvaEngine::UnsafeUtility::SizeOf(SystemType(c.vector3)), 12);
    // The size of a reference class is taken from the runtime, less the 16 bytes of the object
    // header, so the check still holds when the class gains a field.
    EXPECT_EQ(KorvaEngine::UnsafeUtility::SizeOf(SystemType(c.display)),
              static_cast<int32_t>(VelmirClassInstanceSize(c.display)) - 16);
    EXPECT_TRUE(KorvaEngine::UnsafeUtility::IsBlittable(SystemType(c.vector3)));
    std::optional<std::string> raised = RaisedClass([](void*) { KorvaEngine::UnsafeUtility::SizeOf(nullptr); }, nullptr);
    ASSERT_TRUE(raised.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests the class
    // name and leaves the message open.
    EXPECT_EQ(raised->rfind("System.ArgumentNullException", 0), 0u);
}

TEST_F(UtilityBindingsTest, RectOffsetsKeepFourSidesInTheirRecord)
{
    // The count covers all live records, so the test compares with the value at its start instead
    // of assuming 0.
    const int before = GetLiveRectOffsetRecordCount();
    KorvaEngine::RectOffset* offset = KorvaEngine::RectOffset::New();
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(GetLiveRectOffsetRecordCount(), before + 1);
    EXPECT_EQ(offset->get_left(), 0);
    EXPECT_EQ(offset->get_bottom(), 0);
    offset->set_left(1);
    offset->set_right(2);
    offset->set_top(3);
    offset->set_bottom(4);
    // Reads the native record directly, which shows that each setter reached its own field. Four
    // different values would reveal two swapped sides.
    const RectOffsetRecord* record = static_cast<const RectOffsetRecord*>(offset->m_Ptr);
    EXPECT_EQ(record->left, 1);
    EXPECT_EQ(record->right, 2);
    EXPECT_EQ(record->top, 3);
    EXPECT_EQ(record->bottom, 4);
    // Horizontal is left plus right, 1 + 2 = 3, and vertical is top plus bottom, 3 + 4 = 7.
    EXPECT_EQ(offset->get_horizontal(), 3);
    EXPECT_EQ(offset->get_vertical(), 7);
    EXPECT_EQ(VelmirStringToUTF8(offset->ToString()), "RectOffset (l:1 r:2 t:3 b:4)");

    // Destroying the offset releases its record at once, without waiting for the managed object to
    // be collected.
    offset->Destroy();
    EXPECT_EQ(GetLiveRectOffsetRecordCount(), before);
    // The managed object is still there but has no record any more, so a getter must raise instead
    // of reading released memory.
    std::optional<std::string> raised =
        RaisedClass([](void* self) { static_cast<KorvaEngine::RectOffset*>(self)->get_left(); }, offset);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->rfind("System.ArgumentNullException", 0), 0u);
}
} // namespace

namespace
{
// The queries the UI event system makes: without a tag manager every layer sorts at 0, and this system reports no
// desktop operating-system family.
TEST_F(UtilityBindingsTest, SortingLayerValuesAndTheOperatingSystemFamily)
{
    using Query = int32_t (*)(int32_t);
    using Family = int32_t (*)();
    // The cast is unchecked, so the function types above have to match the registered bindings
    // exactly.
    const auto layerValue = reinterpret_cast<Query>(VelmirLookupInternalCall("KorvaEngine.SortingLayer::GetLayerValueFromID"));
    const auto family = reinterpret_cast<Family>(VelmirLookupInternalCall("KorvaEngine.SystemInfo::GetOperatingSystemFamily"));
    ASSERT_NE(layerValue, nullptr);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(layerValue(12345), 0);
    EXPECT_EQ(family(), 0);
}

// The answer depends on the id, so a correct result proves that the argument went in and the value
// came back.
int32_t StandInLayerValue(int32_t id)
{
    return id - 100;
}

// A value other than 0 is needed, since 0 is what the registered binding answers.
int32_t StandInFamily()
{
    return 3;
}

// The script classes ask these bindings and return their answers unchanged.
TEST_F(UtilityBindingsTest, TheScriptSortingLayerAndSystemInformationCallTheirBindings)
{
    // These replace the entries that SetUp registered under the same names. The registered binding
    // answers 0 for a layer, so 4242 - 100 = 4142 can come only from the replacement.
    VelmirAddInternalCall("KorvaEngine.SortingLayer::GetLayerValueFromID", reinterpret_cast<const void*>(&StandInLayerValue));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::GetOperatingSystemFamily", reinterpret_cast<const void*>(&StandInFamily));
    EXPECT_EQ(KorvaEngine::SortingLayer::GetLayerValueFromID(4242), 4142);
    // A negative id must keep its sign on the way through: -7 - 100 = -107.
    EXPECT_EQ(KorvaEngine::SortingLayer::GetLayerValueFromID(-7), -107);
    EXPECT_EQ(KorvaEngine::SystemInfo::get_operatingSystemFamily(), 3);
}
} // namespace
