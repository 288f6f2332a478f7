// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script component: a behaviour whose managed wrapper is the script instance itself. It resolves its class
// through its script asset and the class's message method cache, creates the managed instance and drives the
// script's lifecycle (Awake, OnEnable, Start, the update passes, OnDisable, OnDestroy), its per-frame
// registrations, engine messages, messages by name and its coroutines. The same class holds instances of
// scriptable-object scripts (kind 1), which have no game object.
//
// Every call into the script re-checks that the instance is still alive (its wrapper's native pointer is still
// set) before the next step: a script may destroy its own object during any call. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class AudioCustomFilter;
class ScriptAsset;
class ScriptAssetCache;
namespace audiokit
{
class DSP;
}
struct Coroutine;
struct MessageData;

class ScriptBehaviour final : public Behaviour
{
public:
    explicit ScriptBehaviour(MemLabelId label);
    /// Releases the name; the cache is released by CleanupBeforeDestroy (or here when that never ran).
    ~ScriptBehaviour() override;

    const Type* GetType() const override { return TypeOf<ScriptBehaviour>(); }
    /// Leaves every list and releases the cache.
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Calls the script's "Reset" (instance or static, no parameters) unless the application is playing.
    void PostReset() override;
    /// The script instance is made by the behaviour itself, never as an automatic wrapper.
    bool SkipsAutomaticScriptWrapper() const override { return true; }
    /// The game object's name, or the own name without game object.
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptBehaviour() const override { return true; }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Mask bits (by message index) of the engine messages with a mask bit the script answers; 0 without instance.
    uint32_t GetSupportedMessages() const override;
    /// OnDisable/OnDisableINTERNAL (scriptable objects) and OnDestroy, once; a second call logs an error.
    void OnGameObjectDestroying() override;
    /// Stops every coroutine, then leaves the registries.
    void Deactivate(DeactivateKind kind) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;
    /// Runs OnGUI for one display; false without instance, without OnGUI, or without the IMGUI module.
    virtual bool DoGUI(int layoutMode, int skinMode, int displayIndex);

    // Script assignment.
    /// Applies the script with this instance ID when it is acceptable for this behaviour (else no script).
    void SetScript(InstanceID scriptID);
    /// Stores the script reference only: no class is looked up, no instance made (the data builder writes script
    /// components of classes that exist only in the player's runtime).
    void StoreScriptReference(InstanceID scriptID) { m_Script = PPtr<ScriptAsset>(scriptID); }
    /// Applies a class: through its script asset when it has one, else directly; null reports a missing script.
    void SetScriptClass(ScriptingClassPtr klass);
    /// The other behaviour's script when it resolves to a loaded script, else its class.
    void CopyScriptFrom(const ScriptBehaviour& other);
    /// Detaches an existing instance, takes the cache of `klass` (the script's execution order when given) and
    /// attaches `existingInstance` or a new instance whose parameterless constructor runs.
    void RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance, ScriptAsset* script);
    /// While playing: warns when there is no cache or no class.
    void ReportMissingScript();
    InstanceID GetScriptID() const { return m_Script.GetInstanceID(); }
    /// The loaded script, or null.
    ScriptAsset* GetScript() const;
    /// The loaded script's class name, else the cache class's name, else "".
    core::string GetScriptClassName() const;
    /// The same with the namespace and "." in front (when the namespace is not empty).
    core::string GetScriptFullClassName() const;

    // State.
    ScriptingObjectPtr GetInstance() const;
    /// True while the instance's wrapper still points at this behaviour.
    bool IsInstanceAlive() const;
    ScriptingClassPtr GetClass() const;
    ScriptAssetCache* GetCache() const { return m_Cache; }
    /// The method of a message slot; null without a valid script.
    ScriptingMethodPtr GetMethod(int slot) const;
    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool value) { m_UseGUILayout = value ? 1 : 0; }
    bool IsDestroying() const { return m_IsDestroying != 0; }
    int32_t GetExecutionOrder() const;
    bool IsStateMachineBehaviour() const;

    // Calls into the script.
    /// An instance call of the method with this behaviour as log context; true when nothing was raised.
    bool CallMethod(ScriptingMethodPtr method);
    void CallAwake();
    /// Start once: Main, then Start, each of which may return an enumerator that runs as a coroutine.
    void CallStart();
    /// Start when it has not run, then the slot's method while the game object is active.
    void CallUpdateMethod(int slot);
    /// OnRenderObject, as an update method.
    void RenderObject();

    // Messages (ScriptMessages.cpp).
    /// The handler of every engine message for this class.
    static void HandleMessage(Component* receiver, int messageIndex, MessageData& data);
    /// True when the behaviour has an instance and a method for the message.
    static bool HasMessageHandler(Component* receiver, int messageIndex, MessageData& data);
    /// Calls the method with no or one argument; returns the result object. A raised exception is left in
    /// `*exception`, not logged.
    ScriptingObjectPtr InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr value, ScriptingExceptionPtr* exception);
    /// InvokeWithArgument; an enumerator result starts a coroutine, whose record is returned (null otherwise).
    /// An exception is logged with this behaviour as context.
    Coroutine* InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr value);
    /// An instance method of that name on the class or its bases.
    ScriptingMethodPtr FindMethod(const char* name) const;

    // Audio filter (through the audio module; null without one).
    /// The script filter's DSP; the filter is made on first use when the script has OnAudioFilterRead and the
    /// game object is active in the hierarchy.
    audiokit::DSP* GetOrCreateAudioFilterDSP();
    /// The DSP of an existing script filter, never creating one.
    audiokit::DSP* GetAudioFilterDSP() const;
    /// The script filter, or null.
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    /// Sets the bypass of the script filter's DSP, making the filter when it can.
    void SetAudioFilterBypass(bool bypass);

    // Coroutines (Coroutine.cpp).
    /// A running coroutine over the returned enumerator when the method returns IEnumerator; else null.
    Coroutine* TryCreateCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr returned);
    /// Starts a coroutine over `enumerator` and runs its first step. False when it could not start or the
    /// first step raised; `*record` is the record when a later step is pending, else null.
    bool CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** record);
    Coroutine* StartCoroutineManaged(const char* methodName, ScriptingObjectPtr value);
    Coroutine* StartCoroutineManaged2(ScriptingObjectPtr enumerator);
    void StopCoroutine(const char* methodName);
    void StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr enumerator);
    void StopCoroutineManaged(Coroutine* record);
    void StopAllCoroutines();
    bool HasCoroutines() const { return m_Coroutines && !m_Coroutines->IsEmpty(); }

    /// Registers the message handler and the field-name conversions; the class's start-up hook.
    static void InitializeClass();
    static void CleanupClass();

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferManagedFields(TransferFunction& transfer);
    static bool CallStartDelayed(Object* object, void* userData);
    /// The loader's hook while it produces a behaviour on the reading thread: stores the script reference only.
    static void BindLoadedScript(Object& behaviour, InstanceID scriptID, Object* script);
    bool AcceptsScript(ScriptAsset* script) const;
    void ApplyScript(ScriptAsset* script);
    void AddToUpdateLists();
    void RemoveFromUpdateLists();
    void ReleaseCache();
    /// Frees the script filter through the audio module (which stops a source playing it).
    void DestroyAudioFilter();
    bool HasStartMethod() const;
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass);

    PPtr<ScriptAsset> m_Script;
    InternedString m_Name;     // used while the behaviour has no game object
    ScriptAssetCache* m_Cache; // one counted reference
    // Running coroutines, in start order. Made by the first one and kept while the behaviour lives: most
    // behaviours never start a coroutine, and the pointer is 16 bytes smaller than a list in every one.
    std::unique_ptr<List<Coroutine>> m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    uint8_t m_HasMethods; // the cache's kind is valid: its slots are delivered
    uint8_t m_DidAwake;
    uint8_t m_DidStart;
    uint8_t m_UseGUILayout;
    uint8_t m_IsDestroying;
    AudioCustomFilter* m_AudioCustomFilter = nullptr; // owned; made and freed by the audio module
};

/// The managed instance's native behaviour, or null for null or a destroyed instance.
ScriptBehaviour* GetScriptBehaviourFromInstance(ScriptingObjectPtr instance);

// The camera library's part in scripts with an image-processing message ("OnRenderImage"): `add` when such a script
// is enabled on an active game object, `remove` when it is disabled. Installed by the camera class start-up (the
// camera library sits above this one). Main thread.
struct ScriptImageFilterHooks
{
    void (*add)(ScriptBehaviour& script);
    void (*remove)(ScriptBehaviour& script);
};
/// Null removes the hooks.
void SetScriptImageFilterHooks(const ScriptImageFilterHooks* hooks);

// The render manager's list of scripts with "OnRenderObject", which cameras call after their lens flares: `add`
// when such a script registers with its managers, `remove` when it unregisters. Installed by the camera class
// start-up. Main thread.
struct ScriptRenderObjectHooks
{
    void (*add)(ScriptBehaviour& script);
    void (*remove)(ScriptBehaviour& script);
};
/// Null removes the hooks.
void SetScriptRenderObjectHooks(const ScriptRenderObjectHooks* hooks);
