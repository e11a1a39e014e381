/*
 * Connects report-engine table logons to a TestHospital, undoes that, finds the source tree's
 * report files and turns a PDF into text with pdftotext. UnwireReportLogons must run before the
 * hospital is destroyed, because the installed opener holds it by reference.
 */
#include "reportfixtures.h"

#include "hospital/database/hospitaldatabase.h"
#include "reportengine/reportdata.h"
#include "reports/reportrunner.h"

#include <QDir>
#include <QProcess>

namespace ward::test {

void WireReportLogons(TestHospital& hospital) {
    reportengine::ReportConnections::setOpener([&hospital](const reportengine::TableLogon& logon, const QString& name) {
        hospital::DatabaseSettings settings = hospital.settings();
        if (settings.backend == QLatin1String("sqlite")) settings.dataFolder = logon.server;
        else settings.host = logon.server;
        settings.databaseName = logon.database;
        settings.user = logon.userId;
        settings.password = logon.password;
        return hospital::OpenHospitalConnection(settings, name);
    });
    const QString user = hospital.settings().user;
    // The user is copied when wiring, so later changes to the hospital settings are not seen; an
    // empty user falls back to sa.
    reports::SetReportLogonUserSource([user] { return user.isEmpty() ? QStringLiteral("sa") : user; });
}

void UnwireReportLogons() {
    reportengine::ReportConnections::reset();
    reports::SetReportLogonUserSource(nullptr);
}

QString SourceReportFolder() { return QDir(QStringLiteral(QT_TESTCASE_SOURCEDIR)).absoluteFilePath(QStringLiteral("../../resources/reports")); }

QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A run that takes over 30 seconds, or never starts, yields an empty text.
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace ward::test
