#include "startup/singlecopy.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ward {

QString SingleCopyLock::defaultLockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("admission-record.lock"));
}

bool SingleCopyLock::acquire(const QString& lockPath) {
    if (m_lock) return true;
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock whose owner has ended is stale at once; a running owner is never taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    m_lock = std::move(lock);
    return true;
}

void SingleCopyLock::release() { m_lock.reset(); }

} // namespace ward
