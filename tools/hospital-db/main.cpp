// hospital-db: the hospital system's administration tool for the stand-in database.
//
//   hospital-db init [--demo]          create the database (or add what it lacks); --demo loads
//                                      synthetic patients into an empty database
//   hospital-db exists                 exit 0 when the configured database exists with its tables
//   hospital-db user add CODE "NAME" [--department D] [--password-stdin]
//   hospital-db user passwd CODE [--password-stdin]
//   hospital-db user unlock CODE       ends the wait or lock-out after failed sign-ins
//   hospital-db grant ROLE [--read-only]   PostgreSQL: the rights the ward program's role needs
//   hospital-db audit [--admission N] [--user CODE] [--since DATE] [--until DATE] [--csv]
//   hospital-db audit verify           walks the hash chain; names the first broken row
//   hospital-db export-fhir ADMISSION... [--out FILE] [--since DATE]   FHIR R4 bundles, audited
//   hospital-db where                  the settings file, the data folder and the program's log
//   hospital-db generate [--scale S]   fills an empty database with synthetic data at hospital scale
//
// Existing rows are never changed by init; passwords are read without echo and stored only as
// Argon2id hashes.

#include "auditcommands.h"
#include "exportfhir.h"
#include "base/error.h"
#include "db/statement.h"
#include "generate.h"
#include "hospital/database/accounts.h"
#include "hospital/database/demodata.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/hospitalsettings.h"
#include "hospital/database/programrole.h"
#include "hospital/database/signinguard.h"
#include "security/draftstore.h"
#include "startup/commandline.h"
#include "startup/errorlog.h"
#include "toolarguments.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

using ward::hospital::DatabaseSettings;
using ward::hospital::HospitalSettings;

namespace {

const QString ConnectionName = QStringLiteral("hospital-db");

const char* const kCommands = "  hospital-db init [--demo]\n"
                              "  hospital-db exists\n"
                              "  hospital-db user add CODE \"NAME\" [--department D] [--password-stdin]\n"
                              "  hospital-db user passwd CODE [--password-stdin]\n"
                              "  hospital-db user unlock CODE\n"
                              "  hospital-db grant ROLE [--read-only]\n"
                              "  hospital-db audit [--admission N] [--user CODE] [--since YYYY-MM-DD] [--until YYYY-MM-DD] [--csv]\n"
                              "  hospital-db audit verify\n"
                              "  hospital-db export-fhir ADMISSION... [--out FILE] [--since YYYY-MM-DD]\n"
                              "  hospital-db where\n"
                              "  hospital-db generate [--scale S] [--seed N]\n";

int usage() {
    std::fputs("Usage:\n", stderr);
    std::fputs(kCommands, stderr);
    std::fputs("See hospital-db --help.\n", stderr);
    return 2;
}

using ward::hospital::TakeFlag;
using ward::hospital::TakeOption;
using ward::hospital::UsageError;

void print(const QString& text) { ward::hospital::ToolPrint(text); }

std::string readLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Reads a password from the terminal with echo off, asking twice.
QString promptPassword() {
    if (!isatty(STDIN_FILENO))
        throw ward::Error(0, QStringLiteral("No terminal to read the password from; pipe it in with --password-stdin."));
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    const auto ask = [&](const char* prompt) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        const std::string line = readLine(std::cin);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
        return QString::fromStdString(line);
    };
    const QString first = ask("New password: ");
    const QString second = ask("Repeat the password: ");
    if (first != second) throw ward::Error(0, QStringLiteral("The two passwords differ; nothing was changed."));
    return first;
}

QString readPassword(bool fromStdin) {
    const QString password = fromStdin ? QString::fromStdString(readLine(std::cin)) : promptPassword();
    if (password.isEmpty()) throw ward::Error(0, QStringLiteral("The password is empty; nothing was changed."));
    return password;
}

bool hasAdmissions(ward::DbConnection& connection) {
    ward::Statement count(connection, QStringLiteral("SELECT count(*) FROM ") +
                                          connection.dialect().table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")));
    count.exec();
    return count.next() && count.value(0).toInt() > 0;
}

int init(QStringList arguments) {
    const bool demo = TakeFlag(arguments, QStringLiteral("--demo"));
    if (!arguments.isEmpty()) throw UsageError();
    const DatabaseSettings settings = HospitalSettings::database();
    // The first run writes the settings it used, so the administrator can find and change them.
    if (!QFileInfo::exists(HospitalSettings::settingsFile())) HospitalSettings::setDatabase(settings);
    auto connection = ward::hospital::CreateHospitalDatabase(settings, ConnectionName);
    print(QStringLiteral("The hospital database is ready (%1).").arg(settings.backend));
    if (!demo) return 0;
    if (hasAdmissions(*connection)) {
        print(QStringLiteral("The database already holds admissions; no demo data was added."));
        return 0;
    }
    const ward::hospital::DemoAccount account = ward::hospital::LoadDemoData(*connection);
    print(QStringLiteral("Synthetic demo patients were added. Sign in with employee code %1 and password %2")
              .arg(account.employeeCode, account.password));
    print(QStringLiteral("Change the password with: hospital-db user passwd %1").arg(account.employeeCode));
    return 0;
}

std::unique_ptr<ward::DbConnection> openConfigured() {
    return ward::hospital::OpenHospitalConnection(HospitalSettings::database(), ConnectionName);
}

int user(QStringList arguments) {
    if (arguments.isEmpty()) throw UsageError();
    const QString action = arguments.takeFirst();
    const bool fromStdin = TakeFlag(arguments, QStringLiteral("--password-stdin"));
    if (action == u"add") {
        const QString department = TakeOption(arguments, QStringLiteral("--department"));
        if (arguments.size() != 2) throw UsageError();
        auto connection = openConfigured();
        ward::hospital::Accounts accounts(*connection);
        if (!accounts.nameOf(arguments.at(0)).isEmpty())
            throw ward::Error(0, QStringLiteral("An employee with the code %1 already exists.").arg(arguments.at(0)));
        accounts.add(arguments.at(0), arguments.at(1), department, readPassword(fromStdin));
        print(QStringLiteral("Employee %1 was added.").arg(arguments.at(0)));
        return 0;
    }
    if (action == u"passwd") {
        if (arguments.size() != 1) throw UsageError();
        auto connection = openConfigured();
        ward::hospital::Accounts accounts(*connection);
        if (accounts.nameOf(arguments.at(0)).isEmpty())
            throw ward::Error(0, QStringLiteral("There is no employee with the code %1.").arg(arguments.at(0)));
        accounts.setPassword(arguments.at(0), readPassword(fromStdin));
        print(QStringLiteral("The password of %1 was changed.").arg(arguments.at(0)));
        return 0;
    }
    if (action == u"unlock") {
        if (arguments.size() != 1) throw UsageError();
        auto connection = openConfigured();
        const bool hadFailures = ward::hospital::SignInGuard(*connection).unlock(arguments.at(0));
        print(hadFailures ? QStringLiteral("The failed sign-ins of %1 are forgotten; it may sign in again.").arg(arguments.at(0))
                          : QStringLiteral("%1 had no failed sign-ins.").arg(arguments.at(0)));
        return 0;
    }
    throw UsageError();
}

int where(const QStringList& arguments) {
    if (!arguments.isEmpty()) throw UsageError();
    const DatabaseSettings settings = HospitalSettings::database();
    print(QStringLiteral("Settings file: ") + HospitalSettings::settingsFile());
    print(QStringLiteral("Data folder:   ") + settings.dataFolder);
    print(QStringLiteral("Backend:       ") + settings.backend);
    print(QStringLiteral("Log file:      ") + ward::ErrorLog::path());
    print(QStringLiteral("Drafts folder: ") + ward::security::DraftStore::defaultFolder());
    const QString warning = HospitalSettings::exposedPasswordWarning();
    if (!warning.isEmpty()) std::fputs(qPrintable(QStringLiteral("Warning: ") + warning + u'\n'), stderr);
    return 0;
}

int run(QStringList arguments) {
    if (arguments.isEmpty()) throw UsageError();
    const QString command = arguments.takeFirst();
    if (command == u"init") return init(arguments);
    if (command == u"exists") {
        if (!arguments.isEmpty()) throw UsageError();
        return ward::hospital::HospitalDatabaseExists(HospitalSettings::database()) ? 0 : 1;
    }
    if (command == u"user") return user(arguments);
    if (command == u"where") return where(arguments);
    if (command == u"generate") return ward::hospital::RunGenerateCommand(arguments);
    if (command == u"audit") {
        auto connection = openConfigured();
        return ward::hospital::RunAuditCommand(arguments, *connection);
    }
    if (command == u"export-fhir") {
        auto connection = openConfigured();
        return ward::hospital::RunExportFhirCommand(arguments, *connection);
    }
    if (command == u"grant") {
        const bool readOnly = TakeFlag(arguments, QStringLiteral("--read-only"));
        if (arguments.size() != 1) throw UsageError();
        auto connection = openConfigured();
        ward::hospital::GrantProgramRole(*connection, arguments.at(0), readOnly);
        print(QStringLiteral("Role %1 may now use the ward program%2; it may only add rows to the audit trail.")
                  .arg(arguments.at(0), readOnly ? QStringLiteral(" to read") : QString()));
        return 0;
    }
    throw UsageError();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hospital-db"));
    QCoreApplication::setApplicationVersion(ward::ProgramVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Administration tool of the hospital system that admission-record works in.\n\nCommands:\n") +
        QString::fromLatin1(kCommands) +
        QStringLiteral("\nExit status: 0 success (exists: the database exists), 1 failure (exists: it does not),\n"
                       "2 the command line was not understood, 3 audit verify found the chain broken."));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("One of the commands above."),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));
    if (const std::optional<int> answered = ward::AnswerHelpOrVersion(parser, QCoreApplication::arguments()))
        return *answered;
    if (!parser.unknownOptionNames().isEmpty()) return usage();
    QStringList arguments = parser.positionalArguments();
    try {
        return run(arguments);
    } catch (const UsageError&) {
        return usage();
    } catch (const ward::Error& error) {
        std::fputs(qPrintable(QStringLiteral("hospital-db: ") + error.description() + u'\n'), stderr);
        return 1;
    }
}
