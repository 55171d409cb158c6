#include "client/ClientIdentity.h"
#include "core/BuildConfig.h"
#include "update/AppBundle.h"

#include <gtest/gtest.h>

using namespace pelorin;

// What a packaged copy says of itself in its bundle info file (which the updater compares with a
// release's) is what the program reports everywhere else: both come from one configuration.
TEST(BundleInfo, TheInstalledInfoFileNamesTheProgramsOwnIdVersionAndArchitecture)
{
    const std::optional<AppBundle::Info> info = AppBundle::readInfo(QStringLiteral(PELORIN_BUNDLE_INFO_FOLDER));
    ASSERT_TRUE(info) << "no bundle info file in " << PELORIN_BUNDLE_INFO_FOLDER;
    EXPECT_EQ(info->id, QString::fromUtf8(build::appID));
    EXPECT_EQ(info->version, ClientIdentity::version());
    EXPECT_EQ(info->arch, AppBundle::buildArchitecture());
    EXPECT_TRUE(ClientIdentity::userAgent().contains(u'/' + info->version + u' '));
}
