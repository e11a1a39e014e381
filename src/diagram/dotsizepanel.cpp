/*
 * The pen-size chooser. A fixed table of eight cells, in twips, gives each size its hit area, the
 * place of its selection box, its preview dot, its pen width and its text size. Mouse presses are
 * converted to twips and looked up in that table. choose() moves the grey box, repaints, informs
 * accessibility and emits cellChosen; showChosen() does all of that except emit the signal. A
 * slider-like accessible interface, installed once by the first panel created, reports the choice
 * as 1 to 8 and lets a screen reader set it through choose().
 */
#include "diagram/dotsizepanel.h"

#include "startup/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace ward::diagram {

namespace {
// The side of the grey selection square, drawn at the chosen cell's boxAt.
constexpr int kBoxSide = 255; // twips
}

const std::array<DotCell, kDotCellCount>& DotCells() {
    // Cells stand 270 twips apart with a 30-twip gap between them, where a press hits nothing.
    // Previews grow by 15 twips a cell, from 30 to 135, and only the fourth cell's preview is
    // square.
    static const std::array<DotCell, kDotCellCount> cells{{
        {QRect(120, 180, 240, 240), QPoint(120, 180), QRect(240, 300, 30, 30), false, 1, 8.25, QPoint(359, 359)},
        {QRect(390, 180, 240, 240), QPoint(390, 180), QRect(510, 300, 45, 45), false, 2, 10.25, QPoint(629, 359)},
        {QRect(660, 180, 240, 240), QPoint(660, 180), QRect(750, 300, 60, 60), false, 3, 12.25, QPoint(899, 359)},
        {QRect(930, 180, 240, 240), QPoint(930, 180), QRect(1020, 300, 75, 75), true, 4, 14.25, QPoint(1169, 359)},
        {QRect(120, 450, 240, 300), QPoint(120, 450), QRect(210, 540, 90, 90), false, 5, 16.25, QPoint(121, 749)},
        {QRect(390, 450, 240, 300), QPoint(390, 450), QRect(480, 540, 105, 105), false, 6, 18.25, QPoint(391, 749)},
        {QRect(660, 450, 240, 300), QPoint(660, 450), QRect(720, 540, 120, 120), false, 7, 20.25, QPoint(661, 749)},
        {QRect(930, 450, 240, 300), QPoint(930, 450), QRect(990, 540, 135, 135), false, 8, 24.25, QPoint(931, 749)},
    }};
    return cells;
}

std::optional<int> DotCellAt(double xTwips, double yTwips) {
    const auto& cells = DotCells();
    for (int i = 0; i < kDotCellCount; ++i) {
        const QRect& area = cells[i].hitArea;
        // The test is half-open: x = 360 lies outside the first cell (120 + 240), and inside no
        // cell at all, since the second starts at 390.
        if (xTwips >= area.left() && xTwips < area.left() + area.width() && yTwips >= area.top() &&
            yTwips < area.top() + area.height())
            return i;
    }
    return std::nullopt;
}

namespace {

// A screen reader reads the chosen size as a value from 1 to 8 (the numbers of Alt+1 .. Alt+8) and
// may set it; what the size means is the description.
class DotSizeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DotSizeAccessible(DotSizePanel* panel) : QAccessibleWidget(panel, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        // The cell is read before the switch, so m_chosen must be a valid index whichever text is
        // asked for.
        const DotCell& cell = DotCells()[panel().chosen()];
        switch (t) {
        case QAccessible::Name: return QStringLiteral("Dot size");
        // Reported one-based: index 1 reads as "2", the number of its Alt+2 shortcut.
        case QAccessible::Value: return QString::number(panel().chosen() + 1);
        case QAccessible::Description:
            return QStringLiteral("Pen %1 pixels, text %2 points. Alt+1 to Alt+8 choose a size.")
                .arg(cell.penWidth)
                .arg(cell.textSize);
        default: return QAccessibleWidget::text(t);
        }
    }

    QVariant currentValue() const override { return panel().chosen() + 1; }
    void setCurrentValue(const QVariant& value) override {
        // A value outside 1 to 8 is ignored. A valid one goes through choose(), so a change made
        // by a screen reader emits cellChosen just as a click does.
        const int index = value.toInt() - 1;
        if (index >= 0 && index < kDotCellCount) static_cast<DotSizePanel*>(widget())->choose(index);
    }
    QVariant maximumValue() const override { return kDotCellCount; }
    QVariant minimumValue() const override { return 1; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const DotSizePanel& panel() const { return *static_cast<const DotSizePanel*>(widget()); }
};

QAccessibleInterface* dotSizeInterface(const QString&, QObject* object) {
    // Only DotSizePanel objects get this interface; returning null leaves every other object to
    // Qt's other factories.
    if (auto* panel = qobject_cast<DotSizePanel*>(object)) return new DotSizeAccessible(panel);
    return nullptr;
}

} // namespace

DotSizePanel::DotSizePanel(QWidget* parent) : QWidget(parent) {
    // The factory is installed once per process, by whichever panel is constructed first.
    static const bool installed = [] {
        QAccessible::installFactory(dotSizeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void DotSizePanel::showChosen(int index) {
    m_chosen = index;
    update();
    // The event carries the same one-based value that currentValue() reports.
    QAccessibleValueChangeEvent changed(this, index + 1);
    QAccessible::updateAccessibility(&changed);
}

void DotSizePanel::choose(int index) {
    showChosen(index);
    emit cellChosen(index);
}

void DotSizePanel::mouseDownAt(Qt::MouseButton button, double xTwips, double yTwips) {
    // Presses with other buttons, and presses in the gaps between cells, leave the choice and the
    // signal untouched.
    if (button != Qt::LeftButton) return;
    const std::optional<int> cell = DotCellAt(xTwips, yTwips);
    if (!cell) return;
    choose(*cell);
}

QRect DotSizePanel::boxRect() const {
    const QPoint at = DotCells()[m_chosen].boxAt;
    // The box follows m_chosen, so showChosen() needs only update() to move it.
    return TwipsRect(at.x(), at.y(), kBoxSide, kBoxSide);
}

QRect DotSizePanel::previewRect(int index) const {
    const QRect& dot = DotCells()[index].preview;
    return TwipsRect(dot.left(), dot.top(), dot.width(), dot.height());
}

void DotSizePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.fillRect(boxRect(), Qt::gray);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kDotCellCount; ++i) {
        // The chosen cell's dot is drawn white on the grey box; every other dot is drawn black on
        // the panel.
        const QColor color = previewIsWhite(i) ? Qt::white : Qt::black;
        painter.setPen(color);
        painter.setBrush(color);
        if (DotCells()[i].squarePreview)
            painter.drawRect(previewRect(i));
        else
            painter.drawEllipse(previewRect(i));
    }
}

void DotSizePanel::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // The position is rounded to whole pixels before conversion, then handled by mouseDownAt, the
    // same path that non-mouse callers use.
    mouseDownAt(event->button(), PixelsToTwips(qRound(at.x())), PixelsToTwips(qRound(at.y())));
}

} // namespace ward::diagram
