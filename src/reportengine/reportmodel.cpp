/*
 * Implements the parts of the report model that need code. These are a process-wide provider of
 * host values, table logons, paper sizes in twips, lookups of subreports and parameters by name,
 * and opening report files.
 */
#include "reportengine/reportmodel.h"

#include "base/error.h"
#include "reportengine/reportfilereader.h"
#include "startup/printservice.h"

namespace ward::reportengine {

namespace {
// A function-local static, made on first use and shared by all reports.
ReportHostValues::Provider& hostProvider() {
    static ReportHostValues::Provider provider;
    return provider;
}
} // namespace

void ReportHostValues::setProvider(Provider provider) { hostProvider() = std::move(provider); }

// With no provider set, every host value is empty.
QString ReportHostValues::value(const QString& name) { return hostProvider() ? hostProvider()(name) : QString(); }

void Table::ApplyLogOnInfo(const QString& server, const QString& database, const QString& userId,
                           const QString& password) {
    // A later call replaces the earlier logon.
    m_logon = TableLogon{server, database, userId, password};
    m_loggedOn = true;
}

QPageSize PageSetup::pageSize() const {
    switch (paper) {
    case PaperSize::A4: return QPageSize(QPageSize::A4);
    case PaperSize::Letter: return QPageSize(QPageSize::Letter);
    case PaperSize::Legal: return QPageSize(QPageSize::Legal);
    case PaperSize::Default: break;
    }
    // Default paper is whatever PrintService reports.
    return PrintService::paper();
}

QSize PageSetup::sizeTwips() const {
    const QSizeF millimetres = pageSize().size(QPageSize::Millimeter);
    // Millimetres times 1440/25.4 give twips, rounded; e.g. 210 mm becomes 11906. Landscape swaps
    // width and height.
    const QSize portrait = (millimetres * (1440 / 25.4)).toSize();
    return landscape ? portrait.transposed() : portrait;
}

Report& Report::OpenSubreport(const QString& name) {
    // The first subreport matching without case is returned.
    for (const auto& subreport : std::as_const(m_subreports))
        if (subreport->name().compare(name, Qt::CaseInsensitive) == 0) return *subreport;
    throw Error(ErrorNumber::BadFileFormat,
                QStringLiteral("The report \"%1\" has no subreport named \"%2\".").arg(m_title, name));
}

QVariant Report::parameterValue(const QString& name) const {
    for (const ParameterField& field : m_parameters)
        if (field.name().compare(name, Qt::CaseInsensitive) == 0) return field.value();
    return {};
}

std::shared_ptr<Report> ReportApplication::OpenReport(const QString& path, int openOption) const {
    // Only OpenPrivateCopy is accepted; every other option throws.
    if (openOption != OpenPrivateCopy)
        throw Error(ErrorNumber::BadFileFormat, QStringLiteral("Open option %1 is not supported.").arg(openOption));
    return ReportFileReader::read(path);
}

} // namespace ward::reportengine
