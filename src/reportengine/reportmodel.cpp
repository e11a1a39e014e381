#include "reportengine/reportmodel.h"

#include "base/error.h"
#include "reportengine/reportfilereader.h"

namespace ward::reportengine {

namespace {
ReportHostValues::Provider& hostProvider() {
    static ReportHostValues::Provider provider;
    return provider;
}
} // namespace

void ReportHostValues::setProvider(Provider provider) { hostProvider() = std::move(provider); }

QString ReportHostValues::value(const QString& name) { return hostProvider() ? hostProvider()(name) : QString(); }

void Table::ApplyLogOnInfo(const QString& server, const QString& database, const QString& userId,
                           const QString& password) {
    m_logon = TableLogon{server, database, userId, password};
    m_loggedOn = true;
}

QSize PageSetup::sizeTwips() const {
    QSize portrait;
    switch (paper) {
    case PaperSize::A4: portrait = QSize(11906, 16838); break;
    case PaperSize::Letter: portrait = QSize(12240, 15840); break;
    case PaperSize::Legal: portrait = QSize(12240, 20160); break;
    }
    return landscape ? portrait.transposed() : portrait;
}

Report& Report::OpenSubreport(const QString& name) {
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
    if (openOption != OpenPrivateCopy)
        throw Error(ErrorNumber::BadFileFormat, QStringLiteral("Open option %1 is not supported.").arg(openOption));
    return ReportFileReader::read(path);
}

} // namespace ward::reportengine
