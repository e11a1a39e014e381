#include "exportfhir.h"

#include "audit/audittrail.h"
#include "base/error.h"
#include "db/transaction.h"
#include "fhir/admissionbundle.h"
#include "toolarguments.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

namespace ward::hospital {

namespace {
void appendExported(const DbConnection& connection, const QStringList& admissions, const QString& destination) {
    for (const QString& admission : admissions)
        audit::Append(connection, {QString(), audit::Action::Exported, admission,
                                   QStringLiteral("FHIR R4 bundle written to %1").arg(destination)});
}

// A file that cannot be written leaves a row per admission that says so and why, in a
// transaction of its own, then fails the command.
[[noreturn]] void failExport(const DbConnection& connection, const QStringList& admissions, const QString& destination,
                             const QString& reason) {
    Transaction transaction(connection);
    for (const QString& admission : admissions)
        audit::Append(connection, {QString(), audit::Action::ExportFailed, admission,
                                   QStringLiteral("FHIR R4 bundle not written to %1: %2").arg(destination, reason)});
    transaction.commit();
    throw Error(ErrorNumber::FileNotFound, QStringLiteral("Cannot write %1: %2").arg(destination, reason));
}
} // namespace

int RunExportFhirCommand(QStringList arguments, DbConnection& connection) {
    const QString out = TakeOption(arguments, QStringLiteral("--out"));
    const QDate since = TakeDateOption(arguments, QStringLiteral("--since"));
    QStringList admissions = arguments;
    if (since.isValid()) admissions += fhir::AdmissionsChangedSince(connection, since);
    admissions.removeDuplicates();
    if (admissions.isEmpty()) {
        if (!since.isValid()) throw UsageError(QStringLiteral("export-fhir wants admission numbers or --since."));
        ToolPrint(QStringLiteral("No admission changed since %1.").arg(since.toString(Qt::ISODate)));
        return 0;
    }
    const QString destination = out.isEmpty() ? QStringLiteral("standard output") : QDir::toNativeSeparators(out);

    const bool single = admissions.size() == 1 && !since.isValid();
    QByteArray text;
    for (const QString& admission : admissions) {
        text += QJsonDocument(fhir::AdmissionBundle(connection, admission))
                    .toJson(single ? QJsonDocument::Indented : QJsonDocument::Compact);
        if (!single) text += '\n';
    }

    if (out.isEmpty()) {
        // Recorded before the data leaves the database: standard output cannot be taken back.
        Transaction transaction(connection);
        appendExported(connection, admissions, destination);
        transaction.commit();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return 0;
    }
    // Patient data: readable by its owner only, and never left half written. The rows saying it
    // was written commit only once the file is in place; the file is removed if they cannot.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        failExport(connection, admissions, destination, file.errorString());
    {
        Transaction transaction(connection);
        appendExported(connection, admissions, destination);
        if (!file.commit()) {
            transaction.rollback();
            failExport(connection, admissions, destination, file.errorString());
        }
        try {
            transaction.commit();
        } catch (const Error&) {
            QFile::remove(out);
            throw;
        }
    }
    ToolPrint(QStringLiteral("%1 admission(s) exported to %2.").arg(admissions.size()).arg(destination));
    return 0;
}

} // namespace ward::hospital
