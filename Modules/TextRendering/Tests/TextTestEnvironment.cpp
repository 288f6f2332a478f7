// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_text_tests: the object model with the shader and font classes and FreeType, set up once.
#include <gtest/gtest.h>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontFaces.h"
#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Brings up the name, keyword and tag tables, the object model's classes and FreeType once for the
// whole test program, and takes the text part down after the last test. SetUp creates the tables
// first, then registers the classes, and initialises the type registry after the last
// registration. TearDown releases the font module, the face registry, FreeType and the fallback
// names.
class TextTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        ShaderKeywordMap::Initialize();
        InitShaderTagIDs();
        InitializeObjectModel();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        RegisterTextRenderingClasses();
        GetTypeRegistry().Initialize();
        FillManagerTypes();
        // The font class's start-up, without the other classes' ones.
        FreeTypeStartup();
        // The member is called `advance` in code; this ties the serialized name `width` to it.
        RegisterFieldNameConversion("CharacterInfo", "width", "advance");
    }
    void TearDown() override
    {
        TextRendering::CleanupTextRenderingModule();
        ShutdownFontFaceRegistry();
        // FreeType faces belong to their library, so the registry above lets go of them before the
        // library closes.
        FreeTypeShutdown();
        ClearDefaultFallbackFontNames();
    }
};

// GoogleTest owns and deletes the environment. The variable exists so that its initialiser
// registers the environment before the tests run.
[[maybe_unused]] testing::Environment* const s_TextEnvironment = testing::AddGlobalTestEnvironment(new TextTestEnvironment);
} // namespace
