/*
 * Puts a real keychain in place of the shared fixture's fake token store and reads that keychain
 * directly to check what the model leaves in it. Its item is deleted before and after the test, so
 * a token left by a stopped run cannot pass for one the model saved. HTTP still goes to the
 * scripted server, which shows the token that was really sent.
 */
#include "AppModelFixture.h"
#include "platform/SecretStoreProbe.h"
#include "platform/linux/KeychainStore.h"

#include <QCoreApplication>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// The model on the desktop's real secret store: the token saved, read by a new model, and removed
// by signing out.
class AppModelKeyringTest : public AppModelFixture
{
protected:
    KeychainStore keychain;

    AppModelKeyringTest()
    {
        // An item of its own for each run.
        keychain.service += u".appmodel-test-"_s + QString::number(QCoreApplication::applicationPid());
    }

    void SetUp() override
    {
        if (!runTask(SecretStoreProbe::isAvailable())) {
            // With this variable set, a missing service counts as a failure, so a session meant to
            // provide one cannot pass by skipping.
            if (qEnvironmentVariableIsSet("PELORIN_TEST_EXPECT_SECRET_SERVICE")) {
                FAIL() << "the test session should offer a secret service";
            }
            GTEST_SKIP() << "no secret service on this session bus (run through scripts/test)";
        }
        runTask(keychain.deleteToken());
    }

    void TearDown() override
    {
        if (runTask(SecretStoreProbe::isAvailable())) {
            runTask(keychain.deleteToken());
        }
    }

    AppModel& makeKeyringModel()
    {
        // Only the token store changes; clocks, settings, opener and permission remain the
        // fixture's doubles.
        AppModel::Environment environment = AppModelFixture::environment();
        environment.tokenStore = &keychain;
        model = std::make_unique<AppModel>(preferences(), environment);
        return *model;
    }
};

TEST_F(AppModelKeyringTest, SavesReadsAndRemovesTheTokenInTheSecretStore)
{
    makeKeyringModel();
    waitForIdle();
    EXPECT_FALSE(model->hasToken());
    EXPECT_TRUE(model->needsSignIn());

    // The token is given with a space on each side and must be stored trimmed: the exact
    // comparison and the Bearer header below both expect "keyring-token".
    ASSERT_TRUE(run(model->saveSettings(server.baseURL().toString(), u" keyring-token "_s, 300, false)))
        << model->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(runTask(keychain.readToken()), u"keyring-token"_s);

    // A new model finds it.
    model.reset();
    drainEvents();
    makeKeyringModel();
    model->start();
    waitForIdle();
    EXPECT_TRUE(model->hasToken());
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    EXPECT_EQ(server.requestsTo("GET", projectsPath).last().header("Authorization"),
              QByteArray("Bearer keyring-token"));

    run(model->clearToken());
    EXPECT_FALSE(runTask(keychain.readToken()));
    EXPECT_FALSE(model->hasToken());
}

} // namespace
