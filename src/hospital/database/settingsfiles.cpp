/*
 * Finds the hospital.ini files of the XDG system folders and of the user's own configuration
 * folder, and merges their keys into one map in which a later file overrides an earlier one.
 * candidates() lists the paths least important first and ends with the user's file. read() walks
 * that list, skips paths that are not regular files, and inserts every key of each file together
 * with the file it came from. Lookups read only that map; the files are not read again.
 */
#include "hospital/database/settingsfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ward::hospital {

namespace {

// Appended to each folder as it stands, so a system folder must carry no trailing slash; cleanPath
// removes one.
const QString FileInFolder = QStringLiteral("/hospital-system/hospital.ini");

// The system folders, most important first; relative entries are ignored, as the XDG rules say.
QStringList systemFolders() {
    // An unset or empty variable, or one whose entries are all relative, leaves the list empty and
    // falls back to /etc/xdg. Example: "a::/opt/x/" gives just "/opt/x".
    const QString configured = qEnvironmentVariable("XDG_CONFIG_DIRS");
    QStringList folders;
    for (const QString& folder : configured.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder)) folders << QDir::cleanPath(folder);
    if (folders.isEmpty()) folders << QStringLiteral("/etc/xdg");
    return folders;
}

} // namespace

QString SettingsFiles::userFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + FileInFolder;
}

QStringList SettingsFiles::candidates() {
    QStringList files;
    const QStringList folders = systemFolders();
    // XDG lists the most important folder first, so the list is walked backwards and that folder's
    // file is read last of the system files. Example: "/etc/a:/etc/b" reads /etc/b's file, then
    // /etc/a's, then the user's.
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) files << *folder + FileInFolder;
    const QString user = userFile();
    files.removeAll(user); // a user folder that is also named a system folder is read once, last
    files << user;
    return files;
}

SettingsFiles SettingsFiles::read() {
    SettingsFiles read;
    for (const QString& file : candidates()) {
        // A missing path or a folder of that name is skipped, and it does not appear in files().
        if (!QFileInfo(file).isFile()) continue;
        const QSettings settings(file, QSettings::IniFormat);
        read.m_files << file;
        // QMap::insert replaces an earlier entry, so the value and its source both come from the
        // last file that sets the key.
        for (const QString& key : settings.allKeys()) read.m_values.insert(key, {settings.value(key), file});
    }
    return read;
}

QVariant SettingsFiles::value(const QString& key, const QVariant& fallback) const {
    const auto found = m_values.constFind(key);
    // The fallback is returned only for an absent key; a key set to an empty value returns that
    // empty value.
    return found == m_values.cend() ? fallback : found->value;
}

QString SettingsFiles::text(const QString& key, const QString& fallback, const QString& separator) const {
    const auto found = m_values.constFind(key);
    if (found == m_values.cend()) return fallback;
    // QSettings reads "a=x, y" as the list [x, y]; with the default separator it comes back as "x,
    // y".
    if (found->value.typeId() == QMetaType::QStringList) return found->value.toStringList().join(separator);
    return found->value.toString();
}

QStringList SettingsFiles::keysOf(const QString& group) const {
    // The slash keeps "database" from matching keys of "databaseOld". A nested key "database/a/b"
    // comes back as "a/b".
    const QString prefix = group + u'/';
    QStringList keys;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (it.key().startsWith(prefix)) keys << it.key().mid(prefix.size());
    return keys;
}

} // namespace ward::hospital
