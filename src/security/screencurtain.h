#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace ward::security {

// Covers every window of the program with an opaque curtain and a neutral title, so that nothing of
// a patient shows on a workstation left alone. Nothing is closed or hidden: a modal window's own
// wait goes on, and everything is found as it was when the curtain opens. A window that appears
// while the curtain is closed is covered too.
class ScreenCurtain : public QObject {
    Q_OBJECT
public:
    explicit ScreenCurtain(QObject* parent = nullptr);
    ~ScreenCurtain() override;

    // Covers every visible window but `uncovered` (the lock window).
    void close(QWidget* uncovered);
    // Uncovers the windows and gives the keyboard back to the window and box that had it.
    void open(bool restoreFocus);
    bool isClosed() const { return m_closed; }

    static const QString kCoveredTitle;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Covered {
        QPointer<QWidget> window;
        QPointer<QWidget> curtain;
        QString title;
    };
    void cover(QWidget* window);
    bool isCovered(const QWidget* window) const;

    std::vector<Covered> m_covered;
    QPointer<QWidget> m_uncovered;
    QPointer<QWidget> m_activeWindow;
    QPointer<QWidget> m_focus;
    bool m_closed = false;
};

} // namespace ward::security
