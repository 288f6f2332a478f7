// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioListener.h"

#include <algorithm>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Feeds the listener's transform to the kit and places the game object's script filters on the
// group that listener effects run on. Enabling records a starting position, joins the manager's
// list, attaches the filters and sends the first update. After that either the frame update or the
// fixed update calls UpdateListener, depending on whether a rigidbody sits in the hierarchy. Each
// update derives velocity from the position stored by the one before, so exactly one of the two
// paths may run for a listener.
Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

audiokit::Vector ToKit(const Vector3f& v)
{
    return audiokit::Vector{v.x, v.y, v.z};
}

// A direction of length 1e-5 or less becomes zero; others are normalised.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f::zero;
}
} // namespace

// A component that is enabled but has no game object, or whose object is inactive in the
// hierarchy, counts as inactive.
bool AudioBehaviour::IsActiveAndEnabled() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool HasRigidbodyInHierarchy(const Component& component)
{
    // The type is looked up by name once, on the first call, and the answer is kept. It is null
    // when no type of that name is registered, and then no hierarchy has a rigidbody.
    static const Type* const rigidbody = GetTypeRegistry().FindTypeByName("Rigidbody");
    if (rigidbody == nullptr)
        return false;
    // The walk starts at the component's own object and goes up to the root, so a camera parented
    // to a moving vehicle body is found too.
    for (const Transform* transform = TransformOf(component); transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->FindComponentOfType(rigidbody) != nullptr)
            return true;
    }
    return false;
}

AudioListener::AudioListener(MemLabelId label) : AudioBehaviour(label), m_Node(this) {}

AudioListener::~AudioListener() = default;

void AudioListener::Reset()
{
    AudioBehaviour::Reset();
    m_ExtensionProperties.Reset();
}

void AudioListener::RegisterWithManagers()
{
    // Without this the first velocity would be measured from the old position: a listener enabled
    // at x = 100 with an inverse frame time of 60 would start at 6000 units per second instead of
    // zero.
    if (const Transform* transform = TransformOf(*this))
        m_LastPosition = transform->GetPosition();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // The most recently enabled listener is the active one: the last entry.
    manager->AddListener(m_Node);
    ApplyFilters();
    // Runs after AddListener, because the update copies the matrix of whichever listener the
    // manager then calls active.
    UpdateListener();
}

// Rescans every component each time it runs, so it serves enabling, a component added later and a
// restart of the audio system alike.
void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr || GetGameObjectPtr() == nullptr)
        return;
    GameObject& object = GetGameObject();
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        ScriptBehaviour* behaviour = dynamic_cast<ScriptBehaviour*>(object.GetComponentAtIndex(i));
        // Asking for the unit may create it; behaviours that yield no unit or no filter are
        // skipped.
        audiokit::DSP* dsp = behaviour != nullptr ? behaviour->GetOrCreateAudioFilterDSP() : nullptr;
        AudioCustomFilter* filter = behaviour != nullptr ? behaviour->GetAudioCustomFilter() : nullptr;
        if (dsp == nullptr || filter == nullptr)
            continue;
        if (filter->GetPlayingSource() != nullptr)
        {
            KORVA_WARNING_OBJECT(GetInstanceID(),
                                 "GameObject has both an AudioSource and an AudioListener attached. While built-in filters "
                                 "like lowpass are instantiated separately, the custom script DSP filter components may only "
                                 "be used by either the AudioSource or AudioListener at a time. In this case it was attached "
                                 "to the AudioSource firstly, so it remains connected to that.");
            continue;
        }
        filter->SetListener(this);
        // The unit is taken out of wherever it is connected before it is added, so repeated calls
        // move it rather than connect it twice.
        AUDIO_KIT_CALL(dsp->Remove());
        AUDIO_KIT_CALL(manager->GetChannelGroup_FX_IgnoreVolume()->AddDSP(dsp, nullptr));
    }
}

void AudioListener::InitializeClass()
{
    // The handler ignores which component was added and rescans the whole object.
    GetMessageDispatchTable().RegisterCallback(
        TypeOf<AudioListener>(), kOnDidAddComponent,
        [](Component* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); },
        TypeOf<Component>());
}

void AudioListener::UnregisterFromManagers()
{
    // Only the list entry goes; the kit keeps the last attributes it was sent until another
    // listener updates.
    m_Node.RemoveFromList();
}

void AudioListener::Update()
{
    // The choice is made on whichever update comes first and then kept, so a rigidbody added later
    // does not change it.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = HasRigidbodyInHierarchy(*this) ? 1 : 2;
    if (m_VelocityUpdateMode == 2)
        UpdateListener();
}

void AudioListener::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = HasRigidbodyInHierarchy(*this) ? 1 : 2;
    // A body moved by physics changes position in fixed steps, so its velocity is measured over
    // those steps.
    if (m_VelocityUpdateMode == 1)
        UpdateListener();
}

void AudioListener::UpdateListener()
{
    const Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the factor is zero and so is the velocity.
    const float inverseFrameTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Moving 0.5 units in a step of 0.02 s gives 0.5 * 50 = 25 units per second.
    m_Velocity = (position - m_LastPosition) * inverseFrameTime;
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const audiokit::Vector kitPosition = ToKit(position), kitVelocity = ToKit(m_Velocity), kitForward = ToKit(forward),
                               kitUp = ToKit(up);
        AUDIO_KIT_CALL(manager->GetFMODSystem()->Set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp));
        // Effect plug-ins that ask for the listener's data read the active listener's matrix.
        if (const AudioListener* active = manager->GetActiveListener())
            std::copy_n(active->GetWorldToLocalMatrix().GetPtr(), 16, GetSharedListenerEffectData().listenerMatrix);
    }
    // Stored last, since the velocity above needs the previous value; GetPosition answers this
    // one.
    m_LastPosition = position;
}

void AudioListener::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AudioListener::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void AudioListener::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// The type tree transfers go through TransferObjectAsRoot, while the binary and remap ones call
// Transfer directly.
void AudioListener::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AudioListener::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
