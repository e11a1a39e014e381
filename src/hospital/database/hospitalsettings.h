#pragma once

#include <QString>

namespace ward::hospital {

// Where and how the hospital database is reached. The password may come from the environment
// (HOSPITAL_DB_PASSWORD) instead of the settings file; it is never written to a log.
struct DatabaseSettings {
    QString backend = QStringLiteral("sqlite"); // "sqlite" or "postgresql"
    QString dataFolder;                         // sqlite: the folder holding the database files
    QString host;                               // postgresql
    int port = 5432;
    QString databaseName;
    QString user;
    QString password;
};

// The stand-in hospital system's settings: an INI file found through the XDG base directories
// ($XDG_CONFIG_HOME/hospital-system/hospital.ini) and a data folder ($XDG_DATA_HOME/hospital-system).
class HospitalSettings {
public:
    static QString settingsFile();
    static QString defaultDataFolder();

    static DatabaseSettings database();
    static void setDatabase(const DatabaseSettings& settings); // writes the file (never the password)

    static QString departmentCode();   // the two-character department code handed to sign-in
    static QString companyName();
    static QString companyAddress();
    static QString reportLogonUser();  // the report engine's logon user id, "sa" unless set
    static bool printToPdf();          // print to PDF files even when a printer exists
    static int idleLockMinutes();      // minutes without input before the workstation locks; 0: never
    static int draftDays();            // days an unsaved draft is kept on the workstation

    // A warning for IT when the settings file holds the database password and others than its
    // owner may read it; empty when there is nothing to warn about.
    static QString exposedPasswordWarning();
};

} // namespace ward::hospital
