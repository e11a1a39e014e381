// The floor of the start-up and memory figures: a Qt Widgets program that opens one window.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Employee code")));
    layout->addWidget(new QLineEdit);
    window.show();
    return app.exec();
}
