// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

#include <cmath>
#include <functional>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::ScriptBehaviour;

// Stand-ins for the engine's behaviour bindings.
struct ScriptBehaviourBindingLog
{
    int invokeCalls = 0;
    // Starts at a rate that InvokeRepeating rejects, so -1 means that no call has arrived.
    float repeatRate = -1.0f;
    // Counts the receiver checks; a count of zero shows that a call failed before reaching that
    // check.
    int behaviourTests = 0;
    int starts = 0;
};
ScriptBehaviourBindingLog s_ScriptBehaviourLog;
// Only the addresses of these two matter. The first passes as the native half of a script
// behaviour; the second is a non-null pointer that does not.
int s_ScriptBehaviourNative = 0;
int s_OtherNative = 0;

// Serves both Invoke and InvokeRepeating, which differ here in the repeat rate; the name and the
// delay are not recorded.
void InvokeDelayedBinding(ScriptBehaviour*, VelmirString*, float, float repeatRate)
{
    ++s_ScriptBehaviourLog.invokeCalls;
    s_ScriptBehaviourLog.repeatRate = repeatRate;
}

// Decides by pointer identity, so a test changes the answer by pointing m_CachedPtr elsewhere.
bool IsObjectScriptBehaviourBinding(KorvaEngine::Object* object)
{
    ++s_ScriptBehaviourLog.behaviourTests;
    return object != nullptr && object->m_CachedPtr == &s_ScriptBehaviourNative;
}

// Returning null is enough because the tests count the starts and discard the coroutine.
KorvaEngine::Coroutine* StartCoroutineManagedBinding(ScriptBehaviour*, VelmirString*, VelmirObject*)
{
    ++s_ScriptBehaviourLog.starts;
    return nullptr;
}

class ScriptBehaviourTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        s_ScriptBehaviourLog = ScriptBehaviourBindingLog{};
        VelmirAddInternalCall("KorvaEngine.ScriptBehaviour::InvokeDelayed", reinterpret_cast<const void*>(&InvokeDelayedBinding));
        VelmirAddInternalCall("KorvaEngine.ScriptBehaviour::IsObjectScriptBehaviour",
                              reinterpret_cast<const void*>(&IsObjectScriptBehaviourBinding));
        VelmirAddInternalCall("KorvaEngine.ScriptBehaviour::StartCoroutineManaged",
                              reinterpret_cast<const void*>(&StartCoroutineManagedBinding));
        m_Behaviour = static_cast<ScriptBehaviour*>(NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().scriptBehaviour));
        ASSERT_NE(m_Behaviour, nullptr);
        // Replaces the pointer given by NewLiveWrapper with the one the receiver check accepts.
        // Without it StartCoroutine would end in an argument error.
        m_Behaviour->m_CachedPtr = &s_ScriptBehaviourNative;
    }

    ScriptBehaviour* m_Behaviour = nullptr;
};

TEST_F(ScriptBehaviourTest, InvokeRepeatingRejectsTinyAndNegativeRates)
{
    struct Case
    {
        float rate;
        bool accepted;
    };
    // Zero is accepted as "no repeat". The rejected 0.00001 and the accepted 0.0000101 enclose the
    // limit closely. NaN passes because ordered comparisons with it are false, so a "too small"
    // test does not catch it.
    const Case cases[] = {
        {0.0f, true},       {0.00001f, false}, {-1.0f, false},
        {0.0000101f, true}, {0.5f, true},      {std::numeric_limits<float>::quiet_NaN(), true},
    };
    VelmirString* name = VelmirStringNew("Tick");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        // Cleared for each case, so the call count below is 0 or 1 and not a running total.
        s_ScriptBehaviourLog = ScriptBehaviourBindingLog{};
        std::optional<Raised> raised = CatchManaged([&] { m_Behaviour->InvokeRepeating(name, 1.0f, c.rate); });
        EXPECT_EQ(raised.has_value(), !c.accepted);
        if (raised.has_value())
        {
            EXPECT_EQ(raised->className, "KorvaEngine.KorvaException");
        }
        // A rejected rate must raise before the engine is called, not after.
        EXPECT_EQ(s_ScriptBehaviourLog.invokeCalls, c.accepted ? 1 : 0);
        // NaN is unequal even to itself, so an equality check would fail although the value was
        // passed on; the call count alone covers that case.
        if (c.accepted && !std::isnan(c.rate))
        {
            EXPECT_EQ(s_ScriptBehaviourLog.repeatRate, c.rate);
        }
    }
    s_ScriptBehaviourLog = ScriptBehaviourBindingLog{};
    m_Behaviour->Invoke(name, 2.0f);
    // Invoke passes a rate of 0, which replaces the -1 set by the fresh log.
    EXPECT_EQ(s_ScriptBehaviourLog.repeatRate, 0.0f);
}

TEST_F(ScriptBehaviourTest, CoroutineChecksRunInOrder)
{
    // An empty or null name, or a null enumerator or handle, is a null-reference error before anything else.
    const std::function<void()> nullCalls[] = {
        [&] { (void)m_Behaviour->StartCoroutine(VelmirStringNew("")); },
        [&] { (void)m_Behaviour->StartCoroutine(static_cast<VelmirString*>(nullptr)); },
        [&] { m_Behaviour->StopCoroutine(static_cast<VelmirObject*>(nullptr)); },
        [&] { m_Behaviour->StopCoroutine(static_cast<KorvaEngine::Coroutine*>(nullptr)); },
    };
    for (const std::function<void()>& call : nullCalls)
    {
        std::optional<Raised> raised = CatchManaged(call);
        // Fatal, because the next line reads the exception.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.NullReferenceException");
    }
    // None of the four calls reached the receiver check, which proves that the null checks come
    // first.
    EXPECT_EQ(s_ScriptBehaviourLog.behaviourTests, 0);

    VelmirString* name = VelmirStringNew("Run");
    EXPECT_FALSE(CatchManaged([&] { (void)m_Behaviour->StartCoroutine(name); }).has_value());
    EXPECT_EQ(s_ScriptBehaviourLog.starts, 1);

    // A receiver whose native object is not a script behaviour is an argument error.
    m_Behaviour->m_CachedPtr = &s_OtherNative;
    // The wrapper still has a non-null native pointer, so the failure comes from the receiver
    // check and not from a null test.
    std::optional<Raised> raised = CatchManaged([&] { (void)m_Behaviour->StartCoroutine(name); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    // Still 1 from the successful start above: the failed call stopped before the binding.
    EXPECT_EQ(s_ScriptBehaviourLog.starts, 1);
}

TEST_F(ScriptBehaviourTest, StopCoroutineByNameHasNoManagedCheck)
{
    // The fixture registers no binding for this overload, so reaching the engine call shows as a
    // missing method. A managed null check would have raised a null-reference error instead. The
    // cast selects the string overload among three.
    std::optional<Raised> raised = CatchManaged([&] { m_Behaviour->StopCoroutine(static_cast<VelmirString*>(nullptr)); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.MissingMethodException");
    EXPECT_EQ(raised->message, "KorvaEngine.ScriptBehaviour::StopCoroutine(System.String)");
    EXPECT_EQ(s_ScriptBehaviourLog.behaviourTests, 0);
}
} // namespace
} // namespace CoreModuleTests
