#pragma once

#include "app/RealMainWindowSupport.h"

#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/card/TaskCardDelegate.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <functional>

// The application's real windows on this binary's own X server (see
// support/XvfbTestMain.cpp), driven with real X input: xdotool sends its
// keys and clicks through the server's XTest extension, so they arrive as a
// person's would, the server's key repeat included.
class X11WindowTest : public RealMainWindowTest {
protected:
    void SetUp() override {
        RealMainWindowTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // Runs xdotool on the test's display; fails the test when it fails.
    static void xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(10000)) << "xdotool " << arguments.join(' ').toStdString();
        ASSERT_EQ(tool.exitCode(), 0) << "xdotool " << arguments.join(' ').toStdString() << ": "
                                      << tool.readAllStandardError().toStdString();
    }

    // There is no window manager: the window is given the X keyboard focus.
    static void focusWindow(QWidget& window) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())});
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));
    }

    // Keeps the event loop running for a while, calling `sample` every few
    // milliseconds (the real clock: the server's key repeat runs on it).
    static void runFor(int ms, const std::function<void()>& sample = {}) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (sample) sample();
            QTest::qWait(5);
        }
    }

    // Holds a key down for `ms` as a person would (the server repeats it
    // after its delay), then lets it go.
    static void holdKey(const QString& key, int ms, const std::function<void()>& sample = {}) {
        xdotool({QStringLiteral("keydown"), key});
        runFor(ms, sample);
        xdotool({QStringLiteral("keyup"), key});
        runFor(200, sample);
    }
    static void pressKey(const QString& key) {
        xdotool({QStringLiteral("key"), key});
        runFor(150);
    }

    static void clickAt(QWidget& widget, QPoint at) {
        const QPoint global = widget.mapToGlobal(at);
        xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
        runFor(50);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        runFor(150);
    }

    // The main window over three cards, "report", "plants" and "bank", with
    // the X keyboard focus.
    void openOverThreeCards() {
        openMainWindow({sourceTask(QStringLiteral("report")), sourceTask(QStringLiteral("plants")),
                        sourceTask(QStringLiteral("bank"))});
        focusWindow(*window);
    }

    // The card list showing the task named `name` on the main window's
    // board, and that card's row there.
    BoardCellView* listShowing(const QString& name, int* row = nullptr) const {
        for (BoardCellView* view : mainWindow().findChildren<BoardCellView*>()) {
            const int at = int(view->cellModel()->taskIds().indexOf(QStringLiteral("Plain Text-") + name));
            if (at >= 0 && view->isVisible()) {
                if (row) *row = at;
                return view;
            }
        }
        return nullptr;
    }
    // The painted card of `name`, in its list's viewport.
    QRect cardRect(const QString& name) const {
        int row = -1;
        BoardCellView* view = listShowing(name, &row);
        if (!view) return {};
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        auto* delegate = qobject_cast<TaskCardDelegate*>(view->itemDelegate());
        return delegate ? delegate->cardRect(cell) : cell;
    }
    // A click near the top of a card (its name, not a part with a click of its own).
    void clickCard(const QString& name) {
        BoardCellView* view = listShowing(name);
        ASSERT_TRUE(view) << name.toStdString();
        const QRect card = cardRect(name);
        clickAt(*view->viewport(), QPoint(card.center().x(), card.top() + 8));
    }

    // A task of the test source with a tag, made 2025-01-01 09:00.
    static std::shared_ptr<BaseWorkItem> taggedTask(const QString& name, const QString& tag, bool complete = false) {
        auto task = sourceTask(name);
        task->setTag(std::make_shared<Tag>(QStringLiteral("tag-") + tag.toLower(), tag));
        task->setIsComplete(complete);
        return task;
    }
};
