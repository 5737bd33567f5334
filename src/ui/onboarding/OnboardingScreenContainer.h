#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The frame of every first-run screen: the application's icon, a title and
// an optional subtitle, the screen's content, a full-width primary button and
// an optional plain secondary button (only when both its text and its action
// are given). 500 px wide; the height follows the content. For assistive
// technology it is one group, "Brevant Onboarding", whose parts stay
// reachable one by one.
class OnboardingScreenContainer : public QWidget {
    Q_OBJECT
public:
    OnboardingScreenContainer(const QString& title, const QString& subtitle, const QString& primaryButtonText,
                              const std::optional<QString>& secondaryButtonText, std::function<void()> primaryAction,
                              std::function<void()> secondaryAction, QWidget* content, QWidget* parent = nullptr);

    static constexpr int fixedWidth = 500;

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_primary;
    QPushButton* m_secondary = nullptr;
    QWidget* m_content;
};
