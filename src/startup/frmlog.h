#pragma once

#include <QPlainTextEdit>
#include <QWidget>

namespace ward {

// The program-wide log window. It exists from the first WriteLog until the user closes it; closing
// it discards its text, and the next WriteLog opens a fresh one. While open it keeps the program
// running after the main window has closed. Esc closes it.
class frmLog : public QWidget {
    Q_OBJECT
public:
    // The open log window, or nullptr.
    static frmLog* current();
    // The open log window, created (empty, not yet shown) when there is none.
    static frmLog& instance();

    // The log's text with carriage return + line feed between lines.
    QString text() const;
    // Adds the lines as WriteLog would one after the other (each above the old text, or each below
    // it when appending), in one edit of the text box: the old text is neither read nor laid out
    // again. The view then shows the top of the log, as after a fresh text.
    void addLines(const QStringList& lines, bool append);

    QPlainTextEdit* txtLog;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmLog(QWidget* parent = nullptr);
    void Form_Resize();
};

} // namespace ward
