#include "OptimizeTestSupport.h"

#include <QDir>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

// Pictures of the Optimize screen under the Fusion style with a light and a
// dark palette, for a person to look at. Runs only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7d, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return p;
}

class OptimizeScreenshots : public OptimizeTest {
protected:
    void SetUp() override {
        OptimizeTest::SetUp();
        m_dir = qEnvironmentVariable("BREVANT_SCREENSHOT_DIR");
        if (m_dir.isEmpty()) GTEST_SKIP() << "set BREVANT_SCREENSHOT_DIR to write the pictures";
        QDir().mkpath(m_dir);
        m_style = QApplication::style()->name();
        m_palette = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    void TearDown() override {
        if (!m_dir.isEmpty()) {
            QApplication::setStyle(QStyleFactory::create(m_style));
            QApplication::setPalette(m_palette);
        }
        OptimizeTest::TearDown();
    }
    void save(QWidget* widget, const QString& name, bool dark) {
        QCoreApplication::processEvents();
        const QString path = m_dir + "/" + name + (dark ? "-dark" : "-light") + ".png";
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }
    // Tasks of every bucket and source, with names of several lengths.
    void seedVaried() {
        const QList<std::tuple<QString, double, QString>> rows = {
            {"a", 2 * hour, "Call the plumber"},
            {"b", 20 * hour, "Book dentist appointment"},
            {"d", 4 * day, "Prepare slides for the quarterly planning review with the whole team"},
            {"e", 9 * day, "Renew passport"},
            {"f", 16 * day, "Fix the leaking kitchen tap"},
            {"g", 35 * day, "Write the annual report"},
            {"h", 70 * day, "Clear out the garage"},
        };
        QList<WorkItemPtr> tasks;
        for (const auto& [id, age, name] : rows) tasks.append(agedTask(id, age, name));
        auto omni = omniTask("of-1", "Draft the product roadmap");
        omni->setCreationDate(m_clock->now().addDays(-12));
        auto reminder = reminderTask("rem-1", "Buy milk and bread");
        reminder->setCreationDate(m_clock->now().addSecs(-5 * 3600));
        tasks.append(omni);
        tasks.append(reminder);
        place(tasks);
    }

    QString m_dir;
    QString m_style;
    QPalette m_palette;
};

}  // namespace

TEST_F(OptimizeScreenshots, ScreenStatesInBothPalettes) {
    seedVaried();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        board->selectionManager().deselectAllTasks();
        OptimizeView& screen = showScreen({1200, 1350});
        save(&screen, "optimize", dark);

        // A bar pressed, the keyboard on the grid, a filtered grid.
        AgeHistogram* h = screen.histogram();
        const QRectF plot = h->plotRectInView();
        QTest::mousePress(h->plotView()->viewport(), Qt::LeftButton, {},
                          QPointF(plot.left() + plot.width() * 0.75, plot.center().y()).toPoint());
        save(h, "optimize-histogram-pressed", dark);
        QTest::mouseRelease(h->plotView()->viewport(), Qt::LeftButton, {});
        screen.overview()->setSelectedBucket(AgeBucket::day3To7);
        save(screen.overview(), "optimize-filtered", dark);
        screen.overview()->setSelectedBucket(AgeBucket::day1To3);
        save(screen.overview(), "optimize-filtered-empty", dark);
        view.reset();
    }
    board->updateTasks({});
    settle(*board);
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        OptimizeView& screen = showScreen({1200, 700});
        save(&screen, "optimize-empty", dark);
        view.reset();
    }
}
