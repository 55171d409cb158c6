#include "core/PropertyWatcher.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pelorin;

class Watched : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int first READ zero NOTIFY firstChanged)
    Q_PROPERTY(int second READ zero NOTIFY secondChanged)
    Q_PROPERTY(int low READ zero NOTIFY rangeChanged)
    Q_PROPERTY(int high READ zero NOTIFY rangeChanged)
    Q_PROPERTY(int fixed READ zero CONSTANT)

public:
    int zero() const { return 0; }

Q_SIGNALS:
    void firstChanged();
    void secondChanged(int value);
    void rangeChanged();
    // Not a property's signal: no announcement.
    void pinged();
};

// A subclass's own property counts like its base's.
class WatchedMore : public Watched
{
    Q_OBJECT
    Q_PROPERTY(int extra READ zero NOTIFY extraChanged)

Q_SIGNALS:
    void extraChanged();
};

TEST(PropertyWatcher, EveryNotifySignalAnnouncesOnceAndNoOtherSignalDoes)
{
    WatchedMore object;
    int calls = 0;
    PropertyWatcher watcher(&object, [&] { ++calls; });

    const struct
    {
        const char* name;
        std::function<void()> emit;
        int calls;
    } cases[] = {
        {"a property's signal", [&] { Q_EMIT object.firstChanged(); }, 1},
        {"a signal with an argument", [&] { Q_EMIT object.secondChanged(7); }, 1},
        {"one signal of two properties", [&] { Q_EMIT object.rangeChanged(); }, 1},
        {"a subclass's property", [&] { Q_EMIT object.extraChanged(); }, 1},
        {"QObject's own property", [&] { object.setObjectName(QStringLiteral("renamed")); }, 1},
        {"a plain signal", [&] { Q_EMIT object.pinged(); }, 0},
    };
    for (const auto& c : cases) {
        calls = 0;
        c.emit();
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

TEST(PropertyWatcher, FollowsObjectsThatComeAndGo)
{
    Watched model;
    std::unique_ptr<Watched> store;
    int calls = 0;
    PropertyWatcher watcher([&] { return QList<QObject*>{&model, store.get()}; }, [&] { ++calls; });
    EXPECT_EQ(watcher.watched(), QList<QObject*>{&model});

    // A store that appears is watched from the next announcement on.
    store = std::make_unique<Watched>();
    Q_EMIT model.firstChanged();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watcher.watched(), (QList<QObject*>{&model, store.get()}));
    Q_EMIT store->firstChanged();
    EXPECT_EQ(calls, 2);

    // A store replaced by another: the old one, still alive, no longer counts; the new one does.
    std::unique_ptr<Watched> old = std::exchange(store, std::make_unique<Watched>());
    Q_EMIT model.firstChanged();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(watcher.watched(), (QList<QObject*>{&model, store.get()}));
    Q_EMIT old->firstChanged();
    EXPECT_EQ(calls, 3);
    Q_EMIT store->rangeChanged();
    EXPECT_EQ(calls, 4);

    // An announcement that leaves the set as it was connects nothing twice.
    Q_EMIT store->secondChanged(1);
    Q_EMIT store->firstChanged();
    EXPECT_EQ(calls, 6);
}

TEST(PropertyWatcher, DropsADestroyedObjectAtOnce)
{
    Watched model;
    auto store = std::make_unique<Watched>();
    Watched* storeSeen = store.get();
    auto widget = std::make_unique<QWidget>();
    int calls = 0;
    QList<QObject*> listed{&model, store.get(), widget.get()};
    PropertyWatcher watcher([&] { return listed; }, [&] { ++calls; });
    ASSERT_EQ(watcher.watched().size(), 3);

    // The function still names the dying object: it is not asked during a destruction.
    store.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watcher.watched(), (QList<QObject*>{&model, widget.get()}));
    listed.removeAll(storeSeen);

    // A widget announces its end from its own destructor.
    listed.removeAll(widget.get());
    widget.reset();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(watcher.watched(), QList<QObject*>{&model});

    Q_EMIT model.firstChanged();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(watcher.watched(), QList<QObject*>{&model});
}

TEST(PropertyWatcher, AWatcherThatGoesFirstHearsNothingMore)
{
    Watched model;
    int calls = 0;
    {
        auto watcher = std::make_unique<PropertyWatcher>(&model, [&] { ++calls; });
        Q_EMIT model.firstChanged();
    }
    Q_EMIT model.firstChanged();
    EXPECT_EQ(calls, 1);

    // Watching one object that then goes leaves a watcher of nothing.
    auto gone = std::make_unique<Watched>();
    PropertyWatcher watcher(gone.get(), [&] { ++calls; });
    gone.reset();
    EXPECT_EQ(calls, 2);
    watcher.rewatch();
    EXPECT_TRUE(watcher.watched().isEmpty());
}

#include "PropertyWatcherTest.moc"
