/*
 * Converts values between QVariant and the server's wire forms. EncodeParameter turns a bound
 * value into a Parameter: null, raw bytes for bytea, or the text input form for everything else.
 * DecodeBinary and DecodeText turn a column's bytes back into a value by its type number. Binary
 * decoding reads big-endian integers and IEEE bits, counts dates and timestamps from ServerEpoch,
 * and builds numerics through decimal text. Dates and times are written from, and read into, the
 * workstation's local clock.
 */
#include "db/pgvalues.h"

#include "base/error.h"

#include <QDateTime>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace ward::pg {

namespace {

// The server counts dates and times from the first of January 2000.
const QDate ServerEpoch(2000, 1, 1);
// 24 × 3600 × 10^6; splits a timestamp's microseconds into whole days and a time of day.
constexpr qint64 MicrosecondsPerDay = 86'400'000'000LL;

// Spells NaN and the infinities the way DecodeText matches them; otherwise max_digits10 (17)
// significant digits, so the text reads back as the same double.
QByteArray doubleText(double value) {
    if (std::isnan(value)) return QByteArrayLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    return QByteArray::number(value, 'g', std::numeric_limits<double>::max_digits10);
}

// The workstation's wall-clock time with its offset: a timestamp column keeps the wall-clock
// time as written (the server ignores the offset there), a timestamptz column the instant.
QByteArray dateTimeText(const QDateTime& when) {
    // Converting first makes offsetFromUtc the workstation's offset in force at that instant.
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc();
    // Example: an offset of -12600 seconds gives '-', 12600 / 3600 = 3 and 12600 % 3600 / 60 = 30,
    // so "-03:30".
    const QString zone = QString(QLatin1Char(offset < 0 ? '-' : '+')) +
                         QStringLiteral("%1:%2")
                             .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    return (local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + zone).toUtf8();
}

// Chooses the text form by the variant's own type, not by the column type. Integers and strings
// take the default toString path, and a QByteArray is passed through unchanged.
QByteArray textOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: return doubleText(value.toDouble());
    case QMetaType::QDateTime: return dateTimeText(value.toDateTime());
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    case QMetaType::QByteArray: return value.toByteArray();
    default: return value.toString().toUtf8();
    }
}

// The caller must have checked that `data` holds sizeof(T) bytes; each caller below compares
// `length` first.
template <typename T> T bigEndian(const char* data) { return qFromBigEndian<T>(data); }

// C++ division truncates toward zero, so a negative remainder is moved into the previous day.
// Example: -1 gives days 0 and rest -1, which becomes days -1 and rest 86,399,999,999: the last
// millisecond of the day before ServerEpoch.
QDateTime wallClock(qint64 microseconds) {
    qint64 days = microseconds / MicrosecondsPerDay;
    qint64 rest = microseconds % MicrosecondsPerDay;
    if (rest < 0) {
        rest += MicrosecondsPerDay;
        --days;
    }
    // rest / 1000 is below 86,400,000, so it fits an int. The QDateTime carries no zone, so the
    // wall-clock time stays as stored.
    return QDateTime(ServerEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest / 1000)));
}

// Counts from the epoch taken as UTC. Dividing by 1000 drops sub-millisecond parts, truncating
// toward the epoch.
QDateTime instant(qint64 microseconds) {
    const qint64 epochMs = QDateTime(ServerEpoch, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(epochMs + microseconds / 1000, Qt::UTC).toLocalTime();
}

// The binary numeric: base-10000 digits with a weight, written out as decimal text first so the
// double is the nearest to the exact value.
QVariant numeric(const char* data, int length) {
    // The header is four 16-bit words: digit count, weight, sign, and a fourth word this code does
    // not read. A shorter value decodes as an invalid QVariant.
    if (length < 8) return {};
    const int digits = bigEndian<qint16>(data);
    const int weight = bigEndian<qint16>(data + 2);
    const quint16 sign = bigEndian<quint16>(data + 4);
    if (sign == 0xC000) return std::numeric_limits<double>::quiet_NaN();
    if (sign == 0xD000) return std::numeric_limits<double>::infinity();
    if (sign == 0xF000) return -std::numeric_limits<double>::infinity();
    // The digit groups follow the header, two bytes each.
    if (length < 8 + 2 * digits) return {};
    // The leading "0" keeps the integer part non-empty when every digit is fractional. A sign word
    // of 0x4000 makes the text negative.
    QByteArray text = sign == 0x4000 ? QByteArrayLiteral("-0") : QByteArrayLiteral("0");
    QByteArray fraction;
    for (int i = 0; i < digits; ++i) {
        const QByteArray group = QByteArray::number(bigEndian<qint16>(data + 8 + 2 * i)).rightJustified(4, '0');
        // Group i has weight `weight - i`. Example: digits 2, weight 0, groups 12 and 5 give
        // "00012" and fraction "0005", which is 12.0005.
        if (i <= weight) text += group;
        else fraction += group;
    }
    // Pads the integer part when the weight runs past the stored digits. Example: one group 3 with
    // weight 1 gives "00003" + "0000", which is 30000.
    for (int i = digits; i <= weight; ++i) text += "0000";
    // Zero groups that sit between the point and the first digit. Example: weight -2 and group 5
    // give fraction "00000005", which is 5e-8.
    if (weight < -1) fraction.prepend(QByteArray(4 * (-1 - weight), '0'));
    return (fraction.isEmpty() ? text : text + '.' + fraction).toDouble();
}

} // namespace

// An invalid or null variant becomes a null parameter with empty bytes, whatever the type.
Parameter EncodeParameter(const QVariant& value, unsigned type) {
    Parameter parameter;
    if (!value.isValid() || value.isNull()) {
        parameter.null = true;
        return parameter;
    }
    // Bytea goes in binary form, so any byte, NUL included, reaches the server unchanged.
    if (type == Type::Bytea) {
        parameter.binary = true;
        parameter.bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        return parameter;
    }
    parameter.bytes = textOf(value);
    // The check runs on the converted text, so a QByteArray value bound to a non-bytea type is
    // also rejected when it holds a zero byte.
    if (parameter.bytes.contains('\0'))
        throw Error(ErrorNumber::Database, QStringLiteral("A value for the database holds a NUL character, which it cannot store."));
    return parameter;
}

// Char, Name, Text, Unknown, Bpchar and Varchar have no case of their own in DecodeBinary; they
// are read by its UTF-8 default.
bool HasBinaryForm(unsigned type) {
    switch (type) {
    case Type::Bool: case Type::Bytea: case Type::Char: case Type::Name: case Type::Int8: case Type::Int2:
    case Type::Int4: case Type::Text: case Type::Oid: case Type::Float4: case Type::Float8: case Type::Unknown:
    case Type::Bpchar: case Type::Varchar: case Type::Date: case Type::Time: case Type::Timestamp:
    case Type::TimestampTz: case Type::Numeric:
        return true;
    default:
        return false;
    }
}

// Each fixed-width case checks `length` and returns an invalid QVariant on a mismatch. Bool reads
// as false for any length other than 1.
QVariant DecodeBinary(const char* data, int length, unsigned type) {
    switch (type) {
    case Type::Bool: return length == 1 && data[0] != 0;
    case Type::Bytea: return QByteArray(data, length);
    case Type::Int2: return length == 2 ? QVariant(int(bigEndian<qint16>(data))) : QVariant();
    case Type::Int4: return length == 4 ? QVariant(int(bigEndian<qint32>(data))) : QVariant();
    case Type::Int8: return length == 8 ? QVariant(qlonglong(bigEndian<qint64>(data))) : QVariant();
    case Type::Oid: return length == 4 ? QVariant(uint(bigEndian<quint32>(data))) : QVariant();
    // The bits are copied with memcpy rather than cast, then widened to double.
    case Type::Float4: {
        if (length != 4) return {};
        const quint32 bits = bigEndian<quint32>(data);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return double(value);
    }
    case Type::Float8: {
        if (length != 8) return {};
        const quint64 bits = bigEndian<quint64>(data);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case Type::Numeric: return numeric(data, length);
    case Type::Date: {
        if (length != 4) return {};
        const qint32 days = bigEndian<qint32>(data);
        // The two extreme day counts read as an invalid QDate, the same way the extreme timestamps
        // below are treated as infinity.
        if (days == std::numeric_limits<qint32>::max() || days == std::numeric_limits<qint32>::min()) return QDate();
        return ServerEpoch.addDays(days);
    }
    // Microseconds since midnight, truncated to milliseconds.
    case Type::Time: return length == 8 ? QVariant(QTime::fromMSecsSinceStartOfDay(int(bigEndian<qint64>(data) / 1000))) : QVariant();
    case Type::Timestamp:
    case Type::TimestampTz: {
        if (length != 8) return {};
        const qint64 microseconds = bigEndian<qint64>(data);
        if (microseconds == std::numeric_limits<qint64>::max() || microseconds == std::numeric_limits<qint64>::min())
            return QDateTime(); // infinity
        // Timestamp keeps the wall-clock time as written; TimestampTz is an instant shown in local
        // time.
        return type == Type::Timestamp ? wallClock(microseconds) : instant(microseconds);
    }
    default: return QString::fromUtf8(data, length);
    }
}

// fromRawData does not copy, so `text` is only good while `data` is. Each result below is built
// into its own value.
QVariant DecodeText(const char* data, int length, unsigned type) {
    const QByteArray text = QByteArray::fromRawData(data, length);
    switch (type) {
    // The server's text form is "t" or "f"; anything other than "t" reads as false.
    case Type::Bool: return text == "t";
    // Only the hex form ("\x" followed by hex digits) is decoded; any other text is returned as
    // its bytes.
    case Type::Bytea: return text.startsWith("\\x") ? QByteArray::fromHex(text.mid(2)) : QByteArray(text);
    case Type::Int2:
    // toInt yields 0 for text it cannot parse.
    case Type::Int4: return text.toInt();
    case Type::Int8: return text.toLongLong();
    case Type::Oid: return text.toUInt();
    case Type::Float4:
    case Type::Float8:
    case Type::Numeric:
        if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity") return std::numeric_limits<double>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
        return text.toDouble();
    case Type::Date: return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case Type::Time: return QTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    case Type::Timestamp:
    case Type::TimestampTz: {
        QString iso = QString::fromLatin1(text);
        iso.replace(u' ', u'T');
        // The server writes a whole-hour offset as "+08"; the ISO form wants minutes too.
        if (type == Type::TimestampTz && iso.size() > 3 && (iso.at(iso.size() - 3) == u'+' || iso.at(iso.size() - 3) == u'-'))
            iso += QStringLiteral(":00");
        const QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
        // Timestamp text has no offset, so it parses as a local wall-clock time and stays that
        // way. TimestampTz text carries its offset and is moved to local time.
        return type == Type::TimestampTz ? when.toLocalTime() : when;
    }
    default: return QString::fromUtf8(text);
    }
}

} // namespace ward::pg
