#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The header row of a filter section: a symbol and a bold title, and at the
// right a "Clear" button that the section shows only while it has something to clear.
class FilterSectionHeader : public QWidget {
    Q_OBJECT
public:
    FilterSectionHeader(const QString& symbol, const QString& title, const QString& sectionLabel,
                        const QString& clearLabel, const QString& clearHint, QWidget* parent = nullptr);

    QPushButton* clearButton() const { return m_clear; }
    QLabel* titleLabel() const { return m_title; }
    void setClearVisible(bool visible);

signals:
    void clearClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    QString m_symbol;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_clear = nullptr;
};
