/*
 * Registers the outbridge Qt resources once, however often it is called.
 */
#include "widgets/mainwindow/appresources.h"

#include <QtGlobal>

void InitAppResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(outbridge);
        return true;
    }();
    Q_UNUSED(registered);
}
