#pragma once

#include "support/ScreenshotPalette.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

// A screenshot test over an area's own fixture: pictures under the Fusion
// style, for a person to look at, written only when BREVANT_SCREENSHOT_DIR
// names a folder (the test skips otherwise). The style and palette the test
// changes are put back afterwards.
template <class Fixture>
class ScreenshotFixture : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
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
        Fixture::TearDown();
    }
    // The file of a picture: "<dir>/<name>-light.png" or "-dark.png".
    QString picturePath(const QString& name, bool dark) const {
        return m_dir + "/" + name + (dark ? "-dark" : "-light") + ".png";
    }
    void save(QWidget* widget, const QString& name, bool dark) {
        QCoreApplication::processEvents();
        const QString path = picturePath(name, dark);
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }

    QString m_dir;

private:
    QString m_style;
    QPalette m_palette;
};
