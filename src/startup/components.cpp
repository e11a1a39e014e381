/*
 * A process-wide table maps a lowercased ProgID to a factory. Registering, removing and creating
 * all lowercase the ID first, so lookups ignore case. create throws Error with CannotCreateObject
 * when an ID is unregistered or its factory returns null.
 */
#include "startup/components.h"

#include "base/error.h"

#include <QHash>

namespace ward {

namespace {
QHash<QString, ComponentRegistry::Factory>& factories() {
    // A function-local static, built on first use.
    static QHash<QString, ComponentRegistry::Factory> f;
    return f;
}
} // namespace

void ComponentRegistry::registerFactory(const QString& progId, Factory factory) {
    // Inserting again under the same ID replaces the earlier factory.
    factories().insert(progId.toLower(), std::move(factory));
}

void ComponentRegistry::unregister(const QString& progId) { factories().remove(progId.toLower()); }
void ComponentRegistry::clear() { factories().clear(); }

std::shared_ptr<Component> ComponentRegistry::create(const QString& progId) {
    auto it = factories().constFind(progId.toLower());
    if (it == factories().cend())
        throw Error(ErrorNumber::CannotCreateObject,
                    QStringLiteral("ActiveX component can't create object: %1 is not registered.").arg(progId));
    // The factory runs on every create call.
    std::shared_ptr<Component> made = it.value()();
    if (!made)
        throw Error(ErrorNumber::CannotCreateObject, QStringLiteral("ActiveX component can't create object: %1").arg(progId));
    return made;
}

void ComponentRegistry::throwWrongInterface(const QString& progId) {
    throw Error(ErrorNumber::CannotCreateObject,
                QStringLiteral("The component %1 does not answer the members this program needs.").arg(progId));
}

} // namespace ward
