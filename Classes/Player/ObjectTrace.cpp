// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Player/ObjectTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The physics step of the fixed-update phase, wrapped while a trace is open so that each frame's line can say how
// many steps ran: the fixed-step catch-up decides that, and a virtual frame clock should make it exactly one.
PlayerLoopStepFunction s_ObjectTracePhysicsStep = nullptr;
int s_ObjectTracePhysicsSteps = 0;

// Stands in the loop's slot for the real step. It is installed only after s_ObjectTracePhysicsStep
// has been saved, so the call has a target.
void ObjectTraceCountedPhysicsStep()
{
    ++s_ObjectTracePhysicsSteps;
    s_ObjectTracePhysicsStep();
}

void ObjectTraceStartCounting()
{
    PlayerLoopStepFunction& slot = PlayerLoopCallbacks::Get().stepFunctions[kFixedUpdatePhysicsFixedUpdate];
    // Reset before the early return, so that with no physics step installed the lines report 0
    // steps.
    s_ObjectTracePhysicsSteps = 0;
    // Finding the wrapper already in place must not save it again, or it would call itself without
    // end.
    if (slot == nullptr || slot == &ObjectTraceCountedPhysicsStep)
        return;
    s_ObjectTracePhysicsStep = slot;
    slot = &ObjectTraceCountedPhysicsStep;
}

void ObjectTraceStopCounting()
{
    // The physics module clears its slot when it shuts down; a cleared slot stays cleared.
    PlayerLoopStepFunction& slot = PlayerLoopCallbacks::Get().stepFunctions[kFixedUpdatePhysicsFixedUpdate];
    // Only the trace's own wrapper is replaced; any other function found in the slot stays.
    if (slot == &ObjectTraceCountedPhysicsStep)
        slot = s_ObjectTracePhysicsStep;
    s_ObjectTracePhysicsStep = nullptr;
}
} // namespace

ObjectTrace::~ObjectTrace()
{
    // The write result is lost here; call Close directly to learn of a failure.
    std::string ignored;
    Close(ignored);
}

bool ObjectTrace::Open(const char* objectName, const char* path, std::string& outError)
{
    m_File = std::fopen(path, "w");
    if (m_File == nullptr)
    {
        outError = std::string("cannot write the trace file '") + path + "': " + std::strerror(errno);
        return false;
    }
    m_ObjectName = objectName;
    m_Path = path;
    return true;
}

void ObjectTrace::BeginFrames()
{
    // Counting touches the player loop's table, so it is set up only when there is a file to write
    // to.
    if (m_File != nullptr)
        ObjectTraceStartCounting();
}

void ObjectTrace::WriteFrame(long frame)
{
    if (m_File == nullptr)
        return;
    std::vector<std::pair<InstanceID, const Transform*>> traced;
    // Active objects are kept in two lists by whether they have a tag; both are searched so that a
    // tag does not decide whether an object is traced.
    for (ActiveGameObjectList which : {kActiveTaggedList, kActiveUntaggedList})
    {
        GameObjectList& list = GameObject::GetActiveGameObjects(which);
        for (GameObjectList::Node* node = list.GetFirst(); node != nullptr; node = list.GetNext(node))
        {
            const GameObject* gameObject = node->GetOwner();
            // The name must match exactly, including case. Several objects can share it, and each
            // gets its own line.
            if (m_ObjectName != gameObject->GetName() || !gameObject->IsActiveInHierarchy())
                continue;
            const auto* transform = static_cast<const Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
            if (transform != nullptr)
                traced.emplace_back(gameObject->GetInstanceID(), transform);
        }
    }
    // The active lists' order follows activation; the instance IDs give one that only the objects decide.
    std::sort(traced.begin(), traced.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, transform] : traced)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(&position, &rotation);
        // Hexadecimal output loses no bits, unlike rounded decimals: 1.5 is commonly written as
        // 0x1.8p+0. Widening a float to double is exact as well.
        std::fprintf(m_File, "frame %ld id %d steps %d position %a %a %a rotation %a %a %a %a\n", frame, id,
                     s_ObjectTracePhysicsSteps, static_cast<double>(position.x), static_cast<double>(position.y),
                     static_cast<double>(position.z), static_cast<double>(rotation.x), static_cast<double>(rotation.y),
                     static_cast<double>(rotation.z), static_cast<double>(rotation.w));
    }
    // Reset after the loop, so that objects sharing the name report the same count, and also when
    // none matched, so that steps do not carry over into a later frame's line.
    s_ObjectTracePhysicsSteps = 0;
}

bool ObjectTrace::Close(std::string& outError)
{
    if (m_File == nullptr)
        return true;
    // The wrapper comes out of the loop even when the file turns out to have failed.
    ObjectTraceStopCounting();
    // Read before fclose, after which the stream may no longer be used; an error from any earlier
    // frame's write is still flagged here.
    const bool failed = std::ferror(m_File) != 0;
    const bool closeFailed = std::fclose(m_File) != 0;
    m_File = nullptr;
    if (failed || closeFailed)
    {
        outError = "writing the trace file '" + m_Path + "' failed";
        return false;
    }
    return true;
}
