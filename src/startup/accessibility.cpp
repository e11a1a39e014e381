/*
 * Gives the two label types their own accessibility interfaces through one factory, installed once
 * per process by whichever label is built first. CaptionedValueLabel reports static text named
 * "caption: value". AlertLabel reports the alert-message role with its text as name, and announce
 * raises an Alert event. For any other object the factory returns nullptr, so Qt's other
 * interfaces apply.
 */
#include "startup/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ward {

namespace {

class CaptionedValueAccessible : public QAccessibleWidget {
public:
    explicit CaptionedValueAccessible(CaptionedValueLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const auto* label = static_cast<const CaptionedValueLabel*>(widget());
        const QString value = label->text().trimmed();
        // A blank value yields the caption alone: caption "Lastname" with text "  " gives
        // "Lastname".
        return value.isEmpty() ? label->caption() : label->caption() + QStringLiteral(": ") + value;
    }
};

class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(AlertLabel* label) : QAccessibleWidget(label, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// nullptr means this factory does not handle the object, and Qt looks elsewhere.
QAccessibleInterface* labelInterfaces(const QString&, QObject* object) {
    if (auto* value = qobject_cast<CaptionedValueLabel*>(object)) return new CaptionedValueAccessible(value);
    if (auto* alert = qobject_cast<AlertLabel*>(object)) return new AlertAccessible(alert);
    return nullptr;
}

void installLabelInterfaces() {
    // A function-local static initializes once, so repeated label construction installs the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(labelInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

QString SpokenText(const QString& caption) {
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            // A lone "&" at the end is dropped: "Save&" gives "Save", while "A&&B" gives "A&B".
            if (i + 1 == caption.size()) break;
            ++i; // the marked character, or the second "&" of "&&"
        }
        spoken += caption.at(i);
    }
    return spoken;
}

CaptionedValueLabel::CaptionedValueLabel(const QString& caption, QWidget* parent)
    : QLabel(parent), m_caption(caption) {
    installLabelInterfaces();
    // Selectable and reachable by Tab, so the keyboard can land on the value and copy it.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::TabFocus);
}

AlertLabel::AlertLabel(QWidget* parent) : QLabel(parent) {
    installLabelInterfaces();
    setTextFormat(Qt::PlainText);
    // Starts hidden, since it holds no text yet.
    hide();
}

void AlertLabel::announce(const QString& message) {
    hide();
    setText(message);
    setVisible(!message.isEmpty());
    // An empty message leaves the label hidden and raises no alert.
    if (message.isEmpty()) return;
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace ward
