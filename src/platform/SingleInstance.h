#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace pelorin {

// One running copy of the app per desktop session: two copies would both rewrite the settings file
// and post every notification twice. The first copy holds the app id as its claim; a later launch
// asks it to come forward and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        // This process holds the claim (or there is nothing to claim it on): run.
        primary,
        // Another copy runs and was asked to come forward: end with success.
        secondary,
    };

    // Claims `appID` for this process, or asks the running copy to come forward.
    static std::pair<Outcome, std::unique_ptr<SingleInstance>> claim(const QString& appID);

    ~SingleInstance() override;

Q_SIGNALS:
    // A later launch asked this copy to bring its window forward.
    void activationRequested();

protected:
    explicit SingleInstance(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace pelorin
