// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The analytics bindings under the script analytics API: without a service every send answers "not
// initialised"; a custom event keeps the first value of a key; a released parameter set is refused as a self.
#include "Modules/KorvaAnalytics/Public/AnalyticsBindings.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"
#include "Modules/KorvaAnalytics/Public/CustomEvents.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
using namespace KorvaEngine::Analytics;

// Each test gets its own root domain with the analytics module opened in it. No analytics service
// is set up, which is the state the first test relies on.
class AnalyticsBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The assembly has to be registered under its name before VelmirDomainAssemblyOpen can
        // find it, and the bindings are in place before a test makes its first managed call.
        KorvaEngine::RegisterKorvaAnalyticsModuleAssembly();
        KorvaAnalyticsService::RegisterKorvaAnalyticsBindings();
        VelmirDomain* domain = VelmirInitializeRootDomain("AnalyticsBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kKorvaAnalyticsModuleAssembly), nullptr);
    }
    void TearDown() override { VelmirRuntimeShutdown(); }

    // VelmirObjectNew only allocates, so the constructor is run by hand. Construct is what creates
    // the native event behind m_Ptr.
    CustomEventData* NewEvent(const char* name)
    {
        CustomEventData* data =
            static_cast<CustomEventData*>(VelmirObjectNew(KorvaEngine::GetKorvaAnalyticsModuleClasses().customEventData));
        data->Construct(VelmirStringNew(name));
        return data;
    }
};

TEST_F(AnalyticsBindingsTest, WithoutTheServiceEverySendAnswersNotInitialized)
{
    EXPECT_EQ(AnalyticsApi::CustomEvent(VelmirStringNew("start")), AnalyticsSendResult::NotInitialized);
    EXPECT_EQ(AnalyticsApi::GetAnalyticsHandler(), nullptr);
    ASSERT_NE(AnalyticsApi::s_Handler, nullptr);
    // The managed handler object exists but has no native side, which is why GetAnalyticsHandler
    // answers null although s_Handler is set.
    EXPECT_EQ(AnalyticsApi::s_Handler->m_Ptr, nullptr);
}

TEST_F(AnalyticsBindingsTest, AKeyAddedTwiceKeepsItsFirstValue)
{
    CustomEventData* data = NewEvent("level");
    ASSERT_NE(data->m_Ptr, nullptr);
    EXPECT_TRUE(data->AddInt32(VelmirStringNew("score"), 12));
    // The key alone decides: a value of another type under "score" is refused too, and the add
    // reports it by returning false.
    EXPECT_FALSE(data->AddString(VelmirStringNew("score"), VelmirStringNew("twelve")));
    EXPECT_TRUE(data->AddString(VelmirStringNew("who"), VelmirStringNew("Ada")));
    // Reads the native event directly through the managed object's pointer, so this must happen
    // before Dispose.
    const KorvaAnalyticsService::UserCustomEvent& event = *static_cast<KorvaAnalyticsService::UserCustomEvent*>(data->m_Ptr);
    EXPECT_STREQ(event.GetEventName().c_str(), "level");
    EXPECT_EQ(event.GetParameterCount(), 2u);
    // The total is 15. The refused "twelve" adds nothing to it, neither its key nor its text.
    EXPECT_EQ(event.GetTotalSize(), 5u + 4u + 3u + 3u); // "score" + int32, "who" + "Ada"
    data->Dispose();
}

TEST_F(AnalyticsBindingsTest, AReleasedParameterSetIsRefusedAsSelf)
{
    CustomEventData* data = NewEvent("level");
    data->Dispose();
    try
    {
        data->AddBool(VelmirStringNew("flag"), true);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below sees only exceptions raised by the add.
        FAIL() << "the add went through";
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirArgumentException* exception = static_cast<VelmirArgumentException*>(raised.GetException());
        EXPECT_STREQ(VelmirClassGetName(VelmirObjectGetClass(exception)), "ArgumentNullException");
        // The parameter named in the exception is the self argument, not the "flag" key, which
        // shows that the object itself was refused.
        EXPECT_EQ(VelmirStringToUTF8(exception->m_ParamName), "_korva_self");
    }
}
} // namespace
