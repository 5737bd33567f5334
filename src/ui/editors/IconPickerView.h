#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QGridLayout;
class QPushButton;
class QToolButton;

// Lets the user choose a lane's icon from a fixed set of symbol names. It
// edits the host's symbol name in place (the host owns the string and must
// outlive the picker) and tells the host through `onSelectIcon` when a tile
// was chosen or "Done" was pressed; it never closes itself.
class IconPickerView : public QFrame {
    Q_OBJECT
public:
    IconPickerView(QString& selectedIcon, std::function<void()> onSelectIcon, QWidget* parent = nullptr);

    // The symbol names offered, in display order.
    static const QStringList& options();
    // "brain.head.profile" -> "brain head profile icon".
    static QString accessibilityLabel(const QString& symbolName);

    QToolButton* tile(const QString& symbolName) const;
    QList<QToolButton*> tiles() const { return m_tiles; }
    QPushButton* doneButton() const { return m_done; }
    // The tile whose name equals the host's value, if any.
    QString highlighted() const;
    // Re-reads the host's value; call after changing it from outside.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(const QString& symbolName);
    void layoutTiles();

    QString& m_selectedIcon;
    std::function<void()> m_onSelectIcon;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<QToolButton*> m_tiles;
    QPushButton* m_done = nullptr;
    int m_columns = 0;
};
