// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Image filters: script components that process a camera's image after it has drawn (their image-processing
// message gets a source and a destination render texture). A camera keeps two ordered lists, the opaque filters
// (run after the opaque geometry) and the main filters (run at the end of its render); a list runs as a chain through
// pooled temporaries named "ImageEffects Temp", the last filter writing the destination. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class CameraStackRenderingState;
class Component;
class RenderTexture;
struct ShaderGlobalContext;

/// Calls the component's image-processing message with (source, destination); null stands for the back buffer.
using ImageFilterFunction = void (*)(Component* target, RenderTexture* source, RenderTexture* destination);

// Where a filter runs: kind 0 the opaque list, 1 and 2 the main list (2 reads a camera-size copy of its source).
enum ImageFilterKind : int32_t
{
    kImageFilterOpaque = 0,
    kImageFilterDefault = 1,
    kImageFilterAfterScale = 2,
};

struct ImageFilter
{
    Component* target;
    ImageFilterFunction callback;
    bool transformsToLDR; // later temporaries of the chain use the LDR camera format
    int32_t kind;
};

struct ImageFilterLists
{
    ImageFilterLists() : opaque(kMemRenderer), main(kMemRenderer) {}

    dynamic_array<ImageFilter> opaque;
    dynamic_array<ImageFilter> main;

    /// Replaces any entry of the same target and callback; the list of its kind stays ordered by (kind, the target's
    /// component index), equal keys in the order they were added.
    void Add(const ImageFilter& filter);
    /// Removes every entry of the same target and callback from both lists.
    void Remove(const ImageFilter& filter);
    bool IsEmpty() const { return opaque.empty() && main.empty(); }
};

/// Runs `filters` as a chain from `source` to `destination` (null: the back buffer): without filters a plain copy
/// when they differ; a destination equal to the chain's own input is written through a temporary copied back. The
/// temporaries use the camera target format of the source's HDR-ness until a filter transforms to LDR. Nothing at
/// all on a device without image-effect support.
void RenderImageFilters(ShaderGlobalContext& context, const dynamic_array<ImageFilter>& filters, RenderTexture* source,
                        RenderTexture* destination, CameraStackRenderingState* stack);
/// The opaque list from and to the stack's intermediate image; answers the stack's current target.
RenderTexture* RenderOpaqueImageFilters(const ImageFilterLists& lists, CameraStackRenderingState& stack);
/// The main list from the stack's intermediate image to where the stack wants the result; answers the camera's
/// own target for the last camera of the stack, else the stack's current target.
RenderTexture* RenderAllImageFilters(const ImageFilterLists& lists, CameraStackRenderingState& stack);
/// Scripts with an image-processing message become image filters of the camera on their game object while they
/// are enabled: ImageEffectOpaque marks kind 0, ImageEffectAfterScale kind 2 and ImageEffectTransformsToLDR the LDR
/// switch (attributes of the message). Installed and removed with the camera hooks.
void InstallScriptImageFilters();
void RemoveScriptImageFilters();
