// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/ComputeBuffer.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
// Runs image effects in a plain test process by answering the engine's native bindings with fakes
// that also record what was asked. SetUp starts the runtime, opens both assemblies, registers the
// fakes by binding name and resets the shared state. During a test the fakes take their answers
// from the device settings and the other s_Effects variables, and most of the drawing and resource
// calls append a RecordedCall to one ordered list. The fixture's static methods set the answers
// beforehand and later read the list, raw, filtered by name or as short text lines.
int s_EffectsNativeStandIn = 0;
// One list for all recording fakes, so the order of entries is the order of the calls across
// materials, textures and buffers. Entries for created render textures are amended later by the
// size setters.
std::vector<RecordedCall> s_EffectsCalls;
// The index of a name is the id that was handed out for it, so entries must not be removed or
// reordered while a test runs.
std::vector<std::string> s_EffectsPropertyNames;
// Answered for every texture, whatever its size; the default matches the 256 by 256 that a texture
// without a recorded size reports.
KorvaEngine::Vector2 s_EffectsTexelSize{1.0f / 256.0f, 1.0f / 256.0f};
bool s_EffectsImageEffectsSupported = true;
const void* s_EffectsUnsupportedShader = nullptr;
EffectsDevice s_EffectsDevice;
// The answer to every GetComponent, whatever the object or the type asked for. Null plays an
// object without the component.
KorvaEngine::Object* s_EffectsCamera = nullptr;
// What a search of the object's hierarchy answers beside the object's own component (null: nothing below it).
KorvaEngine::Object* s_EffectsChildComponent = nullptr;
int s_EffectsDepthTextureMode = 0;
KorvaEngine::Object* s_EffectsGameObject = nullptr;
std::map<const void*, std::string> s_EffectsDisplayNames;
// Filled when a material is created through the binding and read back when its shader is asked
// for.
std::map<const void*, const void*> s_EffectsMaterialShaders;
std::vector<std::pair<int, std::string>> s_EffectsLog;
// Width and height by wrapper address. A texture without an entry answers 256 for both.
std::map<const void*, std::pair<int, int>> s_EffectsTextureSizes;
// Goes up with each temporary handed out and down with each non-null release; the peak beside it
// only rises until the next SetUp.
int s_EffectsLiveTemporaries = 0;
int s_EffectsPeakTemporaries = 0;
std::vector<const void*> s_EffectsLogContexts;
// Scripted results for the random bindings, consumed in order through the index below.
std::vector<float> s_EffectsRandomValues;
size_t s_EffectsRandomNext = 0;
KorvaEngine::Object* s_EffectsTransform = nullptr;
std::vector<float> s_EffectsVolumeColours;

// Turns an id back into the name it was made from, so that records can be compared without knowing
// the order of the lookups. With two names known, ids 0 and 1 resolve, while 2 and -1 both give
// "?".
std::string EffectsPropertyName(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < s_EffectsPropertyNames.size() ? s_EffectsPropertyNames[static_cast<size_t>(id)]
                                                                              : "?";
}

// Gives out ids by position: the first lookup answers 0, the third 2. A name looked up twice gets
// two ids, and both resolve to the same text, so the records do not differ.
int32_t EffectsPropertyToID(VelmirString* name)
{
    s_EffectsPropertyNames.push_back(VelmirStringToUTF8(name));
    return static_cast<int32_t>(s_EffectsPropertyNames.size() - 1);
}

void EffectsTexelSize(const void*, KorvaEngine::Vector2* result)
{
    *result = s_EffectsTexelSize;
}

// Setter records share one layout: the material is the first object, the property is stored by
// name and the values are the numbers.
void EffectsSetFloat(const void* self, int32_t id, float value)
{
    s_EffectsCalls.push_back({"SetFloat", EffectsPropertyName(id), {self}, {value}});
}

// Also registered for the material's colour binding, so colours appear in the record as SetVector
// with their four floats read as x, y, z and w.
void EffectsSetVector(const void* self, int32_t id, const KorvaEngine::Vector4* value)
{
    s_EffectsCalls.push_back({"SetVector", EffectsPropertyName(id), {self}, {value->x, value->y, value->z, value->w}});
}

void EffectsSetMatrix(const void* self, int32_t id, const KorvaEngine::Matrix4x4* value)
{
    // Every element, column by column.
    const float* elements = &value->m00;
    // Walks sixteen floats on from m00, which relies on the matrix holding its elements back to
    // back in that order.
    s_EffectsCalls.push_back({"SetMatrix", EffectsPropertyName(id), {self}, std::vector<float>(elements, elements + 16)});
}

// The texture is the second object, after the material. A null texture is recorded as a null
// entry, so clearing a slot is still visible.
void EffectsSetTexture(const void* self, int32_t id, const void* texture)
{
    s_EffectsCalls.push_back({"SetTexture", EffectsPropertyName(id), {self, texture}, {}});
}

// Multi-tap blits record their offsets as x, y pairs.
void EffectsBlitMultiTap(const void* source, const void* destination, const void* material, VelmirArray* offsets)
{
    RecordedCall call{"BlitMultiTap", "", {source, destination, material}, {}};
    for (uintptr_t i = 0; i < VelmirArrayGetLength(offsets); ++i)
    {
        const auto* tap =
            static_cast<const KorvaEngine::Vector2*>(VelmirArrayAddressAt(offsets, sizeof(KorvaEngine::Vector2), i));
        // Taps are flattened into one list: offsets (1, 0) and (0, 1) leave the numbers 1, 0, 0,
        // 1, so tap i starts at number 2 * i.
        call.numbers.push_back(tap->x);
        call.numbers.push_back(tap->y);
    }
    s_EffectsCalls.push_back(call);
}

void EffectsBlit(const void* source, const void* destination)
{
    s_EffectsCalls.push_back({"Blit", "", {source, destination}, {}});
}

// Keeps the object order of the plain blit, source then destination, with the material added
// third. ExpectNoDrawIntoItsOwnInput depends on the first two positions being the same for both.
void EffectsBlitMaterial(const void* source, const void* destination, const void* material, int32_t pass, bool)
{
    // Numbers are floats, so the pass is converted; whole numbers up to 2^24 survive that exactly.
    s_EffectsCalls.push_back({"BlitMaterial", "", {source, destination, material}, {static_cast<float>(pass)}});
}

// Euler stand-in: records the z angle (radians) and answers a quaternion carrying it in z so that the TRS
// stand-in can put it in the matrix.
void EffectsFromEulerRad(const KorvaEngine::Vector3* euler, KorvaEngine::Quaternion* result)
{
    // All three angles are recorded, but only z travels on in the quaternion, so a rotation about
    // x or y shows here and not in the matrix.
    s_EffectsCalls.push_back({"Euler", "", {}, {euler->x, euler->y, euler->z}});
    *result = KorvaEngine::Quaternion(0.0f, 0.0f, euler->z, 1.0f);
}

// TRS stand-in: the matrix carries the rotation's z in m01 and 1 on the diagonal, enough to see what was drawn.
void EffectsTRS(const KorvaEngine::Vector3*, const KorvaEngine::Quaternion* rotation, const KorvaEngine::Vector3*,
                KorvaEngine::Matrix4x4* result)
{
    *result = KorvaEngine::Matrix4x4{};
    result->m00 = result->m11 = result->m22 = result->m33 = 1.0f;
    // An angle of 0.5 radians about z thus ends up as 0.5 in m01. Position and scale are ignored
    // and leave no trace in the result.
    result->m01 = rotation->z;
}

bool EffectsSupportsImageEffects()
{
    return s_EffectsImageEffectsSupported;
}

bool EffectsShaderIsSupported(const void* shader)
{
    // Compared by address. With the default null setting every real shader is supported and a null
    // shader is not.
    return shader != s_EffectsUnsupportedShader;
}

// Only the request is recorded, as 1 or 0; nothing is switched. An effect that turns itself off
// shows up as SetEnabled with 0.
void EffectsSetEnabled(const void* self, bool value)
{
    s_EffectsCalls.push_back({"SetEnabled", "", {self}, {value ? 1.0f : 0.0f}});
}

// Material creation binds the wrapper to a stand-in native object, as the engine does.
void EffectsCreateMaterial(KorvaEngine::Object* self, const void* shader)
{
    // All live wrappers share this one address, so objects can be told apart by their wrapper but
    // not by their native pointer.
    self->m_CachedPtr = &s_EffectsNativeStandIn;
    // Remembered so that EffectsMaterialShader can answer later; materials that did not come
    // through this binding have no entry.
    s_EffectsMaterialShaders[self] = shader;
    s_EffectsCalls.push_back({"CreateMaterial", "", {self, shader}, {}});
}

void EffectsSetHideFlags(const void* self, int32_t flags)
{
    s_EffectsCalls.push_back({"SetHideFlags", "", {self}, {static_cast<float>(flags)}});
}

void EffectsDestroyImmediate(KorvaEngine::Object* object, bool)
{
    s_EffectsCalls.push_back({"DestroyImmediate", "", {object}, {}});
    // From here on the wrapper no longer counts as live, so a test can see that code does not go
    // on using it.
    object->m_CachedPtr = nullptr;
}

// Unlike the immediate form, this leaves the wrapper's native pointer set, so the object stays
// live for the rest of the test and only the request is seen.
void EffectsDestroy(KorvaEngine::Object* object, float)
{
    s_EffectsCalls.push_back({"Destroy", "", {object}, {}});
}

// Formats 13, 2 and 1 follow their own device switches. Any other format is supported, including
// the 9 that EffectsGetFormat reports for each render texture.
bool EffectsHasRenderTextureNative(int32_t format)
{
    if (format == 13)
        return s_EffectsDevice.singleChannelHalfFormat;
    return format == 2 ? s_EffectsDevice.floatFormat : format == 1 ? s_EffectsDevice.depthFormat : true;
}

int32_t EffectsShaderLevel()
{
    return s_EffectsDevice.shaderLevel;
}

// The question itself is recorded, unlike the other capability queries, so it appears in
// CallNames. FrameLines has no line for it.
bool EffectsComputeShaders()
{
    s_EffectsCalls.push_back({"SupportsComputeShaders", "", {}, {}});
    return s_EffectsDevice.computeShaders;
}

// Compute buffers: a created buffer holds a non-zero native pointer until it is destroyed.
void EffectsInitComputeBuffer(KorvaEngine::ComputeBuffer* buffer, int32_t count, int32_t stride, int32_t type)
{
    // Any non-zero pointer marks the buffer as created; its own address is at hand and differs for
    // each buffer.
    buffer->m_BufferPtr = buffer;
    // The numbers are count, stride and type in that order, which FrameLines prints as, for
    // example, "buffer 100x4 type 1".
    s_EffectsCalls.push_back(
        {"CreateComputeBuffer", "", {buffer}, {static_cast<float>(count), static_cast<float>(stride), static_cast<float>(type)}});
}

void EffectsDestroyComputeBuffer(KorvaEngine::ComputeBuffer* buffer)
{
    s_EffectsCalls.push_back({"DestroyComputeBuffer", "", {buffer}, {}});
}

void EffectsSetComputeBufferData(KorvaEngine::ComputeBuffer* buffer, VelmirArray* data, int32_t, int32_t, int32_t count, int32_t)
{
    std::vector<float> values;
    // Reads count elements from the start of the array, each as a 32-bit integer; the index
    // arguments play no part. The data 4, 1, 0 is recorded as the floats 4, 1, 0.
    for (int32_t i = 0; i < count; ++i)
        values.push_back(
            static_cast<float>(*static_cast<int32_t*>(VelmirArrayAddressAt(data, sizeof(int32_t), static_cast<uintptr_t>(i)))));
    s_EffectsCalls.push_back({"SetComputeBufferData", "", {buffer}, values});
}

void EffectsCopyCount(KorvaEngine::ComputeBuffer* source, KorvaEngine::ComputeBuffer* destination, int32_t offset)
{
    s_EffectsCalls.push_back({"CopyCount", "", {source, destination}, {static_cast<float>(offset)}});
}

void EffectsSetBuffer(const void* material, int32_t id, KorvaEngine::ComputeBuffer* buffer)
{
    s_EffectsCalls.push_back({"SetBuffer", EffectsPropertyName(id), {material, buffer}, {}});
}

// The only arrays the effects hand to compute buffers hold 32-bit integers.
bool EffectsIsBlittable(VelmirObject*)
{
    return true;
}

// Answers 4 for whatever type is asked about. An effect that starts uploading another element type
// needs a different answer here and in EffectsSetComputeBufferData.
int32_t EffectsSizeOf(VelmirObject*)
{
    return static_cast<int32_t>(sizeof(int32_t));
}

// Tied to the compute shader switch, so one setting turns both capabilities off together: 8
// targets with it, 0 without.
int32_t EffectsRandomWriteTargetCount()
{
    return s_EffectsDevice.computeShaders ? 8 : 0;
}

void EffectsSetRandomWriteTarget(int32_t index, KorvaEngine::ComputeBuffer* buffer, bool)
{
    s_EffectsCalls.push_back({"SetRandomWriteTarget", "", {buffer}, {static_cast<float>(index)}});
}

void EffectsClearRandomWriteTargets()
{
    s_EffectsCalls.push_back({"ClearRandomWriteTargets", "", {}, {}});
}

void EffectsDrawProceduralIndirect(int32_t topology, KorvaEngine::ComputeBuffer* arguments, int32_t offset)
{
    // The topology is number 0 and the offset number 1; the argument buffer is the only object,
    // since the binding is not told which material is in use.
    s_EffectsCalls.push_back(
        {"DrawProceduralIndirect", "", {arguments}, {static_cast<float>(topology), static_cast<float>(offset)}});
}

// A material that was made with NewLiveWrapper instead of the creation binding answers a null
// shader.
const void* EffectsMaterialShader(const void* material)
{
    auto found = s_EffectsMaterialShaders.find(material);
    return found != s_EffectsMaterialShaders.end() ? found->second : nullptr;
}

// An object given the display name "Blur" answers "Blur (Test)", and one without a name answers
// "object (Test)". The suffix tells this text apart from the plain name that EffectsGetName gives.
VelmirString* EffectsToString(const void* object)
{
    auto found = s_EffectsDisplayNames.find(object);
    return VelmirStringNew(((found != s_EffectsDisplayNames.end() ? found->second : std::string("object")) + " (Test)").c_str());
}

// An object's name is the kind SetDisplayName gave it.
VelmirString* EffectsGetName(const void* object)
{
    auto found = s_EffectsDisplayNames.find(object);
    return VelmirStringNew(found != s_EffectsDisplayNames.end() ? found->second.c_str() : "object");
}

// Text and context go into two parallel lists, so entry i of one belongs to entry i of the other.
// Both must be appended together.
void EffectsLogLine(int32_t type, VelmirString* text, const void* context)
{
    s_EffectsLog.emplace_back(type, VelmirStringToUTF8(text));
    s_EffectsLogContexts.push_back(context);
}

// Render textures made by script: alive, sized by the setters that follow.
void EffectsCreateRenderTexture(KorvaEngine::Object* self)
{
    self->m_CachedPtr = &s_EffectsNativeStandIn;
    // The entry starts without numbers. The width and height setters fill them in, so a creation
    // reads as one call with its size.
    s_EffectsCalls.push_back({"CreateRenderTexture", "", {self}, {}});
}

void EffectsSetRenderTextureWidth(const void* self, int32_t width)
{
    // Indexing creates a missing entry as 0 by 0, so until the other setter has run that dimension
    // answers 0 and not the default 256.
    s_EffectsTextureSizes[self].first = width;
    // Searches from the newest entry back, so that the latest creation of this wrapper is the one
    // amended.
    for (auto it = s_EffectsCalls.rbegin(); it != s_EffectsCalls.rend(); ++it)
        if (it->name == "CreateRenderTexture" && it->objects[0] == self)
        {
            // Writes the pair afresh with height 0, so the recorded size needs the width set
            // before the height: 64 and then 32 gives 64, 32, while the reverse order ends as 64,
            // 0. The size map does not depend on the order.
            it->numbers = {static_cast<float>(width), 0.0f};
            break;
        }
}

void EffectsSetRenderTextureHeight(const void* self, int32_t height)
{
    s_EffectsTextureSizes[self].second = height;
    for (auto it = s_EffectsCalls.rbegin(); it != s_EffectsCalls.rend(); ++it)
        if (it->name == "CreateRenderTexture" && it->objects[0] == self)
        {
            // Keeps a width that is already there and makes room for the height; if no width was
            // written yet, its place is filled with 0.
            it->numbers.resize(2);
            it->numbers[1] = static_cast<float>(height);
            break;
        }
}

// Serves both the depth and the format setter of render textures, which take the same arguments.
// Neither value is kept, so a test cannot check them.
void EffectsIgnoreInt(const void*, int32_t) {}
void EffectsIgnoreBool(const void*, bool) {}

void EffectsMarkRestoreExpected(const void* self)
{
    s_EffectsCalls.push_back({"MarkRestoreExpected", "", {self}, {}});
}

// Serves the colour and the depth buffer alike. Both come back empty, which is why
// EffectsSetRenderTarget has nothing to identify the target by and records no objects.
void EffectsRenderBuffer(const void*, KorvaEngine::RenderBuffer* result)
{
    *result = KorvaEngine::RenderBuffer{};
}

void EffectsSetRenderTarget(const KorvaEngine::RenderBuffer*, const KorvaEngine::RenderBuffer*, int32_t, int32_t, int32_t)
{
    s_EffectsCalls.push_back({"SetRenderTarget", "", {}, {}});
}

void EffectsClear(bool depth, bool colour, const KorvaEngine::Color* background, float)
{
    // The flags come first, then the background: clearing only the colour to opaque black gives 0,
    // 1, 0, 0, 0, 1. The depth value to clear to is not recorded.
    s_EffectsCalls.push_back(
        {"Clear",
         "",
         {},
         {depth ? 1.0f : 0.0f, colour ? 1.0f : 0.0f, background->r, background->g, background->b, background->a}});
}

void EffectsSetWrapMode(const void* texture, int32_t mode)
{
    s_EffectsCalls.push_back({"SetWrapMode", "", {texture}, {static_cast<float>(mode)}});
}

int32_t EffectsColourSpace()
{
    return s_EffectsDevice.colourSpace;
}

bool EffectsVolumeTextures()
{
    return s_EffectsDevice.volumeTextures;
}

float EffectsDeltaTime()
{
    return s_EffectsDevice.deltaTime;
}

int32_t EffectsFrameCount()
{
    return s_EffectsDevice.frameCount;
}

int32_t EffectsScreenWidth()
{
    return s_EffectsDevice.screenWidth;
}

int32_t EffectsScreenHeight()
{
    return s_EffectsDevice.screenHeight;
}

// Shared by both random bindings, so scripted values are used up in call order whichever of the
// two asks. With a single scripted 0.2 the answers are 0.2, 0.5, 0.5 and so on.
float EffectsNextRandom()
{
    const float value = s_EffectsRandomNext < s_EffectsRandomValues.size() ? s_EffectsRandomValues[s_EffectsRandomNext] : 0.5f;
    ++s_EffectsRandomNext;
    return value;
}

// Recorded under the same name as the range form and told apart by the property, "value" or
// "range". The drawn number is at index 0 here but at index 2 there.
float EffectsRandomValue()
{
    const float value = EffectsNextRandom();
    s_EffectsCalls.push_back({"Random", "value", {}, {value}});
    return value;
}

float EffectsRandomRange(float min, float max)
{
    // Scales the next fraction into the range: from -1 to 3 with 0.25 gives -1 + 4 * 0.25 = 0.
    // Once the script has run out, 0.5 gives the middle, here 1.
    const float value = min + (max - min) * EffectsNextRandom();
    s_EffectsCalls.push_back({"Random", "range", {}, {min, max, value}});
    return value;
}

// Every component answers the same transform, so the camera and the effect appear to share one
// game object.
KorvaEngine::Object* EffectsGetTransform(const void*)
{
    return s_EffectsTransform;
}

// Passes the number through unchanged, so in these tests a texture format and its graphics format
// are the same value.
int32_t EffectsGraphicsFormat(int32_t textureFormat, bool)
{
    return textureFormat;
}

bool EffectsCreateTexture3D(KorvaEngine::Object* self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t)
{
    self->m_CachedPtr = &s_EffectsNativeStandIn;
    // Just width and height are kept for the size queries; the depth of the volume can be read
    // only from number 2 of the record.
    s_EffectsTextureSizes[self] = {width, height};
    s_EffectsCalls.push_back(
        {"CreateTexture3D",
         "",
         {self},
         {static_cast<float>(width), static_cast<float>(height), static_cast<float>(depth), static_cast<float>(format)}});
    return true;
}

bool EffectsAlwaysReadable(const void*)
{
    return true;
}

void EffectsSetPixels3D(const void* self, VelmirArray* colours, int32_t)
{
    const uintptr_t count = VelmirArrayGetLength(colours);
    const auto* first = static_cast<const float*>(VelmirArrayAddressAt(colours, sizeof(KorvaEngine::Color), 0));
    // Replaces the colours of an earlier upload and relies on a colour being four floats in a row.
    // A 2 by 2 by 2 volume has 8 colours and leaves 32 floats, while the record below holds the 8.
    s_EffectsVolumeColours.assign(first, first + count * 4);
    s_EffectsCalls.push_back({"SetPixels3D", "", {self}, {static_cast<float>(count)}});
}

void EffectsApplyTexture3D(const void* self, bool, bool)
{
    s_EffectsCalls.push_back({"ApplyTexture3D", "", {self}, {}});
}

KorvaEngine::Object* EffectsGetGameObject(const void*)
{
    return s_EffectsGameObject;
}

KorvaEngine::Object* EffectsGetComponent(const void*, const void*)
{
    return s_EffectsCamera;
}

// The object's own component first, as the engine searches, then the one below it.
KorvaEngine::Object* EffectsGetComponentInChildren(const void*, const void*, bool)
{
    // The camera wins whatever type is asked for, so a test that wants the child component found
    // must leave the camera unset.
    return s_EffectsCamera != nullptr ? s_EffectsCamera : s_EffectsChildComponent;
}

// Reads back whatever was last set, by the effect or by the test, so code that adds a bit to the
// existing mode sees the earlier bits.
int32_t EffectsGetDepthTextureMode(const void*)
{
    return s_EffectsDepthTextureMode;
}

float EffectsFieldOfView(const void*)
{
    return s_EffectsDevice.fieldOfView;
}

float EffectsAspect(const void*)
{
    return s_EffectsDevice.aspect;
}

float EffectsFarClipPlane(const void*)
{
    return s_EffectsDevice.farClipPlane;
}

int32_t EffectsStereoActiveEye(const void*)
{
    return 2; // mono
}

// Takes x and y of the configured corners and puts the requested distance in as z, without scaling
// x and y by it. The array must have room for four corners; viewport and eye are ignored.
void EffectsFrustumCorners(const void*, const KorvaEngine::Rect*, float z, int32_t, VelmirArray* corners)
{
    auto* out = static_cast<KorvaEngine::Vector3*>(VelmirArrayAddressAt(corners, sizeof(KorvaEngine::Vector3), 0));
    for (int i = 0; i < 4; ++i)
        out[i] = KorvaEngine::Vector3{s_EffectsDevice.frustumCorners[i].x, s_EffectsDevice.frustumCorners[i].y, z};
}

void EffectsTransformPosition(const void*, KorvaEngine::Vector3* result)
{
    *result = s_EffectsDevice.cameraPosition;
}

// The camera is turned half a turn about y: x and z change sign.
void EffectsTransformVector(const void*, const KorvaEngine::Vector3* vector, KorvaEngine::Vector3* result)
{
    *result = KorvaEngine::Vector3{-vector->x, vector->y, -vector->z};
}

int32_t EffectsFogMode()
{
    return s_EffectsDevice.fogMode;
}

float EffectsFogDensity()
{
    return s_EffectsDevice.fogDensity;
}

float EffectsFogStart()
{
    return s_EffectsDevice.fogStart;
}

float EffectsFogEnd()
{
    return s_EffectsDevice.fogEnd;
}

void EffectsProjectionMatrix(const void*, KorvaEngine::Matrix4x4* result)
{
    *result = s_EffectsDevice.projection;
}

bool EffectsStereoEnabled(const void*)
{
    return s_EffectsDevice.stereoEnabled;
}

// The mask keeps the index at 0 or 1: those two pick their own matrix, and an eye value of 2 falls
// back to the first.
void EffectsStereoProjection(const void*, int32_t eye, KorvaEngine::Matrix4x4* result)
{
    *result = s_EffectsDevice.stereoProjections[eye & 1];
}

// Hands the projection back as it is and ignores the flag, so the matrix a test configures is the
// one the effect goes on to work with.
void EffectsGPUProjection(const KorvaEngine::Matrix4x4* projection, bool, KorvaEngine::Matrix4x4* result)
{
    *result = *projection;
}

void EffectsWorldToCamera(const void*, KorvaEngine::Matrix4x4* result)
{
    *result = s_EffectsDevice.worldToCamera;
}

// Both eyes share the camera's view matrix; only the projections differ between them.
void EffectsStereoView(const void*, int32_t, KorvaEngine::Matrix4x4* result)
{
    *result = s_EffectsDevice.worldToCamera;
}

void EffectsTransformRotation(const void*, KorvaEngine::Quaternion* result)
{
    *result = s_EffectsDevice.cameraRotation;
}

void EffectsTransformScale(const void*, KorvaEngine::Vector3* result)
{
    *result = s_EffectsDevice.cameraScale;
}

float EffectsNearClipPlane(const void*)
{
    return s_EffectsDevice.nearClipPlane;
}

// Puts every point in the middle of the view, with its depth measured straight along z. A camera
// at z -10 and a point at z 5 give a depth of 15.
void EffectsWorldToViewport(const void*, const KorvaEngine::Vector3* point, int32_t, KorvaEngine::Vector3* result)
{
    *result = KorvaEngine::Vector3{0.5f, 0.5f, point->z - s_EffectsDevice.cameraPosition.z};
}

bool EffectsActiveInHierarchy(const void*)
{
    return s_EffectsDevice.activeInHierarchy;
}

// Blends along a straight line instead of an arc, which keeps expected values easy to work out: a
// quarter of the way from (0, 0, 0) to (2, 4, 0) is (0.5, 1, 0). The fraction is not clamped.
void EffectsSlerp(const KorvaEngine::Vector3* a, const KorvaEngine::Vector3* b, float t, KorvaEngine::Vector3* result)
{
    *result = KorvaEngine::Vector3{a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t};
}

// Nothing is inverted: any matrix gets the configured answer. A test that depends on the inverse
// sets it through DeviceAnswers, and several inversions in one frame all give the same result.
void EffectsMatrixInverse(const KorvaEngine::Matrix4x4*, KorvaEngine::Matrix4x4* result)
{
    *result = s_EffectsDevice.inverse;
}

void EffectsSetDepthTextureMode(const void*, int32_t mode)
{
    s_EffectsDepthTextureMode = mode;
}

// Makes a new wrapper for each request and never reuses a released one, so every temporary in the
// record can be told from the others by address.
KorvaEngine::Object* EffectsGetTemporary(const KorvaEngine::RenderTextureDescriptor* descriptor)
{
    auto* texture = static_cast<KorvaEngine::Object*>(VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().renderTexture));
    texture->m_CachedPtr = &s_EffectsNativeStandIn;
    // Stored so that later size queries on this texture agree with the request, for instance when
    // an effect halves the width of its previous temporary.
    s_EffectsTextureSizes[texture] = {descriptor->width, descriptor->height};
    // The numbers are width, height, colour format, depth bits index and flags, at index 0 to 4.
    s_EffectsCalls.push_back({"GetTemporary",
                              "",
                              {texture},
                              {static_cast<float>(descriptor->width), static_cast<float>(descriptor->height),
                               static_cast<float>(descriptor->colorFormat), static_cast<float>(descriptor->depthBufferBitsIndex),
                               static_cast<float>(descriptor->flags)}});
    ++s_EffectsLiveTemporaries;
    // Taken after the increment, so the new texture counts: take, take, release, take leaves two
    // alive and a peak of 2, though three were handed out.
    s_EffectsPeakTemporaries = std::max(s_EffectsPeakTemporaries, s_EffectsLiveTemporaries);
    return texture;
}

// Releasing none does nothing, as in the engine.
void EffectsReleaseTemporary(const void* texture)
{
    // Returning before the count changes matters too: a null release counted below would cancel
    // out a temporary that was never given back.
    if (texture == nullptr)
        return;
    s_EffectsCalls.push_back({"ReleaseTemporary", "", {texture}, {}});
    --s_EffectsLiveTemporaries;
}

void EffectsSetFilterMode(const void* texture, int32_t mode)
{
    s_EffectsCalls.push_back({"SetFilterMode", "", {texture}, {static_cast<float>(mode)}});
}

void EffectsSetAnisoLevel(const void* texture, int32_t level)
{
    s_EffectsCalls.push_back({"SetAnisoLevel", "", {texture}, {static_cast<float>(level)}});
}

int32_t EffectsGetFormat(const void*)
{
    return 9;
}

// Looks the size up by address and falls back to 256, so source and destination textures need no
// set-up in tests that do not care about size.
int32_t EffectsTextureWidth(const void* texture)
{
    auto found = s_EffectsTextureSizes.find(texture);
    return found != s_EffectsTextureSizes.end() ? found->second.first : 256;
}

int32_t EffectsTextureHeight(const void* texture)
{
    auto found = s_EffectsTextureSizes.find(texture);
    return found != s_EffectsTextureSizes.end() ? found->second.second : 256;
}

// Ties each binding name to its fake. The functions pass through untyped pointers, so the compiler
// cannot check them against the binding: parameters, their order and the return type must match
// what the managed side calls with.
void RegisterEffectsStandIns()
{
    VelmirAddInternalCall("KorvaEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal",
                          reinterpret_cast<const void*>(&EffectsGetTemporary));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::ReleaseTemporary", reinterpret_cast<const void*>(&EffectsReleaseTemporary));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::get_format", reinterpret_cast<const void*>(&EffectsGetFormat));
    VelmirAddInternalCall("KorvaEngine.Texture::set_anisoLevel", reinterpret_cast<const void*>(&EffectsSetAnisoLevel));
    VelmirAddInternalCall("KorvaEngine.Texture::set_filterMode", reinterpret_cast<const void*>(&EffectsSetFilterMode));
    VelmirAddInternalCall("KorvaEngine.Texture::GetDataWidth", reinterpret_cast<const void*>(&EffectsTextureWidth));
    VelmirAddInternalCall("KorvaEngine.Texture::GetDataHeight", reinterpret_cast<const void*>(&EffectsTextureHeight));
    // Render textures answer their size through their own bindings.
    VelmirAddInternalCall("KorvaEngine.RenderTexture::get_width", reinterpret_cast<const void*>(&EffectsTextureWidth));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::get_height", reinterpret_cast<const void*>(&EffectsTextureHeight));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::HasRenderTextureNative",
                          reinterpret_cast<const void*>(&EffectsHasRenderTextureNative));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::GetGraphicsShaderLevel", reinterpret_cast<const void*>(&EffectsShaderLevel));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::SupportsComputeShaders",
                          reinterpret_cast<const void*>(&EffectsComputeShaders));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::SupportedRandomWriteTargetCount",
                          reinterpret_cast<const void*>(&EffectsRandomWriteTargetCount));
    VelmirAddInternalCall("Korva.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable",
                          reinterpret_cast<const void*>(&EffectsIsBlittable));
    VelmirAddInternalCall("Korva.Collections.LowLevel.Unsafe.UnsafeUtility::SizeOf",
                          reinterpret_cast<const void*>(&EffectsSizeOf));
    VelmirAddInternalCall("KorvaEngine.ComputeBuffer::InitBuffer", reinterpret_cast<const void*>(&EffectsInitComputeBuffer));
    VelmirAddInternalCall("KorvaEngine.ComputeBuffer::DestroyBuffer",
                          reinterpret_cast<const void*>(&EffectsDestroyComputeBuffer));
    VelmirAddInternalCall("KorvaEngine.ComputeBuffer::InternalSetData",
                          reinterpret_cast<const void*>(&EffectsSetComputeBufferData));
    VelmirAddInternalCall("KorvaEngine.ComputeBuffer::CopyCount", reinterpret_cast<const void*>(&EffectsCopyCount));
    VelmirAddInternalCall("KorvaEngine.Material::SetBufferImpl", reinterpret_cast<const void*>(&EffectsSetBuffer));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_SetRandomWriteTargetBuffer",
                          reinterpret_cast<const void*>(&EffectsSetRandomWriteTarget));
    VelmirAddInternalCall("KorvaEngine.Graphics::ClearRandomWriteTargets",
                          reinterpret_cast<const void*>(&EffectsClearRandomWriteTargets));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_DrawProceduralIndirect",
                          reinterpret_cast<const void*>(&EffectsDrawProceduralIndirect));
    VelmirAddInternalCall("KorvaEngine.Material::get_shader", reinterpret_cast<const void*>(&EffectsMaterialShader));
    VelmirAddInternalCall("KorvaEngine.Object::ToString", reinterpret_cast<const void*>(&EffectsToString));
    VelmirAddInternalCall("KorvaEngine.Object::GetName", reinterpret_cast<const void*>(&EffectsGetName));
    VelmirAddInternalCall("KorvaEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&EffectsLogLine));
    VelmirAddInternalCall("KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&EffectsGetGameObject));
    VelmirAddInternalCall("KorvaEngine.GameObject::GetComponent", reinterpret_cast<const void*>(&EffectsGetComponent));
    VelmirAddInternalCall("KorvaEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
                          reinterpret_cast<const void*>(&EffectsGetComponentInChildren));
    VelmirAddInternalCall("KorvaEngine.Camera::get_depthTextureMode", reinterpret_cast<const void*>(&EffectsGetDepthTextureMode));
    VelmirAddInternalCall("KorvaEngine.Camera::set_depthTextureMode", reinterpret_cast<const void*>(&EffectsSetDepthTextureMode));
    VelmirAddInternalCall("KorvaEngine.Camera::get_fieldOfView", reinterpret_cast<const void*>(&EffectsFieldOfView));
    VelmirAddInternalCall("KorvaEngine.Camera::get_aspect", reinterpret_cast<const void*>(&EffectsAspect));
    VelmirAddInternalCall("KorvaEngine.Camera::get_farClipPlane", reinterpret_cast<const void*>(&EffectsFarClipPlane));
    VelmirAddInternalCall("KorvaEngine.Camera::get_stereoActiveEye", reinterpret_cast<const void*>(&EffectsStereoActiveEye));
    VelmirAddInternalCall("KorvaEngine.Camera::CalculateFrustumCornersInternal_Injected",
                          reinterpret_cast<const void*>(&EffectsFrustumCorners));
    VelmirAddInternalCall("KorvaEngine.Transform::get_position_Injected",
                          reinterpret_cast<const void*>(&EffectsTransformPosition));
    VelmirAddInternalCall("KorvaEngine.Transform::TransformVector_Injected",
                          reinterpret_cast<const void*>(&EffectsTransformVector));
    VelmirAddInternalCall("KorvaEngine.RenderSettings::get_fogMode", reinterpret_cast<const void*>(&EffectsFogMode));
    VelmirAddInternalCall("KorvaEngine.RenderSettings::get_fogDensity", reinterpret_cast<const void*>(&EffectsFogDensity));
    VelmirAddInternalCall("KorvaEngine.RenderSettings::get_fogStartDistance", reinterpret_cast<const void*>(&EffectsFogStart));
    VelmirAddInternalCall("KorvaEngine.RenderSettings::get_fogEndDistance", reinterpret_cast<const void*>(&EffectsFogEnd));
    VelmirAddInternalCall("KorvaEngine.Camera::get_projectionMatrix_Injected",
                          reinterpret_cast<const void*>(&EffectsProjectionMatrix));
    VelmirAddInternalCall("KorvaEngine.Camera::get_stereoEnabled", reinterpret_cast<const void*>(&EffectsStereoEnabled));
    VelmirAddInternalCall("KorvaEngine.Camera::GetStereoProjectionMatrix_Injected",
                          reinterpret_cast<const void*>(&EffectsStereoProjection));
    VelmirAddInternalCall("KorvaEngine.Matrix4x4::Inverse_Injected", reinterpret_cast<const void*>(&EffectsMatrixInverse));
    VelmirAddInternalCall("KorvaEngine.GL::GetGPUProjectionMatrix_Injected",
                          reinterpret_cast<const void*>(&EffectsGPUProjection));
    VelmirAddInternalCall("KorvaEngine.Camera::get_worldToCameraMatrix_Injected",
                          reinterpret_cast<const void*>(&EffectsWorldToCamera));
    VelmirAddInternalCall("KorvaEngine.Camera::GetStereoViewMatrix_Injected", reinterpret_cast<const void*>(&EffectsStereoView));
    VelmirAddInternalCall("KorvaEngine.Transform::get_rotation_Injected",
                          reinterpret_cast<const void*>(&EffectsTransformRotation));
    VelmirAddInternalCall("KorvaEngine.Transform::get_localScale_Injected",
                          reinterpret_cast<const void*>(&EffectsTransformScale));
    VelmirAddInternalCall("KorvaEngine.GameObject::get_activeInHierarchy",
                          reinterpret_cast<const void*>(&EffectsActiveInHierarchy));
    VelmirAddInternalCall("KorvaEngine.Vector3::Slerp_Injected", reinterpret_cast<const void*>(&EffectsSlerp));
    VelmirAddInternalCall("KorvaEngine.Camera::get_nearClipPlane", reinterpret_cast<const void*>(&EffectsNearClipPlane));
    VelmirAddInternalCall("KorvaEngine.Camera::WorldToViewportPoint_Injected",
                          reinterpret_cast<const void*>(&EffectsWorldToViewport));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::SupportsImageEffects",
                          reinterpret_cast<const void*>(&EffectsSupportsImageEffects));
    VelmirAddInternalCall("KorvaEngine.Shader::get_isSupported", reinterpret_cast<const void*>(&EffectsShaderIsSupported));
    VelmirAddInternalCall("KorvaEngine.Behaviour::set_enabled", reinterpret_cast<const void*>(&EffectsSetEnabled));
    VelmirAddInternalCall("KorvaEngine.Material::CreateWithShader", reinterpret_cast<const void*>(&EffectsCreateMaterial));
    VelmirAddInternalCall("KorvaEngine.Object::set_hideFlags", reinterpret_cast<const void*>(&EffectsSetHideFlags));
    VelmirAddInternalCall("KorvaEngine.Object::DestroyImmediate", reinterpret_cast<const void*>(&EffectsDestroyImmediate));
    VelmirAddInternalCall("KorvaEngine.Object::Destroy", reinterpret_cast<const void*>(&EffectsDestroy));
    VelmirAddInternalCall("KorvaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&EffectsPropertyToID));
    VelmirAddInternalCall("KorvaEngine.Texture::get_texelSize_Injected", reinterpret_cast<const void*>(&EffectsTexelSize));
    VelmirAddInternalCall("KorvaEngine.Material::SetFloatImpl", reinterpret_cast<const void*>(&EffectsSetFloat));
    VelmirAddInternalCall("KorvaEngine.Material::SetColorImpl_Injected", reinterpret_cast<const void*>(&EffectsSetVector));
    VelmirAddInternalCall("KorvaEngine.Material::SetMatrixImpl_Injected", reinterpret_cast<const void*>(&EffectsSetMatrix));
    VelmirAddInternalCall("KorvaEngine.Material::SetTextureImpl", reinterpret_cast<const void*>(&EffectsSetTexture));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_BlitMultiTap", reinterpret_cast<const void*>(&EffectsBlitMultiTap));
    VelmirAddInternalCall("KorvaEngine.Graphics::Blit2", reinterpret_cast<const void*>(&EffectsBlit));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_BlitMaterial", reinterpret_cast<const void*>(&EffectsBlitMaterial));
    VelmirAddInternalCall("KorvaEngine.Quaternion::Internal_FromEulerRad_Injected",
                          reinterpret_cast<const void*>(&EffectsFromEulerRad));
    VelmirAddInternalCall("KorvaEngine.Matrix4x4::TRS_Injected", reinterpret_cast<const void*>(&EffectsTRS));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::Internal_Create",
                          reinterpret_cast<const void*>(&EffectsCreateRenderTexture));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::set_width", reinterpret_cast<const void*>(&EffectsSetRenderTextureWidth));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::set_height", reinterpret_cast<const void*>(&EffectsSetRenderTextureHeight));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::set_depth", reinterpret_cast<const void*>(&EffectsIgnoreInt));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::set_format", reinterpret_cast<const void*>(&EffectsIgnoreInt));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::SetSRGBReadWrite", reinterpret_cast<const void*>(&EffectsIgnoreBool));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::MarkRestoreExpected",
                          reinterpret_cast<const void*>(&EffectsMarkRestoreExpected));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::GetColorBuffer_Injected",
                          reinterpret_cast<const void*>(&EffectsRenderBuffer));
    VelmirAddInternalCall("KorvaEngine.RenderTexture::GetDepthBuffer_Injected",
                          reinterpret_cast<const void*>(&EffectsRenderBuffer));
    VelmirAddInternalCall("KorvaEngine.Graphics::Internal_SetRTSimple_Injected",
                          reinterpret_cast<const void*>(&EffectsSetRenderTarget));
    VelmirAddInternalCall("KorvaEngine.GL::GLClear_Injected", reinterpret_cast<const void*>(&EffectsClear));
    VelmirAddInternalCall("KorvaEngine.Texture::set_wrapMode", reinterpret_cast<const void*>(&EffectsSetWrapMode));
    VelmirAddInternalCall("KorvaEngine.QualitySettings::get_activeColorSpace",
                          reinterpret_cast<const void*>(&EffectsColourSpace));
    VelmirAddInternalCall("KorvaEngine.SystemInfo::Supports3DTextures", reinterpret_cast<const void*>(&EffectsVolumeTextures));
    VelmirAddInternalCall("KorvaEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&EffectsDeltaTime));
    VelmirAddInternalCall("KorvaEngine.Time::get_frameCount", reinterpret_cast<const void*>(&EffectsFrameCount));
    VelmirAddInternalCall("KorvaEngine.Screen::get_width", reinterpret_cast<const void*>(&EffectsScreenWidth));
    VelmirAddInternalCall("KorvaEngine.Screen::get_height", reinterpret_cast<const void*>(&EffectsScreenHeight));
    VelmirAddInternalCall("KorvaEngine.Random::get_value", reinterpret_cast<const void*>(&EffectsRandomValue));
    VelmirAddInternalCall("KorvaEngine.Random::Range", reinterpret_cast<const void*>(&EffectsRandomRange));
    VelmirAddInternalCall("KorvaEngine.Component::get_transform", reinterpret_cast<const void*>(&EffectsGetTransform));
    VelmirAddInternalCall("KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
                          reinterpret_cast<const void*>(&EffectsGraphicsFormat));
    VelmirAddInternalCall("KorvaEngine.Texture3D::Internal_CreateImpl", reinterpret_cast<const void*>(&EffectsCreateTexture3D));
    // Both texture kinds share one answer, so reading or writing pixels is not refused for lack of
    // readability.
    VelmirAddInternalCall("KorvaEngine.Texture3D::IsReadable", reinterpret_cast<const void*>(&EffectsAlwaysReadable));
    VelmirAddInternalCall("KorvaEngine.Texture2D::IsReadable", reinterpret_cast<const void*>(&EffectsAlwaysReadable));
    VelmirAddInternalCall("KorvaEngine.Texture3D::SetPixels", reinterpret_cast<const void*>(&EffectsSetPixels3D));
    VelmirAddInternalCall("KorvaEngine.Texture3D::ApplyImpl", reinterpret_cast<const void*>(&EffectsApplyTexture3D));
}
} // namespace

// Builds a fresh runtime for each test. Registration comes before the domain is made, the
// assemblies are opened next, and wrappers are created only once all of that is in place.
void EffectsTest::SetUp()
{
    KorvaEngine::RegisterCoreModuleAssembly();
    KorvaEngine::ImageEffects::RegisterImageEffectsAssembly();
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    const char* arguments[] = {""};
    VelmirRuntimeSetCommandLineArguments(1, arguments, nullptr);
    VelmirRuntimeSetFolders("Data/Managed", "Data/Managed");
    VelmirDebuggerSetOptions("");
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    // A fatal assertion leaves this method at once, so the steps below are skipped, and GoogleTest
    // then does not run the test body.
    ASSERT_NE(domain, nullptr);
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::ImageEffects::kImageEffectsAssembly), nullptr);
    // Done before the first wrapper is made or effect is run, so that no effect code reaches a
    // binding without its fake.
    RegisterEffectsStandIns();
    // The variables outlive a single test, so each one is put back here. A new variable that tests
    // or fakes can change needs its own line, or its value leaks into the next test.
    s_EffectsImageEffectsSupported = true;
    s_EffectsUnsupportedShader = nullptr;
    s_EffectsDevice = EffectsDevice{};
    s_EffectsCamera = nullptr;
    s_EffectsChildComponent = nullptr;
    s_EffectsDepthTextureMode = 0;
    s_EffectsDisplayNames.clear();
    s_EffectsMaterialShaders.clear();
    s_EffectsLog.clear();
    s_EffectsTextureSizes.clear();
    s_EffectsLiveTemporaries = 0;
    s_EffectsPeakTemporaries = 0;
    s_EffectsLogContexts.clear();
    s_EffectsRandomValues.clear();
    s_EffectsRandomNext = 0;
    s_EffectsVolumeColours.clear();
    // Allocated by the runtime started above, so they are made again for each test; those of the
    // previous test ended with its runtime.
    s_EffectsTransform = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().transform);
    s_EffectsGameObject = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().gameObject);
    // Emptied after the wrappers are made, so a test starts with no calls on record.
    s_EffectsCalls.clear();
    // Ids start from 0 again. An id obtained before this point would now resolve to another name
    // or to "?".
    s_EffectsPropertyNames.clear();
    s_EffectsTexelSize = KorvaEngine::Vector2(1.0f / 256.0f, 1.0f / 256.0f);
}

// Wrappers left in the file's variables must not be used after this; the next SetUp replaces or
// clears them before its test runs.
void EffectsTest::TearDown()
{
    VelmirRuntimeShutdown();
}

// Makes an object of the class and gives it a non-null native pointer, which is what lets it pass
// as live. The runtime must already be running. A failed allocation comes back as null for the
// caller to check.
KorvaEngine::Object* EffectsTest::NewLiveWrapper(VelmirClass* klass)
{
    auto* wrapper = static_cast<KorvaEngine::Object*>(VelmirObjectNew(klass));
    if (wrapper != nullptr)
        wrapper->m_CachedPtr = &s_EffectsNativeStandIn;
    return wrapper;
}

// Refers to the list itself, so calls made later show up in it and ClearCalls empties it. Copy it
// to compare two frames.
const std::vector<RecordedCall>& EffectsTest::Calls()
{
    return s_EffectsCalls;
}

// Drops the record only. Property names, texture sizes, material shaders and the temporary counts
// stay, so ids handed out earlier still resolve and a second frame can be checked on its own.
void EffectsTest::ClearCalls()
{
    s_EffectsCalls.clear();
}

void EffectsTest::SetTexelSize(KorvaEngine::Vector2 texelSize)
{
    s_EffectsTexelSize = texelSize;
}
} // namespace EffectsTests

namespace EffectsTests
{
void EffectsTest::SetImageEffectsSupported(bool supported)
{
    s_EffectsImageEffectsSupported = supported;
}

// One shader at a time: setting another makes the first supported again, and null returns to the
// default.
void EffectsTest::SetUnsupportedShader(const void* shader)
{
    s_EffectsUnsupportedShader = shader;
}
} // namespace EffectsTests

namespace EffectsTests
{
// Gives direct access to the settings the fakes read, so a change made between two frames counts
// from the next call on.
EffectsDevice& EffectsTest::DeviceAnswers()
{
    return s_EffectsDevice;
}

void EffectsTest::SetCamera(KorvaEngine::Object* camera)
{
    s_EffectsCamera = camera;
}

void EffectsTest::SetChildComponent(KorvaEngine::Object* component)
{
    s_EffectsChildComponent = component;
}

// Works in both directions: a test can set bits before the effect runs and read afterwards what
// the effect left.
int& EffectsTest::CameraDepthTextureMode()
{
    return s_EffectsDepthTextureMode;
}

void EffectsTest::SetDisplayName(const void* object, const std::string& name)
{
    s_EffectsDisplayNames[object] = name;
}

const std::vector<std::pair<int, std::string>>& EffectsTest::LogLines()
{
    return s_EffectsLog;
}

const std::vector<const void*>& EffectsTest::LogContexts()
{
    return s_EffectsLogContexts;
}

// Starts again at the first of the new values, however many were drawn before.
void EffectsTest::SetRandomValues(std::vector<float> values)
{
    s_EffectsRandomValues = std::move(values);
    s_EffectsRandomNext = 0;
}

KorvaEngine::Object* EffectsTest::Transform()
{
    return s_EffectsTransform;
}

// The colours of the last volume upload as four floats each, so colour i starts at index 4 * i.
// Empty until there has been one.
const std::vector<float>& EffectsTest::VolumeColours()
{
    return s_EffectsVolumeColours;
}
} // namespace EffectsTests

namespace EffectsTests
{
// Affects the width and height queries alone. The texel size is a separate setting for all
// textures, so a test that needs the two to agree also calls SetTexelSize.
void EffectsTest::SetTextureSize(const void* texture, int width, int height)
{
    s_EffectsTextureSizes[texture] = {width, height};
}

// Zero after a frame means as many releases as temporaries taken; a positive number is how many
// are still held.
int EffectsTest::LiveTemporaries()
{
    return s_EffectsLiveTemporaries;
}

int EffectsTest::PeakTemporaries()
{
    return s_EffectsPeakTemporaries;
}
} // namespace EffectsTests

namespace EffectsTests
{
// Includes every recorded call, also those that FrameLines leaves out, such as material creation
// and multi-tap blits.
std::vector<std::string> EffectsTest::CallNames()
{
    std::vector<std::string> names;
    for (const RecordedCall& call : s_EffectsCalls)
        names.push_back(call.name);
    return names;
}

// Collects one object from each call of that name, in call order: for "BlitMaterial", index 0
// gives the sources, 1 the destinations and 2 the materials. An index the call does not have
// throws from at() and so fails the test.
std::vector<const void*> EffectsTest::CallObjects(const std::string& name, size_t index)
{
    std::vector<const void*> objects;
    for (const RecordedCall& call : s_EffectsCalls)
        if (call.name == name)
            objects.push_back(call.objects.at(index));
    return objects;
}

// The counterpart for numbers. All calls of the name must have that index: asking "Random" for
// index 2 works only if every one of them was a range draw.
std::vector<float> EffectsTest::CallNumbers(const std::string& name, size_t index)
{
    std::vector<float> numbers;
    for (const RecordedCall& call : s_EffectsCalls)
        if (call.name == name)
            numbers.push_back(call.numbers.at(index));
    return numbers;
}

// Runs the call and names the class of the managed exception it raised, or answers an empty string
// when it returned normally. Other C++ exceptions are not caught and pass on to the caller.
std::string EffectsTest::RaisedClassName(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        return VelmirClassGetName(VelmirObjectGetClass(raised.GetException()));
    }
    return {};
}

namespace
{
// Seven significant digits without trailing zeros hide the noise of float storage: 256 stays
// "256", 0.1f prints as "0.1" and a third as "0.3333333".
std::string EffectsNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.7g", static_cast<double>(value));
    return text;
}
} // namespace

// Writes the record as a readable script, for example "temp 128x128", "blit 1", "release" for one
// half-size pass. Calls without a branch here, such as SetMatrix, BlitMultiTap and SetHideFlags,
// give no line, so their absence from the result says nothing about whether they happened.
std::vector<std::string> EffectsTest::FrameLines()
{
    std::vector<std::string> lines;
    for (const RecordedCall& call : s_EffectsCalls)
    {
        // Each branch indexes this list without a check and so relies on what the matching fake
        // stored. A created render texture has its two numbers only once its size setters have
        // run.
        const auto& n = call.numbers;
        if (call.name == "GetTemporary")
            lines.push_back("temp " + EffectsNumber(n[0]) + "x" + EffectsNumber(n[1]));
        else if (call.name == "Blit")
            lines.push_back("copy");
        else if (call.name == "BlitMaterial")
            lines.push_back("blit " + EffectsNumber(n[0]));
        else if (call.name == "ReleaseTemporary")
            lines.push_back("release");
        else if (call.name == "SetFloat")
            lines.push_back("float " + call.property + " " + EffectsNumber(n[0]));
        else if (call.name == "SetVector")
            lines.push_back("vector " + call.property + " " + EffectsNumber(n[0]) + "," + EffectsNumber(n[1]) + "," +
                            EffectsNumber(n[2]) + "," + EffectsNumber(n[3]));
        else if (call.name == "SetTexture")
            lines.push_back("texture " + call.property);
        else if (call.name == "SetWrapMode")
            lines.push_back("wrap " + EffectsNumber(n[0]));
        else if (call.name == "SetFilterMode")
            lines.push_back("filter " + EffectsNumber(n[0]));
        else if (call.name == "MarkRestoreExpected")
            lines.push_back("restore");
        else if (call.name == "SetRenderTarget")
            lines.push_back("target");
        else if (call.name == "Clear")
            lines.push_back("clear");
        else if (call.name == "CreateRenderTexture")
            lines.push_back("create " + EffectsNumber(n[0]) + "x" + EffectsNumber(n[1]));
        else if (call.name == "DestroyImmediate")
            lines.push_back("destroy");
        else if (call.name == "CreateComputeBuffer")
            lines.push_back("buffer " + EffectsNumber(n[0]) + "x" + EffectsNumber(n[1]) + " type " + EffectsNumber(n[2]));
        else if (call.name == "SetRandomWriteTarget")
            lines.push_back("random write " + EffectsNumber(n[0]));
        else if (call.name == "ClearRandomWriteTargets")
            lines.push_back("clear random writes");
        else if (call.name == "CopyCount")
            lines.push_back("copy count " + EffectsNumber(n[0]));
        else if (call.name == "SetBuffer")
            lines.push_back("buffer " + call.property);
        else if (call.name == "DrawProceduralIndirect")
            lines.push_back("draw points " + EffectsNumber(n[0]) + " at " + EffectsNumber(n[1]));
    }
    return lines;
}

// Adds a source, a destination and a shader for tests that run a whole frame. The base must be set
// up first, because the wrappers need the running runtime. They are separate objects, and both
// textures answer 256 by 256 until a size is set.
void EffectFrameTest::SetUp()
{
    EffectsTest::SetUp();
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    source = static_cast<KorvaEngine::RenderTexture*>(NewLiveWrapper(core.renderTexture));
    destination = static_cast<KorvaEngine::RenderTexture*>(NewLiveWrapper(core.renderTexture));
    shader = static_cast<KorvaEngine::Shader*>(NewLiveWrapper(core.shader));
}

// Picks lines by their beginning. Some beginnings are shared: "buffer " finds both created and
// bound compute buffers, and "copy" finds plain blits as well as counter copies, so a longer
// prefix may be needed.
std::vector<std::string> EffectsTest::FrameLinesStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test that does not scan the rest of the line.
    for (const std::string& line : FrameLines())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// Compares source and destination wrappers of plain and material blits; multi-tap blits are not
// looked at. A blit with null for both also counts as a match and is reported. The check is not
// fatal, so each offending call is listed.
void EffectsTest::ExpectNoDrawIntoItsOwnInput()
{
    for (const RecordedCall& call : Calls())
        if (call.name == "Blit" || call.name == "BlitMaterial")
            EXPECT_NE(call.objects[0], call.objects[1]) << call.name;
}
} // namespace EffectsTests
