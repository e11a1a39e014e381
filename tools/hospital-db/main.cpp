// hospital-db: the hospital system's administration tool for the stand-in database.
//
//   hospital-db init [--demo]          create the database, or upgrade it step by step to this
//                                      version's schema; --demo loads synthetic patients into an
//                                      empty database
//   hospital-db exists                 exit 0 when the configured database exists with its tables
//   hospital-db user add CODE "NAME" [--department D] [--password-stdin]
//   hospital-db user passwd CODE [--password-stdin]
//   hospital-db user unlock CODE       ends the wait or lock-out after failed sign-ins
//   hospital-db grant ROLE [--read-only]   PostgreSQL: the rights the ward program's role needs
//   hospital-db audit [--admission N] [--user CODE] [--since DATE] [--until DATE] [--csv]
//   hospital-db audit verify [--checkpoint FILE...] [--public-key KEY.pub]
//                                      walks the hash chain; names the first broken row or the
//                                      checkpoint the trail no longer reaches
//   hospital-db audit checkpoint --out FILE [--key KEY]   appends where the chain stands now
//   hospital-db audit keygen --out KEY  an Ed25519 key pair for signing checkpoints
//   hospital-db export-fhir ADMISSION... [--out FILE] [--since DATE]   FHIR R4 bundles, audited
//   hospital-db where                  the settings files read and the source of each setting, the
//                                      data folder and the program's log
//   hospital-db generate [--scale S]   fills an empty database with synthetic data at hospital scale
//
// Existing rows are never changed by init; passwords are read without echo and stored only as
// Argon2id hashes.

#include "auditcommands.h"
#include "exportfhir.h"
#include "audit/audittrail.h"
#include "audit/systemlog.h"
#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "generate.h"
#include "hospital/database/accounts.h"
#include "hospital/database/demodata.h"
#include "hospital/database/employeecode.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/hospitalsettings.h"
#include "hospital/database/programrole.h"
#include "hospital/database/schemaversion.h"
#include "hospital/database/signinguard.h"
#include "security/draftstore.h"
#include "startup/commandline.h"
#include "startup/errorlog.h"
#include "toolarguments.h"

#include <QCoreApplication>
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
                              "  hospital-db audit verify [--checkpoint FILE...] [--public-key KEY.pub]\n"
                              "  hospital-db audit checkpoint --out FILE [--key KEY]\n"
                              "  hospital-db audit keygen --out KEY\n"
                              "  hospital-db export-fhir ADMISSION... [--out FILE] [--since YYYY-MM-DD]\n"
                              "  hospital-db where\n"
                              "  hospital-db generate [--scale S] [--seed N]\n";

// A command line the tool does not understand: what is wrong, then the commands.
int usage(const QString& problem) {
    if (!problem.isEmpty()) std::fputs(qPrintable(QStringLiteral("hospital-db: ") + problem + u'\n'), stderr);
    std::fputs("Usage:\n", stderr);
    std::fputs(kCommands, stderr);
    std::fputs("See hospital-db --help.\n", stderr);
    return 2;
}

using ward::hospital::RefuseLeftovers;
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

// The command's own operands once its options are taken: exactly `count`, or a usage error.
void takeOperands(const QStringList& arguments, qsizetype count, const char* wanted) {
    if (arguments.size() < count) throw UsageError(QString::fromLatin1(wanted));
    RefuseLeftovers(arguments.mid(count));
}

bool hasAdmissions(ward::DbConnection& connection) {
    ward::Statement count(connection, QStringLiteral("SELECT count(*) FROM ") +
                                          connection.dialect().table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")));
    count.exec();
    return count.next() && count.value(0).toInt() > 0;
}

int init(QStringList arguments) {
    const bool demo = TakeFlag(arguments, QStringLiteral("--demo"));
    RefuseLeftovers(arguments);
    const DatabaseSettings settings = HospitalSettings::database();
    // The first run writes the settings it used, so the administrator can find and change them;
    // settings IT keeps in a system folder are never copied into the user's file.
    if (HospitalSettings::filesRead().isEmpty()) HospitalSettings::setDatabase(settings);
    auto connection = ward::hospital::CreateHospitalDatabase(settings, ConnectionName, &print);
    ward::audit::AppendOnItsOwn(*connection, {QString(), ward::audit::Action::DatabasePrepared, QString(),
                                              QStringLiteral("hospital-db init: tables, indexes and rules created or"
                                                             " brought up to date (%1, schema version %2)")
                                                  .arg(settings.backend)
                                                  .arg(ward::hospital::KnownSchemaVersion())});
    print(QStringLiteral("The hospital database is ready (%1, schema version %2).")
              .arg(settings.backend)
              .arg(ward::hospital::KnownSchemaVersion()));
    if (!demo) return 0;
    if (hasAdmissions(*connection)) {
        print(QStringLiteral("The database already holds admissions; no demo data was added."));
        return 0;
    }
    const ward::hospital::DemoAccount account = ward::hospital::LoadDemoData(*connection);
    ward::audit::AppendOnItsOwn(*connection, {QString(), ward::audit::Action::DatabasePrepared, QString(),
                                              QStringLiteral("hospital-db init --demo: synthetic demo patients and"
                                                             " employee %1 added")
                                                  .arg(account.employeeCode)});
    print(QStringLiteral("Synthetic demo patients were added. Sign in with employee code %1 and password %2")
              .arg(account.employeeCode, account.password));
    print(QStringLiteral("Change the password with: hospital-db user passwd %1").arg(account.employeeCode));
    return 0;
}

std::unique_ptr<ward::DbConnection> openConfigured() {
    return ward::hospital::OpenHospitalConnection(HospitalSettings::database(), ConnectionName);
}

// The administrator's change and its audit row commit together; the actor is the operating-system
// account the tool runs as.
void recordAdministration(ward::DbConnection& connection, ward::audit::Action action, const QString& details) {
    ward::audit::Append(connection, {QString(), action, QString(), details});
}

int user(QStringList arguments) {
    if (arguments.isEmpty()) throw UsageError(QStringLiteral("user wants add, passwd or unlock."));
    const QString action = arguments.takeFirst();
    const bool fromStdin = TakeFlag(arguments, QStringLiteral("--password-stdin"));
    using ward::audit::Action;
    if (action == u"add") {
        const QString department = TakeOption(arguments, QStringLiteral("--department"));
        takeOperands(arguments, 2, "user add wants an employee code and a name.");
        const QString code = ward::hospital::CanonicalEmployeeCode(arguments.at(0));
        auto connection = openConfigured();
        ward::hospital::Accounts accounts(*connection);
        if (!accounts.nameOf(code).isEmpty())
            throw ward::Error(0, QStringLiteral("An employee with the code %1 already exists.").arg(code));
        const QString password = readPassword(fromStdin);
        ward::Transaction transaction(*connection);
        accounts.add(code, arguments.at(1), department, password);
        recordAdministration(*connection, Action::EmployeeAdded, QStringLiteral("employee %1").arg(code));
        transaction.commit();
        print(QStringLiteral("Employee %1 was added.").arg(code));
        return 0;
    }
    if (action == u"passwd") {
        takeOperands(arguments, 1, "user passwd wants an employee code.");
        const QString code = ward::hospital::CanonicalEmployeeCode(arguments.at(0));
        auto connection = openConfigured();
        ward::hospital::Accounts accounts(*connection);
        if (accounts.nameOf(code).isEmpty())
            throw ward::Error(0, QStringLiteral("There is no employee with the code %1.").arg(code));
        const QString password = readPassword(fromStdin);
        ward::Transaction transaction(*connection);
        accounts.setPassword(code, password);
        recordAdministration(*connection, Action::PasswordChanged, QStringLiteral("employee %1").arg(code));
        transaction.commit();
        print(QStringLiteral("The password of %1 was changed.").arg(code));
        return 0;
    }
    if (action == u"unlock") {
        takeOperands(arguments, 1, "user unlock wants an employee code.");
        const QString code = ward::hospital::CanonicalEmployeeCode(arguments.at(0));
        auto connection = openConfigured();
        if (ward::hospital::Accounts(*connection).nameOf(code).isEmpty())
            throw ward::Error(0, QStringLiteral("There is no employee with the code %1.").arg(code));
        ward::Transaction transaction(*connection);
        const bool hadFailures = ward::hospital::SignInGuard(*connection).unlock(code);
        recordAdministration(*connection, Action::EmployeeUnlocked,
                             QStringLiteral("employee code %1; %2").arg(code, hadFailures ? u"failures forgotten"_qs
                                                                                          : u"had no failures"_qs));
        transaction.commit();
        print(hadFailures ? QStringLiteral("The failed sign-ins of %1 are forgotten; it may sign in again.").arg(code)
                          : QStringLiteral("%1 had no failed sign-ins.").arg(code));
        return 0;
    }
    throw UsageError(QStringLiteral("Unknown user command \"%1\".").arg(action.left(60)));
}

// The files read, which file supplied each setting (never the password's value), the data folder
// and the log. Settings that would be refused are shown too, with the reason, so IT can mend them.
int where(const QStringList& arguments) {
    RefuseLeftovers(arguments);
    print(QStringLiteral("Settings file: ") + HospitalSettings::settingsFile() + QStringLiteral(" (this user's)"));
    const QStringList read = HospitalSettings::filesRead();
    print(QStringLiteral("Files read (a later file overrides an earlier one key by key):"));
    if (read.isEmpty()) print(QStringLiteral("  none: every setting has its default"));
    for (const QString& file : read) print(QStringLiteral("  ") + file);
    const QList<ward::hospital::SettingSource> sources = HospitalSettings::sources();
    if (!sources.isEmpty()) print(QStringLiteral("Settings in force:"));
    for (const ward::hospital::SettingSource& setting : sources)
        print(QStringLiteral("  %1 = %2   from %3")
                  .arg(setting.key, setting.key == u"database/password" ? QStringLiteral("(not shown)") : setting.value,
                       setting.origin));
    try {
        const DatabaseSettings settings = HospitalSettings::database();
        print(QStringLiteral("Data folder:   ") + settings.dataFolder);
        print(QStringLiteral("Backend:       ") + settings.backend);
    } catch (const ward::Error& error) {
        std::fputs(qPrintable(QStringLiteral("Warning: ") + error.description() + u'\n'), stderr);
    }
    print(QStringLiteral("Log file:      ") + ward::ErrorLog::path());
    print(QStringLiteral("Drafts folder: ") + ward::security::DraftStore::defaultFolder());
    const QString warning = HospitalSettings::exposedPasswordWarning();
    if (!warning.isEmpty()) std::fputs(qPrintable(QStringLiteral("Warning: ") + warning + u'\n'), stderr);
    return 0;
}

int run(QStringList arguments) {
    if (arguments.isEmpty()) throw UsageError(QStringLiteral("No command given."));
    ward::audit::SystemLog::configure(HospitalSettings::auditSystemLog());
    const QString command = arguments.takeFirst();
    if (command == u"init") return init(arguments);
    if (command == u"exists") {
        RefuseLeftovers(arguments);
        return ward::hospital::HospitalDatabaseExists(HospitalSettings::database()) ? 0 : 1;
    }
    if (command == u"user") return user(arguments);
    if (command == u"where") return where(arguments);
    if (command == u"generate") return ward::hospital::RunGenerateCommand(arguments);
    if (command == u"audit") {
        if (ward::hospital::IsAuditKeygen(arguments)) return ward::hospital::RunAuditKeygen(arguments);
        auto connection = openConfigured();
        return ward::hospital::RunAuditCommand(arguments, *connection);
    }
    if (command == u"export-fhir") {
        auto connection = openConfigured();
        return ward::hospital::RunExportFhirCommand(arguments, *connection);
    }
    if (command == u"grant") {
        const bool readOnly = TakeFlag(arguments, QStringLiteral("--read-only"));
        takeOperands(arguments, 1, "grant wants the name of the program's database role.");
        auto connection = openConfigured();
        ward::hospital::GrantProgramRole(*connection, arguments.at(0), readOnly);
        print(QStringLiteral("Role %1 may now use the ward program%2; it may only add rows to the audit trail.")
                  .arg(arguments.at(0), readOnly ? QStringLiteral(" to read") : QString()));
        return 0;
    }
    throw UsageError(QStringLiteral("Unknown command \"%1\".").arg(command.left(60)));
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
                       "2 the command line was not understood, 3 audit verify found the chain broken or a checkpoint\n"
                       "no longer reached."));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("One of the commands above."),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));
    if (const std::optional<int> answered = ward::AnswerHelpOrVersion(parser, QCoreApplication::arguments()))
        return *answered;
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first().left(60);
        return usage(QStringLiteral("Unknown option %1%2.").arg(name.size() == 1 ? u"-"_qs : u"--"_qs, name));
    }
    QStringList arguments = parser.positionalArguments();
    try {
        return run(arguments);
    } catch (const UsageError& error) {
        return usage(error.problem());
    } catch (const ward::Error& error) {
        std::fputs(qPrintable(QStringLiteral("hospital-db: ") + error.description() + u'\n'), stderr);
        return 1;
    }
}
