/*
 * Checks that KeyedRows carries the widget of a known key from one rebuild to the next instead of
 * making it again, in a flat list and in a list of groups. A rebuild starts with rebuild(), calls
 * keep() for the keys in the wanted order, and ends in finish(), whose callback puts the rows into
 * their layouts. Rows whose keys were not kept leave the list at once but are deleted later, so
 * the tests drain events before they expect them gone. Pointers, changed texts and properties tell
 * a kept widget from a new one with the same key.
 */
#include "popover/KeyedRows.h"

#include "support/VirtualTime.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// A row whose text stands for the state a real row keeps (hover, a failure): a kept row shows it still.
QLabel* makeRow(const QString& key)
{
    // The label has no parent yet; it gets one when it is put into a layout that belongs to a
    // widget.
    return new QLabel(key);
}

// Reads the layout itself rather than KeyedRows, so the placing is tested too. Items that hold no
// label are skipped.
QStringList texts(const QLayout* layout)
{
    QStringList shown;
    for (int i = 0; i < layout->count(); ++i) {
        if (const auto* label = qobject_cast<const QLabel*>(layout->itemAt(i)->widget())) {
            shown.append(label->text());
        }
    }
    return shown;
}

// A flat list: rows in one layout.
struct FlatList
{
    // The host owns the layout and the widgets placed in it. Members are destroyed in reverse
    // order, so the rows object goes first, while its widgets still exist.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QVBoxLayout* layout = new QVBoxLayout(host.get());
    KeyedRows<QLabel> rows;
    // Counts the calls of the maker, which shows whether a kept key was made again.
    int made = 0;

    // Returns what finish() reports: true when the keys or their order changed, false when the
    // same list is shown again.
    bool show(const QStringList& keys)
    {
        auto rebuild = rows.rebuild();
        for (const QString& key : keys) {
            rebuild.keep(
                key,
                [&] {
                    ++made;
                    return makeRow(key);
                },
                [](QLabel*) { return false; });
        }
        // The rebuild is moved in, so it is used up here; the next show() starts a new one.
        return rows.finish(std::move(rebuild),
                           [&](const QList<QLabel*>& shown) { KeyedRows<QLabel>::place(layout, 0, shown); });
    }
};

// Rows in groups, each group a widget with its own layout, as the activity list keeps its days.
struct GroupedList
{
    using Groups = QList<std::pair<QString, QStringList>>;

    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QVBoxLayout* layout = new QVBoxLayout(host.get());
    KeyedRows<QWidget> groups;
    // One set of rows spans all groups. With a set for each group, a row that moved to another
    // group would be an unknown key there and be made again.
    KeyedRows<QLabel> rows;

    void show(const Groups& content)
    {
        auto groupRebuild = groups.rebuild();
        auto rowRebuild = rows.rebuild();
        // Entry i holds the labels of group i and is matched by position with the groups that
        // finish() passes on. The group keys therefore have to be distinct, as a repeated key
        // would count once there but twice here.
        QList<QList<QLabel*>> members;
        for (const auto& [group, keys] : content) {
            groupRebuild.keep(
                group,
                [] {
                    auto* widget = new QWidget;
                    new QVBoxLayout(widget);
                    return widget;
                },
                [](QWidget*) { return false; });
            QList<QLabel*> labels;
            for (const QString& key : keys) {
                labels.append(rowRebuild.keep(
                    key, [&] { return makeRow(key); }, [](QLabel*) { return false; }));
            }
            members.append(labels);
        }
        // The rows are finished inside the groups' callback, when the new groups exist. A dropped
        // group takes the children it still holds with it when it is deleted, so rows that stay
        // have to be moved to their new layouts before that.
        groups.finish(std::move(groupRebuild), [&](const QList<QWidget*>& shown) {
            rows.finish(std::move(rowRebuild), [&](const QList<QLabel*>&) {
                for (qsizetype i = 0; i < shown.size(); ++i) {
                    KeyedRows<QLabel>::place(qobject_cast<QBoxLayout*>(shown[i]->layout()), 0, members[i]);
                }
            });
            KeyedRows<QWidget>::place(layout, 0, shown);
        });
    }

    // What the widgets show, group by group, in layout order.
    Groups shown() const
    {
        Groups result;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* group = layout->itemAt(i)->widget();
            // keys() and rows() run in parallel, so a widget's index finds its key. A widget
            // unknown to the groups has index -1 and gets an empty key, which fails the
            // comparison.
            result.append({groups.keys().value(groups.rows().indexOf(group)), texts(group->layout())});
        }
        return result;
    }
};

} // namespace

TEST(KeyedRows, KeptRowsKeepTheirWidgetsAndThoseLeftOutGoOnALaterTurn)
{
    FlatList list;
    EXPECT_TRUE(list.show({u"a"_s, u"b"_s, u"c"_s}));
    QLabel* b = list.rows.value(u"b"_s);
    // A QPointer turns null when its label is deleted, so the test can ask whether the label still
    // exists without touching freed memory.
    QPointer<QLabel> a = list.rows.value(u"a"_s);
    QPointer<QLabel> c = list.rows.value(u"c"_s);
    // The text now differs from the key. A label made anew would read "b" again.
    b->setText(u"b, hovered"_s);

    EXPECT_TRUE(list.show({u"c"_s, u"b"_s, u"d"_s, u"b"_s}));
    // Three rows from the first list and "d" from the second make 4; "c" and both mentions of "b"
    // add nothing.
    EXPECT_EQ(list.made, 4) << "kept rows are not made again, and a repeated key counts once";
    EXPECT_EQ(list.rows.keys(), (QStringList{u"c"_s, u"b"_s, u"d"_s}));
    EXPECT_EQ(list.rows.rows(), (QList<QLabel*>{c, b, list.rows.value(u"d"_s)}));
    EXPECT_EQ(texts(list.layout), (QStringList{u"c"_s, u"b, hovered"_s, u"d"_s}));
    // The row left out leaves the list at once but is deleted only on a later turn: a rebuild may run
    // inside that row's own click.
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(list.layout->indexOf(a), -1);
    EXPECT_EQ(list.rows.value(u"a"_s), nullptr);
    drainEvents();
    EXPECT_FALSE(a);
    EXPECT_TRUE(c);

    EXPECT_FALSE(list.show({u"c"_s, u"b"_s, u"d"_s})) << "the same keys again change nothing";
    EXPECT_TRUE(list.show({u"b"_s, u"c"_s, u"d"_s})) << "a new order is a change";
    EXPECT_EQ(texts(list.layout), (QStringList{u"b, hovered"_s, u"c"_s, u"d"_s}));
}

TEST(KeyedRows, RowsMoveBetweenGroupsThatComeAndGo)
{
    using Groups = GroupedList::Groups;
    GroupedList list;
    list.show({{u"Today"_s, {u"1"_s, u"2"_s}}, {u"Yesterday"_s, {u"3"_s}}});
    QHash<QString, QLabel*> first;
    for (const QString& key : {u"1"_s, u"2"_s, u"3"_s}) {
        first.insert(key, list.rows.value(key));
        // The property marks this very label, as a label made anew for the same key would not have
        // it.
        list.rows.value(key)->setProperty("state", key);
    }

    struct Step
    {
        const char* name;
        Groups content;
    };
    // The steps build on each other: each starts from the groups the step before it left. All of
    // them contain the rows 1, 2 and 3, so no row may be replaced along the way.
    const Step steps[] = {
        {"rows move both ways in one rebuild", {{u"Today"_s, {u"3"_s, u"1"_s}}, {u"Yesterday"_s, {u"2"_s}}}},
        {"a group empties into the other", {{u"Yesterday"_s, {u"3"_s, u"1"_s, u"2"_s}}}},
        {"a new group takes every row from one that goes", {{u"Tuesday"_s, {u"1"_s, u"2"_s, u"3"_s}}}},
        {"the rows split again into a new group and a kept one",
         {{u"Today"_s, {u"1"_s}}, {u"Tuesday"_s, {u"2"_s, u"3"_s}}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QList<QPointer<QWidget>> before;
        for (QWidget* group : list.groups.rows()) {
            before.append(group);
        }
        list.show(step.content);
        drainEvents(); // the groups and rows that went are deleted now
        EXPECT_EQ(list.shown(), step.content);
        for (auto it = first.cbegin(); it != first.cend(); ++it) {
            QPointer<QLabel> row = list.rows.value(it.key());
            ASSERT_TRUE(row) << "row " << it.key().toStdString();
            EXPECT_EQ(row.data(), it.value());
            EXPECT_EQ(row->property("state").toString(), it.key());
            // A row that is dropped gets hidden; one that only changes its group must not stay so.
            EXPECT_FALSE(row->isHidden());
        }
        for (const QPointer<QWidget>& group : before) {
            // A group is alive exactly when it is still listed. In the second step "Today" goes,
            // so its pointer is null and not in the list, while "Yesterday" stays in both
            // respects.
            EXPECT_EQ(bool(group), list.groups.rows().contains(group.data()));
        }
    }

    // A rebuild that removes every row takes every group with it.
    QList<QPointer<QWidget>> all;
    for (QWidget* group : list.groups.rows()) {
        all.append(group);
    }
    for (QLabel* row : list.rows.rows()) {
        all.append(row);
    }
    list.show({});
    EXPECT_TRUE(list.rows.keys().isEmpty());
    EXPECT_TRUE(list.groups.keys().isEmpty());
    EXPECT_EQ(list.layout->count(), 0);
    // The lists and the layout are empty before this; the widgets themselves go only now.
    drainEvents();
    for (const QPointer<QWidget>& gone : all) {
        EXPECT_FALSE(gone);
    }
}
