#include "hospital/backgroundsearch.h"

#include "db/cancellation.h"

#include <QThread>

namespace ward::hospital {

struct SearchAnswer {
    quint64 asked = 0;
    QString text;
    QVector<FoundAdmission> admissions;
    std::optional<Error> failure;
    bool cancelled = false;
};

} // namespace ward::hospital

Q_DECLARE_METATYPE(ward::hospital::SearchAnswer)

namespace ward::hospital {

namespace {
// A statement called off stops at once on SQLite and within a round trip on a server; a server
// that cannot be reached must not keep the window from closing.
constexpr unsigned long kStopWaitMs = 1000;
} // namespace

// Lives on the search's thread and owns its connection, which is opened, used and closed there.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    SearchWorker(DbConnection::Opener opener, int limit) : m_opener(std::move(opener)), m_limit(limit) {}

    // Opened ahead of the first search, so that the first key finds it ready. A failure is told
    // with the first search, which tries again.
    void open() {
        try {
            connection();
        } catch (const std::exception&) {
        }
    }

    void run(quint64 asked, const QString& text, const std::shared_ptr<Cancellation>& cancellation,
             const BackgroundSearch::Hook& before) {
        SearchAnswer answer{asked, text, {}, std::nullopt, false};
        try {
            // Searches asked for while one ran and called off since are skipped whole.
            if (cancellation->isCancelled()) throw CancelledError();
            const DbConnection& searched = connection();
            const CancellableWork work(searched, cancellation);
            if (before) before(searched);
            answer.admissions = FindAdmissions(searched, text, m_limit);
        } catch (const Error& error) {
            if (error.number() == ErrorNumber::Cancelled || cancellation->isCancelled()) answer.cancelled = true;
            else answer.failure = error;
        } catch (const std::exception& failure) {
            answer.failure = Error(ErrorNumber::Internal, QString::fromUtf8(failure.what()));
        }
        emit answered(answer);
    }

signals:
    void answered(const ward::hospital::SearchAnswer& answer);

private:
    const DbConnection& connection() {
        if (!m_connection) {
            if (!m_opener)
                throw Error(ErrorNumber::ConnectionFailed,
                            QStringLiteral("The patient search cannot open a database connection of its own."));
            m_connection = m_opener();
        }
        return *m_connection;
    }

    DbConnection::Opener m_opener;
    int m_limit;
    std::unique_ptr<DbConnection> m_connection;
};

BackgroundSearch::BackgroundSearch(DbConnection::Opener opener, int limit, QObject* parent)
    : QObject(parent), m_thread(new QThread), m_worker(new SearchWorker(std::move(opener), limit)) {
    qRegisterMetaType<SearchAnswer>();
    m_thread->setObjectName(QStringLiteral("patient search"));
    m_worker->moveToThread(m_thread);
    // The worker, and with it its connection, goes on its own thread once that ends.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_worker, &SearchWorker::answered, this, &BackgroundSearch::answered);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->open(); }, Qt::QueuedConnection);
}

BackgroundSearch::~BackgroundSearch() {
    cancel();
    m_thread->quit();
    if (m_thread->wait(kStopWaitMs)) delete m_thread;
}

void BackgroundSearch::search(const QString& text) {
    cancel();
    m_running = std::make_shared<Cancellation>();
    m_pending = text;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, asked = ++m_asked, text, cancellation = m_running, before = m_beforeEachSearch] {
            worker->run(asked, text, cancellation, before);
        },
        Qt::QueuedConnection);
}

void BackgroundSearch::cancel() {
    if (m_running) m_running->cancel();
    m_running.reset();
    m_pending.reset();
}

void BackgroundSearch::answered(const SearchAnswer& answer) {
    if (answer.asked != m_asked || !m_pending) return; // called off, or a newer search was asked for
    m_running.reset();
    m_pending.reset();
    if (answer.cancelled) return;
    if (answer.failure) emit failed(answer.text, *answer.failure);
    else emit found(answer.text, answer.admissions);
}

} // namespace ward::hospital

#include "backgroundsearch.moc"
