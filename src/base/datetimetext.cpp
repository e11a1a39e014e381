/*
 * Splits a locale's short date or time format into runs of one pattern letter and pieces of
 * literal text, edits those runs, and joins them back. The date side widens a two-letter year to
 * four letters. The time side adds seconds after the minutes unless the format already has
 * seconds. The three text functions format with these results, joining date and time with one
 * blank.
 */
#include "base/datetimetext.h"

#include <QList>

namespace ward {

namespace {

// One piece of a date or time format: a run of one pattern letter, or literal text (quoted
// literals keep their quotes, so the pieces join back into the same format).
struct FormatPiece {
    QString text;
    bool field = false;
    QChar letter() const { return field ? text.front() : QChar(); }
};

QList<FormatPiece> piecesOf(const QString& format) {
    QList<FormatPiece> pieces;
    const auto addLiteral = [&pieces](const QString& literal) {
        if (!pieces.isEmpty() && !pieces.last().field)
            pieces.last().text += literal;
        else
            pieces.append({literal, false});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        // A quoted literal runs to its closing quote, or to the end when none closes it, and keeps
        // its quotes.
        if (c == u'\'') {
            while (end < format.size() && format.at(end) != u'\'') ++end;
            end = qMin(end + 1, format.size());
            addLiteral(format.mid(i, end - i));
        } else if (c.isLetter() && c.unicode() < 128) {
            while (end < format.size() && format.at(end) == c) ++end;
            pieces.append({format.mid(i, end - i), true});
        } else {
            addLiteral(QString(c));
        }
        i = end;
    }
    return pieces;
}

QString joined(const QList<FormatPiece>& pieces) {
    QString format;
    for (const FormatPiece& piece : pieces) format += piece.text;
    return format;
}

} // namespace

QString DateFormatWithFullYear(const QLocale& locale) {
    QList<FormatPiece> pieces = piecesOf(locale.dateFormat(QLocale::ShortFormat));
    for (FormatPiece& piece : pieces)
        if (piece.letter() == u'y' && piece.text.size() == 2) piece.text = QStringLiteral("yyyy");
    return joined(pieces);
}

// The seconds follow the minutes, after the separator the locale puts between hours and minutes.
QString TimeFormatWithSeconds(const QLocale& locale) {
    QList<FormatPiece> pieces = piecesOf(locale.timeFormat(QLocale::ShortFormat));
    for (const FormatPiece& piece : pieces)
        if (piece.letter() == u's') return joined(pieces);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (pieces.at(i).letter() != u'm') continue;
        // The minutes' own separator is reused only when it is unquoted text right after an hour
        // field: h:mm AP gives h:mm:ss AP and h.mm gives h.mm.ss, while other formats fall back to
        // a colon.
        const bool separated = i >= 2 && !pieces.at(i - 1).field && pieces.at(i - 2).letter().toLower() == u'h' &&
                               !pieces.at(i - 1).text.contains(u'\'');
        const QString separator = separated ? pieces.at(i - 1).text : QStringLiteral(":");
        // Inserting twice at the same index leaves the separator before the seconds.
        pieces.insert(i + 1, {QStringLiteral("ss"), true});
        pieces.insert(i + 1, {separator, false});
        return joined(pieces);
    }
    // A format with no minutes gets :ss at its end.
    return joined(pieces) + QStringLiteral(":ss");
}

QString DateTimeText(const QDateTime& when, const QLocale& locale) {
    return locale.toString(when, DateFormatWithFullYear(locale) + u' ' + TimeFormatWithSeconds(locale));
}

QString DateText(const QDate& date, const QLocale& locale) { return locale.toString(date, DateFormatWithFullYear(locale)); }

QString TimeText(const QTime& time, const QLocale& locale) { return locale.toString(time, TimeFormatWithSeconds(locale)); }

} // namespace ward
