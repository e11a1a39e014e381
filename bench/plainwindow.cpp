// The floor of the start-up, sign-in and memory figures: a Qt Widgets program that opens one
// window, and another plain window each time Enter is pressed in it.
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
    auto* code = new QLineEdit;
    layout->addWidget(code);
    QObject::connect(code, &QLineEdit::returnPressed, [] {
        auto* second = new QWidget;
        second->setAttribute(Qt::WA_DeleteOnClose);
        second->setWindowTitle(QStringLiteral("Second window"));
        second->show();
    });
    window.show();
    return app.exec();
}
