#pragma once

#include "serial/link.h"

#include <functional>

namespace serial {

// Makes the links a screen owns. The program gets SerialLinks; a test installs a factory
// that makes ScriptedLinks and then finds them by objectName ("comTimer") to play the devices.
// The factory gets the objectName the link will carry, so a test can prepare one line alone.
using LinkFactory = std::function<Link*(QObject* parent, const QString& objectName)>;

// A new link owned by parent, with the given objectName.
Link* createLink(QObject* parent, const QString& objectName);

// Replaces the factory; an empty one restores the real links.
void setLinkFactory(LinkFactory factory);

// Installs a factory for the lifetime of a test's scope.
class ScopedLinkFactory
{
public:
    explicit ScopedLinkFactory(LinkFactory factory) { setLinkFactory(std::move(factory)); }
    ~ScopedLinkFactory() { setLinkFactory({}); }
    ScopedLinkFactory(const ScopedLinkFactory&) = delete;
    ScopedLinkFactory& operator=(const ScopedLinkFactory&) = delete;
};

} // namespace serial
