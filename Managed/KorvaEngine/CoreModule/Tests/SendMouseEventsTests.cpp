// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mouse messages over stand-in cameras and raycasts: press, click and release, entering and leaving, which camera
// decides a slot, and a frame whose pointer the GUI used.
#include "Managed/KorvaEngine/CoreModule/SendMouseEvents.h"

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GUILayer.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Camera;
using KorvaEngine::GameObject;
using KorvaEngine::GUILayer;
using KorvaEngine::Ray;
using KorvaEngine::Rect;
using KorvaEngine::SendMouseEvents;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

// What a stand-in camera sees.
struct MouseTestCamera
{
    GameObject* hit = nullptr; // the 3D raycast's answer
    // The tests use 2 for a camera whose miss empties the slot and 3 for one whose miss keeps the
    // earlier hit.
    int32_t clearFlags = 1;
    // All bits set, so every layer takes part; 0 switches the camera's raycasts off.
    int32_t eventMask = -1;
};
// The order matters: cameras are handed out in this order, and a later one can override the hit of
// an earlier one.
std::vector<Camera*> s_MouseCameras;
std::map<Camera*, MouseTestCamera> s_MouseCameraData;
std::vector<std::string> s_MouseMessages; // "<object index>:<message>"
// An object's position here is the index that appears in the logged messages.
std::vector<GameObject*> s_MouseObjects;
// The GUI layers: each component's game object, each game object's GUI layer and the element each layer hits.
std::map<VelmirObject*, GameObject*> s_MouseOwners;
std::map<GameObject*, GUILayer*> s_MouseLayers;
std::map<GUILayer*, KorvaEngine::Object*> s_MouseLayerHits;
bool s_MouseDown = false;
bool s_MouseHeld = false;
Vector3 s_MouseRayDirection(0, 0, 1);
std::vector<float> s_MouseRaycastDistances; // each 3D raycast's distance, in call order

int32_t MouseTestCameraCount()
{
    return static_cast<int32_t>(s_MouseCameras.size());
}
// Writes one element per camera without checking the array's length, so the caller must have sized
// it with the count from MouseTestCameraCount.
int32_t MouseTestAllCameras(VelmirArray* array)
{
    for (size_t i = 0; i < s_MouseCameras.size(); ++i)
        *static_cast<Camera**>(VelmirArrayAddressAt(array, sizeof(Camera*), i)) = s_MouseCameras[i];
    return static_cast<int32_t>(s_MouseCameras.size());
}
// No camera draws into a texture, so none is left out on that ground.
KorvaEngine::Object* MouseTestNoTexture(Camera*)
{
    return nullptr;
}
int32_t MouseTestDisplay(Camera*)
{
    return 0;
}
// Contains the fixed pointer position (50, 50), so the pointer lies inside each camera's view.
void MouseTestPixelRect(Camera*, Rect* out)
{
    *out = Rect(0, 0, 100, 100);
}
int32_t MouseTestEventMask(Camera* camera)
{
    return s_MouseCameraData[camera].eventMask;
}
// Lets every layer through, which leaves eventMask as the only mask that tests vary.
int32_t MouseTestCullingMask(Camera*)
{
    return -1;
}
int32_t MouseTestClearFlags(Camera* camera)
{
    return s_MouseCameraData[camera].clearFlags;
}
float MouseTestNear(Camera*)
{
    return 0.3f;
}
float MouseTestFar(Camera*)
{
    return 1000.0f;
}
// The direction is a test variable because the raycast distance is worked out from its z.
void MouseTestRay(Camera*, const Vector2*, int32_t, Ray* out)
{
    out->m_Origin = Vector3(0, 0, 0);
    out->m_Direction = s_MouseRayDirection;
}
// Logs the distance before answering, so the log also counts raycasts that hit nothing.
GameObject* MouseTestRaycast(Camera* camera, const Ray*, float distance, int32_t)
{
    s_MouseRaycastDistances.push_back(distance);
    return s_MouseCameraData[camera].hit;
}
// Hits nothing, so object hits in these tests come from the 3D raycast or a GUI layer.
GameObject* MouseTestRaycast2D(Camera*, const Ray*, float, int32_t)
{
    return nullptr;
}
void MouseTestPosition(Vector3* out)
{
    *out = Vector3(50, 50, 0);
}
// Ignores the button number and gives the same answer for each button.
bool MouseTestButtonDown(int32_t)
{
    return s_MouseDown;
}
bool MouseTestButton(int32_t)
{
    return s_MouseHeld;
}
int32_t MouseTestRelative(int32_t, int32_t, int32_t* x, int32_t* y)
{
    *x = *y = 0;
    return 0;
}
// An unknown component gives null, because the map's operator[] inserts an empty entry for it.
GameObject* MouseTestOwner(VelmirObject* component)
{
    return s_MouseOwners[component];
}
KorvaEngine::Component* MouseTestGetComponent(GameObject* object, VelmirObject* type)
{
    // The GUI layer is the only component type that may be asked for. The type objects are
    // compared by address, so both sides must get the same object for the type.
    EXPECT_EQ(type, VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().guiLayer)));
    return s_MouseLayers[object];
}
KorvaEngine::Object* MouseTestLayerHit(GUILayer* layer, const Vector2*)
{
    return s_MouseLayerHits[layer];
}
// Finds the receiver by a linear search. One that AddObject did not create gets the index just
// past the end: with two known objects it would be logged as "2:OnMouseHover", which matches no
// expectation.
void MouseTestSendMessage(GameObject* self, VelmirString* name, VelmirObject*, int32_t)
{
    size_t index = 0;
    while (index < s_MouseObjects.size() && s_MouseObjects[index] != self)
        ++index;
    s_MouseMessages.push_back(std::to_string(index) + ":" + VelmirStringToUTF8(name));
}

class SendMouseEventsTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        // The slots and the pressed objects are static state that outlasts a frame, so without
        // this a test would begin with the previous test's objects.
        SendMouseEvents::Reset();
        s_MouseCameras.clear();
        s_MouseCameraData.clear();
        s_MouseMessages.clear();
        s_MouseObjects.clear();
        s_MouseOwners.clear();
        s_MouseLayers.clear();
        s_MouseLayerHits.clear();
        s_MouseDown = s_MouseHeld = false;
        s_MouseRayDirection = Vector3(0, 0, 1);
        s_MouseRaycastDistances.clear();
        const std::pair<const char*, const void*> calls[] = {
            {"KorvaEngine.Camera::GetAllCamerasCount", reinterpret_cast<const void*>(&MouseTestCameraCount)},
            {"KorvaEngine.Camera::GetAllCamerasImpl", reinterpret_cast<const void*>(&MouseTestAllCameras)},
            {"KorvaEngine.Camera::get_targetTexture", reinterpret_cast<const void*>(&MouseTestNoTexture)},
            {"KorvaEngine.Camera::get_targetDisplay", reinterpret_cast<const void*>(&MouseTestDisplay)},
            {"KorvaEngine.Camera::get_pixelRect_Injected", reinterpret_cast<const void*>(&MouseTestPixelRect)},
            {"KorvaEngine.Camera::get_eventMask", reinterpret_cast<const void*>(&MouseTestEventMask)},
            {"KorvaEngine.Camera::get_cullingMask", reinterpret_cast<const void*>(&MouseTestCullingMask)},
            {"KorvaEngine.Camera::get_clearFlags", reinterpret_cast<const void*>(&MouseTestClearFlags)},
            {"KorvaEngine.Camera::get_nearClipPlane", reinterpret_cast<const void*>(&MouseTestNear)},
            {"KorvaEngine.Camera::get_farClipPlane", reinterpret_cast<const void*>(&MouseTestFar)},
            {"KorvaEngine.Camera::ScreenPointToRay_Injected", reinterpret_cast<const void*>(&MouseTestRay)},
            {"KorvaEngine.Camera::RaycastTry_Injected", reinterpret_cast<const void*>(&MouseTestRaycast)},
            {"KorvaEngine.Camera::RaycastTry2D_Injected", reinterpret_cast<const void*>(&MouseTestRaycast2D)},
            {"KorvaEngine.Input::INTERNAL_get_mousePosition", reinterpret_cast<const void*>(&MouseTestPosition)},
            {"KorvaEngine.Input::GetMouseButtonDown", reinterpret_cast<const void*>(&MouseTestButtonDown)},
            {"KorvaEngine.Input::GetMouseButton", reinterpret_cast<const void*>(&MouseTestButton)},
            {"KorvaEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&MouseTestRelative)},
            {"KorvaEngine.GameObject::SendMessage", reinterpret_cast<const void*>(&MouseTestSendMessage)},
            {"KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&MouseTestOwner)},
            {"KorvaEngine.GameObject::GetComponent", reinterpret_cast<const void*>(&MouseTestGetComponent)},
            {"KorvaEngine.GUILayer::HitTest_Injected", reinterpret_cast<const void*>(&MouseTestLayerHit)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name, function);
    }
    void TearDown() override
    {
        // Drops the remembered objects before the base fixture takes down the world they belong
        // to.
        SendMouseEvents::Reset();
        CoreModuleTest::TearDown();
    }
    // Appends a camera, so the order of AddCamera calls is the order in which cameras are handed
    // out. Its own game object is not added to s_MouseObjects, as it is there to carry a GUI layer
    // and not to receive messages.
    Camera* AddCamera(GameObject* hit, int32_t clearFlags = 1)
    {
        auto* camera = static_cast<Camera*>(NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().camera));
        s_MouseCameras.push_back(camera);
        s_MouseCameraData[camera] = MouseTestCamera{hit, clearFlags, -1};
        s_MouseOwners[camera] = static_cast<GameObject*>(NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().gameObject));
        return camera;
    }
    // A GUI layer on the camera's game object, hitting the element of `target` (none for null).
    GUILayer* AddLayer(Camera* camera, GameObject* target)
    {
        auto* layer = static_cast<GUILayer*>(NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().guiLayer));
        // Filed under the camera's game object, because that is what GetComponent is asked on. The
        // camera must therefore come from AddCamera, which creates that object.
        s_MouseLayers[s_MouseOwners[camera]] = layer;
        SetLayerHit(layer, target);
        return layer;
    }
    void SetLayerHit(GUILayer* layer, GameObject* target)
    {
        KorvaEngine::Object* element = nullptr;
        if (target != nullptr)
        {
            // The hit test answers with an element and not a game object, so a fresh component is
            // made whose owner is the target. The messages then go to that owner.
            element = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().behaviour);
            s_MouseOwners[element] = target;
        }
        s_MouseLayerHits[layer] = element;
    }
    GameObject* AddObject()
    {
        auto* object = static_cast<GameObject*>(NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().gameObject));
        s_MouseObjects.push_back(object);
        return object;
    }
    // One frame with the button state; answers the messages sent.
    std::vector<std::string> Frame(bool down, bool held)
    {
        s_MouseDown = down;
        s_MouseHeld = held;
        // Cleared before the frame runs, so the result holds this frame's messages alone.
        s_MouseMessages.clear();
        SendMouseEvents::DoSendMouseEvents(1);
        return s_MouseMessages;
    }
};
using Messages = std::vector<std::string>;
} // namespace

TEST_F(SendMouseEventsTest, PressAndReleaseOverTheSameObjectClicks)
{
    GameObject* box = AddObject();
    AddCamera(box);
    // Entering is reported once, when the object first appears in the slot; the hover message
    // comes with each frame that it stays there.
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseEntered", "0:OnMouseHover"}));
    EXPECT_EQ(Frame(true, true), (Messages{"0:OnMousePress", "0:OnMouseHover"}));
    // The button is held but was not pressed in this frame, so a held message replaces the press.
    EXPECT_EQ(Frame(false, true), (Messages{"0:OnMouseHeld", "0:OnMouseHover"}));
    // The object under the pointer is still the pressed one, so the click is sent, and ahead of
    // the release.
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseClick", "0:OnMouseRelease", "0:OnMouseHover"}));
}

TEST_F(SendMouseEventsTest, ReleasingOverAnotherObjectOnlyReleasesAndMovingLeavesBeforeEntering)
{
    GameObject* a = AddObject();
    GameObject* b = AddObject();
    Camera* camera = AddCamera(a);
    Frame(false, false);
    Frame(true, true);
    s_MouseCameraData[camera].hit = b;
    // The release goes to object 0, where the press began. It gets no click because the pointer is
    // now over object 1, and its leave message precedes the other's enter message.
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseRelease", "0:OnMouseLeave", "1:OnMouseEntered", "1:OnMouseHover"}));
}

TEST_F(SendMouseEventsTest, TheLaterCameraDecidesUnlessItMissesWithoutClearing)
{
    GameObject* a = AddObject();
    AddCamera(a);
    Camera* later = AddCamera(nullptr, 3); // clears depth only: keeps the earlier hit
    // The second camera misses, but with flags 3 it leaves the first camera's hit in the slot.
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseEntered", "0:OnMouseHover"}));
    s_MouseCameraData[later].clearFlags = 2; // clears the screen: its miss empties the slot
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseLeave"}));
    GameObject* b = AddObject();
    s_MouseCameraData[later].hit = b;
    // Both cameras hit now and the later one wins. Object 0 gets no leave message, since it
    // already left in the frame before.
    EXPECT_EQ(Frame(false, false), (Messages{"1:OnMouseEntered", "1:OnMouseHover"}));
}

TEST_F(SendMouseEventsTest, AFrameWhosePointerTheGUIUsedTestsNoHits)
{
    GameObject* box = AddObject();
    AddCamera(box);
    Frame(false, false);
    // Marks the pointer as used for the next frame; that frame consumes the mark.
    SendMouseEvents::SetMouseMoved();
    // The slot counts as empty, so the object is left, and the button press in this frame reaches
    // nobody.
    EXPECT_EQ(Frame(true, true), (Messages{"0:OnMouseLeave"}));
    // Hits are tested again and the object is entered anew. No release follows, because the press
    // was never recorded for it.
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseEntered", "0:OnMouseHover"}));
}

TEST_F(SendMouseEventsTest, ACameraWithoutEventLayersRaycastsNothing)
{
    GameObject* box = AddObject();
    Camera* camera = AddCamera(box);
    s_MouseCameraData[camera].eventMask = 0;
    // The camera would hit the box, so the silence comes from the mask alone.
    EXPECT_TRUE(Frame(false, false).empty());
}

TEST_F(SendMouseEventsTest, ACameraWithoutEventLayersStillTakesPartInTheGUISlot)
{
    GameObject* button = AddObject();
    // The object passed here is number 1. A raycast would bring messages starting with "1:", so
    // their absence below is part of the check.
    Camera* camera = AddCamera(AddObject());
    s_MouseCameraData[camera].eventMask = 0;
    AddLayer(camera, button);
    // Within one slot the press message comes before the enter message when both fall in the same
    // frame.
    EXPECT_EQ(Frame(true, true), (Messages{"0:OnMousePress", "0:OnMouseEntered", "0:OnMouseHover"}));
    EXPECT_TRUE(s_MouseRaycastDistances.empty());
}

// The raycast reaches from the near to the far clip plane (0.3 and 1000 here) along the ray's z, and without end
// for a ray across the view.
TEST_F(SendMouseEventsTest, TheRaycastDistanceSpansTheClipRangeAlongTheRaysZ)
{
    AddCamera(nullptr);
    struct Case
    {
        Vector3 direction;
        float distance;
    };
    // The distance is (1000 - 0.3) / |z|. For z = 1 that is 999.7. For z = -0.5 it is 999.7 / 0.5
    // = 1999.4, with the sign dropped. With z = 0 the ray never reaches the far plane, and the
    // distance is infinite. The x part has no influence.
    const Case cases[] = {
        {Vector3(0, 0, 1), 999.7f},
        {Vector3(0.6f, 0, -0.5f), 1999.4f},
        {Vector3(1, 0, 0), std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
    {
        s_MouseRayDirection = c.direction;
        // Emptied per case, so that index 0 below is this frame's raycast.
        s_MouseRaycastDistances.clear();
        Frame(false, false);
        ASSERT_EQ(s_MouseRaycastDistances.size(), 1u);
        // Allows for rounding in the subtraction and division; two equal infinities also pass.
        EXPECT_FLOAT_EQ(s_MouseRaycastDistances[0], c.distance) << c.direction.z;
    }
}

TEST_F(SendMouseEventsTest, TheGUILayerOfACameraDecidesTheGUISlotBeforeTheRaycasts)
{
    GameObject* button = AddObject();
    GameObject* box = AddObject();
    Camera* camera = AddCamera(box);
    // The layer and the raycast give different objects, 0 and 1, so the two slots can be told
    // apart in the messages.
    GUILayer* layer = AddLayer(camera, button);
    // The GUI slot's messages come first.
    EXPECT_EQ(Frame(true, true), (Messages{"0:OnMousePress", "0:OnMouseEntered", "0:OnMouseHover", "1:OnMousePress",
                                           "1:OnMouseEntered", "1:OnMouseHover"}));
    SetLayerHit(layer, nullptr); // the layer hits nothing: the slot empties
    // Object 0 is released without a click because its slot is now empty, while object 1 stayed
    // under the pointer and is clicked. The slots are settled independently of each other.
    EXPECT_EQ(Frame(false, false),
              (Messages{"0:OnMouseRelease", "0:OnMouseLeave", "1:OnMouseClick", "1:OnMouseRelease", "1:OnMouseHover"}));
}

TEST_F(SendMouseEventsTest, ACameraWithoutAGUILayerKeepsTheGUIHitOfAnEarlierCamera)
{
    GameObject* button = AddObject();
    // Neither camera's raycast hits, so the messages can come only from the GUI slot.
    AddLayer(AddCamera(nullptr), button);
    AddCamera(nullptr); // no layer: the GUI slot keeps the first camera's hit
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseEntered", "0:OnMouseHover"}));
    // The kept hit is the same object as in the frame before, so it is neither left nor entered
    // again.
    EXPECT_EQ(Frame(false, false), (Messages{"0:OnMouseHover"}));
}
} // namespace CoreModuleTests
