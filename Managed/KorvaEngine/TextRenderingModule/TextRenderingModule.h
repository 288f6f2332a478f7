// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.TextRenderingModule.dll": the script text generation API
// (TextGeneration.h). Its loader opens the core module first, whose classes it builds on.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kTextRenderingModuleAssembly[] = "KorvaEngine.TextRenderingModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct TextRenderingModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* uiVertex = nullptr;
    VelmirClass* uiCharInfo = nullptr;
    VelmirClass* uiLineInfo = nullptr;
    VelmirClass* textGenerationSettings = nullptr;
    VelmirClass* font = nullptr;
    VelmirClass* fontTextureRebuildCallback = nullptr; // KorvaEngine.Font/FontTextureRebuildCallback, no arguments
    VelmirClass* fontAction = nullptr;                 // the static event's delegate type: one Font argument
    VelmirClass* textGenerator = nullptr;
    VelmirClass* uiVertexList = nullptr; // List`1 of each record
    VelmirClass* uiCharInfoList = nullptr;
    VelmirClass* uiLineInfoList = nullptr;
};

/// Makes "KorvaEngine.TextRenderingModule.dll" known to the runtime (and the core module with it). Before the
/// root domain starts; later calls do nothing; main thread.
void RegisterTextRenderingModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const TextRenderingModuleClasses& GetTextRenderingModuleClasses();
} // namespace KorvaEngine
