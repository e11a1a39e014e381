#pragma once

#include "base/error.h"
#include "db/connection.h"
#include "hospital/patientsearchquery.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace ward {
class Cancellation;
}

namespace ward::hospital {

class SearchWorker;
struct SearchAnswer;

// The patient search on a thread of its own, so that the window takes keys while a search runs.
// The thread opens a connection of its own with the session's logon (Qt's SQL connections belong
// to the thread that opened them, and the session's connection stays free for the windows). A
// newer search calls off the one running; only the newest search's answer is handed on.
class BackgroundSearch : public QObject {
    Q_OBJECT
public:
    BackgroundSearch(DbConnection::Opener opener, int limit, QObject* parent = nullptr);
    // Calls off the search running and lets the thread end once its statement has stopped.
    ~BackgroundSearch() override;

    // Searches for `text`, calling off the search before.
    void search(const QString& text);
    // Calls off the search asked for last; nothing is handed on for it.
    void cancel();
    // The text of the search asked for whose answer has not come yet.
    std::optional<QString> pending() const { return m_pending; }

    // Runs on the search's thread at the start of every search, on its connection, as part of the
    // search (a test makes searches slow with it).
    using Hook = std::function<void(const DbConnection&)>;
    void setBeforeEachSearch(Hook hook) { m_beforeEachSearch = std::move(hook); }

signals:
    void found(const QString& text, const QVector<ward::hospital::FoundAdmission>& admissions);
    void failed(const QString& text, const ward::Error& error);

private:
    void answered(const SearchAnswer& answer);

    QThread* m_thread;
    SearchWorker* m_worker;
    Hook m_beforeEachSearch;
    quint64 m_asked = 0;
    std::shared_ptr<Cancellation> m_running;
    std::optional<QString> m_pending;
};

} // namespace ward::hospital
