#pragma once

#include "ui/common/AnalyticsStyle.h"
#include "ui/common/CardFrame.h"

class QLabel;

// One key-metric card: a coloured symbol, the value, its title and a short
// subtitle. The pointer over the card raises it. Screen readers meet it as
// one element whose label, value and hint are given from outside.
class MetricCard : public CardFrame {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString value;
        QString subtitle;
        QString icon;
        AnalyticsStyle::Hue color;
        QString accessibilityLabel;
        QString accessibilityValue;
        QString accessibilityHint;
    };

    explicit MetricCard(const Content& content, QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    bool isHovered() const { return m_hovered; }

    QLabel* valueLabel() const { return m_value; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    static constexpr int contentHeight = 120;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void refreshIcon();
    void fitValue();

    Content m_content;
    bool m_hovered = false;
    QLabel* m_icon;
    QLabel* m_value;
    QLabel* m_title;
    QLabel* m_subtitle;
};
