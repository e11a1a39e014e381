#pragma once

#include <QByteArray>
#include <QString>

namespace ward::test {

// Dates and times follow the workstation's locale, which the test machine may not have (CI runs in
// the C locale, whose short formats already carry seconds and the whole year). A test of date and
// time texts makes its process write them as `locale` does ("en_US"): declare one at file scope,
// so that it is in place before the application object reads the locale. Only the dates and
// times change; numbers, paper and messages keep the machine's locale.
class DateLocale {
public:
    explicit DateLocale(const char* locale);
};

// `text` with the narrow and the no-break space some locales put before AM/PM made plain spaces.
QString PlainSpaces(QString text);

} // namespace ward::test
