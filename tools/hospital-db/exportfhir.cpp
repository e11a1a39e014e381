#include "exportfhir.h"

#include "audit/audittrail.h"
#include "base/error.h"
#include "fhir/admissionbundle.h"
#include "toolarguments.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

namespace ward::hospital {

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
        const QJsonObject bundle = fhir::AdmissionBundle(connection, admission);
        audit::AppendOnItsOwn(connection, {QString(), audit::Action::Exported, admission,
                                           QStringLiteral("FHIR R4 bundle to %1").arg(destination)});
        text += QJsonDocument(bundle).toJson(single ? QJsonDocument::Indented : QJsonDocument::Compact);
        if (!single) text += '\n';
    }

    if (out.isEmpty()) {
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return 0;
    }
    // Patient data: readable by its owner only, and never left half written.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("Cannot write %1: %2").arg(destination, file.errorString()));
    ToolPrint(QStringLiteral("%1 admission(s) exported to %2.").arg(admissions.size()).arg(destination));
    return 0;
}

} // namespace ward::hospital
