#include "update/UpdateController.h"

#include "app/AppModel.h"
#include "update/UpdateSession.h"

#include <QCoreApplication>

namespace pelorin {

UpdateController::UpdateController(AppModel& model, Environment environment)
    : QObject(&model), m_environment(std::move(environment)), m_session(new UpdateSession(model.timers(), this))
{}

UpdateController::~UpdateController()
{
    m_lifetime.cancel();
}

UpdateController& UpdateController::of(AppModel& model)
{
    if (auto* existing = model.findChild<UpdateController*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new UpdateController(model, Environment{});
}

const UpdateController& UpdateController::of(const AppModel& model)
{
    // Made on first use; the model's observable state does not change by it.
    return of(const_cast<AppModel&>(model));
}

UpdateController& UpdateController::attach(AppModel& model, Environment environment)
{
    delete model.findChild<UpdateController*>(QString(), Qt::FindDirectChildrenOnly);
    return *new UpdateController(model, std::move(environment));
}

void UpdateController::quitApplication()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace pelorin
