// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's widget access over the real widgets: label text reaches a Text and is read back from it, tint, alpha,
// fill and sprite reach an Image, the menu's reference resolution reaches the canvas scaler, and objects without the
// widget (stand-ins) keep their own values. Checked here because this world loads the widget library.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasScaler.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"

namespace UITests
{
namespace
{
namespace Widgets = KorvaGame::Widgets;
using KorvaEngine::Color;

class GameWidgetsTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        Widgets::ForgetAll();
    }
    void TearDown() override
    {
        Widgets::ForgetAll();
        for (::Object* native : m_Natives)
            DeleteObjectInstance(native);
        UITest::TearDown();
    }
    KorvaEngine::Sprite* MakeSprite()
    {
        auto* native = static_cast<::Sprite*>(::Object::CreateByType(TypeOf<::Sprite>(), TypeOf<::Sprite>(), kInstanceIDNone,
                                                                     kMemBaseObject, kCreateObjectDefault));
        m_Natives.push_back(native);
        native->SetRect(Rectf(0, 0, 16, 16));
        native->SetPixelsToUnits(100.0f);
        return reinterpret_cast<KorvaEngine::Sprite*>(Wrap(native));
    }
    // A rect object with a canvas renderer and the widget library's component of `klass`, under a new canvas.
    template <class T> T* MakeWidget(const char* name, VelmirClass* klass)
    {
        GameObject* object = MakeRect(name, MakeCanvas("Canvas"));
        AddComponentByName(*object, "CanvasRenderer", nullptr);
        return Add<T>(*object, klass);
    }
    static KorvaEngine::Transform* TransformOf(GameObject* object)
    {
        return reinterpret_cast<KorvaEngine::GameObject*>(Wrap(object))->get_transform();
    }
    std::vector<::Object*> m_Natives;
};

TEST_F(GameWidgetsTest, LabelTextReachesTheTextAndIsReadBackFromIt)
{
    auto* text = MakeWidget<KorvaUI::Text>("Label", KorvaUI::GetUIClasses().text);
    KorvaEngine::Transform* label = text->get_transform();

    EXPECT_EQ(Widgets::GetText(label), ""); // a new text's empty content
    Widgets::SetText(label, "Level 3");
    EXPECT_EQ(VelmirStringToUTF8(text->get_Content()), "Level 3");
    EXPECT_TRUE(Widgets::TextShows(label, "Level 3"));

    // What the text shows is what the game reads, also when something else wrote it.
    text->set_Content(KorvaUI::NewUiText("Finished"));
    EXPECT_EQ(Widgets::GetText(label), "Finished");
    EXPECT_TRUE(Widgets::TextShows(label, "Finished"));
    text->set_Content(nullptr);
    EXPECT_EQ(Widgets::GetText(label), "");
}

TEST_F(GameWidgetsTest, TintFillAndSpriteReachTheImage)
{
    auto* image = MakeWidget<KorvaUI::Image>("Star", KorvaUI::GetUIClasses().imageClass);
    KorvaEngine::Transform* widget = image->get_transform();
    KorvaEngine::Sprite* sprite = MakeSprite();

    Widgets::SetColor(widget, Color{1.0f, 0.43f, 0.0f, 1.0f});
    Widgets::SetAlpha(widget, 0.5f);
    const Color tint = image->get_TintColor();
    EXPECT_FLOAT_EQ(tint.r, 1.0f);
    EXPECT_FLOAT_EQ(tint.g, 0.43f);
    EXPECT_FLOAT_EQ(tint.b, 0.0f);
    EXPECT_FLOAT_EQ(tint.a, 0.5f);

    Widgets::SetFill(widget, 0.16f);
    EXPECT_FLOAT_EQ(image->get_FillFraction(), 0.16f);
    image->set_FillFraction(0.75f);
    EXPECT_FLOAT_EQ(Widgets::GetFill(widget), 0.75f);
    Widgets::SetFill(widget, 1.5f); // the image clamps
    EXPECT_FLOAT_EQ(Widgets::GetFill(widget), 1.0f);

    Widgets::SetSprite(widget, sprite);
    EXPECT_EQ(image->get_SourceSprite(), sprite);
    EXPECT_EQ(Widgets::GetSprite(widget), sprite);
    Widgets::SetSprite(widget, nullptr);
    EXPECT_EQ(image->get_SourceSprite(), nullptr);
}

TEST_F(GameWidgetsTest, StandInObjectsKeepTheirOwnValues)
{
    // A text and a stand-in label side by side: each keeps what it was given.
    auto* text = MakeWidget<KorvaUI::Text>("Label", KorvaUI::GetUIClasses().text);
    KorvaEngine::Transform* standIn = TransformOf(MakeRect("Stand-in"));
    Widgets::SetText(text->get_transform(), "real");
    Widgets::SetText(standIn, "kept");
    Widgets::SetFill(standIn, -1.0f);
    EXPECT_EQ(Widgets::GetText(text->get_transform()), "real");
    EXPECT_EQ(Widgets::GetText(standIn), "kept");
    EXPECT_FLOAT_EQ(Widgets::GetFill(standIn), 0.0f);
}

TEST_F(GameWidgetsTest, ReferenceResolutionReachesTheCanvasScaler)
{
    GameObject* canvas = MakeCanvas("Canvas");
    auto* scaler = Add<KorvaUI::CanvasScaler>(*canvas, KorvaUI::GetUILayoutClasses().canvasScaler);
    Widgets::SetReferenceResolution(reinterpret_cast<KorvaEngine::GameObject*>(Wrap(canvas)), {1000.0f, 600.0f});
    EXPECT_FLOAT_EQ(scaler->get_referenceResolution().x, 1000.0f);
    EXPECT_FLOAT_EQ(scaler->get_referenceResolution().y, 600.0f);

    // A canvas without a scaler (a stand-in) is left as it is.
    Widgets::SetReferenceResolution(reinterpret_cast<KorvaEngine::GameObject*>(Wrap(MakeCanvas("Other"))), {1.0f, 1.0f});
    EXPECT_FLOAT_EQ(scaler->get_referenceResolution().x, 1000.0f);
}
} // namespace
} // namespace UITests
