/*
 * Turns database values into display text, and cleans text before it is bound so that what is
 * written and what is read back compare equal. StorableText scans for NUL, noncharacters and
 * surrogates, and copies the text only from the first of these it finds. SameStoredValue compares
 * texts through StorableText.
 */
#include "db/values.h"

#include "base/datetimetext.h"

namespace ward {

QString TextOf(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QString(u""_qs);
    return value.toString();
}

QString DateTimeText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return QString();
    QDateTime when = value.toDateTime();
    // Text that QVariant cannot convert is tried once more in the "yyyy-MM-dd HH:mm:ss" form; text
    // matching neither is returned unchanged.
    if (!when.isValid()) when = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid()) return value.toString();
    return DateTimeText(when);
}

namespace {
// U+FDD0 to U+FDEF, and every code point whose low 16 bits are FFFE or FFFF in any plane: for
// example, 0x1FFFF & 0xFFFE gives 0xFFFE.
bool isNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }
} // namespace

QString StorableText(const QString& text) {
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Most text holds none of these characters: it is handed back without a copy.
    for (; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0 || c.isSurrogate() || isNoncharacter(c.unicode())) break;
    }
    if (i == size) return text;

    QString kept = text.left(i);
    kept.reserve(size);
    for (; i < size; ++i) {
        const QChar c = text.at(i);
        // A complete pair is kept unless the code point it forms is a noncharacter; either way the
        // index also steps past the low half.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (!isNoncharacter(code)) kept.append(c).append(text.at(i + 1));
            ++i;
            continue;
        }
        // A lone surrogate of either half lands here and is dropped, as are NUL and the
        // noncharacters below U+10000.
        if (c.unicode() == 0 || c.isSurrogate() || isNoncharacter(c.unicode())) continue;
        kept.append(c);
    }
    return kept;
}

bool SameStoredValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // When either side is text, both are compared as storable text, so a value read back equals
    // the written one even if the written one held characters that were dropped.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return StorableText(a.toString()) == StorableText(b.toString());
    return a == b;
}

} // namespace ward
