#pragma once

#include <QByteArray>
#include <QVariant>

namespace ward::pg {

// Type numbers of the server's built-in types that values are read and written as.
namespace Type {
constexpr unsigned Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23, Text = 25,
                   Oid = 26, Float4 = 700, Float8 = 701, Unknown = 705, Bpchar = 1042, Varchar = 1043,
                   Date = 1082, Time = 1083, Timestamp = 1114, TimestampTz = 1184, Numeric = 1700;
} // namespace Type

// A value as the server takes it for a parameter of `type`: bytea as raw bytes (binary form),
// everything else in the server's text input form. Throws ward::Error for a text that holds NUL.
struct Parameter {
    QByteArray bytes;
    bool null = false;
    bool binary = false;
};
Parameter EncodeParameter(const QVariant& value, unsigned type);

// True when results of this type can be read in binary form.
bool HasBinaryForm(unsigned type);
// A column value as the server sent it, in binary or text form. Dates and times come back in the
// workstation's clock, as they were written.
QVariant DecodeBinary(const char* data, int length, unsigned type);
QVariant DecodeText(const char* data, int length, unsigned type);

} // namespace ward::pg
