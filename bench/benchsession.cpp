/*
 * Builds the benchmark's hospital databases from the environment and can make one of them the
 * program's signed-in session. Each BenchDatabase opens two connections to the same data, the
 * program's own and the floor's, and can pick the rows the benchmarks reuse before any timing.
 * signIn installs a fixed nurse user, a patient search and the report logon, all pointing back at
 * that database, so the database must outlive them. MessageBoxCatcher reroutes the program's
 * message boxes and notices into a list that the benchmarks check after each run.
 */
#include "benchsession.h"

#include "benchenvironment.h"

#include "base/error.h"
#include "db/statement.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/patientsearch.h"
#include "hospital/reportlogon.h"
#include "reportengine/reportdata.h"
#include "reports/reportrunner.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"

#include <QFile>

namespace ward::bench {

namespace {

// The user/session component of a nurse who is already signed in on the benchmark's connection.
class BenchUser final : public UserSessionComponent {
public:
    // Holds a reference only, so the BenchDatabase must stay alive while modPublic keeps this
    // user.
    explicit BenchUser(BenchDatabase& database) : m_database(database) {}
    void setPasswordDeptCode(const QString&) override {}
    void ShowMain() override {}
    // Refuses a second sign-in while reporting itself connected and never cancelled, so no logon
    // is ever attempted.
    bool SignInAgain(const QString&, const QString&) override { return false; }
    bool Connected() const override { return true; }
    bool SignInCancelled() const override { return false; }
    DbConnection& sqlconnection() override { return m_database.connection(); }
    QString connectionstr() const override { return m_database.connection().ConnectionString(); }
    QString EmployeeCode() const override { return QStringLiteral("N0001"); }
    QString employeename() const override { return QStringLiteral("Bench Nurse"); }
    // For the file-based database the "server" is its data folder, as in the program's session.
    QString ServerName() const override {
        return m_database.isSqlite() ? m_database.settings().dataFolder : m_database.settings().host;
    }
    QString Database() const override { return m_database.settings().databaseName; }
    QString ServerPassword() const override { return m_database.settings().password; }
    QString CompanyName() const override { return QStringLiteral("Demo General Hospital"); }
    QString CompanyAddress() const override { return QStringLiteral("1 Sample Street, Demo City"); }

private:
    BenchDatabase& m_database;
};

} // namespace

std::vector<std::unique_ptr<BenchDatabase>> BenchDatabasesFromEnvironment(bool chooseRows) {
    std::vector<std::unique_ptr<BenchDatabase>> databases;
    // SQLite comes first when both are named. A database whose variable is unset or empty is left
    // out, so the list can be empty.
    if (!Environment("WARD_BENCH_SQLITE_FOLDER").isEmpty()) {
        hospital::DatabaseSettings settings;
        settings.backend = QStringLiteral("sqlite");
        settings.dataFolder = Environment("WARD_BENCH_SQLITE_FOLDER");
        databases.push_back(std::make_unique<BenchDatabase>(QStringLiteral("SQLite"), settings, chooseRows));
    }
    if (!Environment("WARD_BENCH_PG_HOST").isEmpty())
        databases.push_back(std::make_unique<BenchDatabase>(QStringLiteral("PostgreSQL"), PostgresFromEnvironment(), chooseRows));
    return databases;
}

// Members initialize in declaration order, so m_settings is set before both connections read it.
// The session connection is named "bench-" plus the label, e.g. "bench-SQLite".
BenchDatabase::BenchDatabase(QString label, hospital::DatabaseSettings settings, bool chooseRows)
    : m_label(std::move(label)), m_settings(std::move(settings)),
      m_connection(hospital::OpenHospitalConnection(m_settings, QStringLiteral("bench-") + m_label)),
      m_floor(OpenFloorDatabase(m_settings)) {
    if (chooseRows) this->chooseRows();
}

void BenchDatabase::chooseRows() {
    // The candidates are admissions with a stored 'ER_side' picture, in IDNum order.
    Statement pictures(*m_connection, QStringLiteral("SELECT IDNum, HospNum FROM patient_files.tbpatientimage"
                                                     " WHERE FileName = 'ER_side' ORDER BY IDNum"));
    pictures.exec();
    QStringList admissions, hospitalNumbers;
    while (pictures.next()) {
        admissions << pictures.text(0);
        hospitalNumbers << pictures.text(1);
    }
    if (admissions.isEmpty())
        throw Error(ErrorNumber::Database, QStringLiteral("The database holds no stored diagram; fill it with hospital-db generate."));
    // The middle one: neither the oldest nor the newest pages of the tables.
    m_admission = admissions.at(admissions.size() / 2);
    m_hospitalNumber = hospitalNumbers.at(admissions.size() / 2);

    Statement readings(*m_connection, QStringLiteral("SELECT count(*) FROM Station.tbNurseVitalSigns WHERE IDNum = :id"));
    readings.bind(QStringLiteral(":id"), m_admission).exec();
    // Stays 0 if the count returns no row.
    if (readings.next()) m_readings = readings.value(0).toInt();

    Statement prefixes(*m_connection, QStringLiteral("SELECT substr(LastName, 1, 3), count(*) FROM Patient_Data.tbMaster"
                                                     " GROUP BY substr(LastName, 1, 3) ORDER BY 2 DESC, 1"));
    prefixes.exec();
    // Rows come ordered by count descending, then by prefix, so the first row holds the most
    // common prefix.
    if (prefixes.next()) m_commonPrefix = prefixes.text(0);
    while (prefixes.next()) m_rarePrefix = prefixes.text(0);
}

void BenchDatabase::signIn() {
    // Signing in again would forget the admission the patient search last loaded.
    static const BenchDatabase* signedIn = nullptr;
    // The static pointer remembers which database signed in last. A repeat call for it returns
    // early while both session objects still exist.
    if (signedIn == this && modPublic::objCurrentUser && modPublic::objPatientSearch) return;
    signedIn = this;
    // The reports log on to this database, as the program's reports log on to the session's.
    reportengine::ReportConnections::setOpener([this](const reportengine::TableLogon& logon, const QString& name) {
        return hospital::OpenHospitalConnection(
            hospital::LogonSettings(m_settings, logon.server, logon.database, logon.userId, logon.password), name);
    });
    // Reports on SQLite log on as "sa"; reports on PostgreSQL log on as the configured user.
    reports::SetReportLogonUserSource([this] { return isSqlite() ? QStringLiteral("sa") : m_settings.user; });
    modPublic::objCurrentUser = std::make_shared<BenchUser>(*this);
    // The search gets its connection through a callback that returns this database's session
    // connection on each call.
    modPublic::objPatientSearch = std::make_shared<hospital::PatientSearch>([this] { return m_connection.get(); });
}

MessageBoxCatcher::MessageBoxCatcher() {
    // Every message box is recorded and answered Ok, so no dialog blocks a timed run.
    MessageBoxSeam::setResponder([this](const MessageBoxRequest& request) {
        m_texts << request.text;
        return MsgAnswer::Ok;
    });
    MessageBoxSeam::setNoticeSink([this](const QString& notice) { m_texts << notice; });
}

// Resetting the seam ends the capture. The installed lambdas hold this, so they must not outlive
// the catcher.
MessageBoxCatcher::~MessageBoxCatcher() { MessageBoxSeam::reset(); }

// Swaps in an empty list, so each call returns only the texts shown since the previous call.
QStringList MessageBoxCatcher::take() { return std::exchange(m_texts, {}); }

void MessageBoxCatcher::failOnMessages() {
    const QStringList texts = take();
    if (!texts.isEmpty()) throw Error(ErrorNumber::Internal, QStringLiteral("The program showed: ") + texts.join(u" | "));
}

} // namespace ward::bench
