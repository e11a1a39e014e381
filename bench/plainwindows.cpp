// The floor of the windows a nurse opens, measured on the X display: a Qt Widgets program whose
// main window opens, on the program's keys, plain windows with the program's window titles showing
// the same content, read from files the benchmark wrote before the run:
//   Enter (empty box)  a list of the admissions in the ward (search.txt, one row a line, tab-separated);
//                      as letters are typed into its box, the list of each text typed (typed.txt)
//   Alt+N              both diagram views decoded (frontback.bmp, side.bmp), the first shown
//   Alt+R              a page of the admission record's text (page.txt) in a scrolling view
//   Alt+S              the same page, and once that closes another one (the discharge summary)
//   Ctrl+G             the vital signs (readings.txt: one reading a line, tab-separated numbers) as lines
//   Alt+D              the checklist's text and two buttons
// and its button "history..." shows the vital signs (readings.txt) in a table beside it and writes
// them as a PDF, one line a reading (history.pdf), then notes where the PDF went in a window titled
// "Admission Record". Escape or Alt+X closes a window.
// Usage: ward-bench-plain-windows FOLDER
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString folder;

QStringList linesOf(const QString& name) {
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("Cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Opens `window` as the program opens its modal windows, and lets Escape and Alt+X close it.
void showModal(QDialog& window) {
    auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_X), &window);
    QObject::connect(close, &QShortcut::activated, &window, &QDialog::reject);
    window.exec();
}

// The rows of each text typed into the search box, read once.
const QHash<QString, QStringList>& typedLists() {
    static const QHash<QString, QStringList> lists = [] {
        QHash<QString, QStringList> read;
        QString text;
        for (const QString& line : linesOf(QStringLiteral("typed.txt"))) {
            if (line.startsWith(u'#')) text = line.mid(1);
            else read[text] << line;
        }
        return read;
    }();
    return lists;
}

void fill(QTreeWidget& list, const QStringList& lines) {
    list.clear();
    for (const QString& line : lines) new QTreeWidgetItem(&list, line.split(u'\t'));
}

void searchWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Find Admission"));
    window.resize(720, 420);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit;
    layout->addWidget(box);
    auto* list = new QTreeWidget;
    list->setColumnCount(5);
    const QStringList inWard = linesOf(QStringLiteral("search.txt"));
    fill(*list, inWard);
    QObject::connect(box, &QLineEdit::textChanged, list, [list, inWard](const QString& text) {
        fill(*list, text.isEmpty() ? inWard : typedLists().value(text.toLower()));
    });
    layout->addWidget(list);
    showModal(window);
}

void diagramWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Anatomical Diagram - plain"));
    const QImage frontBack(folder + QStringLiteral("/frontback.bmp"));
    const QImage side(folder + QStringLiteral("/side.bmp")); // decoded, as the program loads both views
    if (frontBack.isNull() || side.isNull()) qFatal("Cannot read the diagram views");
    auto* picture = new QLabel(&window);
    picture->setPixmap(QPixmap::fromImage(frontBack));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(picture);
    showModal(window);
}

void pageWindow(QWidget* parent, const QString& title) {
    QDialog window(parent);
    window.setWindowTitle(title);
    window.resize(900, 700);
    QImage page(794, 1123, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const QStringList lines = linesOf(QStringLiteral("page.txt"));
    for (int i = 0; i < lines.size(); ++i) painter.drawText(40, 40 + i * 17, lines.at(i));
    painter.end();
    auto* scroll = new QScrollArea;
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(page));
    scroll->setWidget(label);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(scroll);
    showModal(window);
}

// The readings as six plain lines, scaled to the window.
class PlainChart : public QWidget {
public:
    PlainChart() {
        for (const QString& line : linesOf(QStringLiteral("readings.txt"))) {
            QList<double> reading;
            for (const QString& value : line.split(u'\t')) reading << value.toDouble();
            m_readings << reading;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (m_readings.isEmpty()) return;
        for (int series = 0; series < m_readings.first().size(); ++series) {
            QPainterPath path;
            for (int i = 0; i < m_readings.size(); ++i) {
                const QPointF at(width() * i / double(m_readings.size()),
                                 height() - height() * m_readings.at(i).value(series) / 220.0);
                i == 0 ? path.moveTo(at) : path.lineTo(at);
            }
            painter.drawPath(path);
        }
    }

private:
    QList<QList<double>> m_readings;
};

void chartWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Vital Signs Chart. plain"));
    window.resize(900, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new PlainChart);
    showModal(window);
}

void checklistWindow(QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Checklist "));
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(QStringLiteral("List below are the checklist of entries to be filled-up first in order to "
                                           "print the Clinical Abstract/Discharge Summary."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    showModal(window);
}

void showHistory(QTableWidget& table) {
    const QStringList lines = linesOf(QStringLiteral("readings.txt"));
    table.setRowCount(int(lines.size()));
    table.setColumnCount(1);
    for (int i = 0; i < lines.size(); ++i) table.setItem(i, 0, new QTableWidgetItem(lines.at(i)));
    QPdfWriter pdf(folder + QStringLiteral("/history.pdf"));
    pdf.setResolution(300);
    QPainter painter(&pdf);
    const int lineHeight = painter.viewport().height() / 60;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % 50 == 0) pdf.newPage();
        painter.drawText(0, (i % 50 + 1) * lineHeight, lines.at(i));
    }
    painter.end();
    // As the program does: a note of where the printout went, in a window of its own.
    auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Admission Record"),
                                 QStringLiteral("The printout was saved as ") + folder +
                                     QStringLiteral("/history.pdf"),
                                 QMessageBox::Ok);
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setModal(false);
    note->show();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) qFatal("Usage: ward-bench-plain-windows FOLDER");
    folder = QString::fromLocal8Bit(argv[1]);
    // Placed by hand, so that the benchmark knows where the button is.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plain content windows"));
    window.resize(420, 420);
    (new QLabel(QStringLiteral("Admission No."), &window))->setGeometry(10, 10, 180, 20);
    auto* number = new QLineEdit(&window);
    number->setGeometry(10, 35, 180, 24);
    auto* history = new QPushButton(QStringLiteral("history..."), &window);
    history->setGeometry(10, 70, 100, 28);
    auto* table = new QTableWidget(&window);
    table->setGeometry(10, 110, 400, 300);
    QObject::connect(number, &QLineEdit::returnPressed, [&] {
        if (number->text().isEmpty()) searchWindow(&window);
    });
    QObject::connect(history, &QPushButton::clicked, [table] { showHistory(*table); });
    const auto onKeys = [&window](QKeyCombination keys, void (*open)(QWidget*)) {
        QObject::connect(new QShortcut(QKeySequence(keys), &window), &QShortcut::activated, [&window, open] { open(&window); });
    };
    onKeys(Qt::ALT | Qt::Key_N, diagramWindow);
    onKeys(Qt::ALT | Qt::Key_R, [](QWidget* parent) { pageWindow(parent, QStringLiteral("Admission Record")); });
    onKeys(Qt::ALT | Qt::Key_S, [](QWidget* parent) {
        pageWindow(parent, QStringLiteral("Admission Record"));
        pageWindow(parent, QStringLiteral("Discharge Summary"));
    });
    onKeys(Qt::CTRL | Qt::Key_G, chartWindow);
    onKeys(Qt::ALT | Qt::Key_D, checklistWindow);
    window.show();
    return app.exec();
}
