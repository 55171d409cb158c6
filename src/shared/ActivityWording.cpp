/*
 * Puts activity into words in two ways: title words one event, and countsLine sums up a list of
 * held items by kind. title picks its form from the kind and from the fields the event carries,
 * and gets its amounts through a small cache in front of ICU. countsLine follows the countWords
 * table, which sets both the order and the kinds that count.
 */
#include "shared/ActivityWording.h"

#include "client/PelorinDisplayLabel.h"
#include "core/TextHelpers.h"
#include "shared/IcuAdapter.h"

#include <QHash>
#include <QStringList>

namespace pelorin::PopoverModel {
namespace {

// ICU builds its formatters anew at every call; the amounts of a minute's activity seldom change, so
// the last words are kept per input (main thread only, small).
constexpr qsizetype rememberedWords = 512;

// Locales that agree in language, script and territory share one key, and so share cached words.
QString localeKey(const QLocale& locale)
{
    return QString::number(int(locale.language())) + u'-' + QString::number(int(locale.script())) + u'-' +
           QString::number(int(locale.territory()));
}

QString amountText(double amount, const QString& code, const QLocale& locale)
{
    // Each thread has its own cache, so no lock is needed.
    thread_local QHash<QString, QString> remembered;
    // Seventeen significant digits tell any two different doubles apart, so amounts that are
    // merely close do not share an entry.
    const QString key = code + u'|' + QString::number(amount, 'g', 17) + u'|' + localeKey(locale);
    if (const auto found = remembered.constFind(key); found != remembered.constEnd()) {
        return *found;
    }
    QString text;
    if (auto formatted = IcuAdapter::currency(amount, code, 2, locale)) {
        text = *formatted;
    } else {
        // A code ICU cannot use as a currency still reads sensibly.
        text = IcuAdapter::decimal(amount, 2, locale) + u' ' + code;
    }
    // The cache is emptied once it holds 512 entries, before the new one goes in, so it does not
    // grow past that.
    if (remembered.size() >= rememberedWords) {
        remembered.clear();
    }
    remembered.insert(key, text);
    return text;
}

} // namespace

QString title(const ActivityEvent& event, const ActivityKind& kind, const QLocale& locale)
{
    // A kind with a subject reads as the subject plus the lower-cased kind label: event label
    // "Shop" and kind label "Stopped syncing" give "Shop stopped syncing". The event's label wins
    // over the provider's display name.
    if (kind.subject) {
        QString subject;
        if (auto label = nilIfEmpty(event.label)) {
            subject = *label;
        } else if (auto provider = nilIfEmpty(event.provider)) {
            subject = pelorinDisplayLabel(*provider);
        } else {
            subject = QStringLiteral("A source");
        }
        return subject + u' ' + kind.label.toLower();
    }
    // An amount without a currency falls through to the wordings below. Upper-casing the code lets
    // "usd" and "USD" share a cache entry.
    if (event.amount) {
        if (auto code = nilIfEmpty(event.currency)) {
            return kind.label + u' ' + amountText(*event.amount, code->toUpper(), locale);
        }
    }
    if (event.kind == u"goal_conversion") {
        if (auto label = nilIfEmpty(event.label)) {
            return *label;
        }
    }
    return kind.label;
}

} // namespace pelorin::PopoverModel

namespace pelorin::NotificationPlan {

const QList<CountWord>& countWords()
{
    static const QList<CountWord> table{
        {QStringLiteral("signup"), QStringLiteral("sign-up"), QStringLiteral("sign-ups")},
        {QStringLiteral("goal_conversion"), QStringLiteral("conversion"), QStringLiteral("conversions")},
        {QStringLiteral("payment"), QStringLiteral("payment"), QStringLiteral("payments")},
        {QStringLiteral("refund"), QStringLiteral("refund"), QStringLiteral("refunds")},
        {QStringLiteral("payment_failed"), QStringLiteral("failed payment"), QStringLiteral("failed payments")},
        {QStringLiteral("source_failed"), QStringLiteral("source stopped"), QStringLiteral("sources stopped")},
        {QStringLiteral("source_recovered"), QStringLiteral("source resumed"), QStringLiteral("sources resumed")},
    };
    return table;
}

QString countsLine(const QList<HeldActivity>& items)
{
    QHash<QString, qsizetype> counts;
    for (const HeldActivity& item : items) {
        ++counts[item.kind];
    }
    QStringList parts;
    // Walking the table and not the hash gives a fixed order: a refund, a payment and another
    // refund read "1 payment, 2 refunds".
    for (const CountWord& word : countWords()) {
        const qsizetype count = counts.value(word.kind);
        if (count > 0) {
            // Plain digits: counts inside sentences are never locale-grouped.
            parts.append(QString::number(count) + u' ' + (count == 1 ? word.one : word.many));
        }
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace pelorin::NotificationPlan
