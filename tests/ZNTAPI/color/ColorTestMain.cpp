// Colour management runs for the whole test program, as it does for the library's
// lifetime: started once, stopped once at the end.
#include "ColorTestSupport.h"

namespace {

class ColorManagementEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(ColorTest::Management().LifetimeInitializer(), S_OK); }
    void TearDown() override { ColorTest::Management().LifetimeUninitializer(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ColorManagementEnvironment);

} // namespace
