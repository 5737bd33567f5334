/*
 * Flushes the XCB output buffer through Qt's X11 interface, tolerating a missing application,
 * interface or connection.
 */
#include "platform/DisplayFlush.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

void DisplayFlush::sendPending() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
}
