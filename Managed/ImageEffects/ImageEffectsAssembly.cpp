// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ImageEffectsAssembly.h"

#include "Managed/ImageEffects/AmbientObscurance.h"
#include "Managed/ImageEffects/AmbientOcclusion.h"
#include "Managed/ImageEffects/Antialiasing.h"
#include "Managed/ImageEffects/CameraMotionBlur.h"
#include "Managed/ImageEffects/ColourCurves.h"
#include "Managed/ImageEffects/ColourDisplacementEffects.h"
#include "Managed/ImageEffects/ColourLookup.h"
#include "Managed/ImageEffects/ConeTapBlur.h"
#include "Managed/ImageEffects/ContrastEffects.h"
#include "Managed/ImageEffects/DepthOfField.h"
#include "Managed/ImageEffects/DepthOfFieldDeprecated.h"
#include "Managed/ImageEffects/GlobalFog.h"
#include "Managed/ImageEffects/LensEffects.h"
#include "Managed/ImageEffects/MotionBlur.h"
#include "Managed/ImageEffects/NoiseEffects.h"
#include "Managed/ImageEffects/OptimizedBlurEffects.h"
#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/ImageEffects/QuadDrawing.h"
#include "Managed/ImageEffects/ScreenEffects.h"
#include "Managed/ImageEffects/SingleShaderEffectBase.h"
#include "Managed/ImageEffects/Tonemapping.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Announces the image effect assembly to the scripting runtime and keeps the class pointers it
// yields in one table. RegisterImageEffectsAssembly hands over a callback and builds nothing
// itself; the classes appear when the runtime runs LoadImageEffectsAssembly with the assembly's
// image. The loader passes that image to the registration function of each effect group and copies
// the results into the table, which GetImageEffectsClasses then lends to readers. Until the loader
// has run, the entries are null.
ImageEffectsClasses s_ImageEffectsClasses;

void LoadImageEffectsAssembly(VelmirImage* image)
{
    // Starts from an empty table, so a repeated load cannot leave pointers of an earlier image
    // beside the new ones.
    s_ImageEffectsClasses = ImageEffectsClasses{};
    // The two base classes must come first: the calls below pass them on as parents, and before
    // these two lines both entries are still null.
    s_ImageEffectsClasses.singleShaderEffectBase = RegisterSingleShaderEffectBase(image);
    s_ImageEffectsClasses.postProcessEffectBase = RegisterPostProcessEffectBase(image);
    // Functions that register several classes return them in a small struct of their own, which is
    // then copied entry by entry. A class added to such a struct stays null in the shared table
    // until a line here copies it.
    const ColourDisplacementClasses colour =
        RegisterColourDisplacementEffects(image, s_ImageEffectsClasses.singleShaderEffectBase);
    s_ImageEffectsClasses.grayscale = colour.grayscale;
    s_ImageEffectsClasses.sepiaTone = colour.sepiaTone;
    s_ImageEffectsClasses.twirl = colour.twirl;
    s_ImageEffectsClasses.vortex = colour.vortex;
    s_ImageEffectsClasses.colorCorrectionRamp = colour.colorCorrectionRamp;
    const OptimizedBlurClasses blur = RegisterOptimizedBlurEffects(image, s_ImageEffectsClasses.postProcessEffectBase);
    s_ImageEffectsClasses.bloomOptimized = blur.bloomOptimized;
    s_ImageEffectsClasses.blurOptimized = blur.blurOptimized;
    // Takes no base, like the quad helper and AmbientOcclusion below, so its place among these
    // lines does not depend on the base classes.
    s_ImageEffectsClasses.coneTapBlur = RegisterConeTapBlur(image);
    s_ImageEffectsClasses.antialiasing = RegisterAntialiasing(image, s_ImageEffectsClasses.postProcessEffectBase);
    s_ImageEffectsClasses.quadDrawingHelper = RegisterQuadDrawingHelper(image);
    ImageEffectsClasses& c = s_ImageEffectsClasses;
    const ContrastEffectClasses contrast = RegisterContrastEffects(image, c.postProcessEffectBase);
    c.contrastEnhance = contrast.contrastEnhance;
    c.contrastStretch = contrast.contrastStretch;
    c.creaseShading = contrast.creaseShading;
    const ScreenEffectClasses screen = RegisterScreenEffects(image, c.postProcessEffectBase);
    c.fisheye = screen.fisheye;
    c.screenOverlay = screen.screenOverlay;
    c.edgeDetection = screen.edgeDetection;
    const LensEffectClasses lens = RegisterLensEffects(image, c.postProcessEffectBase);
    c.tiltShift = lens.tiltShift;
    c.vignette = lens.vignette;
    // Motion blur hangs on the one-shader base, unlike its neighbours, which extend the
    // post-process base.
    c.motionBlur = RegisterMotionBlur(image, c.singleShaderEffectBase);
    const NoiseEffectClasses noise = RegisterNoiseEffects(image, c.postProcessEffectBase);
    c.noiseAndGrain = noise.noiseAndGrain;
    c.noiseAndScratches = noise.noiseAndScratches;
    c.colorCorrectionLookup = RegisterColourLookup(image, c.postProcessEffectBase);
    c.colorCorrectionCurves = RegisterColourCurves(image, c.postProcessEffectBase);
    c.ambientObscurance = RegisterAmbientObscurance(image, c.postProcessEffectBase);
    c.ambientOcclusion = RegisterAmbientOcclusion(image);
    c.globalFog = RegisterGlobalFog(image, c.postProcessEffectBase);
    c.tonemapping = RegisterTonemapping(image, c.postProcessEffectBase);
    c.cameraMotionBlur = RegisterCameraMotionBlur(image, c.postProcessEffectBase);
    c.depthOfField = RegisterDepthOfField(image, c.postProcessEffectBase);
    c.depthOfFieldDeprecated = RegisterDepthOfFieldDeprecated(image, c.postProcessEffectBase);
}
} // namespace

void RegisterImageEffectsAssembly()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the call, so a second call returns early even if it is made while the first is
    // still registering.
    registered = true;
    VelmirRegisterAssembly(kImageEffectsAssembly, &LoadImageEffectsAssembly);
}

// Returns the table itself, not a copy: a kept reference shows the classes once the assembly is
// loaded, whereas a struct copied earlier keeps its nulls.
const ImageEffectsClasses& GetImageEffectsClasses()
{
    return s_ImageEffectsClasses;
}
} // namespace KorvaEngine::ImageEffects
