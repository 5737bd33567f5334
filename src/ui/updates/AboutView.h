#pragma once

#include "core/updates/Bundle.h"

#include <QWidget>

class AboutLink;
class AboutLogo;
class FeatureRow;
class GradientTitle;
class StyledLabel;

// The About window's content, 500 × 700: the animated logo, the gradient
// title, the running version and build, the tagline, an introduction with a
// link to the product's web site, four feature rows and the trademark notice.
class AboutView : public QWidget {
    Q_OBJECT
public:
    // `bundle` gives the version line (the running application's by default).
    explicit AboutView(QWidget* parent = nullptr);
    explicit AboutView(const Bundle& bundle, QWidget* parent = nullptr);

    // "Version 2.1.0 (build 57)"
    static QString versionLine(const Bundle& bundle);

    struct Feature {
        const char* icon;
        const char* text;
    };
    static const QList<Feature>& features();

    AboutLogo* logo() const { return m_logo; }
    GradientTitle* title() const { return m_title; }
    StyledLabel* versionLabel() const { return m_version; }
    StyledLabel* introLabel() const { return m_intro; }
    AboutLink* link() const { return m_link; }
    QList<FeatureRow*> featureRows() const { return m_features; }

    // Opens <site>/#why-brevant in the browser; anything but a web address is ignored.
    static void openWebsite();

    static constexpr int viewWidth = 500;
    static constexpr int viewHeight = 700;

private:
    AboutLogo* m_logo;
    GradientTitle* m_title;
    StyledLabel* m_version;
    StyledLabel* m_intro;
    AboutLink* m_link;
    QList<FeatureRow*> m_features;
};
