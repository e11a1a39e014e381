#include "datelocale.h"

#include <QtGlobal>

namespace ward::test {

// LC_ALL would decide every category; it is kept, only for the categories other than dates and times.
DateLocale::DateLocale(const char* locale) {
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        qunsetenv("LC_ALL");
        for (const char* category : {"LANG", "LC_NUMERIC", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT", "LC_PAPER"})
            qputenv(category, all);
    }
    qputenv("LC_TIME", QByteArray(locale) + ".UTF-8");
}

QString PlainSpaces(QString text) {
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

} // namespace ward::test
