// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The test world of the image effects: the runtime started with "KorvaEngine.CoreModule.dll" and recording
// stand-ins for the rendering natives the effects call. Binding slots keep the first function they resolve for the
// process's life, so every test shares the same stand-ins; SetUp forgets what they recorded and resets what they
// answer.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirClass;

namespace KorvaEngine
{
struct Object;
}

namespace EffectsTests
{
// One call a stand-in recorded: its name ("Blit", "BlitMaterial", "SetFloat", "SetVector", "SetMatrix", "Euler",
// "SetEnabled", "CreateMaterial" (objects: material, shader), "SetHideFlags", "DestroyImmediate", "Destroy",
// "SetTexture", "GetTemporary" (numbers: width, height, format, depth index, flags), "ReleaseTemporary", "SetFilterMode",
// "BlitMultiTap" (numbers: the offsets as x, y pairs), "SetAnisoLevel", "CreateRenderTexture" (numbers: width,
// height), "MarkRestoreExpected", "SetRenderTarget", "Clear" (numbers: depth, colour, r, g, b, a), "SetWrapMode",
// "CreateTexture3D" (numbers: width, height, depth, graphics format), "SetPixels3D" (numbers: the colour count),
// "ApplyTexture3D", "Random", "CreateComputeBuffer" (numbers: count, stride, type), "SetComputeBufferData" (numbers:
// the 32-bit integers), "DestroyComputeBuffer", "CopyCount" (objects: source, destination; numbers: offset), "SetBuffer",
// "SetRandomWriteTarget" (numbers: index), "ClearRandomWriteTargets", "DrawProceduralIndirect" (numbers: topology,
// offset)),
// the property it set (empty for others), the objects it was given and its numbers in order.
struct RecordedCall
{
    std::string name;
    std::string property;
    std::vector<const void*> objects;
    std::vector<float> numbers;
};

// The device's answers to the capability queries, reset by SetUp.
struct EffectsDevice
{
    bool floatFormat = true;
    bool depthFormat = true;
    bool singleChannelHalfFormat = true; // render texture format 13
    int shaderLevel = 30;
    bool computeShaders = false;
    bool volumeTextures = true;
    int colourSpace = 0; // 0 gamma, 1 linear
    float deltaTime = 1.0f / 60.0f;
    int frameCount = 7;
    int screenWidth = 1920;
    int screenHeight = 1080;
    float fieldOfView = 60.0f;
    float aspect = 16.0f / 9.0f;
    float farClipPlane = 1000.0f;
    // The far-plane corners' x and y in camera space (bottom-left, top-left, top-right, bottom-right; z is the
    // distance asked for), the camera's world position and the scene fog.
    KorvaEngine::Vector2 frustumCorners[4] = {{-1.0f, -2.0f}, {-3.0f, 4.0f}, {5.0f, 6.0f}, {7.0f, -8.0f}};
    KorvaEngine::Vector3 cameraPosition{0.0f, 0.5f, 0.0f};
    int fogMode = 3;
    float fogDensity = 0.01f;
    float fogStart = 0.0f;
    float fogEnd = 300.0f;
    // The camera's projection, the inverse the engine answers for any matrix, and its stereo state.
    KorvaEngine::Matrix4x4 projection{};
    KorvaEngine::Matrix4x4 inverse{};
    bool stereoEnabled = false;
    KorvaEngine::Matrix4x4 stereoProjections[2]{};
    // The camera's world-to-camera matrix (the device projection of a projection is the projection itself), its
    // rotation, local scale and whether its game object is active in the hierarchy; Vector3.Slerp answers the
    // straight interpolation.
    KorvaEngine::Matrix4x4 worldToCamera{};
    KorvaEngine::Quaternion cameraRotation{0.0f, 0.0f, 0.0f, 1.0f};
    KorvaEngine::Vector3 cameraScale{1.0f, 1.0f, 1.0f};
    bool activeInHierarchy = true;
    // The near plane; a world point's viewport depth is its z less the camera's.
    float nearClipPlane = 0.3f;
};

class EffectsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new wrapper of `klass` bound to a stand-in native object (alive).
    static KorvaEngine::Object* NewLiveWrapper(VelmirClass* klass);
    static const std::vector<RecordedCall>& Calls();
    /// The names of the recorded calls, in order.
    static std::vector<std::string> CallNames();
    /// Object `index` of each recorded call named `name`, in order; a call with fewer objects fails the test.
    static std::vector<const void*> CallObjects(const std::string& name, size_t index = 0);
    /// Number `index` of each recorded call named `name`, in order; a call with fewer numbers fails the test.
    static std::vector<float> CallNumbers(const std::string& name, size_t index = 0);
    /// Runs `call`; the class name of the managed exception it raised, or empty when it raised none.
    static std::string RaisedClassName(const std::function<void()>& call);
    static void ClearCalls();
    /// The texel size every texture answers (default (1/256, 1/256)).
    static void SetTexelSize(KorvaEngine::Vector2 texelSize);
    /// What SystemInfo.SupportsImageEffects answers (default true).
    static void SetImageEffectsSupported(bool supported);
    /// The size GetDataWidth/GetDataHeight answer for `texture` (temporaries get theirs when made).
    static void SetTextureSize(const void* texture, int width, int height);
    /// The temporaries handed out and not yet released.
    static int LiveTemporaries();
    /// The most temporaries held at once since SetUp.
    static int PeakTemporaries();
    /// The device's answers to the capability queries.
    static EffectsDevice& DeviceAnswers();
    /// The camera GetComponent answers (null: none) and its depth-texture mode.
    static void SetCamera(KorvaEngine::Object* camera);
    /// The component a search below the object answers when the object has none of its own (null: none).
    static void SetChildComponent(KorvaEngine::Object* component);
    static int& CameraDepthTextureMode();
    /// Each object's string form is "<kind> (Test)" and its name "<kind>", where kind is what this answers for it;
    /// "object" by default.
    static void SetDisplayName(const void* object, const std::string& name);
    /// The lines DebugLog handed the engine: (log type, text); 0 error, 2 warning, 3 log.
    static const std::vector<std::pair<int, std::string>>& LogLines();
    /// Shaders answer get_isSupported with whether they are in this list (default: all shaders are supported).
    static void SetUnsupportedShader(const void* shader);
    /// The context object of each log line, in the order of LogLines.
    static const std::vector<const void*>& LogContexts();
    /// The random values Random.value and Random.Range answer, in turn (Range maps them into its range); once they
    /// run out, 0.5.
    static void SetRandomValues(std::vector<float> values);
    /// The transform Component.get_transform answers.
    static KorvaEngine::Object* Transform();
    /// The colours of the last SetPixels of a volume.
    static const std::vector<float>& VolumeColours();
    /// The frame as the stand-ins saw it, one line per call that shapes it: "temp WxH", "copy", "blit P" (-1: every
    /// pass), "release", "float NAME V", "vector NAME X,Y,Z,W", "texture NAME", "wrap M", "filter M", "restore",
    /// "target", "clear", "create WxH" (a render texture made by script), "destroy". Numbers with up to 7
    /// significant digits.
    static std::vector<std::string> FrameLines();
    /// The frame lines that start with `prefix`.
    static std::vector<std::string> FrameLinesStartingWith(const std::string& prefix);
    /// Fails the test for every recorded blit whose source is also its destination.
    static void ExpectNoDrawIntoItsOwnInput();
};
} // namespace EffectsTests

namespace KorvaEngine
{
struct RenderTexture;
struct Shader;
} // namespace KorvaEngine

namespace EffectsTests
{
// A frame's objects: a live source and destination render texture and a live shader.
class EffectFrameTest : public EffectsTest
{
protected:
    KorvaEngine::RenderTexture* source = nullptr;
    KorvaEngine::RenderTexture* destination = nullptr;
    KorvaEngine::Shader* shader = nullptr;

    void SetUp() override;
};
} // namespace EffectsTests
