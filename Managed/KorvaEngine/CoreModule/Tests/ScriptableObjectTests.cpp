// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::ScriptableObject;

// Tests that constructing a managed scriptable object asks the engine for its native half. The
// test constructs one object before the binding is registered and one after, so the registration
// has to stay between the two. This variable lends its address as the native object.
int s_NativeScriptableObject = 0;

// Stand-in for the engine: creates the native object and binds the wrapper to it.
void CreateScriptableObjectBinding(ScriptableObject* self)
{
    self->m_CachedPtr = &s_NativeScriptableObject;
}

// Adds no bindings of its own; the first construction relies on that to fail.
class ScriptableObjectTest : public CoreModuleTest
{
};

TEST_F(ScriptableObjectTest, ManagedConstructorAsksTheEngineForTheNativeObject)
{
    VelmirClass* klass = KorvaEngine::GetCoreModuleClasses().scriptableObject;
    VelmirException* exception = nullptr;
    VelmirObject* first = VelmirObjectNew(klass);
    VelmirRuntimeObjectInit(first, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirExceptionMessage(exception),
              "KorvaEngine.ScriptableObject::CreateScriptableObject(KorvaEngine.ScriptableObject)");

    VelmirAddInternalCall("KorvaEngine.ScriptableObject::CreateScriptableObject",
                          reinterpret_cast<const void*>(&CreateScriptableObjectBinding));
    VelmirObject* second = VelmirObjectNew(klass);
    VelmirRuntimeObjectInit(second, &exception);
    // The second call itself sets the variable back to null, as the test does not clear it in
    // between.
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(KorvaEngine::Object::op_Implicit(static_cast<ScriptableObject*>(second)));
    // The failed constructor left the first wrapper without a native object, so it converts to
    // false.
    EXPECT_FALSE(KorvaEngine::Object::op_Implicit(static_cast<ScriptableObject*>(first)));
}
} // namespace
} // namespace CoreModuleTests
