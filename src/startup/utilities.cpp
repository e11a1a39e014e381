#include "startup/modpublic.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ward::modPublic {

QString GetWindowsDrive() {
    // The runtime folder is the user's own (0700) and emptied at log-out, so patient pictures
    // never reach a shared or lasting place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return QString();
    const QString folder = QDir(runtime).filePath(QStringLiteral("admission-record"));
    if (!QDir().mkpath(folder)) return QString();
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return QString();
    return folder;
}

QString SplitToken(QString& source, const QString& delimiter) {
    const qsizetype position = source.indexOf(delimiter, 0, Qt::CaseSensitive);
    if (position < 0) {
        QString whole = source;
        source.clear();
        return whole;
    }
    QString front = source.left(position);
    source = source.mid(position + delimiter.size());
    return front;
}

} // namespace ward::modPublic
