// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Camera as script code uses it: the managed class calls the camera bindings, which reach the camera
// component. Settings, conversions, the argument checks of the managed side, the camera lists, the main camera
// and a destroyed camera.
#include "Runtime/Camera/CameraBindings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using KorvaEngine::Rect;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;
using ManagedCamera = KorvaEngine::Camera;

// The class of the managed exception `call` raised, and its message; nothing when it returned.
std::optional<std::string> CatchCameraScriptException(const std::function<void()>& call, std::string* message = nullptr)
{
    // Only a raised managed exception is caught. Any other C++ exception passes through and fails
    // the test that made the call.
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirException* exception = raised.GetException();
        // The name comes from the object's own class, not from a base class. A test that expects
        // System.ArgumentException therefore fails if the more derived
        // System.ArgumentNullException is raised.
        VelmirClass* klass = VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception));
        // An exception without a message gives empty text, so the caller's string is overwritten
        // whenever something was raised.
        if (message != nullptr)
            *message = exception->m_Message != nullptr ? VelmirStringToUTF8(exception->m_Message) : std::string();
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
    }
    return std::nullopt;
}

// Starts the scripting runtime for every test and shuts it down afterwards. Cameras come from
// Make, which pairs a native camera with its managed wrapper and remembers the game object for
// TearDown.
class CameraBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The pixel values expected in the tests follow from this size, unless a test sets its
        // own.
        SetRenderTestScreenSize(1280, 720);
        // The core module is registered before the runtime starts, because it is opened by name a
        // few lines below.
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing domain or assembly.
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterCameraBindings();
    }
    void TearDown() override
    {
        // The objects go while the runtime is still up: their wrappers are managed objects and are
        // detached in Destroy.
        for (GameObject* object : m_Objects)
            Destroy(object);
        ScriptingRuntimeShutdown();
    }

    // A camera with its managed wrapper (the script class the engine would pick).
    ManagedCamera* Make(const char* name, Camera** native = nullptr)
    {
        // `native` receives the component when a test also wants to set or check the engine side.
        // The returned wrapper is bound to the same camera, so changes on one side show on the
        // other.
        Camera* camera = CreateTestCameraObject(name);
        m_Objects.push_back(camera->GetGameObjectPtr());
        if (native != nullptr)
            *native = camera;
        return reinterpret_cast<ManagedCamera*>(CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().camera, camera));
    }
    // Without the script assembly manager destruction keeps wrappers bound: detach them as destruction does.
    static void Destroy(GameObject* object)
    {
        // An object whose camera component has already gone is destroyed without the detach step.
        if (Camera* camera = static_cast<Camera*>(object->FindComponentOfType(TypeOf<Camera>())))
            camera->SetScriptWrapper(nullptr);
        DestroyTestGameObject(object);
    }
    VelmirArray* NewArray(VelmirClass* elementClass, uintptr_t length) { return VelmirArrayNew(elementClass, length); }

    // Plain pointers that TearDown destroys. A test that destroys an object itself has to take it
    // out of this list first, or it would be destroyed twice.
    std::vector<GameObject*> m_Objects;
};
} // namespace

// Checks that each name finds a registered function, without calling it. The lookup goes by text,
// so a changed parameter type or a typing slip on the registering side shows up here by name.
TEST_F(CameraBindingsTest, EveryBindingTextResolves)
{
    // The text is the method name with its full parameter types: `&` marks a by-reference
    // parameter, `/` a nested type and `[]` an array. The _Injected entries take structures by
    // reference, and those that yield a structure have it as their last parameter.
    const char* const names[] = {
        "get_nearClipPlane()",
        "get_farClipPlane()",
        "get_fieldOfView()",
        "get_depth()",
        "get_aspect()",
        "get_cullingMask()",
        "set_cullingMask(System.Int32)",
        "get_eventMask()",
        "get_clearFlags()",
        "set_clearFlags(KorvaEngine.CameraClearFlags)",
        "get_depthTextureMode()",
        "set_depthTextureMode(KorvaEngine.DepthTextureMode)",
        "get_pixelRect_Injected(KorvaEngine.Rect&)",
        "get_targetTexture()",
        "set_targetTexture(KorvaEngine.RenderTexture)",
        "get_targetDisplay()",
        "get_worldToCameraMatrix_Injected(KorvaEngine.Matrix4x4&)",
        "get_projectionMatrix_Injected(KorvaEngine.Matrix4x4&)",
        "CopyFrom(KorvaEngine.Camera)",
        "WorldToScreenPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Camera/MonoOrStereoscopicEye,KorvaEngine.Vector3&)",
        "WorldToViewportPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Camera/MonoOrStereoscopicEye,KorvaEngine.Vector3&)",
        "ScreenToViewportPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&)",
        "ScreenPointToRay_Injected(KorvaEngine.Vector2&,KorvaEngine.Camera/MonoOrStereoscopicEye,KorvaEngine.Ray&)",
        ("CalculateFrustumCornersInternal_Injected(KorvaEngine.Rect&,System.Single,KorvaEngine.Camera/MonoOrStereoscopicEye,"
         "KorvaEngine.Vector3[])"),
        "RaycastTry_Injected(KorvaEngine.Ray&,System.Single,System.Int32)",
        "RaycastTry2D_Injected(KorvaEngine.Ray&,System.Single,System.Int32)",
        "get_main()",
        "get_stereoEnabled()",
        "get_stereoActiveEye()",
        "GetStereoViewMatrix_Injected(KorvaEngine.Camera/StereoscopicEye,KorvaEngine.Matrix4x4&)",
        "GetStereoProjectionMatrix_Injected(KorvaEngine.Camera/StereoscopicEye,KorvaEngine.Matrix4x4&)",
        "GetAllCamerasCount()",
        "GetAllCamerasImpl(KorvaEngine.Camera[])",
        "RenderWithShader(KorvaEngine.Shader,System.String)"};
    for (const char* name : names)
    {
        const std::string full = std::string("KorvaEngine.Camera::") + name;
        EXPECT_NE(VelmirLookupInternalCall(full.c_str()), nullptr) << full;
    }
}

// Values set on the native camera are read through the managed one and the reverse, which shows
// that both reach the same component. The rest are the values of a camera nobody has changed.
TEST_F(CameraBindingsTest, SettingsReadAndWriteTheCamera)
{
    Camera* native = nullptr;
    ManagedCamera* camera = Make("camera", &native);
    // The lower right quarter of the 1280 x 720 screen: x starts at 0.5 * 1280 = 640, y at 0, and
    // the size is 640 x 360, as checked at the end.
    native->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 0.5f));
    native->SetDepth(3.0f);
    camera->set_cullingMask(0x0F0);
    EXPECT_EQ(native->GetCullingMask(), 0x0F0u);
    EXPECT_EQ(camera->get_cullingMask(), 0x0F0);
    // All 32 bits are set in the mask, which reads as -1 through the signed managed type.
    EXPECT_EQ(camera->get_eventMask(), -1);
    EXPECT_EQ(camera->get_depth(), 3.0f);
    EXPECT_EQ(camera->get_nearClipPlane(), 0.3f);
    EXPECT_EQ(camera->get_farClipPlane(), 1000.0f);
    EXPECT_EQ(camera->get_fieldOfView(), 60.0f);
    camera->set_clearFlags(kCameraClearDepth);
    EXPECT_EQ(camera->get_clearFlags(), static_cast<int32_t>(kCameraClearDepth));
    EXPECT_EQ(camera->get_targetDisplay(), 0);
    EXPECT_EQ(camera->get_targetTexture(), nullptr);
    const Rect pixels = camera->get_pixelRect();
    EXPECT_EQ(pixels.m_XMin, 640.0f);
    EXPECT_EQ(pixels.m_YMin, 0.0f);
    EXPECT_EQ(pixels.m_Width, 640.0f);
    EXPECT_EQ(pixels.m_Height, 360.0f);
    EXPECT_FALSE(camera->get_stereoEnabled());
    EXPECT_EQ(camera->get_stereoActiveEye(), 2);
}

// Asking for 4 alone stores 4 | 1 = 5, because motion vectors also need the depth texture. The
// added flag is announced with one warning that names the camera.
TEST_F(CameraBindingsTest, MotionVectorsAloneStoreFiveWithOneWarning)
{
    ManagedCamera* camera = Make("Eye");
    // Capturing begins after the camera is made, so the text holds only what the setter and getter
    // log.
    LogCapture log;
    camera->set_depthTextureMode(4);
    EXPECT_EQ(camera->get_depthTextureMode(), 5);
    const std::string text = log.Text();
    const char* warning =
        "Motion vectors require depth texture for camera with name 'Eye'. Adding this flag to depthTextureMode.";
    ASSERT_NE(text.find(warning), std::string::npos);
    // Searching again from one character past the first hit finds a repeated warning.
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
}

// Points and rays pass through the managed structures into the bindings and back. Leaving out the
// eye argument must give the same result as naming the mono eye.
TEST_F(CameraBindingsTest, ConversionsCrossByReferenceWithTheMonoEyeByDefault)
{
    ManagedCamera* camera = Make("camera");
    const Vector3 ahead(0.5f, -0.25f, 10.0f);
    const Vector3 screen = camera->WorldToScreenPoint(ahead);
    const Vector3 mono = camera->WorldToScreenPoint(ahead, ManagedCamera::kEyeMono);
    // Exact equality is right here: both calls do the same calculation on the same input.
    EXPECT_EQ(screen.x, mono.x);
    EXPECT_EQ(screen.y, mono.y);
    // The z of a screen point is the distance ahead of the camera, not a depth buffer value, so 10
    // units ahead stays 10. That is what lets ScreenToWorldPoint undo the conversion.
    EXPECT_NEAR(screen.z, 10.0f, 1e-4f);
    const Vector3 world = camera->ScreenToWorldPoint(screen);
    EXPECT_NEAR(world.x, 0.5f, 1e-4f);
    EXPECT_NEAR(world.y, -0.25f, 1e-4f);
    const Vector3 viewport = camera->WorldToViewportPoint(Vector3(0.0f, 0.0f, 4.0f));
    EXPECT_NEAR(viewport.x, 0.5f, 1e-5f);
    EXPECT_NEAR(viewport.y, 0.5f, 1e-5f);
    // 320 / 1280 and 180 / 720 are both 0.25. The z is handed through unchanged and can be
    // compared exactly.
    const Vector3 fromScreen = camera->ScreenToViewportPoint(Vector3(320.0f, 180.0f, 2.0f));
    EXPECT_NEAR(fromScreen.x, 0.25f, 1e-6f);
    EXPECT_NEAR(fromScreen.y, 0.25f, 1e-6f);
    EXPECT_EQ(fromScreen.z, 2.0f);
    // The ray builders drop z: every z gives the same ray.
    const KorvaEngine::Ray flat = camera->ScreenPointToRay(Vector2(100.0f, 200.0f), ManagedCamera::kEyeMono);
    for (float z : {0.0f, 5.0f, -30.0f})
    {
        const KorvaEngine::Ray ray = camera->ScreenPointToRay(Vector3(100.0f, 200.0f, z));
        EXPECT_EQ(ray.m_Origin.x, flat.m_Origin.x);
        EXPECT_EQ(ray.m_Direction.z, flat.m_Direction.z);
    }
    // The middle of the viewport lies on the view axis, and an unrotated camera looks along +z.
    const KorvaEngine::Ray centre = camera->ViewportPointToRay(Vector3(0.5f, 0.5f, 0.0f));
    EXPECT_NEAR(centre.m_Direction.z, 1.0f, 1e-5f);
}

// The array may be longer than four but not shorter. Too short and null are told apart by the
// class of the exception.
TEST_F(CameraBindingsTest, FrustumCornersNeedAnArrayOfFour)
{
    SetRenderTestScreenSize(256, 256);
    Camera* native = nullptr;
    ManagedCamera* camera = Make("camera", &native);
    native->SetFieldOfView(90.0f);
    // Aspect is taken anew from the 256 x 256 screen and becomes 1. With a 90 degree field of view
    // the half width and half height then equal the distance, since tan(45 degrees) is 1.
    native->ResetAspect();
    VelmirClass* vector3 = KorvaEngine::GetCoreModuleClasses().vector3;
    VelmirArray* five = NewArray(vector3, 5);
    camera->CalculateFrustumCorners(Rect(0, 0, 1, 1), 2.0f, ManagedCamera::kEyeMono, five);
    const Vector3* corners = static_cast<const Vector3*>(VelmirArrayAddressAt(five, sizeof(Vector3), 0));
    // Corner 1 is the upper left one: at distance 2 it lies at (-2, 2, 2).
    EXPECT_NEAR(corners[1].x, -2.0f, 1e-4f);
    EXPECT_NEAR(corners[1].y, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[1].z, 2.0f, 1e-4f);
    // Only four elements are written; the fifth keeps the zero of a new array.
    EXPECT_EQ(corners[4].x, 0.0f);
    EXPECT_EQ(CatchCameraScriptException(
                  [&]
                  { camera->CalculateFrustumCorners(Rect(0, 0, 1, 1), 1.0f, ManagedCamera::kEyeMono, NewArray(vector3, 3)); }),
              std::optional<std::string>("System.ArgumentException"));
    EXPECT_EQ(CatchCameraScriptException(
                  [&] { camera->CalculateFrustumCorners(Rect(0, 0, 1, 1), 1.0f, ManagedCamera::kEyeMono, nullptr); }),
              std::optional<std::string>("System.ArgumentNullException"));
}

TEST_F(CameraBindingsTest, AllCamerasFillsAnArrayOfAtLeastTheCount)
{
    ManagedCamera* first = Make("first");
    ManagedCamera* second = Make("second");
    VelmirClass* cameraClass = KorvaEngine::GetCoreModuleClasses().camera;
    // Fatal on purpose: the arrays below are sized and indexed for exactly these two cameras.
    ASSERT_EQ(ManagedCamera::GetAllCamerasCount(), 2);
    VelmirArray* exact = NewArray(cameraClass, 2);
    EXPECT_EQ(ManagedCamera::GetAllCameras(exact), 2);
    EXPECT_EQ(*static_cast<ManagedCamera**>(VelmirArrayAddressAt(exact, sizeof(void*), 0)), first);
    EXPECT_EQ(*static_cast<ManagedCamera**>(VelmirArrayAddressAt(exact, sizeof(void*), 1)), second);
    // A longer array keeps its tail.
    VelmirArray* longer = NewArray(cameraClass, 3);
    *static_cast<ManagedCamera**>(VelmirArrayAddressAt(longer, sizeof(void*), 2)) = first;
    // Element 2 was filled beforehand, so it would show if the call cleared or overwrote what lies
    // past the two cameras. The result is the number of cameras, not the array's length.
    EXPECT_EQ(ManagedCamera::GetAllCameras(longer), 2);
    EXPECT_EQ(*static_cast<ManagedCamera**>(VelmirArrayAddressAt(longer, sizeof(void*), 2)), first);
    EXPECT_EQ(CatchCameraScriptException([&] { ManagedCamera::GetAllCameras(NewArray(cameraClass, 1)); }),
              std::optional<std::string>("System.ArgumentException"));
    // Null gives a NullReferenceException here, unlike the frustum corners, which answer null with
    // an ArgumentNullException.
    EXPECT_EQ(CatchCameraScriptException([&] { ManagedCamera::GetAllCameras(nullptr); }),
              std::optional<std::string>("System.NullReferenceException"));
    VelmirArray* all = ManagedCamera::get_allCameras();
    // This getter makes its own array, sized to the count. The check has to be fatal because
    // element 1 is read next.
    ASSERT_EQ(VelmirArrayGetLength(all), 2u);
    EXPECT_EQ(*static_cast<ManagedCamera**>(VelmirArrayAddressAt(all, sizeof(void*), 1)), second);
}

// Both conditions are needed: the camera is enabled throughout the first check but untagged, and
// tagged but disabled in the last one.
TEST_F(CameraBindingsTest, MainIsTheFirstEnabledCameraTaggedMainCamera)
{
    constexpr uint16_t kMainCameraTag = 5;
    Camera* native = nullptr;
    ManagedCamera* camera = Make("main", &native);
    EXPECT_EQ(ManagedCamera::get_main(), nullptr);
    native->GetGameObject().SetTag(kMainCameraTag);
    // Pointer equality shows that the existing wrapper is returned, not a second one for the same
    // camera.
    EXPECT_EQ(ManagedCamera::get_main(), camera);
    native->SetEnabled(false);
    EXPECT_EQ(ManagedCamera::get_main(), nullptr);
}

// Nothing is raised in these cases: a ray of zero length and a 2D ray simply hit nothing, and
// copying from null logs a message.
TEST_F(CameraBindingsTest, RaycastWithoutDistanceReturnsNullAndCopyFromNullIsLogged)
{
    Camera* native = nullptr;
    ManagedCamera* camera = Make("camera", &native);
    EXPECT_EQ(camera->RaycastTry(KorvaEngine::Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), 0.0f, -1), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(KorvaEngine::Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), 10.0f, -1), nullptr);
    // A depth other than the default would reveal a copy that changed settings before it gave up.
    native->SetDepth(2.0f);
    LogCapture log;
    camera->CopyFrom(nullptr);
    EXPECT_TRUE(log.Contains("Camera to copy from must not be null"));
    EXPECT_EQ(native->GetDepth(), 2.0f);
}

// The managed object outlives its native camera. Calls on it must raise a managed exception,
// whether they return a plain number or a structure.
TEST_F(CameraBindingsTest, ADestroyedCameraRaisesNullReference)
{
    Camera* native = nullptr;
    ManagedCamera* camera = Make("camera", &native);
    GameObject* object = native->GetGameObjectPtr();
    // Emptied before the object is destroyed by hand, so that TearDown does not destroy it again.
    m_Objects.clear();
    Destroy(object);
    // The expected message is empty, so a preset text is needed to show that the helper really
    // wrote one.
    std::string message = "unset";
    EXPECT_EQ(CatchCameraScriptException([&] { camera->get_depth(); }, &message),
              std::optional<std::string>("System.NullReferenceException"));
    EXPECT_EQ(message, "");
    EXPECT_EQ(CatchCameraScriptException([&] { camera->ScreenPointToRay(Vector3(1.0f, 2.0f, 0.0f)); }),
              std::optional<std::string>("System.NullReferenceException"));
}
