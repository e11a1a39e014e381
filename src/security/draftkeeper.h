#pragma once

#include "security/draft.h"
#include "security/draftstore.h"

#include <QObject>
#include <QTimer>

namespace ward::security {

// What a window with typed entries gives its drafts.
class DraftSource {
public:
    virtual ~DraftSource() = default;
    // Every box the employee can type into, with its text now.
    virtual QList<DraftEntry> entries() const = 0;
    // Puts the texts into their boxes (as entries not yet saved).
    virtual void fill(const QList<DraftEntry>& entries) = 0;
};

// Keeps a window's unsaved entries of one admission as the signed-in employee's encrypted draft:
// written a second after a change (at most once a second while she types, on the drafts' own
// thread), removed when the entries are saved or discarded, and offered back when she loads
// the admission again.
class DraftKeeper : public QObject {
    Q_OBJECT
public:
    explicit DraftKeeper(DraftSource& source, DraftStore store = DraftStore(), QObject* parent = nullptr);
    ~DraftKeeper() override;

    // The window now shows `admission` as stored (`loadedStamp`: who saved it last, and when). A
    // draft of the signed-in employee for it is offered; restoring fills the boxes.
    void loaded(const QString& admission, const QString& loadedStamp);
    // A box changed.
    void changed();
    // The entries were saved or discarded, or the window was emptied: the draft goes.
    void settled();
    // Another employee takes over: the draft is written now, under the first employee, and left
    // for her; the window may then empty itself.
    void keepForLater();

    // The diagram's views drawn on and not stored (none: all stored or thrown away).
    void setViews(const QList<DraftView>& views);
    // The views of a draft restored at the last load, once, for the diagram to show as not stored.
    QList<DraftView> takeRestoredViews();

    // The keeper holding `admission` for the signed-in employee, if a window has it loaded.
    static DraftKeeper* forAdmission(const QString& admission);

    static constexpr int kWriteDelayMs = 1000;

private:
    void writeNow();
    void offer(const Draft& draft, const QString& loadedStamp);
    void forget();

    DraftSource& m_source;
    DraftStore m_store;
    QTimer m_delay;
    QString m_employee;
    QString m_admission;
    QString m_loadedStamp;
    QList<DraftEntry> m_asLoaded;
    QList<DraftView> m_views;
    QList<DraftView> m_restoredViews;
    bool m_written = false;
};

} // namespace ward::security
