/*
 * Tracks one window's unsaved entries for the admission it has loaded and keeps them as the
 * signed-in employee's sealed draft through a DraftStore. loaded() snapshots the boxes, reads any
 * earlier draft and offers it back. changed() starts a one-second single-shot timer whose timeout
 * writes the boxes that differ from the snapshot, plus any diagram views. settled() and
 * keepForLater() end the tracking. Writes and removals are posted to the store's background
 * thread; loaded() and keepForLater() wait for that work to finish.
 */
#include "security/draftkeeper.h"

#include "startup/errorlog.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"

#include <QCoreApplication>
#include <QLocale>
#include <utility>

namespace ward::security {

namespace {
// Every live keeper, added by the constructor and removed by the destructor, so forAdmission can
// search them.
QList<DraftKeeper*>& keepers() {
    static QList<DraftKeeper*> all;
    return all;
}

const QString kDiagramCaption = QStringLiteral("Anatomical Diagram");

QString signedInEmployee() {
    const auto& user = modPublic::objCurrentUser;
    // Empty when nobody is signed in or the session is not connected; an empty employee turns
    // drafting off.
    return user && user->Connected() ? user->EmployeeCode() : QString();
}

// The boxes whose text differs from `base`, as the draft keeps them.
QList<DraftEntry> changedEntries(const QList<DraftEntry>& now, const QList<DraftEntry>& base) {
    QList<DraftEntry> changed;
    for (qsizetype i = 0; i < now.size(); ++i)
        if (i >= base.size() || now[i].name != base[i].name || now[i].text != base[i].text) changed << now[i];
    return changed;
}
} // namespace

DraftKeeper::DraftKeeper(DraftSource& source, DraftStore store, QObject* parent)
    : QObject(parent), m_source(source), m_store(std::move(store)) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(kWriteDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &DraftKeeper::writeNow);
    keepers() << this;
}

// The window's boxes may be gone already; a window is closed only after its entries were saved or
// discarded, so nothing is pending that should be kept.
DraftKeeper::~DraftKeeper() { keepers().removeOne(this); }

DraftKeeper* DraftKeeper::forAdmission(const QString& admission) {
    const QString employee = signedInEmployee();
    for (DraftKeeper* keeper : keepers())
        if (!admission.isEmpty() && keeper->m_admission == admission && keeper->m_employee == employee) return keeper;
    return nullptr;
}

void DraftKeeper::setViews(const QList<DraftView>& views) {
    // Views are ignored until an admission is loaded.
    if (m_admission.isEmpty()) return;
    m_views = views;
    // Drawing thrown away or stored leaves the draft at once.
    if (views.isEmpty()) writeNow();
    else changed();
}

// Hands the views over once; a second call gives an empty list.
QList<DraftView> DraftKeeper::takeRestoredViews() { return std::exchange(m_restoredViews, {}); }

// Without a key for the employee (it could not be made at sign-in, which was logged then) no draft
// is kept.
void DraftKeeper::loaded(const QString& admission, const QString& loadedStamp) {
    // Drops any pending write for the previous admission.
    m_delay.stop();
    m_employee = signedInEmployee();
    if (!DraftKeys::keyOf(m_employee)) m_employee.clear();
    m_admission = admission;
    m_loadedStamp = loadedStamp;
    // The snapshot is taken before any restore, so later changes are measured against the stored
    // admission.
    m_asLoaded = m_source.entries();
    m_views.clear();
    m_restoredViews.clear();
    m_written = false;
    if (m_employee.isEmpty() || admission.isEmpty()) return;
    // Lets posted writes and removals finish, so the read sees a complete file.
    DraftStore::waitForPosted();
    Draft draft;
    switch (m_store.read(m_employee, admission, draft)) {
    case DraftStore::Found::None: return;
    case DraftStore::Found::Opened: offer(draft, loadedStamp); return;
    case DraftStore::Found::Unreadable:
        // Renaming the file aside stops the same question on the next load and lets the next write
        // start a new file.
        m_store.setAside(m_employee, admission);
        MsgBox(QStringLiteral("The entries you had not saved in admission %1 could not be read (the file is "
                              "damaged or your password changed since). They were set aside.")
                   .arg(admission),
               MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
}

// Only the boxes the draft would change are named; a draft that changes nothing any more goes.
void DraftKeeper::offer(const Draft& draft, const QString& loadedStamp) {
    QList<DraftEntry> differing;
    QStringList captions;
    // An entry offers itself only when the window still has its box and the text differs; entries
    // for boxes the window lacks are dropped.
    for (const DraftEntry& entry : draft.entries)
        for (const DraftEntry& shown : m_asLoaded)
            if (shown.name == entry.name && shown.text != entry.text) {
                differing << entry;
                captions << entry.caption;
            }
    // Views always count as a change.
    if (!draft.views.isEmpty()) captions << kDiagramCaption;
    if (captions.isEmpty()) {
        m_store.remove(m_employee, m_admission);
        return;
    }
    const QLocale locale = QLocale::system();
    const QDateTime written = draft.writtenAt.toLocalTime();
    // A draft from today shows only its time; an older one shows date and time.
    QString text = QStringLiteral("Restore the entries you had not saved at %1?")
                       .arg(written.date() == QDate::currentDate()
                                ? locale.toString(written.time(), QLocale::ShortFormat)
                                : locale.toString(written, QLocale::ShortFormat));
    text += QStringLiteral("\n\nThese boxes would change: ") + captions.join(QStringLiteral(", ")) + u'.';
    // Warns when the admission's stamp has changed since the draft was written.
    if (draft.loadedStamp != loadedStamp)
        text += QStringLiteral("\n\nThe admission was saved since (last edit: ") +
                QString(loadedStamp).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                QStringLiteral("). Restored entries replace what was saved in those boxes when you save.");
    // Any answer but Yes deletes the draft.
    if (MsgBox(text, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
        m_store.remove(m_employee, m_admission);
        return;
    }
    m_source.fill(differing);
    m_views = draft.views;
    m_restoredViews = draft.views;
    // Marks a file as existing, so if the boxes later return to their stored text, writeNow
    // removes it.
    m_written = true;
    // The restored entries keep the draft's original stamp until they are saved.
    m_loadedStamp = draft.loadedStamp;
    writeNow();
}

void DraftKeeper::changed() {
    // While the timer runs, further changes are absorbed. Steady typing therefore writes about
    // once per second, counted from the first change rather than the last.
    if (m_admission.isEmpty() || m_employee.isEmpty() || m_delay.isActive()) return;
    m_delay.start();
}

void DraftKeeper::writeNow() {
    m_delay.stop();
    if (m_admission.isEmpty() || m_employee.isEmpty()) return;
    Draft draft{m_employee, m_admission, QDateTime::currentDateTimeUtc(), m_loadedStamp,
                changedEntries(m_source.entries(), m_asLoaded), m_views};
    if (draft.entries.isEmpty() && draft.views.isEmpty()) {
        // Removes the file only once, and only when one was written.
        if (!m_written) return;
        m_written = false;
        // The store and draft are captured by copy, so the posted work does not depend on the
        // keeper.
        DraftStore::post([store = m_store, draft] { store.remove(draft.employeeCode, draft.admission); });
        return;
    }
    m_written = true;
    DraftStore::post([store = m_store, draft] {
        if (store.write(draft)) return;
        // The failure is logged from the application object's thread rather than from the draft
        // thread.
        QMetaObject::invokeMethod(qApp, [folder = store.folder()] {
            ErrorLog::write(QStringLiteral("A draft of unsaved entries could not be written in ") + folder + u'.');
        });
    });
}

void DraftKeeper::settled() {
    m_delay.stop();
    if (!m_admission.isEmpty() && !m_employee.isEmpty())
        DraftStore::post([store = m_store, employee = m_employee, admission = m_admission] {
            store.remove(employee, admission);
        });
    // The employee stays set, but with no admission every change and write is ignored until the
    // next loaded().
    forget();
}

void DraftKeeper::keepForLater() {
    writeNow();
    // Waits so the draft is on disk before the window empties itself.
    DraftStore::waitForPosted();
    forget();
}

void DraftKeeper::forget() {
    m_admission.clear();
    m_asLoaded.clear();
    m_views.clear();
    m_restoredViews.clear();
    m_written = false;
}

} // namespace ward::security
