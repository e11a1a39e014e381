#include "hospital/database/hospitalsettings.h"
#include "hospital/registercomponents.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"
#include "startup/toplevelerror.h"

#include <QFont>
#include <QWidget>

namespace {

// The windows name the fonts of the hospital's workstations; these installed families measure
// alike, and naming them once here spares Qt a slow search for fonts that are not installed.
void mapFontFamilies() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

QWidget* createAdmissionRecordWindow() {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Visual TAVELO - Admission Record (History & P.E. Entry)"));
    QObject::connect(window, &QObject::destroyed, [] { ward::modPublic::ReleaseSession(); });
    return window;
}

bool anyWindowOpen() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* w) { return w->isVisible(); });
}

} // namespace

int main(int argc, char* argv[]) {
    ward::WardApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("admission-record"));
    mapFontFamilies();

    using ward::hospital::HospitalSettings;
    ward::hospital::RegisterComponents();
    ward::PrintService::setForcePdf(HospitalSettings::printToPdf());

    ward::RunGuarded([] { ward::modPublic::StartUp(&createAdmissionRecordWindow, HospitalSettings::departmentCode()); });
    int result = 0;
    if (anyWindowOpen()) result = app.exec();

    ward::modPublic::ReleaseSession();
    ward::modPublic::objClasses.reset();
    ward::modPublic::ReleaseSingleCopyLock();
    return result;
}
