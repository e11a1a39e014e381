#include "admission/vitalshistory.h"

#include "admission/admissionloader.h"
#include "db/statement.h"
#include "db/values.h"
#include "startup/twips.h"

#include <QHeaderView>
#include <QTableView>

namespace ward::admission {

namespace {
constexpr int kTransDateColumn = 1;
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
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE IDnum = :idnum ORDER BY TransNum DESC")
                            .arg(columns().join(QStringLiteral(", ")),
                                 connection.dialect().table(QStringLiteral("Station"), QStringLiteral("tbNurseVitalSigns")));
    Statement readings(connection, sql);
    readings.bind(QStringLiteral(":idnum"), admissionNumber).exec();
    QVector<QVariantList> rows;
    while (readings.next()) {
        QVariantList row;
        row.reserve(columns().size());
        for (int column = 0; column < columns().size(); ++column) row << readings.value(column);
        rows << row;
    }

    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void VitalsHistoryModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int VitalsHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int VitalsHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns().size());
}

QVariant VitalsHistoryModel::data(const QModelIndex& item, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(item, CheckIndexOption::IndexIsValid)) return {};
    const QVariant& value = m_rows.at(item.row()).at(item.column());
    return item.column() == kTransDateColumn ? DateTimeText(value) : TextOf(value);
}

QVariant VitalsHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns().size())
        return columns().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString VitalsHistoryTitle(const QString& lastName, const QString& firstName, const QString& hospitalNumber,
                           const QString& admissionNumber) {
    return QStringLiteral("Vitas Signs History. ") + lastName + QStringLiteral(", ") + firstName + QStringLiteral("  ") +
           hospitalNumber + QStringLiteral(" Adm#") + admissionNumber;
}

void SetGridColumnWidth(QTableView& grid, int gridColumn, int twips) {
    const int pixels = TwipsToPixels(twips);
    if (gridColumn == 0) {
        QHeaderView* rowHeader = grid.verticalHeader();
        rowHeader->setVisible(pixels > 0);
        if (pixels > 0) rowHeader->setFixedWidth(pixels);
        return;
    }
    const int column = gridColumn - 1;
    grid.setColumnHidden(column, pixels == 0);
    if (pixels > 0) grid.setColumnWidth(column, pixels);
}

void ApplyVitalsHistoryLayout(QTableView& grid) {
    SetGridColumnWidth(grid, 0, 0);
    SetGridColumnWidth(grid, 1, 0);
    SetGridColumnWidth(grid, 2, 2000);
}

} // namespace ward::admission
