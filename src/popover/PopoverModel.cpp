#include "popover/PopoverModel.h"

#include "client/PelorinDisplayLabel.h"
#include "core/TextHelpers.h"
#include "shared/IcuAdapter.h"

namespace pelorin::PopoverModel {
namespace {

QString amountText(double amount, const QString& code, const QLocale& locale)
{
    if (auto text = IcuAdapter::currency(amount, code, 2, locale)) {
        return *text;
    }
    // A code ICU cannot use as a currency still reads sensibly.
    return IcuAdapter::decimal(amount, 2, locale) + u' ' + code;
}

} // namespace

QString title(const ActivityEvent& event, const ActivityKind& kind, const QLocale& locale)
{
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
