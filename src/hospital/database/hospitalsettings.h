#pragma once

#include "hospital/database/settingsfiles.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace ward::hospital {

// Where and how the hospital database is reached. The password may come from the environment
// (HOSPITAL_DB_PASSWORD) instead of the settings file; it is never written to a log.
struct DatabaseSettings {
    QString backend = QStringLiteral("sqlite"); // "sqlite" or "postgresql"
    QString dataFolder;                         // sqlite: the folder holding the database files
    // postgresql: one host, or several separated by commas, tried in order (a primary and its
    // standbys); one port for every host, or one per host. Empty when a service names them.
    QString host;
    QString port = QStringLiteral("5432");
    QString databaseName;
    QString user;
    QString password;
    // PostgreSQL client-library keywords handed on as they are: sslmode, sslrootcert, sslcert,
    // sslkey, sslcrl, target_session_attrs, service (an entry of pg_service.conf), passfile.
    QMap<QString, QString> libpqOptions;
};

// Where a setting in force came from, for `hospital-db where`.
struct SettingSource {
    QString key;    // "database/host"
    QString value;  // empty for the password, which is never shown
    QString origin; // the file, or the environment variable
};

// The stand-in hospital system's settings: hospital.ini in the system folders (IT's settings for
// every workstation) and in the user's folder, read in layers (SettingsFiles), and a data folder
// ($XDG_DATA_HOME/hospital-system).
//
// Each accessor reads the files again, so a changed file counts from the next use. Settings of a
// new concern get an accessor here built on value(); `where` lists them with their source.
class HospitalSettings {
public:
    // The user's own file, where `hospital-db init` writes the settings it used when no file exists.
    static QString settingsFile();
    static QString defaultDataFolder();
    // The files read now, in order (later ones override earlier ones key by key).
    static QStringList filesRead();

    // One setting ("group/key") in force, whatever file set it; `fallback` when none does.
    static QVariant value(const QString& key, const QVariant& fallback = {});
    // Text of a setting; commas inside it are kept.
    static QString text(const QString& key, const QString& fallback = {});

    // Throws ward::Error (ConnectionFailed) naming the key and the file when [database] holds a
    // key the hospital system does not know: a misspelt sslmode must not silently connect in clear.
    static DatabaseSettings database();
    static void setDatabase(const DatabaseSettings& settings); // writes the user's file (never the password)
    // The keys [database] may hold.
    static const QStringList& databaseKeys();

    static QString departmentCode();   // the two-character department code handed to sign-in
    static QString companyName();
    static QString companyAddress();
    static QString reportLogonUser();  // the report engine's logon user id, "sa" unless set
    static bool printToPdf();          // print to PDF files even when a printer exists
    // [audit] systemLog: whether audit rows are copied to the system log; unset: the backend's default.
    static std::optional<bool> auditSystemLog();
    static int idleLockMinutes();      // minutes without input before the workstation locks; 0: never
    static int draftDays();            // days an unsaved draft is kept on the workstation

    // Every setting in force and where it came from, sorted by key; the password's value is left out.
    static QList<SettingSource> sources();

    // A warning for IT when a settings file holds the database password and others than its
    // owner may read it; empty when there is nothing to warn about.
    static QString exposedPasswordWarning();
};

} // namespace ward::hospital
