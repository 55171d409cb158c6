#pragma once

#include "asknimbra/NimbraChatRun.h"
#include "client/PelorinAPIClient.h"
#include "client/PelorinProject.h"
#include "core/CancelToken.h"
#include "core/Clock.h"
#include "core/TaskSlot.h"
#include "core/TimerSource.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace pelorin {

// The conversation behind the assistant panel: the questions asked, and for each whether the
// assistant is still working, has answered or failed. A question goes to the portfolio-wide
// assistant (or, where the deployment has none, to one project's orchestration), and its run is
// followed by polling until it ends. Nothing of it is stored. Main thread only.
class AskNimbraSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY exchangesChanged)

public:
    struct Exchange
    {
        struct Asking
        {
            // Milliseconds since 1970 when the question was added.
            qint64 since = 0;
            bool operator==(const Asking&) const = default;
        };
        struct Answered
        {
            QString text;
            bool operator==(const Answered&) const = default;
        };
        struct Failed
        {
            QString message;
            bool operator==(const Failed&) const = default;
        };
        using State = std::variant<Asking, Answered, Failed>;

        // Upper-case UUID text.
        QString id;
        // As sent: trimmed.
        QString question;
        State state;
        std::optional<QString> runID;

        bool operator==(const Exchange&) const = default;
        bool isAsking() const { return std::holds_alternative<Asking>(state); }
    };

    // Hands out the client of the moment, or none (signed out, a base URL the client refuses).
    using ClientProvider = std::function<std::shared_ptr<PelorinAPIClient>()>;

    static constexpr std::chrono::milliseconds pollInterval{1500};
    static constexpr std::chrono::milliseconds answerDeadline{400'000};

    explicit AskNimbraSession(ClientProvider client, Clock& clock = Clock::system(),
                              TimerSource& timers = TimerSource::system(), QObject* parent = nullptr);
    ~AskNimbraSession() override;

    const QList<Exchange>& exchanges() const { return m_exchanges; }
    const std::optional<QString>& sponsorProjectID() const { return m_sponsorProjectID; }
    const QString& conversationID() const { return m_conversationID; }
    bool isAsking() const { return !m_exchanges.isEmpty() && m_exchanges.last().isAsking(); }

    // Sends a question; returns at once. A blank question, or one while another is asking, is dropped.
    void ask(const QString& question, const std::optional<QString>& sponsor);
    // Stops the question that is asking, if any, and asks the service to cancel its run.
    void stop();
    // Stops the running question, empties the conversation and takes a new conversation id. A
    // question of the old conversation that still finishes writes nothing.
    void startNewConversation();

    // The fallback project to ask under: the first project of the order that the user owns, else
    // the first of the order; none for an empty order.
    static std::optional<QString> sponsor(const QStringList& order, const QList<PelorinProject>& projects,
                                          const std::optional<QString>& userID);

    // Creates the run: the portfolio-wide ask, or, when the deployment answers it with 404 or 405,
    // the sponsor's orchestration (followed under the sponsor when the run names no project).
    static QCoro::Task<NimbraChatRun> start(QPointer<PelorinAPIClient> client, QString prompt, QString conversationID,
                                            std::optional<QString> fallbackSponsor, CancelToken token);
    // Follows a run until it ends: its answer, or a NimbraChatError.
    static QCoro::Task<QString> waitForAnswer(QPointer<PelorinAPIClient> client, QString projectID, NimbraChatRun run,
                                              Clock& clock, TimerSource& timers, CancelToken token);

Q_SIGNALS:
    void exchangesChanged();
    void sponsorProjectIDChanged();

private:
    static QCoro::Task<void> follow(QPointer<AskNimbraSession> self, std::shared_ptr<PelorinAPIClient> client,
                                    QString prompt, QString conversationID, std::optional<QString> sponsor,
                                    QString exchangeID, CancelToken token);
    static QCoro::Task<void> cancelRun(std::shared_ptr<PelorinAPIClient> client, QString projectID, QString runID);

    qsizetype indexOf(const QString& exchangeID) const;
    void setState(const QString& exchangeID, Exchange::State state);
    void setRunID(const QString& exchangeID, const QString& runID);
    void setSponsorProjectID(const QString& projectID);
    // Logs a failed question unless its failure is the one logged last.
    void noteFailure(const QString& logged);

    ClientProvider m_client;
    Clock& m_clock;
    TimerSource& m_timers;
    QList<Exchange> m_exchanges;
    std::optional<QString> m_sponsorProjectID;
    QString m_conversationID;
    TaskSlot m_follow;
    // The last failure of a question as logged; empty after an answer.
    QString m_loggedFailure;
};

} // namespace pelorin
