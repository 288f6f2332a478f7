// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The immediate-mode GUI's built-in skin, written into the default resources file under its rows: the script
// object "GameSkin/GameSkin.guiskin" (a script behaviour of the class KorvaEngine.GUISkin of
// "KorvaEngine.IMGUIModule.dll", whose script asset is the "GUISkin" row) and the textures its styles draw,
// made by code. The skin's fields are stored after the behaviour's native part as the engine's description of
// the class lays them out (the font, the box, button, label and text field styles, the custom styles and the text
// selection settings), each style as the native style record serializes it; the player reads them back into the
// styles' native records. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

class LocalIDWriteStore;
class SerializedAssetFileWriter;
class TypeTree;

inline constexpr int64_t kBuiltinSkinLocalID = 11000;
inline constexpr int64_t kBuiltinSkinScriptLocalID = 12001;
inline constexpr char kBuiltinSkinScriptClass[] = "GUISkin";
inline constexpr char kBuiltinSkinScriptNamespace[] = "KorvaEngine";
inline constexpr char kBuiltinSkinScriptAssembly[] = "KorvaEngine.IMGUIModule.dll";

// The skin's textures: local IDs of their rows.
inline constexpr int64_t kBuiltinSkinBoxTextureLocalID = 11001;
inline constexpr int64_t kBuiltinSkinButtonActiveTextureLocalID = 11002;
inline constexpr int64_t kBuiltinSkinButtonHoverTextureLocalID = 11003;
inline constexpr int64_t kBuiltinSkinButtonOnTextureLocalID = 11005;
inline constexpr int64_t kBuiltinSkinButtonTextureLocalID = 11006;
inline constexpr int64_t kBuiltinSkinTextFieldTextureLocalID = 11024;
inline constexpr int64_t kBuiltinSkinTextFieldOnTextureLocalID = 11025;
inline constexpr int64_t kBuiltinSkinTextFieldHoverTextureLocalID = 11026;

// The box texture: an opaque square of its fill inside a one-texel frame; the box style keeps the frame at its
// texel size (border 1 on each side).
inline constexpr int kBuiltinSkinTextureSize = 8;
inline constexpr ColorRGBA32 kBuiltinSkinBoxFill{38, 38, 38, 255};
inline constexpr ColorRGBA32 kBuiltinSkinBoxFrame{110, 110, 110, 255};

/// The type tree of the skin's stored fields, under a root named "Base" of the class's name.
void DescribeBuiltinSkinFields(TypeTree& tree);

/// Adds the skin, its textures and its script asset to `writer` in ascending local ID (after every object of a
/// lower local ID, before any of a higher one), naming them in `store`, which the caller has made the persistent
/// store for the call so that references between them are written as references within the file. The objects
/// are made for the write and destroyed after it. False (logged) when one cannot be made or added.
bool AddBuiltinGUISkin(SerializedAssetFileWriter& writer, LocalIDWriteStore& store);
