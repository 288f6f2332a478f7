// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Object.h"

#include <functional>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Object;

// Stand-ins for the engine's object bindings: they record their arguments and do what the engine does to the
// wrapper.
struct BindingLog
{
    int destroyCalls = 0;
    // Starts at -1 so that the 0 which the one-argument Destroy is expected to pass shows up as a
    // recorded value.
    float destroyDelay = -1.0f;
    int destroyImmediateCalls = 0;
    // Starts as true, the opposite of what the one-argument DestroyImmediate passes, so the check
    // for false fails if the binding was not reached.
    bool allowDestroyingAssets = true;
    int cloneCalls = 0;
    // CloneSingleBinding hands this back unchanged, so a test sets it before it calls Instantiate;
    // until then the clone is null.
    Object* cloneResult = nullptr;
};
BindingLog s_Log;

// Records the call but leaves m_CachedPtr alone, so one wrapper can go through Destroy twice and
// still be live for DestroyImmediate afterwards.
void DestroyBinding(Object* object, float t)
{
    ++s_Log.destroyCalls;
    s_Log.destroyDelay = t;
    (void)object;
}

void DestroyImmediateBinding(Object* object, bool allowDestroyingAssets)
{
    ++s_Log.destroyImmediateCalls;
    s_Log.allowDestroyingAssets = allowDestroyingAssets;
    // The engine destroys the native object and clears the wrapper's pointer.
    if (object != nullptr)
        object->m_CachedPtr = nullptr;
}

// Ignores the source and returns whatever the test put in cloneResult, which lets a test choose
// between a live and a dead clone.
Object* CloneSingleBinding(Object*)
{
    ++s_Log.cloneCalls;
    return s_Log.cloneResult;
}

class ObjectTest : public CoreModuleTest
{
protected:
    // Binds just the three calls that these tests make through the engine. GetName, SetName,
    // set_hideFlags and FindObjectFromInstanceID stay unbound here, and the missing-method test
    // depends on that.
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        // The log is shared by the whole file, so it is replaced before each test; otherwise a
        // count such as destroyCalls == 1 would depend on which tests ran earlier.
        s_Log = BindingLog{};
        VelmirAddInternalCall("KorvaEngine.Object::Destroy", reinterpret_cast<const void*>(&DestroyBinding));
        VelmirAddInternalCall("KorvaEngine.Object::DestroyImmediate", reinterpret_cast<const void*>(&DestroyImmediateBinding));
        VelmirAddInternalCall("KorvaEngine.Object::Internal_CloneSingle", reinterpret_cast<const void*>(&CloneSingleBinding));
    }

    // Gives a wrapper whose m_CachedPtr is set, so it compares unequal to null until a test or
    // DestroyImmediateBinding clears that pointer.
    Object* NewObject() { return NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().object); }
};

// A wrapper with a null m_CachedPtr has to behave like null in both operand orders and in the
// conversion to bool, although the managed object itself still exists and can be used.
TEST_F(ObjectTest, DestroyedWrapperComparesEqualToNull)
{
    Object* a = NewObject();
    Object* b = NewObject();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(Object::op_Equality(nullptr, nullptr));
    EXPECT_FALSE(Object::op_Equality(a, nullptr));
    EXPECT_TRUE(Object::op_Implicit(a));
    EXPECT_FALSE(Object::op_Implicit(nullptr));

    // Taken while the object is alive, to be compared with the hash after DestroyImmediate has
    // cleared the pointer.
    const int32_t hash = a->GetHashCode();
    Object::DestroyImmediate(a);
    EXPECT_EQ(a->m_CachedPtr, nullptr);
    EXPECT_TRUE(Object::op_Equality(a, nullptr));
    EXPECT_TRUE(Object::op_Equality(nullptr, a));
    EXPECT_FALSE(Object::op_Inequality(a, nullptr));
    EXPECT_FALSE(Object::op_Implicit(a));
    // Distinct wrappers are never equal, dead or alive; the hash does not depend on the native object.
    EXPECT_FALSE(Object::op_Equality(a, b));
    EXPECT_TRUE(Object::op_Equality(a, a));
    EXPECT_EQ(a->GetHashCode(), hash);
}

// Equals follows the same null rule as op_Equality, but it takes any managed object, so it must
// also cope with arguments that are not engine objects.
TEST_F(ObjectTest, EqualsAcceptsOnlyEngineObjects)
{
    Object* live = NewObject();
    Object* dead = NewObject();
    dead->m_CachedPtr = nullptr;
    // A string is a valid managed object of an unrelated class; the answer is false, not a raised
    // cast error.
    EXPECT_FALSE(live->Equals(VelmirStringNew("name")));
    EXPECT_FALSE(live->Equals(nullptr));
    // The receiver is dead but not a null reference, so the call works and reports equality with
    // null; the live wrapper above reports the opposite.
    EXPECT_TRUE(dead->Equals(nullptr));
    EXPECT_TRUE(live->Equals(live));
    EXPECT_FALSE(live->Equals(dead));
    // Subclasses are engine objects too.
    Object* behaviour = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().scriptBehaviour);
    EXPECT_FALSE(live->Equals(behaviour));
    EXPECT_TRUE(behaviour->Equals(behaviour));
}

// The short forms forward to the same bindings as the long ones: Destroy fills in a delay of 0,
// DestroyImmediate fills in false for allowDestroyingAssets.
TEST_F(ObjectTest, DestroyFormsPassTheirDefaults)
{
    Object* object = NewObject();
    Object::Destroy(object);
    EXPECT_EQ(s_Log.destroyCalls, 1);
    EXPECT_EQ(s_Log.destroyDelay, 0.0f);
    // A second call with an explicit delay shows that the 0 above came from the short form and is
    // not a fixed value.
    Object::Destroy(object, 2.5f);
    EXPECT_EQ(s_Log.destroyDelay, 2.5f);
    Object::DestroyImmediate(object);
    EXPECT_EQ(s_Log.destroyImmediateCalls, 1);
    EXPECT_FALSE(s_Log.allowDestroyingAssets);
}

// Instantiate checks twice: the source reference before the engine is called, and the returned
// clone after it. The two checks raise different exception classes.
TEST_F(ObjectTest, InstantiateChecksTheSourceAndTheClone)
{
    std::optional<Raised> raised = CatchManaged([] { (void)Object::Instantiate(nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    // The count is still 0, so the null source was refused before the clone binding ran.
    EXPECT_EQ(s_Log.cloneCalls, 0);

    // A destroyed source still reaches the engine; a clone that did not survive raises the engine exception.
    Object* dead = NewObject();
    dead->m_CachedPtr = nullptr;
    // One dead wrapper serves as both source and clone. The clone count of 1 below shows that the
    // source passed its check and that the exception comes from the check on the result.
    s_Log.cloneResult = dead;
    raised = CatchManaged([&] { (void)Object::Instantiate(dead); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "KorvaEngine.KorvaException");
    EXPECT_EQ(s_Log.cloneCalls, 1);

    Object* clone = NewObject();
    // With a live clone the same path returns the binding's result by identity.
    s_Log.cloneResult = clone;
    EXPECT_EQ(Object::Instantiate(NewObject()), clone);
}

// Both constructors of the engine's exception set the invalid-pointer result code, one with the type's own message;
// the engine's managed code raises it with the same code.
TEST_F(ObjectTest, KorvaExceptionsCarryTheInvalidPointerResultCode)
{
    VelmirClass* klass = KorvaEngine::GetCoreModuleClasses().korvaException;
    // Runs a constructor through the runtime, as managed code would, and picks the overload by its
    // parameter count: 0 for the default message, 1 for a given one.
    const auto construct = [&](int parameterCount, void** arguments)
    {
        // Allocation alone runs no constructor; the fields checked below are filled by the invoke
        // that follows.
        auto* exception = static_cast<KorvaEngine::KorvaException*>(VelmirObjectNew(klass));
        VelmirException* raised = nullptr;
        VelmirRuntimeInvoke(FindMethod(klass, ".ctor", parameterCount), exception, arguments, &raised);
        EXPECT_EQ(raised, nullptr);
        return exception;
    };
    const KorvaEngine::KorvaException* plain = construct(0, nullptr);
    // The code is written as unsigned and cast, because m_HResult is signed: 0x80004003 is stored
    // as -2147467261.
    EXPECT_EQ(plain->m_HResult, static_cast<int32_t>(0x80004003u));
    EXPECT_EQ(VelmirStringToUTF8(plain->m_Message), KorvaEngine::kKorvaExceptionDefaultMessage);
    // Arguments travel as an array of pointers; a reference type such as a string goes in as the
    // object pointer itself.
    void* message[] = {VelmirStringNew("texture lost")};
    const KorvaEngine::KorvaException* worded = construct(1, message);
    EXPECT_EQ(worded->m_HResult, static_cast<int32_t>(0x80004003u));
    EXPECT_EQ(VelmirStringToUTF8(worded->m_Message), "texture lost");

    try
    {
        KorvaEngine::RaiseKorvaException("raised");
        // Reached only if the raise returned normally; without this line the test would pass when
        // nothing is thrown.
        ADD_FAILURE() << "nothing was raised";
    }
    catch (const VelmirRaisedException& raised)
    {
        EXPECT_EQ(raised.GetException()->m_HResult, static_cast<int32_t>(0x80004003u));
    }
}

// Calling an engine method without a registered binding must raise an exception naming the full
// signature, parameter types included, whereas VelmirAddInternalCall above is given the name
// without parameters.
TEST_F(ObjectTest, UnregisteredBindingRaisesMissingMethodWithItsFullName)
{
    Object* object = NewObject();
    struct Case
    {
        // The wrapper type lets lambdas with different bodies and captures sit in one array.
        std::function<void()> call;
        const char* name;
    };
    // The expected name is that of the binding, which can differ from the method called: get_name
    // ends in GetName, which takes the object as a parameter, while set_hideFlags keeps its own
    // name.
    const Case cases[] = {
        {[&] { (void)object->get_name(); }, "KorvaEngine.Object::GetName(KorvaEngine.Object)"},
        {[&] { object->set_name(nullptr); }, "KorvaEngine.Object::SetName(KorvaEngine.Object,System.String)"},
        {[&] { object->set_hideFlags(KorvaEngine::HideFlags::HideAndDontSave); },
         "KorvaEngine.Object::set_hideFlags(KorvaEngine.HideFlags)"},
        {[&] { (void)Object::FindObjectFromInstanceID(12); }, "KorvaEngine.Object::FindObjectFromInstanceID(System.Int32)"},
    };
    for (const Case& c : cases)
    {
        // Adds the binding's name to a failure, since all the cases share the same assertions.
        SCOPED_TRACE(c.name);
        std::optional<Raised> raised = CatchManaged(c.call);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.MissingMethodException");
        EXPECT_EQ(raised->message, c.name);
    }
}
} // namespace
} // namespace CoreModuleTests
