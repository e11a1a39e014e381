/*
 * Gathers the discharge summary's parameter values from the global patient search and the
 * signed-in user. It then prepares and previews the report through the report runner.
 */
#include "reports/dischargesummary.h"

#include "base/error.h"
#include "reports/reportrunner.h"
#include "startup/modpublic.h"
#include "startup/text.h"

namespace ward::reports {

QString ProperCase(const QString& text) {
    const QString trimmed = TrimSpaces(text);
    if (trimmed.isEmpty()) return trimmed;
    // For example, "  rOMAN catholic " gives "Roman catholic"; only the first character is
    // upper-cased.
    return trimmed.left(1).toUpper() + trimmed.mid(1).toLower();
}

void PrintDischargeSummary(const QString& admissionNumberText) {
    // Both globals are checked before either is used.
    if (!modPublic::objPatientSearch || !modPublic::objCurrentUser)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    const PatientObject& patient = modPublic::objPatientSearch->Admission().Patient();
    const QString nationality = patient.Nationality().Description();
    const QString religion = patient.Religion().Description();
    const QString civilStatus = patient.CivilStatus().Description();
    const QString address = patient.Address().CompleteAddress();
    const QString employeeName = modPublic::objCurrentUser->employeename();

    // Only nationality and religion get proper case. The admission number is trimmed in this list,
    // while PrepareReport receives the untrimmed text as its third argument.
    const QStringList parameters{civilStatus,  ProperCase(nationality),          ProperCase(religion),
                                 address,      employeeName, TrimSpaces(admissionNumberText)};
    PrepareReport(ReportPath(kDischargeSummaryFile), parameters, admissionNumberText);
    ShowReport(false, QStringLiteral("Discharge Summary"), false);
}

} // namespace ward::reports
