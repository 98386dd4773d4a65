/*
 * Creates links through one process-wide factory, which stays empty until setLinkFactory() fills
 * it.
 */
#include "serial/link_factory.h"

#include "serial/serial_link.h"

namespace serial {

namespace {

LinkFactory& installedFactory()
{
    static LinkFactory factory;
    return factory;
}

} // namespace

Link* createLink(QObject* parent, const QString& objectName)
{
    // An empty std::function tests false, which selects SerialLink; the name is set after
    // construction.
    Link* link =
        installedFactory() ? installedFactory()(parent, objectName) : new SerialLink(parent);
    link->setObjectName(objectName);
    return link;
}

void setLinkFactory(LinkFactory factory)
{
    installedFactory() = std::move(factory);
}

} // namespace serial
