/*
 * Reads the hospital settings from the layered settings files through SettingsFiles, reading the
 * files again on every accessor call, and writes the [database] group back to the user's file.
 * database() first rejects any unknown key in [database], then gathers the client-library
 * keywords, picks defaults that depend on whether a service entry is given, and lets the
 * environment variable replace the file's password. setDatabase() writes the group through
 * QSettings without the password and then narrows the file's permissions. sources() and
 * exposedPasswordWarning() report where settings, and the password in particular, come from,
 * without ever returning the password's value.
 */
#include "hospital/database/hospitalsettings.h"

#include "base/error.h"
#include "base/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ward::hospital {

namespace {

// sources() and exposedPasswordWarning() compare against this spelling, so it must match the
// "database/" + "password" key that database() reads, or sources() would list the password with
// its value.
const QString PasswordKey = QStringLiteral("database/password");
const char* const PasswordVariable = "HOSPITAL_DB_PASSWORD";

// The client library's own keywords that [database] hands on unchanged.
const QStringList& libpqKeys() {
    // Built once on first call as a function-local static, so the returned reference stays valid
    // for the program's life; these names are both accepted by refuseUnknownKeys (through
    // databaseKeys) and copied unchanged into libpqOptions.
    static const QStringList keys{u"sslmode"_qs,     u"sslrootcert"_qs,          u"sslcert"_qs, u"sslkey"_qs,
                                  u"sslcrl"_qs,      u"target_session_attrs"_qs, u"service"_qs, u"passfile"_qs};
    return keys;
}

// A list setting (several hosts or ports) as the client library wants it: "a,b".
QString listText(const SettingsFiles& files, const QString& key, const QString& fallback) {
    // Every space is removed afterwards, so a file value such as "db1, db2" reaches the client
    // library as "db1,db2".
    QString text = files.text(key, fallback, QStringLiteral(","));
    text.remove(u' ');
    return text;
}

// Runs before any value is read, so database() never returns settings built around a misspelt key;
// the comparison is case-sensitive, and the message names the file that set the first unknown key
// and lists every known key.
void refuseUnknownKeys(const SettingsFiles& files) {
    const QStringList& known = HospitalSettings::databaseKeys();
    for (const QString& key : files.keysOf(QStringLiteral("database"))) {
        if (known.contains(key)) continue;
        throw Error(ErrorNumber::ConnectionFailed,
                    QStringLiteral("The settings file %1 has the unknown key \"%2\" in [database]; nothing was "
                                   "connected. Correct or remove it. Known keys: %3.")
                        .arg(QDir::toNativeSeparators(files.source(u"database/"_qs + key)), key, known.join(u", ")));
    }
}

} // namespace

QString HospitalSettings::settingsFile() { return SettingsFiles::userFile(); }

// Qt's GenericDataLocation follows XDG_DATA_HOME on Linux; setDatabase compares against this value
// to leave the default unwritten.
QString HospitalSettings::defaultDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/hospital-system");
}

QStringList HospitalSettings::filesRead() { return SettingsFiles::read().files(); }

QVariant HospitalSettings::value(const QString& key, const QVariant& fallback) {
    return SettingsFiles::read().value(key, fallback);
}

QString HospitalSettings::text(const QString& key, const QString& fallback) {
    return SettingsFiles::read().text(key, fallback);
}

const QStringList& HospitalSettings::databaseKeys() {
    static const QStringList keys = QStringList{u"backend"_qs, u"dataFolder"_qs, u"host"_qs, u"port"_qs, u"name"_qs,
                                                u"user"_qs,    u"password"_qs} +
                                    libpqKeys();
    return keys;
}

DatabaseSettings HospitalSettings::database() {
    const SettingsFiles files = SettingsFiles::read();
    refuseUnknownKeys(files);
    const auto key = [](const char* name) { return QStringLiteral("database/") + QLatin1String(name); };
    DatabaseSettings result;
    // Only trimmed, non-empty values enter libpqOptions, so a keyword present but blank is dropped
    // rather than handed on empty.
    for (const QString& option : libpqKeys()) {
        const QString given = files.text(QStringLiteral("database/") + option).trimmed();
        if (!given.isEmpty()) result.libpqOptions.insert(option, given);
    }
    // A service entry names the server itself; what is not given here is left to it.
    const bool service = result.libpqOptions.contains(QStringLiteral("service"));
    // The fallback is the struct's "sqlite"; lowercasing lets "PostgreSQL" in the file match
    // "postgresql".
    result.backend = files.text(key("backend"), result.backend).trimmed().toLower();
    result.dataFolder = files.text(key("dataFolder"), defaultDataFolder());
    // With a service entry, host, port and name fall back to empty so the service supplies them;
    // without one they fall back to "localhost", the struct's "5432" and "hospital".
    result.host = listText(files, key("host"), service ? QString() : QStringLiteral("localhost"));
    result.port = listText(files, key("port"), service ? QString() : result.port);
    result.databaseName = files.text(key("name"), service ? QString() : QStringLiteral("hospital"));
    result.user = files.text(key("user"));
    // A password with a comma must be quoted in the file; unquoted, its comma is kept without spaces.
    result.password = files.text(key("password"), QString(), QStringLiteral(","));
    // The environment wins, so a server password need not sit in a file at all.
    const QByteArray fromEnvironment = qgetenv(PasswordVariable);
    // Only a non-empty variable wins; unset or empty keeps whatever the files gave, possibly
    // empty.
    if (!fromEnvironment.isEmpty()) result.password = QString::fromUtf8(fromEnvironment);
    return result;
}

void HospitalSettings::setDatabase(const DatabaseSettings& database) {
    // The folder is made first, so the file has a folder to be written into.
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
    // Each option is written under its own name inside [database]; an entry whose name is not in
    // libpqKeys would make the next database() throw.
    for (auto option = database.libpqOptions.cbegin(); option != database.libpqOptions.cend(); ++option)
        settings.setValue(option.key(), option.value());
    settings.endGroup();
    // sync writes the file now, so it exists when its permissions are set below.
    settings.sync();
    // An administrator may add the server password here; keep the file private from the start.
    QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
}

QString HospitalSettings::departmentCode() { return text(QStringLiteral("hospital/departmentCode"), QStringLiteral("NS")); }

QString HospitalSettings::companyName() {
    return text(QStringLiteral("hospital/companyName"), QStringLiteral("Demo General Hospital"));
}

QString HospitalSettings::companyAddress() {
    return text(QStringLiteral("hospital/companyAddress"), QStringLiteral("1 Sample Street, Barangay Uno, Demo City"));
}

QString HospitalSettings::reportLogonUser() { return text(QStringLiteral("reports/logonUser"), QStringLiteral("sa")); }

bool HospitalSettings::printToPdf() { return value(QStringLiteral("printing/pdf"), false).toBool(); }

QList<SettingSource> HospitalSettings::sources() {
    const SettingsFiles files = SettingsFiles::read();
    QList<SettingSource> sources;
    for (const QString& key : files.keys()) {
        // Skipped here so its value never enters the list; it is added below with an empty value.
        if (key == PasswordKey) continue;
        sources << SettingSource{key, files.text(key), QDir::toNativeSeparators(files.source(key))};
    }
    // The password's source only: the environment beats the files.
    if (!qEnvironmentVariableIsEmpty(PasswordVariable))
        sources << SettingSource{PasswordKey, QString(), QStringLiteral("environment variable ") + QLatin1String(PasswordVariable)};
    else if (files.contains(PasswordKey))
        sources << SettingSource{PasswordKey, QString(), QDir::toNativeSeparators(files.source(PasswordKey))};
    // Sorting by key puts the password entry, appended last, among the rest and makes the order
    // independent of which file set each key.
    std::sort(sources.begin(), sources.end(), [](const SettingSource& a, const SettingSource& b) { return a.key < b.key; });
    return sources;
}

// An invalid QVariant fallback tells "no file sets it" apart from false, so the caller can apply
// the backend's default; a set value such as "true" or "1" converts to true.
std::optional<bool> HospitalSettings::auditSystemLog() {
    const QVariant value = HospitalSettings::value(QStringLiteral("audit/systemLog"), QVariant());
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

// A number that is not one, or below zero, keeps the safe default.
int HospitalSettings::idleLockMinutes() {
    bool ok = false;
    const int minutes = value(QStringLiteral("security/idleLockMinutes"), 10).toInt(&ok);
    // Examples: "abc" fails toInt and gives 10, "-5" gives 10, and "0" stays 0.
    return ok && minutes >= 0 ? minutes : 10;
}

int HospitalSettings::draftDays() {
    bool ok = false;
    const int days = value(QStringLiteral("security/draftDays"), 7).toInt(&ok);
    // Unlike idleLockMinutes, zero is refused: "0" gives 7.
    return ok && days > 0 ? days : 7;
}

QString HospitalSettings::exposedPasswordWarning() {
    const SettingsFiles files = SettingsFiles::read();
    for (const QString& file : files.files()) {
        if (!ReadableByOthers(file)) continue;
        // Each file is read on its own rather than through the merged view, so a readable file
        // warns even when a later file overrides its password; joining the string list counts a
        // password that QSettings split at a comma.
        if (QSettings(file, QSettings::IniFormat).value(PasswordKey).toStringList().join(QString()).isEmpty()) continue;
        return QStringLiteral("The settings file %1 holds the database password and other users of this computer can "
                              "read it. Make it readable by its owner only (chmod 600), or give the password in the "
                              "environment variable HOSPITAL_DB_PASSWORD instead.")
            .arg(QDir::toNativeSeparators(file));
    }
    // Only the first exposed file is reported; an empty string means no file warned.
    return {};
}

} // namespace ward::hospital
