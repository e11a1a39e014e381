/*
 * Shows a laid-out report in a toolbar above a splitter that holds the group tree and a scroll
 * area around one PageView. The viewer keeps the report source, its laid-out pages, the current
 * page and the zoom. Every change to these ends in updateState, which pushes them to the page
 * label, the navigation actions, the zoom box and the page view. ViewReport and PrintReport lay
 * the report out; the tree and the navigation actions only move between pages already laid out.
 */
#include "reportengine/reportviewer.h"

#include "base/error.h"
#include "reportengine/reportprinting.h"
#include "startup/accessibility.h"
#include "startup/messagebox.h"
#include "startup/modalwindows.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QAbstractItemView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace ward::reportengine {

// Paints one page of a laid-out report at the viewer's zoom.
class PageView : public QWidget {
public:
    explicit PageView(QWidget* parent) : QWidget(parent) {}

    // The page size is in twips and scale() turns it into pixels. The widget adds a kGap margin on
    // each side, so the scroll area shows dark around the paper.
    void setPage(const RenderedReport* report, int page, int zoom) {
        m_report = report;
        m_page = page;
        m_zoom = zoom;
        const QSizeF size = report ? report->pageSize * scale() : QSizeF();
        setFixedSize(size.toSize() + QSize(2 * kGap, 2 * kGap));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        if (!m_report) return;
        // The grey rectangle, offset by 3 pixels and painted first, shows as a shadow below and to
        // the right of the white page.
        const QRectF paper(QPointF(kGap, kGap), m_report->pageSize * scale());
        painter.fillRect(paper.translated(3, 3), Qt::gray);
        painter.fillRect(paper, Qt::white);
        // PaintPage draws from its own origin, so the painter is moved to the paper's top-left
        // corner first.
        painter.translate(paper.topLeft());
        PaintPage(painter, *m_report, m_page, scale());
    }

private:
    static constexpr int kGap = 12;
    // Gives pixels per twip, with 1440 twips to the inch. At 100% on a 96-dpi screen this is
    // 96/1440 ≈ 0.0667, so a page 12240 twips wide is drawn 816 pixels wide.
    double scale() const { return m_zoom / 100.0 * logicalDpiX() / 1440.0; }

    const RenderedReport* m_report = nullptr;
    int m_page = 0;
    int m_zoom = 100;
};

ReportViewer::ReportViewer(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    layout->addWidget(m_toolbar);
    m_splitter = new QSplitter(this);
    m_tree = new QTreeWidget(m_splitter);
    m_tree->setObjectName(QStringLiteral("groupTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(QStringLiteral("Report groups"));
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setAccessibleName(QStringLiteral("Report page"));
    m_view = new PageView(m_scroll);
    m_scroll->setWidget(m_view);
    // Index 1 is the scroll area, so extra width on a resize goes to the page and not the tree.
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter, 1);
    m_tree->hide();
    buildToolbar();
    // Each item carries its page in Qt::UserRole; both activation and a single click jump there.
    connect(m_tree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { showPage(item->data(0, Qt::UserRole).toInt()); });
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showPage(item->data(0, Qt::UserRole).toInt()); });
    // This must follow buildToolbar, because updateState writes to the label, actions and zoom box
    // built there. With no pages yet, it clears the label and disables navigation.
    updateState();
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::buildToolbar() {
    auto addAction = [this](const QString& name, const QString& text, QKeySequence key, auto slot) {
        QAction* action = m_toolbar->addAction(text);
        action->setObjectName(name);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction(QStringLiteral("print"), QStringLiteral("&Print"), QKeySequence::Print, [this] { printClicked(); });
    addAction(QStringLiteral("savePdf"), QStringLiteral("&Save as PDF"), QKeySequence::Save, [this] { savePdfClicked(); });
    // The lambda reads m_treeToggle only when triggered, after this assignment has stored it. A
    // checkable action toggles before emitting triggered, so isChecked already gives the new
    // state.
    m_treeToggle = addAction(QStringLiteral("groupTreeToggle"), QStringLiteral("&Group Tree"), QKeySequence(),
                             [this] { setDisplayGroupTree(m_treeToggle->isChecked()); });
    m_treeToggle->setCheckable(true);
    m_toolbar->addSeparator();
    m_first = addAction(QStringLiteral("firstPage"), QStringLiteral("|<"), QKeySequence(Qt::CTRL | Qt::Key_Home),
                        [this] { showPage(0); });
    // There is no bounds check here: showPage clamps m_page - 1 and m_page + 1 into the page
    // range.
    m_previous = addAction(QStringLiteral("previousPage"), QStringLiteral("<"), QKeySequence(Qt::Key_PageUp),
                           [this] { showPage(m_page - 1); });
    m_pageLabel = new QLabel(m_toolbar);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setTextFormat(Qt::PlainText);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    m_toolbar->addWidget(m_pageLabel);
    m_next = addAction(QStringLiteral("nextPage"), QStringLiteral(">"), QKeySequence(Qt::Key_PageDown),
                       [this] { showPage(m_page + 1); });
    m_last = addAction(QStringLiteral("lastPage"), QStringLiteral(">|"), QKeySequence(Qt::CTRL | Qt::Key_End),
                       [this] { showPage(pageCount() - 1); });
    m_toolbar->addSeparator();
    m_zoomBox = new QComboBox(m_toolbar);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    // Each item's data is its percent; updateState selects the item by that data.
    for (int percent : {50, 75, 100, 125, 150, 200}) m_zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent);
    // On Linux a screen reader names a list box by the label that points at it.
    auto* zoomLabel = new QLabel(QStringLiteral("&Zoom:"), m_toolbar);
    zoomLabel->setBuddy(m_zoomBox);
    zoomLabel->setContentsMargins(0, 0, 4, 0);
    m_toolbar->addWidget(zoomLabel);
    m_toolbar->addWidget(m_zoomBox);
    m_zoomBox->setAccessibleName(QStringLiteral("Zoom"));
    m_zoomBox->view()->setAccessibleName(QStringLiteral("Zoom"));

    // The page buttons show arrows; the tooltip and a screen reader say what they do.
    const std::pair<QAction*, QString> spoken[] = {{m_first, QStringLiteral("First page")},
                                                   {m_previous, QStringLiteral("Previous page")},
                                                   {m_next, QStringLiteral("Next page")},
                                                   {m_last, QStringLiteral("Last page")}};
    for (const auto& [action, name] : spoken)
        action->setToolTip(name);
    // Tool buttons take no keyboard focus by default; here Tab reaches every one of them.
    for (QAction* action : m_toolbar->actions())
        if (QWidget* button = m_toolbar->widgetForAction(action); qobject_cast<QToolButton*>(button)) {
            button->setFocusPolicy(Qt::TabFocus);
            // Each button is named from its action text through SpokenText; the four arrow buttons
            // are renamed again below.
            button->setAccessibleName(SpokenText(action->text()));
        }
    // Qt's own button for the tools that do not fit.
    if (auto* more = m_toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("More tools"));
        more->setFocusPolicy(Qt::TabFocus);
    }
    // This must run after the loop above, which would otherwise overwrite these names with the
    // arrow text.
    for (const auto& [action, name] : spoken)
        m_toolbar->widgetForAction(action)->setAccessibleName(name);
    // activated fires only on a user's choice and not on setCurrentIndex, so updateState selecting
    // an item does not call Zoom again.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) { Zoom(m_zoomBox->itemData(index).toInt()); });
}

void ReportViewer::setReportSource(std::shared_ptr<Report> report) {
    m_report = std::move(report);
    // The old source's pages are dropped; nothing is shown until ViewReport or PrintReport lays
    // the new source out.
    m_rendered = RenderedReport{};
    m_page = 0;
    updateState();
}

void ReportViewer::setDisplayGroupTree(bool display) {
    m_tree->setVisible(display);
    // setChecked emits toggled, not triggered, so this does not re-enter through the toolbar
    // action.
    m_treeToggle->setChecked(display);
}

void ReportViewer::setEnableGroupTree(bool enable) { m_treeToggle->setVisible(enable); }

void ReportViewer::setDisplayToolbar(bool display) { m_toolbar->setVisible(display); }

void ReportViewer::ViewReport() {
    // Without a source, an empty Report is laid out. The tree is refilled because its entries
    // carry page numbers of this layout.
    m_rendered = m_report ? RunReport(*m_report) : LayoutEmptyReport(Report());
    m_page = 0;
    fillGroupTree();
    updateState();
}

void ReportViewer::PrintReport() {
    if (!m_report) return;
    if (m_rendered.pages.isEmpty()) m_rendered = RunReport(*m_report);
    // PrintThroughService lays the pages out again in m_rendered when the printer's paper differs,
    // so a changed page size shows that this happened.
    const QSizeF shownOn = m_rendered.pageSize;
    PrintThroughService(m_rendered, *m_report, false);
    if (m_rendered.pageSize == shownOn) return;
    // Laid out again on the printer's paper: the preview shows what was printed.
    fillGroupTree();
    // showPage clamps the current page, which the new layout may have fewer of, and refreshes the
    // view.
    showPage(m_page);
}

void ReportViewer::Zoom(int percent) {
    // For example, Zoom(1000) gives 400. A percent that is not in the list, such as 90, leaves the
    // box's selection unchanged.
    m_zoom = std::clamp(percent, 10, 400);
    updateState();
}

void ReportViewer::saveAsPdf(const QString& path) const {
    // Saves the pages as they are laid out now; without a source, a default PageSetup is used.
    SaveAsPdf(m_rendered, m_report ? m_report->page() : PageSetup{}, path);
}

int ReportViewer::pageCount() const { return static_cast<int>(m_rendered.pages.size()); }

bool ReportViewer::isGroupTreeShown() const { return !m_tree->isHidden(); }

void ReportViewer::showPage(int page) {
    // With no pages, m_page stays as it is. With 5 pages, showPage(-1) gives 0 and showPage(7)
    // gives 4.
    if (pageCount() == 0) return;
    m_page = std::clamp(page, 0, pageCount() - 1);
    updateState();
}

void ReportViewer::fillGroupTree() {
    // clear() deletes the old items before the new layout's entries are added.
    m_tree->clear();
    for (const GroupEntry& entry : std::as_const(m_rendered.groups)) {
        auto* item = new QTreeWidgetItem(m_tree, {entry.title});
        item->setData(0, Qt::UserRole, entry.page);
    }
}

void ReportViewer::updateState() {
    const int count = pageCount();
    // m_page counts from 0, so m_page 2 of 5 pages reads "Page 3 of 5". With 0 pages, all four
    // navigation actions end disabled.
    m_pageLabel->setText(count ? QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(count) : QString());
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count);
    m_last->setEnabled(m_page + 1 < count);
    const int zoomIndex = m_zoomBox->findData(m_zoom);
    if (zoomIndex >= 0) m_zoomBox->setCurrentIndex(zoomIndex);
    // A null report makes the view paint only its dark background.
    m_view->setPage(count ? &m_rendered : nullptr, m_page, m_zoom);
}

// Toolbar buttons run inside event handlers: a failure is shown to the user there.
void ReportViewer::printClicked() {
    try {
        PrintReport();
    } catch (const Error& error) {
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Critical);
    }
}

void ReportViewer::savePdfClicked() {
    QFileDialog dialog(this, QStringLiteral("Save as PDF"), QString(), QStringLiteral("PDF files (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Cancelling saves nothing. The default suffix turns a name typed as "summary" into
    // "summary.pdf".
    if (ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    try {
        saveAsPdf(dialog.selectedFiles().constFirst());
    } catch (const Error& error) {
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Critical);
    }
}

} // namespace ward::reportengine
