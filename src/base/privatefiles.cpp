/*
 * Creates folders and files with owner-only permissions and tells whether a file is readable
 * beyond its owner.
 */
#include "base/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ward {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

bool MakePrivateFolder(const QString& path) {
    const QFileInfo folder(path);
    if (folder.isDir()) return true;
    if (folder.exists() || path.isEmpty()) return false;
    const QString parent = folder.absolutePath();
    // Parents are made first, recursing until the absolute path is its own parent, which is the
    // root.
    if (parent != folder.absoluteFilePath() && !MakePrivateFolder(parent)) return false;
    // A failed mkdir still succeeds when the folder exists afterwards, for example because another
    // process made it meanwhile.
    return QDir().mkdir(folder.absoluteFilePath(), kOwnerOnly | QFileDevice::ExeOwner) || QFileInfo(path).isDir();
}

bool CreatePrivateFile(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) || QFileInfo::exists(path);
}

bool ReadableByOthers(const QString& path) {
    const QFileInfo file(path);
    return file.exists() && (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

} // namespace ward
