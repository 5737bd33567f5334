#pragma once

#include <QFrame>

// The empty panel that holds the place of a screen or sheet still to come.
// It carries the screen's name for the screen reader and for tests.
class PlaceholderPanel : public QFrame {
    Q_OBJECT
public:
    explicit PlaceholderPanel(const QString& screenName, QWidget* parent = nullptr);
    QString screenName() const { return m_name; }

private:
    QString m_name;
};
