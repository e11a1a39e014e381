#pragma once

#include "reportengine/reportmodel.h"

#include <QString>
#include <memory>

class QXmlStreamReader;

namespace ward::reportengine {

// Reads our report-file format, a declarative XML document described in resources/reports/README.md.
// Every fault is reported as ward::Error naming the file and the line, and the element or
// attribute at fault; nothing in the file can run anything but a query of the catalogue.
class ReportFileReader {
public:
    static std::shared_ptr<Report> read(const QString& path);

private:
    explicit ReportFileReader(QXmlStreamReader& xml, QString path) : m_xml(xml), m_path(std::move(path)) {}

    void readReport(Report& report, bool isSubreport);
    void readParameter(Report& report);
    void readTable(Report& report);
    void readSection(Report& report, bool isSubreport);
    ReportObject readObject(const Report& report);

    QString attribute(const QString& name, bool required = false);
    int number(const QString& name, bool required, int fallback = 0);
    bool flag(const QString& name, bool fallback);
    void allowAttributes(const QStringList& allowed);
    void readFont(FontSpec& font);
    void enter(); // the element being read, for messages
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void failXml() const;
    [[noreturn]] void failAt(qint64 line, const QString& element, const QString& what) const;

    QXmlStreamReader& m_xml;
    QString m_path;
    QString m_element;
    qint64 m_elementLine = 0;
};

} // namespace ward::reportengine
