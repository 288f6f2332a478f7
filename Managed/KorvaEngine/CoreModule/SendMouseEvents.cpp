// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/SendMouseEvents.h"

#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GUILayer.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Finds what lies under the pointer in each slot and turns changes between frames into script
// messages. DoSendMouseEvents clears the current hits, lets the eligible cameras fill them and
// hands every slot to SendEvents. That method compares the hit with two records kept between
// frames: the previous hit, for entering, hovering and leaving, and the hit taken at button down,
// for holding, clicking and releasing. The state is static and has no lock, so all calls belong on
// one thread.
bool SendMouseEvents::s_MouseUsed = false;
HitInfo SendMouseEvents::s_LastHits[kHitSlots] = {};
HitInfo SendMouseEvents::s_MouseDownHits[kHitSlots] = {};
HitInfo SendMouseEvents::s_CurrentHits[kHitSlots] = {};
VelmirArray* SendMouseEvents::s_Cameras = nullptr;

namespace
{
constexpr int kMouseSlotGUI = 0;
constexpr int kMouseSlot3D = 1;
constexpr int kMouseSlot2D = 2;
constexpr int32_t kMouseClearSkybox = 1;
constexpr int32_t kMouseClearSolidColor = 2;

Camera* MouseCameraAt(VelmirArray* cameras, uintptr_t index)
{
    return *static_cast<Camera**>(VelmirArrayAddressAt(cameras, sizeof(Camera*), index));
}

// Whether the camera takes part for pointer `p`, and the event position it sees.
bool MouseCameraSees(Camera& camera, Vector3 p, Vector3& event)
{
    const int32_t display = camera.get_targetDisplay();
    const Vector3 relative = Display::RelativeMouseAt(p);
    // A non-zero relative position carries a display index in z. All zeros sends the test to the
    // raw pointer and the camera's pixel rect below.
    if (Vector3::op_Inequality(relative, Vector3(0.0f, 0.0f, 0.0f)))
    {
        if (static_cast<int32_t>(relative.z) != display)
            return false;
        float width = static_cast<float>(Screen::get_width());
        float height = static_cast<float>(Screen::get_height());
        VelmirArray* displays = Display::get_displays();
        // Display 0 and an index past the array keep the Screen size. The test for > 0 also stops
        // a negative index from becoming a huge unsigned one.
        if (display > 0 && static_cast<uintptr_t>(display) < VelmirArrayGetLength(displays))
        {
            Display* target =
                *static_cast<Display**>(VelmirArrayAddressAt(displays, sizeof(Display*), static_cast<uintptr_t>(display)));
            width = static_cast<float>(target->get_systemWidth());
            height = static_cast<float>(target->get_systemHeight());
        }
        // Both ends count as inside: on a display 1920 wide, x = 1920 gives 1.0 and passes. The
        // camera's pixel rect plays no part on this path.
        const float x = relative.x / width, y = relative.y / height;
        if (x < 0.0f || x > 1.0f || y < 0.0f || y > 1.0f)
            return false;
        event = relative;
        return true;
    }
    event = p;
    const Rect rect = camera.get_pixelRect();
    // The upper edges are excluded, so of two cameras covering x 0 to 960 and 960 to 1920, only
    // the second sees x = 960.
    return event.x >= rect.m_XMin && event.x < rect.m_XMin + rect.m_Width && event.y >= rect.m_YMin &&
           event.y < rect.m_YMin + rect.m_Height;
}

// A raycast slot: the hit wins; a miss of a camera that clears the screen empties the slot.
void MouseRaycastSlot(HitInfo& slot, Camera* camera, GameObject* hit)
{
    // A miss of a camera with other clear flags keeps the hit of an earlier camera, which is still
    // visible behind it.
    if (Object::op_Implicit(hit))
        slot = HitInfo{hit, camera};
    else if (const int32_t clear = camera->get_clearFlags(); clear == kMouseClearSkybox || clear == kMouseClearSolidColor)
        slot = HitInfo{nullptr, nullptr};
}
} // namespace

bool HitInfo::IsSet() const
{
    return Object::op_Implicit(target) && Object::op_Implicit(camera);
}

// Two empty hits compare equal, so SendEvents stays silent while nothing is under the pointer.
bool HitInfo::Compare(const HitInfo& a, const HitInfo& b)
{
    return Object::op_Equality(a.target, b.target) && Object::op_Equality(a.camera, b.camera);
}

void HitInfo::SendMessage(const char* name) const
{
    if (target == nullptr)
        VelmirRaiseNullReferenceException();
    target->SendMessage(VelmirStringNew(name), nullptr, static_cast<SendMessageOptions>(1));
}

void SendMouseEvents::Reset()
{
    s_MouseUsed = false;
    for (int i = 0; i < kHitSlots; ++i)
        s_LastHits[i] = s_MouseDownHits[i] = s_CurrentHits[i] = HitInfo{nullptr, nullptr};
    s_Cameras = nullptr;
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRenderTextureCameras)
{
    const Vector3 pointer = Input::get_mousePosition();
    const int32_t count = Camera::GetAllCamerasCount();
    // The length has to match the count exactly: after going from 3 cameras to 2, a longer array
    // could still show an old entry to the loop.
    if (s_Cameras == nullptr || VelmirArrayGetLength(s_Cameras) != static_cast<uintptr_t>(count))
        s_Cameras = VelmirArrayNew(GetCoreModuleClasses().camera, static_cast<uintptr_t>(count));
    Camera::GetAllCameras(s_Cameras);
    // Cleared even when the pointer was used. The slots then go out empty, so a hovered object
    // gets OnMouseLeave, and letting go of the button gives OnMouseRelease without OnMouseClick.
    for (HitInfo& hit : s_CurrentHits)
        hit = HitInfo{nullptr, nullptr};

    if (!s_MouseUsed)
    {
        for (uintptr_t i = 0; i < VelmirArrayGetLength(s_Cameras); ++i)
        {
            Camera* camera = MouseCameraAt(s_Cameras, i);
            if (!Object::op_Implicit(camera))
                continue;
            if (skipRenderTextureCameras != 0 && Object::op_Implicit(camera->get_targetTexture()))
                continue;
            Vector3 event;
            if (!MouseCameraSees(*camera, pointer, event))
                continue;
            HitTestLegacyGUI(camera, event, s_CurrentHits[kMouseSlotGUI]);
            // Placed after the GUI test, so an event mask of 0 turns off only the raycasts.
            if (camera->get_eventMask() == 0)
                continue;
            const Ray ray = camera->ScreenPointToRay(Vector2(event.x, event.y), Camera::kEyeMono);
            const float z = ray.m_Direction.z;
            // Stretches the depth range along a slanted ray: near 1, far 101 and z 0.5 give 200. A
            // z close to 0 would make the division blow up, so the ray is unlimited instead.
            const float distance = Mathf::Approximately(0.0f, z)
                                       ? std::numeric_limits<float>::infinity()
                                       : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
            // A layer must be both drawn and event-enabled: 0b0110 & 0b0011 leaves 0b0010.
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();
            MouseRaycastSlot(s_CurrentHits[kMouseSlot3D], camera, camera->RaycastTry(ray, distance, mask));
            MouseRaycastSlot(s_CurrentHits[kMouseSlot2D], camera, camera->RaycastTry2D(ray, distance, mask));
        }
    }
    for (int32_t slot = kMouseSlotGUI; slot < kHitSlots; ++slot)
        SendEvents(slot, s_CurrentHits[slot]);
    s_MouseUsed = false;
}

void SendMouseEvents::HitTestLegacyGUI(Camera* camera, Vector3 position, HitInfo& slot)
{
    VelmirObject* layerType = VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().guiLayer));
    auto* layer = static_cast<GUILayer*>(camera->GetComponent(layerType));
    if (!Object::op_Implicit(layer))
        return;
    auto* element = static_cast<Component*>(layer->HitTest(position));
    // A live layer that hits nothing empties the slot, even if an earlier camera had filled it.
    slot = Object::op_Implicit(element) ? HitInfo{element->get_gameObject(), camera} : HitInfo{nullptr, nullptr};
}

void SendMouseEvents::SendEvents(int32_t index, HitInfo hit)
{
    if (index < 0 || index >= kHitSlots)
        RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    HitInfo& pressed = s_MouseDownHits[index];
    // Tested before held, so the frame of the press sends OnMousePress and not OnMouseHeld as
    // well.
    if (down)
    {
        if (hit.IsSet())
        {
            pressed = hit;
            pressed.SendMessage("OnMousePress");
        }
    }
    else if (!held)
    {
        if (pressed.IsSet())
        {
            // Pressing on A and letting go over B sends A only OnMouseRelease; a click needs the
            // same object through the same camera.
            if (HitInfo::Compare(hit, pressed))
                pressed.SendMessage("OnMouseClick");
            pressed.SendMessage("OnMouseRelease");
            pressed = HitInfo{nullptr, nullptr};
        }
    }
    else if (pressed.IsSet())
        pressed.SendMessage("OnMouseHeld");

    HitInfo& last = s_LastHits[index];
    // Leaving is reported before entering, and a newly entered object also gets its first
    // OnMouseHover in the same frame.
    if (HitInfo::Compare(hit, last))
    {
        if (hit.IsSet())
            hit.SendMessage("OnMouseHover");
    }
    else
    {
        if (last.IsSet())
            last.SendMessage("OnMouseLeave");
        if (hit.IsSet())
        {
            hit.SendMessage("OnMouseEntered");
            hit.SendMessage("OnMouseHover");
        }
    }
    last = hit;
}
} // namespace KorvaEngine
