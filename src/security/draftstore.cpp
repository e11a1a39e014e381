/*
 * Stores each draft as a sealed file, named by a salted hash of the admission, inside the
 * employee's folder, so admission numbers never appear in file names. Every path needs the
 * employee's salt from DraftKeys. Without a derived key, reads find nothing and writes and
 * removals do nothing. Posted work goes to one process-wide pool with a single thread that never
 * expires, so it runs one job at a time; waitForPosted blocks until all of it is done.
 */
#include "security/draftstore.h"

#include "base/privatefiles.h"
#include "startup/errorlog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <sodium.h>

namespace ward::security {

namespace {
const QString kDraftSuffix = QStringLiteral(".draft");
const QString kSetAsideSuffix = QStringLiteral(".unreadable");

QThreadPool& draftThread() {
    // Made on first use and never deleted; an expiry of -1 keeps its one thread alive for the run.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}
} // namespace

QString DraftStore::defaultFolder() {
    // A "drafts" folder next to the error log.
    return QFileInfo(ErrorLog::path()).dir().filePath(QStringLiteral("drafts"));
}

DraftStore::DraftStore(QString folder) : m_folder(std::move(folder)) {}

QString DraftStore::pathOf(const QString& employeeCode, const QString& admission) const {
    const QByteArray salt = DraftKeys::saltOf(employeeCode);
    // No salt means no key was derived; callers treat the empty path as "nothing there".
    if (salt.isEmpty()) return {};
    const QByteArray number = admission.toUtf8();
    unsigned char hash[16];
    // A 16-byte BLAKE2b hash keyed with the salt, giving a name of 32 hex characters plus
    // ".draft".
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(number.constData()),
                       static_cast<unsigned long long>(number.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<size_t>(salt.size()));
    const QString name = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
    return QDir(DraftKeys::employeeFolder(m_folder, employeeCode)).filePath(name + kDraftSuffix);
}

// The file is made private before QSaveFile replaces it, so that the new one takes its mode.
bool DraftStore::write(const Draft& draft) const {
    const std::optional<DraftKey> key = DraftKeys::keyOf(draft.employeeCode);
    const QString path = pathOf(draft.employeeCode, draft.admission);
    // Without a key or salt nothing is written, and false is returned.
    if (!key || path.isEmpty()) return false;
    if (!MakePrivateFolder(QFileInfo(path).absolutePath()) || !CreatePrivateFile(path)) return false;
    QSaveFile file(path);
    const QByteArray sealed = SealDraft(draft, *key);
    return file.open(QIODevice::WriteOnly) && file.write(sealed) == sealed.size() && file.commit();
}

DraftStore::Found DraftStore::read(const QString& employeeCode, const QString& admission, Draft& draft) const {
    const std::optional<DraftKey> key = DraftKeys::keyOf(employeeCode);
    const QString path = pathOf(employeeCode, admission);
    if (!key || path.isEmpty()) return Found::None;
    QFile file(path);
    if (!file.exists()) return Found::None;
    // A file that exists but cannot be opened counts as unreadable, so the keeper sets it aside.
    if (!file.open(QIODevice::ReadOnly)) return Found::Unreadable;
    const std::optional<Draft> opened = OpenDraft(file.readAll(), employeeCode, admission, *key);
    if (!opened) return Found::Unreadable;
    draft = *opened;
    return Found::Opened;
}

void DraftStore::remove(const QString& employeeCode, const QString& admission) const {
    const QString path = pathOf(employeeCode, admission);
    if (!path.isEmpty()) QFile::remove(path);
}

void DraftStore::setAside(const QString& employeeCode, const QString& admission) const {
    const QString path = pathOf(employeeCode, admission);
    if (path.isEmpty()) return;
    // Any earlier set-aside file is removed first, because QFile::rename does not overwrite.
    QFile::remove(path + kSetAsideSuffix);
    QFile::rename(path, path + kSetAsideSuffix);
}

int DraftStore::removeOlderThan(int days) const {
    // For example, days = 30 removes draft and set-aside files last modified more than 30 days
    // before now, in every employee folder.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-days);
    int removed = 0;
    QDirIterator files(m_folder, {QStringLiteral("*") + kDraftSuffix, QStringLiteral("*") + kSetAsideSuffix},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        // Counts only files actually removed.
        if (file.lastModified().toUTC() < limit && QFile::remove(file.absoluteFilePath())) ++removed;
    }
    return removed;
}

void DraftStore::post(std::function<void()> work) { draftThread().start(std::move(work)); }

// Blocks the calling thread until every posted job has finished.
void DraftStore::waitForPosted() { draftThread().waitForDone(); }

} // namespace ward::security
