// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The binding metadata attributes: the argument checks of their constructors, the qualified class name, the
// free-function flag, and the formatting helper.
#include "Managed/KorvaEngine/CoreModule/BindingAttributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace BindingAttributesTests
{
namespace
{
using namespace KorvaEngine::Bindings;

template <class T> T* NewAttribute(const char* name)
{
    VelmirClass* klass =
        VelmirClassFromName(VelmirClassGetImage(KorvaEngine::GetCoreModuleClasses().object), "KorvaEngine.Bindings", name);
    EXPECT_NE(klass, nullptr) << name;
    return static_cast<T*>(VelmirObjectNew(klass));
}

// The class and parameter name of the argument error `construct` raised; empty when it raised none.
std::string ArgumentError(const std::function<void()>& construct)
{
    try
    {
        construct();
    }
    catch (const VelmirRaisedException& raised)
    {
        auto* exception = static_cast<VelmirArgumentException*>(raised.GetException());
        return std::string(VelmirClassGetName(VelmirObjectGetClass(exception))) + " " +
               VelmirStringToUTF8(exception->m_ParamName);
    }
    return std::string();
}

class BindingAttributesTest : public CoreModuleTests::CoreModuleTest
{
};

// Runs the registered constructor of `attribute` that takes `arguments`, as reflection does; no exception.
void ConstructByReflection(VelmirObject* attribute, std::vector<VelmirObject*> arguments)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(VelmirObjectGetClass(attribute), &iterator))
    {
        if (std::string(VelmirMethodGetName(method)) != ".ctor" ||
            VelmirMethodGetParamCount(method) != static_cast<int>(arguments.size()))
            continue;
        VelmirException* exception = nullptr;
        VelmirRuntimeInvokeConvertArgs(method, attribute, arguments.data(), static_cast<int>(arguments.size()), &exception);
        EXPECT_EQ(exception, nullptr);
        return;
    }
    ADD_FAILURE() << "no constructor with " << arguments.size() << " arguments";
}

TEST_F(BindingAttributesTest, NamesAreCheckedForNullAndEmptyNamingTheParameter)
{
    struct Case
    {
        std::function<void(VelmirString*)> construct;
        const char* parameter;
    };
    const Case cases[] = {
        {[](VelmirString* s) { NewAttribute<BindingHeaderAttribute>("BindingHeaderAttribute")->Construct(s); }, "header"},
        {[](VelmirString* s) { NewAttribute<BindingNameAttribute>("BindingNameAttribute")->Construct(s); }, "name"},
        {[](VelmirString* s) { NewAttribute<BindingMethodAttribute>("BindingMethodAttribute")->Construct(s); }, "name"},
        {[](VelmirString* s) { NewAttribute<BindingTypeAttribute>("BindingTypeAttribute")->Construct(s); }, "header"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ArgumentError([&] { c.construct(nullptr); }), std::string("ArgumentNullException ") + c.parameter);
        EXPECT_EQ(ArgumentError([&] { c.construct(VelmirStringNew("")); }), std::string("ArgumentException ") + c.parameter);
        EXPECT_EQ(ArgumentError([&] { c.construct(VelmirStringNew("Runtime/Math/Vector3")); }), "");
    }
}

TEST_F(BindingAttributesTest, TheAttributesStoreWhatTheirConstructorsSay)
{
    auto* klass = NewAttribute<BindingClassAttribute>("BindingClassAttribute");
    klass->Construct(VelmirStringNew("AABB"));
    EXPECT_EQ(VelmirStringToUTF8(klass->qualifiedName), "::Korva::AABB");

    auto* free = NewAttribute<BindingFreeFunctionAttribute>("BindingFreeFunctionAttribute");
    free->ConstructFree(VelmirStringNew("Coroutine::CleanupCoroutineGC"), true);
    EXPECT_TRUE(free->freeFunction);
    EXPECT_TRUE(free->threadSafe);

    auto* property = NewAttribute<BindingPropertyAttribute>("BindingPropertyAttribute");
    property->ConstructProperty(VelmirStringNew("left"), false, 1);
    EXPECT_EQ(property->targetKind, 1);
    EXPECT_FALSE(property->freeFunction);

    auto* conditional = NewAttribute<BindingConditionalAttribute>("BindingConditionalAttribute");
    conditional->Construct(VelmirStringNew("PLATFORM_IPHONE"));
    EXPECT_TRUE(conditional->enabled);
}

TEST_F(BindingAttributesTest, MarkersBuiltByReflectionSetTheirOneFlag)
{
    auto* owned = NewAttribute<BindingOwnedResultAttribute>("BindingOwnedResultAttribute");
    ConstructByReflection(owned, {});
    EXPECT_TRUE(owned->owned);
    owned->set_owned(false);
    EXPECT_FALSE(owned->owned);

    auto* level = NewAttribute<BindingCallLevelAttribute>("BindingCallLevelAttribute");
    ConstructByReflection(level, {});
    EXPECT_EQ(level->level, 1);

    ConstructByReflection(NewAttribute<BindingOmitAttribute>("BindingOmitAttribute"), {});
    ConstructByReflection(NewAttribute<BindingRemarkAttribute>("BindingRemarkAttribute"), {VelmirStringNew("for readers")});
}

TEST_F(BindingAttributesTest, FormatForwardsToTheBaseLibrary)
{
    VelmirArray* arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 2);
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(void*), 0)) = VelmirStringNew("shot");
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(void*), 1)) = VelmirStringNew("png");
    EXPECT_EQ(VelmirStringToUTF8(BindingsFormat::Format(VelmirStringNew("{0}.{1}"), arguments)), "shot.png");
}
} // namespace
} // namespace BindingAttributesTests
