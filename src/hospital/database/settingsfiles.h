#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ward::hospital {

// The hospital.ini files of the hospital system, read in layers: first the file of each system
// folder (XDG_CONFIG_DIRS, /etc/xdg unless set; IT's settings for every workstation), the least
// important folder first, then the user's own file. A key set in a later file overrides the same
// key of an earlier one; the other keys of the earlier file stay in force.
class SettingsFiles {
public:
    // The files present now, each read once.
    static SettingsFiles read();

    // Where the files are looked for, in the order they are read (the user's file last), whether
    // they exist or not.
    static QStringList candidates();
    // The user's own file: $XDG_CONFIG_HOME/hospital-system/hospital.ini.
    static QString userFile();

    // The files that were read, in the order they were read.
    const QStringList& files() const { return m_files; }

    // Keys are "group/key", as in QSettings. The value of the last file that sets the key.
    bool contains(const QString& key) const { return m_values.contains(key); }
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    // A value as text; a value that holds commas (which QSettings splits into a list) comes back
    // joined with `separator`.
    QString text(const QString& key, const QString& fallback = {}, const QString& separator = QStringLiteral(", ")) const;
    // The file that supplied the key; empty when no file sets it.
    QString source(const QString& key) const { return m_values.value(key).file; }
    // Every key some file sets, sorted.
    QStringList keys() const { return m_values.keys(); }
    // The keys of one group ("database"), without the group, sorted.
    QStringList keysOf(const QString& group) const;

private:
    struct Entry {
        QVariant value;
        QString file;
    };
    QStringList m_files;
    QMap<QString, Entry> m_values;
};

} // namespace ward::hospital
