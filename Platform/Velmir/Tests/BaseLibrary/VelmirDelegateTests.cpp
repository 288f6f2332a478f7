// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/Tests/BaseLibrary/VelmirBaseTestSupport.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace VelmirTests
{
namespace
{
// Exercises creating, combining, removing, comparing and invoking delegates against a small
// listener class that SetUp registers before each test. Make builds a delegate with one target,
// and Fire invokes a delegate with the value 7. The listener methods append to this shared string
// as they run, so its contents show which targets were reached and in what order. Code that
// invokes without Fire has to clear the string itself, or entries from earlier calls stay in it.
std::string s_Calls;

// Native layout behind the registered "Listener" class. Instances come from VelmirObjectNew and
// are cast to this type, so it must derive from VelmirObject, and m_Id has to be filled in after
// allocation, as Make does.
struct Listener : VelmirObject
{
    int32_t m_Id;

    // Id 2 with value 7 gives "2:7 ". The trailing space is part of each entry, so the expected
    // strings must end with it too.
    void Hear(int32_t value) { s_Calls += std::to_string(m_Id) + ":" + std::to_string(value) + " "; }
    // Writes nothing to the log before raising, so a chain that stops here shows just the targets
    // that ran earlier.
    void Fail(int32_t) { VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, "listener failed"); }
    // The int result makes this method unfit for the void Handler type and fit for the Func type
    // registered in a later test.
    int32_t Twice(int32_t value) { return value * 2; }
    static void Static(int32_t value) { s_Calls += "s:" + std::to_string(value) + " "; }
    // Never needs a body: the tests use just its parameter type, which does not match Handler's
    // int.
    void HearText(VelmirString*) {}
};

class VelmirDelegates : public VelmirRuntimeTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines below already use C() and the corlib types.
        VelmirRuntimeTest::SetUp();
        // The log is a namespace variable and outlives each fixture object, so text from a
        // previous test would otherwise still be there.
        s_Calls.clear();
        const VelmirType* intType = CorlibType(kVelmirCorlibInt32);
        const VelmirType* voidType = CorlibType(kVelmirCorlibVoid);
        m_Listener = VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "Listener", .size = sizeof(Listener)});
        VelmirClassBuilder(m_Listener)
            .Method<&Listener::Hear>("Hear", voidType, {{intType, "value"}})
            .Method<&Listener::Fail>("Fail", voidType, {{intType, "value"}})
            .Method<&Listener::Twice>("Twice", intType, {{intType, "value"}})
            .Method<&Listener::Static>("Static", voidType, {{intType, "value"}})
            .Method<&Listener::HearText>("HearText", voidType, {{CorlibType(kVelmirCorlibString), "text"}});
        // Handler and Other get the same return type and parameter and differ in name alone. A
        // refused combination of the two therefore comes from the delegate type, not from the
        // signature.
        m_Handler =
            VelmirDelegateTypeRegister(C().image, {.nameSpace = kNamespace, .name = "Handler"}, voidType, {{intType, "value"}});
        m_Other =
            VelmirDelegateTypeRegister(C().image, {.nameSpace = kNamespace, .name = "Other"}, voidType, {{intType, "value"}});
        // A fatal failure in SetUp keeps the test body from running with a null delegate type.
        ASSERT_NE(m_Handler, nullptr);
    }

    // Allocates a new listener on each call, so two Make(1) delegates log the same text yet have
    // different targets. A null type selects m_Handler.
    VelmirDelegate* Make(int32_t id, const char* method = "Hear", VelmirClass* type = nullptr)
    {
        auto* listener = static_cast<Listener*>(VelmirObjectNew(m_Listener));
        listener->m_Id = id;
        return VelmirDelegateCreate(type != nullptr ? type : m_Handler, listener, FindMethod(m_Listener, method));
    }

    // Clears the log before invoking, so the returned text covers this one call. Any result of the
    // delegate is dropped.
    std::string Fire(VelmirDelegate* d, ::VelmirException** exception = nullptr)
    {
        s_Calls.clear();
        int32_t value = 7;
        // An int argument is passed by address, so value must stay alive until the invocation
        // returns.
        void* arguments[] = {&value};
        VelmirDelegateInvoke(d, arguments, exception);
        return s_Calls;
    }

    VelmirClass* m_Listener = nullptr;
    VelmirClass* m_Handler = nullptr;
    VelmirClass* m_Other = nullptr;
};

TEST_F(VelmirDelegates, CombineAndRemoveFollowTheInvocationListRules)
{
    VelmirDelegate* a = Make(1);
    VelmirDelegate* b = Make(2);
    VelmirDelegate* aba = VelmirDelegateCombine(VelmirDelegateCombine(a, b), a);
    VelmirDelegate* ab = VelmirDelegateCombine(a, b);
    VelmirDelegate* ba = VelmirDelegateCombine(b, a);
    VelmirDelegate* absent = Make(3);
    struct Case
    {
        const char* what;
        VelmirDelegate* source;
        VelmirDelegate* value;
        const char* calls; // nullptr: the result is null
    };
    // Removal takes the last run of entries that matches the whole value list. For (a,b,a),
    // removing (b,a) matches at index 1 and leaves the first a, while removing (a,b) matches at
    // index 0 and leaves the last a; both log "1:7 ".
    const Case cases[] = {
        {"remove a from (a,b,a) takes the last a", aba, a, "1:7 2:7 "},
        {"remove the run (b,a) from (a,b,a)", aba, ba, "1:7 "},
        {"remove the run (a,b) from (a,b,a)", aba, ab, "1:7 "},
        {"remove an absent delegate", aba, absent, "1:7 2:7 1:7 "},
        {"remove everything", ab, ab, nullptr},
        {"remove a single from itself", a, a, nullptr},
        {"remove null", ab, nullptr, "1:7 2:7 "},
    };
    for (const Case& c : cases)
    {
        VelmirDelegate* result = VelmirDelegateRemove(c.source, c.value);
        // An emptied list is expected to be null, not a delegate with no targets, so those rows
        // compare the pointer and skip Fire.
        if (c.calls == nullptr)
            EXPECT_EQ(result, nullptr) << c.what;
        else
            EXPECT_EQ(Fire(result), c.calls) << c.what;
    }
    // Stricter than the table row: when nothing matches, the source object itself comes back, not
    // an equal copy.
    EXPECT_EQ(VelmirDelegateRemove(aba, absent), aba);
    // Operands never change.
    EXPECT_EQ(Fire(aba), "1:7 2:7 1:7 ");
    EXPECT_EQ(VelmirDelegateGetInvocationCount(aba), 3);
    EXPECT_EQ(VelmirDelegateCombine(nullptr, a), a);
    EXPECT_EQ(VelmirDelegateCombine(a, nullptr), a);
}

TEST_F(VelmirDelegates, EqualityComparesTargetReferenceAndMethod)
{
    VelmirDelegate* a = Make(1);
    // A separate delegate object with the same target and method as a, which must count as equal.
    VelmirDelegate* sameTarget = VelmirDelegateCreate(m_Handler, a->m_Target, a->m_Method);
    // Same id but another listener object, so equality that looked at the target's contents would
    // wrongly pass here.
    VelmirDelegate* otherTarget = Make(1);
    VelmirDelegate* otherMethod = VelmirDelegateCreate(m_Handler, a->m_Target, FindMethod(m_Listener, "Fail"));
    EXPECT_TRUE(VelmirDelegateEquals(a, sameTarget));
    EXPECT_FALSE(VelmirDelegateEquals(a, otherTarget));
    EXPECT_FALSE(VelmirDelegateEquals(a, otherMethod));
    // Lists are compared entry by entry and in order: swapping the same two entries makes them
    // unequal.
    EXPECT_TRUE(VelmirDelegateEquals(VelmirDelegateCombine(a, otherTarget), VelmirDelegateCombine(sameTarget, otherTarget)));
    EXPECT_FALSE(VelmirDelegateEquals(VelmirDelegateCombine(a, otherTarget), VelmirDelegateCombine(otherTarget, a)));
    EXPECT_TRUE(Call(a, "Equals", {sameTarget}).As<bool>());
    EXPECT_EQ(Call(a, "GetHashCode").As<int32_t>(), Call(sameTarget, "GetHashCode").As<int32_t>());
    // Removing an equal (not identical) delegate works.
    EXPECT_EQ(VelmirDelegateRemove(VelmirDelegateCombine(a, otherTarget), sameTarget), otherTarget);
}

TEST_F(VelmirDelegates, AnExceptionStopsTheRemainingTargets)
{
    // The failing listener sits in the middle, so the log can tell a stop at the failure ("1:7 ")
    // from a skip over it ("1:7 3:7 ").
    VelmirDelegate* chain = VelmirDelegateCombine(VelmirDelegateCombine(Make(1), Make(2, "Fail")), Make(3));
    ::VelmirException* exception = nullptr;
    EXPECT_EQ(Fire(chain, &exception), "1:7 ");
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(VelmirClassGetName(VelmirObjectGetClass(exception)), "InvalidOperationException");
    EXPECT_EQ(VelmirStringToUTF8(exception->m_Message), "listener failed");

    // Through the delegate type's own Invoke method as well.
    int32_t value = 7;
    void* arguments[] = {&value};
    // The next call bypasses Fire, so the log is cleared by hand.
    s_Calls.clear();
    VelmirRuntimeInvoke(VelmirDelegateTypeGetInvoke(m_Handler), chain, arguments, &exception);
    EXPECT_EQ(s_Calls, "1:7 ");
    EXPECT_NE(exception, nullptr);
}

TEST_F(VelmirDelegates, StaticMethodsAndResultsAndManagedCombine)
{
    // A static method is bound with a null target, the same null that is refused for an instance
    // method in the last test.
    VelmirDelegate* s = VelmirDelegateCreate(m_Handler, nullptr, FindMethod(m_Listener, "Static"));
    EXPECT_EQ(Fire(VelmirDelegateCombine(s, Make(4))), "s:7 4:7 ");
    VelmirClass* func = VelmirDelegateTypeRegister(C().image, {.nameSpace = kNamespace, .name = "Func"},
                                                   CorlibType(kVelmirCorlibInt32), {{CorlibType(kVelmirCorlibInt32), "value"}});
    VelmirDelegate* twice = Make(5, "Twice", func);
    int32_t value = 21;
    void* arguments[] = {&value};
    // The int result comes back as a boxed object and has to be unboxed: 21 * 2 = 42.
    VelmirObject* result = VelmirDelegateInvoke(twice, arguments, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(result)), 42);

    const VelmirClass* delegateClass = VelmirGetBaseClasses().delegate;
    VelmirDelegate* a = Make(1);
    CallResult combined = Call(nullptr, delegateClass, "Combine", {a, s});
    EXPECT_EQ(Fire(static_cast<VelmirDelegate*>(combined.value)), "1:7 s:7 ");
    VelmirArray* list = static_cast<VelmirArray*>(Call(combined.value, "GetInvocationList").value);
    EXPECT_EQ(VelmirArrayGetLength(list), 2u);
    // Taking s out of (a,s) leaves one entry, and the test expects the original delegate a itself,
    // compared by pointer.
    EXPECT_EQ(Call(nullptr, delegateClass, "Remove", {combined.value, s}).value, a);
}

TEST_F(VelmirDelegates, CreatingWithAWrongSignatureOrMixingTypesRaisesArgumentException)
{
    struct Case
    {
        const char* method;
        bool withTarget;
    };
    // Each row breaks one rule: HearText has the wrong parameter type, Twice the wrong return
    // type, and Hear is an instance method without a target.
    const Case cases[] = {{"HearText", true}, {"Twice", true}, {"Hear", false}};
    for (const Case& c : cases)
    {
        VelmirObject* target = c.withTarget ? VelmirObjectNew(m_Listener) : nullptr;
        ::VelmirException* exception = nullptr;
        // The creation call takes no exception argument, so the error arrives as a C++ exception
        // that carries the managed one.
        try
        {
            VelmirDelegateCreate(m_Handler, target, FindMethod(m_Listener, c.method));
        }
        catch (const VelmirRaisedException& raised)
        {
            exception = raised.GetException();
        }
        ASSERT_NE(exception, nullptr) << c.method;
        EXPECT_STREQ(VelmirClassGetName(VelmirObjectGetClass(exception)), "ArgumentException") << c.method;
    }
    bool raised = false;
    try
    {
        // Both operands have the same method and signature; the differing delegate type alone must
        // cause the refusal.
        VelmirDelegateCombine(Make(1), Make(2, "Hear", m_Other));
    }
    catch (const VelmirRaisedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}
} // namespace
} // namespace VelmirTests
