// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptBehaviour.h"

#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/IMGUIInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/ScriptComponents/Coroutine.h"
#include "Runtime/ScriptComponents/EventFieldNames.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviourAnimationBinding.h"
#include "Runtime/ScriptComponents/ScriptExecutionOrderTable.h"
#include "Runtime/ScriptComponents/ScriptMessages.h"
#include "Runtime/ScriptComponents/ScriptingThreadAttachScope.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Both hook tables stay null until the camera library installs them. Registration and
// unregistration test the pointer first, so without a table the camera steps are simply skipped.
const ScriptImageFilterHooks* s_ImageFilterHooks = nullptr;   // installed by the camera library
const ScriptRenderObjectHooks* s_RenderObjectHooks = nullptr; // installed by the camera library
// Start runs in the start-of-frame pass, the fixed-step pass or the frame pass, whichever comes first.
constexpr int32_t kStartCallMode = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;
constexpr float kStartCallDelay = -10.0f;
// Awake-mode bit after which OnDidApplyAnimationProperties runs first.
constexpr int32_t kAwakeModeAnimationBit = 16;

// The instance of a behaviour, kept on the stack across script calls: the behaviour itself may be freed
// during a call, the managed instance may not (the collector sees the stack).
struct LiveInstance
{
    // Alive() reads only this stack copy and the native pointer cached in the managed object,
    // never the behaviour, so it may be asked when `this` could already be freed. Take the copy
    // before the script call; when Alive() is false afterwards, return without touching a member.
    ScriptingObjectPtr instance;
    bool Alive() const { return instance != nullptr && GetCachedPtrFromScriptingWrapper(instance) != nullptr; }
};

// The delayed-call manager when it exists (it is gone during the last steps of shutdown).
DelayedCallManager* FindBehaviourDelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTable(kManagerDelayedCall));
}

// The valid kinds of IsValidScriptType without 0. Negative kinds (abstract, missing and so on) are
// not scriptable objects here, so callers treat them like any other script.
bool IsKindScriptableObject(int32_t kind)
{
    return kind == 1 || kind == 2;
}
} // namespace

// The three list nodes carry `this`, so a linked node is a raw pointer to the behaviour;
// CleanupBeforeDestroy unlinks them before the memory goes. There is no cache and no method until
// RebuildInstance has run.
ScriptBehaviour::ScriptBehaviour(MemLabelId label)
    : Behaviour(label), m_Cache(nullptr), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_HasMethods(0),
      m_DidAwake(0), m_DidStart(0), m_UseGUILayout(1), m_IsDestroying(0)
{
}

// Repeats two steps of CleanupBeforeDestroy for a behaviour that never went through it. After a
// cleanup both find null pointers and do nothing.
ScriptBehaviour::~ScriptBehaviour()
{
    DestroyAudioFilter();
    ReleaseCache();
}

void ScriptBehaviour::DestroyAudioFilter()
{
    AudioCustomFilter* filter = m_AudioCustomFilter;
    // Cleared before the module is called, so a second call, or one made during the destruction,
    // finds no filter and cannot destroy it twice.
    m_AudioCustomFilter = nullptr;
    if (filter != nullptr)
        if (IAudio* audio = GetAudioModule())
            audio->DestroyCustomFilter(filter);
}

audiokit::DSP* ScriptBehaviour::GetOrCreateAudioFilterDSP()
{
    IAudio* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    // The conditions below apply only to making a filter. One that exists is used even when the
    // game object is inactive by now, which is what lets UnregisterFromManagers switch it to
    // bypass while the object goes inactive.
    if (m_AudioCustomFilter == nullptr)
    {
        if (GetMethod(kSlotOnAudioFilterRead) == nullptr || GetGameObjectPtr() == nullptr ||
            !GetGameObject().IsActiveInHierarchy())
            return nullptr;
        m_AudioCustomFilter = audio->CreateCustomFilter(*this);
    }
    return audio->GetOrCreateFilterDSP(m_AudioCustomFilter);
}

// Unlike GetOrCreateAudioFilterDSP this makes no filter, so it can be asked without changing the
// behaviour.
audiokit::DSP* ScriptBehaviour::GetAudioFilterDSP() const
{
    IAudio* audio = GetAudioModule();
    return audio != nullptr ? audio->GetFilterDSP(m_AudioCustomFilter) : nullptr;
}

void ScriptBehaviour::SetAudioFilterBypass(bool bypass)
{
    // A DSP is returned only when there is an audio module, so the module is used below without
    // another test.
    if (audiokit::DSP* dsp = GetOrCreateAudioFilterDSP())
        GetAudioModule()->SetFilterBypass(dsp, bypass);
}

void ScriptBehaviour::ReleaseCache()
{
    // The flag goes first because GetMethod uses m_Cache untested while it is set: a non-zero
    // m_HasMethods must imply a cache. The member is cleared before the release, so the reference
    // is given up once even when this runs again.
    m_HasMethods = 0;
    ScriptAssetCache* cache = m_Cache;
    m_Cache = nullptr;
    ScriptAssetCache::Release(cache);
}

void ScriptBehaviour::CleanupBeforeDestroy()
{
    // Coroutines of a destroyed behaviour end here: none may be continued (or waited for) through it later.
    StopAllCoroutines();
    // The nodes must leave the managers' lists while the behaviour still exists; a node left
    // behind would have the next update pass call into freed memory.
    RemoveFromUpdateLists();
    DestroyAudioFilter();
    // From here on GetMethod answers null for every slot, so nothing in the base class's cleanup
    // can reach a script method through it.
    ReleaseCache();
    Behaviour::CleanupBeforeDestroy();
}

// --- state -------------------------------------------------------------------------------------------------

ScriptingObjectPtr ScriptBehaviour::GetInstance() const
{
    return ScriptingObjectHandle::GetTarget(GetScriptWrapperHandle());
}

// Stricter than GetInstance() != nullptr: the managed object must also still point to a native
// object.
bool ScriptBehaviour::IsInstanceAlive() const
{
    return LiveInstance{GetInstance()}.Alive();
}

ScriptingClassPtr ScriptBehaviour::GetClass() const
{
    return m_Cache != nullptr ? m_Cache->GetClass() : nullptr;
}

ScriptingMethodPtr ScriptBehaviour::GetMethod(int slot) const
{
    // The flag, not the cache pointer, decides. A cache of an unusable kind, say an abstract class
    // (-4), stays in m_Cache so that its class and kind can be asked, but it offers no methods.
    return m_HasMethods != 0 ? m_Cache->GetMethod(slot) : nullptr;
}

int32_t ScriptBehaviour::GetExecutionOrder() const
{
    return m_Cache != nullptr ? m_Cache->GetExecutionOrder() : 0;
}

bool ScriptBehaviour::IsStateMachineBehaviour() const
{
    return m_Cache != nullptr && m_Cache->IsStateMachineBehaviour();
}

bool ScriptBehaviour::HasStartMethod() const
{
    // Asks slots 11 and 12, which are filled for plain methods and coroutines alike. Slots 5 and 6
    // stay empty for a coroutine, so testing those would miss a Start that returns an enumerator.
    return GetMethod(kSlotCoroutineStart) != nullptr || GetMethod(kSlotCoroutineMain) != nullptr;
}

ScriptAsset* ScriptBehaviour::GetScript() const
{
    // Finds objects already in memory and loads nothing. Null therefore means no script, one not
    // loaded yet, or an ID that belongs to an object of another type; m_Script keeps the ID in all
    // three cases.
    Object* object = FindObjectInInstanceIDMap(m_Script.GetInstanceID());
    return object != nullptr && object->Is<ScriptAsset>() ? static_cast<ScriptAsset*>(object) : nullptr;
}

core::string ScriptBehaviour::GetScriptClassName() const
{
    if (ScriptAsset* script = GetScript())
        return script->GetScriptClassName();
    // Without a script asset at hand, as after SetScriptClass with an unlisted class, the name
    // comes from the cached class; it is empty when there is no class either.
    const char* name = GetClass() != nullptr ? ScriptingClassGetName(GetClass()) : nullptr;
    return core::string(name != nullptr ? name : "");
}

core::string ScriptBehaviour::GetScriptFullClassName() const
{
    if (ScriptAsset* script = GetScript())
        return script->GetScriptFullClassName();
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return core::string();
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    // The dot is added only after a non-empty namespace: "Game" and "Door" give "Game.Door", while
    // a class outside any namespace gives "Door".
    core::string name(nameSpace != nullptr ? nameSpace : "", kMemString);
    if (!name.empty())
        name += ".";
    const char* className = ScriptingClassGetName(klass);
    name += className != nullptr ? className : "";
    return name;
}

// On a game object the behaviour answers with the object's name, and SetName renames the object;
// m_Name serves only those without one, such as scriptable objects.
const char* ScriptBehaviour::GetName() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : m_Name.c_str();
}

void ScriptBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().SetName(name);
    else
        m_Name.Assign(name, kMemString);
}

// --- script assignment ---------------------------------------------------------------------------------------

bool ScriptBehaviour::AcceptsScript(ScriptAsset* script) const
{
    if (script == nullptr)
        return true; // not loaded: accepted as it stands
    const int32_t kind = script->GetScriptType();
    // On a game object only scriptable-object kinds are refused. Unusable kinds such as an
    // abstract class pass here and are reported by RebuildInstance.
    if (GetGameObjectPtr() != nullptr)
        return !IsKindScriptableObject(kind);
    // A fresh object has no kind of its own yet, so its first script may be of any kind.
    if (m_Cache == nullptr && GetScriptID() == kInstanceIDNone)
        return true;
    // An object that is already a scriptable object cannot turn into a behaviour, since it has no
    // game object to live on. Other kinds are let through.
    if (m_Cache != nullptr && IsKindScriptableObject(m_Cache->GetScriptType()))
        return kind != kScriptTypeBehaviour;
    return true;
}

void ScriptBehaviour::SetScript(InstanceID scriptID)
{
    // Setting the same script again keeps the instance and its field values. Transfer relies on
    // this when it reads into a behaviour that already has its instance.
    if (scriptID == m_Script.GetInstanceID())
    {
        ReportMissingScript();
        return;
    }
    Object* object = FindObjectInInstanceIDMap(scriptID);
    ScriptAsset* script = object != nullptr && object->Is<ScriptAsset>() ? static_cast<ScriptAsset*>(object) : nullptr;
    const bool loaded = object != nullptr;
    // A refused script clears the reference. The ID of an object not in memory is kept, so the
    // reference survives although GetScript gives null and the rebuild below runs without a class.
    m_Script = PPtr<ScriptAsset>(loaded && !AcceptsScript(script) ? kInstanceIDNone : scriptID);
    ApplyScript(GetScript());
}

void ScriptBehaviour::ApplyScript(ScriptAsset* script)
{
    // The behaviour leaves its managers while the old instance and cache still stand, because
    // UnregisterFromManagers needs both to call OnDisable. It returns only after the rebuild, with
    // the new script's methods, and only if its game object is active.
    const bool wasRegistered = IsRegistered();
    if (wasRegistered)
        UpdateEnabledState(false);
    RebuildInstance(script != nullptr ? script->GetClass() : nullptr, nullptr, script);
    if (wasRegistered && GetGameObjectPtr() != nullptr)
        UpdateEnabledState(GetGameObject().IsActiveInHierarchy());
}

void ScriptBehaviour::SetScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    // The class's listed script, when it has a usable one (a class without script is applied directly; the
    // scriptable-object lookup would report it as an error).
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    ScriptAsset* script = manager != nullptr ? FindScriptAssetForClass(manager->GetScripts(), klass) : nullptr;
    if (script != nullptr && IsValidScriptType(script->GetScriptType()) && script->GetClass() != nullptr)
    {
        // Going through the asset makes m_Script refer to it and applies the asset's execution
        // order. The direct path below leaves m_Script as it is.
        SetScript(script->GetInstanceID());
        return;
    }
    const bool wasRegistered = IsRegistered();
    if (wasRegistered)
        UpdateEnabledState(false);
    // With no asset the order passed on is 0: a cache already in the map keeps its order, and a
    // new one asks the class for its default. The switch off and on around the rebuild is the same
    // as in ApplyScript.
    RebuildInstance(klass, nullptr, nullptr);
    if (wasRegistered && GetGameObjectPtr() != nullptr)
        UpdateEnabledState(GetGameObject().IsActiveInHierarchy());
}

// Copies which script is used, not the field values. When the other's asset is not in memory its
// class is used instead; without a class this ends in ReportMissingScript.
void ScriptBehaviour::CopyScriptFrom(const ScriptBehaviour& other)
{
    if (ScriptAsset* script = other.GetScript())
        SetScript(script->GetInstanceID());
    else
        SetScriptClass(other.GetClass());
}

void ScriptBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance, ScriptAsset* script)
{
    // The old managed object is detached before its cache goes, so the behaviour never pairs an
    // instance with the cache of another class.
    if (GetInstance() != nullptr)
        SetScriptWrapper(nullptr);
    ReleaseCache();

    // The cache comes back already retained; that reference belongs to m_Cache and is returned by
    // ReleaseCache. For this reason the old cache has to be released above and not merely
    // overwritten.
    m_Cache = GetOrCreateScriptAssetCache(klass, script != nullptr ? script->GetExecutionOrder() : 0);
    if (m_Cache == nullptr)
        return;
    const int32_t kind = m_Cache->GetScriptType();
    // For an unusable kind the method ends here with the cache kept, m_HasMethods at 0 and no
    // instance. An abstract class (-4), for example, gives a warning in play mode, and later calls
    // find no method to run.
    if (!IsValidScriptType(kind))
    {
        if (IsApplicationPlaying())
            KORVA_WARNING_OBJECT(GetInstanceID(), "%s", GetScriptTypeErrorText(kind, GetScriptFullClassName().c_str()).c_str());
        return;
    }
    // Set before the instance is made, because the script's constructor runs inside CreateInstance
    // and code it calls may already ask this behaviour for its methods.
    m_HasMethods = 1;

    if (existingInstance != nullptr)
    {
        // An object that exists already is only attached; its constructor does not run again.
        AttachScriptingWrapper(existingInstance, this);
        return;
    }
    CreateInstance(klass);
}

ScriptingObjectPtr ScriptBehaviour::CreateInstance(ScriptingClassPtr klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = CreateScriptingWrapperWithConstructor(klass, this, &exception);
    if (instance == nullptr)
    {
        if (IsApplicationPlaying())
            KORVA_WARNING_OBJECT(GetInstanceID(), "The script behaviour '%s' could not be instantiated!",
                                 GetScriptFullClassName().c_str());
        return nullptr;
    }
    // A throwing constructor is not fatal: the error is logged and the instance is kept. Only a
    // null instance counts as failure.
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
    return instance;
}

void ScriptBehaviour::ReportMissingScript()
{
    // Silent outside play mode, and whenever a class is known. A class that exists but cannot be
    // used, such as a generic one, is not missing; RebuildInstance has its own warning for it.
    if (!IsApplicationPlaying() || (m_Cache != nullptr && m_Cache->GetClass() != nullptr))
        return;
    KORVA_WARNING_OBJECT(GetInstanceID(), "The referenced script on this Behaviour (Game Object '%s') is missing!",
                         GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "<null>");
}

// --- calls into the script -------------------------------------------------------------------------------------

bool ScriptBehaviour::CallMethod(ScriptingMethodPtr method)
{
    ScriptingCall call(GetInstance(), method);
    call.SetLogContext(GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    // Only the local is read after the call, never a member, since the script may have destroyed
    // this behaviour.
    return exception == nullptr;
}

void ScriptBehaviour::CallAwake()
{
    LiveInstance live{GetInstance()};
    // Set before the script runs. If Awake switches the behaviour off and on again, Awake is not
    // called a second time, and UnregisterFromManagers already treats it as awake and calls
    // OnDisable.
    m_DidAwake = 1;
    if (ScriptingMethodPtr internalAwake = GetMethod(kSlotInternalAwake))
    {
        CallMethod(internalAwake);
        if (!live.Alive())
            return;
    }
    ScriptingMethodPtr awake = GetMethod(kSlotAwake);
    // The operands must stay in this order: the call comes first, then the live test, since a
    // failing Awake may also have destroyed the behaviour. One that failed and survived is
    // disabled, which makes RegisterWithManagers skip OnEnable.
    if (awake != nullptr && !CallMethod(awake) && live.Alive())
        SetEnabled(false);
}

void ScriptBehaviour::CallStart()
{
    // The delayed call, the first update and the first OnGUI all lead here, and whichever comes
    // first runs Start. The flag is raised before the script is called, so an update triggered
    // from within Start does not start it again.
    if (m_DidStart != 0)
        return;
    m_DidStart = 1;
    LiveInstance live{GetInstance()};
    // Main runs before Start when a script has both. Both go through InvokeMethodOrCoroutine
    // because these slots may hold either a plain method or a coroutine.
    if (ScriptingMethodPtr main = GetMethod(kSlotCoroutineMain))
    {
        InvokeMethodOrCoroutine(main, nullptr);
        if (!live.Alive())
            return;
    }
    if (ScriptingMethodPtr start = GetMethod(kSlotCoroutineStart))
        InvokeMethodOrCoroutine(start, nullptr);
}

// Matched by address together with the instance ID: CancelCallDelayed has to name this same
// function to find the queued call. The cast needs no test because only behaviours queue
// themselves with it.
bool ScriptBehaviour::CallStartDelayed(Object* object, void*)
{
    static_cast<ScriptBehaviour*>(object)->CallStart();
    return true;
}

void ScriptBehaviour::CallUpdateMethod(int slot)
{
    if (IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    LiveInstance live{GetInstance()};
    // An update may arrive before the delayed Start call, so Start is made up for here; a script
    // never sees an update before its Start.
    if (m_DidStart == 0)
        CallStart();
    if (!live.Alive())
        return;
    // Looked up after CallStart, and the game object tested only now, because Start may have
    // changed the script or deactivated the object.
    ScriptingMethodPtr method = GetMethod(slot);
    if (method != nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CallMethod(method);
}

void ScriptBehaviour::Update()
{
    CallUpdateMethod(kSlotUpdate);
}

void ScriptBehaviour::LateUpdate()
{
    CallUpdateMethod(kSlotLateUpdate);
}

void ScriptBehaviour::FixedUpdate()
{
    CallUpdateMethod(kSlotFixedUpdate);
}

// Shares the path of the updates, so rendering, too, runs a pending Start first.
void ScriptBehaviour::RenderObject()
{
    CallUpdateMethod(kSlotOnRenderObject);
}

bool ScriptBehaviour::DoGUI(int layoutMode, int skinMode, int displayIndex)
{
    // False tells the caller that no OnGUI ran: no instance, no such method, no GUI module, or a
    // behaviour destroyed by its own Start.
    if (GetInstance() == nullptr || GetMethod(kSlotOnGUI) == nullptr)
        return false;
    LiveInstance live{GetInstance()};
    if (m_DidStart == 0)
        CallStart();
    // Without the immediate-mode GUI module there is nobody to run OnGUI.
    IIMGUI* module = GetIMGUIModule();
    if (module == nullptr || !live.Alive())
        return false;
    return module->ExecuteOnGUI(*this, layoutMode, skinMode, displayIndex);
}

void ScriptBehaviour::PostReset()
{
    Behaviour::PostReset();
    ScriptingClassPtr klass = GetClass();
    // The script's Reset is called only outside play mode.
    if (IsApplicationPlaying() || klass == nullptr || GetInstance() == nullptr)
        return;
    // Reset has no message slot, so it is looked up by name in the class each time.
    ScriptingMethodPtr reset = ScriptingFindMethod(klass, "Reset", 0, 0, nullptr);
    if (reset == nullptr)
        return;
    if (ScriptingMethodIsInstance(reset))
    {
        CallMethod(reset);
        return;
    }
    // A static Reset is called without an instance, which CallMethod cannot do because it always
    // passes one.
    ScriptingCall call(reset);
    call.SetLogContext(GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

// --- lifecycle -------------------------------------------------------------------------------------------------

void ScriptBehaviour::AwakeAfterLoad(int32_t awakeMode)
{
    // A behaviour read from a file knows its script only by ID until now: its instance is made here.
    if (GetInstance() == nullptr && m_Cache == nullptr && m_Script.GetInstanceID() != kInstanceIDNone)
    {
        ScriptAsset* script = GetScript();
        RebuildInstance(script != nullptr ? script->GetClass() : nullptr, nullptr, script);
    }
    GameObject* gameObject = GetGameObjectPtr();
    // GetSupportedMessages depends on the instance, which may have been made just above, so the
    // game object has to collect its message mask again. One being destroyed is left alone.
    if (gameObject != nullptr && !gameObject->IsDestroying())
        gameObject->UpdateSupportedMessages();
    if (GetInstance() == nullptr)
    {
        Behaviour::AwakeAfterLoad(awakeMode);
        return;
    }
    LiveInstance live{GetInstance()};
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    const bool stateMachine = IsStateMachineBehaviour();
    if ((awakeMode & kAwakeModeAnimationBit) != 0 && active && !stateMachine)
    {
        if (ScriptingMethodPtr applied = GetMethod(kSlotOnDidApplyAnimationProperties))
        {
            CallMethod(applied);
            if (!live.Alive())
                return;
        }
    }
    // An enabled behaviour on an active game object gets no Awake here: RegisterWithManagers calls
    // it when the behaviour registers, followed by OnEnable. The cases below cover those that do
    // not register now.
    if (GetEnabled() && active && !stateMachine)
    {
        Behaviour::AwakeAfterLoad(awakeMode);
        return;
    }
    const int32_t kind = m_Cache != nullptr ? m_Cache->GetScriptType() : kScriptTypeNotInitialized;
    // Decides which state machine behaviours awake. A persistent one that is not shared between
    // animators gets no Awake here; a shared one, or one that is not persistent, does if it is
    // enabled.
    const bool sharedOrTransient = m_Cache != nullptr && (m_Cache->IsSharedBetweenAnimators() || !IsPersistent());
    if (m_DidAwake == 0)
    {
        // What reaches this branch is a disabled behaviour on an active game object: it gets Awake
        // but no OnEnable. On an inactive object neither branch applies, m_DidAwake stays 0 and
        // Awake waits for a later activation.
        if (!stateMachine && kind == kScriptTypeBehaviour && active)
        {
            CallAwake();
        }
        else if ((!stateMachine && kind == kScriptTypeScriptableObject) || (stateMachine && GetEnabled() && sharedOrTransient))
        {
            // Scriptable objects and state machine behaviours never get past the start of
            // RegisterWithManagers or have no game object to be active on, so OnEnable follows
            // Awake directly here.
            CallAwake();
            if (live.Alive())
                if (ScriptingMethodPtr onEnable = GetMethod(kSlotOnEnable))
                    CallMethod(onEnable);
        }
    }
    if (!live.Alive())
        return;
    Behaviour::AwakeAfterLoad(awakeMode);
}

void SetScriptImageFilterHooks(const ScriptImageFilterHooks* hooks)
{
    // Only the pointer is stored, so the table must outlive its use here. Behaviours registered
    // earlier are not added afterwards; they join at their next registration.
    s_ImageFilterHooks = hooks;
}

void SetScriptRenderObjectHooks(const ScriptRenderObjectHooks* hooks)
{
    s_RenderObjectHooks = hooks;
}

void ScriptBehaviour::RegisterWithManagers()
{
    if (GetInstance() == nullptr || IsStateMachineBehaviour())
        return;
    LiveInstance live{GetInstance()};
    DelayedCallManager* calls = FindBehaviourDelayedCalls();
    // The call is queued at every registration, also when Start has already run; CallStart then
    // returns at once.
    if (HasStartMethod() && calls != nullptr)
        calls->CallDelayed(&CallStartDelayed, GetInstanceID(), nullptr, nullptr, kStartCallMode, kStartCallDelay, 0.0f);
    // The lists are joined before Awake and OnEnable, so that a script which disables itself in
    // either one is taken out again by UnregisterFromManagers instead of being added afterwards.
    AddToUpdateLists();
    if (m_DidAwake == 0)
    {
        CallAwake();
        // Awake may have destroyed the behaviour, disabled it, or failed and so been disabled by
        // CallAwake. In each case OnEnable and the camera hooks must not follow.
        if (!live.Alive() || !GetEnabled())
            return;
    }
    ScriptingMethodPtr onEnable = GetMethod(kSlotOnEnable);
    if (onEnable != nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        CallMethod(onEnable);
    if (!live.Alive())
        return;
    if (s_ImageFilterHooks != nullptr && GetMethod(kSlotOnRenderImage) != nullptr)
        s_ImageFilterHooks->add(*this);
    if (s_RenderObjectHooks != nullptr && GetMethod(kSlotOnRenderObject) != nullptr)
        s_RenderObjectHooks->add(*this);
    // Takes the filter out of bypass, and creates it at the first registration when the script has
    // OnAudioFilterRead.
    SetAudioFilterBypass(false);
}

void ScriptBehaviour::UnregisterFromManagers()
{
    // Comes first, so that no update pass can pick the behaviour up while its OnDisable runs.
    RemoveFromUpdateLists();
    if (s_ImageFilterHooks != nullptr && GetInstance() != nullptr && GetMethod(kSlotOnRenderImage) != nullptr)
        s_ImageFilterHooks->remove(*this);
    // Always: the script may have lost its instance or method since it registered.
    if (s_RenderObjectHooks != nullptr)
        s_RenderObjectHooks->remove(*this);
    SetAudioFilterBypass(true);
    if (IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    LiveInstance live{GetInstance()};
    const InstanceID self = GetInstanceID();
    // Read before OnDisable runs, because script code could replace the cache and with it the
    // answer; the cancellation at the end has to match what was queued at registration.
    const bool hasStart = HasStartMethod();
    // A behaviour whose Awake never ran gets no OnDisable either, so scripts see the two in pairs.
    if (m_DidAwake != 0)
    {
        if (ScriptingMethodPtr onDisable = GetMethod(kSlotOnDisable))
            CallMethod(onDisable);
        if (!live.Alive())
            return;
        if (ScriptingMethodPtr onDisableInternal = GetMethod(kSlotOnDisableInternal))
            CallMethod(onDisableInternal);
        if (!live.Alive())
            return;
    }
    // Cancels a Start that has not run yet. m_DidStart is still 0 then, so the next registration
    // queues it again and Start runs after all.
    if (DelayedCallManager* calls = FindBehaviourDelayedCalls(); hasStart && calls != nullptr)
        calls->CancelCallDelayed(self, &CallStartDelayed, nullptr, nullptr);
}

void ScriptBehaviour::AddToUpdateLists()
{
    // Read once for all lists. An order given to the cache later does not move nodes already
    // linked; it takes effect at the next registration.
    const int32_t order = GetExecutionOrder();
    if (GetMethod(kSlotUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kSlotOnGUI) != nullptr)
    {
        if (IIMGUI* module = GetIMGUIModule())
            module->AddParticipant(*this);
        else
            PrintConsoleAtLevel(
                kConsoleLevelPlain, "%s",
                "OnGUI function detected on ScriptBehaviour, but not called, because IMGUI module is stripped.\n");
    }
}

// All three nodes are taken out regardless of which methods exist, since AddToUpdateLists links
// only some and the script may have changed since. It also runs more than once, at unregistration
// and again at cleanup.
void ScriptBehaviour::RemoveFromUpdateLists()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
}

void ScriptBehaviour::Deactivate(DeactivateKind kind)
{
    // Coroutines end with deactivation. UnregisterFromManagers does not stop them, so they are not
    // tied to the enabled state there.
    StopAllCoroutines();
    Behaviour::Deactivate(kind);
}

void ScriptBehaviour::OnGameObjectDestroying()
{
    // A second arrival means that script code run from here, such as OnDestroy, destroyed the same
    // game object again. It is refused with an error, so OnDestroy runs at most once.
    if (m_IsDestroying != 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "DestroyImmediate should not be called on the same game object when destroying a "
                                            "ScriptBehaviour");
        return;
    }
    m_IsDestroying = 1;
    // A script that never got its Awake gets no OnDestroy.
    if (GetInstance() == nullptr || m_DidAwake == 0)
        return;
    LiveInstance live{GetInstance()};
    // Scriptable objects do not register with the managers, so the OnDisable that behaviours
    // receive in UnregisterFromManagers is given to them here, before OnDestroy.
    if (m_Cache != nullptr && m_Cache->GetScriptType() == kScriptTypeScriptableObject)
    {
        if (ScriptingMethodPtr onDisable = GetMethod(kSlotOnDisable))
            CallMethod(onDisable);
        if (!live.Alive())
            return;
        if (ScriptingMethodPtr onDisableInternal = GetMethod(kSlotOnDisableInternal))
            CallMethod(onDisableInternal);
        if (!live.Alive())
            return;
    }
    if (ScriptingMethodPtr onDestroy = GetMethod(kSlotOnDestroy))
        CallMethod(onDestroy);
}

uint32_t ScriptBehaviour::GetSupportedMessages() const
{
    if (GetInstance() == nullptr || m_HasMethods == 0)
        return 0;
    uint32_t mask = 0;
    const MessageList& messages = GetMessageList();
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageDescriptor& message = *messages[i];
        // Both options are needed: the message must go to scripts and must own a bit in the mask.
        if ((message.options & kMessageSendToScripts) == 0 || (message.options & kMessageHasMaskBit) == 0)
            continue;
        // The index becomes a bit position below, so it has to stay within the mask's range.
        if (message.messageIndex < 0 || message.messageIndex >= kMaxMaskMessageCount)
            continue;
        // Message 3, for instance, is looked up in slot 27 + 3 = 30, and a method found there sets
        // bit 3, adding 8 to the mask.
        if (m_Cache->GetMessageMethod(message.messageIndex) != nullptr)
            mask |= 1u << message.messageIndex;
    }
    return mask;
}

// --- serialization ---------------------------------------------------------------------------------------------

// The managed fields follow the native part: run the class's command list of the transfer's kind over the
// instance. A type tree is described from the class alone (the description never reads values), so a behaviour
// without instance still gets its script's layout.
template <class TransferFunction> void ScriptBehaviour::TransferManagedFields(TransferFunction& transfer)
{
    ScriptingClassPtr klass = GetClass();
    ScriptingObjectPtr instance = GetInstance();
    // Without a class there is no layout to follow, and without an instance no values to read or
    // write; a missing script thus transfers only the native part.
    if (klass == nullptr || (instance == nullptr && !TransferFunction::IsBuildingTypeTree()))
        return;
    if constexpr (TransferFunction::IsReadingTypeTree())
        transfer.SetCurrentTypeName(ScriptingClassGetName(klass));
    // The cache is passed along because it holds the class's command lists, built once and shared
    // by all behaviours of the class. It cannot be null here, since the class came from it.
    TransferScriptingObject(transfer, instance, klass, m_Cache);
}

template <class TransferFunction> void ScriptBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // Read into a local first, so that the new ID can be compared with the current one. When
        // only the ID is stored below and there is no cache, TransferManagedFields returns at
        // once; when SetScript runs, the instance exists before its fields are read.
        PPtr<ScriptAsset> script;
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        // Read by the loading thread (the loader's binder may have stored the script already): the instance is
        // made when the behaviour awakes, on the main thread.
        if (m_Cache == nullptr &&
            (script.GetInstanceID() == m_Script.GetInstanceID() || transfer.HasFlag(kTransferOnLoadingThread)))
            m_Script = script;
        else
            SetScript(script.GetInstanceID());
        TransferManagedFields(transfer);
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        // A copy, because the remapping may change the ID, and a changed one has to go through
        // SetScript to rebuild the instance. This happens before the managed fields, so those of
        // the new class are visited. The name holds no reference and is left out.
        PPtr<ScriptAsset> script = m_Script;
        transfer.Transfer(script, "m_Script");
        if (transfer.IsWritingBack())
            SetScript(script.GetInstanceID());
        TransferManagedFields(transfer);
    }
    else
    {
        // Fields, order and alignment must match the reading branch above, or binary data written
        // here is read back shifted.
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        TransferManagedFields(transfer);
    }
}

// The Transfer template is defined in this source file, so each kind of transfer needs an overload
// here to be instantiated.
void ScriptBehaviour::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptBehaviour::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptBehaviour::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptBehaviour::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void ScriptBehaviour::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// --- class hooks -------------------------------------------------------------------------------------------------

void ScriptBehaviour::BindLoadedScript(Object& behaviour, InstanceID scriptID, Object* script)
{
    ScriptBehaviour& self = static_cast<ScriptBehaviour&>(behaviour);
    // Stored even when no instance can be made below, so that AwakeAfterLoad can make it later
    // from the ID.
    self.m_Script = PPtr<ScriptAsset>(scriptID);
    // With its script at hand the behaviour gets its instance now, so that the read that follows fills the
    // managed fields (and the layout check sees them); otherwise the instance is made when it awakes.
    ScriptAsset* asset = script != nullptr && script->Is<ScriptAsset>() ? static_cast<ScriptAsset*>(script) : nullptr;
    ScriptingClassPtr klass = asset != nullptr ? asset->GetClass() : nullptr;
    if (klass == nullptr || self.m_Cache != nullptr || ScriptingGetCurrentDomain() == nullptr)
        return;
    // This may run on the loading thread, which has to be attached to the domain before it makes
    // managed objects.
    ScriptingThreadAttachScope attach(ScriptingGetCurrentDomain());
    // With the cache set, the read that follows takes the SetScript path in Transfer; the ID is
    // the same, so the instance is kept and its fields are filled in place.
    self.RebuildInstance(klass, nullptr, asset);
}

namespace
{
// Null while the runtime is not running: there is nothing to attach to then.
void* CurrentDomainForLoading()
{
    return VelmirRuntimeIsInitialized() ? ScriptingGetCurrentDomain() : nullptr;
}

void AttachLoadingThread(void* domain)
{
    ScriptingThreadAttachScope attach(static_cast<ScriptingDomainPtr>(domain));
}
} // namespace

void ScriptBehaviour::InitializeClass()
{
    SetLoadedScriptBinder(&ScriptBehaviour::BindLoadedScript);
    // The loading thread reads script assets and script components, which make managed objects.
    PreloadScriptingHooks hooks;
    hooks.currentDomain = &CurrentDomainForLoading;
    hooks.attachThread = &AttachLoadingThread;
    SetPreloadScriptingHooks(hooks);
    GetMessageDispatchTable().RegisterDefaultHandler(TypeOf<ScriptBehaviour>(), &ScriptBehaviour::HandleMessage,
                                                     &ScriptBehaviour::HasMessageHandler);
    RegisterFieldNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldNameConversion("ScriptBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    RegisterEventFieldNameConversions();
    CreateScriptBehaviourAnimationBinding();
    CreateScriptExecutionOrderTable();
    InitializeScriptMethodLookupCache();
}

void ScriptBehaviour::CleanupClass()
{
    // The loader's entry points are removed first, so that no load calls in while the tables go.
    // Those are then destroyed in the reverse order of their creation in InitializeClass.
    SetLoadedScriptBinder(nullptr);
    SetPreloadScriptingHooks(PreloadScriptingHooks());
    CleanupScriptMethodLookupCache();
    DestroyScriptExecutionOrderTable();
    DestroyScriptBehaviourAnimationBinding();
}

// Null for a null instance, for a managed object whose native side is gone, and for one that wraps
// another type of object.
ScriptBehaviour* GetScriptBehaviourFromInstance(ScriptingObjectPtr instance)
{
    Object* object = instance != nullptr ? static_cast<Object*>(GetCachedPtrFromScriptingWrapper(instance)) : nullptr;
    return object != nullptr && object->Is<ScriptBehaviour>() ? static_cast<ScriptBehaviour*>(object) : nullptr;
}
