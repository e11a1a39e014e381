// The floor of the start-up, sign-in and memory figures: a Qt Widgets program that opens one
// window, and another plain window each time Enter is pressed in it. On the program's keys it
// opens plain windows holding as much as the program's, titled as theirs begin:
//   Alt+N   both diagram views decoded (two 1000 x 752 pictures), the first shown
//   Ctrl+G  six lines of 500 readings
//   Alt+R   a page of 60 lines of text
// Escape or Alt+X closes them.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

void showModal(QDialog& window) {
    QObject::connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_X), &window), &QShortcut::activated, &window,
                     &QDialog::reject);
    window.exec();
}

QImage viewPicture(int shade) {
    QImage picture(1000, 752, QImage::Format_RGB32);
    picture.fill(QColor(shade, shade, shade));
    return picture;
}

void diagramWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Anatomical Diagram - plain"));
    const QImage frontBack = viewPicture(250);
    const QImage side = viewPicture(240); // decoded too, as the program loads both views
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(frontBack));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(picture);
    showModal(window);
}

// Six series of 500 readings as plain lines, scaled to the window.
class PlainChart : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int kReadings = 500;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (int series = 0; series < 6; ++series) {
            QPainterPath path;
            for (int i = 0; i < kReadings; ++i) {
                const QPointF at(width() * i / double(kReadings),
                                 height() * (series + 1) / 7.0 + 10 * std::sin(i * 0.1 + series));
                i == 0 ? path.moveTo(at) : path.lineTo(at);
            }
            painter.drawPath(path);
        }
    }
};

void chartWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Vital Signs Chart. plain"));
    window.resize(900, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new PlainChart);
    showModal(window);
}

void pageWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Admission Record"));
    window.resize(900, 700);
    QImage page(794, 1123, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int i = 0; i < 60; ++i) painter.drawText(40, 40 + i * 17, QStringLiteral("Line %1 of the admission record").arg(i + 1));
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(page));
    auto* scroll = new QScrollArea;
    scroll->setWidget(label);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(scroll);
    showModal(window);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Employee code")));
    auto* code = new QLineEdit;
    layout->addWidget(code);
    QObject::connect(code, &QLineEdit::returnPressed, [] {
        auto* second = new QWidget;
        second->setAttribute(Qt::WA_DeleteOnClose);
        second->setWindowTitle(QStringLiteral("Second window"));
        second->show();
    });
    const auto onKeys = [&window](QKeyCombination keys, void (*open)(QWidget*)) {
        QObject::connect(new QShortcut(QKeySequence(keys), &window), &QShortcut::activated, [&window, open] { open(&window); });
    };
    onKeys(Qt::ALT | Qt::Key_N, diagramWindow);
    onKeys(Qt::CTRL | Qt::Key_G, chartWindow);
    onKeys(Qt::ALT | Qt::Key_R, pageWindow);
    window.show();
    return app.exec();
}
