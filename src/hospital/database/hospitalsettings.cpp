#include "hospital/database/hospitalsettings.h"

#include "base/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ward::hospital {

namespace {

const QString Folder = QStringLiteral("/hospital-system");

QVariant setting(const QString& key, const QVariant& fallback) {
    return QSettings(HospitalSettings::settingsFile(), QSettings::IniFormat).value(key, fallback);
}

} // namespace

QString HospitalSettings::settingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + Folder +
           QStringLiteral("/hospital.ini");
}

QString HospitalSettings::defaultDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + Folder;
}

DatabaseSettings HospitalSettings::database() {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    DatabaseSettings result;
    settings.beginGroup(QStringLiteral("database"));
    result.backend = settings.value(QStringLiteral("backend"), result.backend).toString().trimmed().toLower();
    result.dataFolder = settings.value(QStringLiteral("dataFolder"), defaultDataFolder()).toString();
    result.host = settings.value(QStringLiteral("host"), QStringLiteral("localhost")).toString();
    result.port = settings.value(QStringLiteral("port"), result.port).toInt();
    result.databaseName = settings.value(QStringLiteral("name"), QStringLiteral("hospital")).toString();
    result.user = settings.value(QStringLiteral("user")).toString();
    result.password = settings.value(QStringLiteral("password")).toString();
    settings.endGroup();
    // The environment wins, so a server password need not sit in a file at all.
    const QByteArray fromEnvironment = qgetenv("HOSPITAL_DB_PASSWORD");
    if (!fromEnvironment.isEmpty()) result.password = QString::fromUtf8(fromEnvironment);
    return result;
}

void HospitalSettings::setDatabase(const DatabaseSettings& database) {
    MakePrivateFolder(QFileInfo(settingsFile()).absolutePath());
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("database"));
    settings.setValue(QStringLiteral("backend"), database.backend);
    // The default folder is left implicit, so that it follows XDG_DATA_HOME.
    if (database.dataFolder == defaultDataFolder())
        settings.remove(QStringLiteral("dataFolder"));
    else
        settings.setValue(QStringLiteral("dataFolder"), database.dataFolder);
    settings.setValue(QStringLiteral("host"), database.host);
    settings.setValue(QStringLiteral("port"), database.port);
    settings.setValue(QStringLiteral("name"), database.databaseName);
    settings.setValue(QStringLiteral("user"), database.user);
    settings.endGroup();
    settings.sync();
    // An administrator may add the server password here; keep the file private from the start.
    QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
}

QString HospitalSettings::departmentCode() {
    return setting(QStringLiteral("hospital/departmentCode"), QStringLiteral("NS")).toString();
}

QString HospitalSettings::companyName() {
    return setting(QStringLiteral("hospital/companyName"), QStringLiteral("Demo General Hospital"))
        .toString();
}

QString HospitalSettings::companyAddress() {
    return setting(QStringLiteral("hospital/companyAddress"), QStringLiteral("1 Sample Street, Barangay Uno, Demo City"))
        .toString();
}

QString HospitalSettings::reportLogonUser() {
    return setting(QStringLiteral("reports/logonUser"), QStringLiteral("sa")).toString();
}

bool HospitalSettings::printToPdf() {
    return setting(QStringLiteral("printing/pdf"), false).toBool();
}

// A number that is not one, or below zero, keeps the safe default.
int HospitalSettings::idleLockMinutes() {
    bool ok = false;
    const int minutes = setting(QStringLiteral("security/idleLockMinutes"), 10).toInt(&ok);
    return ok && minutes >= 0 ? minutes : 10;
}

int HospitalSettings::draftDays() {
    bool ok = false;
    const int days = setting(QStringLiteral("security/draftDays"), 7).toInt(&ok);
    return ok && days > 0 ? days : 7;
}

QString HospitalSettings::exposedPasswordWarning() {
    const QString file = settingsFile();
    if (!ReadableByOthers(file)) return {};
    if (setting(QStringLiteral("database/password"), QString()).toString().isEmpty()) return {};
    return QStringLiteral("The settings file %1 holds the database password and other users of this computer can "
                          "read it. Make it readable by its owner only (chmod 600), or give the password in the "
                          "environment variable HOSPITAL_DB_PASSWORD instead.")
        .arg(QDir::toNativeSeparators(file));
}

} // namespace ward::hospital
