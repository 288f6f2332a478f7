// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/EffectBlitUtility.h"

#include "Managed/ImageEffects/EffectGeometry.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
// Resolves the angle and centre for the source's orientation, loads them into the material and
// blits; the other two methods only forward. The source is checked before the material is touched,
// so a null source raises with the material unchanged.
void EffectBlitUtility::RenderRotationDistortion(Material* material, Texture* source, RenderTexture* destination, float angle,
                                                 Vector2 centre, Vector2 radius)
{
    const RotationDistortionValues values = ResolveRotationDistortion(NullCheck(source)->get_texelSize().y, angle, centre.y);
    // Uses the resolved angle, not the caller's, so that matrix, centre and radians describe the
    // same rotation.
    const Matrix4x4 rotation =
        Matrix4x4::TRS(Vector3(0.0f, 0.0f, 0.0f), Quaternion::Euler(0.0f, 0.0f, values.angleDegrees), Vector3(1.0f, 1.0f, 1.0f));
    // Checked once here, as the two setters below use the pointer directly; the values must be set
    // before the blit draws with them.
    NullCheck(material)->SetMatrix(ShaderProperties::kRotation, rotation);
    material->SetVector(ShaderProperties::kCentreRadius, Vector4(centre.x, values.centreY, radius.x, radius.y));
    material->SetFloat(ShaderProperties::kAngle, values.angleRadians);
    Graphics::Blit(source, destination, material);
}

void EffectBlitUtility::CopyBlit(Texture* source, RenderTexture* destination)
{
    Graphics::Blit(source, destination);
}

void EffectBlitUtility::MaterialBlit(Material* material, Texture* source, RenderTexture* destination)
{
    Graphics::Blit(source, destination, material);
}
} // namespace KorvaEngine::ImageEffects
