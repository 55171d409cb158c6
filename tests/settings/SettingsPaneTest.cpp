#include "settings/SettingsPane.h"

#include "settings/SettingsFixture.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace pelorin::test {
namespace {

class CountingPane final : public SettingsPane
{
public:
    using SettingsPane::SettingsPane;
    int refreshes = 0;

protected:
    void refresh() override { ++refreshes; }
};

class SettingsPaneTest : public SettingsFixture
{};

TEST_F(SettingsPaneTest, EveryAnnouncementOfTheModelRefreshesAShownPaneOncePerTurn)
{
    previewModel();
    CountingPane pane(*model, 300);
    pane.show();
    drainEvents();
    ASSERT_EQ(pane.refreshes, 1);

    // Every property the model announces, present and future, with no list to keep.
    const QMetaObject* meta = model->metaObject();
    int announced = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal()) {
            continue;
        }
        ++announced;
        const int before = pane.refreshes;
        ASSERT_TRUE(property.notifySignal().invoke(model.get()));
        ASSERT_TRUE(property.notifySignal().invoke(model.get()));
        EXPECT_EQ(pane.refreshes, before) << property.name();
        drainEvents();
        EXPECT_EQ(pane.refreshes, before + 1) << property.name();
    }
    EXPECT_GT(announced, 0);

    // A hidden pane notes that it is out of date and catches up once when shown again.
    pane.hide();
    const int hidden = pane.refreshes;
    Q_EMIT model->preferencesChanged();
    Q_EMIT model->snapshotChanged();
    drainEvents();
    EXPECT_EQ(pane.refreshes, hidden);
    pane.show();
    EXPECT_EQ(pane.refreshes, hidden + 1);
    drainEvents();
    EXPECT_EQ(pane.refreshes, hidden + 1);
}

} // namespace
} // namespace pelorin::test
