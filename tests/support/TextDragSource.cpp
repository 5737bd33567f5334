// Another program on the test's X server that drags text as a text editor
// does: a small window that, when pressed, starts a drag of its text as
// text/plain offering a copy or a move (a move by default, which would make
// an editor delete the text it dragged). It writes to standard output
// "ready" once its window is shown, "hover <action>" each time the window
// under the pointer answers with another action, and "result <action>" with
// what the drag ended in (the action as Qt numbers it: 0 refused, 1 copy,
// 2 move), then exits a few seconds later. It gives up after 30 seconds, so
// a test never waits on it for ever.
//
//   brevant_text_drag_source <text> <x> <y>

#include <QDrag>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DragSourceWindow : public QRasterWindow {
public:
    explicit DragSourceWindow(QString text) : m_text(std::move(text)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(255, 236, 179));
        painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, m_text);
    }
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_ready) {
            m_ready = true;
            say("ready");
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || m_dragged) return;
        m_dragged = true;
        auto* mime = new QMimeData;
        mime->setText(m_text);
        QDrag drag(this);
        drag.setMimeData(mime);
        QObject::connect(&drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            say("hover " + QByteArray::number(int(action)));
        });
        const Qt::DropAction result = drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        say("result " + QByteArray::number(int(result)));
        // The drag ends here before the target has fetched the text, which
        // it asks this program for: it stays a while to serve it, as an
        // editor that goes on running would.
        QTimer::singleShot(3000, qApp, &QCoreApplication::quit);
    }

private:
    QString m_text;
    bool m_ready = false;
    bool m_dragged = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: brevant_text_drag_source <text> <x> <y>\n", stderr);
        return 2;
    }
    DragSourceWindow window(arguments.at(1));
    window.setGeometry(arguments.at(2).toInt(), arguments.at(3).toInt(), 160, 100);
    window.show();
    QTimer::singleShot(30000, &app, [] {
        say("timeout");
        QCoreApplication::exit(1);
    });
    return app.exec();
}
