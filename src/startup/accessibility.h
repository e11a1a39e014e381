#pragma once

#include <QLabel>
#include <QString>

namespace ward {

// A caption as a screen reader should say it: the access-key markers dropped and "&&" read as
// one "&" ("P&rint &Admission Record" is "Print Admission Record").
QString SpokenText(const QString& caption);

// A label showing one value of a record whose caption stands beside it ("Lastname"). A screen
// reader hears the caption with the value ("Lastname: Dela Cruz"), and the keyboard reaches it
// (the value can be selected and copied, never edited).
class CaptionedValueLabel : public QLabel {
    Q_OBJECT
public:
    CaptionedValueLabel(const QString& caption, QWidget* parent);
    const QString& caption() const { return m_caption; }

private:
    QString m_caption;
};

// A message the user has to notice when it appears, such as a refused sign-in. It is an alert to
// assistive technology: shown only while it holds text, and shown anew for every message, so a
// screen reader reads the same message again after the next failed attempt.
class AlertLabel : public QLabel {
    Q_OBJECT
public:
    explicit AlertLabel(QWidget* parent);
    void announce(const QString& message);
};

} // namespace ward
