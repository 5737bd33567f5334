#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class ToggleSwitch;

// One task source in the Task Manager pane: icon, title with a connection
// badge, description and switch on a card that is blue-tinted while the
// source is on. A click anywhere on the top row flips the switch. The
// OmniFocus card offers "Configure Import..." below while it is on.
class TaskSourceCard : public QFrame {
    Q_OBJECT
public:
    TaskSourceCard(const QString& title, const QString& description, bool showConnectionBadge,
                   bool showConfigButton, QWidget* parent = nullptr);

    bool isEnabledSource() const { return m_enabled; }
    // Shows the flag without telling anyone.
    void setEnabledSource(bool enabled);
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }

    ToggleSwitch* toggle() const { return m_switch; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* descriptionLabel() const { return m_description; }
    QLabel* connectionBadge() const { return m_badge; }
    // Present only on the OmniFocus card, shown while the source is on.
    QPushButton* configureButton() const { return m_configure; }
    // Beside it, shown while the source is on but not connected: the steps
    // that let Brevant drive OmniFocus.
    QPushButton* helpButton() const { return m_help; }

    static QString iconFor(const QString& title);

signals:
    void toggledByUser(bool on);
    void configureRequested();
    void helpRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshLook();

    QString m_title;
    bool m_enabled = false;
    bool m_connected = false;
    QWidget* m_topRow;
    QLabel* m_icon;
    QLabel* m_titleLabel;
    QLabel* m_badge = nullptr;
    QLabel* m_description;
    ToggleSwitch* m_switch;
    QFrame* m_divider = nullptr;
    QPushButton* m_configure = nullptr;
    QPushButton* m_help = nullptr;
};
