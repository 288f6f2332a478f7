// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/GUISkinWriter.h"

#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingBuiltinTypeRows.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/Hash128.h"
#include "Tools/DataBuilder/ScriptFieldLayouts.h"

namespace
{
/// The text selection settings of a skin, stored as the script class lays them out.
struct BuiltinSkinSelectionSettings
{
    // The initial values of these members are the ones that get stored, since
    // MakeBuiltinSkinFields leaves the settings as constructed.
    uint8_t doubleClickSelectsWord = 1; // script booleans: one byte
    uint8_t tripleClickSelectsLine = 1;
    ColorRGBAf cursorColor{1.0f, 1.0f, 1.0f, 1.0f};
    float cursorFlashSpeed = 2.0f;
    ColorRGBAf selectionColor{0.24f, 0.48f, 0.9f, 1.0f};

    static const char* GetTypeString() { return "TextSelectionSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The stored fields of the skin, in the script class's order.
struct BuiltinSkinFields
{
    ScriptObjectReference font; // none: the GUI's default font
    GUIStyle box;
    GUIStyle button;
    GUIStyle label;
    GUIStyle textField;
    // Stays empty here but is transferred all the same, because the stored layout includes it.
    std::vector<GUIStyle> customStyles;
    BuiltinSkinSelectionSettings settings;

    static const char* GetTypeString() { return "GUISkin"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

template <class TransferFunction> void BuiltinSkinSelectionSettings::Transfer(TransferFunction& transfer)
{
    // Script booleans are stored as one marked byte each, padded to four.
    transfer.Transfer(doubleClickSelectsWord, "m_DoubleClickSelectsWord",
                      static_cast<TransferMetaFlags>(kBuiltinRowBooleanMetaFlags));
    // Without this pad the second boolean would follow at offset 1 instead of 4.
    transfer.Align();
    transfer.Transfer(tripleClickSelectsLine, "m_TripleClickSelectsLine",
                      static_cast<TransferMetaFlags>(kBuiltinRowBooleanMetaFlags));
    // Brings the colour's floats back onto a four-byte boundary.
    transfer.Align();
    transfer.Transfer(cursorColor, "m_CursorColor");
    transfer.Transfer(cursorFlashSpeed, "m_CursorFlashSpeed");
    transfer.Transfer(selectionColor, "m_SelectionColor");
}

// The same template writes the bytes and builds the type tree, so the data and its description
// stay in step. The order and the names of these calls are the stored format: moving one changes
// both.
template <class TransferFunction> void BuiltinSkinFields::Transfer(TransferFunction& transfer)
{
    // The type string is given by hand, so that the tree names a font reference although the
    // member is a general ScriptObjectReference.
    transfer.TransferWithTypeString(font, "m_Font", "PPtr<$Font>");
    transfer.Transfer(box, "m_box");
    transfer.Transfer(button, "m_button");
    transfer.Transfer(label, "m_label");
    transfer.Transfer(textField, "m_textField");
    transfer.Transfer(customStyles, "m_CustomStyles");
    transfer.Transfer(settings, "m_Settings");
}

// The skin's textures in ascending local ID, with their names and colours.
struct BuiltinSkinTextureRow
{
    // Goes into the store for the texture and is also the key by which AddBuiltinGUISkin finds it
    // again for the styles.
    int64_t localID;
    const char* name;
    ColorRGBA32 fill;
    ColorRGBA32 frame;
};
// The textures are made and handed to the writer in this order, so a new row belongs where its
// local ID sorts. It shows up in the skin only once a style is given its instance ID as well.
constexpr BuiltinSkinTextureRow kBuiltinSkinTextureRows[] = {
    {kBuiltinSkinBoxTextureLocalID, "box", kBuiltinSkinBoxFill, kBuiltinSkinBoxFrame},
    {kBuiltinSkinButtonActiveTextureLocalID, "button active", {26, 26, 26, 255}, {96, 96, 96, 255}},
    {kBuiltinSkinButtonHoverTextureLocalID, "button hover", {72, 72, 72, 255}, {150, 150, 150, 255}},
    {kBuiltinSkinButtonOnTextureLocalID, "button on", {40, 60, 90, 255}, {120, 150, 200, 255}},
    {kBuiltinSkinButtonTextureLocalID, "button", {56, 56, 56, 255}, {128, 128, 128, 255}},
    {kBuiltinSkinTextFieldTextureLocalID, "textfield", {20, 20, 20, 255}, {90, 90, 90, 255}},
    {kBuiltinSkinTextFieldOnTextureLocalID, "textfield on", {20, 20, 20, 255}, {120, 150, 200, 255}},
    {kBuiltinSkinTextFieldHoverTextureLocalID, "textfield hover", {28, 28, 28, 255}, {140, 140, 140, 255}},
};

// The order is left, right, top, bottom: (6, 6, 4, 4) means 6 at the sides and 4 above and below.
RectOffset BuiltinSkinOffset(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset offset;
    offset.left = left;
    offset.right = right;
    offset.top = top;
    offset.bottom = bottom;
    return offset;
}

// Makes the common starting point of the four styles: one text colour for all states, a background
// for state 0 alone, and shared offsets. MakeBuiltinSkinFields then overrides what differs.
GUIStyle BuiltinSkinStyle(const char* name, InstanceID normal, const ColorRGBAf& textColor, int32_t alignment)
{
    GUIStyle style;
    style.name = name;
    for (GUIStyleState& state : style.states)
        state.textColor = textColor;
    style.states[0].background.instanceID = normal;
    style.offsets[0] = BuiltinSkinOffset(1, 1, 1, 1); // border: the textures' frame keeps its size
    style.offsets[1] = BuiltinSkinOffset(4, 4, 4, 4); // margin
    style.offsets[2] = BuiltinSkinOffset(6, 6, 4, 4); // padding
    style.alignment = alignment;
    style.textClipping = 1;
    style.imagePosition = 0;
    return style;
}

// The bytes `write` produces through a binary write (references through the current persistent store).
template <class Write> std::vector<uint8_t> BuiltinSkinBytes(Write&& write)
{
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    BinaryWriteTransfer transfer(kTransferFileReferences, kMemTempAlloc);
    transfer.GetStream().Init(blocks);
    write(transfer);
    // The stream is finished before the length is asked for, so that the copy below covers the
    // whole write.
    transfer.GetStream().Finish();
    std::vector<uint8_t> data(blocks.GetLength());
    // The written bytes lie in separate blocks, while AddObjectData takes one pointer and a size:
    // the reader joins them into one vector.
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    reader.ReadDirect(data.data(), 0, data.size());
    return data;
}

// The skin object: the behaviour's native part and tree, then the fields and their tree.
bool AddBuiltinSkinObject(SerializedAssetFileWriter& writer, ScriptBehaviour& behaviour, BuiltinSkinFields& fields)
{
    SerializedType entry;
    entry.m_Type = TypeOf<ScriptBehaviour>();
    // Names the script by the local ID under which AddBuiltinGUISkin adds it to the same writer,
    // later than this object.
    entry.m_ScriptIndex = writer.AddScriptType(LocalFileReference{0, kBuiltinSkinScriptLocalID});
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    std::vector<uint8_t> data = BuiltinSkinBytes([&](BinaryWriteTransfer& transfer) { behaviour.TransferVirtual(transfer); });
    // The fields follow the native part, which ends aligned: their own pads fall where a whole-object write puts them.
    const std::vector<uint8_t> fieldBytes = BuiltinSkinBytes([&](BinaryWriteTransfer& transfer) { fields.Transfer(transfer); });
    data.insert(data.end(), fieldBytes.begin(), fieldBytes.end());

    TypeTree fieldTree(kMemTypeTree);
    DescribeBuiltinSkinFields(fieldTree);
    // The numbering of the copied nodes continues from the native tree: if that has 12 nodes, the
    // count starts at 12.
    int32_t nextIndex = static_cast<int32_t>(tree.GetNodeCount());
    // Copies the children of the field tree's root but not the root itself, since the bytes have
    // no extra level there. The fields become siblings that follow the native ones, in the same
    // order as the joined bytes.
    for (TypeTreeIterator child = fieldTree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        CopyTypeTreeNode(tree, tree.Root(), child, true, nextIndex);
    TypeTreeNode& root = tree.EditNode(tree.Root());
    // The root now covers fields that align, so it takes over that one flag from the field tree's
    // root. The mask keeps that root's other flags out.
    root.m_MetaFlag |= fieldTree.Root().GetNode().m_MetaFlag & kAnyChildAlignsMetaFlag;
    // The styles hold names and the skin holds a vector, so the joined object has no fixed size to
    // state.
    root.m_ByteSize = -1;
    // The entry holds only a pointer, so the tree has to be complete by now and stay alive while
    // AddType reads it.
    entry.m_StoredTypeTree = &tree;
    return writer.AddObjectData(kBuiltinSkinLocalID, writer.AddType(entry), data.data(), static_cast<uint32_t>(data.size()));
}
// All eight parameters have the same type, so swapped arguments would still compile: the order has
// to match the call in AddBuiltinGUISkin.
BuiltinSkinFields MakeBuiltinSkinFields(InstanceID box, InstanceID button, InstanceID buttonHover, InstanceID buttonActive,
                                        InstanceID buttonOn, InstanceID textField, InstanceID textFieldHover,
                                        InstanceID textFieldOn)
{
    const ColorRGBAf light(0.9f, 0.9f, 0.9f, 1.0f);
    BuiltinSkinFields fields;
    fields.box = BuiltinSkinStyle("box", box, light, 1); // text at the top centre
    fields.button = BuiltinSkinStyle("button", button, light, 4);
    // The indexes follow the parameters: state 1 takes the hover picture, 2 the active one and 4
    // the "on" one. State 3 keeps the background it was constructed with.
    fields.button.states[1].background.instanceID = buttonHover;
    fields.button.states[2].background.instanceID = buttonActive;
    fields.button.states[4].background.instanceID = buttonOn;
    fields.label = BuiltinSkinStyle("label", kInstanceIDNone, light, 0);
    // A label has no picture, hence no frame whose width a border would have to keep.
    fields.label.offsets[0] = RectOffset();
    fields.label.offsets[2] = BuiltinSkinOffset(2, 2, 3, 3);
    fields.label.wordWrap = true;
    fields.textField = BuiltinSkinStyle("textfield", textField, light, 0);
    fields.textField.offsets[2] = BuiltinSkinOffset(3, 3, 3, 3);
    fields.textField.states[1].background.instanceID = textFieldHover;
    // States 3 and 4 share one picture, so the text field has the same background in both.
    fields.textField.states[3].background.instanceID = textFieldOn;
    fields.textField.states[4].background.instanceID = textFieldOn;
    return fields;
}

bool BuildBuiltinSkinTexture(Texture2D& texture, const char* name, ColorRGBA32 fill, ColorRGBA32 frame)
{
    constexpr int size = kBuiltinSkinTextureSize;
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1))
        return false;
    std::vector<ColorRGBA32> texels(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The outermost ring of texels is the frame. At a size of 4, x or y of 0 or 3 would be
            // frame and the inner 2 × 2 texels fill. The border of 1 in BuiltinSkinStyle relies on
            // this ring being one texel wide.
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            texels[static_cast<size_t>(y * size + x)] = edge ? frame : fill;
        }
    texture.SetPixels32(0, texels.data(), size * size);
    // Stretched by the GUI with fixed borders: point sampling keeps the frame one texel wide at any size.
    texture.GetSettings().m_FilterMode = kTexFilterNearest;
    texture.SetWrapMode(kTexWrapClamp);
    texture.SetName(name);
    return true;
}

} // namespace

// Runs the skin's Transfer over a default-constructed object, since a tree needs the types and
// names but not the values. AddBuiltinSkinObject uses the children of the resulting "Base" root.
void DescribeBuiltinSkinFields(TypeTree& tree)
{
    BuiltinSkinFields fields;
    TypeTreeBuildTransfer transfer(tree, kTransferFileReferences, nullptr, 0);
    transfer.TransferWithTypeString(fields, "Base", BuiltinSkinFields::GetTypeString());
}

// Makes temporary engine objects, enters their fixed local IDs in the store, writes the skin, the
// textures and the script, and destroys the objects on both outcomes. The textures come first
// because the styles hold their instance IDs. After a failure the writer may already hold some of
// the objects, and the IDs entered in the store stay there either way.
bool AddBuiltinGUISkin(SerializedAssetFileWriter& writer, LocalIDWriteStore& store)
{
    std::vector<Object*> made;
    // Captures the list by reference, so it also covers objects recorded later, such as the script
    // and the skin.
    const auto destroyMade = [&made]
    {
        for (Object* object : made)
            DeleteObjectInstance(object);
    };
    std::vector<std::pair<int64_t, Texture2D*>> textures;
    for (const BuiltinSkinTextureRow& row : kBuiltinSkinTextureRows)
    {
        Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
        // Recorded before the texels are made, so that a texture whose build fails is destroyed
        // with the earlier ones.
        made.push_back(texture);
        if (!BuildBuiltinSkinTexture(*texture, row.name, row.fill, row.frame))
        {
            destroyMade();
            KORVA_ERROR("The GUI skin's texture '%s' could not be made", row.name);
            return false;
        }
        store.localIDs[texture->GetInstanceID()] = row.localID;
        textures.emplace_back(row.localID, texture);
    }
    // A local ID that no row has gives kInstanceIDNone, so a forgotten row shows as a style
    // without background and not as an error.
    const auto textureID = [&textures](int64_t localID)
    {
        for (const auto& [id, texture] : textures)
            if (id == localID)
                return texture->GetInstanceID();
        return kInstanceIDNone;
    };
    BuiltinSkinFields fields = MakeBuiltinSkinFields(
        textureID(kBuiltinSkinBoxTextureLocalID), textureID(kBuiltinSkinButtonTextureLocalID),
        textureID(kBuiltinSkinButtonHoverTextureLocalID), textureID(kBuiltinSkinButtonActiveTextureLocalID),
        textureID(kBuiltinSkinButtonOnTextureLocalID), textureID(kBuiltinSkinTextFieldTextureLocalID),
        textureID(kBuiltinSkinTextFieldHoverTextureLocalID), textureID(kBuiltinSkinTextFieldOnTextureLocalID));

    auto* script = static_cast<ScriptAsset*>(Object::CreateByType(TypeOf<ScriptAsset>(), TypeOf<ScriptAsset>(), kInstanceIDNone,
                                                                  kMemBaseObject, kCreateObjectDefault));
    auto* skin = static_cast<ScriptBehaviour*>(Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(),
                                                                    kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    bool added = script != nullptr && skin != nullptr;
    // Each object is recorded on its own, so if just one of the two could be created it is still
    // destroyed.
    if (script != nullptr)
        made.push_back(script);
    if (skin != nullptr)
        made.push_back(skin);
    if (added)
    {
        script->Init(core::string(), core::string(kBuiltinSkinScriptClass), core::string(kBuiltinSkinScriptNamespace),
                     core::string(kBuiltinSkinScriptAssembly), Hash128());
        script->SetName(kBuiltinSkinScriptClass);
        skin->SetName("GameSkin");
        // The class lives only in the player's runtime: the reference is stored without resolving it.
        skin->StoreScriptReference(script->GetInstanceID());
        // Both IDs have to be in the store before AddBuiltinSkinObject runs, because its binary
        // write turns instance IDs into file references. The textures' IDs were entered when they
        // were made.
        store.localIDs[script->GetInstanceID()] = kBuiltinSkinScriptLocalID;
        store.localIDs[skin->GetInstanceID()] = kBuiltinSkinLocalID;
        added = AddBuiltinSkinObject(writer, *skin, fields);
        // `added` is tested first, so after one refusal no further object is offered to the
        // writer.
        for (const auto& [localID, texture] : textures)
            added = added && writer.AddObject(localID, *texture);
        added = added && writer.AddObject(kBuiltinSkinScriptLocalID, *script);
    }
    // Comes before the result is checked, so that success and failure both release the objects.
    destroyMade();
    KORVA_FAIL_COND_V(!added, false, "The built-in GUI skin could not be written");
    return true;
}
