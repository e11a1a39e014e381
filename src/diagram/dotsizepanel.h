#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <optional>

namespace ward::diagram {

// One pen size of the dot-size panel. Positions are twips from the panel's top left corner.
struct DotCell {
    QRect hitArea;     // lower bounds included, upper bounds excluded
    QPoint boxAt;      // where the selection box stands when this cell is chosen
    QRect preview;     // the preview dot: left, top, diameter
    bool squarePreview;
    int penWidth;      // pixels
    double textSize;   // points
    QPoint shortcutAt; // the point Alt+1 .. Alt+8 press for this cell
};

inline constexpr int kDotCellCount = 8;
const std::array<DotCell, kDotCellCount>& DotCells();

// The cell under a point in panel twips, if any.
std::optional<int> DotCellAt(double xTwips, double yTwips);

// The dot-size panel: eight preview dots in two rows and the grey box around the chosen one.
// A left press on a cell chooses it; presses elsewhere or with another button change nothing.
class DotSizePanel : public QWidget {
    Q_OBJECT
public:
    explicit DotSizePanel(QWidget* parent = nullptr);

    int chosen() const { return m_chosen; }
    // Shows `index` as chosen (box and white preview) without announcing it.
    void showChosen(int index);
    // Shows `index` as chosen and announces it, as a left press on its cell does.
    void choose(int index);
    // The panel's mouse-down handling, with the button, and X and Y in panel twips.
    void mouseDownAt(Qt::MouseButton button, double xTwips, double yTwips);

    QRect boxRect() const;                 // in pixels, within the panel
    QRect previewRect(int index) const;    // in pixels, within the panel
    bool previewIsWhite(int index) const { return index == m_chosen; }

signals:
    void cellChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_chosen = 1;
};

} // namespace ward::diagram
