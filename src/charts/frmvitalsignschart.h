#pragma once

#include "charts/vitalsignseries.h"
#include "startup/components.h"

#include <QDialog>

class QGraphicsView;
class QPushButton;

namespace ward::charts {

class VitalSignsChartScene;

// The vital-signs chart window of one admission: the charts fill the window and follow its size,
// hovering a point tells its value, time and nurse, and Print puts the charts on one page.
class frmVitalSignsChart : public QDialog {
    Q_OBJECT
public:
    // `title` names the patient and admission; `admission` names the PDF file of a printout.
    frmVitalSignsChart(const QVector<VitalSignsReading>& readings, const QString& title, const QString& admission,
                       QWidget* parent = nullptr);
    ~frmVitalSignsChart() override;

    VitalSignsChartScene& scene() const { return *m_scene; }

    QGraphicsView* chartView;
    QPushButton* cmdPrint;
    QPushButton* cmdClose;

    // Prints the title and the charts on one page through the printing service.
    void cmdPrint_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutCharts();

    QVector<VitalSignsReading> m_readings;
    QString m_title;
    QString m_admission;
    VitalSignsChartScene* m_scene;
};

// The printed chart page: `title` on top, the charts of `readings` as one picture below it, kept in
// proportion. The picture is made once, when this is called.
PagePainter VitalSignsChartPage(const QVector<VitalSignsReading>& readings, const QString& title);

} // namespace ward::charts
