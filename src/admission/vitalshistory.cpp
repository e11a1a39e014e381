/*
 * Holds one admission's vital-signs readings as a table model for the history grid, and turns them
 * into chart readings. load reads every row in one query and works out which rows are set aside
 * from the Marker value that follows the grid columns. It then swaps everything in inside a single
 * model reset, and clear empties the model the same way. data shows the stored values and adds a
 * tooltip, accessible text, red colour and bold font to numbers outside their plausible range.
 * Free functions build the window titles, clear a grid's history and set the grid's column widths
 * in twips.
 */
#include "admission/vitalshistory.h"

#include "db/statement.h"
#include "db/values.h"
#include "startup/twips.h"

#include <QFont>
#include <QHeaderView>
#include <QTableView>

namespace ward::admission {

namespace {
// Model column indexes, matching the positions in columns(): TransDate is 1, BP 2 through O2Sat 6,
// and NInitial 9.
enum Column { kTransDateColumn = 1, kBloodPressure, kTemperature, kPulseRate, kRespRate, kO2Sat, kNInitial = 9 };

// Maps a single-number column to its vital sign. BP holds two numbers and is handled on its own,
// and every other column has no range.
std::optional<charts::VitalSign> signOf(int column) {
    switch (column) {
    case kTemperature: return charts::VitalSign::Temperature;
    case kPulseRate: return charts::VitalSign::PulseRate;
    case kRespRate: return charts::VitalSign::RespiratoryRate;
    case kO2Sat: return charts::VitalSign::O2Saturation;
    default: return std::nullopt;
    }
}

// The plausible range a cell is outside of, as its tooltip says; empty when the cell is within,
// not a number, or no vital sign.
QString abnormalRangeText(int column, const QString& text) {
    using charts::PlausibleRangeOf;
    using charts::VitalSign;
    if (column == kBloodPressure) {
        if (!charts::IsAbnormalBloodPressure(text)) return QString();
        return QStringLiteral("Plausible: systolic %1, diastolic %2 (mmHg)")
            .arg(PlausibleRangeOf(VitalSign::Systolic).text(), PlausibleRangeOf(VitalSign::Diastolic).text());
    }
    const std::optional<VitalSign> sign = signOf(column);
    if (!sign || !charts::IsAbnormal(*sign, text)) return QString();
    return QStringLiteral("Plausible: %1 (%2)").arg(PlausibleRangeOf(*sign).text(), charts::VitalSignUnit(*sign));
}

// Marker 0, NULL or empty: a valid reading; anything else was set aside.
bool setAside(const QVariant& marker) {
    // Examples: NULL, "" and "0" give false, and "1" gives true. Text that converts to no number
    // also gives 0 from toInt, so it counts as a valid reading.
    return !marker.isNull() && !marker.toString().trimmed().isEmpty() && marker.toInt() != 0;
}
} // namespace

const QStringList& VitalsHistoryModel::columns() {
    static const QStringList names{QStringLiteral("IDnum"),     QStringLiteral("TransDate"),
                                   QStringLiteral("BP"),        QStringLiteral("Temperature"),
                                   QStringLiteral("PulseRate"), QStringLiteral("RespRate"),
                                   QStringLiteral("O2Sat"),     QStringLiteral("Protocol"),
                                   QStringLiteral("Remarks"),   QStringLiteral("NInitial")};
    return names;
}

void VitalsHistoryModel::load(const DbConnection& connection, const QString& admissionNumber) {
    // Marker is selected after the grid columns, so the grid never shows it, because columnCount
    // stops at columns().size().
    static const QString select = QStringLiteral("SELECT %1, Marker FROM %2 WHERE IDnum = :idnum ORDER BY TransNum DESC");
    const QString sql = select.arg(columns().join(QStringLiteral(", ")),
                                   connection.dialect().table(QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns")));
    Statement readings(connection, sql);
    // A long stay has hundreds of readings: the rows are kept as read, each with its Marker last.
    QVector<QVariantList> rows = readings.bind(QStringLiteral(":idnum"), admissionNumber).exec().takeRows();
    // columns().size() is 10, the index just past the last grid column, where the selected Marker
    // lands.
    const qsizetype markerColumn = columns().size();
    QVector<bool> markers;
    markers.reserve(rows.size());
    // row.value returns a null QVariant for a missing index, and setAside treats that as a valid
    // reading.
    for (const QVariantList& row : std::as_const(rows)) markers << setAside(row.value(markerColumn));

    // Everything that can throw runs before the reset, so a failing query leaves the old rows and
    // flags. The reset swaps rows and markers together, which keeps m_setAside index-aligned with
    // m_rows.
    beginResetModel();
    m_rows = std::move(rows);
    m_setAside = std::move(markers);
    m_admissionNumber = admissionNumber;
    m_holdsHistory = true;
    endResetModel();
}

void VitalsHistoryModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_setAside.clear();
    m_admissionNumber.clear();
    // The title is cleared with the rows, since it names the patient they were read for.
    m_chartTitle.clear();
    m_holdsHistory = false;
    endResetModel();
}

int VitalsHistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root parent has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int VitalsHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns().size());
}

QVariant VitalsHistoryModel::data(const QModelIndex& item, int role) const {
    // IndexIsValid also rejects indexes of other models and rows or columns out of range.
    if (!checkIndex(item, CheckIndexOption::IndexIsValid)) return {};
    const QVariant& value = m_rows.at(item.row()).at(item.column());
    // Only the date column is formatted as a date and time; every other cell shows its text.
    if (role == Qt::DisplayRole) return item.column() == kTransDateColumn ? DateTimeText(value) : TextOf(value);
    // Any other role gets no value. The four roles listed here exist only to mark an out-of-range
    // cell.
    if (role != Qt::ToolTipRole && role != Qt::AccessibleDescriptionRole && role != Qt::ForegroundRole &&
        role != Qt::FontRole)
        return {};
    // The range is worked out anew for each role request; an empty result means the cell is plain.
    const QString range = abnormalRangeText(item.column(), TextOf(value));
    if (range.isEmpty()) return {};
    if (role == Qt::ToolTipRole) return range;
    // The colour says it to the eye; a screen reader says it in words.
    if (role == Qt::AccessibleDescriptionRole) return QStringLiteral("Out of range. ") + range;
    if (role == Qt::ForegroundRole) return charts::AbnormalColour();
    // Font role: a default font made bold.
    QFont bold;
    bold.setBold(true);
    return bold;
}

QVector<charts::VitalSignsReading> VitalsHistoryModel::readings() const {
    QVector<charts::VitalSignsReading> result;
    result.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        const QVariantList& values = m_rows.at(row);
        // A date the driver gives as text is parsed with the stored format. If that fails too, the
        // reading keeps an invalid QDateTime.
        QDateTime taken = values.at(kTransDateColumn).toDateTime();
        if (!taken.isValid())
            taken = QDateTime::fromString(TextOf(values.at(kTransDateColumn)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Fields are filled in VitalSignsReading's member order. The set-aside flag comes from the
        // marker computed at load, at the same row index.
        result << charts::VitalSignsReading{taken,
                                            TextOf(values.at(kBloodPressure)),
                                            TextOf(values.at(kTemperature)),
                                            TextOf(values.at(kPulseRate)),
                                            TextOf(values.at(kRespRate)),
                                            TextOf(values.at(kO2Sat)),
                                            TextOf(values.at(kNInitial)),
                                            m_setAside.at(row)};
    }
    return result;
}

QVariant VitalsHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < columns().size()) {
        if (role == Qt::DisplayRole) return columns().at(section);
        // The grid shows the stored column names; a screen reader says what they hold.
        static const QStringList spoken{QStringLiteral("Admission No."), QStringLiteral("Date and time"),
                                        QStringLiteral("Blood pressure"), QStringLiteral("Temperature"),
                                        QStringLiteral("Pulse rate"),     QStringLiteral("Respiratory rate"),
                                        QStringLiteral("O2 saturation"),  QStringLiteral("Protocol"),
                                        QStringLiteral("Remarks"),        QStringLiteral("By")};
        // spoken has the same ten entries as columns(), so the section checked above indexes it
        // safely.
        if (role == Qt::AccessibleTextRole) return spoken.at(section);
    }
    // Vertical headers and any other role fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString VitalsHistoryTitle(const QString& lastName, const QString& firstName, const QString& hospitalNumber,
                           const QString& admissionNumber) {
    // The two titles differ only in their opening words. The name, hospital number and admission
    // number follow in the same layout.
    return QStringLiteral("Vitas Signs History. ") + lastName + QStringLiteral(", ") + firstName + QStringLiteral("  ") +
           hospitalNumber + QStringLiteral(" Adm#") + admissionNumber;
}

QString VitalsChartTitle(const QString& lastName, const QString& firstName, const QString& hospitalNumber,
                         const QString& admissionNumber) {
    return QStringLiteral("Vital Signs Chart. ") + lastName + QStringLiteral(", ") + firstName + QStringLiteral("  ") +
           hospitalNumber + QStringLiteral(" Adm#") + admissionNumber;
}

void ClearVitalsHistory(QTableView& grid) {
    // Does nothing when the grid's model is of another type.
    if (auto* history = qobject_cast<VitalsHistoryModel*>(grid.model())) history->clear();
}

void SetGridColumnWidth(QTableView& grid, int gridColumn, int twips) {
    const int pixels = TwipsToPixels(twips);
    // Column 0 is the vertical header, hidden for a width of 0 and otherwise fixed to that width.
    if (gridColumn == 0) {
        QHeaderView* rowHeader = grid.verticalHeader();
        rowHeader->setVisible(pixels > 0);
        if (pixels > 0) rowHeader->setFixedWidth(pixels);
        return;
    }
    // Grid columns from 1 map to model columns from 0: grid column 2 is model column 1, TransDate.
    const int column = gridColumn - 1;
    // Hiding is set on every call, so a later call with a nonzero width shows the column again.
    grid.setColumnHidden(column, pixels == 0);
    if (pixels > 0) grid.setColumnWidth(column, pixels);
}

void ApplyVitalsHistoryLayout(QTableView& grid) {
    SetGridColumnWidth(grid, 0, 0);
    SetGridColumnWidth(grid, 1, 0);
    SetGridColumnWidth(grid, 2, 2000);
}

} // namespace ward::admission
