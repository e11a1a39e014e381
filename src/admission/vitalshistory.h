#pragma once

#include "charts/vitalsignseries.h"
#include "db/connection.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QTableView;

namespace ward::admission {

// Every vital-signs reading recorded for one admission, newest first. Unlike the entry screen it
// also lists the readings that were set aside (any Marker): the ward wants the whole chart.
// A number outside its plausible range is shown red and bold, with the range as tooltip.
// The rows are read whole and kept, so the grid goes on showing them while the connection does
// other work, and after the session has ended.
class VitalsHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The columns, in their order in the grid; they are also the column headers.
    static const QStringList& columns();

    // Replaces the rows by the readings of `admissionNumber`, compared exactly as given.
    // Throws ward::Error when the database refuses the query; the rows shown before stay then.
    void load(const DbConnection& connection, const QString& admissionNumber);
    // No rows and no admission: the grid shows no reading until the history is asked for again.
    void clear();
    // Whether the rows are an admission's history, read since the last clear.
    bool holdsHistory() const { return m_holdsHistory; }

    // The readings as the chart takes them; those set aside (Marker not 0) are marked so.
    QVector<charts::VitalSignsReading> readings() const;
    // The admission number the rows were read for.
    const QString& admissionNumber() const { return m_admissionNumber; }
    // What the chart of these readings is called: the patient as loaded when they were read.
    const QString& chartTitle() const { return m_chartTitle; }
    void setChartTitle(const QString& title) { m_chartTitle = title; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<QVariantList> m_rows;
    QVector<bool> m_setAside;
    QString m_admissionNumber;
    QString m_chartTitle;
    bool m_holdsHistory = false;
};

// The printed history's title. It names the patient as the admission was loaded and the admission
// number as it stands in the box, so a number changed by hand afterwards is visible on paper.
QString VitalsHistoryTitle(const QString& lastName, const QString& firstName, const QString& hospitalNumber,
                           const QString& admissionNumber);
// The chart window's title, naming the patient and admission the same way.
QString VitalsChartTitle(const QString& lastName, const QString& firstName, const QString& hospitalNumber,
                         const QString& admissionNumber);

// Takes every reading off the history grid, so that no other patient's readings stay on screen.
void ClearVitalsHistory(QTableView& grid);

// The width of one grid column in twips, counting the row header as column 0 and the model's
// columns from 1. A width of 0 hides the column.
void SetGridColumnWidth(QTableView& grid, int gridColumn, int twips);

// The ward's layout of the history grid: row header and admission number hidden, the reading's
// date and time 2000 twips wide as the first visible column.
void ApplyVitalsHistoryLayout(QTableView& grid);

} // namespace ward::admission
