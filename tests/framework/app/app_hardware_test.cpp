// The application with hardware drawing: the capability test decides at the first display start and keeps
// its verdict in the settings, a GL failure in a frame is recorded and the application carries on in 2-D.
#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "platform/d3d7.hpp"
#include "platform/settings.hpp"
#include "tests/framework/app/app_test_support.hpp"

#include <gtest/gtest.h>

namespace AppTest
{
namespace
{

class HardwareTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Platform::ClearD3DFaults();
        Platform::SettingsStore::ForgetShared();
        Platform::DeviceIdentifier identity;
        if (!Platform::GetGLAdapterIdentity(identity))
            GTEST_SKIP() << "no GL context can be made here";
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        Platform::ClearD3DFaults();
        Platform::SettingsStore::ForgetShared();
    }

    TestApp& HardwareApp()
    {
        TestApp& app = MakeApp();
        app.Private().mRegKey = "Kelmo Interactive\\HardwareTest";
        app.mAutoEnable3D = true;
        app.Init();
        app.Private().mLoopRunning = true;
        return app;
    }
};

TEST_F(HardwareTest, PassedTestSwitchesHardwareOnAndIsKeptForTheNextStart)
{
    TestApp& app = HardwareApp();
    EXPECT_TRUE(app.Is3DAccelerated());
    int version = 0;
    EXPECT_TRUE(app.ReadRegistryInt("Test3D\\Version", version));
    EXPECT_EQ(version, 2);
    std::string reason = "unset";
    EXPECT_TRUE(app.ReadRegistryString("Test3D\\FailureReason", reason));
    EXPECT_EQ(reason, "");
    mApp.reset();

    // A second start finds the stored pass and draws no test picture: failing every draw would
    // otherwise fail the blend tests and keep hardware off.
    Platform::D3DFaults faults;
    faults.failDrawPrimitiveAt = 0;
    Platform::SetD3DFaults(faults);
    TestApp& again = HardwareApp();
    Platform::ClearD3DFaults();
    EXPECT_TRUE(again.Is3DAccelerated());
    ASSERT_NE(again.mDDInterface->Tester, nullptr);
    EXPECT_FALSE(again.mDDInterface->Tester->IsFirstTest());
    EXPECT_FALSE(again.mDDInterface->Tester->HasFailureReason());
}

TEST_F(HardwareTest, GLFailureInAFrameIsRecordedAndDrawingGoesOnIn2D)
{
    TestApp& app = HardwareApp();
    ASSERT_TRUE(app.Is3DAccelerated());
    Platform::D3DFaults faults;
    faults.raiseGLErrorOnDraw = true;
    Platform::SetD3DFaults(faults);
    Kest::DDImage* screen = app.mDDInterface->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    screen->FillRect(Kest::Rect(10, 10, 20, 20), Kest::Color(255, 0, 0), 0);

    app.PresentFrame(nullptr);
    EXPECT_FALSE(app.Is3DAccelerated());
    EXPECT_FALSE(Kest::gD3DTrouble);
    std::string error;
    EXPECT_TRUE(app.ReadRegistryString("Test3D\\RuntimeError", error));
    EXPECT_NE(error.find("DrawPrimitive"), std::string::npos) << error;

    // The restarted display draws in software and presents.
    Platform::ClearD3DFaults();
    screen = app.mDDInterface->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    screen->FillRect(Kest::Rect(10, 10, 20, 20), Kest::Color(0, 255, 0), 0);
    EXPECT_TRUE(app.mDDInterface->Redraw());
}

} // namespace
} // namespace AppTest
