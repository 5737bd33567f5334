// The floor a start is compared with: a bare Qt Widgets program, a window
// with one QListWidget of 10,000 items, that tells the moments bench_launch
// reads (BREVANT_STARTUP_TIMELINE: lines "<event> <ns>" of the monotonic
// clock) as the board does: "window-shown" after show(), "cards-painted" at
// the list's first paint, and "cards-displayed" once the X server holds that
// frame (after the event loop's turn that sends it, and a round trip).
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::FILE* timeline = nullptr;

void mark(const char* event) {
    if (!timeline) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(timeline, "%s %lld\n", event, static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec);
    std::fflush(timeline);
}

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            mark("cards-painted");
            QTimer::singleShot(0, this, [] {
                if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                    if (xcb_connection_t* connection = x11->connection()) {
                        xcb_flush(connection);
                        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
                    }
                mark("cards-displayed");
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("BREVANT_STARTUP_TIMELINE")) timeline = std::fopen(path, "ae");
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    QListWidget list;
    QStringList items;
    items.reserve(10000);
    for (int i = 1; i <= 10000; ++i) items.append(QStringLiteral("Item %1").arg(i));
    list.addItems(items);
    FirstPaint firstPaint;
    list.viewport()->installEventFilter(&firstPaint);
    list.resize(800, 600);
    list.show();
    mark("window-shown");
    return app.exec();
}
