#pragma once

#include "reportengine/reportlayout.h"

#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ward::reportengine {

class Report;
class PageView;

// Shows a report page by page on screen: page navigation, zoom, print, save as PDF and a group
// tree of the report's titled sections that jumps to the page where each begins.
class ReportViewer : public QWidget {
    Q_OBJECT
public:
    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    void setReportSource(std::shared_ptr<Report> report);
    void setDisplayGroupTree(bool display);    // the tree pane beside the pages
    void setEnableGroupTree(bool enable);      // the toolbar button that shows and hides the tree
    void setDisplayToolbar(bool display);

    // Reads the report's data and shows its first page. Throws ward::Error when that fails.
    void ViewReport();
    // Prints the pages on show (the report is run first when it has not been viewed) through the
    // program's printing service. Throws ward::Error on failure.
    void PrintReport();
    void Zoom(int percent);
    void saveAsPdf(const QString& path) const;

    int pageCount() const;
    int currentPage() const { return m_page; } // from 0
    int zoom() const { return m_zoom; }
    bool isGroupTreeShown() const;
    const RenderedReport& rendered() const { return m_rendered; }

public slots:
    void showPage(int page);

private:
    void buildToolbar();
    void fillGroupTree();
    void updateState();
    void printClicked();
    void savePdfClicked();

    std::shared_ptr<Report> m_report;
    RenderedReport m_rendered;
    int m_page = 0;
    int m_zoom = 100;

    QToolBar* m_toolbar = nullptr;
    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QAction* m_treeToggle = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QScrollArea* m_scroll = nullptr;
    PageView* m_view = nullptr;
};

} // namespace ward::reportengine
