// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"

#include <cstring>
#include <iterator>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// The manager's common classes; null before the scripting manager exists.
const CommonScriptingClasses* CommonClassesPtr()
{
    ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// One name per built-in slot plus a closing empty entry; slots 20..26 are named by the animation module.
const char* s_SlotNames[kMessageSlotCount + 1] = {
    "Update",
    "LateUpdate",
    "FixedUpdate",
    "Awake",
    "__internalAwake",
    "Start",
    "Main",
    "OnRenderObject",
    "OnEnable",
    "OnDisable",
    "OnDisableINTERNAL",
    "Start",
    "Main",
    "OnRenderImage",
    "OnDrawGizmos",
    "OnGUI",
    "OnValidate",
    "OnDestroy",
    "OnAudioFilterRead",
    "OnDidApplyAnimationProperties",
    "OnStateEnter",
    "OnStateExit",
    "OnStateUpdate",
    "OnStateMove",
    "OnStateIK",
    "OnStateMachineEnter",
    "OnStateMachineExit",
    "",
};
static_assert(std::size(s_SlotNames) == kMessageSlotCount + 1);

ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingClassPtr renderTexture = core != nullptr ? core->renderTexture : nullptr;
    const ScriptingClassPtr expected[] = {renderTexture, renderTexture};
    return ValidateMethodParameters(method, klass, expected, 2, owner) ? method : nullptr;
}

ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const CommonScriptingClasses* common = CommonClassesPtr();
    const ScriptingClassPtr expected[] = {common != nullptr ? common->singleArray : nullptr,
                                          common != nullptr ? common->int32 : nullptr};
    return ValidateMethodParameters(method, klass, expected, 2, owner) ? method : nullptr;
}

ScriptMessageValidator s_SlotValidators[kMessageSlotCount] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &ValidateOnRenderImage,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &ValidateOnAudioFilterRead,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
static_assert(std::size(s_SlotValidators) == kMessageSlotCount);

const char* ClassNameOrEmpty(ScriptingClassPtr klass)
{
    const char* name = ScriptingClassGetName(klass);
    return name != nullptr ? name : "";
}

// The candidates of a class: its methods and those of its bases, most derived first, up to and including
// KorvaEngine.Object.
void CollectCandidateMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingClassPtr objectClass = core != nullptr ? core->object : nullptr;
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        ScriptingClassGetMethods(current, out);
        if (current == objectClass)
            break;
    }
}

// The winner among the candidates of one name: the first instance method in collection order, so the most
// derived class wins and within one class its first-listed overload.
ScriptingMethodPtr FindCandidate(const dynamic_array<ScriptingMethodPtr>& candidates, const char* name)
{
    for (ScriptingMethodPtr method : candidates)
        if (ScriptingMethodIsInstance(method) && std::strcmp(ScriptingMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

ScriptType DecideScriptType(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return kScriptTypeMissing;
    if (ScriptingClassIsAbstract(klass))
        return kScriptTypeAbstract;
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsGenericInstance(klass))
        return kScriptTypeGeneric;
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (core != nullptr && core->scriptBehaviour != nullptr && ScriptingClassHasParent(klass, core->scriptBehaviour))
        return kScriptTypeBehaviour;
    if (core != nullptr && core->scriptableObject != nullptr && ScriptingClassHasParent(klass, core->scriptableObject))
        return kScriptTypeScriptableObject;
    return kScriptTypeNotDerived;
}

ScriptingMethodPtr ResolveBuiltinSlot(int slot, ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    if (s_SlotValidators[slot] != nullptr)
        return s_SlotValidators[slot](method, klass, nullptr);
    if (ScriptingMethodGetParameterCount(method) != 0)
    {
        KORVA_ERROR("Script error (%s): %s() can not take parameters.", ClassNameOrEmpty(klass), s_SlotNames[slot]);
        return nullptr;
    }
    if (!MethodReturnsEnumerator(method))
        return method;
    switch (slot)
    {
    case kSlotStart:
    case kSlotMain:
        return nullptr; // a coroutine Start is called through its coroutine slot only
    case kSlotCoroutineStart:
    case kSlotCoroutineMain:
        return method;
    default:
        KORVA_ERROR("Script error (%s): %s() can not be a coroutine.", ClassNameOrEmpty(klass), s_SlotNames[slot]);
        return nullptr;
    }
}

// Whether a one-parameter method may receive the message's data.
bool AcceptsMessageParameter(const MessageDescriptor& message, ScriptingClassPtr parameterClass)
{
    if (message.parameterTypeName != nullptr &&
        parameterClass == GetScriptingClass("KorvaEngine.dll", "KorvaEngine", message.parameterTypeName))
        return true;
    const CommonScriptingClasses* common = CommonClassesPtr();
    if (parameterClass != nullptr && common != nullptr && parameterClass == common->systemObject)
        return true;
    const Type* type = message.parameterType;
    if (type->size == 0)
    {
        const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
        if (manager != nullptr && parameterClass != nullptr && manager->GetNativeTypeForClass(parameterClass) == type)
            return true;
    }
    else
    {
        const Type* parameterType = GetNativeTypeForScriptingClass(parameterClass);
        if (parameterType != nullptr && type->IsDerivedFrom(parameterType))
            return true;
    }
    return type == TypeOf<NonObjectType::ManagedObject>();
}

ScriptingMethodPtr ResolveMessageSlot(const MessageDescriptor& message, ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    if (std::strcmp(message.name, "OnLevelWasLoaded") == 0)
        KORVA_WARNING("%s was found on %s\n%s", message.name, ClassNameOrEmpty(klass),
                      "This message has been deprecated and will be removed in a later version of Korva.\nAdd a delegate to "
                      "SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    if (parameterCount == 0)
        return method;
    if (parameterCount > 1)
    {
        KORVA_ERROR("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", message.name);
        return nullptr;
    }
    if (message.parameterType == nullptr)
    {
        KORVA_ERROR("Script error: %s\nThe message may not have any parameters.\nThe message will be ignored.", message.name);
        return nullptr;
    }
    ScriptingClassPtr parameterClass = ScriptingClassFromType(ScriptingMethodGetParameterType(method, 0));
    if (AcceptsMessageParameter(message, parameterClass))
        return method;
    const char* expectedName =
        message.parameterTypeName != nullptr ? message.parameterTypeName : message.parameterType->className;
    KORVA_ERROR("Script error: %s\nThis message parameter has to be of type: %s\nThe message will be ignored.", message.name,
                expectedName);
    return nullptr;
}

int32_t AskDefaultExecutionOrder(ScriptingClassPtr klass)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (core == nullptr || core->attributeHelperEngineGetDefaultExecutionOrderFor == nullptr)
        return 0;
    ScriptingCall call(core->attributeHelperEngineGetDefaultExecutionOrderFor);
    call.AddObject(ScriptingClassGetSystemType(klass));
    return call.InvokeInt();
}
} // namespace

core::string GetScriptTypeErrorText(int32_t type, const char* fullClassName)
{
    const char* name = fullClassName != nullptr && fullClassName[0] != '\0' ? fullClassName : "Unknown";
    switch (type)
    {
    case kScriptTypeNotInitialized:
        return Format("The class named '%s' is not yet initialized!", name);
    case kScriptTypeNotDerived:
        return Format("The class named '%s' is not derived from ScriptBehaviour or ScriptableObject!", name);
    case kScriptTypeClassNotFound:
        return Format("The class named '%s' does not exist!", name);
    case kScriptTypeAbstract:
        return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeInterface:
        return Format("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeGeneric:
        return Format("The class named '%s' is generic. Generic ScriptBehaviours are not supported!", name);
    case kScriptTypeMissing:
        return Format("The referenced script (%s) on this Behaviour is missing!", name);
    default:
        return core::string();
    }
}

ScriptAssetCache::ScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder)
    : m_RefCount(1), m_Class(klass), m_Methods(kMemScriptManager), m_ScriptType(kScriptTypeNotInitialized),
      m_ClassKey(GetScriptClassKey(klass)), m_IsStateMachineBehaviour(0), m_SharedBetweenAnimators(0),
      m_ExecutionOrder(executionOrder), m_HoldsMapReference(true)
{
}

ScriptAssetCache::~ScriptAssetCache()
{
    DestroyScriptingCommandCache(m_CommandCache.exchange(nullptr));
}

void ScriptAssetCache::SetMethod(int slot, ScriptingMethodPtr method)
{
    if (slot >= 0 && static_cast<size_t>(slot) < m_Methods.size())
        m_Methods[slot] = method;
}

void ScriptAssetCache::Retain(ScriptAssetCache* cache)
{
    if (cache == nullptr)
        return;
    cache->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    if (!cache->m_HoldsMapReference)
        return;
    cache->m_HoldsMapReference = false;
    ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    if (manager != nullptr && manager->InsertScriptCache(cache))
        return;
    // No map takes the reference the cache was built with: without this drop it would never reach 0. The
    // caller's reference taken above keeps the count above 0 here.
    cache->m_RefCount.fetch_sub(1, std::memory_order_relaxed);
}

void ScriptAssetCache::Release(ScriptAssetCache* cache)
{
    if (cache == nullptr)
        return;
    const uint64_t key = cache->m_ClassKey;
    if (cache->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        KORVA_DELETE(cache, kMemScriptManager);
        return;
    }
    // Only the map may be left holding the class's cache: then it goes with its last user.
    if (ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr())
        manager->RemoveUnusedScriptCache(key);
}

uint64_t GetScriptClassKey(ScriptingClassPtr klass)
{
    return ~static_cast<uint64_t>(reinterpret_cast<uintptr_t>(klass));
}

ScriptAssetCache* BuildScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder)
{
    ScriptAssetCache* cache = KORVA_NEW(ScriptAssetCache, kMemScriptManager)(klass, executionOrder);
    cache->m_ScriptType = DecideScriptType(klass);
    if (!IsValidScriptType(cache->m_ScriptType))
        return cache;

    const MessageList& messages = GetMessageList();
    cache->m_Methods.resize_initialized(kMessageSlotCount + messages.size(), nullptr);

    dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
    CollectCandidateMethods(klass, candidates);

    for (int slot = 0; slot < kMessageSlotCount; ++slot)
    {
        if (s_SlotNames[slot][0] == '\0')
            continue;
        ScriptingMethodPtr method = FindCandidate(candidates, s_SlotNames[slot]);
        if (method != nullptr)
            cache->m_Methods[slot] = ResolveBuiltinSlot(slot, method, klass);
    }

    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageDescriptor& message = *messages[i];
        if ((message.options & kMessageSendToScripts) == 0)
            continue;
        ScriptingMethodPtr method = FindCandidate(candidates, message.name);
        if (method != nullptr)
            cache->m_Methods[kMessageSlotCount + i] = ResolveMessageSlot(message, method, klass);
    }

    if (cache->GetExecutionOrder() == 0)
        cache->SetExecutionOrder(AskDefaultExecutionOrder(klass));

    EngineCallbacks::Get().scriptClassResolved.Invoke(*cache);
    return cache;
}

ScriptAssetCache* GetOrCreateScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder)
{
    if (ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr())
    {
        if (ScriptAssetCache* cache = manager->FindScriptCache(klass))
        {
            if (executionOrder != 0)
                cache->SetExecutionOrder(executionOrder);
            return cache;
        }
    }
    ScriptAssetCache* cache = BuildScriptAssetCache(klass, executionOrder);
    ScriptAssetCache::Retain(cache);
    return cache;
}

void RegisterScriptMessageSlot(int slot, ScriptMessageValidator validator, const char* name)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND(slot < 0 || slot >= kMessageSlotCount, "Script message slot %d is outside 0..%d", slot,
                    kMessageSlotCount - 1);
    s_SlotNames[slot] = name != nullptr ? name : "";
    s_SlotValidators[slot] = validator;
}

const char* GetScriptMessageSlotName(int slot)
{
    return slot >= 0 && slot < kMessageSlotCount ? s_SlotNames[slot] : "";
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expectedClasses,
                              int count, Object* owner)
{
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParameterCount(method) != count)
    {
        KORVA_ERROR_OBJECT(ownerID, "Script error (%s): %s.\n%sThe function must have exactly %i parameters.\n%s",
                           ClassNameOrEmpty(klass), methodName, "", count, "The function will be ignored.");
        return false;
    }
    const CommonScriptingClasses* common = CommonClassesPtr();
    ScriptingClassPtr systemObject = common != nullptr ? common->systemObject : nullptr;
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameterClass = ScriptingClassFromType(ScriptingMethodGetParameterType(method, i));
        ScriptingClassPtr expected = expectedClasses[i];
        const bool accepted = parameterClass != nullptr && expected != nullptr &&
                              (parameterClass == systemObject || ScriptingClassIsSubclassOf(expected, parameterClass));
        if (accepted)
            continue;
        core::string names(kMemTempAlloc);
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                names += " and ";
            names += ClassNameOrEmpty(expectedClasses[j]);
        }
        KORVA_ERROR_OBJECT(
            ownerID, "Script error(%s): %s.\nThe function parameters have to be of type: %s.\nThe function will be ignored.",
            ClassNameOrEmpty(klass), methodName, names.c_str());
        return false;
    }
    return true;
}

bool MethodReturnsEnumerator(ScriptingMethodPtr method)
{
    const CommonScriptingClasses* common = CommonClassesPtr();
    ScriptingClassPtr enumerator = common != nullptr ? common->iEnumerator : nullptr;
    return enumerator != nullptr && ScriptingClassFromType(ScriptingMethodGetReturnType(method)) == enumerator;
}
