#include "admission/vitalshistory.h"

#include "admission/admissionloader.h"
#include "startup/db/statement.h"
#include "startup/twips.h"

#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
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
    QSqlQuery query(connection.database());
    if (!query.prepare(sql)) ThrowDatabaseError(query.lastError());
    query.bindValue(QStringLiteral(":idnum"), admissionNumber);
    if (!query.exec()) ThrowDatabaseError(query.lastError());

    setQuery(std::move(query));
    if (lastError().isValid()) ThrowDatabaseError(lastError());
    while (canFetchMore()) fetchMore();
}

QVariant VitalsHistoryModel::data(const QModelIndex& item, int role) const {
    const QVariant value = QSqlQueryModel::data(item, role);
    if (role == Qt::DisplayRole && item.column() == kTransDateColumn) return DateTimeText(value);
    return value;
}

QVariant VitalsHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // PostgreSQL folds unquoted names to lower case; the grid shows them as the query names them.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns().size())
        return columns().at(section);
    return QSqlQueryModel::headerData(section, orientation, role);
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
